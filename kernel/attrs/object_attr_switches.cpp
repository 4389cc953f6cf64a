// Per-object attribute switches (disabled, invisible, enabled enumeration items), the flag
// tests asked by the inspector and the parameter layer, and small related operations.
#include <cstring>
#include <mutex>

#include "kiv/atom.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "attrs/attr_internal.h"
#include "classes/method_call.h"
#include "atoms/atom_internal.h"

using namespace kiv::objects;

namespace {

// Keeps per-object overrides of attribute properties and answers questions about attributes. The
// switch setters go through set_switch, which records 0 or 1 in a hashtable held by the object and
// then notifies; reads go through switch_value, which falls back to the property stored on the
// attribute itself. Enabled enumeration items live in a dictionary instead, created under the same
// mutex as the tables. The other tests combine attribute properties, type and size, and the list
// variants judge by the first object of the list.
struct SwitchSyms {
    symbol* disabledattrs = gensym("disabledattrs");
    symbol* invisibleattrs = gensym("invisibleattrs");
    symbol* enumenabled = gensym("enumenabled");
    symbol* attr_setdisabled = gensym("attr_setdisabled");
    symbol* attr_setinvisible = gensym("attr_setinvisible");
    symbol* disabled = gensym("disabled");
    symbol* alias = gensym("alias");
    symbol* dynamicattr = gensym("dynamicattr");
    symbol* unique = gensym("unique");
    symbol* instanceattr = gensym("instanceattr");
    symbol* jboxattr = gensym("jboxattr");
    symbol* frozen = gensym("frozen");
    symbol* parameter_enable = gensym("parameter_enable");
    symbol* parameter_mappable = gensym("parameter_mappable");
    symbol* category = gensym("category");
    symbol* Parameter = gensym("Parameter");
    symbol* dumpout = gensym("dumpout");
    symbol* p_key = gensym("#P");
    symbol* arguments = gensym("arguments");
};

// Built on the first call, so gensym does not run during static initialisation. The language makes
// concurrent first callers wait until the one construction is done.
const SwitchSyms& syms()
{
    static const SwitchSyms k;
    return k;
}

// Guards the first creation of an object's switch tables.
std::mutex g_switch_creation;

// The object's switch table of that key, made on first use when `make` is set.
t_hashtab* switch_table(void* x, symbol* key, bool make)
{
    void* table = nullptr;
    if (object_obex_lookup(x, key, &table) == 0 && table)
        return static_cast<t_hashtab*>(table);
    // Readers stop here, so asking about a switch leaves no empty table behind on the object.
    if (!make)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_switch_creation);
    // Looked up again under the mutex, because another thread may have stored a table since the
    // first lookup; a second one would compete with it under the same key.
    if (object_obex_lookup(x, key, &table) == 0 && table)
        return static_cast<t_hashtab*>(table);
    t_hashtab* fresh = hashtab_new(3);
    if (!fresh)
        return nullptr;
    hashtab_flags(fresh, HASHTAB_FLAG_DATA);
    // When the store fails the object does not hold the table, so it is freed here.
    if (object_obex_storeflags(x, key, fresh, 0) != 0) {
        freeobject(fresh);
        return nullptr;
    }
    return fresh;
}

// Fails with -1 when x has no attribute of that name, so switches are recorded only for attributes
// that exist at the time of the call.
t_kiv_err set_switch(void* x, symbol* name, t_atom_long flag, symbol* key, symbol* notice)
{
    void* attr = object_attr_get(x, name);
    if (!attr)
        return -1;
    t_hashtab* table = switch_table(x, key, true);
    if (!table)
        return -1;
    // Any nonzero flag is stored as 1, so a flag of -5 reads back as 1. The value is a number cast
    // to a pointer, not an object, hence the data flag.
    hashtab_storeflags(table, name, reinterpret_cast<void*>(static_cast<t_atom_long>(flag != 0)), HASHTAB_FLAG_DATA);
    // Sent after the store, so a listener that reads the switch back sees the new state.
    object_notify(x, notice, attr);
    return 0;
}

// The attribute-attribute of the object's attribute read as a long (0 when missing).
t_atom_long attr_attr_long(void* x, symbol* name, symbol* attrattr)
{
    void* attr = object_attr_get(x, name);
    return attr ? object_attr_getlong(attr, attrattr) : 0;
}

symbol* attr_attr_sym(void* x, symbol* name, symbol* attrattr)
{
    void* attr = object_attr_get(x, name);
    // A missing attribute and a missing attribute-attribute both give null, so callers can use the
    // result as a presence test.
    if (!attr || !object_attr_get(attr, attrattr))
        return nullptr;
    return object_attr_getsym(attr, attrattr);
}

