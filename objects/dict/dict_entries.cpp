// Operations on the entries of a dict object's dictionary by key path, shared by the box and
// the wrapper.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dict/dict_box.h"
#include "dict/dict_syntax.h"
#include "valueobj/value_atoms.h"

namespace {

// The result of a key path: the dictionary that directly holds the entry, which may be nested
// inside the object's own, the key in it, and the element index, or -1 when the path has none.
struct Resolved {
    t_dictionary* d = nullptr;
    symbol* key = nullptr;
    t_atom_long index = -1;
};

// Resolves the key path with the object's quiet (or silently); false on failure.
bool resolve(t_dictobj* x, const atom* key, bool create, bool with_index, bool silent, Resolved* r)
{
    if (!x->dictionary)
        return false;
    // Lives until the function returns, so it covers the parse below.
    kiv::objects::DictSilence quiet(silent || x->quiet);
    return dictobj_key_parse(x, x->dictionary, key, create ? 1 : 0, &r->d, &r->key,
                             with_index ? &r->index : nullptr) == 0;
}

// Owned copies of the atoms with value references expanded.
std::vector<atom> converted(long ac, const atom* av)
{
    // The vector starts with room for ac atoms and is then cut to the number really produced, so
    // callers must test its size and not rely on ac. The max keeps a negative count from turning
    // into a huge size.
    std::vector<atom> out(static_cast<size_t>(std::max(ac, 0L)));
    if (ac > 0)
        out.resize(static_cast<size_t>(dictobj_convertatoms_impl(ac, av, out.data(), 1)));
    return out;
}

// Releases the objects in converted atoms that found no place in a dictionary; once stored, they
// must not go through here.
void free_objects(std::vector<atom>& atoms)
{
    for (atom& a : atoms)
        if (a.a_type == atomtype_object && a.a_w.w_obj)
            object_free(a.a_w.w_obj);
    atoms.clear();
}

const char* key_text(const atom* a)
{
    // Falls back to an empty text so the result can go straight into a message format.
    symbol* s = dictobj_atom_to_key(a);
    return s ? s->name : "";
}

// Stores one atom by type; false for a type the dictionary cannot hold.
bool store_one(t_dictionary* d, symbol* key, const atom& a)
{
    switch (a.a_type) {
    case atomtype_long:
        // Each type has its own append call so the value keeps its type: a long 3 does not turn
        // into a float.
        dictionary_appendlong(d, key, a.a_w.w_long);
        return true;
    case atomtype_float:
        dictionary_appendfloat(d, key, a.a_w.w_float);
        return true;
    case atomtype_symbol:
        dictionary_appendsym(d, key, a.a_w.w_sym);
        return true;
    case atomtype_object:
        dictionary_appendobject(d, key, static_cast<object*>(a.a_w.w_obj));
        return true;
    default:
        return false;
    }
}

// Overwrites element index of the key's value with one owned atom; false when out of range.
bool store_element(t_dictionary* d, symbol* key, t_atom_long index, atom a)
{
    object* arr = nullptr;
    // An array is changed in place. The caller passes an index of 0 or more, so only the upper end
    // is tested: in an array of three, 2 is accepted and 3 refused.
    if (dictionary_entryisatomarray(d, key) && dictionary_getatomarray(d, key, &arr) == 0 && arr) {
        auto array = reinterpret_cast<t_atomarray*>(arr);
        if (index >= atomarray_getsize(array))
            return false;
        atom old{};
        // The old element is read before it is overwritten and freed only afterwards, so the array
        // does not hold a pointer to a freed object at any point.
        atomarray_getindex(array, static_cast<long>(index), &old);
        atomarray_setindex(array, static_cast<long>(index), &a);
        // The replaced element goes with the array's ownership of its objects.
        if ((array->flags & ATOMARRAY_FLAG_OWNS_OBJECTS) && old.a_type == atomtype_object && old.a_w.w_obj)
            object_free(old.a_w.w_obj);
        return true;
    }
    // A value that is not an array acts as a list of one: index 0 replaces the whole value, index
    // 1 fails, and a missing key fails too.
    if (index != 0 || !dictionary_hasentry(d, key))
        return false;
    return store_one(d, key, a);
}

}  // namespace

