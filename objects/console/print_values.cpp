// "dictionary", "array" and "string" messages of the print box: the named value's contents
// when it is registered, else the message as text.
#include <algorithm>
#include <cstring>

#include "console/print_internal.h"

namespace kiv::console {
namespace {

// Longest popup text of a value, in characters.
constexpr size_t kPopupLimit = 511;

symbol* s_dictionary()
{
    // The symbol is looked up once and kept, and kinds are then compared by pointer.
    static symbol* const s = gensym("dictionary");
    return s;
}
symbol* s_array()
{
    static symbol* const s = gensym("array");
    return s;
}

bool starts_obj(const symbol* s)
{
    return std::strncmp(s->name, "obj:", 4) == 0;
}

// The text cut to the popup limit before a character that would not fit whole, ending in
// tail when cut.
std::string fit(std::string text, const char* tail, const char* cut_tail)
{
    // The limit covers the tail too, so the finished text never exceeds 511 bytes.
    if (text.size() + std::strlen(tail) <= kPopupLimit)
        return text + tail;
    // Room is left for the cut tail. An array text of 510 bytes plus " ]" would be 512, so 506
    // bytes are kept and "... ]" brings it to 511.
    size_t keep = std::min(kPopupLimit - std::strlen(cut_tail), text.size());
    // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back until the first dropped
    // byte starts a character keeps the cut from splitting one.
    while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    text.resize(keep);
    return text + cut_tail;
}

std::string array_popup(symbol* name, t_atomarray* arr)
{
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(arr, &ac, &av);
    long size = 0;
    char* text = nullptr;
    std::string atoms;
    // An empty array or a failed conversion leaves the text empty, and the popup then shows just
    // the brackets.
    if (ac > 0 && atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_NO_ESCAPE) == 0 && text) {
        atoms = text;
        sysmem_freeptr(text);
    }
    return fit("array " + std::string(name->name) + " = [ " + atoms, " ]", "... ]");
}

std::string string_popup(symbol* name, t_string* str)
{
    const char* text = string_getptr(str);
    return fit("string " + std::string(name->name) + " = \"" + (text ? text : ""), "\"", "... ");
}

// Posts the registered value of the kind; false when there is none.
bool post_registered(t_print* x, t_printobj* source, symbol* kind, symbol* name)
{
    const long line_kind = print_kind(x);
    if (kind == s_dictionary()) {
        // The lookup retains the dictionary, which keeps it alive through the popup and the post.
        // The release below balances it, so a new return between the two must release as well.
        t_dictionary* d = dictobj_findregistered_retain(name);
        if (!d)
            return false;
        print_show_popup(x, source, "dictionary " + std::string(name->name));
        object_postdictionary(&source->ob, d, line_kind);
        dictobj_release(d);
        return true;
    }
    void* value = object_findregistered(kind, name);
    if (!value)
        return false;
    // The class is checked before the cast, because the name may be registered to an object of
    // another class. Such an object ends in false, and print_value then prints the message as
    // text.
    if (kind == s_array() && object_classname_compare(value, gensym("atomarray"))) {
        print_show_popup(x, source, array_popup(name, static_cast<t_atomarray*>(value)));
        object_postatomarray(&source->ob, value, line_kind);
        return true;
    }
    if (kind != s_array() && object_classname_compare(value, gensym("string"))) {
        print_show_popup(x, source, string_popup(name, static_cast<t_string*>(value)));
        object_poststringobj(&source->ob, value, line_kind);
        return true;
    }
    return false;
}

void print_as_text(t_print* x, symbol* s, long argc, atom* argv)
{
    print_post(x, print_source(x), print_text(x, s, argc, argv));
}

}  // namespace

void print_value(t_print* x, symbol* s, long argc, atom* argv)
{
    if (argc < 1 || !argv || argv[0].a_type != atomtype_symbol) {
        print_as_text(x, s, argc, argv);
        return;
    }
    symbol* first = argv[0].a_w.w_sym;
    // With more atoms after an "obj:" symbol, that symbol takes the selector's place: array obj:x
    // 1 2 prints as obj:x 1 2.
    if (starts_obj(first) && argc > 1) {
        print_as_text(x, first, argc - 1, argv + 1);
        return;
    }
    if (argc > 1) {
        print_as_text(x, s, argc, argv);
        return;
    }
    symbol* name = first;
    if (starts_obj(first)) {
        symbol* name_space = nullptr;
        symbol* resolved = nullptr;
        void* obj = nullptr;
        // If the name cannot be resolved, the lookup goes on with the whole symbol, prefix
        // included.
        if (reg_object_singlesym_split_resolve(first, &name_space, &resolved, &obj) == 0 && resolved)
            name = resolved;
    }
    // The fallback prints the message as it came in, not the resolved name.
    if (!post_registered(x, print_source(x), s, name))
        print_as_text(x, s, argc, argv);
}

}  // namespace kiv::console
