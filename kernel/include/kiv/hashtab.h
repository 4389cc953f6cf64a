/* Hash table: symbol keys (compared by identity) mapped to untyped values, one linked list per slot. */
#ifndef KIV_HASHTAB_H
#define KIV_HASHTAB_H

#include "kiv/types.h"
#include "kiv/linklist.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Table and entry flags. */
enum {
    HASHTAB_FLAG_REFERENCE = 0x1,     /* value not freed by replace or delete */
    HASHTAB_FLAG_DATA = 0x2,          /* value is data: not freed, never sent messages */
    HASHTAB_FLAG_MEMORY = 0x4,        /* value is a kernel memory block */
    HASHTAB_FLAG_SILENT = 0x100,      /* no notifications */
    HASHTAB_FLAG_ADD = 0x20000000,    /* store control: add without searching (key may repeat) */
    HASHTAB_FLAG_REFUSE = 0x40000000  /* store control: refuse a key already present */
};

#define HASHTAB_DEFAULT_SLOTS 59

typedef struct _hashtab t_hashtab;

/* One stored key (an object of class "hashtab_entry"); visits hand these to their callbacks. */
typedef struct _hashtab_entry {
    object ob;
    symbol* key;
    void* value;
    t_atom_long flags;
    t_hashtab* owner;
} t_hashtab_entry;

/* Callback of the visits and searches: function(entry or value, argument). */
typedef t_atom_long (*t_hashtab_fun)(void* item, void* arg);

/* Creation and ownership */
/* n <= 0 gives 59 slots, an even n is raised by one. */
KIV_EXPORT t_hashtab* hashtab_new(t_atom_long slotcount);
/* Class destructor. */
void hashtab_free(t_hashtab* x);
/* Frees the table, never its values; returns -1. */
KIV_EXPORT t_kiv_err hashtab_chuck(t_hashtab* x);
/* Removes every entry (values released per flags); returns -1. */
KIV_EXPORT t_kiv_err hashtab_clear(t_hashtab* x);
KIV_EXPORT void hashtab_flags(t_hashtab* x, t_atom_long flags);
KIV_EXPORT t_atom_long hashtab_getflags(t_hashtab* x);
KIV_EXPORT void hashtab_readonly(t_hashtab* x, t_atom_long readonly);
/* Rehashes into a new slot count (rounded as by hashtab_new). */
t_kiv_err hashtab_setslotcount(t_hashtab* x, t_atom_long slotcount);

/* Storing */
KIV_EXPORT t_kiv_err hashtab_storeflags(t_hashtab* x, symbol* key, void* val, t_atom_long flags);
KIV_EXPORT t_kiv_err hashtab_store(t_hashtab* x, symbol* key, void* val);
KIV_EXPORT t_kiv_err hashtab_storelong(t_hashtab* x, symbol* key, t_atom_long val);
KIV_EXPORT t_kiv_err hashtab_storesym(t_hashtab* x, symbol* key, symbol* val);
/* Replaces only the value of a present key: the old value is kept alive, the flags stay. */
KIV_EXPORT t_kiv_err hashtab_store_safe(t_hashtab* x, symbol* key, void* val);
void hashtab_copyentry(t_hashtab_entry* e, t_hashtab* x);

/* Looking up: 0 when found, -1 otherwise (out values cleared first) */
KIV_EXPORT t_kiv_err hashtab_lookup(t_hashtab* x, symbol* key, void** val);
KIV_EXPORT t_kiv_err hashtab_lookuplong(t_hashtab* x, symbol* key, t_atom_long* val);
KIV_EXPORT t_kiv_err hashtab_lookupsym(t_hashtab* x, symbol* key, symbol** val);
KIV_EXPORT t_kiv_err hashtab_lookupflags(t_hashtab* x, symbol* key, void** val, t_atom_long* flags);
KIV_EXPORT t_kiv_err hashtab_lookupentry(t_hashtab* x, symbol* key, t_hashtab_entry** entry);
KIV_EXPORT t_atom_long hashtab_getkeyflags(t_hashtab* x, symbol* key);
KIV_EXPORT t_kiv_err hashtab_keyflags(t_hashtab* x, symbol* key, t_atom_long flags);
KIV_EXPORT t_atom_long hashtab_getsize(t_hashtab* x);
/* Keys slot by slot; a caller array of capacity *kc is filled, else a new block (sysmem_freeptr) is made. */
KIV_EXPORT t_kiv_err hashtab_getkeys(t_hashtab* x, t_atom_long* kc, symbol*** kv);

/* Removing: 0 when found, -1 otherwise */
KIV_EXPORT t_kiv_err hashtab_delete(t_hashtab* x, symbol* key);
/* Removes the entry, never freeing its value. */
KIV_EXPORT t_kiv_err hashtab_chuckkey(t_hashtab* x, symbol* key);

/* Visiting (callbacks may delete entries) */
/* function(entry, arg) for every entry. */
KIV_EXPORT t_kiv_err hashtab_funall(t_hashtab* x, t_hashtab_fun fun, void* arg);
/* function(entry, arg) in the order of cmp on entries. */
t_kiv_err hashtab_funall_sorted(t_hashtab* x, t_hashtab_fun fun, void* arg, t_cmpfn cmp);
/* First value with test(value, arg) non-zero, through *val. */
KIV_EXPORT t_kiv_err hashtab_findfirst(t_hashtab* x, void** val, t_hashtab_fun test, void* arg);
/* Sends s with up to seven arguments to every object value. */
KIV_EXPORT t_kiv_err hashtab_methodall(t_hashtab* x, symbol* s, ...);
t_kiv_err hashtab_methodall_imp(t_hashtab* x, symbol* s, void* p1, void* p2, void* p3, void* p4, void* p5,
                                void* p6, void* p7);
/* function(value, arg) for every object value. */
KIV_EXPORT t_kiv_err hashtab_objfunall(t_hashtab* x, t_hashtab_fun fun, void* arg);
/* Appends every value (getkeys order) to ll, or to a new list when ll is null. */
t_linklist* hashtab_tolinklist(t_hashtab* x, t_linklist* ll);
/* As hashtab_tolinklist with the entry records. */
t_linklist* hashtab_entriestolinklist(t_hashtab* x, t_linklist* ll);
/* Posts slot statistics. */
KIV_EXPORT void hashtab_print(t_hashtab* x);

/* Entries */
t_hashtab_entry* hashtab_entry_new(symbol* key, void* val);
/* Releases the value per the entry and table flags. */
void hashtab_entry_free(t_hashtab_entry* e);
/* "forward": sends s with the arguments to the value when it is an object that may receive messages. */
void* hashtab_entry_forward(t_hashtab_entry* e, symbol* s, void* p1, void* p2, void* p3, void* p4, void* p5,
                            void* p6, void* p7);
/* "objfun": fun(value, arg) when the value is an object. */
t_atom_long hashtab_entry_objfun(t_hashtab_entry* e, t_hashtab_fun fun, void* arg);
/* Forgets an entry's value (a walk callback). */
t_atom_long hashtab_entry_null(void* entry, void* arg);
/* Index of the first entry of a slot list with this key (entry through *entry), or -1. */
t_atom_long linklist_findfirst_hashkey(t_linklist* x, t_hashtab_entry** entry, symbol* key);

/* Makes the "hashtab" and "hashtab_entry" classes (kernel start-up, right after the list class); idempotent. */
void hashtab_initclass(void);

KIV_END_C

#endif
