// Operators that join and edit texts: string.concat, string.prepend and string.append,
// string.trim and its aliases, string.toupper and string.tolower.
#include <string>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "kiv/charset.h"
#include "strings/string_op.h"
#include "strings/string_ops.h"
#include "valueobj/string_frame.h"

using kiv::objects::as_method;

namespace kiv::objects::strings {
namespace {

// string.concat

kivclass* s_concat = nullptr;

void* concat_new(symbol*, long ac, atom* av)
{
    t_stringop* x = op_alloc(s_concat);
    if (!x)
        return nullptr;
    // Setup comes before set_inlet_text, which writes to an inlet that setup creates.
    stringobj_setupobject_direct(x, 2, 1);
    // All arguments count as text, since this class has no attributes to set apart. With no
    // arguments the right text stays as setup left it.
    if (ac > 0)
        set_inlet_text(x, 1, atoms_text(ac, av));
    return x;
}

void concat_bang(t_stringop* x)
{
    // The texts are joined directly: "foo" and "bar" give "foobar", and any space has to be part
    // of one of them.
    compute_and_send(x, 2, 1, [](const Texts& in, Texts& out) { out[0] = in[0] + in[1]; });
}

void concat_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"left string in will be concatenated with the right string", "set right string"},
                {"string out"});
}

// string.prepend, string.append: inlet 1 holds the other text, inlet 2 the separator.

kivclass* s_prepend = nullptr;

void* prepend_new(symbol* s, long ac, atom* av)
{
    t_stringop* x = op_alloc(s_prepend);
    if (!x)
        return nullptr;
    stringobj_setupobject_direct(x, 3, 1);
    // Both names share this constructor; 1 means append and each other name means prepend.
    x->mode = s == gensym("string.append") ? 1 : 0;
    const long leading = attr_args_offset(static_cast<short>(ac), av);
    if (leading > 0)
        set_inlet_text(x, 1, atoms_text(leading, av));
    // Attributes are applied after setup because the separator setter writes the text of inlet 2.
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

void prepend_bang(t_stringop* x)
{
    const bool append = x->mode == 1;
    compute_and_send(x, 3, 1, [append](const Texts& in, Texts& out) {
        // With "b" at the left, "a" as the other text and "-" as separator, prepend gives "a-b"
        // and append gives "b-a". The separator is added even when the other text is empty, so
        // prepending then gives "-b".
        out[0] = append ? in[0] + in[2] + in[1] : in[1] + in[2] + in[0];
    });
}

t_kiv_err separator_get(t_stringop* x, void*, long* ac, atom** av)
{
    char alloc = 0;
    // On failure the getter leaves before writing to *av.
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    const std::string text = inlet_text(x, 2);
    // An empty separator is reported as the word emptystring, which separator_set turns back into
    // an empty text, so a value that was read can be set again unchanged.
    atom_setsym(*av, gensym(text.empty() ? "emptystring" : text.c_str()));
    return 0;
}

t_kiv_err separator_set(t_stringop* x, void*, long ac, atom* av)
{
    std::string text;
    // The word stands for an empty separator only when it is the single atom; followed by others
    // it is ordinary text.
    if (!(ac == 1 && av[0].a_type == atomtype_symbol && av[0].a_w.w_sym == gensym("emptystring")))
        text = atoms_text(ac, av);
    set_inlet_text(x, 2, text);
    return 0;
}

void prepend_assist(t_stringop* x, void*, long m, long a, char* s)
{
    const std::string verb = x->mode == 1 ? "appended" : "prepended";
    assist_text(s, m, a,
                {"string in", "string in will be " + verb + " to the string in the left inlet",
                 "set separator string (or 'emptystring')"},
                {"string out"});
}

void prepend_helpname(t_stringop* x, char* s)
{
    helpname(s, x->mode == 1 ? "string.append" : "string.prepend");
}

// string.trim, string.trimstart, string.trimend

kivclass* s_trim = nullptr;

// Indexed by x->mode, so the order is fixed: 0 trims both ends, 1 the start, 2 the end. trim_new
// and trim_helpname both rely on it.
const char* const kTrimNames[] = {"string.trim", "string.trimstart", "string.trimend"};

void* trim_new(symbol* s, long, atom*)
{
    t_stringop* x = op_alloc(s_trim);
    if (!x)
        return nullptr;
    stringobj_setupobject_direct(x, 1, 1);
    x->mode = mode_of(s, {{kTrimNames[1], 1}, {kTrimNames[2], 2}});
    return x;
}

bool trim_space(char c)
{
    // The cast keeps bytes above 127 from reaching the character test as negative numbers.
    return charset_isspace(static_cast<unsigned char>(c)) != 0;
}

void trim_bang(t_stringop* x)
{
    const long mode = x->mode;
    compute_and_send(x, 1, 1, [mode](const Texts& in, Texts& out) {
        // from and to bound the part that is kept, with to one past its last byte. " ab " ends
        // with from = 1 and to = 3, so substr(1, 2) gives "ab".
        size_t from = 0, to = in[0].size();
        if (mode != 2)
            while (from < to && trim_space(in[0][from]))
                ++from;
        // The test to > from stops this loop on a text of spaces alone: the first loop has already
        // moved from up to to, and the result is empty.
        if (mode != 1)
            while (to > from && trim_space(in[0][to - 1]))
                --to;
        out[0] = in[0].substr(from, to - from);
    });
}

void trim_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in"}, {"trimmed string out"});
}

