/* Translation hooks: user-visible texts pass through the installed translation map before
   they are shown. Without a map every text comes back unchanged. */
#ifndef KIV_TRANSLATE_H
#define KIV_TRANSLATE_H

#include "kiv/types.h"

KIV_BEGIN_C

struct _hashtab;

/* Installs the translation map (symbol keys, symbol values), replacing the one before; null
   removes it. The caller keeps ownership. */
void translation_core_map(struct _hashtab* map);

/* Without a map: the very text given. With a map: the translation's name, else the name of
   the interned text (a permanent copy). */
KIV_EXPORT const char* str_tr(const char* text);
/* The translation of s, or s itself; null gives null. */
KIV_EXPORT symbol* symbol_tr(symbol* s);
/* The translation of the interned text, or the interned symbol itself. */
KIV_EXPORT symbol* gensym_tr(const char* text);
/* Formats into the buffer (which must be large enough) with the translated format, as
   vsprintf; returns its result. A translation whose conversions differ from the format's
   (or that holds %n or numbered arguments) is ignored: the format is used as given. */
KIV_EXPORT int sprintf_tr(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

KIV_END_C

#endif
