// Value input of the frame: every message becomes an atom list handed to the class's
// "atomproc", whose default stores a copy in the value inlet the message came through.
#include "valueobj/value_input.h"

#include <vector>

#include "common/method_cast.h"
#include "valueobj/typed_input.h"
#include "valueobj/value_frame.h"
#include "valueobj/valueobj.h"

using kiv::objects::as_method;

namespace {

// Brings incoming messages into one form, an atom list with a kind, and hands it to the receiving
// object's "atomproc". Named dictionaries, strings and arrays are looked up and held while the
// hook runs; other input goes on as plain atoms. arrayobj_setatoms puts the selector in front,
// filters and replaces placeholders in a scratch buffer, then calls the hook. The default hook
// stores a copy in the inlet the message came through and triggers "bang" for inlet 0. The atoms
// belong to the caller, so a hook must copy what it wants to keep.
struct InputSyms {
    symbol* atomproc = gensym("atomproc");
    symbol* bang = gensym("bang");
    symbol* array = gensym("array");
    symbol* string = gensym("string");
    symbol* dictionary = gensym("dictionary");
    symbol* arraywrap = gensym("arraywrap");
    symbol* emptyarray = gensym("emptyarray");
    symbol* nestedarray = gensym("nestedarray");
    symbol* emptystring = gensym("emptystring");
    symbol* undefined = gensym("<undefined>");
    symbol* setatoms_cache = gensym("atomcache_setatoms");
};

const InputSyms& input_syms()
{
    static const InputSyms k;
    return k;
}

// An object without an "atomproc", for which object_getmethod gives null or method_false, gets the
// default store.
long call_hook(void* x, long ac, atom* av, long kind)
{
    method m = object_getmethod(x, input_syms().atomproc);
    if (!m || m == reinterpret_cast<method>(method_false))
        return arrayobj_atomproc_default(x, ac, av, kind);
    return reinterpret_cast<arrayobj_atomproc_fn>(reinterpret_cast<void (*)()>(m))(x, ac, av, kind);
}

// The placeholder a symbol or a string with that text stands for, or null.
symbol* placeholder_of(const atom& a)
{
    if (a.a_type == atomtype_symbol)
        return a.a_w.w_sym;
    // A string object counts by its text, so a string reading "emptyarray" acts like the symbol.
    // Symbols that are no placeholder are returned too; the caller compares them.
    if (a.a_type == atomtype_object && a.a_w.w_obj && object_classname(a.a_w.w_obj) == input_syms().string) {
        const char* text = string_getptr(static_cast<t_string*>(a.a_w.w_obj));
        return text ? gensym(text) : nullptr;
    }
    return nullptr;
}

// Replaces the placeholders of a list by the shared empty values; returns the new length.
long convert_placeholders(atom* av, long n)
{
    // A lone word describes the whole value: "emptyarray" gives length 0, and "nestedarray" gives
    // one element that is an empty array. A lone "emptystring" stays as it is.
    if (n == 1) {
        symbol* p = placeholder_of(av[0]);
        if (p == input_syms().emptyarray)
            return 0;
        if (p == input_syms().nestedarray)
            atom_setobj(&av[0], arrayobj_empty_array());
        return n;
    }
    // In a longer list a placeholder stands for one element, so the length stays the same: "1
    // emptyarray" becomes 1 and an empty array. The empty objects are shared by all callers, so a
    // hook must neither change nor release them.
    for (long i = 0; i < n; ++i) {
        symbol* p = placeholder_of(av[i]);
        if (p == input_syms().emptyarray)
            atom_setobj(&av[i], arrayobj_empty_array());
        else if (p == input_syms().emptystring)
            atom_setobj(&av[i], arrayobj_empty_string());
    }
    return n;
}

using ArrayTyped = kiv::objects::TypedInput<arrayobj_setatoms>;

// A named dictionary or string as one object atom, held during the call.
void value_named_object(void* x, symbol* s, long ac, atom* av, symbol* word, long kind)
{
    if (s == word && ac == 1 && av[0].a_type == atomtype_symbol) {
        // The lookup returns a held reference, released only after the hook has returned.
        void* held = word == input_syms().dictionary ? static_cast<void*>(dictobj_findregistered_retain(av[0].a_w.w_sym))
                                               : static_cast<void*>(stringobj_findregistered_retain(av[0].a_w.w_sym));
        if (held) {
            atom a;
            atom_setobj(&a, held);
            arrayobj_setatoms(x, nullptr, 1, &a, kind);
            object_release(held);
            return;
        }
    }
    // An unregistered name is passed on as ordinary atoms: "dictionary foo" arrives as the single
    // symbol foo, still with the dictionary kind. Any other selector is kept as the first atom.
    arrayobj_setatoms(x, s == word ? nullptr : s, ac, av, kind);
}

void value_dictionary(void* x, symbol* s, long ac, atom* av)
{
    value_named_object(x, s, ac, av, input_syms().dictionary, ARRAYOBJ_KIND_DICTIONARY);
}

void value_string(void* x, symbol* s, long ac, atom* av)
{
    value_named_object(x, s, ac, av, input_syms().string, ARRAYOBJ_KIND_STRING);
}

// A named array's elements. They are copied under the array's read lock, their objects held,
// so the array may change (or be the receiver's own) while the hook runs.
void value_array(void* x, symbol* s, long ac, atom* av)
{
    if (ac == 1 && av[0].a_type == atomtype_symbol) {
        if (t_atomarray* held = arrayobj_findregistered_retain(av[0].a_w.w_sym)) {
            std::vector<atom> elements;
            atomarray_rdlock(held);
            elements.assign(held->atoms, held->atoms + held->count);
            // The objects are retained before the read lock is dropped, since a writer could
            // release them right afterwards.
            for (atom& a : elements)
                if (a.a_type == atomtype_object && a.a_w.w_obj)
                    object_retain(a.a_w.w_obj);
            atomarray_rdunlock(held);
            arrayobj_setatoms(x, nullptr, static_cast<long>(elements.size()), elements.data(), ARRAYOBJ_KIND_ARRAY);
            // This loop reads the same vector the hook was given, so a hook must leave its object
            // atoms in place, or the releases no longer match the retains.
            for (atom& a : elements)
                if (a.a_type == atomtype_object && a.a_w.w_obj)
                    object_release(a.a_w.w_obj);
            arrayobj_release(held);
            return;
        }
    }
    arrayobj_setatoms(x, s == input_syms().array ? nullptr : s, ac, av, ARRAYOBJ_KIND_ARRAY);
}

}  // namespace

