// Node values: atoms or text, set and read in either form.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "xml/xmltree_internal.h"

using namespace kiv::xml;

namespace {

// The text value read as atoms, at most kMaxValueAtoms.
std::vector<atom> parse_text(char* text)
{
    // The vector stays empty for null text, which hand_out then reports as a value without atoms.
    std::vector<atom> out;
    if (!text)
        return out;
    // The scratch buffer for one token lives on the heap and is freed on return.
    auto token = std::make_unique<char[]>(LEXER_TOKEN_SIZE);
    long n = 0;
    // The length is measured once, before the loop: readatom receives text and n by address and
    // can move both, while end must go on describing the whole text.
    const long end = static_cast<long>(std::strlen(text));
    atom a{};
    // The size is tested first, so once the limit is reached no further atom is read and the rest
    // of the text is ignored.
    while (static_cast<t_atom_long>(out.size()) < kMaxValueAtoms && readatom(token.get(), &text, &n, end, &a))
        out.push_back(a);
    return out;
}

// Hands count atoms out by the getter's rules: into the caller's array when one is given,
// else in a new block. With no atoms, src (then possibly null) is not read.
t_kiv_err hand_out(const atom* src, t_atom_long count, t_atom_long* ac, atom** av)
{
    // This must be worked out before anything is stored, because *ac is the capacity on the way in
    // and the number of atoms on the way out.
    const bool into_callers = *ac > 0 && *av;
    if (count <= 0) {
        if (!into_callers)
            *av = nullptr;
        *ac = 0;
        return 0;
    }
    if (into_callers) {
        // The smaller of the two counts wins: room for 4 and a value of 10 gives 4 atoms and *ac =
        // 4; room for 10 and a value of 4 also gives 4, and the other six places keep their
        // contents.
        std::copy_n(src, std::min(*ac, count), *av);
        *ac = std::min(*ac, count);
        return 0;
    }
    *ac = count;
    *av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(count) * sizeof(atom)));
    if (!*av) {
        *ac = 0;
        return KIV_ERR_OUT_OF_MEMORY;
    }
    std::copy_n(src, count, *av);
    return 0;
}

// Takes the length from the caller, so text need not be zero-terminated, and adds the terminator
// itself. The result is null when memory runs out; otherwise whoever receives it must free it with
// sysmem_freeptr.
char* copy_text(const char* text, size_t len)
{
    char* block = sysmem_newptr(len + 1);
    if (block) {
        std::memcpy(block, text, len);
        block[len] = 0;
    }
    return block;
}

}  // namespace

namespace kiv::xml {

// Frees whichever form is present and resets every value field, so a second call does nothing more
// and a setter that fails afterwards leaves a node with no value.
void clear_value(t_xmltree_node* x)
{
    if (x->value_atoms)
        sysmem_freeptr(x->value_atoms);
    if (x->value_text)
        sysmem_freeptr(x->value_text);
    x->value_atoms = nullptr;
    x->value_text = nullptr;
    x->value_count = 0;
    x->value_kind = XMLTREE_VALUE_NONE;
}

// Most kinds of atom end in a blank, which separates them from the next one. A comma takes that
// blank back, and value_as_text drops the last one.
void append_atom(std::string& out, const atom& a)
{
    // Large enough for "%f" of the largest double: a sign, 309 digits, the point, six decimals and
    // the terminator make 318.
    char number[352];
    switch (a.a_type) {
    case atomtype_long:
        std::snprintf(number, sizeof number, "%" PRId64 " ", a.a_w.w_long);
        out += number;
        break;
    case atomtype_float: {
        std::snprintf(number, sizeof number, "%f", a.a_w.w_float);
        size_t len = std::strlen(number);
        // Trailing zeros go but the point stays: 1.500000 becomes "1.5" and 2.000000 becomes "2.",
        // which still differs from the integer 2.
        while (len > 1 && number[len - 1] == '0')
            --len;
        out.append(number, len);
        out += ' ';
        break;
    }
    case atomtype_symbol:
        if (a.a_w.w_sym)
            out += a.a_w.w_sym->name;
        out += ' ';
        break;
    case atomtype_object:
        if (a.a_w.w_obj && !object_isnogood(a.a_w.w_obj))
            out += object_classname(a.a_w.w_obj)->name;
        else
            out += "pointer";
        out += ' ';
        break;
    case atomtype_comma:
        // Removes the blank left by the atom before, so 1, a comma and 2 give "1, 2 " rather than
        // "1 , 2 ".
        if (!out.empty())
            out.pop_back();
        out += ", ";
        break;
    case atomtype_dollar:
        std::snprintf(number, sizeof number, "$%" PRId64 " ", a.a_w.w_long);
        out += number;
        break;
    case atomtype_dollar_symbol:
        out += '$';
        if (a.a_w.w_sym)
            out += a.a_w.w_sym->name;
        break;
    default:
        break;
    }
}

// Text is returned as it was stored, without being parsed; atoms are joined, so 1, 2.5 and foo
// give "1 2.5 foo". A node without a value gives an empty string.
std::string value_as_text(t_xmltree_node* x)
{
    std::string out;
    if (x->value_kind == XMLTREE_VALUE_TEXT) {
        if (x->value_text)
            out = x->value_text;
    } else if (x->value_kind == XMLTREE_VALUE_ATOMS) {
        for (t_atom_long i = 0; i < x->value_count; ++i)
            append_atom(out, x->value_atoms[i]);
        if (!out.empty() && out.back() == ' ')
            out.pop_back();
    }
    return out;
}

}  // namespace kiv::xml

