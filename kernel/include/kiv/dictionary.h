/* Dictionary: an ordered map from symbol keys to one atom each (numbers, symbols, atom arrays,
   string objects, nested dictionaries, other objects). Keys keep their first insertion order.
   Every dictionary has a recursive lock and a switch that turns locking off. */
#ifndef KIV_DICTIONARY_H
#define KIV_DICTIONARY_H

#include "kiv/types.h"
#include "kiv/object.h"
#include "kiv/linklist.h"

KIV_BEGIN_C

struct kivclass;
struct binbuf;

/* Ownership flags of an entry's object value. */
enum {
    DICTIONARY_FLAG_OWNED = 0x0,     /* freed with the entry */
    DICTIONARY_FLAG_REFERENCE = 0x1, /* only referenced: never freed */
    DICTIONARY_FLAG_DATA = 0x2,      /* plain data: never freed */
    DICTIONARY_FLAG_MEMORY = 0x4,    /* a kernel memory block: freed with sysmem_freeptr */
    DICTIONARY_FLAG_CLONE = 0x2000   /* store time, as the whole flags value: store a clone */
};

/* Size of the error buffer of the key-path readers; messages are cut to fit. */
#define DICTIONARY_ERRSTR_SIZE 2200

typedef struct _dictionary t_dictionary;
typedef struct _dictionary_entry t_dictionary_entry;

/* Callback of dictionary_funall: one entry and the caller's argument. */
typedef void (*t_dictionary_entry_fun)(t_dictionary_entry* entry, void* arg);

/* Creation, state and lifetime */

/* A new empty dictionary with 59 hash slots. */
KIV_EXPORT t_dictionary* dictionary_new(void);
/* n <= 0 gives 59 slots, an even n is raised by one; null when the object cannot be made. */
t_dictionary* dictionary_new_hashsize(t_atom_long slotcount);
/* Class destructor: frees every owned value and the lock. */
void dictionary_free(t_dictionary* d);
/* Frees every entry (owned values too) and installs a fresh 59-slot table; 0. */
KIV_EXPORT t_kiv_err dictionary_clear(t_dictionary* d);
/* 1 turns every lock of the dictionary, its table and its lists off; 0 turns them on; 0. */
t_kiv_err dictionary_readonly(t_dictionary* d, t_atom_long readonly);
/* Take and release the recursive lock whatever the locking switch says. */
KIV_EXPORT t_kiv_err dictionary_transaction_lock(t_dictionary* d);
KIV_EXPORT t_kiv_err dictionary_transaction_unlock(t_dictionary* d);
/* Posts the counts of dictionaries alive and made. */
void dictionary_postinstances(void);

/* Storing: a present key keeps its place and gets the new value; 0 or -1 */

/* The core store; flags as DICTIONARY_FLAG_*; -1 for a null atom. */
KIV_EXPORT t_kiv_err dictionary_appendatom_flags(t_dictionary* d, symbol* key, const atom* value,
                                                 t_atom_long flags);
KIV_EXPORT t_kiv_err dictionary_appendatom(t_dictionary* d, symbol* key, const atom* value);
KIV_EXPORT t_kiv_err dictionary_appendlong(t_dictionary* d, symbol* key, t_atom_long value);
KIV_EXPORT t_kiv_err dictionary_appendfloat(t_dictionary* d, symbol* key, double value);
KIV_EXPORT t_kiv_err dictionary_appendsym(t_dictionary* d, symbol* key, symbol* value);
/* The dictionary owns the object. */
KIV_EXPORT t_kiv_err dictionary_appendobject(t_dictionary* d, symbol* key, object* value);
KIV_EXPORT t_kiv_err dictionary_appendobject_flags(t_dictionary* d, symbol* key, object* value,
                                                   t_atom_long flags);
/* Stores a new string object holding a copy of the text (a null object without a string class). */
KIV_EXPORT t_kiv_err dictionary_appendstring(t_dictionary* d, symbol* key, const char* text);
/* -1 (nothing stored) unless value is an atom array. */
KIV_EXPORT t_kiv_err dictionary_appendatomarray(t_dictionary* d, symbol* key, object* value);
/* -1 (nothing stored) unless value is a dictionary. */
KIV_EXPORT t_kiv_err dictionary_appenddictionary(t_dictionary* d, symbol* key, object* value);
/* Stores a new atom array holding the atoms (always an array, also for one atom or none);
   flags 0x2000 clone the objects, flags 0x1 or 0x2 leave the objects to the caller. */
KIV_EXPORT t_kiv_err dictionary_appendatoms_flags(t_dictionary* d, symbol* key, long ac, const atom* av,
                                                  t_atom_long flags);
KIV_EXPORT t_kiv_err dictionary_appendatoms(t_dictionary* d, symbol* key, long ac, const atom* av);
/* The message buffer's atoms as one atom array; -1 for an empty buffer. */
KIV_EXPORT t_kiv_err dictionary_appendbinbuf(t_dictionary* d, symbol* key, struct binbuf* b);
/* Stores the object's attribute value (its frozen value with the switch); the attribute read's
   result, -1 when the object has no such attribute. */