// A switch read: the object's table (for a user-interface object without one, its box's inner
// object's table), else the attribute-attribute read as a long; 0 or 1.
t_atom_long switch_value(void* x, symbol* name, symbol* key, symbol* attrattr)
{
    if (!x)
        return 0;
    t_hashtab* table = switch_table(x, key, false);
    // The inner object is consulted only when x has no table at all. A table on x that lacks this
    // name leads straight to the attribute's own value.
    if (!table) {
        kivclass* c = object_class(x);
        if (c && (c->flags & CLASS_FLAG_UI)) {
            if (object* inner = kivcore_jbox_get_object(static_cast<object*>(x)))
                table = switch_table(inner, key, false);
        }
    }
    t_atom_long value = 0;
    // A stored 0 counts as an answer: if the attribute says disabled = 1 and the object's table
    // holds 0 for it, the result is 0.
    if (table && hashtab_lookuplong(table, name, &value) == 0)
        return value != 0;
    return attr_attr_long(x, name, attrattr) != 0;
}

void* first_of(void* list)
{
    return list ? linklist_getindex(static_cast<t_linklist*>(list), 0) : nullptr;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err object_attr_setdisabled(void* x, symbol* name, t_atom_long flag)
{
    return set_switch(x, name, flag, syms().disabledattrs, syms().attr_setdisabled);
}

KIV_EXPORT t_atom_long object_attr_getdisabled(void* x, symbol* name)
{
    return switch_value(x, name, syms().disabledattrs, syms().disabled);
}

KIV_EXPORT t_atom_long object_attr_disabled(void* x, symbol* name)
{
    return object_attr_getdisabled(x, name);
}

KIV_EXPORT t_kiv_err object_attr_setinvisible(void* x, symbol* name, t_atom_long flag)
{
    return set_switch(x, name, flag, syms().invisibleattrs, syms().attr_setinvisible);
}

KIV_EXPORT t_kiv_err object_attr_setenumenabled(void* x, symbol* name, t_atom_long ac, atom* av)
{
    if (!x)
        return -1;
    void* found = nullptr;
    t_dictionary* d = nullptr;
    {
        // Covers lookup and creation together, so two threads cannot each store a dictionary. The
        // items are appended after the mutex is released.
        std::lock_guard<std::mutex> hold(g_switch_creation);
        if (object_obex_lookup(x, syms().enumenabled, &found) == 0 && found) {
            d = static_cast<t_dictionary*>(found);
        } else {
            d = dictionary_new();
            if (d && object_obex_storeflags(x, syms().enumenabled, d, 0) != 0) {
                freeobject(d);
                return -1;
            }
        }
    }
    if (!d)
        return -1;
    return dictionary_appendatoms_flags(d, name, static_cast<long>(ac), av, 0);
}

// Answers -1 when no enumeration item state was ever set on x, which lets the caller tell that
// case from a stored list.
KIV_EXPORT t_kiv_err object_attr_getenumenabled(void* x, symbol* name, t_atom_long* ac, atom** av)
{
    void* found = nullptr;
    if (!x || object_obex_lookup(x, syms().enumenabled, &found) != 0 || !found)
        return -1;
    return dictionary_copyatoms_ext(static_cast<t_dictionary*>(found), name, 0, ac, av);
}

// An attribute is inspectable only if it passes four tests in turn: the user can get it, it has no
// alias symbol, it is not invisible on this object, and its dynamicattr value is 0.
KIV_EXPORT t_atom_long object_attr_inspectable(void* x, symbol* name)
{
    if (!object_attr_usercanget(x, name))
        return 0;
    if (attr_attr_sym(x, name, syms().alias))
        return 0;
    if (object_attr_getinvisible(x, name))
        return 0;
    return attr_attr_long(x, name, syms().dynamicattr) == 0;
}

KIV_EXPORT t_atom_long object_attr_unique(void* x, symbol* name)
{
    return attr_attr_long(x, name, syms().unique) != 0;
}

KIV_EXPORT t_atom_long object_attr_instanceattr(void* x, symbol* name)
{
    return attr_attr_long(x, name, syms().instanceattr) != 0;
}

KIV_EXPORT t_atom_long object_attr_jboxattr(void* x, symbol* name)
{
    return attr_attr_long(x, name, syms().jboxattr) != 0;
}

KIV_EXPORT t_atom_long object_attr_frozen(void* x, symbol* name)
{
    return attr_attr_long(x, name, syms().frozen) != 0;
}

// Classifies a single-valued attribute: 2 for the floating-point types, 1 for the char and integer
// types, 0 for other types, a missing attribute or a size above 1. A float64 attribute of size 1
// gives 2, one of size 4 gives 0.
KIV_EXPORT t_atom_long object_attr_numeric(void* x, symbol* name)
{
    void* attr = object_attr_get(x, name);
    if (!attr)
        return 0;
    if (reinterpret_cast<t_atom_long>(object_method(attr, attr_syms().getsize)) > 1)
        return 0;
    auto type = static_cast<symbol*>(object_method(attr, attr_syms().gettype));
    const AttrSymbols& s = attr_syms();
    // Comparing pointers is enough, since gensym yields one symbol per name.
    if (type == s.float64 || type == s.float32 || type == s.atom_float)
        return 2;
    if (type == s.s_char || type == s.s_long || type == s.atom_long)
        return 1;
    return 0;
}

// True when the first object has the attribute, also has a parameter_enable attribute whatever its
// value, and the attribute's category is Parameter. An empty or null list gives 0.
KIV_EXPORT t_atom_long objectlist_attr_isparam(void* list, symbol* name)
{
    void* x = first_of(list);
    if (!x || !object_attr_get(x, name) || !object_attr_get(x, syms().parameter_enable))
        return 0;
    return attr_attr_sym(x, name, syms().category) == syms().Parameter;
}

// Stricter than objectlist_attr_isparam: parameter_enable must also be 0, so parameter attributes
// count as purgeable only while parameter mode is off.
KIV_EXPORT t_atom_long objectlist_params_purgeable(void* list, symbol* name)
{
    void* x = first_of(list);
    if (!x || !object_attr_get(x, name))
        return 0;
    // The two controlling attributes are excluded before their category is looked at, so they are
    // never reported as purgeable.
    if (name == syms().parameter_enable || name == syms().parameter_mappable)
        return 0;
    if (!object_attr_get(x, syms().parameter_enable) || object_attr_getlong(x, syms().parameter_enable) != 0)
        return 0;
    return attr_attr_sym(x, name, syms().category) == syms().Parameter;
}

// Answers a get message by sending the attribute's value to the object's own dumpout method. The
// first three characters of the selector are dropped without being checked, so "getcolor" sends
// the value of "color".
KIV_EXPORT void object_attr_getdump(void* x, symbol* s, t_atom_long, atom*)
{
    if (!x || !s || std::strlen(s->name) < 3)
        return;
    method dumpout = object_getmethod(x, syms().dumpout);
    // A lookup can also yield the method_false placeholder, which counts as having no dumpout
    // method.
    if (!dumpout || dumpout == as_method(&method_false))
        return;
    symbol* name = gensym(s->name + 3);
    t_atom_long ac = 0;
    atom* av = nullptr;
    // Starting from a zero count and a null array leaves the allocation to the getter; the block
    // is released below, once dumpout has returned.
    object_attr_getvalueof(x, name, &ac, &av);
    object_method(x, syms().dumpout, name, reinterpret_cast<void*>(ac), av);
    sysmem_freeptr(av);
}

// Reports success with an empty value, clearing whichever outputs the caller supplied, so old
// attributes can still be queried.
KIV_EXPORT t_kiv_err object_attr_obsolete_getter(void*, void*, t_atom_long* ac, atom** av)
{
    if (ac)
        *ac = 0;
    if (av)
        *av = nullptr;
    return 0;
}

// Accepts and drops the value, so setting an obsolete attribute is not an error.
KIV_EXPORT t_kiv_err object_attr_obsolete_setter(void*, void*, t_atom_long, atom*)
{
    return 0;
}

KIV_EXPORT void object_method_obsolete(void*, symbol*, t_atom_long, atom*) {}

// Substitutes the arguments of the patcher found under "#P" into the ac atoms at av, in place.
// Without such a patcher it answers -1 and leaves the atoms untouched.
KIV_EXPORT t_kiv_err object_replaceargs(void* x, t_atom_long ac, atom* av, char flag1, char flag2)
{
    void* patcher = nullptr;
    if (!x || object_obex_lookup(x, syms().p_key, &patcher) != 0 || !patcher)
        return -1;
    t_atom_long argc = 0;
    atom* argv = nullptr;
    object_attr_getvalueof(patcher, syms().arguments, &argc, &argv);
    // A null av makes the loop run zero times, and the call still answers 0.
    for (t_atom_long i = 0; av && i < ac; ++i)
        atom_replacearg(av + i, static_cast<long>(argc), argv, static_cast<char>(static_cast<unsigned char>(flag1)),
                        flag2, 0);
    sysmem_freeptr(argv);
    return 0;
}

}  // extern "C"
