// The texts that JSON strings stand for message atoms in: ";", ",", "$" with a digit 1 to 9
// alone, and "$" with a digit 1 to 9 followed by anything but such a digit.
#pragma once

#include <cstddef>

#include "kiv/types.h"

namespace kiv::json {

struct message_form {
    // atomtype_semicolon, _comma, _dollar or _dollar_symbol; 0 for plain text.
    int type = 0;
    // The argument number of a dollar.
    t_atom_long number = 0;
};

inline message_form message_form_of(const char* s, size_t n)
{
    auto nonzero_digit = [](char c) { return c >= '1' && c <= '9'; };
    if (n == 1 && s[0] == ';')
        return {atomtype_semicolon, 0};
    if (n == 1 && s[0] == ',')
        return {atomtype_comma, 0};
    if (n >= 2 && s[0] == '$' && nonzero_digit(s[1])) {
        if (n == 2)
            return {atomtype_dollar, s[1] - '0'};
        if (!nonzero_digit(s[2]))
            return {atomtype_dollar_symbol, 0};
    }
    return {};
}

}  // namespace kiv::json
