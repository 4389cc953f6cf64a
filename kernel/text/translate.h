// Translation inside the kernel: bounded formatting and the conversion check of formats.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include "kiv/translate.h"

KIV_BEGIN_C

// As sprintf_tr into a buffer of `size` bytes (vsnprintf: the text is cut to fit).
int snprintf_tr(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

KIV_END_C

KIV_BEGIN_C

/* Translation files. Both readers decode the text as UTF-8 (one character per byte when it is
   not valid UTF-8) and store each entry in the map, a later entry replacing an earlier one.
   Quoted pairs: "source" "translation" ..., read up to the first incomplete entry.
   Comma-separated: one line per entry, first field the source, last stored field the
   translation; a CR before the LF is not part of the line. */
void translation_processfile(const char* text, struct _hashtab* map);
void translation_processcsvfile(const char* text, struct _hashtab* map);
/* Reads the file whole into the files' map (made and installed on first use): a name holding
   ".csv" as comma-separated lines, any other as quoted pairs. -1 when it cannot be opened. */
t_kiv_err translation_appendfile(const char* filename);
/* Removes and frees the files' map. */
void translation_freefiles(void);

KIV_END_C

namespace kiv::symbols {

// The format to use for `format` under the installed map: the translation when there is one
// and translation_formats_match accepts it, else the format itself (interned when a map is
// installed).
const char* translated_format(const char* format);

// Whether a translated printf format may stand in for the original: both parse, neither
// uses numbered arguments ("%1$d") or %n, and their conversions (with '*' widths and
// precisions, length modifiers and conversion characters) are the same, in the same order.
// Flags, widths, precisions and the text around the conversions may differ.
bool translation_formats_match(const char* original, const char* translated);

}  // namespace kiv::symbols