namespace kiv::objects {

bool dict_is_unique_name(const symbol* name)
{
    // The length test comes first and makes positions 1 to 9 valid for the loop: "u123456789"
    // passes, "u12345678" is one short.
    if (!name || std::strlen(name->name) != 10 || name->name[0] != 'u')
        return false;
    for (int i = 1; i < 10; ++i)
        if (name->name[i] < '0' || name->name[i] > '9')
            return false;
    return true;
}

void dict_op_clear(t_dictobj* x)
{
    if (!x->dictionary)
        return;
    // Empties the dictionary but keeps the object, so its registration under the name stays valid.
    dictionary_clear(x->dictionary);
    dict_modified(x, nullptr);
}

// Handles "set", "replace" and the calls from append and setparse. Only "replace" asks the key
// parser to create what the path lacks. The atoms after the key decide the form: none stores an
// empty symbol, one a plain value or an array element, several a list.
void dict_op_set(t_dictobj* x, symbol* s, long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    Resolved r;
    if (!resolve(x, &av[0], s == gensym("replace"), true, false, &r))
        return;
    // An element takes exactly one value, so ac must be 2, the key and the value. A key with an
    // index and two values has ac 3 and is refused.
    if (r.index >= 0 && ac != 2) {
        object_error(&x->ob, "wrong number of values for setting array member %s", key_text(&av[0]));
        return;
    }
    if (ac == 1) {
        dictionary_appendsym(r.d, r.key, gensym(""));
        dict_modified(x, r.d);
        return;
    }
    // The values are copies owned here, and storing them hands their objects to the dictionary.
    std::vector<atom> values = converted(ac - 1, av + 1);
    if (values.size() > 1) {
        dictionary_appendatoms(r.d, r.key, static_cast<long>(values.size()), values.data());
    } else if (values.size() == 1 && r.index < 0) {
        if (!store_one(r.d, r.key, values[0])) {
            object_error(&x->ob, "can't set key with this data type");
            return;
        }
    } else if (values.size() == 1) {
        if (!store_element(r.d, r.key, r.index, values[0])) {
            if (!x->quiet)
                object_error(&x->ob, "index out of range for key %s", key_text(&av[0]));
            // Nothing took the copy, so its objects would leak if they were not freed here.
            free_objects(values);
            return;
        }
    } else {
        return;
    }
    // The notification names the dictionary that was changed, which for a nested path is the inner
    // one.
    dict_modified(x, r.d);
}

// Adds values after those already there, in three cases: an atom array grows in place, a plain
// value is joined with the new ones into a list, and a missing key is passed to dict_op_set. A
// value 5 with 6 and 7 appended becomes 5 6 7.
void dict_op_append(t_dictobj* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    Resolved r;
    long count = 0;
    atom* old = nullptr;
    // Creation is on, so the fallback to "set", which does not create, can find its way along a
    // nested path. No index is asked for, since appending concerns the whole value.
    const bool found = resolve(x, &av[0], true, false, false, &r);
    object* arr = nullptr;
    if (found && dictionary_entryisatomarray(r.d, r.key) && dictionary_getatomarray(r.d, r.key, &arr) == 0 && arr) {
        std::vector<atom> values = converted(ac - 1, av + 1);
        atomarray_appendatoms(reinterpret_cast<t_atomarray*>(arr), static_cast<long>(values.size()), values.data());
    } else if (found && dictionary_getatoms_ext(r.d, r.key, 0, &count, &old) == 0 && count > 0) {
        // Both halves are copied before the entry is rewritten, so the joined list does not depend
        // on the value it replaces.
        std::vector<atom> all = converted(count, old);
        std::vector<atom> values = converted(ac - 1, av + 1);
        all.insert(all.end(), values.begin(), values.end());
        dictionary_appendatoms(r.d, r.key, static_cast<long>(all.size()), all.data());
    } else {
        // dict_op_set sends its own notification, hence the return before the one below.
        dict_op_set(x, gensym("set"), ac, av);
        return;
    }
    dict_modified(x, r.d);
}

// Builds a separate dictionary from the atoms first, so text that fails to parse leaves the
// entries untouched.
void dict_op_parse(t_dictobj* x, symbol*, long ac, atom* av)
{
    t_dictionary* parsed = nullptr;
    if (!x->dictionary || dictobj_dictionaryfromatoms_extended(&parsed, gensym("parse"), ac, av) != 0)
        return;
    if (parsed) {
        dictionary_clone_to_existing(parsed, x->dictionary);
        object_free(parsed);
    }
    dict_modified(x, nullptr);
}

// Parses the atoms after the key into a dictionary and stores it by way of dict_op_set, as a
// single object value.
void dict_op_setparse(t_dictobj* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    t_dictionary* parsed = nullptr;
    if (dictobj_dictionaryfromatoms_extended(&parsed, gensym("setparse"), ac - 1, av + 1) != 0 || !parsed)
        return;
    atom args[2];
    args[0] = av[0];
    atom_setobj(&args[1], parsed);
    dict_op_set(x, gensym("setparse"), 2, args);
    // dict_op_set stored a copy of its own, so the parsed dictionary is freed here whether or not
    // the key could be set.
    object_free(parsed);
}

void dict_op_remove(t_dictobj* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    Resolved r;
    if (!resolve(x, &av[0], false, true, false, &r))
        return;
    // The index goes along with the key and is -1 for a path without one, which separates removing
    // an element from removing the entry.
    if (dictionary_deleteentry_ex(r.d, r.key, r.index) != 0 && !x->quiet) {
        object_error(&x->ob, "failed to remove key named '%s'", key_text(&av[0]));
        return;
    }
    dict_modified(x, r.d);
}

bool dict_op_clone(t_dictobj* x, symbol* name)
{
    if (!name || !x->dictionary)
        return false;
    // Source and target would be the same dictionary, so the copy is refused before anything is
    // retained.
    if (name == x->name) {
        object_warn(&x->ob, "cannot clone dictionary '%s' to itself.", name->name);
        return false;
    }
    t_dictionary* src = dictobj_findregistered_retain(name);
    if (!src)
        return false;
    const bool copied = dictionary_clone_to_existing(src, x->dictionary) == 0;
    // Balances the retain above and must run whether or not the copy worked.
    dictobj_release(src);
    if (copied)
        dict_modified(x, nullptr);
    return copied;
}

void dict_registered_names(bool all, long* ac, atom** av)
{
    *ac = 0;
    *av = nullptr;
    t_atom_long count = 0;
    symbol** names = nullptr;
    object_register_getnames(gensym("dictionary"), &count, &names);
    std::vector<symbol*> kept;
    for (t_atom_long i = 0; i < count; ++i)
        if (names[i] && (all || !dict_is_unique_name(names[i])))
            kept.push_back(names[i]);
    // Only the array is released; the symbols themselves are interned and stay valid in kept.
    if (names)
        sysmem_freeptr(names);
    // The order is by byte value, so capitals come first: "Zeta" sorts before "alpha".
    std::sort(kept.begin(), kept.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    if (kept.empty())
        return;
    *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(kept.size() * sizeof(atom))));
    // The count is still 0 here, so a caller that looks at it will not read a block that could not
    // be allocated.
    if (!*av)
        return;
    for (size_t i = 0; i < kept.size(); ++i)
        atom_setsym(*av + i, kept[i]);
    *ac = static_cast<long>(kept.size());
}

