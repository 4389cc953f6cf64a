// Dictionary: reading values, with or without turning string objects into symbols.
#include <algorithm>
#include <string>

#include "dictionary/dictionary_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::data;

namespace {

// Copies n atoms from src into the caller's storage or a new block, as the copying readers do.
// Called with the dictionary (and the array's) lock held.
t_kiv_err copy_out(const atom* src, long n, bool expand, bool convert, long* ac, atom** av)
{
    // The caller's storage is used only when both a nonzero count and a pointer come in; otherwise
    // the atoms go to a new sysmem block that becomes the caller's to free. With *ac = 3 and n =
    // 5, three atoms are copied and the rest dropped; with *ac = 8 and n = 5, five are copied and,
    // under expand, *ac becomes 5.
    const bool caller = *ac != 0 && *av;
    long copied = 0;
    if (caller) {
        copied = std::min(*ac, n);
        std::copy_n(src, copied, *av);
        // The single-atom form leaves the caller's count as it was.
        if (expand)
            *ac = copied;
    } else {
        // An empty source fails here, with a zero count and null pointer, while the form with the
        // caller's storage succeeds and copies nothing.
        if (n <= 0) {
            *ac = 0;
            *av = nullptr;
            return -1;
        }
        auto block = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom)));
        if (!block) {
            *ac = 0;
            *av = nullptr;
            return -1;
        }
        std::copy_n(src, n, block);
        copied = n;
        *ac = n;
        *av = block;
    }
    // Conversion works on the copies, so the stored atoms keep their string objects.
    if (convert)
        for (long i = 0; i < copied; ++i)
            if (atom_is_string(&(*av)[i]))
                atom_setsym(&(*av)[i], atom_getsym(&(*av)[i]));
    return 0;
}

// The texts are literals, so the pointer stays good after the dictionary's lock is released. A
// number outside 0 to 9 gives "$0", as 12 does.
const char* dollar_text(t_atom_long n)
{
    static const char* const texts[] = {"$0", "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9"};
    return (n >= 0 && n <= 9) ? texts[n] : texts[0];
}

}  // namespace

// Most single-value readers below end up here. With convert set, the entry's own atom is passed to
// convert_string_atom, so a read can change what the dictionary stores. The value is a plain atom
// copy: an object in it is still the one the entry holds.
t_kiv_err dictionary_getatom_ext(t_dictionary* d, symbol* key, long convert, atom* value)
{
    if (!d || !value)
        return -1;
    dict_lock lk(d);
    t_dictionary_entry* e = find_entry(d, key);
    if (!e)
        return -1;
    if (convert)
        convert_string_atom(&e->value, !flags_reference(e->flags));
    *value = e->value;
    return 0;
}

t_kiv_err dictionary_getatom(t_dictionary* d, symbol* key, atom* value)
{
    return dictionary_getatom_ext(d, key, 1, value);
}

t_kiv_err dictionary_getatom_unchanged(t_dictionary* d, symbol* key, atom* value)
{
    return dictionary_getatom_ext(d, key, 0, value);
}

// Any value found counts as success, whatever its type, since atom_getlong does the conversion. On
// failure *value is left as it was.
t_kiv_err dictionary_getlong(t_dictionary* d, symbol* key, t_atom_long* value)
{
    atom a;
    // value is tested first, so a call with a null pointer never reaches the converting read.
    if (!value || dictionary_getatom(d, key, &a) != 0)
        return -1;
    *value = atom_getlong(&a);
    return 0;
}

t_kiv_err dictionary_getfloat(t_dictionary* d, symbol* key, double* value)
{
    atom a;
    if (!value || dictionary_getatom(d, key, &a) != 0)
        return -1;
    *value = atom_getfloat(&a);
    return 0;
}

// Stricter than the number readers: a value that is not a symbol gives -1 and the empty symbol,
// while a missing key gives -1 and leaves *value alone. String objects pass because the read
// converts them first.
t_kiv_err dictionary_getsym(t_dictionary* d, symbol* key, symbol** value)
{
    atom a;
    if (!value || dictionary_getatom(d, key, &a) != 0)
        return -1;
    if (a.a_type == atomtype_symbol) {
        *value = a.a_w.w_sym;
        return 0;
    }
    *value = ps_;
    return -1;
}

// The choice of convert decides what happens to a string object: with 0 it is returned as an
// object, otherwise it has become a symbol by the time of the type test and the result is -1 with
// null.
t_kiv_err dictionary_getobject_ext(t_dictionary* d, symbol* key, long convert, object** value)
{
    if (!value)
        return -1;
    *value = nullptr;
    atom a;
    if (dictionary_getatom_ext(d, key, convert, &a) != 0 || a.a_type != atomtype_object)
        return -1;
    *value = static_cast<object*>(a.a_w.w_obj);
    return 0;
}

t_kiv_err dictionary_getobject(t_dictionary* d, symbol* key, object** value)
{
    return dictionary_getobject_ext(d, key, 1, value);
}

