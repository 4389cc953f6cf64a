/* Character sets: conversion between UTF-8 and the other named encodings, guessing the
   encoding of a text, and byte-level UTF-8 counting and stepping. Encoding names are the
   symbols "utf-8", "utf-16", "utf-16be", "utf-16le", "iso-8859-1", "us-ascii",
   "macroman", "ms-ansi" and "shift_jis" (case matters); "binary" is only ever a guess.
   Every text block returned is a kernel block that the caller frees with sysmem_freeptr. */
#ifndef KIV_CHARSET_H
#define KIV_CHARSET_H

#include "kiv/types.h"

KIV_BEGIN_C

/* A converter from one encoding to another (class "charset_converter" in "nobox"). */
typedef struct _charset_converter t_charset_converter;

/* Makes the encoding names and the converter class; 0. Called once at kernel start-up. */
t_kiv_err charset_init(void);

/* A converter between the two encodings, or null (reported) for a missing or unknown name
   or a converter that cannot be opened. Freed with object_free. */
t_charset_converter* charset_converter_new(symbol* source, symbol* destination);
/* The class destructor: closes the converter's handles. */
void charset_converter_free(t_charset_converter* x);
/* Converts n input bytes into a new block (*out) of *outlen bytes (no terminator counted).
   0; -1 for missing arguments or a failed conversion; -4 when memory runs out. */
t_kiv_err charset_converter_convert(t_charset_converter* x, const char* in, long n, char** out, long* outlen);

/* Converts n bytes from the source encoding into a new terminated block; *outlen counts the
   text and its terminator (0 for an empty result). 0 or an error code. */
KIV_EXPORT t_kiv_err charset_convert(symbol* source, const char* in, long n, symbol* destination, char** out,
                                     long* outlen);

/* UTF-8 text (n < 0: up to and with its terminator) as a new Mac Roman block, or null. */
char* charset_utf8tomacroman(const char* text, long n, long* outlen);
/* The symbol of the UTF-8 form of a Mac Roman name; a 7-bit name, or one that cannot be
   converted, comes back unchanged. */
symbol* charset_macromantoutf8_sym(symbol* s);

/* UTF-8 text as a new block of UTF-16 code units ending with a 0 unit; *count gets the
   number of units. Bytes that are not UTF-8 become asterisks (with a warning). */
KIV_EXPORT unsigned short* charset_utf8tounicode(const char* text, long* count);
/* count UTF-16 units (0: up to the first 0 unit) as a new terminated UTF-8 block in the
   composed normal form; *outlen gets its length in bytes. Null when it cannot be made. */
KIV_EXPORT char* charset_unicodetoutf8(const unsigned short* units, long count, long* outlen);

/* The likely encoding of the bytes (n < 0: up to the terminator): "utf-8", "utf-16be",
   "utf-16le", "binary" or "macroman". *ascii (when given) as for charset_isvalidutf8. */
symbol* charset_whichencoding(const char* bytes, long n, long* ascii);
/* 1 when the bytes (n < 0: up to the terminator) are UTF-8, else 0: overlong forms, UTF-16
   surrogates (U+D800 to U+DFFF) and code points above U+10FFFF are not. *ascii (when given)
   is 1 when no byte of 0x80 or more was met. A zero byte is allowed only as the last counted. */
KIV_EXPORT long charset_isvalidutf8(const char* bytes, long n, long* ascii);

/* Characters before the terminator; *bytes (when given) gets the bytes walked. Counting
   stops at a stray continuation byte. */
KIV_EXPORT long charset_utf8_count(const char* text, long* bytes);
/* Bytes of the character whose lead byte is at p; 0 for null, the terminator or a
   continuation byte. */
KIV_EXPORT long charset_utf8_char_bytelength(const char* p);
/* The character n characters after (n < 0: before) text, and the signed byte distance in
   *offset; null (offset 0) when a continuation byte is met as a lead going forward.
   Forward stepping stops at the terminator. Each step back goes to the nearest byte before
   it that is not a continuation byte (10xxxxxx), however far: the caller guarantees that
   such a byte lies before text for every one of the -n steps. For text of unknown content
   use charset_utf8_offset_within. */
KIV_EXPORT const char* charset_utf8_offset(const char* text, long n, long* offset);
/* As charset_utf8_offset for text inside the text that begins at start: stepping back stops
   at start. Null (offset 0) when start is null or lies after text. */
const char* charset_utf8_offset_within(const char* start, const char* text, long n, long* offset);
/* Percent-encodes text into out (room for three bytes per byte plus one); 0, or -1. */
KIV_EXPORT t_kiv_err charset_urlencode(const char* text, char* out);
/* 1 for the codes 9 to 13 and 32, else 0. */
KIV_EXPORT long charset_isspace(long c);

KIV_END_C

#endif
