/*
 * Cuts one token per call out of a text and types it as an atom. lex_atom skips white space, hands
 * back a separator by itself, and otherwise copies characters into the caller's buffer while
 * resolving quotes and backslashes. Only the finished token is then classified as a symbol, dollar
 * reference or number. No state is kept between calls except *pos, so a caller loops with the same
 * pos until false comes back.
 */
#include "symbols/atom_lexer.h"

#include <cstdlib>

#include "kiv/symbol.h"

namespace kiv::atoms {

namespace {

constexpr long token_max = static_cast<long>(lexer_token_size) - 1;

bool is_white(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

enum class number_kind { none, decimal, hex, floating };

// Hex needs a lowercase 0x and no sign, so -0x1F is a symbol; so are 1e5 and +5, since only
// digits, points and a leading minus pass.
number_kind classify_number(const char* token, long len)
{
    if (len > 2 && token[0] == '0' && token[1] == 'x') {
        for (long i = 2; i < len; ++i)
            if (!is_hex_digit(token[i]))
                return number_kind::none;
        return number_kind::hex;
    }
    long i = token[0] == '-' ? 1 : 0;
    if (i == len)
        return number_kind::none;
    int points = 0;
    for (long k = i; k < len; ++k) {
        if (token[k] == '.')
            ++points;
        else if (!is_digit(token[k]))
            return number_kind::none;
    }
    // A lone point and 1.2.3 are symbols, while 5. and .5 are floating.
    if (points > 1 || (points == 1 && len == 1))
        return number_kind::none;
    return points ? number_kind::floating : number_kind::decimal;
}

void set_symbol(atom* out, const char* text)
{
    out->a_type = atomtype_symbol;
    out->a_w.w_sym = gensym(text);
}

}  // namespace

bool lex_atom(char* token, const char* text, long* pos, long end, atom* out)
{
    long i = *pos;
    while (i < end && is_white(text[i]))
        ++i;
    if (i >= end) {
        *pos = i;
        token[0] = 0;
        return false;
    }
    if (text[i] == ';' || text[i] == ',') {
        token[0] = text[i];
        token[1] = 0;
        if (out)
            out->a_type = text[i] == ';' ? atomtype_semicolon : atomtype_comma;
        *pos = i + 1;
        return true;
    }

    // Taken from the raw text, before escapes are resolved: \$1 leaves the token $1 but stays a
    // symbol.
    const bool dollar = text[i] == '$';
    bool quoting = false;
    bool quoted = false;
    long len = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 >= end) {
                ++i;
                break;
            }
            if (len >= token_max)  // full: the escape starts the next token
                break;
            token[len++] = text[i + 1];
            i += 2;
            continue;
        }
        if (c == '"') {
            if (quoting)
                quoted = true;
            quoting = !quoting;
            ++i;
            continue;
        }
        if (!quoting && (is_white(c) || c == ';' || c == ','))
            break;
        if (len >= token_max)  // full: the character starts the next token
            break;
        token[len++] = c;
        ++i;
    }
    token[len] = 0;
    *pos = i;

    // Tested before the length, so that "" gives the empty symbol, and before the number test, so
    // that "12" in quotes stays a symbol.
    if (quoted) {
        if (out)
            set_symbol(out, token);
        return true;
    }
    if (len == 0)
        return false;
    if (!out)
        return true;

    // $3 gives a dollar atom holding 3, and $1abc a dollar symbol named 1abc. $12 falls through
    // and ends as the plain symbol $12.
    if (dollar && len >= 2 && is_digit(token[1])) {
        if (len == 2) {
            out->a_type = atomtype_dollar;
            out->a_w.w_long = token[1] - '0';
            return true;
        }
        if (token[2] < '1' || token[2] > '9') {
            out->a_type = atomtype_dollar_symbol;
            out->a_w.w_sym = gensym(token + 1);
            return true;
        }
    }

    switch (classify_number(token, len)) {
    case number_kind::decimal:
        out->a_type = atomtype_long;
        out->a_w.w_long = std::strtoll(token, nullptr, 10);  // saturates beyond 64 bits
        break;
    case number_kind::hex:
        out->a_type = atomtype_long;
        out->a_w.w_long = static_cast<t_atom_long>(std::strtoull(token + 2, nullptr, 16));
        break;
    case number_kind::floating:
        out->a_type = atomtype_float;
        out->a_w.w_float = std::strtod(token, nullptr);  // «-.» reads nothing: 0.0
        break;
    case number_kind::none:
        set_symbol(out, token);
        break;
    }
    return true;
}

}  // namespace kiv::atoms
