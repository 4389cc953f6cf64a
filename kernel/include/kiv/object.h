/* Objects: the header every instance starts with, message-list entries, and the life of
   an object (allocation, creation by class name, reference counts, copying, freeing). */
#ifndef KIV_OBJECT_H
#define KIV_OBJECT_H

#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;

/* An object is valid while its header carries this magic. */
#define KIV_OBJECT_MAGIC 0x68CEBD9BULL

/* One entry of a class's message list (24 bytes). A null selector ends a list. */
typedef struct messlist {
    symbol* selector;
    void* (*method)(void*, ...);
    /* Argument-type codes (atomtype_*), at most seven, always followed by 0. */
    char types[8];
} messlist;

/* The header at the start of every instance (32 bytes). */
struct object {
    /* Entry 1 of the class's message list; the entry before it names the class. */
    messlist* message_list;
    t_atom_ulong magic;
    /* Inlet list; absent in instances of tiny classes. */
    void* inlets;
    /* Outlet list; absent in instances of tiny classes. */
    void* outlets;
};

/* The header of an instance of a tiny class (16 bytes): no inlet and outlet words. */
typedef struct object_tiny {
    messlist* message_list;
    t_atom_ulong magic;
} object_tiny;

/* A method wrapped as an object (class "method_object", 56 bytes). */
typedef struct method_object {
    struct object header;
    messlist entry;
} method_object;

/* Allocation and creation */

/* A new instance of the class with its header filled (zeroed unless the class says not), or null. */
KIV_EXPORT void* object_alloc(struct kivclass* c);
/* Finds the class by name in the namespace (null: "nobox") and calls its constructor with the
   eight argument words; null when the class or its constructor is missing. */
KIV_EXPORT void* object_new_imp(symbol* name_space, symbol* classname, void* p1, void* p2, void* p3,
                                void* p4, void* p5, void* p6, void* p7, void* p8);
/* As object_new_imp with up to eight pointer-sized arguments; positions left out carry no
   defined value and the constructor reads only those it declares. */
KIV_EXPORT void* object_new(symbol* name_space, symbol* classname, ...);

/* Freeing and reference counts */

/* Drops one reference and tears the object down when none is left. */
KIV_EXPORT void freeobject(void* x);
/* -2 for null, a first word of 0, or a pointer that is not a live object; else freeobject and 0. */
KIV_EXPORT t_kiv_err object_free(void* x);
/* freeobject; returns null. */
KIV_EXPORT void* object_release(void* x);
/* Adds one reference (making the obex when missing); -1 when the object has no obex. */
KIV_EXPORT t_kiv_err object_retain(void* x);
/* The number of freeobject calls running their teardown now, on any thread. */
KIV_EXPORT t_atom_long within_freeobject(void);

/* Copying and values */

/* Sends the object "object_clone" and returns the answer. */
KIV_EXPORT void* object_clone(void* x);
/* The default "object_clone": a copy of the instance with its own obex and no inlets or outlets. */
KIV_EXPORT void* object_clone_generic(void* x);
/* Whether the class (or the object's class) answers "object_clone". */
KIV_EXPORT t_atom_long class_clonable(struct kivclass* c);
KIV_EXPORT t_atom_long object_clonable(void* x);
/* Sends "getvalueof" with the two out pointers; -2 when either is null. */
KIV_EXPORT t_kiv_err object_getvalueof(void* x, t_atom_long* ac, atom** av);
/* Sends "setvalueof", then notifies clients "setvalueof"; -2 for a zero count or null atoms. */
KIV_EXPORT t_kiv_err object_setvalueof(void* x, t_atom_long ac, atom* av);
/* "getvalueof_ext" with the extra argument when answered, else "getvalueof". */
KIV_EXPORT t_kiv_err object_getvalueof_ext(void* x, t_atom_long* ac, atom** av, void* extra);
/* "setvalueof_ext" with the extra argument when answered, else "setvalueof"; then notifies. */
KIV_EXPORT t_kiv_err object_setvalueof_ext(void* x, t_atom_long ac, atom* av, void* extra);
/* The default "getvalueof": one symbol "object (<class name>)"; allocates the atom when
   *ac is 0 or *av is null; -2 for a null out pointer. */
KIV_EXPORT t_kiv_err object_getvalueof_default(void* x, t_atom_long* ac, atom** av);

/* The dictionary passed as the first atom of a list (an object atom of class "dictionary"),
   else null. */
KIV_EXPORT void* object_dictionaryarg(t_atom_long ac, atom* av);

/* Class and validity */

/* The object's class; null for null. */
KIV_EXPORT struct kivclass* object_class(void* x);
/* The class name, or the empty symbol. */
KIV_EXPORT symbol* object_classname(void* x);
/* 0 for a null name; else whether the class name (empty symbol for no class) is that name. */
KIV_EXPORT t_atom_long object_classname_compare(void* x, symbol* name);
/* 1 for null or a wrong magic, else 0. */
KIV_EXPORT t_atom_long object_isnogood(void* x);
/* Does nothing. */
KIV_EXPORT void object_zero(void* x);

/* Untyped calls (the least form of dispatch: the object's own method, then its class's) */

/* Calls the method that answers the selector with the object and the eight words; 0 when
   nothing answers. "free" frees the object. */
KIV_EXPORT void* object_method_imp(void* x, symbol* s, void* p1, void* p2, void* p3, void* p4,
                                   void* p5, void* p6, void* p7, void* p8);
/* As object_method_imp with up to eight pointer-sized arguments. */
KIV_EXPORT void* object_method(void* x, symbol* s, ...);

/* Notifications */

/* Tells the object's clients that it changed (message and data); 0. */
KIV_EXPORT t_kiv_err object_notify(void* x, symbol* s, void* data);

/* Method functions that answer 1 and 0. */
KIV_EXPORT void* method_true(void* x);
KIV_EXPORT void* method_false(void* x);

KIV_END_C

#endif
