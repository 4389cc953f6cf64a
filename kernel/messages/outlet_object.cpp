// Value objects out of outlets (by registered name, converted for receivers that do not
// take them), and the senders that choose a member of the family from atoms.
#include <cstdio>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "messages/inlet_internal.h"
#include "messages/outlet_frame.h"
#include "objects/value_object_seam.h"

namespace kiv::objects {

// Relaxed order is enough here, since the flag only switches a warning and guards no other data.
std::atomic<char> g_outlet_postobjectcasts{0};

void outlet_postobjectcasts_set(long on)
{
    g_outlet_postobjectcasts.store(on ? 1 : 0, std::memory_order_relaxed);
}

}  // namespace kiv::objects

using namespace kiv::objects;

namespace {

struct ObjSyms {
    symbol* array = gensym("array");
    symbol* string = gensym("string");
    symbol* list = gensym("list");
    symbol* dictionary = gensym("dictionary");
    symbol* atomarray = gensym("atomarray");
    symbol* emptyarray = gensym("emptyarray");
    symbol* emptystring = gensym("emptystring");
    symbol* empty = gensym("");
};

// Built on the first call and then shared, so gensym does not run while the library's static
// objects are being set up.
const ObjSyms& syms()
{
    static const ObjSyms k;
    return k;
}

// The conversion of the value object, made once per send for receivers that need it.
struct converted_list {
    // Set even when the conversion yields nothing, so a failed attempt is not repeated for the
    // next receiver.
    bool tried = false;
    // At most one of numeric and symbol_first is set. With neither set, ac tells the cases apart:
    // 0 means no list was made, more than 0 means a list whose first atom fits neither form, and
    // outlet_object then sends nothing.
    bool numeric = false;
    bool symbol_first = false;
    t_atom_long ac = 0;
    atom* av = nullptr;  // a block from the conversion, or `single`
    atom single{};
    bool registry_tried = false;
    symbol* registry_selector = nullptr;

    std::vector<void*> named;  // the values the list names, each holding a reference for it

    ~converted_list()
    {
        // Given back to the values the references were taken for: a receiver may have given
        // their names to others meanwhile.
        for (void* obj : named)
            freeobject(obj);
        if (!av || av == &single)
            return;
        // Objects in the list are copies made by the conversion.
        for (t_atom_long i = 0; i < ac; ++i)
            if (av[i].a_type == atomtype_object)
                freeobject(av[i].a_w.w_obj);
        sysmem_freeptr(av);
    }

    // Needs ac and av from a successful conversion. Symbols that resolve to no object are ignored.
    // A value named twice is entered twice, and the destructor then frees it twice, once for each
    // reference.
    void hold_named()
    {
        for (t_atom_long i = 0; i < ac; ++i) {
            symbol* ns = nullptr;
            symbol* name = nullptr;
            void* obj = nullptr;
            if (av[i].a_type == atomtype_symbol &&
                reg_object_singlesym_split_resolve(av[i].a_w.w_sym, &ns, &name, &obj) == 0 && obj)
                named.push_back(obj);
        }
    }

