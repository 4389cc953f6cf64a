/* UTF-8 and UTF-16 text for names that come from the system: conforming to the composed
   normal form (NFC) and converting between the two. Results are kernel blocks that the
   caller frees with sysmem_freeptr. */
#ifndef KIV_UTF_H
#define KIV_UTF_H

#include "kiv/types.h"

KIV_BEGIN_C

/* When the first length bytes of the text hold a byte of 0x80 or more and the whole
   terminated text is UTF-8: *out gets a new block with the text in the composed form and
   *out_size (when given) the block's size, and the result is 1. Otherwise 0, *out untouched. */
KIV_EXPORT long kivstring_conform(const char* text, long length, char** out, long* out_size);
/* count UTF-16 units (0: up to the first 0 unit) as new terminated UTF-8 text in the
   composed form. *out_count gets count for ASCII text, else the size of the block. */
KIV_EXPORT char* UnicodeToUTF8(const unsigned short* text, long count, long* out_count);
/* UTF-8 text as new UTF-16 units ending with a 0 unit; *out_length gets the units before it.
   Bytes that are not UTF-8 become asterisks, with one warning. */
KIV_EXPORT unsigned short* UTF8ToUnicode(const char* text, long* out_length);

KIV_END_C

#endif
