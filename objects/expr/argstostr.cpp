// The text of an atom list, as the compiler reads it.
#include <cstdio>
#include <cstring>
#include <string>

#include "expr/ex_node.h"

namespace kiv::expr {

// Renders the atoms into one string, each followed by a space, then copies it into buffer: long 1,
// float 2.5 and symbol foo give "1 2.500000 foo ". False means a bad size, with the buffer
// untouched, or a cut text, whose beginning is still stored. An atom of an unknown type is
// reported and skipped without making the result false.
bool argstostr(long argc, const atom* argv, char* buffer, long size)
{
    if (size <= 0 || !buffer) {
        object_error(nullptr, "argstostr: bad size");
        return false;
    }
    std::string text;
    char number[64];
    for (long i = 0; i < argc; ++i) {
        const atom& a = argv[i];
        switch (a.a_type) {
        case atomtype_long:
            std::snprintf(number, sizeof number, "%lld ", static_cast<long long>(a.a_w.w_long));
            text += number;
            break;
        case atomtype_float:
            // A finite float keeps its decimal point, so 2.0 becomes "2.000000" and the lexer
            // reads a float again, not an integer.
            std::snprintf(number, sizeof number, "%f ", a.a_w.w_float);
            text += number;
            break;
        case atomtype_symbol:
            text += a.a_w.w_sym && a.a_w.w_sym->name ? a.a_w.w_sym->name : "";
            text += ' ';
            break;
        case atomtype_semicolon:
            text += "; ";
            break;
        case atomtype_comma:
            text += ", ";
            break;
        case atomtype_dollar:
        case atomtype_dollar_symbol:
            text += "$ ";
            break;
        case atomtype_none:
        case atomtype_symbol_or_empty:
            break;
        default:
            object_error(nullptr, "argstostr: wrong type %ld", static_cast<long>(a.a_type));
            break;
        }
    }
    // One byte is kept for the terminator: a size of 8 leaves room for 7 characters.
    const auto room = static_cast<size_t>(size - 1);
    const bool cut = text.size() > room;
    if (cut) {
        object_error(nullptr, "expr: args truncated");
        text.resize(room);
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return !cut;
}

}  // namespace kiv::expr