namespace kiv::objects {

// A set flag skips the default for that selector, leaving the class's own method in place: flags
// 0xC (list and anything) adds all but those two.
void add_value_input_methods(kivclass* c, long flags)
{
    struct Entry {
        long flag;
        method fn;
        const char* name;
        long type;
    };
    const Entry entries[] = {
        {ARRAYOBJ_OWN_INT, as_method(ArrayTyped::int_in), "int", atomtype_long},
        {ARRAYOBJ_OWN_FLOAT, as_method(ArrayTyped::float_in), "float", atomtype_float},
        {ARRAYOBJ_OWN_LIST, as_method(ArrayTyped::list_in), "list", atomtype_gimme},
        {ARRAYOBJ_OWN_ANYTHING, as_method(ArrayTyped::anything_in), "anything", atomtype_gimme},
        {ARRAYOBJ_OWN_DICTIONARY, as_method(value_dictionary), "dictionary", atomtype_gimme},
        {ARRAYOBJ_OWN_ARRAY, as_method(value_array), "array", atomtype_gimme},
        {ARRAYOBJ_OWN_STRING, as_method(value_string), "string", atomtype_gimme},
        {ARRAYOBJ_OWN_INLETINFO, as_method(stdinletinfo), "inletinfo", atomtype_cant},
    };
    for (const Entry& e : entries)
        if (!(flags & e.flag))
            class_addmethod(c, e.fn, e.name, e.type, 0);
}

}  // namespace kiv::objects

