// The string side of the value frame.
#include "valueobj/string_frame.h"

#include <string>
#include <vector>

#include "common/method_attr.h"
#include "common/method_cast.h"
#include "valueobj/typed_input.h"
#include "valueobj/value_frame.h"
#include "valueobj/valueobj.h"

using kiv::objects::as_method;

namespace kiv::objects {
// Turns messages sent to a string-based object into plain text for its class. The input methods,
// typed or by word, gather atoms for stringobj_setatoms, which calls the class's "atomproc" or
// else the default; the default formats the atoms and calls "stringproc" or else stores the text
// in a value inlet. Dictionaries and arrays bypass this path and go to "dictproc" or "arrayproc".
// Named values are looked up with a reference that is held only while the handler runs.
// stringobj_setupclass installs the methods and finishes with the class set-up declared here.
void string_frame_class_setup(kivclass* c, long incount, long outcount);
}  // namespace kiv::objects

namespace {

using stringproc_fn = void (*)(void* x, const char* text);

// A lookup can give method_false instead of null, so both count as no answer. *found is written in
// either case and may be called only when the result is true.
bool answers(void* x, symbol* s, method* found)
{
    method m = object_getmethod(x, s);
    *found = m;
    return m && m != reinterpret_cast<method>(method_false);
}

using StringTyped = kiv::objects::TypedInput<stringobj_setatoms>;

// A named string as one object atom, held during the call; otherwise the words themselves.
void string_string(void* x, symbol* s, long ac, atom* av)
{
    // "string foo" passes the registered string foo as an object; if there is none, foo itself
    // becomes the text.
    if (s == gensym("string") && ac == 1 && av[0].a_type == atomtype_symbol) {
        if (t_string* held = stringobj_findregistered_retain(av[0].a_w.w_sym)) {
            atom a;
            atom_setobj(&a, held);
            stringobj_setatoms(x, nullptr, 1, &a, ARRAYOBJ_KIND_STRING);
            stringobj_release(held);
            return;
        }
    }
    // The word "string" is dropped here, so "string a b" gives the text of a and b only. Any other
    // selector stays as the first word.
    stringobj_setatoms(x, s == gensym("string") ? nullptr : s, ac, av, ARRAYOBJ_KIND_STRING);
}

// A named dictionary or array for the class's "dictproc" or "arrayproc", held during the call.
void string_named_value(void* x, symbol* s, long ac, atom* av, const char* word, const char* hook)
{
    // A class without the hook ignores the message, and so does a name that isn't found.
    method m = nullptr;
    if (!answers(x, gensym(hook), &m))
        return;
    // The name is either the single symbol after the word or, for a selector that starts with
    // "obj:", the whole selector.
    symbol* name = nullptr;
    if (s == gensym(word) && ac == 1 && av[0].a_type == atomtype_symbol)
        name = av[0].a_w.w_sym;
    else if (s && std::string(s->name).rfind("obj:", 0) == 0)
        name = s;
    void* held = !name                         ? nullptr
                 : std::string(word) == "array" ? static_cast<void*>(arrayobj_findregistered_retain(name))
                                                : static_cast<void*>(dictobj_findregistered_retain(name));
    if (!held)
        return;
    // The pointer must get back the hook's real two-argument type before the call. The reference
    // is released right after, so a hook that keeps the value has to retain it.
    reinterpret_cast<void (*)(void*, void*)>(reinterpret_cast<void (*)()>(m))(x, held);
    object_release(held);
}

void string_dictionary(void* x, symbol* s, long ac, atom* av)
{
    string_named_value(x, s, ac, av, "dictionary", "dictproc");
}

void string_array(void* x, symbol* s, long ac, atom* av)
{
    string_named_value(x, s, ac, av, "array", "arrayproc");
}

}  // namespace

