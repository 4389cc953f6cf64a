// Fast loading of binary files: the records go straight into an atom array that is
// evaluated at once. Also the kernel's no-unlock flag.
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "files/path_seam.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/atombuf.h"
#include "kiv/charset.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "atoms/atombuf_internal.h"
#include "binbuf/binbuf_binary.h"
#include "text/charset.h"

namespace kiv::binbufs {

namespace {

// Loads binary records into a plain atom vector and evaluates them without building a binbuf. Both
// entry points obtain a toolfile, take the version from its first four bytes and let a
// BinaryReader decode the rest in file order, since later symbol records refer back to earlier
// ones. The named-file path may also turn the atoms into a table, while the handle path goes
// straight to evaluation. The flag is process-wide and is raised before any atom is read.
std::atomic<short> g_nounlock{0};

constexpr size_t atoms_initial = 1024;

// The header's version, or -1 when fewer than four bytes come.
long read_version(toolfile* t)
{
    unsigned char head[4];
    if (toolfile_fread(t, reinterpret_cast<char*>(head), 4) < 4)
        return -1;
    // The bytes are least significant first, so 02 00 00 00 gives 2. FF FF FF FF gives -1, the
    // same value as a short read.
    return static_cast<int32_t>(static_cast<uint32_t>(head[0]) | static_cast<uint32_t>(head[1]) << 8 |
                                static_cast<uint32_t>(head[2]) << 16 | static_cast<uint32_t>(head[3]) << 24);
}

// Every record after the header; false when the array could not grow.
bool read_atoms(toolfile* t, bool from_mac_roman, std::vector<atom>& atoms)
{
    try {
        atoms.reserve(atoms_initial);
        BinaryReader reader(t);
        atom a;
        while (reader.get_atom(&a) == 0) {
            // Only names that are not valid UTF-8 are converted, so names already in UTF-8 pass
            // through unchanged.
            if (from_mac_roman && (a.a_type == atomtype_symbol || a.a_type == atomtype_dollar_symbol) &&
                !kiv::charset::is_utf8(a.a_w.w_sym->name, -1))
                a.a_w.w_sym = charset_macromantoutf8_sym(a.a_w.w_sym);
            atoms.push_back(a);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

short nounlock_get()
{
    return g_nounlock.load(std::memory_order_relaxed);
}

void nounlock_set(short flag)
{
    g_nounlock.store(flag, std::memory_order_relaxed);
}

}  // namespace kiv::binbufs

using namespace kiv::binbufs;

extern "C" {

KIV_EXPORT void* bf_fastload(char* name, short path, short binary, short ac, atom* av)
{
    const char* shown = name ? name : "";
    toolfile* t = toolfile_new(name, path, 0);
    if (!t) {
        object_error(nullptr, "%s: can't open, error %d", shown, kiv::files::last_file_error());
        return nullptr;
    }
    toolfile_burp(t);
    toolfile_seek(t, 0);
    const long version = read_version(t);
    if (toolfile_check(t, version) != 0) {
        object_error(nullptr, "%s: can't open, bad header.", shown);
        toolfile_freedata(t);
        freeobject(t);
        return nullptr;
    }
    if (version == binary_version_locked)
        nounlock_set(1);
    std::vector<atom> atoms;
    const bool ok = read_atoms(t, true, atoms);
    // The atoms no longer depend on the file, so it is released before both the error return and
    // the evaluation.
    toolfile_freedata(t);
    freeobject(t);
    if (!ok) {
        object_error(nullptr, "%s: can't read, out of memory", shown);
        return nullptr;
    }
    static symbol* const s_table = gensym("table");
    long** h = nullptr;
    long count = 0;
    const long n = static_cast<long>(atoms.size());
    // Zero means h holds table values, a negative result gives up, and a positive one means the
    // atoms are ordinary messages for aeval.
    const short table = atombuf_gethandle(n, atoms.data(), &h, &count, s_table);
    if (table == 0) {
        void* made = tabfromhandle(reinterpret_cast<char**>(h), count);
        sysmem_freehandle(reinterpret_cast<t_handle>(h));
        return made;
    }
    if (table < 0)
        return nullptr;
    return aeval(n, atoms.data(), ac, av, nullptr);
}

KIV_EXPORT void* bf_singlefast(char** h, long size, short ac, atom* av)
{
    toolfile* t = toolfile_fromhandle(h, size);
    if (!t)
        return nullptr;
    toolfile_check(t, read_version(t));
    nounlock_set(1);
    std::vector<atom> atoms;
    // Names from a handle are kept as they are, without the conversion that bf_fastload asks for.
    const bool ok = read_atoms(t, false, atoms);
    freeobject(t);
    // A failed read skips evaluation but still reaches the flag reset below.
    void* result = ok ? aeval(static_cast<long>(atoms.size()), atoms.data(), ac, av, nullptr) : nullptr;
    nounlock_set(0);
    return result;
}

}  // extern "C"
