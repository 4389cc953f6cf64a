// "dictwrap": the dict operations as value methods with a result atom.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dict/dict_box.h"
#include "dict/dict_syntax.h"
#include "kiv/compression.h"
#include "kiv/json.h"
#include "valueobj/value_atoms.h"
#include "valueobj/value_box_common.h"

namespace {

// The list a value method works on: one atom holding an atom array stands for its atoms.
void spread(long* ac, atom** av)
{
    // Only one level is opened: a single array holding "a 1" becomes the two atoms a and 1, while
    // a list of two arrays stays as it is.
    if (*ac == 1 && *av && kiv::objects::atom_holds((*av)[0], "atomarray")) {
        long n = 0;
        atom* atoms = nullptr;
        atomarray_getatoms(static_cast<t_atomarray*>((*av)[0].a_w.w_obj), &n, &atoms);
        *ac = n;
        *av = atoms;
    }
}

t_kiv_err wrap_clear(t_dictobj* x, symbol*, long, atom*, atom*)
{
    kiv::objects::dict_op_clear(x);
    return 0;
}

t_kiv_err wrap_clone(t_dictobj* x, symbol*, long ac, atom* av, atom*)
{
    // Only a symbol is taken as the name; an integer gives -1.
    if (ac < 1 || av[0].a_type != atomtype_symbol)
        return -1;
    kiv::objects::dict_op_clone(x, av[0].a_w.w_sym);
    return 0;
}

// Shapes a value for the caller: several atoms become a new array, a dictionary becomes a
// "dictwrap" with its contents cloned, and an array holding objects becomes an "arraywrap".
// Anything else is passed on as it is. ac must be at least 1, because av[0] is read unchecked.
void fill_result(long ac, const atom* av, atom* rv)
{
    if (ac > 1) {
        atom_setobj(rv, atomarray_new(ac, av));
        return;
    }
    const atom& a = av[0];
    if (kiv::objects::atom_holds(a, "dictionary")) {
        atom name;
        atom_setsym(&name, symbol_unique());
        auto wrap = static_cast<t_dictobj*>(object_new_typed(gensym("nobox"), gensym("dictwrap"), 0, nullptr));
        if (wrap && wrap->dictionary)
            dictionary_clone_to_existing(static_cast<t_dictionary*>(a.a_w.w_obj), wrap->dictionary);
        atom_setobj(rv, wrap);
        return;
    }
    if (kiv::objects::atom_holds(a, "atomarray")) {
        auto arr = static_cast<t_atomarray*>(a.a_w.w_obj);
        long n = 0;
        atom* atoms = nullptr;
        atomarray_getatoms(arr, &n, &atoms);
        for (long i = 0; i < n; ++i) {
            // One object among the elements is enough to wrap the whole array. An array without
            // objects falls through and is returned as the same object, not a clone.
            if (atoms[i].a_type == atomtype_object) {
                atom copy;
                atom_setobj(&copy, atomarray_clone(arr));
                atom_setobj(rv, object_new_typed(gensym("nobox"), gensym("arraywrap"), 1, &copy));
                // The clone served only as the argument for the new "arraywrap", so this reference
                // is released.
                if (copy.a_w.w_obj)
                    object_free(copy.a_w.w_obj);
                return;
            }
        }
    }
    *rv = a;
}

// Resolves the key path, then returns the whole value or, with an index, one element. For
// "x::y[2]" that is element 2 of y in dictionary x. A missing level, a missing value or an index
// out of range gives -1.
t_kiv_err wrap_get(t_dictobj* x, symbol*, long ac, atom* av, atom* rv)
{
    if (ac < 1 || !av || !x->dictionary)
        return -1;
    // Works on a copy, so turning another atom type into a symbol leaves the caller's atom alone.
    atom key = av[0];
    if (key.a_type != atomtype_long && key.a_type != atomtype_symbol)
        atom_setsym(&key, atom_getsym(&av[0]));
    t_dictionary* d = nullptr;
    symbol* k = nullptr;
    // The resolver writes this only when the final key has a bracketed number, so -1 stands for no
    // index. "y[-1]" therefore returns the whole value, like "y".
    t_atom_long index = -1;
    {
        // The inner scope ends the silence right after the path is resolved, before any result
        // objects are built.
        kiv::objects::DictSilence quiet(x->quiet);
        if (dictobj_key_parse(x, x->dictionary, &key, 0, &d, &k, &index) != 0)
            return -1;
    }
    object* arr = nullptr;
    // Stored arrays come first, because their elements are fetched through the array object, which
    // also does the range check.
    if (dictionary_entryisatomarray(d, k) && dictionary_getatomarray(d, k, &arr) == 0 && arr) {
        if (index < 0) {
            atom a;
            atom_setobj(&a, arr);
            fill_result(1, &a, rv);
            return 0;
        }
        atom element;
        if (atomarray_getindex(reinterpret_cast<t_atomarray*>(arr), static_cast<long>(index), &element) != 0)
            return -1;
        fill_result(1, &element, rv);
        return 0;
    }
    long count = 0;
    atom* atoms = nullptr;
    if (dictionary_getatoms_ext(d, k, 0, &count, &atoms) != 0 || count <= 0 || !atoms)
        return -1;
    if (index >= 0) {
        // With 3 atoms the indexes 0 to 2 are valid. A single value counts as a list of one, so
        // "[0]" works on it and "[1]" gives -1.
        if (index >= count)
            return -1;
        fill_result(1, &atoms[index], rv);
        return 0;
    }
    fill_result(count, atoms, rv);
    return 0;
}

// Fits an edit operation without a return value to the value method form. 0 means that there was a
// dictionary to work on, not that the edit changed anything.
template <void (*Op)(t_dictobj*, symbol*, long, atom*)>
t_kiv_err wrap_edit(t_dictobj* x, symbol* s, long ac, atom* av, atom*)
{
    if (!x->dictionary)
        return -1;
    spread(&ac, &av);
    Op(x, s, ac, av);
    return 0;
}

// Takes over av and frees it once the array is built; callers must not use it afterwards.
t_kiv_err array_result(long ac, atom* av, atom* rv)
{
    atom_setobj(rv, atomarray_new(ac, av));
    if (av)
        sysmem_freeptr(av);
    return 0;
}

t_kiv_err wrap_getkeys(t_dictobj* x, symbol*, long ac, atom* av, atom* rv)
{
    long n = 0;
    atom* keys = nullptr;
    // Sorting needs a nonzero integer atom; a float 1.0 doesn't count, unlike in wrap_getnames,
    // which converts its argument.
    kiv::objects::dict_keys(x, ac > 0 && av[0].a_type == atomtype_long && av[0].a_w.w_long != 0, &n, &keys);
    if (!keys)
        return -1;
    return array_result(n, keys, rv);
}

t_kiv_err wrap_getnames(t_dictobj*, symbol*, long ac, atom* av, atom* rv)
{
    long n = 0;
    atom* names = nullptr;
    kiv::objects::dict_registered_names(ac > 0 && atom_getlong(&av[0]) != 0, &n, &names);
    return array_result(n, names, rv);
}

// A missing level or entry is the answer 0. -1 is kept for a call without a key or without a
// dictionary.
t_kiv_err wrap_contains(t_dictobj* x, symbol*, long ac, atom* av, atom* rv)
{
    if (ac < 1 || !x->dictionary)
        return -1;
    t_dictionary* d = nullptr;
    symbol* k = nullptr;
    kiv::objects::DictSilence silent(true);
    const bool has = dictobj_key_parse(x, x->dictionary, &av[0], 0, &d, &k, nullptr) == 0 && dictionary_hasentry(d, k);
    atom_setlong(rv, has ? 1 : 0);
    return 0;
}

t_kiv_err wrap_getsize(t_dictobj* x, symbol*, long ac, atom* av, atom* rv)
{
    t_atom_long size = 0;
    // A failed lookup is reported as size 0 with success, where the box message sends nothing.
    // Resetting size drops whatever the lookup may have left in it.
    if (ac < 1 || !kiv::objects::dict_size_of(x, &av[0], &size))
        size = 0;
    atom_setlong(rv, size);
    return 0;
}

// The result is a symbol when the type is known and the integer 0 when it isn't, so callers must
// check the atom's type.
t_kiv_err wrap_gettype(t_dictobj* x, symbol*, long ac, atom* av, atom* rv)
{
    symbol* type = ac >= 1 ? kiv::objects::dict_type_of(x, &av[0]) : nullptr;
    if (type)
        atom_setsym(rv, type);
    else
        atom_setlong(rv, 0);
    return 0;
}

// The method name picks the form of the text. The result is the string object kept in
// x->text_cache, which the next call refills, so a caller that needs the text for longer must copy
// it.
t_kiv_err stringify(t_dictobj* x, symbol* s, atom* rv)
{
    if (!x->dictionary)
        return -1;
    // Only "stringify_unformatted" turns formatting off, so the compressed form is made from
    // formatted text.
    std::string text = kiv::objects::dict_json_text(x, s != gensym("stringify_unformatted"));
    if (s == gensym("stringify_compressed")) {
        t_handle h = sysmem_newhandle(0);
        // If compression fails, the result is the uncompressed JSON. The text is copied before the
        // handle is freed.
        if (h && compression_compressjson_headless(text.c_str(), static_cast<t_atom_long>(text.size()), h) == 0 && *h)
            text = *h;
        if (h)
            sysmem_freehandle(h);
    }
    if (x->text_cache)
        string_replace(x->text_cache, text.c_str());
    else
        x->text_cache = string_new(text.c_str());
    atom_setobj(rv, x->text_cache);
    return 0;
}

t_kiv_err wrap_stringify(t_dictobj* x, symbol* s, long, atom*, atom* rv)
{
    return stringify(x, s, rv);
}

// Hands out a copy of the unformatted JSON that the caller frees with sysmem_freeptr. *len leaves
// out the terminator: for "{}" it is 2 and the block has 3 bytes. On failure neither output is
// written. It goes through stringify, so it also replaces the cached text.
void wrap_getvaluetext(t_dictobj* x, t_atom_long* len, char** text)
{
    atom rv;
    if (stringify(x, gensym("stringify_unformatted"), &rv) != 0)
        return;
    const char* cached = string_getptr(x->text_cache);
    const size_t n = cached ? std::strlen(cached) : 0;
    char* block = sysmem_newptr(static_cast<long>(n + 1));
    if (!block)
        return;
    std::memcpy(block, cached ? cached : "", n + 1);
    if (len)
        *len = static_cast<t_atom_long>(n);
    // Without a text pointer nobody would own the block.
    if (text)
        *text = block;
    else
        sysmem_freeptr(block);
}

// The operation's outcome isn't reported; the result is 0 in every case. The method name is passed
// on because it is all that tells "import_json" from "import_yaml", which share one operation.
template <void (*Op)(t_dictobj*, symbol*, long, atom*)>
t_kiv_err wrap_file(t_dictobj* x, symbol* s, long ac, atom* av, atom*)
{
    kiv::objects::dict_main_thread<Op>(x, s, ac, av);
    return 0;
}

void writeagain(t_dictobj* x, symbol*, long, atom*)
{
    atom a;
    atom_setsym(&a, x->file_path);
    // Without a stored path the count is 0, so the null symbol in the atom isn't offered as an
    // argument.
    kiv::objects::dict_doexport(x, gensym("write"), x->file_path ? 1 : 0, &a);
}

t_kiv_err wrap_coll(t_dictobj* x, symbol* s, long ac, atom* av, atom*)
{
    if (ac < 1 || av[0].a_type != atomtype_symbol)
        return -1;
    // Serves two methods; any name other than "pull_from_coll" pushes.
    if (s == gensym("pull_from_coll"))
        kiv::objects::dict_op_pull_from_coll(x, av[0].a_w.w_sym);
    else
        kiv::objects::dict_op_push_to_coll(x, av[0].a_w.w_sym);
    return 0;
}

}  // namespace

