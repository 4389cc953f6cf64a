/* Atoms: one typed value of a message, and lists of them. */
#ifndef KIV_ATOM_H
#define KIV_ATOM_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Setters: store the type and the word; 0, or -2 (nothing stored) for a null atom. */
KIV_EXPORT t_kiv_err atom_setlong(atom* a, t_atom_long value);
KIV_EXPORT t_kiv_err atom_setfloat(atom* a, double value);
KIV_EXPORT t_kiv_err atom_setsym(atom* a, symbol* s);
KIV_EXPORT t_kiv_err atom_setobj(atom* a, void* o);

/* The type code; 0 for a null atom. */
KIV_EXPORT long atom_gettype(const atom* a);
/* A float is cut toward zero (saturating, NaN 0); a symbol is read as a leading decimal integer
   ("%s: bad number" warning and 0 when none); other types and null give 0. */
KIV_EXPORT t_atom_long atom_getlong(const atom* a);
/* A symbol is read as a leading single-precision number, then widened (warning and 0 when none);
   objects, other types and null give 0. */
KIV_EXPORT double atom_getfloat(const atom* a);
/* The symbol; a string object gives the symbol of its text; anything else the empty symbol. */
KIV_EXPORT symbol* atom_getsym(const atom* a);
/* The object of an object atom, else null. */
KIV_EXPORT void* atom_getobj(const atom* a);
/* A long clamped to 0..255, or a float times 255 cut toward zero and clamped; else 0. */
KIV_EXPORT t_atom_long atom_getcharfix(const atom* a);

/* 1 when the atom holds a valid object of class "string", "dictionary" or "atomarray". */
KIV_EXPORT long atomisstring(const atom* a);
KIV_EXPORT long atomisdictionary(const atom* a);
KIV_EXPORT long atomisatomarray(const atom* a);

/* Long and long: same value; long and float: the float cut toward zero is the long and its
   fractional part is below 0.001; float and float: numerically equal; symbols: the same symbol.
   Anything else (objects included) is unequal. Neither atom may be null. */
KIV_EXPORT long atom_equal(const atom* a, const atom* b);

/* Argument readers: store atom index (from 0) converted as the getters do and return 0; -1,
   storing nothing, when index is outside 0..count-1 or out or argv is null. */
KIV_EXPORT t_kiv_err atom_arg_getlong(t_atom_long* out, long index, long count, const atom* argv);
/* Stores the value in single precision. */
KIV_EXPORT t_kiv_err atom_arg_getfloat(float* out, long index, long count, const atom* argv);
KIV_EXPORT t_kiv_err atom_arg_getdouble(double* out, long index, long count, const atom* argv);
KIV_EXPORT t_kiv_err atom_arg_getsym(symbol** out, long index, long count, const atom* argv);

/* Room for one atom. With *count and *array both set the caller's storage is used (*allocated 0);
   else a new kernel block of one atom (*count 1, *allocated 1), or -4 with *array null.
   allocated may be null. */
KIV_EXPORT t_kiv_err atom_alloc(long* count, atom** array, char* allocated);
/* Room for n atoms. Caller's storage (*count and *array set): -1 when *count is below n, leaving
   both alone, else *count becomes n. Otherwise a new block of n atoms (*count n, *allocated 1);
   -4 with *array null when n is not above 0 or memory runs out. */
KIV_EXPORT t_kiv_err atom_alloc_array(long n, long* count, atom** array, char* allocated);

/* The array to use for needed atoms: local when it is large enough (or needed is not above 0),
   else a new kernel block (null when memory runs out). */
KIV_EXPORT atom* atom_dynamic_start(const atom* local, long localcount, long needed);
/* Frees what atom_dynamic_start gave, unless it is local or null. */
KIV_EXPORT void atom_dynamic_end(const atom* local, atom* used);

/* Parses text into atoms. With no caller array (*count 0 or *array null) a new block sized for
   every atom of the text (at most 1,048,576) is made; else at most *count atoms are stored into
   *array. *count receives the number stored. Always 0. */
KIV_EXPORT t_kiv_err atom_setparse(long* count, atom** array, const char* text);

/* Appends src to the text in dst, a buffer of size bytes, always terminated; returns dst, or
   null when size is not above 0 or dst leaves no room. */
KIV_EXPORT char* strncat_zero(char* dst, const char* src, long size);

KIV_END_C

#endif