void trim_helpname(t_stringop* x, char* s)
{
    // Needs a mode from 0 to 2, the range of the name table.
    helpname(s, kTrimNames[x->mode]);
}

// string.toupper, string.tolower

kivclass* s_case = nullptr;

void* case_new(symbol* s, long, atom*)
{
    t_stringop* x = op_alloc(s_case);
    if (!x)
        return nullptr;
    stringobj_setupobject_direct(x, 1, 1);
    x->mode = s == gensym("string.tolower") ? 1 : 0;
    return x;
}

void case_bang(t_stringop* x)
{
    const bool lower = x->mode == 1;
    compute_and_send(x, 1, 1, [lower](const Texts& in, Texts& out) {
        out[0] = in[0];
        // Changes ASCII letters alone and in place, so the byte length stays the same and
        // multi-byte UTF-8 characters are left whole. For example 'a' becomes 97 - 97 + 65 = 65,
        // 'A'.
        for (char& c : out[0]) {
            if (lower && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            else if (!lower && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        }
    });
}

void case_assist(t_stringop* x, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in"}, {std::string(x->mode == 1 ? "lowercase" : "uppercase") + " string out"});
}

void case_helpname(t_stringop* x, char* s)
{
    helpname(s, x->mode == 1 ? "string.tolower" : "string.toupper");
}

}  // namespace

void concat_init()
{
    // The counts 2 and 1 are the same as in the setup call of concat_new; a change to one needs
    // the other.
    s_concat = op_class("string.concat", as_method(concat_new), sizeof(t_stringop), 2, 1, as_method(concat_bang),
                        as_method(concat_assist), atomtype_gimme);
    op_register(s_concat, {});
}

void prepend_init()
{
    s_prepend = op_class("string.prepend", as_method(prepend_new), sizeof(t_stringop), 3, 1,
                         as_method(prepend_bang), as_method(prepend_assist), atomtype_gimme);
    // The field offset is 0 because the separator has no field of its own: both accessors work on
    // the text of inlet 2, the same text that messages to that inlet set.
    add_offset_attr(s_prepend, "separator", "atom", 0, as_method(separator_get), as_method(separator_set), 0, {});
    class_addmethod(s_prepend, as_method(prepend_helpname), "helpname", atomtype_cant, 0);
    // The alias comes to prepend_new as the symbol s, which sets the mode.
    op_register(s_prepend, {"string.append"});
}

void trim_init()
{
    s_trim = op_class("string.trim", as_method(trim_new), sizeof(t_stringop), 1, 1, as_method(trim_bang),
                      as_method(trim_assist), atomtype_gimme);
    class_addmethod(s_trim, as_method(trim_helpname), "helpname", atomtype_cant, 0);
    op_register(s_trim, {"string.trimstart", "string.trimend"});
}

void case_init()
{
    // One class serves both directions, and case_new chooses by name, so an alias added here
    // without a change there would give uppercase.
    s_case = op_class("string.toupper", as_method(case_new), sizeof(t_stringop), 1, 1, as_method(case_bang),
                      as_method(case_assist), atomtype_gimme);
    class_addmethod(s_case, as_method(case_helpname), "helpname", atomtype_cant, 0);
    op_register(s_case, {"string.tolower"});
}

}  // namespace kiv::objects::strings