// The object the key holds when it is of the named class; -1 (and null) otherwise.
static t_kiv_err get_object_of_class(t_dictionary* d, symbol* key, symbol* classname, object** value)
{
    if (!value)
        return -1;
    *value = nullptr;
    atom a;
    // The unchanged read is used so that asking for an array or dictionary does not convert a
    // string stored under the key.
    if (dictionary_getatom_unchanged(d, key, &a) != 0)
        return -1;
    *value = static_cast<object*>(atom_object_of_class(&a, classname));
    return *value ? 0 : -1;
}

t_kiv_err dictionary_getatomarray(t_dictionary* d, symbol* key, object** value)
{
    return get_object_of_class(d, key, dict_syms().atomarray, value);
}

t_kiv_err dictionary_getdictionary(t_dictionary* d, symbol* key, object** value)
{
    return get_object_of_class(d, key, dict_syms().dictionary, value);
}

// The text is not copied for the caller. For a string object the pointer is the one its getptr
// method returns, so it must not be used once that object has been freed or changed.
t_kiv_err dictionary_getstring(t_dictionary* d, symbol* key, const char** value)
{
    if (!d || !value)
        return -1;
    dict_lock lk(d);
    t_dictionary_entry* e = find_entry(d, key);
    if (!e)
        return -1;
    const atom& a = e->value;
    switch (a.a_type) {
    case atomtype_symbol:
        *value = a.a_w.w_sym ? a.a_w.w_sym->name : "";
        break;
    case atomtype_semicolon:
        *value = ";";
        break;
    case atomtype_comma:
        *value = ",";
        break;
    case atomtype_dollar:
        *value = dollar_text(a.a_w.w_long);
        break;
    // The joined text is built in a temporary, so it is interned through gensym to give a pointer
    // that outlives this statement. A symbol named "1-foo" reads as "$1-foo".
    case atomtype_dollar_symbol:
        *value = gensym((std::string("$") + (a.a_w.w_sym ? a.a_w.w_sym->name : "")).c_str())->name;
        break;
    // Numbers and objects other than strings read as "" and still return 0, so an empty text does
    // not tell a caller that the key is missing.
    default:
        if (atom_is_string(&a)) {
            auto text = static_cast<const char*>(object_method(a.a_w.w_obj, dict_syms().getptr));
            *value = text ? text : "";
        } else {
            *value = "";
        }
        break;
    }
    return 0;
}

// The atoms handed out are not the caller's to free: dictionary_replaceargs writes through this
// pointer to change the stored value. Use the copying readers for atoms that must outlast a change
// to the entry.
t_kiv_err dictionary_getatoms_ext2(t_dictionary* d, symbol* key, long convert, long* ac, atom** av, long expand)
{
    if (!d || !ac || !av)
        return -1;
    dict_lock lk(d);
    t_dictionary_entry* e = find_entry(d, key);
    if (!e)
        return -1;
    entry_atoms(e, convert != 0, expand != 0, ac, av);
    return 0;
}

t_kiv_err dictionary_getatoms_ext(t_dictionary* d, symbol* key, long convert, long* ac, atom** av)
{
    return dictionary_getatoms_ext2(d, key, convert, ac, av, 1);
}

t_kiv_err dictionary_getatoms(t_dictionary* d, symbol* key, long* ac, atom** av)
{
    return dictionary_getatoms_ext2(d, key, 1, ac, av, 1);
}

// For an array of three atoms, expand gives the three elements, and without it the result is one
// atom that holds the array itself.
t_kiv_err dictionary_copyatoms_ext2(t_dictionary* d, symbol* key, long convert, long* ac, atom** av,
                                    long expand)
{
    if (!d || !ac || !av)
        return -1;
    dict_lock lk(d);
    t_dictionary_entry* e = find_entry(d, key);
    if (!e)
        return -1;
    if (t_atomarray* arr = expand ? atom_atomarray(&e->value) : nullptr) {
        // The array has its own lock, taken inside the dictionary's, so its atoms and count cannot
        // change during the copy.
        atomarray_rdlock(arr);
        t_kiv_err err = copy_out(arr->atoms, static_cast<long>(arr->count), true, convert != 0, ac, av);
        atomarray_rdunlock(arr);
        return err;
    }
    return copy_out(&e->value, 1, expand != 0, convert != 0, ac, av);
}

t_kiv_err dictionary_copyatoms_ext(t_dictionary* d, symbol* key, long convert, long* ac, atom** av)
{
    return dictionary_copyatoms_ext2(d, key, convert, ac, av, 1);
}

t_kiv_err dictionary_copyatoms(t_dictionary* d, symbol* key, long* ac, atom** av)
{
    return dictionary_copyatoms_ext2(d, key, 1, ac, av, 1);
}

// The error is still returned when the default is used, so a caller can tell a default from a
// stored value.
t_kiv_err dictionary_getdeflong(t_dictionary* d, symbol* key, t_atom_long* value, t_atom_long def)
{
    t_kiv_err err = dictionary_getlong(d, key, value);
    if (err && value)
        *value = def;
    return err;
}

