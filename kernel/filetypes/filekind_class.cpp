// The "filekind" class, its attributes and its two tables.
#include <cstddef>
#include <mutex>
#include <string>

#include "filetypes/filekind_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/folders.h"
#include "kiv/linklist.h"
#include "kiv/quittask.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace kiv::files {

namespace {

using kiv::objects::as_method;

// Keeps named file kinds in two hash tables: one maps a kind's name to the kind, the other maps a
// combined suffix and type key to the kind that owns it. filekind_add finds or makes the kind,
// then records the pair on it and, if the key is still free, in the key table. The kinds are freed
// by walking the name table in filekind_shutdown; the key table and the children lists only refer
// to them. The table accessors go through filekind_initclass, so the tables appear on first use
// and again after a shutdown.
kivclass* g_class = nullptr;
std::once_flag g_filekind_class_once;
t_hashtab* g_kinds = nullptr;
t_hashtab* g_type_map = nullptr;

// One atom of the getter's result, in the caller's storage or a new block.
t_kiv_err one_atom(t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return KIV_ERR_INVALID_PTR;
    // A count below 1 means the caller has no storage, even when *av is set; the pointer is then
    // replaced by a new block, which the caller has to free.
    if (*ac < 1 || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av) {
            *ac = 0;
            return KIV_ERR_OUT_OF_MEMORY;
        }
    }
    *ac = 1;
    return 0;
}

// The field at this attribute's offset holds a kind pointer, not a symbol, so the value has to be
// turned into the parent's name here. A kind without a parent gives the empty symbol.
t_kiv_err get_parent(t_filekind* x, void*, t_atom_long* ac, atom** av)
{
    const t_kiv_err err = one_atom(ac, av);
    if (err == 0)
        atom_setsym(*av, x->parent ? x->parent->name : gensym(""));
    return err;
}

t_kiv_err get_definedpath(t_filekind* x, void*, t_atom_long* ac, atom** av)
{
    const t_kiv_err err = one_atom(ac, av);
    if (err == 0) {
        const bool named = x->definedfoldername && x->definedfoldername->name[0];
        // The folder is looked up on every read and not stored, so a changed definedfoldername
        // shows at once. 0 stands both for no name and for a name that was not found.
        atom_setlong(*av, named ? kind_folder_lookup(x->definedfoldername) : 0);
    }
    return err;
}

t_kiv_err set_iconfile(t_filekind* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        x->iconfile = atom_getsym(av);
    return 0;
}

void add_offset_attr(kivclass* c, const char* name, const char* type, t_atom_long flags, method get, method set,
                     size_t offset)
{
    if (void* attr = attr_offset_new(name, gensym(type), flags, get, set, static_cast<t_atom_long>(offset)))
        class_addattr(c, attr);
}

void make_class()
{
    kivclass* c = class_new("filekind", as_method(&filekind_new), as_method(&filekind_free), sizeof(t_filekind),
                            nullptr, atomtype_symbol, 0);
    if (!c)
        return;
    add_offset_attr(c, "name", "symbol", 0, nullptr, nullptr, offsetof(t_filekind, name));
    add_offset_attr(c, "parent", "symbol", attrflag_noset, as_method(&get_parent), nullptr,
                    offsetof(t_filekind, parent));
    add_offset_attr(c, "showextension", "char", 0, nullptr, nullptr, offsetof(t_filekind, showextension));
    add_offset_attr(c, "definedfoldername", "symbol", 0, nullptr, nullptr, offsetof(t_filekind, definedfoldername));
    add_offset_attr(c, "iconfile", "symbol", attrflag_nouserget | attrflag_nouserset, nullptr,
                    as_method(&set_iconfile), offsetof(t_filekind, iconfile));
    if (void* attr = attribute_new("definedpath", gensym("long"), attrflag_noset, as_method(&get_definedpath),
                                   nullptr))
        class_addattr(c, attr);
    class_register(gensym("nobox"), c);
    g_class = c;
}

void shutdown_task(void*)
{
    filekind_shutdown();
}

t_atom_long free_kind(void* entry, void*)
{
    object_free(static_cast<t_hashtab_entry*>(entry)->value);
    return 0;
}

}  // namespace

t_hashtab* kind_table()
{
    filekind_initclass();
    return g_kinds;
}

t_hashtab* kind_type_map()
{
    filekind_initclass();
    return g_type_map;
}

