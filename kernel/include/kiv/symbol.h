/* Interned names: gensym, the pre-made static symbols and the load context. */
#ifndef KIV_SYMBOL_H
#define KIV_SYMBOL_H

#include "kiv/types.h"

KIV_BEGIN_C

/* The unique symbol of a text, made on first use; any thread; null only when memory runs out.
   Texts longer than 32,767 characters are cut to that length. */
KIV_EXPORT symbol* gensym(const char* text);

/* Sorts the symbols by name, byte order (upper case before lower case). 0. */
KIV_EXPORT long symbolarray_sort(long count, symbol** array);

/* Sets the three digits that replace a leading "---" (|n| mod 1000); the receiver is ignored. */
KIV_EXPORT void utils_setcontext(void* receiver, long n);
/* Switches the "---" rewrite on (flag non-zero) or off; returns the previous state (0 or 1). */
KIV_EXPORT short utils_usecontext(short flag);
/* The context number, 0 to 999. */
KIV_EXPORT long utils_getcontextnumber(void);
/* 1 when the "---" rewrite is on, else 0. */
KIV_EXPORT short utils_contextinuse(void);

/* Pointers to static symbols; ps_ is the empty name. */
KIV_EXPORT extern symbol* ps_;
KIV_EXPORT extern symbol* ps_int;
KIV_EXPORT extern symbol* ps_bang;
KIV_EXPORT extern symbol* ps_float;
KIV_EXPORT extern symbol* ps_list;
KIV_EXPORT extern symbol* ps_set;
KIV_EXPORT extern symbol* ps_in1;
KIV_EXPORT extern symbol* ps_in2;
KIV_EXPORT extern symbol* ps_ft1;
KIV_EXPORT extern symbol* ps_ft2;
KIV_EXPORT extern symbol* ps_assist;
KIV_EXPORT extern symbol* ps_anything;
KIV_EXPORT extern symbol* ps_dblclick;
KIV_EXPORT extern symbol* ps_click;
KIV_EXPORT extern symbol* ps_enable;
KIV_EXPORT extern symbol* ps_update;
KIV_EXPORT extern symbol* ps_symbol;
KIV_EXPORT extern symbol* ps_monitor;

KIV_END_C

#endif
