/* Compressed patcher text: bytes deflated (zlib, level 9) and written as printable text
   between marker lines, or as one word without them (headless). */
#ifndef KIV_COMPRESSION_H
#define KIV_COMPRESSION_H

#include "kiv/types.h"
#include "kiv/sysmem.h"

KIV_BEGIN_C

/* Replaces the handle's contents with the marked text of the bytes (lines ended by carriage
   returns), NUL-terminated. 0; -1 for a null handle or when memory runs out. */
t_kiv_err compression_compressjson(const char* bytes, t_atom_long length, t_handle handle);
/* As compression_compressjson, the payload alone on one line. */
KIV_EXPORT t_kiv_err compression_compressjson_headless(const char* bytes, t_atom_long length, t_handle handle);
/* Decodes and inflates the payload after the begin marker into the handle (NUL-terminated).
   0; -1 without a begin marker, for an empty or malformed payload header, when the inflated
   text would pass the size limit, or when memory runs out (the handle is then left as it was). */
t_kiv_err compression_decompressjson(const char* text, t_atom_long length, t_handle handle);
/* As compression_decompressjson for headless text (at most length bytes, up to a NUL). */
KIV_EXPORT t_kiv_err compression_decompressjson_headless(const char* text, t_atom_long length, t_handle handle);
/* 1 when the begin marker starts below length - 38, else 0. */
long compression_istextcompressedjson(const char* text, t_atom_long length);

/* The largest inflated text, in bytes. */
#define COMPRESSION_MAX_INFLATED (512L * 1024 * 1024)

KIV_END_C

#endif
