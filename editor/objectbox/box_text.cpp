// Object-box text: read from the box dictionary, parsed into atoms, and given the instance
// arguments of an abstraction.
#include <cstdio>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {
namespace {

// The index of a "#N" placeholder (N a digit), or -1.
int placeholder_index(const char* s)
{
    // The digit must end the string: "#1" gives 1, while "#12" and "#1-level" give -1 and are left
    // to the substitution inside words.
    return (s[0] == '#' && s[1] >= '0' && s[1] <= '9' && !s[2]) ? s[1] - '0' : -1;
}

std::string atom_text(const atom& a)
{
    return atoms_text(1, &a);
}

// The "arguments" of the patcher or, when it has none, of the patchers around it.
std::vector<atom> instance_arguments(t_jpatcher* p)
{
    static symbol* const s_arguments = gensym("arguments");
    // Walks outwards from p. A patcher lacking the attribute passes the search on to its parent;
    // one that has it ends the search, even with an empty list. The depth limit bounds the walk.
    for (int depth = 0; p && depth < 256; ++depth, p = jpatcher_get_parentpatcher(p)) {
        if (!object_attr_get(p, s_arguments))
            continue;
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(p, s_arguments, &ac, &av) != 0)
            return {};
        std::vector<atom> out(av, av + ac);
        if (av)
            sysmem_freeptr(av);
        return out;
    }
    return {};
}

// Index 0 is the first atom of the list, and an index past the end gives the integer 0: with three
// atoms, "#2" gives the third and "#3" gives 0.
atom argument(const std::vector<atom>& args, int index)
{
    if (index < static_cast<int>(args.size()))
        return args[index];
    atom zero;
    atom_setlong(&zero, 0);
    return zero;
}

}  // namespace

std::string box_text(t_dictionary* d)
{
    static symbol* const s_text = gensym("text");
    long ac = 0;
    atom* av = nullptr;
    if (!d || dictionary_getatoms(d, s_text, &ac, &av) != 0 || ac <= 0)
        return "";
    // A single symbol is returned as stored, without the formatting pass of atoms_text.
    if (ac == 1 && atom_gettype(av) == atomtype_symbol)
        return atom_getsym(av)->name;
    // JSON null holds no text.
    if (ac == 1 && atom_gettype(av) == atomtype_none)
        return "";
    return atoms_text(ac, av);
}

std::string atoms_text(long ac, const atom* av)
{
    char* text = nullptr;
    long size = 0;
    if (atom_gettext(ac, av, &size, &text, 0) != 0 || !text)
        return "";
    std::string out(text);
    sysmem_freeptr(text);
    return out;
}

// True also when there is no dictionary or no "text" entry; a list of several atoms or a lone
// number gives false.
bool text_is_string(t_dictionary* d)
{
    static symbol* const s_text = gensym("text");
    long ac = 0;
    atom* av = nullptr;
    if (!d || dictionary_getatoms(d, s_text, &ac, &av) != 0)
        return true;
    return ac == 1 && atom_gettype(av) == atomtype_symbol;
}

// The first atom must be a symbol and the rest symbols or numbers: cycle~ 440 passes, 440 cycle~
// does not.
bool text_is_words(t_dictionary* d)
{
    static symbol* const s_text = gensym("text");
    long ac = 0;
    atom* av = nullptr;
    if (!d || dictionary_getatoms(d, s_text, &ac, &av) != 0 || ac <= 0 || atom_gettype(av) != atomtype_symbol)
        return false;
    for (long i = 0; i < ac; ++i)
        if (const long type = atom_gettype(av + i); type != atomtype_symbol && type != atomtype_long && type != atomtype_float)
            return false;
    return true;
}

std::vector<atom> parse_text(const std::string& text)
{
    long count = 0;
    atom* array = nullptr;
    atom_setparse(&count, &array, text.c_str());
    std::vector<atom> out;
    if (array) {
        out.assign(array, array + count);
        sysmem_freeptr(array);
    }
    return out;
}

bool has_separator(const std::vector<atom>& av)
{
    // Separators come in two forms, as atoms of their own type and as the symbols "," and ";". A
    // symbol that merely contains one, such as "a,b", does not count.
    for (const atom& a : av) {
        const long type = atom_gettype(&a);
        if (type == atomtype_semicolon || type == atomtype_comma)
            return true;
        if (type == atomtype_symbol) {
            const char* s = atom_getsym(&a)->name;
            if (std::strcmp(s, ",") == 0 || std::strcmp(s, ";") == 0)
                return true;
        }
    }
    return false;
}

// Changes av in place. The arguments are looked up at the first symbol with a '#', once per call,
// so text without placeholders skips the walk through the patchers. When none are found, the atoms
// stay as they are.
void substitute_arguments(t_jpatcher* p, std::vector<atom>& av)
{
    std::vector<atom> args;
    bool looked = false;
    for (atom& a : av) {
        if (atom_gettype(&a) != atomtype_symbol || !std::strchr(atom_getsym(&a)->name, '#'))
            continue;
        if (!looked) {
            args = instance_arguments(p);
            looked = true;
        }
        if (args.empty())
            return;
        const char* s = atom_getsym(&a)->name;
        if (const int index = placeholder_index(s); index >= 0) {
            // A placeholder that is the whole atom takes the argument itself, so a number stays a
            // number.
            a = argument(args, index);
            continue;
        }
        // A placeholder inside a word ("#0-level") becomes the argument's text.
        std::string out;
        // One digit is read per '#': with 5 at index 1, "#12" becomes "52". A '#' with no digit
        // after it is copied unchanged.
        for (const char* c = s; *c; ++c) {
            if (c[0] == '#' && c[1] >= '0' && c[1] <= '9') {
                out += atom_text(argument(args, c[1] - '0'));
                ++c;
            } else {
                out += *c;
            }
        }
        atom_setsym(&a, gensym(out.c_str()));
    }
}

}  // namespace kiv::editor
