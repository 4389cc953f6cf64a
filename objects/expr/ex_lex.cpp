// The lexer: expression text to tokens.
#include <cstdlib>
#include <string>

#include "expr/ex_compile.h"

namespace kiv::expr {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_hex_letter(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool starts_word(char c)
{
    return is_letter(c) || c == '#' || c == '_';
}

void set_op(ex_ex& token, long op)
{
    token.type = ET_OP;
    token.v_op = op;
}

}  // namespace

// Appends tokens until ET_END, which is stored too, so a successful run leaves at least one token.
// On an error the tokens read so far stay in the list.
bool Compilation::lex()
{
    cursor = text;
    for (;;) {
        ex_ex token{};
        if (!next_token(token))
            return false;
        tokens.push_back(token);
        if (token.type == ET_END)
            return true;
    }
}

// A decimal or hexadecimal number at the cursor; integers wrap.
bool Compilation::number(ex_ex& token)
{
    const char* start = cursor;
    // Each digit multiplies the value by 16 and adds its own: 0x1F goes from 1 to 1 * 16 + 15 =
    // 31. Setting bit 0x20 folds capital letters to small ones.
    if (cursor[0] == '0' && (cursor[1] == 'x' || cursor[1] == 'X')) {
        cursor += 2;
        t_atom_ulong v = 0;
        for (;; ++cursor) {
            const char c = *cursor;
            if (is_digit(c))
                v = v * 16 + static_cast<t_atom_ulong>(c - '0');
            else if (is_hex_letter(c))
                v = v * 16 + static_cast<t_atom_ulong>((c | 0x20) - 'a' + 10);
            else if (c == '.') {
                object_error(&x->ob, "expr: syntax error %s", start);
                return false;
            } else
                break;
        }
        token.type = ET_INT;
        token.v_int = static_cast<t_atom_long>(v);
        return true;
    }
    t_atom_ulong v = 0;
    bool is_float = false;
    for (;; ++cursor) {
        const char c = *cursor;
        if (is_digit(c)) {
            v = v * 10 + static_cast<t_atom_ulong>(c - '0');
        } else if (c == '.' && !is_float) {
            is_float = true;
        } else if (c == '.' || is_hex_letter(c)) {
            // A second point or a letter from a to f directly after the digits is an error, so
            // exponents are not accepted: 12e3 fails at the e.
            object_error(&x->ob, "expr: syntax error %s", start);
            return false;
        } else {
            break;
        }
    }
    if (is_float) {
        token.type = ET_FLT;
        // The value gathered in v skipped over the point and is useless for a float (12.5 gave
        // 125), so the text is converted afresh from a terminated copy.
        token.v_flt = std::strtod(std::string(start, cursor).c_str(), nullptr);
    } else {
        token.type = ET_INT;
        token.v_int = static_cast<t_atom_long>(v);
    }
    return true;
}

// "$" with a kind letter and a number from 1 to 9; declares the variable.
bool Compilation::variable(ex_ex& token)
{
    const char* start = cursor;
    long kind = 0;
    switch (cursor[1]) {
    case 'i':
    case 'I':
        kind = ET_II;
        break;
    case 'f':
    case 'F':
        kind = ET_FI;
        break;
    case 's':
    case 'S':
        kind = ET_SI;
        break;
    case '~':
        kind = ET_VI;
        break;
    default:
        object_error(&x->ob, "syntax error %s", start);
        return false;
    }
    cursor += 2;
    ex_ex n{};
    // The general number reader also takes hexadecimal and floats; $i0x2 therefore means the
    // second variable, while $i1.0 is turned down just below.
    if (!number(n))
        return false;
    if (n.type != ET_INT) {
        object_error(&x->ob, "syntax error %s", start);
        return false;
    }
    if (n.v_int < 1 || n.v_int > kVariables) {
        object_error(&x->ob, "inlet out of range: %s", start);
        return false;
    }
    // Variables are numbered from 1 in the text and from 0 in the array: $i3 uses var[2].
    const t_atom_long index = n.v_int - 1;
    ex_ex& var = x->var[index];
    // ET_END marks a variable not yet declared. The first use fixes its kind and later uses must
    // agree, so $i1 + $f1 fails while $i1 + $f2 passes.
    if (var.type == ET_END) {
        var.type = kind;
    } else if (var.type != kind) {
        object_error(&x->ob, "inlets can only have one type: %s", start);
        return false;
    }
    token.type = kind;
    token.v_idx = index;
    return true;
}

// A double-quoted word or $sN.
bool Compilation::quoted(ex_ex& token)
{
    const char* start = cursor;
    ++cursor;
    if (*cursor == '"' || *cursor == '\0') {
        object_error(&x->ob, "empty symbol: %s", start);
        return false;
    }
    ex_ex inner{};
    // The content is read as an ordinary token, so blanks after the opening quote are skipped and
    // only a single word or $s variable can follow.
    if (!next_token(inner))
        return false;
    if (inner.type == ET_WORD) {
        token.type = ET_SYM;
        token.v_sym = gensym(words[static_cast<size_t>(inner.v_idx)].c_str());
    } else if (inner.type == ET_SI) {
        token.type = ET_VSYM;
        token.v_idx = inner.v_idx;
    } else {
        object_error(&x->ob, "bad symbol name: %s", start);
        return false;
    }
    // The closing quote must come directly after that token; a second word or a blank before the
    // quote ends here.
    if (*cursor != '"') {
        object_error(&x->ob, "missing '\"'");
        return false;
    }
    ++cursor;
    return true;
}

// Reads one token and leaves the cursor just after it; at the end of the text the cursor stays on
// the terminator. False means the error has already been posted.
bool Compilation::next_token(ex_ex& token)
{
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    const char c = *cursor;
    // The lookahead is read only when c is not the terminator, so it never goes past the end of
    // the text.
    const char d = c ? cursor[1] : '\0';
    auto op = [&](long code, int length) {
        set_op(token, code);
        cursor += length;
        return true;
    };
    switch (c) {
    case '\0':
        token.type = ET_END;
        return true;
    case '!':
        return d == '=' ? op(OP_NE, 2) : op(OP_LNOT, 1);
    case '&':
        return d == '&' ? op(OP_LAND, 2) : op(OP_AND, 1);
    case '|':
        return d == '|' ? op(OP_LOR, 2) : op(OP_OR, 1);
    case '=':
        if (d == '=')
            return op(OP_EQ, 2);
        object_error(&x->ob, " =");
        return false;
    case '<':
        // Two-character operators are tried before the single one; otherwise <= would split into <
        // and a lone =, which is an error.
        return d == '=' ? op(OP_LE, 2) : d == '<' ? op(OP_SL, 2) : op(OP_LT, 1);
    case '>':
        return d == '=' ? op(OP_GE, 2) : d == '>' ? op(OP_SR, 2) : op(OP_GT, 1);
    case '%':
        return op(OP_MOD, 1);
    case '*':
        return op(OP_MUL, 1);
    case '+':
        return op(OP_ADD, 1);
    case ',':
        return op(OP_COMMA, 1);
    case '-':
        // Every minus is lexed as a subtraction; telling a sign from a subtraction is left to
        // match().
        return op(OP_SUB, 1);
    case '/':
        return op(OP_DIV, 1);
    case '^':
        return op(OP_XOR, 1);
    case '~':
        return op(OP_NOT, 1);
    case '(':
        return op(OP_LP, 1);
    case ')':
        return op(OP_RP, 1);
    case '[':
        return op(OP_LB, 1);
    case ']':
        return op(OP_RB, 1);
    case ';':
        object_error(&x->ob, "expr: ';' not implemented\n");
        return false;
    case '$':
        return variable(token);
    case '"':
        return quoted(token);
    default:
        break;
    }
    if (c == '.' || is_digit(c))
        return number(token);
    if (starts_word(c)) {
        const char* start = cursor;
        while (starts_word(*cursor) || is_digit(*cursor))
            ++cursor;
        token.type = ET_WORD;
        // The token stores the word's position in words, not a pointer, because the vector may
        // move its strings as it grows.
        token.v_idx = static_cast<t_atom_long>(words.size());
        words.emplace_back(start, cursor);
        return true;
    }
    object_error(&x->ob, "syntax error %s", cursor);
    return false;
}

}  // namespace kiv::expr
