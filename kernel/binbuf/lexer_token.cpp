/*
 * Collects the characters of one token and turns the finished text into an atom. A Token writes
 * into the caller's fixed buffer or, when unlimited, into a block of its own that doubles as
 * needed. The lexers normally ask room() before adding a character, call finish() to write the
 * terminator, and then hand the text on. classify_token tries the dollar forms first, then
 * numbers, and falls back to text.
 */
#include "binbuf/lexer_token.h"

#include <cstdlib>
#include <cstring>

#include "kiv/string.h"
#include "kiv/symbol.h"

namespace kiv::text {

namespace {

bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

enum class number_kind { none, decimal, hex, floating };

// The number test: an optional "-", then digits and at most one "." (not "-" or "." alone),
// or "0x" and hexadecimal digits at the very start.
number_kind number_test(const char* t, long len)
{
    // The prefix counts at the very start and in lower case: "-0x10" and "0X10" go on to the
    // decimal test and fail at the letter.
    if (len >= 2 && t[0] == '0' && t[1] == 'x') {
        if (len == 2)
            return number_kind::none;
        for (long i = 2; i < len; ++i)
            if (!is_hex_digit(t[i]))
                return number_kind::none;
        return number_kind::hex;
    }
    const long start = t[0] == '-' ? 1 : 0;
    if (start == len)
        return number_kind::none;
    int points = 0;
    for (long i = start; i < len; ++i) {
        if (t[i] == '.')
            ++points;
        else if (!is_digit(t[i]))
            return number_kind::none;
    }
    // "5." is floating, while "1.2.3" and "." are not numbers; "1e5" has already failed at its
    // letter.
    if (points > 1 || (points == 1 && len == 1))
        return number_kind::none;
    return points ? number_kind::floating : number_kind::decimal;
}

}  // namespace

Token::Token(char* buffer, bool unlimited) : buffer_(buffer), text_(buffer), capacity_(LEXER_TOKEN_SIZE)
{
    if (unlimited) {
        // If this allocation fails, the Token stays in the caller's buffer with the fixed limit.
        if (char* block = sysmem_newptr(LEXER_TOKEN_SIZE)) {
            text_ = block;
            owned_ = true;
        }
    }
}

Token::~Token()
{
    if (owned_)
        sysmem_freeptr(text_);
}

bool Token::room()
{
    if (!owned_)
        return len_ < token_max;
    if (len_ + 1 < capacity_)
        return true;
    // Only the terminator's byte is left: double the block, keeping the old one on failure.
    char* bigger = sysmem_newptr(static_cast<t_ptr_uint>(capacity_) * 2);
    if (!bigger)
        return false;
    std::memcpy(bigger, text_, static_cast<size_t>(len_));
    sysmem_freeptr(text_);
    text_ = bigger;
    capacity_ *= 2;
    return true;
}

void Token::erase(long i)
{
    std::memmove(text_ + i, text_ + i + 1, static_cast<size_t>(len_ - i - 1));
    --len_;
}

void Token::insert(long i, char c)
{
    // Needs a free byte and makes no check itself; lex_old tests the size for both quotes first.
    std::memmove(text_ + i + 1, text_ + i, static_cast<size_t>(len_ - i));
    text_[i] = c;
    ++len_;
}

void Token::finish()
{
    text_[len_] = 0;
    if (owned_) {
        // The caller's buffer gets at most token_max characters of a longer token; the full text
        // stays in the block.
        const long copied = len_ < token_max ? len_ : token_max;
        std::memcpy(buffer_, text_, static_cast<size_t>(copied));
        buffer_[copied] = 0;
    }
}

void set_text_atom(atom* out, const char* token, long flags)
{
    if (flags & LEXER_UNLIMITED) {
        // If no string object can be made, the token becomes a symbol after all.
        if (t_string* s = string_new(token)) {
            out->a_type = atomtype_object;
            out->a_w.w_obj = s;
            return;
        }
    }
    out->a_type = atomtype_symbol;
    out->a_w.w_sym = gensym(token);
}

short classify_token(char* token, long len, bool dollar, atom* out, long flags)
{
    if (len == 0)
        return 0;
    if (!out)
        return 1;
    if (dollar && len >= 2 && is_digit(token[1])) {
        if (len == 2) {
            out->a_type = atomtype_dollar;
            out->a_w.w_long = token[1] - '0';
            return 1;
        }
        // "$1" has already returned as dollar 1. "$1foo" becomes the dollar-symbol "1foo", while
        // "$12" goes on to number_test, fails at the dollar sign and ends as the symbol "$12".
        if (token[2] < '1' || token[2] > '9') {
            out->a_type = atomtype_dollar_symbol;
            out->a_w.w_sym = gensym(token + 1);
            return 1;
        }
    }
    switch (number_test(token, len)) {
    case number_kind::decimal:
        out->a_type = atomtype_long;
        out->a_w.w_long = std::strtoll(token, nullptr, 10);  // saturates beyond 64 bits
        break;
    case number_kind::hex:
        // Read as 64 unsigned bits (so 0xFFFFFFFFFFFFFFFF is -1); all ones beyond 64 bits.
        out->a_type = atomtype_long;
        // Reading starts behind the prefix, so "0x1F" gives 31.
        out->a_w.w_long = static_cast<t_atom_long>(std::strtoull(token + 2, nullptr, 16));
        break;
    case number_kind::floating:
        out->a_type = atomtype_float;
        out->a_w.w_float = std::strtod(token, nullptr);  // «-.» reads nothing: 0.0
        break;
    case number_kind::none:
        set_text_atom(out, token, flags);
        break;
    }
    return 1;
}

}  // namespace kiv::text