extern "C" {

void stringobj_setupclass(kivclass* c, long incount, long outcount, long flags)
{
    if (!c)
        return;
    c->flags |= CLASS_FLAG_VALUE_OBJECT;
    struct Entry {
        long flag;
        method fn;
        const char* name;
        long type;
    };
    const bool no_dict = flags & STRINGOBJ_UNSUPPORTED_DICTIONARY;
    const bool no_array = flags & STRINGOBJ_UNSUPPORTED_ARRAY;
    // Each input method is paired with the flag by which a class keeps that method for itself. An
    // unsupported dictionary or array still gets a method, one that only posts a warning.
    const Entry entries[] = {
        {ARRAYOBJ_OWN_INT, as_method(StringTyped::int_in), "int", atomtype_long},
        {ARRAYOBJ_OWN_FLOAT, as_method(StringTyped::float_in), "float", atomtype_float},
        {ARRAYOBJ_OWN_LIST, as_method(StringTyped::list_in), "list", atomtype_gimme},
        {ARRAYOBJ_OWN_ANYTHING, as_method(StringTyped::anything_in), "anything", atomtype_gimme},
        {ARRAYOBJ_OWN_DICTIONARY, no_dict ? as_method(stringobj_method_unsupported) : as_method(string_dictionary),
         "dictionary", atomtype_gimme},
        {ARRAYOBJ_OWN_ARRAY, no_array ? as_method(stringobj_method_unsupported) : as_method(string_array), "array",
         atomtype_gimme},
        {ARRAYOBJ_OWN_STRING, as_method(string_string), "string", atomtype_gimme},
        {ARRAYOBJ_OWN_INLETINFO, as_method(stdinletinfo), "inletinfo", atomtype_cant},
    };
    for (const Entry& e : entries)
        if (!(flags & e.flag))
            class_addmethod(c, e.fn, e.name, e.type, 0);
    if (no_dict)
        kiv::objects::add_method_attr(c, "dictionary", "undocumented", "long", "1");
    if (no_array)
        kiv::objects::add_method_attr(c, "array", "undocumented", "long", "1");
    kiv::objects::string_frame_class_setup(c, incount, outcount);
}

// Works on a copy, so the caller's atoms stay as they were when "emptystring" is replaced.
// Selector foo with atoms 1 2 becomes the list foo 1 2. The result is 0 once a handler has been
// called, whatever that handler returned.
t_kiv_err stringobj_setatoms(void* x, symbol* s, long ac, atom* av, long kind)
{
    std::vector<atom> list;
    if (s) {
        atom a;
        atom_setsym(&a, s);
        list.push_back(a);
    }
    if (ac > 0 && av)
        list.insert(list.end(), av, av + ac);
    if (list.empty())
        return -1;
    for (atom& a : list)
        if (a.a_type == atomtype_symbol && a.a_w.w_sym == gensym("emptystring"))
            atom_setobj(&a, arrayobj_empty_string());
    method m = nullptr;
    if (answers(x, gensym("atomproc"), &m))
        reinterpret_cast<arrayobj_atomproc_fn>(reinterpret_cast<void (*)()>(m))(x, static_cast<long>(list.size()),
                                                                              list.data(), kind);
    else
        stringobj_atomproc_default(x, static_cast<long>(list.size()), list.data(), kind);
    return 0;
}

// Size 0 and a null pointer leave it to atom_gettext to supply the block, which the caller must
// free.
char* stringobj_atoms_text(long ac, const atom* av)
{
    long size = 0;
    char* text = nullptr;
    if (atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_BARE | ATOM_GETTEXT_NO_ESCAPE | ATOM_GETTEXT_LINE_JOIN) != 0)
        return nullptr;
    return text;
}

// Atoms that can't be formatted count as empty text, so the handler never gets null. The block is
// freed after the call, so a "stringproc" must copy what it wants to keep.
long stringobj_atomproc_default(void* x, long ac, atom* av, long)
{
    char* text = stringobj_atoms_text(ac, av);
    method m = nullptr;
    if (answers(x, gensym("stringproc"), &m))
        reinterpret_cast<stringproc_fn>(reinterpret_cast<void (*)()>(m))(x, text ? text : "");
    else
        stringobj_stringproc_default(x, text ? text : "");
    if (text)
        sysmem_freeptr(text);
    return 0;
}

void stringobj_method_unsupported(void* x, symbol* s, long, atom*)
{
    object_warn(static_cast<object*>(x), "doesn't understand '%s'", s ? s->name : "");
}

}  // extern "C"
