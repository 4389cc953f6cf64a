// Value objects inside atom lists and out of outlets.
#include "valueobj/value_atoms.h"

#include <cstdio>
#include <vector>

#include "valueobj/array_box.h"
#include "valueobj/valueobj.h"

namespace kiv::objects {

// Converts value objects in atom lists to symbols that can travel through outlets, and back to
// objects. This function decides what counts as a value and which namespace it belongs to; null
// means any other object. On the way out an object is replaced by "obj:<namespace>:<name>",
// registered first if need be, with a reference held until the send returns. On the way in
// dictobj_convertatoms_impl looks such names up and stores clones, so a receiver owns what it
// gets.
symbol* value_namespace_of(void* x)
{
    if (!x || object_isnogood(x))
        return nullptr;
    symbol* cn = object_classname(x);
    if (cn == gensym("dictionary"))
        return gensym("dictionary");
    if (cn == gensym("atomarray"))
        return gensym("array");
    if (cn == gensym("string"))
        return gensym("string");
    return nullptr;
}

}  // namespace kiv::objects

using kiv::objects::value_namespace_of;

namespace {

// Any namespace other than dictionary and array is looked up as a string, so callers pass only one
// of the three. The caller must release the result.
void* findregistered_retain_in(symbol* ns, symbol* name)
{
    if (ns == gensym("dictionary"))
        return dictobj_findregistered_retain(name);
    if (ns == gensym("array"))
        return arrayobj_findregistered_retain(name);
    return stringobj_findregistered_retain(name);
}

// "obj:<namespace>:<name>", built by the registry or, when it refuses, directly.
symbol* reference_symbol(symbol* ns, symbol* name)
{
    // A string named foo gives "obj:string:foo".
    if (symbol* s = reg_object_singlesym(ns, name))
        return s;
    post("could not create registered object single symbol for %s", name->name);
    char text[2048];
    std::snprintf(text, sizeof text, "obj:%s:%s", ns->name, name->name);
    return gensym(text);
}

// Returns 0 when the atom was rewritten as a symbol and 1 when it was left alone. In mode 1
// success also leaves one reference on the object for the caller to give back; mode 0 takes none.
long safety_of_value(atom* a, long mode)
{
    void* x = a->a_w.w_obj;
    if (!x)
        return 1;
    symbol* ns = value_namespace_of(x);
    if (!ns)
        return 1;
    symbol* name = nullptr;
    if (object_findregisteredbyptr(nullptr, &name, x) == 0 && name) {
        if (mode == 1) {
            // The lookup by name retains what it finds, which is the wanted reference if it is the
            // same object. If it finds another one, that is released and the object itself is
            // retained.
            void* found = findregistered_retain_in(ns, name);
            if (found != x) {
                // Registered under its name in another namespace: the reference is its own.
                if (found)
                    object_release(found);
                object_retain(x);
            }
        }
    } else if (mode == 1) {
        // An object without a name gets a unique one, so that a receiver can find it. If the
        // registry answers with a different object, the atom stays as it was.
        name = symbol_unique();
        void* r = object_register(ns, name, x);
        if (r != x)
            return 1;
        object_retain(x);
    } else {
        // In mode 0 nothing is registered; the atom becomes a mere description such as
        // "string_object", which can't be looked up.
        char text[512];
        std::snprintf(text, sizeof text, "%s_object", object_classname(x)->name);
        atom_setsym(a, gensym(text));
        return 0;
    }
    atom_setsym(a, reference_symbol(ns, name));
    return 0;
}

// A null selector and one with an empty name both count as none.
bool has_selector(symbol* s)
{
    return s && s->name[0];
}

void send_behind(void* outlet, symbol* s, long ac, atom* av)
{
    outlet_atoms_prefix(outlet, has_selector(s) ? s : nullptr, static_cast<short>(ac), av);
}

// An owned copy of a candidate value object (the object itself for other classes).
void* owned_copy(void* x)
{
    // An array wrapper yields a clone of the array it holds, not of the wrapper. An object that is
    // no value comes back as the same pointer, with no ownership gained.
    if (t_atomarray* held = arraywrap_value(x))
        return object_clone(held);
    if (value_namespace_of(x))
        return object_clone(x);
    return x;
}

}  // namespace

extern "C" {

long dictobj_atom_safety_flags(atom* a, long mode)
{
    if (!a || a->a_type != atomtype_object)
        return 0;
    void* x = a->a_w.w_obj;
    // An object of another class becomes a placeholder word, and the result is still 1, so 1
    // doesn't mean that the atom is unchanged.
    if (x && !value_namespace_of(x)) {
        atom_setsym(a, gensym("<other-object>"));
        return 1;
    }
    return safety_of_value(a, mode);
}

long dictobj_atom_safety(atom* a)
{
    return dictobj_atom_safety_flags(a, 0);
}

void dictobj_atom_release(atom* a)
{
    if (!a || a->a_type != atomtype_object || !a->a_w.w_obj)
        return;
    symbol* ns = value_namespace_of(a->a_w.w_obj);
    if (ns == gensym("dictionary") || ns == gensym("array"))
        object_release(a->a_w.w_obj);
}

void dictobj_outlet_atoms_prefix_regob(void* outlet, symbol* s, void* x, symbol* name_space)
{
    if (!x)
        return;
    // Held through the send, so that a receiver which drops its own reference can't end the object
    // meanwhile.
    object_retain(x);
    symbol* ns = nullptr;
    symbol* name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, x) != 0 || !name) {
        ns = name_space;
        name = symbol_unique();
        // If registration fails there is no name to give out, and nothing is sent.
        if (object_register(ns, name, x) != x)
            name = nullptr;
    }
    if (name) {
        atom pair[2];
        atom_setsym(&pair[0], ns);
        atom_setsym(&pair[1], name);
        // With selector foo a string u1 goes out as "foo string u1"; without one the namespace is
        // the selector, as in "string u1".
        if (has_selector(s))
            outlet_anything(outlet, s, 2, pair);
        else
            outlet_anything(outlet, ns, 1, &pair[1]);
    }
    object_release(x);
}

