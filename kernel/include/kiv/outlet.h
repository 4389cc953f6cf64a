/* Outlets: the sending ends of patch cords. An object keeps its outlets in a list (newest
   first; position 0 shows leftmost), each outlet keeps its connections (newest first), and
   the senders deliver a message to every receiver in that order, depth first. */
#ifndef KIV_OUTLET_H
#define KIV_OUTLET_H

#include "kiv/types.h"
#include "kiv/object.h"
#include "kiv/atomarray.h"

KIV_BEGIN_C

typedef struct t_outlet t_outlet;

/* The switch of the "eventprobing" preference: outlets record what they send. */
KIV_EXPORT extern char g_outlet_cache;

/* Making and removing outlets */

/* A new outlet at the head of the owner's list; type null makes an untyped outlet. */
KIV_EXPORT void* outlet_new(void* owner, const char* type);
KIV_EXPORT void* c_outlet_new(void* owner, symbol* type);
KIV_EXPORT void* bangout(void* owner);
KIV_EXPORT void* intout(void* owner);
KIV_EXPORT void* floatout(void* owner);
KIV_EXPORT void* listout(void* owner);
/* A new outlet at the end of the owner's list (the second argument is ignored). */
KIV_EXPORT void* outlet_append(void* owner, symbol* ignored, symbol* type);
/* A new outlet right after `previous` (at the head when it is null). */
KIV_EXPORT void* outlet_insert_after(void* owner, symbol* ignored, symbol* type, void* previous);
/* The definition function of the "outlet" class. */
KIV_EXPORT void c_outlet(void);
/* The class's free function: disconnects every receiver and unlinks the outlet. */
KIV_EXPORT void outlet_free(void* x);
/* Asks the owner's patcher to drop the cords drawn from the outlet, then frees it. */
KIV_EXPORT void outlet_delete(void* x);

/* Connections */

/* 0 when the connection was made, 1 when refused (the refusal is posted). */
KIV_EXPORT t_atom_long outlet_add(void* x, void* receiver);
/* 1 when the connection would be accepted, else 0; silent, no lock. */
KIV_EXPORT t_atom_long outlet_canadd(void* x, void* receiver);
/* 0 accept, 1 refuse; report non-zero posts the reasons. */
KIV_EXPORT t_atom_long outlet_docheck(void* x, void* receiver, t_atom_long report);
/* Adds the connection at the head without check or lock; 0. */
KIV_EXPORT t_atom_long outlet_doadd(void* x, void* receiver);
/* Removes the first connection to the receiver. */
KIV_EXPORT void outlet_rm(void* x, void* receiver);
/* 1 when a connection ends at the object or at one of its inlets. */
KIV_EXPORT t_atom_long outlet_connected(void* x, void* object);
/* The receiver of the head connection, or null. */
KIV_EXPORT void* outlet_get(void* x);
/* Position of the receiver's first connection (0 = head), or -1. */
KIV_EXPORT t_atom_long outlet_getorder(void* x, void* receiver);
KIV_EXPORT t_atom_long outlet_hasmultipleconnections(void* x);
/* Number of outlets of the object. */
KIV_EXPORT t_atom_long outlet_count(void* object);
/* The outlet at position n (0 = head), or null. */
KIV_EXPORT void* outlet_nth(void* object, t_atom_long n);
/* The outlet's position in its owner's list; 0 without owner, the list length when absent. */
KIV_EXPORT t_atom_long outlet_ordinal(void* x);
/* on 0 disables the outlet; any other value enables it. */
KIV_EXPORT void outlet_enable(void* x, t_atom_long on);
/* Tells the owner (or, through an inlet chain, the real senders) "userconnect". */
KIV_EXPORT void outlet_notify(void* x);
KIV_EXPORT void checkchain(void* x);

/* Monitors of connections */

/* Sets the flags of the first connection to the receiver and keeps the monitor under the
   key in its obex (never freed by it). */
KIV_EXPORT void outlet_addmonitor(void* x, void* monitor, void* receiver, symbol* key, t_atom_ulong flags);
/* Clears the flag bits and forgets the key's value (not freed). */
KIV_EXPORT void outlet_removemonitor(void* x, void* receiver, symbol* key, t_atom_ulong flags);

/* The outlet cache: the last message sent, kept while event probing is on */

