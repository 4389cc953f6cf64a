/* Binary data in dictionaries: bytes stored under a key as an atom array of the byte count, a
   type tag and a string object holding the bytes in the 64-character text encoding. */
#ifndef KIV_BINARYDATA_H
#define KIV_BINARYDATA_H

#include "kiv/types.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"

KIV_BEGIN_C

/* Stores n bytes under the key (replacing its value). 0; -1 for null arguments, a negative
   count, or when memory runs out. */
KIV_EXPORT t_kiv_err binarydata_appendtodictionary(const void* bytes, t_atom_long n, symbol* key, symbol* type,
                                                   t_dictionary* d);
/* Decodes such a value: 0 with a new block of *n bytes (sysmem_freeptr) and the tag; -1 (and
   the outputs cleared) for null arguments, fewer than three atoms, a count of 0 or less or
   larger than the text can carry, no string object, or a character outside the alphabet. */
KIV_EXPORT t_kiv_err atomarray_decodebinarydata(t_atomarray* x, char** bytes, t_atom_long* n, symbol** type);
/* Builds the decoding table (already built at compile time: nothing to do). */
void atomarray_initdecodingtable(void);

KIV_END_C

#endif
