// Names of MIDI mapping sources. A machine name carries the kind, number, channel (from 0
// across ports) and port index (from 1, absent for no port): "7.ctrl.0.chan.2.port.midi",
// "bend.0.chan.midi". The readable form shows the channel from 1 and the port as a letter:
// "CC#7/1/b", "BEND/1".
#include <cstdio>
#include <cstring>

#include "map/source_names.h"

namespace kiv::params {
namespace {

// Translates MIDI source names both ways by running one scan pattern per kind and judging by how
// many fields were read. The count tells which optional parts are present, so the order of the
// fields in a pattern matters. Numbered kinds are tried in table order and bend comes last.
// Channels and ports are shifted between the two numberings on the way, and results are interned
// symbols. A separate comparison lets a 14-bit controller match its 7-bit part.
struct Kind {
    const char* word;
    const char* readable;
};

constexpr Kind kNumbered[] = {{"ctrl", "CC"}, {"ctrl14", "CC14"}, {"note", "NOTE"}};
constexpr Kind kBend = {"bend", "BEND"};
// The highest channel in the readable form, which counts from 1; machine names made from it reach
// 319.
constexpr long kMaxChannel = 320;

// Port 1 gives 'a' and port 26 gives 'z', the range that the way back accepts.
char port_letter(long port)
{
    return static_cast<char>('a' + ((port - 1) & 255));
}

symbol* formatted(const char* format, auto... args)
{
    char out[512];
    std::snprintf(out, sizeof out, format, args...);
    return gensym(out);
}

symbol* numbered_source(const Kind& k, const char* text)
{
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s#%%ld/%%ld/%%c", k.readable);
    long number = 0;
    long channel = 0;
    char letter = 0;
    // "CC#7/1/b" reads three fields and becomes "7.ctrl.0.chan.2.port.midi"; "CC#7" reads one and
    // gets channel 0. "CC14#7" stops at the '1' under the CC pattern, reads nothing and is left to
    // the next kind.
    const int n = std::sscanf(text, pattern, &number, &channel, &letter);
    if (n < 1 || number < 0 || number >= 128)
        return nullptr;
    if (n == 1)
        return formatted("%ld.%s.0.chan.midi", number, k.word);
    if (channel < 1 || channel > kMaxChannel)
        return nullptr;
    if (n == 2)
        return formatted("%ld.%s.%ld.chan.midi", number, k.word, channel - 1);
    if (letter < 'a' || letter > 'z')
        return nullptr;
    return formatted("%ld.%s.%ld.chan.%d.port.midi", number, k.word, channel - 1, letter - 'a' + 1);
}

symbol* bend_source(const char* text)
{
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s/%%ld/%%c", kBend.readable);
    long channel = 0;
    char letter = 0;
    const int n = std::sscanf(text, pattern, &channel, &letter);
    if (n >= 1) {
        if (channel < 1 || channel > kMaxChannel)
            return nullptr;
        if (n == 1)
            return formatted("%s.%ld.chan.midi", kBend.word, channel - 1);
        if (letter < 'a' || letter > 'z')
            return nullptr;
        return formatted("%s.%ld.chan.%d.port.midi", kBend.word, channel - 1, letter - 'a' + 1);
    }
    if (std::strncmp(text, kBend.word, std::strlen(kBend.word)) == 0)
        return formatted("%s.0.chan.midi", kBend.word);
    return nullptr;
}

}  // namespace

symbol* midi_readable_name(symbol* srcname)
{
    if (!srcname || !srcname->name)
        return nullptr;
    const char* name = srcname->name;
    char pattern[64];
    long number = 0;
    long channel = 0;
    long port = 0;
    for (const Kind& k : kNumbered) {
        std::snprintf(pattern, sizeof pattern, "%%ld.%s.%%ld.chan.%%ld.port.midi", k.word);
        // "7.ctrl.0.chan.midi" stops at the missing port with two fields read. A single field
        // means the number matched but the kind did not, so the loop goes on.
        const int n = std::sscanf(name, pattern, &number, &channel, &port);
        if (n == 2)
            return formatted("%s#%ld/%ld", k.readable, number, channel + 1);
        if (n == 3)
            return formatted("%s#%ld/%ld/%c", k.readable, number, channel + 1, port_letter(port));
    }
    std::snprintf(pattern, sizeof pattern, "%s.%%ld.chan.%%ld.port.midi", kBend.word);
    const int n = std::sscanf(name, pattern, &channel, &port);
    if (n == 1)
        return formatted("%s/%ld", kBend.readable, channel + 1);
    if (n == 2)
        return formatted("%s/%ld/%c", kBend.readable, channel + 1, port_letter(port));
    return nullptr;
}

symbol* midi_source_name(symbol* readable)
{
    if (!readable || !readable->name)
        return nullptr;
    for (const Kind& k : kNumbered)
        if (symbol* s = numbered_source(k, readable->name))
            return s;
    return bend_source(readable->name);
}

bool midi_source_equal(symbol* existing, symbol* fresh)
{
    if (!existing || !fresh)
        return existing == fresh;
    // Existing "7.ctrl14.0.chan.1.port.midi" equals fresh "7.ctrl.0.chan.2.port.midi", but not
    // with the two swapped.
    if (std::strstr(existing->name, ".ctrl14.") && std::strstr(fresh->name, ".ctrl.")) {
        long n1 = 0, c1 = 0, n2 = 0, c2 = 0;
        return std::sscanf(existing->name, "%ld.ctrl14.%ld.", &n1, &c1) == 2 &&
               std::sscanf(fresh->name, "%ld.ctrl.%ld.", &n2, &c2) == 2 && n1 == n2 && c1 == c2;
    }
    return existing == fresh;
}

}  // namespace kiv::params
