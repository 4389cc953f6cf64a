/* Atom arrays: a resizable list of atoms held by an object of class "atomarray". The array
   may own the objects in its object atoms (freeing them when they leave it) and may guard
   itself with a read-write lock. */
#ifndef KIV_ATOMARRAY_H
#define KIV_ATOMARRAY_H

#include "kiv/types.h"
#include "kiv/object.h"
#include "kiv/systhread.h"

KIV_BEGIN_C

/* Flags of an array. */
enum {
    ATOMARRAY_FLAG_OWNS_OBJECTS = 0x1, /* held objects are freed when they leave the array */
    ATOMARRAY_FLAG_LOCKED = 0x2        /* operations take the array's read-write lock */
};

typedef struct _atomarray {
    struct object ob;
    /* Atoms in use. */
    t_atom_long count;
    /* A kernel block of capacity atoms, or null. */
    atom* atoms;
    t_atom_ulong flags;
    /* Atoms the block can hold. */
    t_atom_ulong capacity;
    /* Exists exactly while ATOMARRAY_FLAG_LOCKED is set. */
    t_systhread_rwlock lock;
} t_atomarray;

/* Callback of atomarray_funall: the address of one atom and the caller's argument. */
typedef void (*t_atomarray_fun)(atom* a, void* arg);

/* Making and freeing */

/* A new array of ac atoms copied from av, or integer zeros when av is null; null when the
   class cannot be made. An array whose block cannot be had is empty. */
KIV_EXPORT t_atomarray* atomarray_new(long ac, const atom* av);
/* The class destructor (run by object_free): frees owned objects, the block and the lock. */
void atomarray_free(t_atomarray* x);
/* Sets the flags; switching ATOMARRAY_FLAG_LOCKED on makes the lock, off frees it. */
KIV_EXPORT void atomarray_flags(t_atomarray* x, t_atom_long flags);
KIV_EXPORT t_atom_long atomarray_getflags(t_atomarray* x);

/* Setting and reading the whole list */

/* Replaces the atoms (owned objects that leave the array are freed); 0, -1 for a null array
   or when the block cannot grow (the array is then empty). */
KIV_EXPORT t_kiv_err atomarray_setatoms(t_atomarray* x, long ac, const atom* av);
t_kiv_err atomarray_setatoms64(t_atomarray* x, t_atom_long ac, const atom* av);
/* As atomarray_setatoms, storing each object's "object_clone" answer in place of the object. */
KIV_EXPORT t_kiv_err atomarray_setatoms_clone(t_atomarray* x, long ac, const atom* av);
t_kiv_err atomarray_setatoms_nolock(t_atomarray* x, long ac, const atom* av);
/* The array's own count and atoms (valid until the next change); -1 when any argument is null. */
KIV_EXPORT t_kiv_err atomarray_getatoms(t_atomarray* x, long* ac, atom** av);
t_kiv_err atomarray_getatoms64(t_atomarray* x, t_atom_long* ac, atom** av);
/* Copies the atoms into the caller's storage (*ac and *av set: at most *ac atoms) or into a
   new kernel block the caller frees with sysmem_freeptr; -1 for null arguments or an empty
   array without caller storage (*av null, *ac 0). */
KIV_EXPORT t_kiv_err atomarray_copyatoms(t_atomarray* x, long* ac, atom** av);
/* As atomarray_copyatoms, then every object is replaced by its "object_clone" answer. */
t_kiv_err atomarray_cloneatoms(t_atomarray* x, long* ac, atom** av);
/* Copies the atom at index; -1 for an index outside 0..count-1 or a null argument. */
KIV_EXPORT t_kiv_err atomarray_getindex(t_atomarray* x, long index, atom* a);
/* Stores a copy of a at index (nothing is freed); -1 for a bad index or a null atom. */
t_kiv_err atomarray_setindex(t_atomarray* x, long index, const atom* a);
t_kiv_err atomarray_setindex_nolock(t_atomarray* x, long index, const atom* a);
KIV_EXPORT t_atom_long atomarray_getsize(t_atomarray* x);

/* Copies */

/* A new array with a plain copy of the atoms, flags 0; null for null. */
KIV_EXPORT t_atomarray* atomarray_duplicate(t_atomarray* x);
/* A new array made by atomarray_clone_to_existing; null for null. */
KIV_EXPORT t_atomarray* atomarray_clone(t_atomarray* x);
/* Makes dst a clone of src (flags included, objects cloned); -1 when they are the same or
   either is null, or when dst cannot grow. */
