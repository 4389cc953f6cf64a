// The formatter's steps used inside the kernel: display forms, escaping and quoting of
// symbol names, and the clean-up of printed floats (box-text and binbuf-text writers).
#pragma once

#include <cstddef>

#include "kiv/text.h"

// Bytes of the buffers one atom's text is built in (a name is cut to fit).
inline constexpr std::size_t formatter_atom_text_size = 32768;

KIV_BEGIN_C

/* Appends one atom's display form and a space to dst (the caller gives room): "%ld" long,
   "%f" float, the symbol's name, the object's class name, "$%ld" dollar, "$%s" dollar-symbol;
   other types append nothing. */
void appendatom(const atom* a, char* dst);
/* A type and word formatted without an atom (for evaluation errors), in a buffer of this
   thread valid until its next call. */
const char* attostr(short type, const atom_word* w);
/* Copies src into dst (the caller gives room for src plus four characters), quoting it when
   it holds white space (nested: with escaped inner quotes) or escaping its outer quotes. */
void quotestring_copy(const char* src, char* dst, char nested, long escape_outer);
/* In place, s holding formatter_atom_text_size bytes: puts an escaped name in double quotes
   (dropping escapes other than before " and \) when it holds a space or reads as a plain
   number; cut to 32,767 characters. */
void requote(char* s);
/* Escapes a name for unquoted text into dst (formatter_atom_text_size bytes); flags 0x01:
   commas need no escape, 0x02: semicolons need none. 1 when dst holds the escaped name,
   0 (dst empty) when the name needs no escape. */
short slash_flags(char* dst, const char* src, long flags);
/* Cleans a float printed with "%f" in place: trailing zeros, and the float correction of
   near-round values; intpart is the value cut towards zero. */
void eatzeros(char* s, long intpart);

KIV_END_C

namespace kiv::text {

// appendatom into a buffer of size bytes: never writes beyond it (the text is cut).
void appendatom_bounded(const atom* a, char* dst, std::size_t size);

}  // namespace kiv::text
