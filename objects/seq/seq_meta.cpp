// Meta events of playback: the type's name and its values out the meta outlet; tempo events
// also set the sequence tempo.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "seq/seq.h"

namespace kiv::seq {

namespace {

// The numbers are the meta types of the standard MIDI file format. A type not listed is still sent
// with its bytes, under the name "unknown".
const char* type_name(int type)
{
    switch (type) {
    case 0: return "sequencenumber";
    case 1: return "text";
    case 2: return "copyright";
    case 3: return "sequenceortrackname";
    case 4: return "instrumentname";
    case 5: return "lyric";
    case 6: return "marker";
    case 7: return "cuepoint";
    case 32: return "midichannelprefix";
    case 47: return "endoftrack";
    case 81: return "tempo";
    case 84: return "smpteoffset";
    case 88: return "timesignature";
    case 89: return "keysignature";
    case 127: return "sequencerspecific";
    default: return "unknown";
    }
}

// Text beyond this many bytes is cut before it is made into a symbol.
constexpr size_t kMaxText = 1024;

// Big-endian numbers of `group` bytes each.
std::vector<t_atom_long> groups(const unsigned char* data, size_t size, size_t group)
{
    std::vector<t_atom_long> out;
    // A group of 0 would keep the loop below from moving on.
    if (group == 0)
        return out;
    // An incomplete group at the end is left out. The bytes 7, 161, 32 as one group of three give
    // 500000. In a group longer than eight, only the first eight bytes count.
    for (size_t i = 0; i + group <= size; i += group) {
        std::uint64_t v = 0;
        for (size_t k = 0; k < group && k < 8; ++k)
            v = (v << 8) | data[i + k];
        out.push_back(static_cast<t_atom_long>(v));
    }
    return out;
}

// Turns microseconds per quarter note into beats per minute: 500000 gives 120. The caller must
// pass a value above 0.
double tempo_event(t_seq* x, t_atom_long micros)
{
    x->sequence_tempo = 60000000.0 / static_cast<double>(micros);
    // With the override the user's tempo stays and the speed makes up the difference: 90 against
    // an event of 120 gives 768. Otherwise the box takes over the event's tempo at normal speed,
    // provided it is at least 1.
    if (x->override_tempo) {
        x->speed = std::max(1.0, x->tempo / x->sequence_tempo * 1024.0);
        seq_recompute(x);
    } else if (x->sequence_tempo >= 1) {
        x->tempo = x->sequence_tempo;
        x->speed = 1024;
        seq_recompute(x);
        object_attr_touch(x, gensym("tempo"));
    }
    return x->sequence_tempo;
}

}  // namespace

// Expects the marker in data[0] and the type in data[1]; seq_step passes only events of more than
// three bytes.
void seq_output_meta(t_seq* x, const unsigned char* data, t_atom_long size)
{
    const int type = data[1];
    // The length: seven bits per byte, high bit = more.
    t_atom_long i = 2;
    std::uint64_t length = 0;
    while (i < size) {
        const unsigned char b = data[i++];
        // The bytes 129 and 0 give 1 * 128 + 0 = 128. Reading also stops once the length exceeds
        // the whole event, so a long run of continuing bytes cannot go on shifting.
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80) || length > static_cast<std::uint64_t>(size))
            break;
    }
    const size_t available = static_cast<size_t>(size - i);
    // The stated length may exceed the bytes present, so the content is limited to what the event
    // holds.
    const size_t n = static_cast<size_t>(std::min<std::uint64_t>(length, available));
    const unsigned char* body = data + i;
    std::vector<atom> av(1);
    atom_setsym(&av[0], gensym(type_name(type)));
    if (n > 0) {
        if (type >= 1 && type <= 15) {
            std::string text(reinterpret_cast<const char*>(body), std::min(n, kMaxText));
            // Text ends at the first zero byte, if there is one.
            text = text.substr(0, text.find('\0'));
            av.emplace_back();
            atom_setsym(&av.back(), gensym(text.c_str()));
        } else if (type == 81 || type == 0) {
            // The stated length is the group size, so complete content gives exactly one number,
            // while shortened content gives none and the name goes out alone. A tempo of 0 is
            // dropped too, which keeps tempo_event from dividing by it.
            for (t_atom_long v : groups(body, n, static_cast<size_t>(length))) {
                av.emplace_back();
                if (type == 0)
                    atom_setlong(&av.back(), v);
                else if (v > 0)
                    atom_setfloat(&av.back(), tempo_event(x, v));
                else
                    av.pop_back();
            }
        } else {
            // Other types send their bytes one by one: a 4/4 time signature may arrive as 4 2 24
            // 8.
            for (size_t k = 0; k < n; ++k) {
                av.emplace_back();
                atom_setlong(&av.back(), body[k]);
            }
        }
    }
    // Tempo changes above take effect even without an outlet. The count is capped because it is
    // passed as a short.
    if (x->meta_outlet)
        outlet_anything(x->meta_outlet, gensym("meta"), static_cast<short>(std::min<size_t>(av.size(), 32767)),
                        av.data());
}

}  // namespace kiv::seq