extern "C" {

t_atomarray* arrayobj_empty_array(void)
{
    // Created on first use and kept for the life of the program; it is placed into lists without a
    // reference being taken.
    static t_atomarray* const empty = atomarray_new(0, nullptr);
    return empty;
}

void* arrayobj_empty_string(void)
{
    static t_string* const empty = string_new("");
    return empty;
}

t_kiv_err arrayobj_setatoms(void* x, symbol* s, long ac, atom* av, long kind)
{
    // A negative count or a missing atom pointer is treated as no atoms, though a selector alone
    // still makes a list of one.
    if (ac < 0 || (ac > 0 && !av))
        ac = 0;
    const long length = ac + (s ? 1 : 0);
    // The hook still runs for an empty message, so the default store can clear the inlet.
    if (length == 0) {
        call_hook(x, 0, nullptr, kind);
        return -1;
    }
    // Elements of an array go to the hook uncopied and unconverted, so a symbol "emptyarray"
    // inside a named array stays a symbol. value_array already passes its own copy.
    if (kind == ARRAYOBJ_KIND_ARRAY && !s) {
        call_hook(x, ac, av, kind);
        return 0;
    }
    // The length is an upper bound, since the steps below only drop atoms: "foo 1 2" needs room
    // for 3.
    atom* buffer = arrayobj_acquireatomcache_ext(x, length, input_syms().setatoms_cache);
    // Remembers where the buffer came from, because cache memory and a sysmem block are given back
    // differently.
    const bool cached = buffer != nullptr;
    if (!buffer)
        buffer = reinterpret_cast<atom*>(sysmem_newptrclear(length * static_cast<long>(sizeof(atom))));
    if (!buffer)
        return -1;
    const bool wrap = object_classname(x) == input_syms().arraywrap;
    long n = 0;
    if (s)
        atom_setsym(&buffer[n++], s);
    for (long i = 0; i < ac; ++i) {
        const atom& a = av[i];
        // For class "arraywrap", atoms other than numbers, symbols and objects are dropped, and so
        // is the symbol "<undefined>". The selector is not filtered.
        if (wrap) {
            const bool plain = a.a_type == atomtype_long || a.a_type == atomtype_float ||
                               a.a_type == atomtype_symbol || a.a_type == atomtype_object;
            if (!plain || (a.a_type == atomtype_symbol && a.a_w.w_sym == input_syms().undefined))
                continue;
        }
        buffer[n++] = a;
    }
    n = convert_placeholders(buffer, n);
    // A list emptied by the filter or by "emptyarray" reaches the hook with a null pointer, yet
    // the result below is still 0. The hook's own result is not passed on.
    call_hook(x, n, n ? buffer : nullptr, kind);
    if (cached)
        arrayobj_releaseatomcache_ext(x, buffer, input_syms().setatoms_cache);
    else
        sysmem_freeptr(buffer);
    return 0;
}

long arrayobj_atomproc_default(void* x, long ac, atom* av, long)
{
    return arrayobj_atomproc_default_impl(x, ac, av, 0, 1);
}

long arrayobj_atomproc_default_impl(void* x, long ac, atom* av, long, long copy)
{
    // Proxies were numbered by inlet index at set-up, so this number is also the position in the
    // inlet list.
    const long index = static_cast<long>(proxy_getinlet(x));
    bool stored = false;
    // The null frame takes the mutex only. A full frame would hold a read lock on the very array
    // that is about to be written.
    arrayobj_lock_direct(x, nullptr, 0, 0);
    if (t_arrayobj_inlet* in = arrayobj_inlet_nth(x, index)) {
        if (in->value) {
            if (ac <= 0)
                atomarray_dispose(in->value);
            else if (copy)
                atomarray_setatoms_clone(in->value, ac, av);
            else
                atomarray_setatoms(in->value, ac, av);
            stored = true;
        }
    }
    // The mutex is released before "bang" runs, so that method can call arrayobj_lock itself.
    arrayobj_unlock(x, nullptr);
    // Only the leftmost inlet triggers, and only after a store; with no inlet value there, the
    // result is 0 and nothing runs.
    if (index == 0 && stored) {
        method bang = object_getmethod(x, input_syms().bang);
        if (bang && bang != reinterpret_cast<method>(method_false))
            return reinterpret_cast<long>(object_method(x, input_syms().bang));
    }
    return index != 0 ? 1 : 0;
}

}  // extern "C"
