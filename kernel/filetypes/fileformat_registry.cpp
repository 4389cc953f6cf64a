// The file format registry: its rows, the built-in rows, additions and the lookups by suffix
// and by type. Lookups run on any thread while rows are added: the lists are read under a
// shared lock and changed under an exclusive one; a row, once made, lives until shutdown,
// and its two changeable fields are read and written atomically.
#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "filetypes/fileformat_fileref.h"
#include "filetypes/fileformat_internal.h"
#include "filetypes/fileformat_sniffers.h"
#include "kiv/atom.h"
#include "kiv/filekind.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::files {

namespace {

// Keeps the table that maps file suffixes to four-character types, filled with built-in rows and
// then by fileformat_add. Each row is held in registration order and also under its type, both
// lists pointing to the same object. Suffix lookups return the oldest matching row, so the order
// of additions decides which type wins. Lookups copy lists or take a row pointer under the shared
// lock and go on without it, which works because rows are freed only at shutdown. fileformat_init
// also installs the sniffers and the file reference hooks.
struct Registry {
    std::vector<t_fileformat_row*> rows;
    std::unordered_map<t_fourcc, std::vector<t_fileformat_row*>> by_type;
};

// Atomic so that registry_exists can test it without the lock; the lists behind it are still read
// only under g_lock.
std::atomic<Registry*> g_registry{nullptr};
std::shared_mutex g_lock;


struct BuiltinRow {
    const char* suffix;
    const char* type;
    t_atom_long flags;
    const char* description;
    const char* kind;
};

// The order matters twice. The first row of a suffix gives its default type, so .pat means kivb
// before TEXT; the first row of a type gives its preferred suffix, so JSON leads to .kivpat. A
// suffix listed with two types, such as .help, becomes ambiguous.
constexpr BuiltinRow kBuiltinRows[] = {
    {".txt", "TEXT", 0, "Text file", "textfile"},
    {".qvo", "iLaX", 0, "External object", "object"},
    {".qve", "iLaF", 0, "Windows 32-bit external object", "object"},
    {".qve64", "qv64", 0, "Windows 64-bit external object", "object"},
    {".app", "APPL", 0, "Application", "application"},
    {".qvl_i386", "ELFI", 0, "Linux external object (i386)", "object"},
    {".qvl_x86_64", "ELFX", 0, "Linux external object (x86_64)", "object"},
    {".qvl_aarch64", "ELFA", 0, "Linux external object (aarch64)", "object"},
    {".pat", "kivb", 0, nullptr, "patcher"},
    {".qvb", "kivb", 0, nullptr, "patcher"},
    {".pat", "TEXT", 0, nullptr, "patcher"},
    {".qvf", "qv@c", 0, "Collective", "collective"},
    {".help", "kivb", FILEFORMAT_FLAG_NOSUBSTITUTE, nullptr, "helpfile"},
    {".help", "TEXT", FILEFORMAT_FLAG_NOSUBSTITUTE, nullptr, "helpfile"},
    {".kivpat", "JSON", 0, "Kiv 5 patcher", "patcher"},
    {".kivhelp", "JSON", FILEFORMAT_FLAG_NOSUBSTITUTE, "Kiv 5 help file", "helpfile"},
    {".kivsnip", "mSnp", 0, "Kiv snippet", "snippetfile"},
    {".strings", "TEXT", 0, nullptr, "stringsfile"},
    {".aqvd", "aqvd", 0, "Kiv for Arvo device", "kivforarvo"},
    {".kivsnap", "qv@s", 0, "Kiv Snapshot", "kivsnapshot"},
};

symbol* empty_symbol()
{
    return gensym("");
}

// Cuts to the same length as name_suffix does. A longer suffix kept whole could never equal the
// cut suffix of a file name, and would not fit the callers' buffers.
symbol* cut_suffix(symbol* suffix)
{
    if (std::strlen(suffix->name) < FILEFORMAT_MAX_SUFFIX)
        return suffix;
    return gensym(std::string(suffix->name, FILEFORMAT_MAX_SUFFIX - 1).c_str());
}

// Under the exclusive lock.
void mark_ambiguous(Registry& r, const char* suffix)
{
    std::vector<t_fileformat_row*> same;
    for (t_fileformat_row* row : r.rows)
        if (equal_nocase(row->suffix->name, suffix))
            same.push_back(row);
    // The earlier rows are marked as well as the new one, because registry_find_suffix returns the
    // oldest and its mark is the one that callers test. Marks are not taken back.
    if (same.size() >= 2)
        for (t_fileformat_row* row : same)
            std::atomic_ref<short>(row->ambiguous).store(1, std::memory_order_relaxed);
}

// The caller must hold g_lock for as long as it uses the returned pointer, since an addition may
// grow or move the list. Uses find because operator[] would insert an empty entry.
const std::vector<t_fileformat_row*>* rows_of_type_locked(const Registry& r, t_fourcc type)
{
    auto found = r.by_type.find(type);
    return found == r.by_type.end() ? nullptr : &found->second;
}

}  // namespace