// Copies the key symbols into a list, so the dictionary's own array can go back before sorting. An
// empty or missing dictionary gives a count of 0 and null.
void dict_keys(t_dictobj* x, bool sort, long* ac, atom** av)
{
    *ac = 0;
    *av = nullptr;
    long count = 0;
    symbol** keys = nullptr;
    if (!x->dictionary || dictionary_getkeys_ordered(x->dictionary, &count, &keys) != 0 || count <= 0 || !keys)
        return;
    std::vector<symbol*> list(keys, keys + count);
    dictionary_freekeys(x->dictionary, count, keys);
    if (sort)
        std::sort(list.begin(), list.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<long>(list.size() * sizeof(atom))));
    if (!*av)
        return;
    for (size_t i = 0; i < list.size(); ++i)
        atom_setsym(*av + i, list[i]);
    *ac = static_cast<long>(list.size());
}

bool dict_size_of(t_dictobj* x, const atom* key, t_atom_long* size)
{
    Resolved r;
    if (!resolve(x, key, false, true, false, &r))
        return false;
    long count = 0;
    atom* atoms = nullptr;
    *size = 0;
    // A path that resolves but has no readable value counts as size 0 and still returns true.
    if (dictionary_getatoms_ext(r.d, r.key, 0, &count, &atoms) != 0 || !atoms)
        return true;
    // Without an index a value 1 2 3 has size 3. With one, an element that is a dictionary of four
    // keys gives 4, while a number or an index past the end gives 0.
    if (r.index < 0)
        *size = count;
    else if (r.index < count && kiv::objects::atom_holds(atoms[r.index], "dictionary"))
        *size = dictionary_getentrycount(static_cast<t_dictionary*>(atoms[r.index].a_w.w_obj));
    return true;
}

symbol* dict_type_of(t_dictobj* x, const atom* key)
{
    Resolved r;
    if (!resolve(x, key, false, true, false, &r))
        return nullptr;
    long count = 0;
    atom* atoms = nullptr;
    if (dictionary_getatoms_ext(r.d, r.key, 0, &count, &atoms) != 0 || count <= 0 || !atoms)
        return nullptr;
    // An index asks for the type of that element; past the end there is none.
    if (r.index >= 0)
        return r.index < count ? dictobj_atomtotype(&atoms[r.index]) : nullptr;
    // The type goes by count: two or more atoms are an "array", while a list of one reports the
    // type of its only element.
    return count > 1 ? gensym("array") : dictobj_atomtotype(&atoms[0]);
}

}  // namespace kiv::objects