void dictobj_outlet_atoms_prefix_ext(void* outlet, symbol* s, long ac, atom* av, char legacy)
{
    if (ac <= 0 || !av)
        return;
    // Only the first atom is looked at: a list that starts with a number or symbol goes out as it
    // is.
    if (av[0].a_type != atomtype_object) {
        send_behind(outlet, s, ac, av);
        return;
    }
    if (ac == 1) {
        if (symbol* ns = value_namespace_of(av[0].a_w.w_obj)) {
            dictobj_outlet_atoms_prefix_regob(outlet, s, av[0].a_w.w_obj, ns);
        } else {
            // Worked on as a copy, so the caller's atom keeps its object.
            atom safe = av[0];
            dictobj_atom_safety_flags(&safe, 0);
            send_behind(outlet, s, 1, &safe);
        }
        return;
    }
    // The references taken for the receivers are given back once the send returns: a value
    // named in a message is valid only while the message is delivered.
    if (legacy) {
        // In the legacy form each object atom turns into its own symbol and the list keeps its
        // length. The other form below sends the whole list as one array reference.
        std::vector<atom> copies(av, av + ac);
        for (atom& a : copies)
            dictobj_atom_safety_flags(&a, 1);
        send_behind(outlet, s, ac, copies.data());
        // Only the references made from object atoms here are given back: a symbol of the
        // list that reads like one took nothing.
        for (long i = 0; i < ac; ++i) {
            dictobj_atom_release(&copies[i]);
            if (av[i].a_type == atomtype_object)
                kiv::objects::release_named_value(copies[i]);
        }
        return;
    }
    t_atomarray* all = atomarray_new(ac, av);
    if (!all)
        return;
    atom one;
    atom_setobj(&one, all);
    dictobj_atom_safety_flags(&one, 1);
    send_behind(outlet, s, 1, &one);
    // A symbol here means that the safety call took a reference, which is given back first.
    // object_free then gives up the one from atomarray_new.
    if (one.a_type == atomtype_symbol)
        object_release(all);
    object_free(all);
}

void dictobj_outlet_atoms_prefix(void* outlet, symbol* s, long ac, atom* av)
{
    dictobj_outlet_atoms_prefix_ext(outlet, s, ac, av, 0);
}

void dictobj_outlet_atoms(void* outlet, long ac, atom* av)
{
    dictobj_outlet_atoms_prefix_ext(outlet, nullptr, ac, av, 0);
}

// Writes at most one atom for each source atom, so dst needs room for ac atoms, and returns how
// many were written. Objects that stand for values are stored as clones that the caller must free;
// other atoms are copied over.
long dictobj_convertatoms_impl(long ac, const atom* src, atom* dst, long expand)
{
    if (ac <= 0 || !src || !dst)
        return 0;
    long n = 0;
    for (long i = 0; i < ac; ++i) {
        const atom& a = src[i];
        void* candidate = nullptr;
        void* retained = nullptr;
        if (a.a_type == atomtype_object) {
            candidate = a.a_w.w_obj;
        } else if (a.a_type == atomtype_symbol) {
            symbol* ns = nullptr;
            symbol* name = nullptr;
            void* x = nullptr;
            symbol* word = a.a_w.w_sym;
            const bool value_word = word == gensym("dictionary") || word == gensym("array") || word == gensym("string");
            // The name must resolve to an object whose class fits the namespace in the symbol;
            // otherwise the symbol stays plain text.
            if (reg_object_singlesym_split_resolve(word, &ns, &name, &x) == 0 && x && value_namespace_of(x) == ns) {
                retained = findregistered_retain_in(ns, name);
                // With expand, "array foo 3" becomes two atoms, a clone of foo and 3, because the
                // extra step skips the name. If foo isn't registered, all three atoms are kept.
                candidate = retained;
            } else if (expand && value_word && i + 1 < ac && src[i + 1].a_type == atomtype_symbol) {
                retained = findregistered_retain_in(word, src[i + 1].a_w.w_sym);
                if (retained) {
                    candidate = retained;
                    ++i;
                }
            }
        }
        if (candidate) {
            atom_setobj(&dst[n++], owned_copy(candidate));
        } else {
            dst[n++] = a;
        }
        // Released only after cloning, since the lookup's reference may be what keeps the original
        // alive.
        if (retained)
            object_release(retained);
    }
    return n;
}

long dictobj_convertatoms(long ac, const atom* src, void*, atom* dst)
{
    return dictobj_convertatoms_impl(ac, src, dst, 0);
}

long dictobj_convertatoms2(long ac, const atom* src, atom* dst)
{
    return dictobj_convertatoms_impl(ac, src, dst, 1);
}

// Names the type of an atom in message words: an atomarray is called "array", other objects go by
// their class name. A null atom, a null or bad object and an unlisted type give the empty symbol.
symbol* dictobj_atomtotype(const atom* a)
{
    if (!a)
        return gensym("");
    switch (a->a_type) {
    case atomtype_none:
        return gensym("null");
    case atomtype_long:
        return gensym("int");
    case atomtype_float:
        return gensym("float");
    case atomtype_symbol:
        return gensym("symbol");
    case atomtype_object: {
        void* x = a->a_w.w_obj;
        if (!x || object_isnogood(x))
            return gensym("");
        symbol* cn = object_classname(x);
        return cn == gensym("atomarray") ? gensym("array") : cn;
    }
    default:
        return gensym("");
    }
}

}  // extern "C"
