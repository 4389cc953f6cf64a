// binbuf internals shared by the storage, evaluation and text-form sources and by the
// file readers: raw appends, the common text reader and the process-wide error flag.
#pragma once

#include <string>

#include "kiv/binbuf.h"

// Most atoms binbuf_insert takes, and the size of the evaluation stack of binbuf_eval.
inline constexpr long binbuf_message_max = 4096;

KIV_BEGIN_C

/* Appends the atoms as they are (growmore: a quarter more type area when it grows; nocheck:
   the handle is resized only when it is too small). 0, or -1 when the handle cannot grow
   ("couldn't grow binbuf to %ld", the error flag set, the binbuf unchanged). */
long binbuf_insq(binbuf* b, short ac, const atom* av, short growmore, short nocheck);
/* Reads the text's atoms into the binbuf (replace: empties it first; else ";" and "," become
   plain symbols). 0, or 1 when the binbuf could not grow (it is then empty). */
short binbuf_dotext(binbuf* b, char** text, long size, short replace);

KIV_END_C

namespace kiv::binbufs {

// Whether an atom of the type keeps an 8-byte word in the word area.
inline bool type_has_word(long type)
{
    return (type >= atomtype_long && type <= atomtype_object) || type == atomtype_dollar ||
           type == atomtype_dollar_symbol;
}

// The process-wide error flag: set when a binbuf cannot grow; readers clear it before they
// fill a binbuf and test it afterwards.
void error_flag_clear();
bool error_flag_is_set();

// Appends the binbuf's text form, each message ended by ";" and line_end; false when the
// binbuf holds no atoms.
bool text_form(binbuf* b, std::string& out, char line_end);

}  // namespace kiv::binbufs
