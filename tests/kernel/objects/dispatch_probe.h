/* A plain-C external whose methods take every call shape of typed dispatch. */
#ifndef DISPATCH_PROBE_H
#define DISPATCH_PROBE_H

#include "kiv/kernel.h"

KIV_BEGIN_C

/* What the last method called received: its values in order, each a long ('l') or a
   double ('f'). */
typedef struct dispatch_probe_record {
    long count;
    char kinds[9];
    t_atom_long longs[8];
    double floats[8];
} dispatch_probe_record;

/* A new probe; the class "dispatch_probe" ("nobox") is made on the first call. Its method
   "m_<shape>" takes one value per letter of the shape (l: long, f: float) for every mix of
   one to four values and five to eight longs, and "m_llllf" exists for the refused mix. The
   eight-long method is typed atomtype_cant (a type list holds seven codes). */
void* dispatch_probe_new(void);
const dispatch_probe_record* dispatch_probe_last(void* x);
void dispatch_probe_clear(void* x);

KIV_END_C

#endif
