// The lexer inside the kernel: one atom per call by the current rules (with flags) or the
// older rules, and the process-wide switch between them.
#pragma once

#include "kiv/text.h"

namespace kiv::text {

// Reads the next atom of text from *pos up to end (exclusive) by the current rules.
// token holds LEXER_TOKEN_SIZE bytes. With out null the atom is only classified (no symbol
// or string object is made). 1 when an atom was read, else 0; *pos moves past what was read.
short lex_current(char* token, const char* text, long* pos, long end, atom* out, long flags);
// The same by the older rules (no flags).
short lex_old(char* token, const char* text, long* pos, long end, atom* out);
// The lexer the switch selects (flags ignored by the older one).
short lex(char* token, const char* text, long* pos, long end, atom* out, long flags);

// Whether the older lexer is switched on.
bool old_lexer_on();

}  // namespace kiv::text
