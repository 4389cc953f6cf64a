/* Error subscribers: every console line of the error kind is also sent, as the message
   "error" followed by "<source name>:" (when there is a source) and the words of the line,
   to each subscribed object. */
#ifndef KIV_ERRORSUB_H
#define KIV_ERRORSUB_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Adds the object at the end of the subscribers; an object already subscribed stays where
   it is. Its position in the list, or -1 for null. */
KIV_EXPORT t_atom_long error_subscribe(object* x);
/* Removes the object (nothing when it is not subscribed). Waits for a delivery to it that
   runs on another thread, so the object can be freed afterwards. */
KIV_EXPORT void error_unsubscribe(object* x);
/* Sends the line to every subscriber in order, by typed call of "error"; the name atom
   "NAME:" (at most 511 characters) leads when source is not null. A subscriber already
   receiving an error on this thread is skipped, so one that posts an error while it handles
   one never receives its own line. */
void error_dispatch(object* source, const char* name, const char* text);
/* The name the console shows for a source: its "postname" answer, else its class name;
   null for no source. */
symbol* post_source_name(object* source);

/* A console line of the kind (POST_KIND_*) with its line flags (POST_FLAGS_*), posted as it
   is (never as a format, never cut); error lines reach the error subscribers. */
KIV_EXPORT void object_poststring(object* x, long kind, long flags, const char* text);

KIV_END_C

#endif
