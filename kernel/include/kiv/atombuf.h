/* atombufs: the text of a box held as atoms in one kernel block. Operations that change the
   count replace the block, so callers hold an atombuf by a pointer the operations update. */
#ifndef KIV_ATOMBUF_H
#define KIV_ATOMBUF_H

#include "kiv/types.h"
#include "kiv/binbuf.h"

KIV_BEGIN_C

/* One kernel block of 8 + 16 * count bytes (24 when the count is 0). */
typedef struct atombuf {
    long count;
    atom atoms[1];
} atombuf;

/* Making and freeing */

/* A new atombuf of ac atoms (0 when negative), copied from av when it is not null (else
   zeroed); null when the block cannot be had. */
KIV_EXPORT atombuf* atombuf_new(long ac, const atom* av);
/* Frees the block; nothing for null (a block that is not a live kernel block is reported). */
KIV_EXPORT void atombuf_free(atombuf* x);
/* 0 for null. */
KIV_EXPORT long atombuf_count(atombuf* x);
/* The binbuf's atoms from the cursor (type-byte index and word offset) to its end; first is
   the index of the first atom copied. Null when the block cannot be had. */
KIV_EXPORT atombuf* atombuf_frombinbuf(binbuf* b, long index, long word, long first);

/* Text */

/* Replaces *x (freed first) by the atoms of the first size bytes of the text in the handle
   text, read with the lexer (flags 0). */
KIV_EXPORT void atombuf_text(atombuf** x, char** text, long size);
/* As atombuf_text with lexer flags. */
KIV_EXPORT void atombuf_text_flags(atombuf** x, char** text, long size, long flags);
/* Writes the atoms as text into the handle h (exactly the text, no terminator) and its length
   into *size; 0, or 1 when the handle cannot grow (it is then 1 byte, *size 0). */
KIV_EXPORT short atombuf_totext(atombuf* x, char** h, long* size);
/* As atombuf_totext with escape flags: 0x01 commas need no escape, 0x02 semicolons need none. */
KIV_EXPORT short atombuf_totext_flags(atombuf* x, char** h, long* size, long flags);

/* Changing. Entered atoms are converted: "$" names become "$" references, names beginning
   with "," or ";" separators, other escaped names lose their escapes. s is not used. */

KIV_EXPORT void atombuf_replace(atombuf** x, symbol* s, long ac, const atom* av);
KIV_EXPORT void atombuf_prepend(atombuf** x, symbol* s, long ac, const atom* av);
KIV_EXPORT void atombuf_append(atombuf** x, symbol* s, long ac, const atom* av);
/* Converts the atoms first .. first + n - 1 in place (first and n both 0: all of them). */
KIV_EXPORT void atombuf_set(atombuf* x, long first, long n);
/* Replaces the atom at index when the index lies within the atombuf. */
KIV_EXPORT void atombuf_subst(atombuf* x, const atom* a, long index);

/* Reading */

/* 0 and the atom at *index (then advanced), or 1 past the end. */
KIV_EXPORT short atombuf_next(atombuf* x, long* index, atom* a);
/* 0 and the first atom, or 1 when empty. */
KIV_EXPORT short atombuf_firstatom(atombuf* x, atom* a);
/* Bit 1: the first atom is "patcher" or "p"; bit 2: a ";" or "," stands before the last place. */
KIV_EXPORT short atombuf_misc(atombuf* x);
/* When the first atom is the symbol s: 0 and a new handle (*h) of the longs after it, *count
   of them; 1 otherwise; -1 when no handle can be had. */
KIV_EXPORT short atombuf_gethandle(long n, const atom* atoms, long*** h, long* count, symbol* s);
/* Writes the first n atoms (at most the count) into out in their saved form: escaped names,
   separators and "$" references as symbols. */
KIV_EXPORT void atombuf_save(atombuf* x, atom* out, long n);

/* Arguments and evaluation */

/* Replaces the argument references made of the marker c and a digit by the arguments
   (atom_replacearg with option d); 1 when any atom was replaced, else 0. */
KIV_EXPORT short atombuf_replaceargs(atombuf* x, long ac, const atom* av, char c, char d);
/* As atombuf_replaceargs with the marker "#". */
KIV_EXPORT short atombuf_replacepoundargs(atombuf* x, long ac, const atom* av);
/* Evaluates the atoms as messages (to target, or to the receivers their first atoms name);
   the given atoms (at most 19) are the "$1" .. arguments. The object returned by the last
   message delivered, or null. */
KIV_EXPORT void* atombuf_eval(atombuf* x, long ac, const atom* av, object* target);

KIV_END_C

#endif
