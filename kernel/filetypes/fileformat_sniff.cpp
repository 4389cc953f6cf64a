// Content sniffers: the sniffer list, the built-in tests, and the walks that find a file's or
// a buffer's type from its first bytes.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "filetypes/fileformat_internal.h"
#include "filetypes/fileformat_sniffers.h"
#include "files/path_seam.h"
#include "kiv/atom.h"

namespace kiv::files {

namespace {

struct Sniffer {
    t_fourcc type;
    long length;
    t_fileformat_sniff_fn test;
    std::vector<short> pattern;
};

// Sniffers are never removed: the first installed for a type stays for the whole run. They
// are installed under the exclusive lock and copied out under the shared one, so a sniff on
// any thread runs on its own copy.
std::vector<Sniffer>& sniffers()
{
    static std::vector<Sniffer> list;
    return list;
}

std::shared_mutex& sniffers_lock()
{
    static std::shared_mutex lock;
    return lock;
}

std::vector<Sniffer> sniffers_copy()
{
    std::shared_lock hold(sniffers_lock());
    return sniffers();
}

constexpr short kAny = -1;

long text_test(void*, const unsigned char* data, long, long available, t_atom_long, const short*)
{
    for (long i = 0; i < available; ++i) {
        const unsigned char c = data[i];
        if (!(std::isprint(c) || c == ' ' || (c >= 9 && c <= 13)))
            return 0;
    }
    return 1;
}

long binary_patcher_test(void*, const unsigned char* data, long, long available, t_atom_long, const short*)
{
    return available >= 2 && (data[0] == 2 || data[0] == 3) && data[1] == 0;
}

t_fourcc sniff_fourcc(const char* text)
{
    t_fourcc type = 0;
    fileformat_cstrtofiletype(text, &type);
    return type;
}

// The first bytes of a file and where they came from.
struct SniffWindow {
    unsigned char bytes[FILEFORMAT_SNIFF_WINDOW + 4] = {};
    long have = 0;
    t_atom_long size = 0;
    // Set for a file on disk; the file is opened by the first sniffer that runs.
    const char* name = nullptr;
    short path = 0;
    SysFile* file = nullptr;
    bool failed = false;

    ~SniffWindow()
    {
        if (file)
            sysfile_seam_close(file);
    }

    // Makes at least min(wanted, size) bytes available; false when the file cannot be read.
    bool fill(long wanted)
    {
        if (!name)
            return true;
        if (!file) {
            // Only a plain file is read: a folder has no bytes and opening a pipe may block.
            std::string resolved;
            struct stat st;
            if (!path_seam_resolve(name, path, resolved) || ::stat(resolved.c_str(), &st) != 0 ||
                !S_ISREG(st.st_mode)) {
                failed = true;
                return false;
            }
            file = sysfile_seam_open_read(name, path);
            long length = 0;
            if (!file || sysfile_seam_geteof(file, &length) != 0) {
                failed = true;
                return false;
            }
            size = length;
        }
        const long target = static_cast<long>(std::min<t_atom_long>(wanted, size));
        while (have < target) {
            long count = target - have;
            if (sysfile_seam_setpos(file, have) != 0 || sysfile_seam_read(file, &count, bytes + have) != 0 ||
                count <= 0)
                break;
            have += count;
        }
        return true;
    }

    // One walk of the sniffer list; the type of the first sniffer that answers, or 0.
    t_fourcc walk(const std::vector<Sniffer>& list, t_fourcc wanted)
    {
        for (const Sniffer& s : list) {
            if (wanted && s.type != wanted)
                continue;
            if (!fill(s.length))
                return 0;
            const long available = std::min(have, s.length);
            if (s.test(file, bytes, 0, available, size, s.pattern.empty() ? nullptr : s.pattern.data()))
                return s.type;
        }
        return 0;
    }