t_kiv_err dictionary_appendattribute_frozen(t_dictionary* d, symbol* key, symbol* attrname, t_atom_long frozen,
                                            object* obj);
KIV_EXPORT t_kiv_err dictionary_appendattribute(t_dictionary* d, symbol* key, symbol* attrname, object* obj);

/* Reading: -1 when the key is absent. "Converting" readers turn string objects into symbols
   in the dictionary itself. */

/* Copies the value, converting. */
KIV_EXPORT t_kiv_err dictionary_getatom(t_dictionary* d, symbol* key, atom* value);
KIV_EXPORT t_kiv_err dictionary_getatom_ext(t_dictionary* d, symbol* key, long convert, atom* value);
t_kiv_err dictionary_getatom_unchanged(t_dictionary* d, symbol* key, atom* value);
/* Numbers as integers: floats cut toward zero, symbols read as decimal ("%s: bad number" and 0
   when none), anything else 0; 0 whenever the key exists. */
KIV_EXPORT t_kiv_err dictionary_getlong(t_dictionary* d, symbol* key, t_atom_long* value);
KIV_EXPORT t_kiv_err dictionary_getfloat(t_dictionary* d, symbol* key, double* value);
/* A symbol value and 0; for other values the empty symbol and -1. */
KIV_EXPORT t_kiv_err dictionary_getsym(t_dictionary* d, symbol* key, symbol** value);
/* The object of an object value (null first); -1 for other values, strings included. */
KIV_EXPORT t_kiv_err dictionary_getobject(t_dictionary* d, symbol* key, object** value);
KIV_EXPORT t_kiv_err dictionary_getobject_ext(t_dictionary* d, symbol* key, long convert, object** value);
KIV_EXPORT t_kiv_err dictionary_getatomarray(t_dictionary* d, symbol* key, object** value);
KIV_EXPORT t_kiv_err dictionary_getdictionary(t_dictionary* d, symbol* key, object** value);
/* The text of a symbol or string value (not a copy), ";", ",", "$n" forms, else ""; 0 whenever
   the key exists. */
KIV_EXPORT t_kiv_err dictionary_getstring(t_dictionary* d, symbol* key, const char** value);
/* The atoms of an atom array value, else the entry's own atom (count 1); no copy: valid until
   the value changes. -1 for null arguments. */
KIV_EXPORT t_kiv_err dictionary_getatoms_ext(t_dictionary* d, symbol* key, long convert, long* ac, atom** av);
KIV_EXPORT t_kiv_err dictionary_getatoms(t_dictionary* d, symbol* key, long* ac, atom** av);
/* Copies the atoms into the caller's array (*ac and *av set: at most *ac) or a new kernel block
   the caller frees; with convert, string objects become symbols in the copy only. */
KIV_EXPORT t_kiv_err dictionary_copyatoms_ext(t_dictionary* d, symbol* key, long convert, long* ac, atom** av);
KIV_EXPORT t_kiv_err dictionary_copyatoms(t_dictionary* d, symbol* key, long* ac, atom** av);
/* As the readers above; an absent key gives the default. */
KIV_EXPORT t_kiv_err dictionary_getdeflong(t_dictionary* d, symbol* key, t_atom_long* value, t_atom_long def);
KIV_EXPORT t_kiv_err dictionary_getdeffloat(t_dictionary* d, symbol* key, double* value, double def);
/* The default (and -1) also when the value is not a symbol. */
KIV_EXPORT t_kiv_err dictionary_getdefsym(t_dictionary* d, symbol* key, symbol** value, symbol* def);
KIV_EXPORT t_kiv_err dictionary_getdefatom(t_dictionary* d, symbol* key, atom* value, const atom* def);
KIV_EXPORT t_kiv_err dictionary_getdefstring(t_dictionary* d, symbol* key, const char** value, const char* def);
/* An absent key points *av at def and leaves *ac alone. */
KIV_EXPORT t_kiv_err dictionary_getdefatoms(t_dictionary* d, symbol* key, long* ac, atom** av, atom* def);
KIV_EXPORT t_kiv_err dictionary_copydefatoms(t_dictionary* d, symbol* key, long* ac, atom** av, atom* def);
/* 1 when the value is an atom array / a dictionary / a string object, else 0. */
KIV_EXPORT long dictionary_entryisatomarray(t_dictionary* d, symbol* key);
KIV_EXPORT long dictionary_entryisdictionary(t_dictionary* d, symbol* key);
KIV_EXPORT long dictionary_entryisstring(t_dictionary* d, symbol* key);
KIV_EXPORT long dictionary_hasentry(t_dictionary* d, symbol* key);
KIV_EXPORT t_atom_long dictionary_getentrycount(t_dictionary* d);
/* The keys in hash-slot order in a new kernel block (null when empty). */
KIV_EXPORT t_kiv_err dictionary_getkeys(t_dictionary* d, long* numkeys, symbol*** keys);
/* The keys in insertion order in a new kernel block (null when empty). */
KIV_EXPORT t_kiv_err dictionary_getkeys_ordered(t_dictionary* d, long* numkeys, symbol*** keys);
KIV_EXPORT t_kiv_err dictionary_freekeys(t_dictionary* d, long numkeys, symbol** keys);

