// string.toarray and string.tolist: a text cut at a separator into an array of texts, or into
// a list of atoms.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "common/method_cast.h"
#include "strings/index_of.h"
#include "strings/string_op.h"
#include "strings/string_ops.h"
#include "strings/utf8_chars.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_frame.h"
#include "valueobj/valueobj.h"

using kiv::objects::as_method;

namespace kiv::objects::strings {
namespace {

// Cuts the left text at the separator held in the right inlet and sends the pieces as a named
// array or as a list. A bang copies the text, separator and nosplit flag under one lock, cuts with
// toarray_pieces after unlocking, and then either fills the registered result array or turns each
// piece into an atom. New separator input and "clear" both go through toarray_set_separator, which
// keeps the separator and flag consistent with each other.
struct t_toarray {
    t_stringop op;       // mode 1: string.tolist
    long nosplit;        // set by "clear": the whole text is one element
    t_atomarray* result; // string.toarray: registered under result_name
    symbol* result_name;
};

kivclass* s_toarray = nullptr;

void* toarray_new(symbol* s, long ac, atom* av)
{
    auto x = static_cast<t_toarray*>(object_alloc(s_toarray));
    if (!x)
        return nullptr;
    stringobj_setupobject_direct(x, 2, 0);
    x->op.plain = outlet_new(x, nullptr);
    x->op.mode = s == gensym("string.tolist") ? 1 : 0;
    // Without arguments the text is cut at spaces.
    std::string separator = " ";
    if (ac > 0) {
        separator = atoms_text(ac, av);
        // The word "emptystring" stands for an empty separator, which cuts the text into single
        // characters.
        if (separator == "emptystring")
            separator.clear();
    }
    set_inlet_text(x, 1, separator);
    // Only string.toarray needs a result array. It is registered once and refilled on each bang,
    // so the name sent stays the same; for string.tolist result stays unset, which toarray_free
    // checks.
    if (x->op.mode == 0) {
        t_atomarray* made = atomarray_new(0, nullptr);
        atomarray_flags(made, ATOMARRAY_FLAG_OWNS_OBJECTS | ATOMARRAY_FLAG_LOCKED);
        x->result = arrayobj_register(made, &x->result_name);
    }
    return x;
}

void toarray_free(t_toarray* x)
{
    if (x->result)
        arrayobj_release(x->result);
}

// The toarray_pieces of the text between separators; an empty separator cuts every character.
std::vector<std::string> toarray_pieces(const std::string& text, const std::string& separator, bool nosplit)
{
    if (nosplit)
        return {text};
    const auto t = utf8_chars(text);
    // With an empty separator an empty text gives no pieces at all, whereas the other two ways of
    // cutting give one empty piece.
    if (separator.empty()) {
        std::vector<std::string> out;
        for (std::string_view c : t)
            out.emplace_back(c);
        return out;
    }
    const auto sep = utf8_chars(separator);
    std::vector<std::string> out;
    long cursor = 0;
    // For "a,b," and ",": the match at 1 yields "a" and cursor 2, the match at 3 yields "b" and
    // cursor 4. Neighbouring separators yield an empty piece between them, and a leading one
    // yields an empty first piece.
    for (long at = index_of(t, sep, 0); at >= 0; at = index_of(t, sep, cursor)) {
        const size_t from = byte_offset(text, t, static_cast<size_t>(cursor));
        out.push_back(text.substr(from, byte_offset(text, t, static_cast<size_t>(at)) - from));
        cursor = at + static_cast<long>(sep.size());
    }
    const std::string rest = text.substr(byte_offset(text, t, static_cast<size_t>(cursor)));
    // An empty rest is dropped after a trailing separator, so "a,b," gives two pieces, but it is
    // kept when there is nothing else, so an empty text still gives one.
    if (!rest.empty() || out.empty())
        out.push_back(rest);
    return out;
}

// One element as one atom: the text's single atom, else the text as a symbol.
atom tolist_atom(const std::string& text)
{
    // The reader moves a pointer through writable characters, so it works on a copy and the
    // original stays whole for the symbol below.
    std::string copy = text;
    std::string token(LEXER_TOKEN_SIZE, '\0');
    char* cursor = copy.data();
    long n = 0;
    atom first{};
    atom more{};
    // True only when a first atom can be read and a second cannot: "12" becomes a number, while "1
    // 2" yields a second atom and so becomes the symbol "1 2". Commas and semicolons are read as
    // plain characters.
    const bool one = readatom_flags(token.data(), &cursor, &n, static_cast<long>(copy.size()), &first,
                                    LEXER_COMMA_PLAIN | LEXER_SEMICOLON_PLAIN) &&
                     !readatom_flags(token.data(), &cursor, &n, static_cast<long>(copy.size()), &more,
                                     LEXER_COMMA_PLAIN | LEXER_SEMICOLON_PLAIN);
    if (one && first.a_type != atomtype_object)
        return first;
    // Objects made while reading are not handed on, so they are freed before the text is turned
    // into a symbol.
    if (first.a_type == atomtype_object && first.a_w.w_obj)
        object_free(first.a_w.w_obj);
    if (more.a_type == atomtype_object && more.a_w.w_obj)
        object_free(more.a_w.w_obj);
    atom a;
    atom_setsym(&a, gensym(text.c_str()));
    return a;
}

void toarray_bang(t_toarray* x)
{
    Texts texts;
    bool nosplit = false;
    // Text, separator and flag are taken under the same lock, so a change from another thread
    // cannot pair an old separator with a new flag.
    compute(x, 2, 0, [&](const Texts& in, Texts&) {
        texts = in;
        nosplit = x->nosplit != 0;
    });
    const std::vector<std::string> parts = toarray_pieces(texts[0], texts[1], nosplit);
    if (x->op.mode == 1) {
        std::vector<atom> atoms;
        for (const std::string& p : parts)
            atoms.push_back(tolist_atom(p));
        if (atoms.empty())
            return;
        // A message carries at most SHRT_MAX atoms after its selector.
        const auto carried = [](size_t n) { return static_cast<short>(std::min<size_t>(n, SHRT_MAX)); };
        // A leading symbol becomes the message's selector and the rest its arguments, so "set 1 2"
        // goes out as the message set with 1 and 2, while "1 2" goes out as a list.
        if (atoms[0].a_type == atomtype_symbol)
            outlet_anything(x->op.plain, atoms[0].a_w.w_sym, carried(atoms.size() - 1), atoms.data() + 1);
        else
            outlet_list(x->op.plain, nullptr, carried(atoms.size()), atoms.data());
        return;
    }
    if (!x->result)
        return;
    // Each piece becomes a new string object; the array was flagged to own its objects, so they
    // are not freed here.
    std::vector<atom> elements(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        atom_setobj(&elements[i], string_new(parts[i].c_str()));
    atomarray_setatoms(x->result, static_cast<long>(elements.size()), elements.data());
    outlet_array(x->op.plain, x->result_name);
}

// The separator and the flag change together under the frame's mutex.
void toarray_set_separator(t_toarray* x, const std::string& text, long nosplit)
{
    with_lock(x, [&] {
        if (t_stringobj_inlet* in = stringobj_inlet_nth(x, 1); in && in->value)
            string_replace(in->value, text.c_str());
        x->nosplit = nosplit;
    });
}

// The separator inlet lets the text be cut again.
long toarray_atomproc(t_toarray* x, long ac, atom* av, long kind)
{
    if (proxy_getinlet(x) != 1)
        return stringobj_atomproc_default(x, ac, av, kind);
    // A new separator also resets the flag, ending the effect of an earlier "clear". Nothing is
    // sent until the next bang.
    toarray_set_separator(x, atoms_text(ac, av), 0);
    return 0;
}

void toarray_clear(t_toarray* x)
{
    // The flag is what tells this apart from a plain empty separator: here the whole text stays
    // one piece instead of being cut into characters.
    toarray_set_separator(x, "", 1);
}

void toarray_assist(t_toarray* x, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"string in", "separator string in"}, {x->op.mode == 1 ? "list out" : "array out"});
}

void toarray_helpname(t_toarray* x, char* s)
{
    helpname(s, x->op.mode == 1 ? "string.tolist" : "string.toarray");
}

}  // namespace

void toarray_init()
{
    // class_new is called directly because op_class passes no free function, and this class must
    // release its result array.
    s_toarray = class_new("string.toarray", as_method(toarray_new), as_method(toarray_free), sizeof(t_toarray),
                          nullptr, atomtype_gimme, 0);
    stringobj_setupclass(s_toarray, 2, 0, STRINGOBJ_UNSUPPORTED_DICTIONARY | STRINGOBJ_UNSUPPORTED_ARRAY);
    class_addmethod(s_toarray, as_method(toarray_bang), "bang", 0);
    class_addmethod(s_toarray, as_method(toarray_assist), "assist", atomtype_cant, 0);
    class_addmethod(s_toarray, as_method(toarray_helpname), "helpname", atomtype_cant, 0);
    class_addmethod(s_toarray, as_method(toarray_clear), "clear", 0);
    class_addmethod(s_toarray, as_method(toarray_atomproc), "atomproc", atomtype_cant, 0);
    op_register(s_toarray, {"string.tolist"});
}

}  // namespace kiv::objects::strings
