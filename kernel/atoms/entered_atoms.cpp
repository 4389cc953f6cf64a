/*
 * Rewrites symbol atoms in place as dollar atoms, separators or unescaped symbols, judging each
 * name while its escapes are still there, so that "\$1" or "\," stays a symbol.
 */
#include "atoms/entered_atoms.h"

#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/symbol.h"

namespace kiv::symbols {
namespace {

constexpr std::size_t name_max = 32767;

bool is_digit_1_9(char c)
{
    return c >= '1' && c <= '9';
}

}  // namespace

symbol* unescaped_symbol(const char* name)
{
    std::string out;
    for (const char* p = name; *p && out.size() < name_max; ++p) {
        // A doubled backslash yields one, and a lone one at the end of the name is dropped.
        if (*p == '\\' && !*++p)
            break;
        out += *p;
    }
    return gensym(out.c_str());
}

void convert_entered(long ac, atom* av)
{
    for (long i = 0; i < ac; ++i) {
        atom& a = av[i];
        if (a.a_type != atomtype_symbol || !a.a_w.w_sym || !a.a_w.w_sym->name)
            continue;
        const char* name = a.a_w.w_sym->name;
        const bool escaped = std::strchr(name, '\\') != nullptr;
        if (name[0] == '$' && is_digit_1_9(name[1]) && !name[2]) {
            a.a_type = atomtype_dollar;
            a.a_w.w_long = name[1] - '0';
        } else if (name[0] == '$' && is_digit_1_9(name[1]) && !is_digit_1_9(name[2])) {
            // "$1-gain" becomes a dollar-symbol holding "1-gain", while "$12" matches neither
            // dollar case and stays a symbol.
            a.a_type = atomtype_dollar_symbol;
            a.a_w.w_sym = escaped ? unescaped_symbol(name + 1) : gensym(name + 1);
        } else if (name[0] == ',' || name[0] == ';') {
            a.a_type = name[0] == ',' ? atomtype_comma : atomtype_semicolon;
            a.a_w.w_long = 0;
        } else if (escaped) {
            a.a_w.w_sym = unescaped_symbol(name);
        }
    }
}

}  // namespace kiv::symbols
