/* Interned names: gensym, the pre-made static symbols and the load context. */
#ifndef KIV_SYMBOL_H
#define KIV_SYMBOL_H

#include "kiv/types.h"
#include "kiv/object.h"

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

/* An object that carries one symbol and two words for its owner's use. */
typedef struct symobject {
    struct object header;
    symbol* sym;
    t_atom_long flags;
    void* thing;
} t_symobject;

/* A new symobject carrying s (the empty symbol when s is null); null when none can be made. */
KIV_EXPORT t_symobject* symobject_new(symbol* s);
/* 1 when the object carries s, else 0 (a linked-list match function). */
KIV_EXPORT t_atom_long symobject_linklist_match(void* o, void* s);
/* Makes the "symobject" class (kernel start-up; also done on the first symobject_new). */
void symobject_initclass(void);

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
