/* The preset capture buffer: while the preset machinery stores, objects with a "preset" method
   append their records (the object, its class name, then their data, ended by ";") to it. */
#ifndef KIV_PRESET_CAPTURE_H
#define KIV_PRESET_CAPTURE_H

#include "kiv/kernel.h"

KIV_BEGIN_C

/* The buffer now installed, or null when no preset is being stored (or the name holds
   anything but a live buffer). */
KIV_EXPORT binbuf* preset_capture_get(void);
/* Puts b (a buffer, null, or what an earlier call returned) in the binding and returns what
   it replaces, to be put back. A patcher may bind its own object to the name: read the buffer
   with preset_capture_get, never through this return. */
KIV_EXPORT void* preset_capture_set(void* b);

/* What an object's "preset" method calls; each does nothing while no buffer is installed. */
/* Appends one message built from type letters (o object, s symbol, l int, f double). */
KIV_EXPORT void preset_store(const char* fmt, ...);
/* Appends: the object, its class name, "set", n. */
KIV_EXPORT void preset_set(object* x, t_atom_long n);
/* Appends: the object, its class name, "int", n. */
KIV_EXPORT void preset_int(object* x, t_atom_long n);

KIV_END_C

#endif