bool registry_exists()
{
    return g_registry.load(std::memory_order_acquire) != nullptr;
}

// Returns a copy so that callers can walk the rows without holding the lock, and may call
// functions that take it.
std::vector<t_fileformat_row*> registry_rows()
{
    std::shared_lock hold(g_lock);
    const Registry* r = g_registry.load(std::memory_order_relaxed);
    return r ? r->rows : std::vector<t_fileformat_row*>{};
}

t_fileformat_row* registry_find_suffix(const char* text)
{
    if (!text)
        return nullptr;
    std::shared_lock hold(g_lock);
    if (const Registry* r = g_registry.load(std::memory_order_relaxed))
        for (t_fileformat_row* row : r->rows)
            if (equal_nocase(row->suffix->name, text))
                return row;
    return nullptr;
}

std::vector<t_fileformat_row*> registry_rows_of_type(t_fourcc type)
{
    std::shared_lock hold(g_lock);
    const Registry* r = g_registry.load(std::memory_order_relaxed);
    const auto* rows = r ? rows_of_type_locked(*r, type) : nullptr;
    return rows ? *rows : std::vector<t_fileformat_row*>{};
}

std::vector<symbol*> registry_suffixes_of_type(t_fourcc type, size_t max)
{
    std::vector<symbol*> out;
    const std::vector<t_fileformat_row*> rows = registry_rows_of_type(type);
    for (size_t i = 0; i < rows.size() && i < max; ++i)
        out.push_back(rows[i]->suffix);
    return out;
}

// The cast is needed because atomic_ref takes a non-const object here; the row is only read.
// Relaxed order is enough for a single flag on which no other data depends.
short row_ambiguous(const t_fileformat_row* row)
{
    return std::atomic_ref<short>(const_cast<t_fileformat_row*>(row)->ambiguous).load(std::memory_order_relaxed);
}

symbol* row_description(const t_fileformat_row* row)
{
    return std::atomic_ref<symbol*>(const_cast<t_fileformat_row*>(row)->description).load(std::memory_order_relaxed);
}

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

void fileformat_init(void)
{
    {
        std::unique_lock hold(g_lock);
        // A second call finds the registry and leaves its rows alone.
        if (g_registry.load(std::memory_order_relaxed))
            return;
        // The registry must be published, and the lock released, before the rows are added:
        // fileformat_add would otherwise call back into this function, and it takes the same
        // non-recursive lock itself.
        g_registry.store(new Registry, std::memory_order_release);
    }
    for (const BuiltinRow& r : kBuiltinRows)
        fileformat_add(gensym(r.suffix), gensym(r.type), r.flags, r.description ? gensym(r.description) : nullptr,
                       gensym(r.kind));
    install_builtin_sniffers();
    // Switched on last, so that file references ask a registry that already has its built-in rows.
    fileref_use_registry(true);
}

