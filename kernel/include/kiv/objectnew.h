/* Creation of objects by class name from atom lists and from other value holders. */
#ifndef KIV_OBJECTNEW_H
#define KIV_OBJECTNEW_H

#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;
struct binbuf;
struct _dictionary;

/* Flag bit of object_new_typed_flags: every atom after a dictionary goes to "stdargs". */
#define OBJECT_NEW_FLAG_ALLSTDARGS 0x1L

/* Creates an object of the named class (null namespace: "nobox") through the creation
   receiver "#N", with the atoms checked against the constructor's types; null when the
   class, its constructor or the receiver is missing, or the constructor makes nothing.
   A dictionary-constructor class (flag 0x4) receives one object atom: its dictionary. */
KIV_EXPORT void* object_new_typed_flags(symbol* name_space, symbol* classname, t_atom_long ac, atom* av,
                                        t_atom_long flags);
/* object_new_typed_flags with flags 0. */
KIV_EXPORT void* object_new_typed(symbol* name_space, symbol* classname, t_atom_long ac, atom* av);
/* Creation with the atoms of the parsed text. */
KIV_EXPORT void* object_new_parse(symbol* name_space, symbol* classname, const char* text);
/* Creation with the atoms of the binbuf. */
KIV_EXPORT void* object_new_binbuf(symbol* name_space, symbol* classname, struct binbuf* b);
/* Creation with the value of another object's attribute. */
KIV_EXPORT void* object_new_attrval(symbol* name_space, symbol* classname, symbol* attrname, void* obj);
/* Creation with another object's "getvalueof" answer. */
KIV_EXPORT void* object_new_objval(symbol* name_space, symbol* classname, void* obj);
/* Creation with the atoms built from the format and the values after it (atom_setformat). */
KIV_EXPORT void* object_new_format(symbol* name_space, symbol* classname, const char* fmt, ...);

/* The dictionary for a dictionary constructor: the dictionary given as the first atom (with
   the class's defaults filled in), else a clone of the patcher's overridden prototype or of
   the class prototype ("#P" added for a patcher); then the remaining atoms through the
   class's "stdargs" method and as attribute arguments. *made_here is 1 when the dictionary
   was made by this call (the caller frees it). Null when there is none. */
KIV_EXPORT struct _dictionary* object_dictionary_fromnewargs(void* patcher, struct kivclass* c, t_atom_long ac,
                                                             atom* av, t_atom_long flags, char* made_here);

/* object_getmethod, but null where that gives its default answer (method_false). */
KIV_EXPORT method my_object_getmethod(void* x, symbol* s);

/* Subclasses: construction through the superclass, super and this calls */

/* Makes the superclass's links of the subclass (made with class_new, not registered yet):
   header kind, flags, obex offset, constructor where it has none, copies of the superclass's
   methods and attributes. Its instances are freed by the superclass's free function too.
   Add the subclass's own methods afterwards. 0. */
KIV_EXPORT t_kiv_err class_subclass(struct kivclass* superclass, struct kivclass* subclass);
/* Runs the constructor of the class's superclass with the eight words so that it allocates
   an instance of the class (or of the subclass being constructed); the object, or null. */
KIV_EXPORT void* class_super_construct_imp(struct kivclass* c, void* p1, void* p2, void* p3, void* p4,
                                           void* p5, void* p6, void* p7, void* p8);
/* As class_super_construct_imp with up to eight pointer-sized arguments. */
KIV_EXPORT void* class_super_construct(struct kivclass* c, ...);
/* Calls the superclass's version (of the class now running on the object) of the method with
   the object and the eight words, with "class_stack" set to the superclass meanwhile; 0 and
   an error when there is none. */
KIV_EXPORT void* object_super_method_imp(void* x, symbol* s, void* p1, void* p2, void* p3, void* p4,
                                         void* p5, void* p6, void* p7, void* p8);
KIV_EXPORT void* object_super_method(void* x, symbol* s, ...);
/* Calls the running class's own method; null and an error when there is none. */
KIV_EXPORT void* object_this_method_imp(void* x, symbol* s, void* p1, void* p2, void* p3, void* p4,
                                        void* p5, void* p6, void* p7, void* p8);
KIV_EXPORT void* object_this_method(void* x, symbol* s, ...);
/* The function object_super_method would call; method_false and an error when none. */
KIV_EXPORT method object_super_getmethod(void* x, symbol* s);
/* Sets the object's thread-specific "class_stack" attribute to the class (made on first use);
   the setter's result, or -1 for a null object. */
KIV_EXPORT t_kiv_err object_class_stack_set(void* x, struct kivclass* c);

KIV_END_C

#endif