t_kiv_err dictionary_getdeffloat(t_dictionary* d, symbol* key, double* value, double def)
{
    t_kiv_err err = dictionary_getfloat(d, key, value);
    if (err && value)
        *value = def;
    return err;
}

// The default also replaces the empty symbol that dictionary_getsym writes for a value of another
// type.
t_kiv_err dictionary_getdefsym(t_dictionary* d, symbol* key, symbol** value, symbol* def)
{
    t_kiv_err err = dictionary_getsym(d, key, value);
    if (err && value)
        *value = def;
    return err;
}

t_kiv_err dictionary_getdefatom(t_dictionary* d, symbol* key, atom* value, const atom* def)
{
    t_kiv_err err = dictionary_getatom(d, key, value);
    if (err && value && def)
        *value = *def;
    return err;
}

// A number under the key yields "" and not def, because dictionary_getstring succeeds for it.
t_kiv_err dictionary_getdefstring(t_dictionary* d, symbol* key, const char** value, const char* def)
{
    t_kiv_err err = dictionary_getstring(d, key, value);
    if (err && value)
        *value = def;
    return err;
}

t_kiv_err dictionary_getdefatoms(t_dictionary* d, symbol* key, long* ac, atom** av, atom* def)
{
    t_kiv_err err = dictionary_getatoms(d, key, ac, av);
    if (err && av)
        *av = def;
    return err;
}

t_kiv_err dictionary_copydefatoms(t_dictionary* d, symbol* key, long* ac, atom** av, atom* def)
{
    return dictionary_getdefatoms(d, key, ac, av, def);
}

long dictionary_entryisatomarray(t_dictionary* d, symbol* key)
{
    atom a;
    if (dictionary_getatom(d, key, &a) != 0)
        return 0;
    return atom_object_of_class(&a, dict_syms().atomarray) ? 1 : 0;
}

long dictionary_entryisdictionary(t_dictionary* d, symbol* key)
{
    atom a;
    if (dictionary_getatom(d, key, &a) != 0)
        return 0;
    return atom_object_of_class(&a, dict_syms().dictionary) ? 1 : 0;
}

// Reads without conversion, because a converting read would turn the string into a symbol before
// the test.
long dictionary_entryisstring(t_dictionary* d, symbol* key)
{
    atom a;
    if (dictionary_getatom_unchanged(d, key, &a) != 0)
        return 0;
    return atom_is_string(&a) ? 1 : 0;
}

long dictionary_hasentry(t_dictionary* d, symbol* key)
{
    if (!d)
        return 0;
    dict_lock lk(d);
    return find_entry(d, key) ? 1 : 0;
}

t_atom_long dictionary_getentrycount(t_dictionary* d)
{
    if (!d)
        return 0;
    dict_lock lk(d);
    return entry_count(d);
}

// Keys come from the hash table, not the entry list; dictionary_getkeys_ordered follows the list.
// The block is released with dictionary_freekeys.
t_kiv_err dictionary_getkeys(t_dictionary* d, long* numkeys, symbol*** keys)
{
    if (!d || !numkeys || !keys)
        return -1;
    dict_lock lk(d);
    t_atom_long n = 0;
    symbol** block = nullptr;
    if (t_hashtab* table = dictionary_table(d))
        hashtab_getkeys(table, &n, &block);
    *numkeys = static_cast<long>(n);
    *keys = block;
    return 0;
}

// The outputs are cleared before anything can fail, so an empty dictionary gives 0 with no keys
// and a failed allocation gives -1 with no keys.
t_kiv_err dictionary_getkeys_ordered(t_dictionary* d, long* numkeys, symbol*** keys)
{
    if (!d || !numkeys || !keys)
        return -1;
    dict_lock lk(d);
    *numkeys = 0;
    *keys = nullptr;
    const t_atom_long n = linklist_getsize(d->entries);
    if (n <= 0)
        return 0;
    auto items = reinterpret_cast<void**>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(void*)));
    auto block = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(symbol*)));
    if (!items || !block) {
        // One of the two allocations may have succeeded, so each is freed on its own.
        if (items)
            sysmem_freeptr(items);
        if (block)
            sysmem_freeptr(block);
        return -1;
    }
    const t_atom_long got = linklist_makearray(d->entries, items, n);
    long count = 0;
    // Skipped items leave no gaps: five entries with one awaiting removal give four keys, packed
    // at the start of a block sized for five.
    for (t_atom_long i = 0; i < got; ++i)
        if (items[i])  // an entry waiting for removal
            block[count++] = static_cast<t_dictionary_entry*>(items[i])->key;
    sysmem_freeptr(items);
    // With no keys left the block is freed here, since the caller gets a null pointer.
    if (count == 0) {
        sysmem_freeptr(block);
        return 0;
    }
    *numkeys = count;
    *keys = block;
    return 0;
}

// Frees the array alone; the symbols in it are untouched.
t_kiv_err dictionary_freekeys(t_dictionary*, long, symbol** keys)
{
    if (keys)
        sysmem_freeptr(keys);
    return 0;
}
