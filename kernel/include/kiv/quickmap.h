/* Quick map: a two-way map between pointer-sized keys. Each pair (key1, key2) is found from
   either side in one hash lookup; keys on both sides compare by identity. */
#ifndef KIV_QUICKMAP_H
#define KIV_QUICKMAP_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _quickmap t_quickmap;

/* A new empty map (class "quickmap" in "nobox"), freed with object_free; null on failure. */
KIV_EXPORT t_quickmap* quickmap_new(void);
/* Class destructor: frees both tables, never what they hold. */
void quickmap_free(t_quickmap* x);
/* Stores key1 -> key2 and key2 -> key1 (a key present on either side has its partner
   replaced); the second store's result. */
KIV_EXPORT t_kiv_err quickmap_add(t_quickmap* x, void* key1, void* key2);
/* Removes key1 from the forward side and key2 from the backward side (they need not be
   partners); the second removal's result. */
KIV_EXPORT t_kiv_err quickmap_drop(t_quickmap* x, void* key1, void* key2);
/* 0 and the partner, or -1 (the out word cleared first; -1 for a null out pointer). */
KIV_EXPORT t_kiv_err quickmap_lookup_key1(t_quickmap* x, void* key1, void** key2);
KIV_EXPORT t_kiv_err quickmap_lookup_key2(t_quickmap* x, void* key2, void** key1);
/* key2 read as a signed integer t: its exact partner, else the partner of the smallest key
   above t. *nearest becomes the key found (t when none); -1 when nothing is found or key1 is
   null. Copies and sorts every entry: meant for small maps at a low rate. */
t_kiv_err quickmap_lookup_key2_approximate(t_quickmap* x, void* key2, void** key1, void** nearest);
/* Switches the locking of both tables and their slot lists off (non-zero) or on. */
KIV_EXPORT void quickmap_readonly(t_quickmap* x, t_atom_long readonly);
/* Makes and registers the class; idempotent. */
void quickmap_initclass(void);

KIV_END_C

#endif
