// Reads atoms from text one at a time: numbers, symbols, ";" and "," separators and «$n»
// argument references, with quoting and backslash escapes (the rules of lexer flags 0).
#pragma once

#include <cstddef>

#include "kiv/types.h"

namespace kiv::atoms {

// Size of the token buffer a caller supplies; tokens hold at most one byte less.
inline constexpr std::size_t lexer_token_size = 32768;

// Reads the next atom of text from index *pos up to end (exclusive) into *out (skipped when
// out is null: the atom is only counted, no symbol is made). The token text is left in token,
// a buffer of lexer_token_size bytes. Advances *pos past everything consumed. True when an atom
// was read, false when only white space (or nothing) was left.
bool lex_atom(char* token, const char* text, long* pos, long end, atom* out);

}  // namespace kiv::atoms
