/* Typed method calls whose argument atoms are built from other representations: text, a
   binbuf, an attribute's value, an object's value, a format and values, one plain value or an
   array of plain values. The object_method_ forms dispatch by selector (object_method_typed);
   the call_method_ forms call the given typed method function directly with
   (object, selector, count, atoms, result atom) and answer -2 for a null function.
   Every form answers the call's error code; rv may be null. */
#ifndef KIV_METHODFORMS_H
#define KIV_METHODFORMS_H

#include "kiv/types.h"

KIV_BEGIN_C

struct binbuf;

/* The atoms of the text (atom_setparse); empty text calls with no atoms. */
KIV_EXPORT t_kiv_err object_method_parse(void* x, symbol* s, const char* text, atom* rv);
/* The binbuf's atoms. */
KIV_EXPORT t_kiv_err object_method_binbuf(void* x, symbol* s, struct binbuf* b, atom* rv);
/* The source object's value of the attribute. */
KIV_EXPORT t_kiv_err object_method_attrval(void* x, symbol* s, symbol* attrname, void* source, atom* rv);
/* The source object's answer to "getvalueof". */
KIV_EXPORT t_kiv_err object_method_objval(void* x, symbol* s, void* source, atom* rv);
/* The atoms atom_setformat builds from the format and the values. */
KIV_EXPORT t_kiv_err object_method_format(void* x, symbol* s, atom* rv, const char* fmt, ...);
KIV_EXPORT t_kiv_err object_method_char(void* x, symbol* s, unsigned char v, atom* rv);
KIV_EXPORT t_kiv_err object_method_long(void* x, symbol* s, t_atom_long v, atom* rv);
/* Passes the float widened to double. */
KIV_EXPORT t_kiv_err object_method_float(void* x, symbol* s, float v, atom* rv);
KIV_EXPORT t_kiv_err object_method_double(void* x, symbol* s, double v, atom* rv);
KIV_EXPORT t_kiv_err object_method_sym(void* x, symbol* s, symbol* v, atom* rv);
KIV_EXPORT t_kiv_err object_method_obj(void* x, symbol* s, void* v, atom* rv);
/* Array forms: count atoms of the form's type (a stack buffer up to 2,048 atoms, a heap block
   beyond; -4 when that block cannot be had); a count of 0 or less passes no atoms. */
KIV_EXPORT t_kiv_err object_method_char_array(void* x, symbol* s, long count, const unsigned char* vals, atom* rv);
KIV_EXPORT t_kiv_err object_method_long_array(void* x, symbol* s, long count, const t_atom_long* vals, atom* rv);
KIV_EXPORT t_kiv_err object_method_float_array(void* x, symbol* s, long count, const float* vals, atom* rv);
KIV_EXPORT t_kiv_err object_method_double_array(void* x, symbol* s, long count, const double* vals, atom* rv);
KIV_EXPORT t_kiv_err object_method_sym_array(void* x, symbol* s, long count, symbol* const* vals, atom* rv);
KIV_EXPORT t_kiv_err object_method_obj_array(void* x, symbol* s, long count, void* const* vals, atom* rv);

/* The same with a typed method function (x, s, ac, av, rv) called directly. */
KIV_EXPORT t_kiv_err call_method_typed(method fn, void* x, symbol* s, long ac, atom* av, atom* rv);
KIV_EXPORT t_kiv_err call_method_parse(method fn, void* x, symbol* s, const char* text, atom* rv);
KIV_EXPORT t_kiv_err call_method_binbuf(method fn, void* x, symbol* s, struct binbuf* b, atom* rv);
KIV_EXPORT t_kiv_err call_method_attrval(method fn, void* x, symbol* s, symbol* attrname, void* source,
                                         atom* rv);
KIV_EXPORT t_kiv_err call_method_objval(method fn, void* x, symbol* s, void* source, atom* rv);
KIV_EXPORT t_kiv_err call_method_format(method fn, void* x, symbol* s, atom* rv, const char* fmt, ...);
KIV_EXPORT t_kiv_err call_method_char(method fn, void* x, symbol* s, unsigned char v, atom* rv);
KIV_EXPORT t_kiv_err call_method_long(method fn, void* x, symbol* s, t_atom_long v, atom* rv);
KIV_EXPORT t_kiv_err call_method_float(method fn, void* x, symbol* s, float v, atom* rv);
KIV_EXPORT t_kiv_err call_method_double(method fn, void* x, symbol* s, double v, atom* rv);
KIV_EXPORT t_kiv_err call_method_sym(method fn, void* x, symbol* s, symbol* v, atom* rv);
KIV_EXPORT t_kiv_err call_method_obj(method fn, void* x, symbol* s, void* v, atom* rv);
KIV_EXPORT t_kiv_err call_method_char_array(method fn, void* x, symbol* s, long count,
                                            const unsigned char* vals, atom* rv);
KIV_EXPORT t_kiv_err call_method_long_array(method fn, void* x, symbol* s, long count, const t_atom_long* vals,
                                            atom* rv);
KIV_EXPORT t_kiv_err call_method_float_array(method fn, void* x, symbol* s, long count, const float* vals,
                                             atom* rv);
KIV_EXPORT t_kiv_err call_method_double_array(method fn, void* x, symbol* s, long count, const double* vals,
                                              atom* rv);
KIV_EXPORT t_kiv_err call_method_sym_array(method fn, void* x, symbol* s, long count, symbol* const* vals,
                                           atom* rv);
KIV_EXPORT t_kiv_err call_method_obj_array(method fn, void* x, symbol* s, long count, void* const* vals,
                                           atom* rv);

/* Calls on x the method held by the attribute's "typedfun" attribute-attribute with the atoms:
   gimme-like methods directly, declared types through typedmess_fun, type 9 and 14 not at all.
   0 (the method's result is not passed on); -2 for a null attribute; 0 after posting
   "attr_typedfun_set: no method object" when there is no method object. */
KIV_EXPORT t_kiv_err attr_typedfun_set(void* x, void* attr, long ac, atom* av);

KIV_END_C

#endif