t_filekind* find_kind(symbol* name)
{
    void* kind = nullptr;
    t_hashtab* kinds = kind_table();
    if (!name || !kinds || hashtab_lookup(kinds, name, &kind) != 0)
        return nullptr;
    return static_cast<t_filekind*>(kind);
}

symbol* kind_key(const char* suffix, const char* type)
{
    // Suffix "abc" and type "WXYZ" give "suff_abc/type_WXYZ". Storing and looking up must both
    // build the key here, or they would miss each other.
    return gensym(("suff_" + std::string(suffix) + "/type_" + type).c_str());
}

short kind_folder_lookup(symbol* foldername)
{
    short path = 0;
    return foldername && path_sysnameinpath(foldername->name, &path) == 0 ? path : 0;
}

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

void filekind_initclass(void)
{
    // The class is made once and outlives a shutdown, while the tables are tested on each call. A
    // call after filekind_shutdown therefore makes new tables and installs the quit task again.
    std::call_once(g_filekind_class_once, make_class);
    if (g_kinds && g_type_map)
        return;
    g_kinds = hashtab_new(HASHTAB_DEFAULT_SLOTS);
    g_type_map = hashtab_new(HASHTAB_DEFAULT_SLOTS);
    quittask_install(shutdown_task, nullptr);
}

void filekind_shutdown(void)
{
    if (g_kinds) {
        // The tables hold kinds as references, so the kinds must be freed through this walk before
        // the name table goes; after that nothing would lead to them.
        hashtab_funall(g_kinds, free_kind, nullptr);
        hashtab_chuck(g_kinds);
        g_kinds = nullptr;
    }
    if (g_type_map) {
        hashtab_chuck(g_type_map);
        g_type_map = nullptr;
    }
    quittask_remove(shutdown_task);
}

// Stores the new kind under its name, so callers check find_kind first, as filekind_add and
// filekind_define do. Returns null for a null name, a missing class or failed memory.
t_filekind* filekind_new(symbol* name)
{
    filekind_initclass();
    if (!g_class || !g_kinds || !name)
        return nullptr;
    auto* x = static_cast<t_filekind*>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->definedfoldername = gensym("");
    x->iconfile = gensym((std::string(name->name) + "_icon.png").c_str());
    x->children = linklist_new();
    x->pairs = linklist_new();
    if (!x->children || !x->pairs) {
        // One of the lists may be null here, which is why filekind_free tests each. The kind is
        // not in the table yet, so no entry is left behind.
        object_free(x);
        return nullptr;
    }
    // Children belong to the name table, so this list only refers to them; the pairs are plain
    // memory blocks that go with their list. filekind_free relies on this difference.
    linklist_flags(x->children, LINKLIST_FLAG_REFERENCE);
    linklist_flags(x->pairs, LINKLIST_FLAG_MEMORY);
    hashtab_storeflags(g_kinds, name, x, HASHTAB_FLAG_REFERENCE);
    return x;
}

void filekind_free(t_filekind* kind)
{
    if (kind->children)
        linklist_chuck(kind->children);
    if (kind->pairs)
        object_free(kind->pairs);
    kind->children = nullptr;
    kind->pairs = nullptr;
}

void filekind_suffixstore(symbol* suffix, symbol* type, t_filekind* kind, long storekey)
{
    if (!kind || !suffix || !type)
        return;
    if (storekey && kind_type_map())
        hashtab_storeflags(g_type_map, kind_key(suffix->name, type->name), kind, HASHTAB_FLAG_REFERENCE);
    auto* pair = reinterpret_cast<t_filekind_pair*>(sysmem_newptr(sizeof(t_filekind_pair)));
    if (!pair)
        return;
    *pair = {suffix, type};
    linklist_append(kind->pairs, pair);
}

void filekind_add(symbol* kindname, symbol* suffix, symbol* type)
{
    t_hashtab* map = kind_type_map();
    if (!map || !kindname || !suffix || !type)
        return;
    void* owner = nullptr;
    // The first kind to claim a suffix and type keeps the key. A later kind still gets the pair in
    // its own list, so its types can be listed, but files with that key go on resolving to the
    // first.
    const bool store = hashtab_lookup(map, kind_key(suffix->name, type->name), &owner) != 0;
    t_filekind* kind = find_kind(kindname);
    if (!kind)
        kind = filekind_new(kindname);
    filekind_suffixstore(suffix, type, kind, store);
}

}  // extern "C"
