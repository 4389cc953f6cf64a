/* Moving values between atom lists and plain arrays, printf-like argument lists and other
   value holders (binbufs, attributes, object values).

   Atom lists that these functions fill follow one rule: when *count and *array are both set
   on entry the caller's storage is used and *count is its capacity; otherwise a new kernel
   block is handed out, which the caller frees with sysmem_freeptr. */
#ifndef KIV_ATOMFORMAT_H
#define KIV_ATOMFORMAT_H

#include <stdarg.h>

#include "kiv/types.h"

KIV_BEGIN_C

struct binbuf;

/* Typed array copies: min(ac, count) elements, element i to element i, when both arrays are
   set and both counts are above 0. Setters answer -1 when count exceeds ac, getters when count
   is below ac, else 0 (from the counts alone, also when a null pointer stopped the copy). */

/* Values 0..255 as longs; back: atom_getlong, low 8 bits. */
KIV_EXPORT t_kiv_err atom_setchar_array(long ac, atom* av, long count, const unsigned char* vals);
KIV_EXPORT t_kiv_err atom_getchar_array(long ac, const atom* av, long count, unsigned char* vals);
KIV_EXPORT t_kiv_err atom_setlong_array(long ac, atom* av, long count, const t_atom_long* vals);
KIV_EXPORT t_kiv_err atom_getlong_array(long ac, const atom* av, long count, t_atom_long* vals);
/* Single-precision values widened to float atoms; back: atom_getfloat in single precision. */
KIV_EXPORT t_kiv_err atom_setfloat_array(long ac, atom* av, long count, const float* vals);
KIV_EXPORT t_kiv_err atom_getfloat_array(long ac, const atom* av, long count, float* vals);
KIV_EXPORT t_kiv_err atom_setdouble_array(long ac, atom* av, long count, const double* vals);
KIV_EXPORT t_kiv_err atom_getdouble_array(long ac, const atom* av, long count, double* vals);
KIV_EXPORT t_kiv_err atom_setsym_array(long ac, atom* av, long count, symbol* const* vals);
KIV_EXPORT t_kiv_err atom_getsym_array(long ac, const atom* av, long count, symbol** vals);
/* Back: the object of an object atom, null for any other. */
KIV_EXPORT t_kiv_err atom_setobj_array(long ac, atom* av, long count, void* const* vals);
KIV_EXPORT t_kiv_err atom_getobj_array(long ac, const atom* av, long count, void** vals);
KIV_EXPORT t_kiv_err atom_setatom_array(long ac, atom* av, long count, const atom* vals);
KIV_EXPORT t_kiv_err atom_getatom_array(long ac, const atom* av, long count, atom* vals);

/* Builds atoms from a format of one-letter codes and the values after it; characters that are
   not codes are skipped. Codes: c l (32-bit int), x (64-bit int), d f (double), s (symbol),
   z (text, "<NULL>" for null), o (object), a (atom pointer, long 0 for null), A C X L D F S O Z
   (count, then array of atoms, bytes, 64-bit ints, 64-bit ints, doubles, floats, symbols,
   objects, texts), b (binbuf), p (text parsed), v (object's "getvalueof"),
   @ (attribute name, then object). Without caller storage at most 2,048 atoms are made and an
   exact block handed out (*array left alone when none was made). 0, or -4 with *array null and
   *count 0 when the block cannot be had. A negative caller count: *count 0, nothing written. */
KIV_EXPORT t_kiv_err atom_setformat(long* ac, atom** av, const char* fmt, ...);
t_kiv_err atom_setformat_va(long* ac, atom** av, const char* fmt, va_list args);

/* Stores atoms into the variables the pointers after the format point at. Codes: a c l x d f
   o s z (one atom each) and A C L X D F O S Z (count, then array). A null pointer stores
   nothing but consumes its atoms. Stops at the end of the atoms. Always 0. */
KIV_EXPORT t_kiv_err atom_getformat(long ac, atom* av, const char* fmt, ...);
t_kiv_err atom_getformat_va(long ac, atom* av, const char* fmt, va_list args);

/* The binbuf's atoms (separators included). With caller storage at most *count atoms are
   stored. 0 (also for null count or array: nothing done); -1 with *array null and *count 0
   when a new block cannot be had. */
KIV_EXPORT t_kiv_err atom_setbinbuf(long* ac, atom** av, struct binbuf* b);
/* The object's value of the attribute, as object_attr_getvalueof reads it. */
KIV_EXPORT t_kiv_err atom_setattrval(long* ac, atom** av, symbol* attrname, void* obj);
/* The object's answer to "getvalueof"; -2 when ac or av is null. */
KIV_EXPORT t_kiv_err atom_setobjval(long* ac, atom** av, void* obj);

KIV_END_C

#endif
