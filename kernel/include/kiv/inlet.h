/* Inlets and proxies. Inlet 0 of an object is the object itself; further inlets stand in a
   list in its header, left to right. An inlet maps one message to one method of its target,
   or forwards everything to it; a proxy target tells its owner which inlet a message came
   through (proxy_getinlet). */
#ifndef KIV_INLET_H
#define KIV_INLET_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Making inlets (each returns the new inlet, or null) */

/* An inlet at the front of the owner's list: messages `selector` go to the target's method
   named `method_name`; a null selector makes a forwarding inlet. */
KIV_EXPORT void* c_inlet_new(void* owner, void* target, symbol* selector, symbol* method_name);
/* Target the owner; with a name, selector and method are that name, else forwarding. */
KIV_EXPORT void* inlet_new(void* owner, const char* name);
KIV_EXPORT void* inlet4(void* owner, void* target, const char* selector, const char* method_name);
/* "int" to "in<n>" / "float" to "ft<n>" of the owner, n from 1 to 9. */
KIV_EXPORT void* intin(void* owner, short n);
KIV_EXPORT void* floatin(void* owner, short n);
KIV_EXPORT void* inlet_append(void* owner, void* target, symbol* selector, symbol* method_name);
KIV_EXPORT void* inlet_insert_after(void* owner, void* target, symbol* selector, symbol* method_name,
                                    void* previous);
/* The definition function of the "inlet" class. */
KIV_EXPORT void c_inlet(void);

/* Inlet operations */

KIV_EXPORT void inlet_to(void* x, void* target);
/* Makes the inlet the feeder of its target outlet (refused for any other target). */
KIV_EXPORT void inlet_chain(void* x);
/* Drops the cords ending at the inlet, takes it out of its owner's list and frees it. */
KIV_EXPORT void inlet_delete(void* x);
/* The class's free function. */
KIV_EXPORT void inlet_free(void* x);
/* Number of inlets, inlet 0 included (0 when the list holds only the obex container). */
KIV_EXPORT t_atom_long inlet_count(void* object);
/* n = 0: the object; else the n-th inlet of its list, or null. */
KIV_EXPORT void* inlet_nth(void* object, t_atom_long n);
/* Called by outlets on connect (connection given) and disconnect (null). */
KIV_EXPORT void inlet_notify(void* x, void* outlet, void* connection);

/* Methods of the inlet class */

KIV_EXPORT void inlet_bang(void* x);
KIV_EXPORT void inlet_int(void* x, t_atom_long n);
KIV_EXPORT void inlet_float(void* x, double f);
KIV_EXPORT void inlet_fixfix(void* x, t_atom_long a, t_atom_long b);
KIV_EXPORT void inlet_list(void* x, symbol* s, short ac, atom* av);
KIV_EXPORT void inlet_anything(void* x, symbol* s, short ac, atom* av);
/* 0 accepts an outlet sending the selector, 1 refuses. */
KIV_EXPORT t_atom_long inlet_checkin(void* x, symbol* s);

/* Proxies */

KIV_EXPORT void proxy_initclass(void);
/* A proxy delivering to the owner as inlet `number`, with no inlet. */
KIV_EXPORT void* proxy_construct(void* owner, t_atom_long number, t_atom_long* current);
KIV_EXPORT void* proxy_new(void* owner, t_atom_long number, t_atom_long* current);
KIV_EXPORT void* proxy_append(void* owner, t_atom_long number, t_atom_long* current);
KIV_EXPORT void* proxy_insert(void* owner, t_atom_long number, t_atom_long* current, void* previous);
KIV_EXPORT void* proxy_new_forinlet(void* owner, t_atom_long number, t_atom_long* current, void* inlet);
/* Gives the proxy a new inlet; the old one (pointed back at the owner) is returned. */
KIV_EXPORT void* proxy_setinletptr(void* x, void* inlet);
KIV_EXPORT void* proxy_getinletptr(void* x);
KIV_EXPORT void proxy_delete(void* x);
/* The number of the inlet the message being handled came through (0: leftmost). */
KIV_EXPORT t_atom_long proxy_getinlet(void* object);
/* Bracket an outlet send of an object whose class has proxies. */
KIV_EXPORT t_atom_long proxy_enteroutlet_formaster(void* object);
KIV_EXPORT void proxy_exitoutlet_formaster(void* object, t_atom_long saved);

KIV_EXPORT void proxy_bang(void* x);
KIV_EXPORT void proxy_int(void* x, t_atom_long n);
KIV_EXPORT void proxy_float(void* x, double f);
KIV_EXPORT void proxy_list(void* x, symbol* s, short ac, atom* av);
KIV_EXPORT void proxy_anything(void* x, symbol* s, short ac, atom* av);
/* Messages falling to "anything" go to the owner's method of that name. */
KIV_EXPORT void proxy_anythingmap(void* x, symbol* s);
KIV_EXPORT t_atom_long proxy_checkin(void* x, symbol* s);

KIV_END_C

#endif