/* Removing */

/* Removes the key and frees its value per the flags. */
KIV_EXPORT t_kiv_err dictionary_deleteentry(t_dictionary* d, symbol* key);
/* index >= 0 on an atom array of two atoms or more removes only that atom. */
t_kiv_err dictionary_deleteentry_ex(t_dictionary* d, symbol* key, t_atom_long index);
/* Removes the key; the value is not freed and belongs to the caller. */
KIV_EXPORT t_kiv_err dictionary_chuckentry(t_dictionary* d, symbol* key);

/* Iteration and entries */

/* fun(entry, arg) for every entry in insertion order, with the lock held (fun may re-enter). */
KIV_EXPORT t_kiv_err dictionary_funall(t_dictionary* d, t_dictionary_entry_fun fun, void* arg);
/* Reorders the entries (the order funall and the writers see) by cmp(entry, entry), which
   answers nonzero when the left entry may stay in front; -1 for a null argument. */
KIV_EXPORT t_kiv_err dictionary_sortentries(t_dictionary* d, t_cmpfn cmp);
KIV_EXPORT symbol* dictionary_entry_getkey(t_dictionary_entry* e);
KIV_EXPORT void dictionary_entry_getvalue(t_dictionary_entry* e, atom* value);
KIV_EXPORT void dictionary_entry_getvalues(t_dictionary_entry* e, long* ac, atom** av);
void dictionary_entry_getvalues_ext(t_dictionary_entry* e, long convert, long* ac, atom** av);
/* Class constructor and destructor of "dictionary_entry"; a null atom gives a zero atom. */
t_dictionary_entry* dictionary_entry_new(symbol* key, const atom* value);
void dictionary_entry_free(t_dictionary_entry* e);

/* Attributes, prototypes and the clipboard */

/* Sets the object's attribute from the key's atoms (from the class prototype when d is null or
   lacks the key); the setter's result, -1 when there is nothing to set it from. */
KIV_EXPORT t_kiv_err dictionary_getattribute(t_dictionary* d, symbol* key, symbol* attrname, object* obj);
/* The class's prototype dictionary (locking off), made on first use; null for a null class. */
KIV_EXPORT t_dictionary* dictionary_prototypefromclass(struct kivclass* c);
/* Puts the dictionary on the patcher clipboard through a "clipboard" object. */
void dictionary_copytoclipboard(t_dictionary* d);

/* Copies: objects are cloned ("object_clone") unless held with flags 0x1 or 0x2 */

/* A new dictionary holding clones of every entry (null for null). */
KIV_EXPORT t_dictionary* dictionary_clone(t_dictionary* d);
/* Empties dst and fills it with clones of src's entries (slot count included); -1 when equal or null. */
KIV_EXPORT t_kiv_err dictionary_clone_to_existing(t_dictionary* src, t_dictionary* dst);
/* Clones every entry of src into dst, replacing values of keys dst holds; -1 when equal or null. */
t_kiv_err dictionary_copy_to_existing(t_dictionary* src, t_dictionary* dst);
KIV_EXPORT t_kiv_err dictionary_merge_to_existing(t_dictionary* src, t_dictionary* dst);
/* Only the entries whose key dst already holds. */
KIV_EXPORT t_kiv_err dictionary_copy_nonunique_to_existing(t_dictionary* src, t_dictionary* dst);
/* Only the entries whose key dst does not hold (note the argument order). */
KIV_EXPORT t_kiv_err dictionary_copyunique(t_dictionary* dst, t_dictionary* src);
/* Only the entries whose key is in the null-terminated key list. */
KIV_EXPORT t_kiv_err dictionary_copyentries(t_dictionary* src, t_dictionary* dst, symbol** keys);

/* Key paths: keys joined by "::"; a key may carry an index, as in list[1]::k or vals[-1] */

/* Resolves the path without copying or converting; errstr (DICTIONARY_ERRSTR_SIZE bytes, may be
   null) receives the reason of a failure. */
KIV_EXPORT t_kiv_err dictionary_get_ex(t_dictionary* d, symbol* keypath, long* ac, atom** av, char* errstr);
/* expand: atom arrays read as their atoms (and strings converted); copy: the atoms are copied
   (into the caller's array when *ac and *av are set, else into a new block the caller frees). */
t_kiv_err dictionary_getatoms_direct(t_dictionary* d, symbol* keypath, long* ac, atom** av, char* errstr,
                                     long expand, long copy);
/* As dictionary_getatoms_ext / dictionary_copyatoms_ext; with expand 0 an atom array value is
   given as the entry's single atom. */
t_kiv_err dictionary_getatoms_ext2(t_dictionary* d, symbol* key, long convert, long* ac, atom** av, long expand);
t_kiv_err dictionary_copyatoms_ext2(t_dictionary* d, symbol* key, long convert, long* ac, atom** av,
                                    long expand);

/* Makes the "dictionary" and "dictionary_entry" classes (kernel start-up; also made on first use). */
void dictionary_initclass(void);

KIV_END_C

#endif