KIV_EXPORT void outlet_cache(void* x, symbol* s, t_atom_long ac, const atom* av);
/* Copies the cached message out (into the caller's atoms when *ac and *av are non-zero, else
   into a new block the caller frees); answers the truncated bit (0x20 or 0). */
KIV_EXPORT t_atom_long outlet_cache_getdata(void* x, symbol** s, t_atom_long* ac, atom** av, t_atom_long* serial);
KIV_EXPORT void outlet_cache_clear(void* x);
/* The cord told "setdata" for each message cached (null: none); set under the outlets' lock.
   Clearing answers only when the outlet still names that cord. */
KIV_EXPORT void outlet_set_eventprobe(void* x, struct object* cord);
KIV_EXPORT void outlet_clear_eventprobe(void* x, struct object* cord);

/* Outlets of a patcher disabled after a stack overflow */

/* The outlets-disabled byte of the object's top-level patcher (0 when none). */
KIV_EXPORT t_atom_long object_patcher_outletsdisabled(void* x);
/* Disables the outlets of the object's top-level patcher and queues the error for it. */
KIV_EXPORT void object_patcher_disableoutlets(void* x);
KIV_EXPORT void* outlet_error_listener_new(void* x);
KIV_EXPORT void outlet_error_listener_free(void* listener);
KIV_EXPORT void outlet_error_listener_errordismissed(void* listener);
KIV_EXPORT void outlet_error_listener_putuperror(void* listener);

/* Senders: 1 when the connection list was walked, 0 when nothing was sent */

KIV_EXPORT t_atom_long outlet_bang(void* x);
KIV_EXPORT t_atom_long outlet_int(void* x, t_atom_long n);
KIV_EXPORT t_atom_long outlet_float(void* x, double f);
/* Every receiver gets "list" (through stdlist); s only names the message for the debugger. */
KIV_EXPORT t_atom_long outlet_list(void* x, symbol* s, short ac, atom* av);
KIV_EXPORT t_atom_long outlet_anything(void* x, symbol* s, short ac, atom* av);
/* As outlet_anything with the exact lookup (no "obj:" or "anything" fallbacks). */
KIV_EXPORT t_atom_long outlet_anything_exact(void* x, symbol* s, short ac, atom* av);
/* Sends a value object by its registered name; s is "array" or "string" (else 0 at once). */
KIV_EXPORT t_atom_long outlet_object(void* x, symbol* s, symbol* name);
KIV_EXPORT t_atom_long outlet_array(void* x, symbol* name);
KIV_EXPORT t_atom_long outlet_string(void* x, symbol* name);
/* The "grab" redirection: each receiver is sent the message with its outlets standing in
   for the source outlets. */
KIV_EXPORT t_atom_long outlet_substmess(void* x, void* sources, symbol* s, short ac, atom* av);
/* outlet_substmess through each receiver, taken as an outlet. */
KIV_EXPORT t_atom_long outlet_fanmess(void* x, void* sources, symbol* s, short ac, atom* av);

/* What outlets rely on */

/* The list handling of every receiver of outlet_list. */
KIV_EXPORT void stdlist(void* x, symbol* s, short ac, atom* av);
/* A "float" method for classes that only know "int": the int method with the value truncated. */
KIV_EXPORT void stdfloat(void* x, double f);
/* The message-list entry the object answers for the selector, or null. */
KIV_EXPORT messlist* object_mess(void* x, symbol* s);
/* Sends the message to x with its outlets paired with the source outlets (from `sources`
   along their links, stopping after `end`). */
KIV_EXPORT void substmess(void* x, void* end, void* sources, symbol* s, short ac, atom* av);
/* Calls the method of every inlet owner of the named class connected to the outlet. */
KIV_EXPORT void outlet_msg(void* x, symbol* classname, symbol* s, void* a1, void* a2);
/* Chooses a sender from the atoms; objects non-zero lets one value object go by its name. */
KIV_EXPORT void outlet_atoms_ext(void* x, short ac, atom* av, char objects);
KIV_EXPORT void outlet_atoms(void* x, short ac, atom* av);
KIV_EXPORT void outlet_atoms_prefix(void* x, symbol* prefix, short ac, atom* av);
KIV_EXPORT void outlet_atomarray(void* x, t_atomarray* a);

KIV_END_C

#endif