void fileformat_shutdown(void)
{
    if (!g_registry.load(std::memory_order_acquire))
        return;
    // The hooks go first, so that file references stop asking before the rows disappear.
    fileref_use_registry(false);
    Registry* r = nullptr;
    {
        std::unique_lock hold(g_lock);
        // Taking the pointer out under the exclusive lock waits for running lookups and makes
        // later ones find nothing. A second shutdown at the same time gets null and frees nothing.
        r = g_registry.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (!r)
        return;
    // Every row is in this list exactly once, so the by_type lists need no freeing of their own.
    // Row pointers obtained earlier must not be used after this.
    for (t_fileformat_row* row : r->rows)
        sysmem_freeptr(row);
    delete r;
}

// A suffix and type pair has one row. Adding the pair again, in any ASCII case, replaces the
// description, even by an empty one, but keeps the flags and the place in the order. The same
// suffix with another type gets a new row and makes all rows of that suffix ambiguous.
void fileformat_add(symbol* suffix, symbol* type, t_atom_long flags, symbol* description, symbol* kind)
{
    if (!registry_exists())
        fileformat_init();
    if (!suffix || !type)
        return;
    suffix = cut_suffix(suffix);
    t_fourcc code = 0;
    fileformat_symtofiletype(type, &code);
    symbol* desc = description ? description : empty_symbol();
    {
        std::unique_lock hold(g_lock);
        Registry* r = g_registry.load(std::memory_order_relaxed);
        // Checked again under the lock, because a shutdown may have come between the first check
        // and this point.
        if (!r)
            return;
        t_fileformat_row* same = nullptr;
        for (t_fileformat_row* row : r->rows)
            if (row->type == code && equal_nocase(row->suffix->name, suffix->name))
                same = row;
        if (same) {
            std::atomic_ref<symbol*>(same->description).store(desc, std::memory_order_relaxed);
        } else {
            auto* row = reinterpret_cast<t_fileformat_row*>(sysmem_newptrclear(sizeof(t_fileformat_row)));
            if (!row)
                return;
            *row = {suffix, code, flags, desc, 0};
            // Both lists must receive the row: suffix lookups and shutdown use rows, type lookups
            // use by_type.
            r->rows.push_back(row);
            r->by_type[code].push_back(row);
        }
        mark_ambiguous(*r, suffix->name);
    }
    // The kind is registered after the lock is released, and also when the pair already had a row,
    // so one pair can gain further kinds.
    if (kind && kind->name[0])
        filekind_add(kind, suffix, type);
}

void fileformat_addmulti(symbol* suffix, symbol* type, t_atom_long flags, symbol* description, long kindcount,
                         symbol** kinds)
{
    // The first kind travels with the row and the others are added to the same pair afterwards.
    // They need the cut suffix too, so that they name the suffix that the row holds.
    fileformat_add(suffix, type, flags, description, kindcount > 0 && kinds ? kinds[0] : empty_symbol());
    for (long i = 1; i < kindcount && kinds && suffix && type; ++i)
        if (kinds[i] && kinds[i]->name[0])
            filekind_add(kinds[i], cut_suffix(suffix), type);
}

// Reads suffix, type, flags, description and then kinds by position. Suffix and type must be
// symbols, or -1 is returned and nothing is added. A description that is not a symbol counts as
// none, and kinds that are not symbols are skipped.
t_kiv_err fileformat_message(void*, symbol*, long argc, atom* argv)
{
    if (argc < 2 || !argv || atom_gettype(argv) != atomtype_symbol || atom_gettype(argv + 1) != atomtype_symbol)
        return -1;
    const t_atom_long flags = argc > 2 ? atom_getlong(argv + 2) : 0;
    symbol* description = argc > 3 && atom_gettype(argv + 3) == atomtype_symbol ? atom_getsym(argv + 3) : nullptr;
    // At most 16 kinds; later ones are ignored.
    std::vector<symbol*> kinds;
    for (long i = 4; i < argc && kinds.size() < 16; ++i)
        if (atom_gettype(argv + i) == atomtype_symbol)
            kinds.push_back(atom_getsym(argv + i));
    fileformat_addmulti(atom_getsym(argv), atom_getsym(argv + 1), flags, description,
                        static_cast<long>(kinds.size()), kinds.data());
    return 0;
}

void fileformat_printlist(void)
{
    for (const t_fileformat_row* row : registry_rows()) {
        char type[5];
        fileformat_typetostring(row->type, type);
        post("%s -> %s, flags %ld, ambiguous %d", row->suffix->name, type, static_cast<long>(row->flags),
             row_ambiguous(row));
    }
}

KIV_EXPORT t_fourcc fileformat_suffixtotype(symbol* suffix)
{
    const t_fileformat_row* row = registry_find_suffix(suffix ? suffix->name : nullptr);
    return row ? row->type : 0;
}

// Null means that the suffix has no row; a row without a description gives the empty symbol
// instead.
symbol* fileformat_suffixtodesc(symbol* suffix)
{
    const t_fileformat_row* row = registry_find_suffix(suffix ? suffix->name : nullptr);
    return row ? row_description(row) : nullptr;
}

// An unregistered suffix gives 0, just like one whose row forbids substitution.
long fileformat_subok(symbol* suffix)
{
    const t_fileformat_row* row = registry_find_suffix(suffix ? suffix->name : nullptr);
    return row && !(row->flags & FILEFORMAT_FLAG_NOSUBSTITUTE) ? 1 : 0;
}

t_atom_long fileformat_getflags(const char* name)
{
    const t_fileformat_row* row = registry_find_suffix(name_suffix(name).c_str());
    return row ? row->flags : 0;
}

t_fileformat_row* fileformat_typelist_findtype(const char* name, symbol** suffix)
{
    if (suffix)
        *suffix = nullptr;
    std::string text = name_suffix(name);
    if (!registry_exists() || text.empty())
        return nullptr;
    lower_string(text.data());
    // The suffix is handed out even when no row matches, so that
    // fileformat_filetypelist_containsfiletype can still compare it with suffix entries. It is
    // lowered first, so names differing only in ASCII case give the same symbol.
    if (suffix)
        *suffix = gensym(text.c_str());
    return registry_find_suffix(text.c_str());
}

long fileformat_type(const char* name, t_fourcc* type)
{
    const t_fileformat_row* row = fileformat_typelist_findtype(name, nullptr);
    if (!row)
        return 0;
    if (type)
        *type = row->type;
    return 1;
}

KIV_EXPORT long fileformat_typetosuffix(t_fourcc type, symbol** suffixes, long* count)
{
    return fileformat_typetosuffix_description(type, suffixes, nullptr, count);
}

// Each array that is passed must have room for 64 entries, because no size is taken and the walk
// stops there. Either array may be null. Entry n of both comes from the same row.
long fileformat_typetosuffix_description(t_fourcc type, symbol** suffixes, symbol** descriptions, long* count)
{
    long n = 0;
    for (const t_fileformat_row* row : registry_rows_of_type(type)) {
        if (n == 64)
            break;
        if (suffixes)
            suffixes[n] = row->suffix;
        if (descriptions)
            descriptions[n] = row_description(row);
        ++n;
    }
    if (count)
        *count = n;
    return n;
}

symbol* fileformat_typetofirstsuffix(t_fourcc type, symbol** suffix)
{
    const std::vector<t_fileformat_row*> rows = registry_rows_of_type(type);
    // The oldest row of the type decides: kivb gives .pat, not .qvb. An unknown type gives the
    // empty symbol, never null.
    symbol* s = !rows.empty() ? rows.front()->suffix : empty_symbol();
    if (suffix)
        *suffix = s;
    return s;
}

long fileformat_suffixcouldmap(const char* name, t_fourcc type)
{
    const std::vector<t_fileformat_row*> rows = registry_rows_of_type(type);
    if (rows.empty())
        return 0;
    const std::string suffix = name_suffix(name);
    // A name without a suffix rules nothing out, so it could be of any type that has rows. With a
    // suffix, one of the type's rows must have it: demo.PAT fits TEXT through the second .pat row,
    // demo.qvf does not.
    if (suffix.empty())
        return 1;
    for (const t_fileformat_row* row : rows)
        if (equal_nocase(row->suffix->name, suffix.c_str()))
            return 1;
    return 0;
}

}  // extern "C"