KIV_EXPORT t_kiv_err atomarray_clone_to_existing(t_atomarray* src, t_atomarray* dst);

/* Adding */

/* 0, or -4 when the block cannot grow (the array is unchanged). */
KIV_EXPORT t_kiv_err atomarray_appendatom(t_atomarray* x, const atom* a);
KIV_EXPORT t_kiv_err atomarray_appendatoms(t_atomarray* x, long ac, const atom* av);
void atomarray_appendatoms_nolock(t_atomarray* x, long ac, const atom* av);
KIV_EXPORT void atomarray_prependatom(t_atomarray* x, const atom* a);
KIV_EXPORT void atomarray_prependatoms(t_atomarray* x, long ac, const atom* av);
void atomarray_prependatoms_nolock(t_atomarray* x, long ac, const atom* av);
/* Inserts before index (index = count appends); any other index does nothing. */
KIV_EXPORT void atomarray_insertatom_atindex(t_atomarray* x, long index, const atom* a);
void atomarray_insertatom_atindex_nolock(t_atomarray* x, long index, const atom* a);

/* Removing and moving */

/* Removes the atom at index (its object is never freed); a bad index does nothing. */
KIV_EXPORT void atomarray_chuckindex(t_atomarray* x, long index);
/* As atomarray_chuckindex without locking; frees the removed atom's object when freeobj is set. */
void atomarray_deleteindex_nolock(t_atomarray* x, long index, long freeobj);
/* direction < 0: the atoms after index move down one place; > 0: the atoms from index move up
   one place (the last is lost); the count never changes. 0, or -1 (nothing moved) for an index
   outside 0..count-1. */
t_kiv_err atomarray_shift(t_atomarray* x, long index, long direction);
/* Zeroes the atoms and empties the array; nothing is freed, the block stays. */
KIV_EXPORT void atomarray_clear(t_atomarray* x);
/* As atomarray_clear, freeing owned objects first. */
KIV_EXPORT void atomarray_dispose(t_atomarray* x);
void atomarray_dispose_nolock(t_atomarray* x);

/* Room */

/* Capacity grows to at least size; a size below the count also shortens the array. 0 or -4. */
t_kiv_err atomarray_reserve(t_atomarray* x, t_atom_long size);
/* Gives back the room beyond the count; 0. */
t_kiv_err atomarray_shrink(t_atomarray* x);

/* Walking */

/* Calls fun(&atom, arg) for each atom; the lock is released around each call, so fun may
   change the array. */
KIV_EXPORT void atomarray_funall(t_atomarray* x, t_atomarray_fun fun, void* arg);

/* Text and blob forms (JSON) */

/* The array as JSON text in a new handle the caller frees with sysmem_freehandle; the
   writer's result, -1 for null arguments or when no writer is available. */
t_kiv_err atomarray_serializeblob(t_atomarray* x, t_handle* h);
/* Takes the atoms of JSON text holding an array (length is not read); the reader's result,
   -1 when the text holds something else (the array is then unchanged). */
t_kiv_err atomarray_deserializeblob(t_atomarray* x, t_atom_long length, const char* text);
/* The array as JSON text in a new kernel block ("[ ]" when no writer is available); 0, or -4
   with a null text when the block cannot be had. */
t_kiv_err atomarray_getvaluetext(t_atomarray* x, t_atom_long* length, char** text);

/* Holding the lock over several _nolock calls */

/* Takes the lock and returns it; null (nothing taken) when the array does not lock. */
t_systhread_rwlock atomarray_rdlock(t_atomarray* x);
t_systhread_rwlock atomarray_wrlock(t_atomarray* x);
void atomarray_rdunlock(t_atomarray* x);
void atomarray_wrunlock(t_atomarray* x);

/* Any atom list */

/* Copies ac atoms into the caller's storage (*n and *dest set: at most *n atoms) or into a
   new kernel block; -1 for null out pointers, or for nothing to copy without caller storage. */
KIV_EXPORT t_kiv_err copyatoms(long ac, const atom* av, long* n, atom** dest);
/* As copyatoms, then every object is replaced by its "object_clone" answer (kept when none). */
KIV_EXPORT t_kiv_err cloneatoms(long ac, const atom* av, long* n, atom** dest);

/* Makes the class "atomarray" (kernel start-up; also made on first use). */
void atomarray_init(void);

KIV_END_C

#endif
