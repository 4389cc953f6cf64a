/* The older way of defining a class: a definition is opened, named, given its methods one
   by one and installed in one step into a class location (a variable of the defining code
   that then holds the class's message list). Definitions nest; the newest is the current
   one. Definitions are made on the main thread only (no lock). */
#ifndef KIV_LEGACY_H
#define KIV_LEGACY_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Opening and naming */

/* Opens a new definition on top of the current one; the constructor entry comes from the
   external loader (or null), the path id and file name name the file the class comes from. */
KIV_EXPORT void c_setup(messlist* constructor_entry, symbol* classname, short path, const char* filename);
/* Names the current definition's class and sets its free function, size and header kind. */
KIV_EXPORT void c_new(symbol* name, method freefn, t_atom_long size, long tiny, long noinlet);
/* Names an external's box class: constructor and its type codes (ending with 0, six at most).
   A menu function refuses the definition ("old user interface objects not supported"). */
KIV_EXPORT void setup(messlist** location, method makefn, method freefn, t_atom_long size, method menufn,
                      short type, ...);

/* Adding methods to the current definition; type codes follow and end with 0 (eight at most) */

KIV_EXPORT void c_addmess(method fn, symbol* selector, short type, ...);
KIV_EXPORT void addmess(method fn, const char* selector, short type, ...);
KIV_EXPORT void addbang(method fn);
/* "int" with one long. */
KIV_EXPORT void addint(method fn);
/* "float" with one float. */
KIV_EXPORT void addfloat(method fn);
/* "in1".."in9" with one long; n outside 1..9 posts "inlet method out of range" and uses "in1". */
KIV_EXPORT void addinx(method fn, short n);
/* "ft1".."ft9" with one float; the same range rule. */
KIV_EXPORT void addftx(method fn, short n);

/* Installing and making instances */

/* Builds, registers and closes the current definition; the message list goes to the location
   (null: the location given to setup, else only aliases are registered). */
KIV_EXPORT void c_install(messlist** location);
/* An instance of the class at the location, installing the class with the definition
   function first when the location is still empty. */
KIV_EXPORT void* obj_new(messlist** location, void (*definition)(long));
/* As obj_new for a box class. */
KIV_EXPORT void* box_obj_new(messlist** location, void (*definition)(long));
/* An instance of the class whose message list is given. */
KIV_EXPORT void* c_newobject(messlist* list);
/* As c_newobject; a null list makes an empty class first. */
KIV_EXPORT void* newobject(messlist* list);
/* Sends the class name with the atoms to the creation receiver "#N": the new object, or null. */
KIV_EXPORT void* newinstance(symbol* classname, t_atom_long ac, atom* av);
/* Adds the file name, less the external suffix, to the current definition's aliases when it
   differs from the class name. */
KIV_EXPORT void check_alias(const char* filename, const char* classname);

KIV_END_C

#endif
