// The "definekind" and "dumpkinds" messages, and the list of kind names.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filetypes/filekind_internal.h"
#include "kiv/atom.h"
#include "kiv/linklist.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::files {

namespace {

// Carries out "definekind", which finds or makes a kind by name and then applies its @parent,
// @showextension and @folder values, and also posts the key table and lists the kind names. A
// parent must already be defined, otherwise the setting is ignored. Parent and children are kept
// in step: a kind leaves its old parent's list before it joins the new one, and it is not listed
// twice under the same parent.
void set_parent(t_filekind* kind, const atom* value)
{
    if (atom_gettype(value) != atomtype_symbol)
        return;
    t_filekind* parent = find_kind(atom_getsym(value));
    if (!parent)
        return;
    if (kind->parent && kind->parent != parent)
        linklist_chuckobject(kind->parent->children, kind);
    kind->parent = parent;
    if (linklist_objptr2index(parent->children, kind) < 0)
        linklist_append(parent->children, kind);
}

void set_showextension(t_filekind* kind, const atom* value)
{
    t_atom_long n = 0;
    if (atom_gettype(value) == atomtype_long || atom_gettype(value) == atomtype_float) {
        n = atom_getlong(value);
    } else if (atom_gettype(value) == atomtype_symbol) {
        const char* text = atom_getsym(value)->name;
        char* end = nullptr;
        errno = 0;
        n = std::strtoll(text, &end, 10);
        // The whole text must be a number in range: "1" gives true, while "yes", "1x" or an empty
        // text posts a warning and counts as 0.
        if (!*text || *end || errno) {
            object_warn(nullptr, "%s: bad number", text);
            n = 0;
        }
    }
    kind->showextension = n != 0;
}

bool is_key(const atom* a)
{
    return atom_gettype(a) == atomtype_symbol && atom_getsym(a)->name[0] == '@';
}

t_atom_long post_entry(void* item, void*)
{
    auto* entry = static_cast<t_hashtab_entry*>(item);
    filekind_post(entry->key, static_cast<t_filekind*>(entry->value));
    return 0;
}

}  // namespace

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

t_kiv_err filekind_define(void*, symbol*, long argc, atom* argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != atomtype_symbol)
        return 0;
    symbol* name = atom_getsym(argv);
    t_filekind* kind = find_kind(name);
    if (!kind)
        kind = filekind_new(name);
    if (!kind)
        return 0;
    for (long i = 1; i < argc; ++i) {
        // A key counts only if a value follows that does not itself start with '@'. In "name
        // @parent @folder docs", @parent is passed over, @folder takes docs, and docs is then
        // skipped because it is no key.
        if (!is_key(argv + i) || i + 1 >= argc || is_key(argv + i + 1))
            continue;
        const char* key = atom_getsym(argv + i)->name + 1;
        const atom* value = argv + i + 1;
        if (std::strcmp(key, "parent") == 0)
            set_parent(kind, value);
        else if (std::strcmp(key, "showextension") == 0)
            set_showextension(kind, value);
        else if (std::strcmp(key, "folder") == 0 && atom_gettype(value) == atomtype_symbol)
            kind->definedfoldername = atom_getsym(value);
    }
    return 0;
}

void filekind_post(symbol* key, t_filekind* kind)
{
    post(" %s -> %s", key->name, kind->name->name);
}

void filekind_dump(void)
{
    post("current kind mappings:");
    if (t_hashtab* map = kind_type_map())
        hashtab_funall(map, post_entry, nullptr);
}

// Names come back sorted by strcmp, so upper case precedes lower case in ASCII. On failure the
// count stays 0 and the array null; on success the key array is handed to the caller and not freed
// here.
t_kiv_err filekind_getnames(long* count, symbol*** names)
{
    if (!count || !names)
        return KIV_ERR_INVALID_PTR;
    *count = 0;
    *names = nullptr;
    t_hashtab* kinds = kind_table();
    t_atom_long n = 0;
    symbol** keys = nullptr;
    if (!kinds || hashtab_getkeys(kinds, &n, &keys) != 0)
        return KIV_ERR_GENERIC;
    std::sort(keys, keys + n, [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    *count = static_cast<long>(n);
    *names = keys;
    return 0;
}

}  // extern "C"
