/* Fonts and box arguments of the older text form: the table between legacy font numbers and
   font names, the standard arguments of a legacy box turned into box dictionary entries, and
   the re-decoding of text that came from a legacy 8-bit encoding. */
#ifndef KIV_JLEGACYFONTS_H
#define KIV_JLEGACYFONTS_H

#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _dictionary;

/* Builds the tables once. */
KIV_EXPORT void fontinfo_init(void);
/* Enters a further font in both tables (building them first when needed). */
KIV_EXPORT void fontinfo_add(void* ignored, short number, symbol* name);
/* The size times the import font scale (which stays 1). */
KIV_EXPORT double fontinfo_getsize(short size);
/* The font name of the number; "Arial" for a number the table lacks. */
KIV_EXPORT symbol* fontinfo_getname(short number);
/* The number of the name (any letter case), or -1. */
KIV_EXPORT short fontinfo_getnumber(symbol* name);
KIV_EXPORT short fontinfo_getencoding(void);
KIV_EXPORT short fontinfo_prefcheckencoding(void);
KIV_EXPORT short fontinfo_makefile(void);
KIV_EXPORT short fontinfo_makecode(void);

/* Status of a conversion that had to use substitute characters (the output is kept). */
enum { FONTINFO_FALLBACK_USED = -8783, FONTINFO_UNSUPPORTED_ENCODING = -8738 };

/* Converts length bytes in the legacy text encoding (a legacy encoding number) to UTF-8 in a
   new terminated kernel block (*result, freed with sysmem_freeptr). 0, FONTINFO_FALLBACK_USED,
   or another status after posting "error %ld converting text" on the object (no result). */
KIV_EXPORT long fontinfo_convert(void* x, const char* text, long length, long encoding, char** result);
/* The handle's UTF-8 text was decoded as Mac Roman: decodes its bytes again in the encoding.
   The handle is unchanged on any failure. */
KIV_EXPORT void fontinfo_reconverthandle(void* x, char** handle, long encoding);

/* Fills a box dictionary (holding "#P", the patcher) from a legacy box's x, y, width, font
   word (size in the low 16 bits, font number above) and text. 0. */
KIV_EXPORT t_kiv_err jnewobj_stdargs(struct _dictionary* d, symbol* kind, t_atom_long argc, atom* argv);

KIV_END_C

#endif
