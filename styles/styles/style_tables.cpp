// Style tables: per patcher (keys "<patcher address>|||<name>"), the library table and the two
// factory tables; lookup, storing, removing and the library folders.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jaccess.h"
#include "kiv/fileops.h"
#include "kiv/obex.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/sysmem.h"
#include "styles/style_internal.h"

namespace kiv::styles {
namespace {

// Keeps styles in hash tables and finds them by name: first the patcher's own table, then the
// library, then the two factory tables. Patcher keys carry an address prefix, which style_hash
// adds and style_getnames strips again, while library and factory keys are plain names.
// style_tables_init has to run before styles are stored in the shared tables, because their
// pointers are null until then and such stores are dropped. The remaining functions find the
// library folder and build the file names that style_remove uses for deleting.
constexpr const char* kSeparator = "|||";
constexpr const char* kExtension = ".kivstyle";
constexpr t_atom_ulong kTargetRuntime = 4;
constexpr t_atom_ulong kTargetPlugin = 8;

t_hashtab* s_global_table = nullptr;
t_hashtab* s_factory[2] = {nullptr, nullptr};

// Sets the reference flag, which the patcher tables made in style_gethashtab do without; those are
// freed together with the styles they hold.
t_hashtab* make_table()
{
    t_hashtab* t = hashtab_new(0);
    if (t)
        hashtab_flags(t, HASHTAB_FLAG_REFERENCE);
    return t;
}

t_hashtab* patcher_table(t_jpatcher* p)
{
    void* t = nullptr;
    if (!p || object_obex_lookup(p, syms().styletab, &t) != 0)
        return nullptr;
    return static_cast<t_hashtab*>(t);
}

bool is_patcher(void* x)
{
    return x && object_classname(x) == syms().jpatcher;
}

// "<patcher address>|||": the start of the keys of the patcher's styles.
std::string key_prefix(t_jpatcher* p)
{
    char prefix[64];
    // How %p spells an address is up to the C library, and addresses change between runs, so these
    // keys are good within the running process and not for saving.
    std::snprintf(prefix, sizeof prefix, "%p%s", static_cast<void*>(p), kSeparator);
    return prefix;
}

// The order is by bytes, not by language: in ASCII "Zed" comes before "alpha".
void sort_names(symbol** names, t_atom_long n)
{
    std::sort(names, names + n, [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
}

}  // namespace

// Refusing separators, colons and the two dot names keeps a file name inside the folder it is used
// with. "../x" fails because of its slash, while "a..b" passes.
bool is_bare_name(const char* n)
{
    return n && *n && std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0 && !std::strpbrk(n, "/\\:");
}

t_jpatcher* box_patcher(void* x)
{
    if (!x || !class_is_box(object_class(x)))
        return nullptr;
    return reinterpret_cast<t_jpatcher*>(jbox_get_patcher(static_cast<object*>(x)));
}

// The choice depends on the table and not on p, because style_gethashtab can return the library
// table for a patcher without its own. A prefixed key would find nothing there.
symbol* table_key(t_hashtab* t, t_jpatcher* p, symbol* name)
{
    return t == s_global_table ? name : style_hash(p, name);
}

t_hashtab* global_table()
{
    return s_global_table;
}

t_hashtab* factory_table(int which)
{
    return s_factory[which ? 1 : 0];
}

void style_tables_init()
{
    s_global_table = make_table();
    s_factory[0] = make_table();
    s_factory[1] = make_table();
}

}  // namespace kiv::styles

using namespace kiv::styles;

extern "C" {

t_jpatcher* style_context(void* x)
{
    // A style object has no patcher context, so its names are looked up unprefixed in the shared
    // tables.
    if (!x || as_style(x))
        return nullptr;
    if (is_patcher(x))
        return static_cast<t_jpatcher*>(x);
    return box_patcher(x);
}

// If the address prints as 0x10, the name "warm" becomes "0x10|||warm". Without a patcher the name
// comes back unchanged, which is the form of the library keys.
symbol* style_hash(void* context, symbol* name)
{
    t_jpatcher* p = style_context(context);
    if (!p || !name)
        return name;
    return gensym((key_prefix(p) + name->name).c_str());
}

t_hashtab* style_gethashtab(t_jpatcher* p, t_atom_long create)
{
    if (!p)
        return s_global_table;
    t_hashtab* t = patcher_table(p);
    if (!t && create) {
        // Freed with the patcher, together with the styles it still holds.
        t = hashtab_new(0);
        if (t && object_obex_store(p, syms().styletab, t) != 0) {
            object_free(t);
            t = nullptr;
        }
    }
    // A caller that only reads gets the library table when the patcher has none. A caller that
    // asked for creation gets null on failure, so that a patcher's style does not end up in the
    // library.
    return t ? t : (create ? nullptr : s_global_table);
}

t_style* style_lookup(void* context, symbol* name)
{
    if (!name)
        return nullptr;
    void* found = nullptr;
    t_jpatcher* p = style_context(context);
    // patcher_table is used here because it has no fallback: the prefixed key belongs to the
    // patcher's own table alone.
    t_hashtab* own = patcher_table(p);
    if (own && hashtab_lookup(own, style_hash(p, name), &found) == 0 && found)
        return static_cast<t_style*>(found);
    // Then the library, also for a patcher with styles of its own, and the factory.
    if (s_global_table && hashtab_lookup(s_global_table, name, &found) == 0 && found)
        return static_cast<t_style*>(found);
    for (t_hashtab* f : s_factory)
        if (f && hashtab_lookup(f, name, &found) == 0 && found)
            return static_cast<t_style*>(found);
    return nullptr;
}

// Having no names is a success with count 0 and a null array; -1 is returned for null output
// pointers. The caller frees a returned array with sysmem_freeptr.
t_kiv_err style_getnames(void* context, t_atom_long* count, symbol*** names)
{
    if (!count || !names)
        return -1;
    *count = 0;
    *names = nullptr;
    t_jpatcher* p = style_context(context);
    t_hashtab* t = style_gethashtab(p, 0);
    t_atom_long n = 0;
    symbol** keys = nullptr;
    if (!t || hashtab_getkeys(t, &n, &keys) != 0 || !keys)
        return 0;
    const std::string prefix = key_prefix(p);
    const std::size_t plen = prefix.size();
    t_atom_long kept = 0;
    for (t_atom_long i = 0; i < n; ++i) {
        const char* key = keys[i]->name;
        const char* sep = std::strstr(key, kSeparator);
        // Kept names are written back into the same array. kept does not run ahead of i, so no
        // unread key is overwritten. For a patcher, "0x10|||warm" is stored as "warm".
        if (p && sep && std::strncmp(key, prefix.c_str(), plen) == 0)
            keys[kept++] = gensym(key + plen);
        else if (!sep && t == s_global_table)
            keys[kept++] = keys[i];
    }
    if (kept == 0) {
        sysmem_freeptr(keys);
        return 0;
    }
    sort_names(keys, kept);
    *count = kept;
    *names = keys;
    return 0;
}

// The list comes from the first factory table; names stored just in the second are not in it.
t_kiv_err style_getfactorynames(t_atom_long* count, symbol*** names)
{
    if (!count || !names)
        return -1;
    *count = 0;
    *names = nullptr;
    if (!s_factory[0] || hashtab_getkeys(s_factory[0], count, names) != 0)
        return -1;
    // An empty array is freed here, so callers see null for no names, as with style_getnames.
    if (*count == 0 && *names) {
        sysmem_freeptr(*names);
        *names = nullptr;
    }
    if (*names)
        sort_names(*names, *count);
    return 0;
}

void style_storefactory(symbol* name, t_style* s, t_atom_long second)
{
    if (t_hashtab* f = s_factory[second ? 1 : 0]; f && name && s)
        hashtab_store(f, name, s);
}

void style_store(t_jpatcher* p, symbol* name, t_style* s)
{
    if (!name || !s)
        return;
    // Without a patcher the style goes into the library under its plain name.
    if (!p) {
        if (s_global_table)
            hashtab_store(s_global_table, name, s);
        return;
    }
    if (t_hashtab* t = style_gethashtab(p, 1))
        hashtab_store(t, style_hash(p, name), s);
}

t_kiv_err style_filename(symbol* name, char* out, long size)
{
    if (!out || size <= 0)
        return -1;
    out[0] = 0;
    if (!name)
        return -1;
    // A style name comes from patcher and style files: only a bare file name is accepted.
    const char* n = name->name;
    // The 1 is for the terminating zero. The extension has 9 characters, so a 512-byte buffer
    // takes names of up to 502 bytes; a longer one is refused, not cut short. On failure the
    // buffer holds an empty string.
    if (!is_bare_name(n) || std::strlen(n) + std::strlen(kExtension) + 1 > static_cast<std::size_t>(size))
        return -1;
    std::snprintf(out, static_cast<std::size_t>(size), "%s%s", n, kExtension);
    return 0;
}

t_kiv_err style_remove(t_jpatcher* p, symbol* name, t_atom_long deletefile)
{
    if (!name)
        return -1;
    t_hashtab* t = style_gethashtab(p, 0);
    if (t)
        hashtab_chuckkey(t, table_key(t, p, name));
    // A file is deleted just for library styles and on request. Taking a style out of a patcher
    // leaves the disk alone.
    if (p || !deletefile)
        return 0;
    const short folder = style_getlibrarypath();
    if (!folder)
        return 0;
    char file[512];
    if (style_filename(name, file, sizeof file) != 0) {
        object_error(nullptr, "error %d deleting style %s", -1, name->name);
        return -1;
    }
    const short err = path_deletefile(file, folder);
    if (err) {
        object_error(nullptr, "error %d deleting style %s", static_cast<int>(err), name->name);
        return err;
    }
    return 0;
}

short style_prefslibrarypath(void)
{
    short path = 0;
    return preferences_path("styles", 1, &path) == 0 ? path : 0;
}

short style_getlibrarypath(void)
{
    const t_atom_ulong flags = kiv_target_flags_get();
    short path = 0;
    // The runtime flag alone skips the user folder, but the plugin flag brings it back: flags 4 go
    // straight to the preferences folder, while 0, 8 and 12 try the user folder first.
    if (!(flags & kTargetRuntime) || (flags & kTargetPlugin)) {
        const short user = path_userkivfolder();
        if (!user || path_createfolder(user, "Styles", &path) != 0)
            path = 0;
    }
    // Also reached when the user folder is missing or "Styles" cannot be created in it. A result
    // of 0 means no folder was found.
    if (!path)
        path = style_prefslibrarypath();
    if (path)
        style_fixup(path);
    return path;
}

}  // extern "C"
