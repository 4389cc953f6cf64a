// The older way of defining a class: a definition is opened, named, given its methods one
// by one, and installed in one step into a class location (a variable of the defining
// code that then holds the class's message list). Definitions nest; the newest is the
// current one. No lock: definitions are made on the main thread. Only the calls the
// kernel's own old-style classes use are here so far.
#pragma once

#include "kiv/class.h"

extern "C" {

// Opens a new definition on top of the current one.
KIV_EXPORT void c_setup(messlist* constructor_entry, symbol* classname, short path, const char* filename);
// Names the current definition's class and sets its free function, size and flags.
KIV_EXPORT void c_new(symbol* name, method freefn, t_atom_long size, long tiny, long noinlet);
// Adds a method; the type codes follow the selector and end with 0 (eight at most).
KIV_EXPORT void addmess(method fn, const char* selector, short type, ...);
// Builds, registers ("box" for a box class, else "nobox") and closes the current
// definition; the message list goes to the location.
KIV_EXPORT void c_install(messlist** location);
// An instance of the box class at the location, installing the class first with the
// definition function when the location is still empty.
KIV_EXPORT void* box_obj_new(messlist** location, void (*definition)(long));

}  // extern "C"