extern "C" {

t_kiv_err xmltree_node_nodevalue(t_xmltree_node* x, void*, t_atom_long ac, atom* av)
{
    if (!x)
        return -1;
    // The old value goes before the new one is examined, so a count of 0 or a null av clears the
    // node and counts as success. It also means av must not point into the node's own atoms, which
    // are freed here.
    clear_value(x);
    if (ac <= 0 || !av)
        return 0;
    x->value_atoms = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(ac) * sizeof(atom)));
    if (!x->value_atoms)
        return KIV_ERR_OUT_OF_MEMORY;
    std::copy_n(av, ac, x->value_atoms);
    // Count and kind are set only once the block exists, so readers don't find a kind without its
    // atoms.
    x->value_count = ac;
    x->value_kind = XMLTREE_VALUE_ATOMS;
    return 0;
}

t_kiv_err xmltree_node_setnodevalasstring(t_xmltree_node* x, const char* text)
{
    if (!x)
        return -1;
    // As above, text must not be the node's own stored text, since that is freed before the copy
    // is made.
    clear_value(x);
    if (!text)
        text = "";
    x->value_text = copy_text(text, std::strlen(text));
    if (!x->value_text)
        return KIV_ERR_OUT_OF_MEMORY;
    x->value_kind = XMLTREE_VALUE_TEXT;
    return 0;
}

t_kiv_err xmltree_node_getnodevalue(t_xmltree_node* x, void*, t_atom_long* ac, atom** av)
{
    if (!x || !ac || !av)
        return -1;
    if (x->value_kind == XMLTREE_VALUE_ATOMS)
        return hand_out(x->value_atoms, x->value_count, ac, av);
    if (x->value_kind == XMLTREE_VALUE_TEXT) {
        // Text is parsed anew at each call and the node keeps its text form. The vector dies on
        // return, which is fine because hand_out copies from it.
        const std::vector<atom> atoms = parse_text(x->value_text);
        return hand_out(atoms.data(), static_cast<t_atom_long>(atoms.size()), ac, av);
    }
    return hand_out(nullptr, 0, ac, av);
}

t_kiv_err xmltree_node_getnodevalasstring(t_xmltree_node* x, t_atom_long* size, char** text)
{
    if (!x || !size || !text)
        return -1;
    const std::string source = value_as_text(x);
    const auto needed = static_cast<t_atom_long>(source.size() + 1);
    if (*text && *size > 0) {
        // One byte of the caller's buffer is kept for the terminator: "hello" with *size 4 gives
        // "hel" and leaves *size at 4, while with *size 10 it fits and *size becomes 6, terminator
        // included.
        const size_t n = std::min(source.size(), static_cast<size_t>(*size - 1));
        std::memcpy(*text, source.data(), n);
        (*text)[n] = 0;
        *size = std::min(needed, *size);
        return 0;
    }
    *text = copy_text(source.data(), source.size());
    *size = *text ? needed : 0;
    return *text ? 0 : KIV_ERR_OUT_OF_MEMORY;
}

}  // extern "C"
