// Recently changed attribute names (box attributes, and per class), the file that keeps them,
// and the tab remembered per class and per object.
#include "classes/method_call.h"
#include "data/fifo.h"
#include "inspector/inspector_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Remembers in file-wide statics which attributes changed lately and which tab was last used. Box
// attribute names share one list, while other names go into a list per class name, made on first
// use. Entry points call jinspector_recent_init themselves, so no set-up call is needed
// beforehand. jinspector_preferences writes and reads the name lists through a dictionary; the
// remembered tabs are not part of it.
constexpr t_atom_long kBoxCapacity = 4;
constexpr t_atom_long kClassCapacity = 10;
constexpr const char* kRecentFile = "inspector_recent.kivpref";

t_fifo* s_boxattrs = nullptr;
t_hashtab* s_byclass = nullptr;  // class name -> t_fifo
t_hashtab* s_tabs = nullptr;     // class name -> tab name
kivclass* s_symobj_class = nullptr;

// Wraps a symbol in an object so that it can be stored in another object's obex. The object header
// must stay the first field.
struct t_symobj {
    object ob;
    symbol* s;
};

symbol* sym(const char* s)
{
    return gensym(s);
}

// Needs s_byclass to exist. With make false an unknown class gives null and the table is
// unchanged, so merely asking never creates a list.
t_fifo* class_list(symbol* classname, bool make)
{
    void* found = nullptr;
    if (hashtab_lookup(s_byclass, classname, &found) == 0 && found)
        return static_cast<t_fifo*>(found);
    if (!make)
        return nullptr;
    t_fifo* f = fifo_new(kClassCapacity);
    if (f)
        hashtab_store(s_byclass, classname, f);
    return f;
}

// Names go out newest first, the order load expects. An empty list writes no key.
void store_names(t_dictionary* d, symbol* key, t_fifo* f)
{
    t_atom_long count = 0;
    atom* atoms = nullptr;
    fifo_symbols_toatoms_newestfirst(f, &count, &atoms);
    if (count > 0 && atoms)
        dictionary_appendatoms(d, key, static_cast<long>(count), atoms);
    sysmem_freeptr(atoms);
}

void save(short folder)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    // The box list shares the dictionary with the class names; load tells it apart by this key.
    if (fifo_getitemcount(s_boxattrs) > 0)
        store_names(d, sym("jboxattr"), s_boxattrs);
    t_atom_long kc = 0;
    symbol** keys = nullptr;
    hashtab_getkeys(s_byclass, &kc, &keys);
    for (t_atom_long i = 0; i < kc; ++i)
        store_names(d, keys[i], class_list(keys[i], false));
    sysmem_freeptr(keys);
    dictionary_write(d, kRecentFile, folder);
    object_free(d);
}

void load(short folder)
{
    t_dictionary* d = nullptr;
    if (dictionary_read(kRecentFile, folder, &d) != 0 || !d)
        return;
    long kc = 0;
    symbol** keys = nullptr;
    dictionary_getkeys(d, &kc, &keys);
    for (long i = 0; i < kc; ++i) {
        long ac = 0;
        atom* av = nullptr;
        // Skipping empty entries here keeps them from creating a class list.
        if (dictionary_getatoms(d, keys[i], &ac, &av) != 0 || ac <= 0)
            continue;
        // Names are merged into the lists already in memory; nothing is cleared first.
        t_fifo* f = keys[i] == sym("jboxattr") ? s_boxattrs : class_list(keys[i], true);
        // Added from last to first, so the file's first name ends newest.
        fifo_symbols_fromatoms(f, ac, av, FIFO_FROMATOMS_UNIQUE);
    }
    sysmem_freeptr(keys);
    object_free(d);
}

void* symobj_new(symbol* s)
{
    auto* x = static_cast<t_symobj*>(object_alloc(s_symobj_class));
    if (x)
        x->s = s;
    return x;
}

}  // namespace

namespace kiv::editor::inspector {

// Registers the class once; later calls return 0 straight away. After a failure the static stays
// null, so the next call tries again. symobj_new needs this to have succeeded.
t_kiv_err symobj_initclass()
{
    if (s_symobj_class)
        return 0;
    s_symobj_class = class_new("symobj", kiv::objects::as_method(&symobj_new), nullptr, sizeof(t_symobj), nullptr,
                               atomtype_cant, 0);
    return s_symobj_class ? 0 : -1;
}

// Several objects of one class set only the class's tab, a single object also gets its own, and a
// mix of classes records nothing.
void remember_tab(t_jinspector_rows* x, symbol* tab)
{
    jinspector_recent_init();
    t_objectlist* list = x->inspectees;
    if (!list || list->count == 0)
        return;
    if (objectlist_sameclass(list))
        hashtab_storesym(s_tabs, objectlist_classname(list), tab);
    if (list->count == 1 && symobj_initclass() == 0) {
        if (void* holder = symobj_new(tab))
            object_obex_store(list->members[0], sym("inspector_tab"), holder);
    }
}

}  // namespace kiv::editor::inspector

extern "C" {

void jinspector_recent_init(void)
{
    if (!s_boxattrs)
        s_boxattrs = fifo_new(kBoxCapacity);
    if (!s_byclass)
        s_byclass = hashtab_new(0);
    if (!s_tabs) {
        s_tabs = hashtab_new(0);
        // The values are symbols, not objects for the table to free.
        if (s_tabs)
            hashtab_flags(s_tabs, HASHTAB_FLAG_DATA);
    }
}

// Empties the box list and the class lists and makes them anew. s_tabs is left alone, so
// remembered tabs survive.
void jinspector_recent_clear(void)
{
    if (s_boxattrs)
        object_free(s_boxattrs);
    if (s_byclass)
        object_free(s_byclass);
    s_boxattrs = nullptr;
    s_byclass = nullptr;
    jinspector_recent_init();
}

void jinspector_addrecent(object* o, symbol* name, t_atom_long boxattr)
{
    if (!o || !name || !object_attr_inspectable(o, name))
        return;
    jinspector_recent_init();
    if (boxattr)
        fifo_add_unique(s_boxattrs, name);
    else if (t_fifo* f = class_list(object_classname(o), true))
        fifo_add_unique(f, name);
}

t_atom_long jinspector_isrecent(symbol* classname, symbol* name, t_atom_long boxattr)
{
    jinspector_recent_init();
    t_fifo* f = boxattr ? s_boxattrs : (classname ? class_list(classname, false) : nullptr);
    return f ? fifo_contains(f, name) : 0;
}

// A null class name selects the box list. The new array, newest name first, is left to the caller.
// If it can't be allocated the count stays 0, so a count above 0 always comes with an array.
void jinspector_recentnames(symbol* classname, t_atom_long* count, symbol*** names)
{
    *count = 0;
    *names = nullptr;
    jinspector_recent_init();
    t_fifo* f = classname ? class_list(classname, false) : s_boxattrs;
    t_atom_long ac = 0;
    atom* av = nullptr;
    fifo_symbols_toatoms_newestfirst(f, &ac, &av);
    if (ac > 0 && av) {
        *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(ac) * sizeof(symbol*)));
        if (*names) {
            for (t_atom_long i = 0; i < ac; ++i)
                (*names)[i] = atom_getsym(av + i);
            *count = ac;
        }
    }
    sysmem_freeptr(av);
}

// Code 1 loads and 2 saves; other values only make sure the lists exist.
void jinspector_preferences(t_atom_long code, short folder)
{
    jinspector_recent_init();
    if (code == 2)
        save(folder);
    else if (code == 1)
        load(folder);
}

}  // extern "C"
