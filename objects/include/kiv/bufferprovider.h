/* Sample buffers of the audio engine as the array classes reach them: six functions that a
   buffer provider publishes in the binding slots of private symbols, and two messages that
   its buffer objects answer. Samples are interleaved 32-bit floats: frame f, channel c lies
   at index f * channels + c. */
#ifndef KIV_BUFFERPROVIDER_H
#define KIV_BUFFERPROVIDER_H

#include "kiv/kernel.h"

KIV_BEGIN_C

/* Names of the binding slots. */
#define KIV_BUFFER_REF_NEW "##buffer_ref_new##"
#define KIV_BUFFER_REF_GETOBJECT "##buffer_ref_getobject##"
#define KIV_BUFFER_GETFRAMECOUNT "##buffer_getframecount##"
#define KIV_BUFFER_GETCHANNELCOUNT "##buffer_getchannelcount##"
#define KIV_BUFFER_LOCKSAMPLES "##buffer_locksamples##"
#define KIV_BUFFER_UNLOCKSAMPLES "##buffer_unlocksamples##"

/* A reference to the buffer of the name for the calling object, freed with object_free; null
   when none can be made. */
typedef void* (*t_buffer_ref_new_fn)(void* owner, symbol* name);
/* The buffer the reference names, or null when no buffer has that name. */
typedef void* (*t_buffer_ref_getobject_fn)(void* ref);
typedef t_atom_long (*t_buffer_getframecount_fn)(void* buffer);
typedef t_atom_long (*t_buffer_getchannelcount_fn)(void* buffer);
/* The interleaved samples, valid until unlocked, or null. */
typedef float* (*t_buffer_locksamples_fn)(void* buffer);
typedef void (*t_buffer_unlocksamples_fn)(void* buffer);

/* Messages of a buffer object (object_method):
   "sizeinsamps" with two words, frames and channels: resizes the buffer; on the main thread
   the new size is in effect when the call returns.
   "dirty" with none: the samples were written. */

KIV_END_C

#endif
