// Shared pieces of the two lexers: character classes, the token being collected, and the
// classification of a finished token into an atom.
#pragma once

#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::text {

inline constexpr long token_max = LEXER_TOKEN_SIZE - 1;

inline bool is_white(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

inline bool is_line_end(char c)
{
    return c == '\r' || c == '\n';
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters of one token: in the caller's buffer (at most token_max), or, for
// unlimited tokens, in a private kernel block that doubles whenever only one byte is left.
class Token {
public:
    Token(char* buffer, bool unlimited);
    ~Token();
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    // Whether one more character fits (growing the private block when needed).
    bool room();
    void put(char c) { text_[len_++] = c; }
    long size() const { return len_; }
    char* data() { return text_; }
    // Removes the character at i.
    void erase(long i);
    // Inserts c at i; room() must have been true.
    void insert(long i, char c);
    // Terminates the text; the caller's buffer gets a copy cut to token_max characters.
    void finish();

private:
    char* buffer_;
    char* text_;
    long capacity_;  // bytes of text_, terminator included
    long len_ = 0;
    bool owned_ = false;
};

// Makes the atom of a finished token that is not a quoted one (flags: LEXER_UNLIMITED makes
// string objects of symbols); with out null only tells whether there is one. dollar: the
// token's first character was an unescaped, unquoted "$". 1 when an atom was made, 0 for
// an empty token.
short classify_token(char* token, long len, bool dollar, atom* out, long flags);
// Makes the symbol (or, under LEXER_UNLIMITED, the string object) of a token's text.
void set_text_atom(atom* out, const char* token, long flags);

}  // namespace kiv::text
