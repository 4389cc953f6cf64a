/* The expression language for externals: compile a text of atoms once, then evaluate it with
   up to nine variables. */
#ifndef KIV_EXPR_H
#define KIV_EXPR_H

#include "kiv/kernel.h"

KIV_BEGIN_C

/* Compiles the text of the atoms into a new expression record (an object of class "expr",
   freed with object_free). Fills the type of each of the nine atoms of types with the kind of
   variable 1 to 9: 0 unused, 1 integer, 2 float, 3 symbol, 4 signal. Null when the text does
   not compile (posted). */
KIV_EXPORT void* expr_new(long argc, atom* argv, atom* types);

/* Loads variable i from atom i (when its type fits the variable), evaluates and stores the
   result in *result. 1 on success, 0 on failure. */
KIV_EXPORT short expr_eval(void* x, long argc, atom* argv, atom* result);

KIV_END_C

#endif