    // Called for the first receiver that has no direct entry; later receivers of the same send
    // reuse the result. The warning therefore names that first receiver only.
    void convert(object* receiver, symbol* s, symbol* name)
    {
        tried = true;
        if (g_outlet_postobjectcasts.load(std::memory_order_relaxed))
            object_warn(receiver, "casting %s object to %s", s->name,
                        s == syms().array ? "list" : s == syms().string ? "symbol" : "<unknown>");
        long found = 0;
        t_kiv_err err = s == syms().array ? arrayobj_toatomlist(name, &ac, &av, &found)
                                          : stringobj_toatomlist(name, &ac, &av, &found);
        if (err != 0 || ac <= 0 || !av) {
            if (av && err == 0)
                sysmem_freeptr(av);
            av = nullptr;
            ac = 0;
            // The value exists but is empty. The single atom makes it look like a one-symbol list,
            // so receivers get the selector emptyarray or emptystring with no arguments. If the
            // value was not found, ac stays 0 and outlet_object tries the registry.
            if (found) {
                atom_setsym(&single, s == syms().array ? syms().emptyarray : syms().emptystring);
                av = &single;
                ac = 1;
                symbol_first = true;
            }
            return;
        }
        hold_named();
        if (s == syms().array) {
            // The first atom alone decides the form: 1 foo goes out as a list, foo 1 as the
            // message foo.
            numeric = av[0].a_type == atomtype_long || av[0].a_type == atomtype_float;
            symbol_first = av[0].a_type == atomtype_symbol;
        } else {
            symbol_first = true;
        }
    }
};

// Whether the receiver's class takes value objects as they are (full lookup).
bool takes_value_objects(void* r)
{
    // The flag is read from the class of the inlet's owner, and an inlet without an owner counts
    // as not taking value objects.
    if (is_inlet(r)) {
        r = static_cast<t_inlet*>(r)->owner;
        if (!r)
            return false;
    }
    if (object_isnogood(r))
        return false;
    kivclass* c = object_class(r);
    return c && (c->flags & CLASS_FLAG_VALUE_OBJECT);
}

// Monitor, debugger target, the call and the overflow test for one receiver; false when
// the walk ends.
bool deliver(outlet_frame& f, t_dll* c, messlist* e, symbol* s, t_atom_long ac, atom* av)
{
    // Comes before the debugger test, so the monitor has the message even when the debugger ends
    // the walk at this connection.
    if (c->flags & DLL_FLAG_MONITOR)
        outlet_frame_monitor(c, s, ac, av);
    if (f.debug && !f.debug_target(c))
        return false;
    typedmess_fun(c->receiver, e, s, ac, av);
    return !f.stop();
}

// The object's registered name in the namespace, registering it under a new name when it
// has none; *registered_here tells whether it was.
symbol* name_for(symbol* ns, void* obj, bool* registered_here)
{
    *registered_here = false;
    // An existing name is reused and registered_here stays false, which keeps the caller from
    // unregistering a name it did not make.
    if (symbol* name = valueobj_namefromptr(ns, obj))
        return name;
    symbol* name = nullptr;
    if (!valueobj_register(ns, obj, &name) || !name)
        return nullptr;
    *registered_here = true;
    return name;
}

// Sends one value object by its name, retained while it is out.
void send_value_object(t_outlet* x, void* obj, symbol* ns)
{
    bool registered_here = false;
    symbol* name = name_for(ns, obj, &registered_here);
    if (!name)
        return;
    // Holds the object through the send, whatever receivers do with their own references; the
    // freeobject after the send gives this one back.
    object_retain(obj);
    // outlet_object accepts the array and string namespaces only, so a dictionary goes out as an
    // ordinary message, the selector dictionary followed by the name.
    if (ns == syms().dictionary) {
        atom a;
        atom_setsym(&a, name);
        outlet_anything(x, syms().dictionary, 1, &a);
    } else {
        outlet_object(x, ns, name);
    }
    freeobject(obj);
    // Only a name made for this send is taken back; one the object already had stays registered.
    if (registered_here)
        valueobj_unregister(ns, obj);
}

// The value-object namespace of an object's class ("dictionary", "array", "string"), or null.
symbol* value_namespace(void* obj)
{
    if (!obj || object_isnogood(obj))
        return nullptr;
    symbol* cn = object_classname(obj);
    if (cn == syms().dictionary)
        return syms().dictionary;
    // The class name and the namespace differ here: objects of class atomarray are registered
    // under array.
    if (cn == syms().atomarray)
        return syms().array;
    if (cn == syms().string)
        return syms().string;
    return nullptr;
}

}  // namespace

