// One console row: made on the posting thread, owned by the queue and then by the console data.
#pragma once

#include <cstdint>

#include "kiv/types.h"

namespace kiv::app {

struct Postrow {
    object* referent;      // the source, when it was registered as a referent (see referent_of)
    uint64_t referent_id;  // its registration; a later object at the same address has another
    symbol* name;          // "postname", else the class name; "patcher" for patchers; empty without source
    object* device;        // the device holding the source's patcher, or null
    symbol* devicename;
    char* text;  // owned; trailing line ends removed
    object* loop;
    char type;
    char flags;
    char shown;
    t_ptr_int badge;
    double time;  // scheduler time (ms) when made
    symbol* classname;  // class of the referent's post reference; null without referent
};

// A new row for the source's text (trimmed of trailing "\r" and "\n"; the caller's text is
// left alone); registers the source as referent when it can.
Postrow* postrow_new(object* source, long type, long flags, const char* text, t_ptr_int badge, object* loop);
// Frees the row and its text; null is ignored.
void postrow_free(Postrow* row);
// to's text becomes to's text, a space and from's (from's alone when to's is empty).
void postrow_appendtext(Postrow* to, const Postrow* from);

// The name the console shows for a source: its "postname" answer, else its class name ("patcher"
// for a patcher); the empty symbol without a valid source.
symbol* postrow_sourcename(object* source);
// The row's referent while it is still the registered object the row was made for, else null.
object* referent_of(const Postrow* row);

// What an object's rows point at: its "postreference" answer when it gives one, else itself.
object* kivwindow_getpostreference(object* x);

}  // namespace kiv::app
