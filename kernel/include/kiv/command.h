/* Per-class commands with handlers and enablers, transforms on method objects, and the
   lists of an object's user-visible attributes with hiding and freezing. */
#ifndef KIV_COMMAND_H
#define KIV_COMMAND_H

#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;
struct _linklist;

/* A command's handler: handler(object, name, a, b, c). */
typedef void* (*command_handler_fn)(void* x, symbol* name, void* a, void* b, void* c);
/* A command's enabler: non-zero when the command is enabled for the object. */
typedef t_atom_long (*command_enabler_fn)(void* x, symbol* name);

/* Adds the message `name` (type gimmeback; the message method when given, else the handler)
   and keeps the handler and the optional enabler under the name. 0; -2 for a null class or
   name. */
t_kiv_err class_addcommand(struct kivclass* c, method handler, method enabler, method message,
                           const char* name);
/* The class's handler / enabler for the name: 0 and the function, else -1. */
t_kiv_err object_getcommand(void* x, symbol* name, method* fn);
t_kiv_err object_getenabler(void* x, symbol* name, method* fn);
/* Runs the command's handler; its result, 0 when there is none. */
void* object_handlecommand(void* x, symbol* name, void* a, void* b, void* c);
/* The enabler's answer; 0 when there is none. */
t_atom_long object_commandenabled(void* x, symbol* name);

/* Adds the method (object_transform_parse when null) under the name with type cant, and
   puts "transform", "transformlabel" and "transformenabler" on its method object. The
   label is required; -2 for a null class, name or label. */
t_kiv_err class_addtransform(struct kivclass* c, method m, const char* name, const char* enabler,
                             const char* label, const char* transform);
/* The default transform: a dictionary built from the "transform" text of the class's
   method object for the name, stored in *out (null when there is none). */
void* object_transform_parse(void* x, symbol* name, void** out);

/* Appends the names of the attributes a user may see and change to the list (made when
   *list is null). Flag 1 leaves out box attributes; flag 2 keeps only attributes the object
   carries by itself. 0; -2 without a list pointer. */
t_kiv_err object_getattrlist(void* x, t_atom_long flags, struct _linklist** list);
/* 1 when the attribute is hidden for this object. */
t_atom_long object_attr_getinvisible(void* x, symbol* name);
/* Freezes (non-zero) or thaws the attribute's value; 0, or -1 without such an attribute
   or when thawing one never frozen. */
t_kiv_err object_attr_freeze(void* x, symbol* name, t_atom_long flag);

KIV_END_C

#endif