extern "C" {

// Each receiver gets the first form that fits: its own entry for s with the name, the contents as
// a list or as a message, a selector built from the registered name, or s through the inexact
// lookup. The answer is 1 once the frame is entered, whether or not a receiver took the value.
KIV_EXPORT t_atom_long outlet_object(void* p, symbol* s, symbol* name)
{
    if (s != syms().array && s != syms().string)
        return 0;
    auto x = static_cast<t_outlet*>(p);
    atom name_atom;
    atom_setsym(&name_atom, name);
    if (!outlet_may_send(x, s, 1, &name_atom))
        return 0;
    outlet_frame f(x);
    if (!f.enter(s, 1, &name_atom))
        return 0;
    // One conversion serves the whole walk. Its atoms and the references it holds last until the
    // function returns, after the last delivery.
    converted_list conv;
    for (t_dll* c = x->connections; c;) {
        // If a delivery removes the next connection, its record remains allocated and carries the
        // REMOVED flag, so the following round skips it.
        t_dll* next = c->next;
        if (c->flags & DLL_FLAG_REMOVED) {
            c = next;
            continue;
        }
        void* r = c->receiver;
        // Classes without the value-object flag are asked for an exact entry only, so that a
        // general one does not take the bare name before the conversion is tried.
        const t_atom_long exact = takes_value_objects(r) ? 0 : 1;
        if (f.debug && !f.debug_target(c))
            break;
        bool go_on = true;
        if (messlist* e = typedmess_lookup_quiet(r, s, exact)) {
            go_on = deliver(f, c, e, s, 1, &name_atom);
        } else {
            if (!conv.tried)
                conv.convert(static_cast<object*>(r), s, name);
            if (conv.numeric) {
                if (messlist* le = typedmess_lookup_quiet(r, syms().list, 0))
                    go_on = deliver(f, c, le, syms().list, conv.ac, conv.av);
            } else if (conv.symbol_first) {
                if (messlist* se = typedmess_lookup_quiet(r, s, 0))
                    go_on = deliver(f, c, se, conv.av[0].a_w.w_sym, conv.ac - 1, conv.av + 1);
            } else if (conv.ac == 0) {
                // Reached when the conversion found no value under the name. The registry is asked
                // once per send; for s array and the name foo the selector is obj:array:foo, sent
                // without arguments.
                if (!conv.registry_tried) {
                    conv.registry_tried = true;
                    if (object_findregistered(s, name)) {
                        char text[2049];
                        std::snprintf(text, sizeof text, "obj:%s:%s", s->name, name ? name->name : "");
                        conv.registry_selector = gensym(text);
                    }
                }
                if (conv.registry_selector) {
                    if (messlist* re = typedmess_lookup_quiet(r, conv.registry_selector, 0))
                        go_on = deliver(f, c, re, conv.registry_selector, 0, nullptr);
                } else if (messlist* ge = typedmess_lookup_quiet(r, s, 0)) {
                    go_on = deliver(f, c, ge, s, 1, &name_atom);
                }
            }
        }
        // go_on is still true when no entry was found, so a receiver that cannot take any form
        // does not end the walk.
        if (!go_on)
            break;
        c = next;
    }
    f.finish();
    return 1;
}

KIV_EXPORT t_atom_long outlet_array(void* x, symbol* name)
{
    return outlet_object(x, syms().array, name);
}

KIV_EXPORT t_atom_long outlet_string(void* x, symbol* name)
{
    return outlet_object(x, syms().string, name);
}

// The count and the type of the first atom choose the sender. An empty list sends nothing. A
// single value object goes out by name if objects is nonzero and is dropped otherwise.
KIV_EXPORT void outlet_atoms_ext(void* p, short ac, atom* av, char objects)
{
    auto x = static_cast<t_outlet*>(p);
    if (ac <= 0 || !av)
        return;
    if (ac == 1) {
        switch (av[0].a_type) {
        case atomtype_long:
            outlet_int(x, av[0].a_w.w_long);
            break;
        case atomtype_float:
            outlet_float(x, av[0].a_w.w_float);
            break;
        case atomtype_symbol:
            // A lone symbol is the message itself, with no arguments.
            outlet_anything(x, av[0].a_w.w_sym, 0, nullptr);
            break;
        case atomtype_object:
            if (objects) {
                if (symbol* ns = value_namespace(av[0].a_w.w_obj))
                    send_value_object(x, av[0].a_w.w_obj, ns);
            }
            break;
        default:
            break;
        }
        return;
    }
    // In a longer list the first atom decides: 1 2 3 goes out as a list, foo 1 2 as foo with two
    // arguments. A list that starts with an object sends nothing.
    if (av[0].a_type == atomtype_long || av[0].a_type == atomtype_float)
        outlet_list(x, syms().list, ac, av);
    else if (av[0].a_type == atomtype_symbol)
        outlet_anything(x, av[0].a_w.w_sym, static_cast<short>(ac - 1), av + 1);
}

KIV_EXPORT void outlet_atoms(void* x, short ac, atom* av)
{
    outlet_atoms_ext(x, ac, av, 0);
}

KIV_EXPORT void outlet_atoms_prefix(void* x, symbol* prefix, short ac, atom* av)
{
    // With a prefix the atoms all become its arguments, whatever their types. A null or empty
    // prefix falls through to the choice by type.
    if (prefix && prefix != syms().empty) {
        outlet_anything(x, prefix, ac, av);
        return;
    }
    if (ac != 1 || !av || av[0].a_type != atomtype_object) {
        outlet_atoms(x, ac, av);
        return;
    }
    void* obj = av[0].a_w.w_obj;
    symbol* ns = nullptr;
    symbol* name = nullptr;
    symbol* kind = value_namespace(obj);
    // Only a name the object already has is used. Unlike send_value_object, this path registers
    // nothing, so an unregistered object ends in the post below.
    if (kind && object_findregisteredbyptr(&ns, &name, obj) == 0 && name) {
        if (kind == syms().dictionary) {
            // The pair starts with a symbol, so outlet_atoms sends it as the message dictionary
            // with the name as its one argument.
            atom pair[2];
            atom_setsym(&pair[0], syms().dictionary);
            atom_setsym(&pair[1], name);
            outlet_atoms(x, 2, pair);
        } else if (kind == syms().array) {
            outlet_array(x, name);
        } else {
            outlet_string(x, name);
        }
        return;
    }
    post("outlet_atoms_prefix: bad object: %s", obj ? object_classname(obj)->name : "NULL");
}

KIV_EXPORT void outlet_atomarray(void* x, t_atomarray* a)
{
    long ac = 0;
    atom* av = nullptr;
    // The send works on a copy, so receivers may change the array meanwhile. The copy belongs to
    // this function and is freed after the send.
    if (atomarray_copyatoms(a, &ac, &av) != 0)
        return;
    if (ac > 0 && av && av[0].a_type == atomtype_symbol)
        outlet_anything(x, av[0].a_w.w_sym, static_cast<short>(ac - 1), av + 1);
    else
        outlet_list(x, syms().list, static_cast<short>(ac), av);
    // An empty array has gone out as a list of 0 atoms, possibly with a null av, hence the test.
    if (av)
        sysmem_freeptr(av);
}

}  // extern "C"