    long sniff(t_fourcc* type, const t_fourcc* types, short count)
    {
        const std::vector<Sniffer> list = sniffers_copy();
        t_fourcc found = 0;
        if (count <= 0 || !types)
            found = walk(list, 0);
        for (short i = 0; i < count && types && !found && !failed; ++i)
            found = walk(list, types[i]);
        if (type && found)
            *type = found;
        return found ? 1 : 0;
    }
};

}  // namespace

void install_builtin_sniffers()
{
    const short qvc[] = {'q', 'v', '@', 'c'};
    const short aiff[] = {'F', 'O', 'R', 'M', kAny, kAny, kAny, kAny, 'A', 'I', 'F'};
    const short snd[] = {'.', 's', 'n', 'd'};
    const short wave[] = {'R', 'I', 'F', 'F', kAny, kAny, kAny, kAny, 'W', 'A', 'V', 'E'};
    const short midi[] = {'M', 'T', 'h', 'd'};
    const short gif[] = {'G', 'I', 'F'};
    // A JPEG file starts with its start-of-image marker and the first marker's lead byte.
    const short jpeg[] = {0xFF, 0xD8, 0xFF, kAny, kAny, kAny, kAny, kAny, kAny, kAny};
    const short moov[] = {kAny, kAny, kAny, kAny, 'm', 'o', 'o', 'v'};
    fileformat_installsniffer(sniff_fourcc("TEXT"), text_test, 16, nullptr);
    fileformat_installsniffer(sniff_fourcc("kivb"), binary_patcher_test, 16, nullptr);
    struct Pattern {
        const char* type;
        const short* bytes;
        long length;
    };
    const Pattern patterns[] = {
        {"qv@c", qvc, std::size(qvc)},   {"AIFF", aiff, std::size(aiff)}, {"NxTS", snd, std::size(snd)},
        {"WAVE", wave, std::size(wave)}, {"Midi", midi, std::size(midi)}, {"GIFf", gif, std::size(gif)},
        {"JPEG", jpeg, std::size(jpeg)}, {"MooV", moov, std::size(moov)},
    };
    for (const Pattern& p : patterns)
        fileformat_installsniffer(sniff_fourcc(p.type), fileformat_sniff_pattern, p.length, p.bytes);
}

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

long fileformat_sniff_pattern(void*, const unsigned char* data, long, long available, t_atom_long,
                              const short* pattern)
{
    if (available <= 0 || !pattern || !data)
        return 0;
    for (long i = 0; i < available; ++i)
        if (pattern[i] != kAny && pattern[i] != data[i])
            return 0;
    return 1;
}

KIV_EXPORT void fileformat_installsniffer(t_fourcc type, t_fileformat_sniff_fn test, t_atom_long length,
                                          const short* pattern)
{
    if (!registry_exists())
        fileformat_init();
    if (!test)
        return;
    std::unique_lock hold(sniffers_lock());
    for (const Sniffer& s : sniffers())
        if (s.type == type)
            return;
    const long clamped = static_cast<long>(std::clamp<t_atom_long>(length, 0, FILEFORMAT_SNIFF_WINDOW));
    Sniffer s{type, clamped, test, {}};
    if (pattern)
        s.pattern.assign(pattern, pattern + clamped);
    sniffers().push_back(std::move(s));
}

t_kiv_err fileformat_definesniffer(void*, symbol*, long argc, atom* argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != atomtype_symbol)
        return 0;
    t_fourcc type = 0;
    fileformat_symtofiletype(atom_getsym(argv), &type);
    std::vector<short> pattern;
    for (long i = 1; i < argc; ++i) {
        const atom* a = argv + i;
        if (atom_gettype(a) == atomtype_long) {
            pattern.push_back(static_cast<short>(static_cast<uint16_t>(atom_getlong(a) & 0xFFFF)));
        } else if (atom_gettype(a) == atomtype_symbol) {
            const char* text = atom_getsym(a)->name;
            pattern.push_back(std::strcmp(text, "*") == 0 ? kAny : static_cast<unsigned char>(text[0]));
        } else {
            pattern.push_back(kAny);
        }
    }
    fileformat_installsniffer(type, fileformat_sniff_pattern, static_cast<t_atom_long>(pattern.size()),
                              pattern.data());
    return 0;
}

KIV_EXPORT long fileformat_sniff(const char* name, short path, t_fourcc* type, const t_fourcc* types, short count)
{
    if (!name)
        return 0;
    SniffWindow window;
    window.name = name;
    window.path = path;
    return window.sniff(type, types, count);
}

KIV_EXPORT long fileformat_sniffdata(const void* data, t_atom_long size, t_fourcc* type, const t_fourcc* types,
                                     short count)
{
    SniffWindow window;
    window.size = data ? std::max<t_atom_long>(size, 0) : 0;
    window.have = static_cast<long>(std::min<t_atom_long>(window.size, FILEFORMAT_SNIFF_WINDOW));
    if (window.have > 0)
        std::memcpy(window.bytes, data, static_cast<size_t>(window.have));
    return window.sniff(type, types, count);
}

}  // extern "C"
