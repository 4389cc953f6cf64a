// The "defaults" class: its objects, the program-wide instance and the per-class tables of
// defaults attributes.
#include "defaults/defaults_internal.h"

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::styles::defaults {

// Builds the class behind defaults objects and hands out the one program-wide instance. Each
// object leads from a class name to an inner table, and from there by attribute name to a defaults
// attribute; the inner tables hold references, while the attributes themselves are added to the
// object. The class and instance pointers are shared state: the instance pointer means something
// only while the class pointer matches the class registered at present, so defaults_class() has to
// run before the instance is used. Adding an attribute creates the inner table on demand, while
// looking one up leaves the tables as they are.
void add_inspector_methods(kivclass* c);
void add_prototype_methods(kivclass* c);

namespace {

using kiv::objects::as_method;

kivclass* s_class = nullptr;
t_defaults* s_instance = nullptr;

// Each defaults object is attached to itself in defaults_new, so its own notifications arrive here
// and are dropped.
void defaults_notify(t_defaults*, symbol*, symbol*, void*, void*) {}

// Atom array values belong to their defaults attributes.
t_atom_long free_value(t_hashtab_entry* e, void*)
{
    // A plain atom value gives null here and has no object to free.
    if (t_atomarray* v = value_object(e->value))
        object_free(v);
    return 0;
}

t_atom_long free_class_values(t_hashtab_entry* e, void*)
{
    hashtab_funall(static_cast<t_hashtab*>(e->value), reinterpret_cast<t_hashtab_fun>(&free_value), nullptr);
    return 0;
}

void defaults_free(t_defaults* x)
{
    // Changes still filed in an open transaction are discarded here without a notification.
    delete x->pending;
    x->pending = nullptr;
    if (x->classes) {
        // The values go first: once the outer table is freed, nothing here leads to the defaults
        // attributes that hold them.
        hashtab_funall(x->classes, reinterpret_cast<t_hashtab_fun>(&free_class_values), nullptr);
        object_free(x->classes);
    }
    x->classes = nullptr;
}

// Made by name in "nobox": an empty defaults object for a patcher or an object to carry.
t_defaults* defaults_construct()
{
    return defaults_new();
}

// Publishes the class in s_class only after registration has succeeded. On failure s_class stays
// null, so the next defaults_class() call tries again.
void make_class()
{
    kivclass* c =
        class_new("defaults", as_method(&defaults_construct), as_method(&defaults_free), sizeof(t_defaults), nullptr, 0);
    if (!c)
        return;
    class_obexoffset_set(c, offsetof(t_defaults, obex));
    class_addmethod(c, as_method(&defaults_notify), "notify", atomtype_cant, 0);
    add_inspector_methods(c);
    add_prototype_methods(c);
    run_class_registration(c);
    if (class_register(syms().nobox, c) != 0) {
        class_free(c);
        return;
    }
    s_class = c;
}

}  // namespace

// The symbols are made once, on the first call, and shared by all callers.
const Syms& syms()
{
    static const Syms k;
    return k;
}

kivclass* defaults_class()
{
    // A restarted kernel has no such class: the earlier one went with the old kernel.
    if (!s_class || class_findbyname(syms().nobox, syms().defaults) != s_class) {
        // Both pointers are dropped without freeing, and the instance goes with the class because
        // it was allocated from it. If make_class then fails, callers get null.
        s_class = nullptr;
        s_instance = nullptr;
        make_class();
    }
    return s_class;
}

t_defaults* defaults_new()
{
    kivclass* c = defaults_class();
    auto x = c ? static_cast<t_defaults*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->classes = hashtab_new(0);
    object_register_unique(syms().nobox, symbol_unique(), x);
    object_attach_byptr(x, x);
    return x;
}

// Tests a pointer of unknown origin before it is cast. The bad-object check comes before the class
// is read from the object, and no class is created just to answer the question.
bool is_defaults(void* x)
{
    return x && s_class && !object_isnogood(x) && object_class(x) == s_class;
}

t_hashtab* class_table(t_defaults* d, symbol* classname, bool create)
{
    if (!d || !d->classes || !classname)
        return nullptr;
    void* table = nullptr;
    if (hashtab_lookup(d->classes, classname, &table) == 0 && table)
        return static_cast<t_hashtab*>(table);
    if (!create)
        return nullptr;
    t_hashtab* made = hashtab_new(13);
    if (!made)
        return nullptr;
    // As references, the defaults attributes are not freed along with this table; they belong to
    // the object they were added to.
    hashtab_flags(made, HASHTAB_FLAG_REFERENCE);
    hashtab_readonly(made, 1);
    hashtab_store(d->classes, classname, made);
    return made;
}

// The prototype dictionary of the "defaults" class itself serves as the store of factory values,
// keyed by names such as "toggle_size" for class toggle and attribute size.
t_dictionary* factory_values()
{
    kivclass* c = defaults_class();
    return c ? dictionary_prototypefromclass(c) : nullptr;
}

}  // namespace kiv::styles::defaults

using namespace kiv::styles::defaults;

extern "C" {

t_defaults* defaults_getinstance(void)
{
    // Has to come before s_instance is tested, because it clears an instance whose class is no
    // longer registered.
    defaults_class();
    if (!s_instance && s_class) {
        s_instance = defaults_new();
        if (s_instance)
            syms().defs->binding = s_instance;
    }
    return s_instance;
}

void defaults_startup(void)
{
    void* table = nullptr;
    if (t_defaults* d = defaults_getinstance(); d && object_obex_lookup(d, syms().attributes, &table) == 0 && table)
        hashtab_readonly(static_cast<t_hashtab*>(table), 1);
}

void defaults_shutdown(void)
{
    // Changed defaults are not kept from one run to the next.
}

void defaults_class_addattr(t_defaults* d, symbol* classname, void* defattr)
{
    if (!d || !classname || !defattr)
        return;
    // The table key is read from the defaults attribute itself, so its attrname must be set before
    // this call; without one nothing is added.
    symbol* attrname = object_attr_getsym(defattr, syms().attrname);
    t_hashtab* table = attrname ? class_table(d, classname, true) : nullptr;
    if (!table)
        return;
    void* attrattrs = nullptr;
    if (object_obex_lookup(defattr, syms().attributes, &attrattrs) == 0 && attrattrs)
        hashtab_readonly(static_cast<t_hashtab*>(attrattrs), 1);
    // The object takes the attribute before the table refers to it, so a refused attribute leaves
    // no entry behind.
    if (object_addattr(d, defattr) != 0)
        return;
    hashtab_store(table, attrname, defattr);
}

// Gives null alike for a null object, an unknown class and an unknown attribute, so callers can
// chain lookups without checks of their own.
void* defaults_class_attr_get(t_defaults* d, symbol* classname, symbol* attrname)
{
    t_hashtab* table = attrname ? class_table(d, classname, false) : nullptr;
    void* defattr = nullptr;
    return table && hashtab_lookup(table, attrname, &defattr) == 0 ? defattr : nullptr;
}

}  // extern "C"
