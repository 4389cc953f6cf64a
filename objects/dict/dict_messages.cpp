// The dict box's entry messages: each runs a shared operation and sends its result.
#include <vector>

#include "common/method_attr.h"
#include "common/method_cast.h"
#include "dict/dict_box.h"
#include "dict/dict_syntax.h"
#include "valueobj/value_atoms.h"

using kiv::objects::add_method;

namespace {

// Sends the value's atoms with the key in front. A failed lookup sends nothing and is posted
// unless the box is quiet.
void dict_get(t_dictobj* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av || !x->dictionary)
        return;
    symbol* key = dictobj_atom_to_key(&av[0]);
    if (!key)
        return;
    long count = 0;
    atom* atoms = nullptr;
    // Starts empty so that a reason written by the lookup can be told from none; the general
    // message is the fallback.
    char err[DICTIONARY_ERRSTR_SIZE] = "";
    if (dictionary_getatoms_direct(x->dictionary, key, &count, &atoms, err, x->legacy, 1) != 0 || !atoms) {
        if (!x->quiet) {
            if (err[0])
                object_error(&x->ob, "%s", err);
            else
                object_error(&x->ob, "could not retrieve key %s", key->name);
        }
        return;
    }
    // Atoms with a type code below atomtype_long are turned into the integer 0 before they reach
    // the outlet. The change is made in the array that is freed below.
    for (long i = 0; i < count; ++i)
        if (atoms[i].a_type < atomtype_long)
            atom_setlong(&atoms[i], 0);
    dictobj_outlet_atoms_prefix_ext(x->value_outlet, key, count, atoms, x->legacy);
    sysmem_freeptr(atoms);
}

// A missing level and a missing entry both send 0; a key atom that can't become a key sends
// nothing.
void dict_contains(t_dictobj* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av || !x->dictionary)
        return;
    t_dictionary* d = nullptr;
    symbol* key = nullptr;
    // A missing level is an ordinary answer here, so the resolver must not post it as an error.
    kiv::objects::DictSilence silent(true);
    if (!dictobj_atom_to_key(&av[0]))
        return;
    // The order matters: d and key are set only when the parse returns 0, and && keeps
    // dictionary_hasentry from running otherwise.
    const bool has = dictobj_key_parse(x, x->dictionary, &av[0], 0, &d, &key, nullptr) == 0 &&
                     dictionary_hasentry(d, key);
    outlet_int(x->keys_outlet, has ? 1 : 0);
}

// Sends the keys as one array object, not as a list. A null key list sends nothing.
void dict_getkeys(t_dictobj* x, long sort)
{
    long ac = 0;
    atom* av = nullptr;
    kiv::objects::dict_keys(x, sort != 0, &ac, &av);
    if (!av)
        return;
    if (t_atomarray* keys = atomarray_new(ac, av)) {
        outlet_atomarray(x->keys_outlet, keys);
        object_free(keys);
    }
    // The key list is still this function's to free, whether or not the array could be made.
    sysmem_freeptr(av);
}

// The shared operation takes a key atom, so the symbol is wrapped first. The key then serves as
// the message name: a size of 3 for "x" goes out as "x 3". When no size is found, nothing is sent.
void dict_getsize(t_dictobj* x, symbol* key)
{
    if (!key)
        return;
    atom k;
    atom_setsym(&k, key);
    t_atom_long size = 0;
    if (!kiv::objects::dict_size_of(x, &k, &size))
        return;
    atom a;
    atom_setlong(&a, size);
    outlet_anything(x->value_outlet, key, 1, &a);
}

// Works as dict_getsize does, with the type's name as the argument.
void dict_gettype(t_dictobj* x, symbol* key)
{
    if (!key)
        return;
    atom k;
    atom_setsym(&k, key);
    symbol* type = kiv::objects::dict_type_of(x, &k);
    if (!type)
        return;
    atom a;
    atom_setsym(&a, type);
    outlet_anything(x->value_outlet, key, 1, &a);
}

void dict_pull_from_coll(t_dictobj* x, symbol* name)
{
    kiv::objects::dict_op_pull_from_coll(x, name);
}

void dict_push_to_coll(t_dictobj* x, symbol* name)
{
    kiv::objects::dict_op_push_to_coll(x, name);
}

}  // namespace

namespace kiv::objects {

// "set" and "replace" run the same operation. The attributes are attached by name, so that loop
// has to follow the add_method calls.
void dict_add_entry_methods(kivclass* c)
{
    add_method(c, dict_get, "get", atomtype_gimme);
    add_method(c, dict_op_set, "set", atomtype_gimme);
    add_method(c, dict_op_set, "replace", atomtype_gimme);
    add_method(c, dict_op_append, "append", atomtype_gimme);
    add_method(c, dict_op_parse, "parse", atomtype_gimme);
    add_method(c, dict_op_setparse, "setparse", atomtype_gimme);
    add_method(c, dict_op_remove, "remove", atomtype_gimme);
    add_method(c, dict_contains, "contains", atomtype_gimme);
    add_method(c, dict_getkeys, "getkeys", atomtype_long_or_zero);
    add_method(c, dict_getsize, "getsize", atomtype_symbol);
    add_method(c, dict_gettype, "gettype", atomtype_symbol);
    add_method(c, dict_pull_from_coll, "pull_from_coll", atomtype_symbol);
    add_method(c, dict_push_to_coll, "push_to_coll", atomtype_symbol);
    for (const char* s : {"gettype", "parse", "setparse", "readany"})
        add_method_attr(c, s, "introduced", "symbol", "7.0.0");
}

}  // namespace kiv::objects