namespace kiv::objects {

// x->dictionary isn't checked here, so callers must do it, as stringify does. The text is empty
// when no writer can be made or it yields no output.
std::string dict_json_text(t_dictobj* x, bool formatted)
{
    t_jsonwriter* writer = jsonwriter_new();
    if (!writer)
        return "";
    if (!formatted)
        object_attr_setlong(writer, gensym("format"), 0);
    jsonwriter_writedictionary(writer, x->dictionary);
    t_handle h = nullptr;
    jsonwriter_getoutput(writer, &h);
    std::string text = h && *h ? *h : "";
    object_free(writer);
    return text;
}

void dict_add_wrap_methods(kivclass* c)
{
    // Some names share a handler that compares the method name, as wrap_stringify and wrap_coll
    // do. Renaming such an entry means changing the gensym text in its handler as well.
    add_value_methods<t_dictobj>(c, {
        {"clear", wrap_clear, false},
        {"remove", wrap_edit<dict_op_remove>, false},
        {"clone", wrap_clone, false},
        {"get", wrap_get, false},
        {"set", wrap_edit<dict_op_set>, true},
        {"replace", wrap_edit<dict_op_set>, true},
        {"append", wrap_edit<dict_op_append>, true},
        {"parse", wrap_edit<dict_op_parse>, true},
        {"setparse", wrap_edit<dict_op_setparse>, true},
        {"getkeys", wrap_getkeys, false},
        {"contains", wrap_contains, false},
        {"getnames", wrap_getnames, false},
        {"getsize", wrap_getsize, false},
        {"gettype", wrap_gettype, false},
        {"stringify", wrap_stringify, false},
        {"stringify_compressed", wrap_stringify, false},
        {"stringify_unformatted", wrap_stringify, false},
        {"import_json", wrap_file<dict_doimport>, false},
        {"import_yaml", wrap_file<dict_doimport>, false},
        {"readany", wrap_file<dict_doimport>, false},
        {"export_json", wrap_file<dict_doexport>, false},
        {"export_yaml", wrap_file<dict_doexport>, false},
        {"writeagain", wrap_file<writeagain>, false},
        {"pull_from_coll", wrap_coll, false},
        {"push_to_coll", wrap_coll, false},
    });
    // Added apart from the table because it takes a length and a text pointer instead of atoms and
    // a result atom.
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(wrap_getvaluetext)), "getvaluetext",
                    atomtype_cant, 0);
}

}  // namespace kiv::objects
