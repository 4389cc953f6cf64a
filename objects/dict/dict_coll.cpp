// Entries moved between a dict object's dictionary and a coll.
#include <cinttypes>
#include <cstdio>

#include "dict/coll_data.h"
#include "dict/dict_box.h"

namespace {

// The coll shared data of the name, or null after posting why not.
t_coll_data* coll_or_error(t_dictobj* x, symbol* name)
{
    if (!name)
        return nullptr;
    // A name bound to nothing gets its own message, so the user can tell a missing object from one
    // that is not a coll.
    if (!name->binding) {
        object_error(&x->ob, "%s is not an object reference", name->name);
        return nullptr;
    }
    t_coll_data* data = kiv::objects::coll_data_of(name);
    // Symbols are interned, so a pointer comparison is enough to confirm that the data belongs to
    // this name.
    if (!data || data->name != name) {
        object_error(&x->ob, "%s is not a valid coll reference", name->name);
        return nullptr;
    }
    return data;
}

// Walks the coll's entries and rewrites the matching keys; dictionary keys the coll does not have
// stay as they are. Holders hear one "modified" after the loop, not one per entry.
void pull_now(t_dictobj* x, symbol*, long ac, atom* av)
{
    t_coll_data* data = ac > 0 && av[0].a_type == atomtype_symbol ? coll_or_error(x, av[0].a_w.w_sym) : nullptr;
    if (!data || !x->dictionary)
        return;
    for (const t_coll_entry& e : *data->entries) {
        symbol* key = nullptr;
        if (e.flags & COLL_ENTRY_SYM_KEY) {
            key = e.sym_key;
        } else if (e.flags & COLL_ENTRY_INT_KEY) {
            char text[32];
            // Integer keys become decimal text, so 7 is stored under "7". The longest 64-bit value
            // takes 20 characters with its sign, which fits the buffer.
            std::snprintf(text, sizeof text, "%" PRId64, static_cast<int64_t>(e.int_key));
            key = gensym(text);
        }
        if (!key)
            continue;
        // The coll keeps its atoms: objects among them are stored as clones.
        dictionary_deleteentry(x->dictionary, key);
        // One atom is stored as a plain value, any other number as a list.
        if (e.atoms.size() == 1)
            dictionary_appendatom_flags(x->dictionary, key, &e.atoms[0], DICTIONARY_FLAG_CLONE);
        else
            dictionary_appendatoms_flags(x->dictionary, key, static_cast<long>(e.atoms.size()), e.atoms.data(),
                                         DICTIONARY_FLAG_CLONE);
    }
    kiv::objects::dict_modified(x, nullptr);
}

// Sends the coll a "store" message for each readable entry, through a temporary coll object that
// is made under the same name and freed at the end.
void push_now(t_dictobj* x, symbol*, long ac, atom* av)
{
    symbol* name = ac > 0 && av[0].a_type == atomtype_symbol ? av[0].a_w.w_sym : nullptr;
    t_coll_data* data = coll_or_error(x, name);
    if (!data || !data->entries || !x->dictionary)
        return;
    atom args[2];
    atom_setsym(&args[0], name);
    atom_setlong(&args[1], 1);
    void* coll = object_new_typed(gensym("box"), gensym("coll"), 2, args);
    if (!coll)
        return;
    // The lock is held while keys and values are read, so the loop skips bad entries with continue
    // and must not return before the unlock below.
    dictionary_transaction_lock(x->dictionary);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(x->dictionary, &count, &keys);
    for (long i = 0; i < count; ++i) {
        long n = 0;
        atom* values = nullptr;
        if (dictionary_getatoms(x->dictionary, keys[i], &n, &values) != 0 || n < 1 || !values)
            continue;
        std::vector<atom> message(1);
        atom_setsym(&message[0], keys[i]);
        // A nested dictionary is sent by reference, as the word "dictionary" and its registered
        // name; an unregistered one sends the word alone. Other values follow the key as they are.
        if (values[0].a_type == atomtype_object && values[0].a_w.w_obj &&
            object_classname(values[0].a_w.w_obj) == gensym("dictionary")) {
            atom a;
            atom_setsym(&a, gensym("dictionary"));
            message.push_back(a);
            symbol* ns = gensym("dictionary");
            symbol* registered = nullptr;
            if (object_findregisteredbyptr(&ns, &registered, values[0].a_w.w_obj) == 0 && registered) {
                atom_setsym(&a, registered);
                message.push_back(a);
            }
        } else {
            message.insert(message.end(), values, values + n);
        }
        object_method_typed(coll, gensym("store"), static_cast<long>(message.size()), message.data(), nullptr);
    }
    if (keys)
        dictionary_freekeys(x->dictionary, count, keys);
    dictionary_transaction_unlock(x->dictionary);
    object_free(coll);
}

}  // namespace

namespace kiv::objects {

void dict_op_pull_from_coll(t_dictobj* x, symbol* name)
{
    atom a;
    // The atom lives on this stack frame, which is enough because a deferred call works on copies.
    atom_setsym(&a, name ? name : gensym(""));
    dict_main_thread<pull_now>(x, gensym("pull_from_coll"), 1, &a);
}

void dict_op_push_to_coll(t_dictobj* x, symbol* name)
{
    atom a;
    atom_setsym(&a, name ? name : gensym(""));
    dict_main_thread<push_now>(x, gensym("push_to_coll"), 1, &a);
}

}  // namespace kiv::objects
