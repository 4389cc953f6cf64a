/* The send and receive hub: one "through" object per name, bound in the name's slot and held
   by every client of the name (send, receive and value boxes, input objects). Receivers join
   the hub of their scheduler's peer; a message sent in one scheduler reaches receivers of
   another through a queue their own scheduler drains, at the sender's logical time. */
#ifndef KIV_THROUGH_H
#define KIV_THROUGH_H

#include "kiv/kernel.h"

KIV_BEGIN_C

typedef struct t_through t_through;

/* Flag bit of a delivery: groups that would need queueing do not get the message. */
#define THROUGH_FLAG_LOCAL_ONLY 1L

/* The hub of the name with one more client, made and bound when there is none; null after
   "%s: already exists" when the name is bound to an object of another class. */
KIV_EXPORT t_through* through_new(symbol* name);
/* Attaches a receiver (an outlet or an object) to the group of the scheduler (none: the hub's
   own group). 0, or -1 when the peer list is busy and nothing was attached. */
KIV_EXPORT long through_add(t_through* hub, t_scheduler* s, void* receiver);
/* Detaches the receiver again; a peer that loses its last receiver goes. */
KIV_EXPORT void through_rm(t_through* hub, t_scheduler* s, void* receiver);
/* Drops one client; the last one unbinds and frees the hub. */
KIV_EXPORT void through_detach(t_through* hub);

/* Runs done(argument) once every group has received the message. */
typedef void (*t_through_done)(void* argument);

/* Delivers the message to every receiver of the hub's name: at once to the groups of the
   sender's scheduler (and to all of them from the main thread), queued for the others. A
   device is then sent "handlesend" (name, selector, count, atoms). */
KIV_EXPORT void through_scheduler_sendit_extended(t_through* hub, t_scheduler* sender, void* device,
                                                  long flags, symbol* s, long ac, atom* av,
                                                  t_through_done done, void* argument);
KIV_EXPORT void through_scheduler_sendit(t_through* hub, t_scheduler* sender, void* device, long flags,
                                         symbol* s, long ac, atom* av);

/* The name the hub serves. */
KIV_EXPORT symbol* through_name(t_through* hub);
/* Sends the message through the outlet of the scheduler's peer (the hub's own when it has
   none) with outlet_fanmess: the objects below each receiver answer through `sources`. */
KIV_EXPORT void through_fanmess(t_through* hub, t_scheduler* s, void* sources, symbol* sel, short ac, atom* av);

KIV_END_C

#endif
