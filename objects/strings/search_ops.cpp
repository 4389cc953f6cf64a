// Operators that look for one text in another: string.indexof, string.startswith with
// string.endswith and string.contains, string.replace and string.replaceall.
#include <string>

#include "common/method_cast.h"
#include "strings/index_of.h"
#include "strings/string_op.h"
#include "strings/string_ops.h"
#include "strings/utf8_chars.h"
#include "valueobj/string_frame.h"

using kiv::objects::as_method;

namespace kiv::objects::strings {
namespace {

// string.indexof: the left text looked for in the right one.

kivclass* s_indexof = nullptr;

// Finds, tests for or replaces one text inside another for three classes, each instance being a
// t_stringop. A bang runs its work through compute, which copies the inlet texts under the frame's
// locks; plain results go out once those locks are released, while replaced text goes through the
// value outlet. Where one class serves several names, the constructor turns the typed name into
// mode, which bang, assist and helpname read later. Searching for a position and replacing count
// UTF-8 characters, while the starts, ends and contains tests compare bytes.
void* indexof_new()
{
    t_stringop* x = op_alloc(s_indexof);
    if (!x)
        return nullptr;
    stringobj_setupobject_direct(x, 2, 0);
    x->plain = outlet_new(x, nullptr);
    return x;
}

void indexof_bang(t_stringop* x)
{
    Texts texts;
    // The texts are copied out because the search and the outlet call run after compute has let go
    // of the locks. The character views made below point into this copy, so it has to outlive
    // them.
    compute(x, 2, 0, [&texts](const Texts& in, Texts&) { texts = in; });
    // The right text is searched for the left one, counted in characters: with "b" on the left and
    // "éb" on the right the position is 1, although the byte offset is 2.
    outlet_int(x->plain, index_of(utf8_chars(texts[1]), utf8_chars(texts[0]), 0));
}

void indexof_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in", "string in"}, {"index out"});
}

// string.startswith, string.endswith, string.contains

kivclass* s_startswith = nullptr;

// Both tables are indexed by mode, so their order must match the numbers given out in
// startswith_new.
const char* const kStartsNames[] = {"string.startswith", "string.endswith", "string.contains"};
const char* const kStartsVerbs[] = {"starts with", "ends with", "contains"};

void* startswith_new(symbol* s, long ac, atom* av)
{
    t_stringop* x = op_alloc(s_startswith);
    if (!x)
        return nullptr;
    stringobj_setupobject_direct(x, 2, 0);
    x->plain = outlet_new(x, nullptr);
    // "string.startswith" is not in the list because mode_of falls back to 0, which is its mode.
    x->mode = mode_of(s, {{kStartsNames[1], 1}, {kStartsNames[2], 2}});
    // All the arguments together form the comparison string, so it may hold several words.
    if (ac > 0)
        set_inlet_text(x, 1, atoms_text(ac, av));
    return x;
}

void startswith_bang(t_stringop* x)
{
    const long mode = x->mode;
    bool yes = false;
    compute(x, 2, 0, [&](const Texts& in, Texts&) {
        const std::string& s1 = in[0];
        const std::string& s2 = in[1];
        // An empty comparison string leaves yes at false, so the answer is 0 in every mode,
        // although an empty text would otherwise match anywhere.
        if (s2.empty())
            return;
        // compare takes at most the bytes that s1 has, so "ab" against "abc" is simply unequal.
        // The ending test checks the sizes first, since the subtraction would wrap around for a
        // shorter s1.
        if (mode == 0)
            yes = s1.compare(0, s2.size(), s2) == 0;
        else if (mode == 1)
            yes = s1.size() >= s2.size() && s1.compare(s1.size() - s2.size(), s2.size(), s2) == 0;
        else
            yes = s1.find(s2) != std::string::npos;
    });
    outlet_int(x->plain, yes ? 1 : 0);
}

void startswith_assist(t_stringop* x, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in (string1)", "comparison string in (string2)"},
                {std::string("1 if string1 ") + kStartsVerbs[x->mode] + " string2, 0 if not"});
}

void startswith_helpname(t_stringop* x, char* s)
{
    helpname(s, kStartsNames[x->mode]);
}

// string.replace, string.replaceall: text, search, replacement.

kivclass* s_replace = nullptr;

void* replace_new(symbol* s, long ac, atom* av)
{
    t_stringop* x = op_alloc(s_replace);
    if (!x)
        return nullptr;
    stringobj_setupobject_direct(x, 3, 1);
    x->mode = s == gensym("string.replaceall") ? 1 : 0;
    // Unlike startswith_new, each argument fills its own inlet: the first is the search text and
    // the second the replacement.
    if (ac > 0)
        set_inlet_text(x, 1, atoms_text(1, av));
    if (ac > 1)
        set_inlet_text(x, 2, atoms_text(1, av + 1));
    return x;
}

// Copies the text between matches and puts the replacement in place of each match. With "a-b-c",
// "-" and "+", the first match at 1 gives "a+" and moves cursor to 2; with all set, the match at 3
// gives "a+b+" and the tail adds "c". Without all, the loop ends after one match and the tail is
// "b-c".
std::string replace_text(const std::string& text, const std::string& search, const std::string& by, bool all)
{
    const auto t = utf8_chars(text);
    const auto s = utf8_chars(search);
    std::string out;
    long cursor = 0;
    for (long at = index_of(t, s, 0); at >= 0; at = all ? index_of(t, s, cursor) : -1) {
        // Positions from index_of count characters, while substr needs bytes, so both ends are
        // converted.
        const size_t from = byte_offset(text, t, static_cast<size_t>(cursor));
        out += text.substr(from, byte_offset(text, t, static_cast<size_t>(at)) - from);
        out += by;
        // Searching resumes behind the match, so matches never overlap and the inserted text is
        // not searched: "aaa" with "aa" replaced by "x" becomes "xa".
        cursor = at + static_cast<long>(s.size());
    }
    out += text.substr(byte_offset(text, t, static_cast<size_t>(cursor)));
    return out;
}

void replace_bang(t_stringop* x)
{
    const bool all = x->mode == 1;
    compute_and_send(x, 3, 1, [all](const Texts& in, Texts& out) { out[0] = replace_text(in[0], in[1], in[2], all); });
}

void replace_assist(t_stringop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in", "search string", "replacement string"}, {"string out"});
}

void replace_helpname(t_stringop* x, char* s)
{
    helpname(s, x->mode == 1 ? "string.replaceall" : "string.replace");
}

}  // namespace

void indexof_init()
{
    s_indexof = op_class("string.indexof", as_method(indexof_new), sizeof(t_stringop), 2, 0,
                         as_method(indexof_bang), as_method(indexof_assist));
    op_register(s_indexof, {});
}

void startswith_init()
{
    s_startswith = op_class("string.startswith", as_method(startswith_new), sizeof(t_stringop), 2, 0,
                            as_method(startswith_bang), as_method(startswith_assist), atomtype_gimme);
    // The class serves several names, so the help name has to come from the instance's mode.
    class_addmethod(s_startswith, as_method(startswith_helpname), "helpname", atomtype_cant, 0);
    op_register(s_startswith, {"string.endswith", "string.contains"});
}

void replace_init()
{
    s_replace = op_class("string.replace", as_method(replace_new), sizeof(t_stringop), 3, 1,
                         as_method(replace_bang), as_method(replace_assist), atomtype_gimme);
    class_addmethod(s_replace, as_method(replace_helpname), "helpname", atomtype_cant, 0);
    op_register(s_replace, {"string.replaceall"});
}

}  // namespace kiv::objects::strings
