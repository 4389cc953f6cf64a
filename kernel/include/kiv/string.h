/* String objects: a mutable, NUL-terminated byte text held by an object of class "string",
   optionally guarded by a read-write lock. Lengths and positions are in bytes. */
#ifndef KIV_STRING_H
#define KIV_STRING_H

#include "kiv/types.h"
#include "kiv/object.h"
#include "kiv/systhread.h"

KIV_BEGIN_C

/* Flags of a string. */
enum {
    STRING_FLAG_LOCKED = 0x1 /* operations take the string's read-write lock */
};

typedef struct _string {
    struct object ob;
    /* A kernel block holding the terminated text, or null (no text). */
    char* text;
    /* Bytes of the block, terminator included. */
    t_atom_long capacity;
    /* Bytes of text, terminator excluded. */
    t_atom_long length;
    t_atom_ulong flags;
    /* Exists while STRING_FLAG_LOCKED is set. */
    t_systhread_rwlock lock;
} t_string;

/* Making and freeing */

/* A new string holding a copy of text (no text for null); null when the class cannot be made. */
KIV_EXPORT t_string* string_new(const char* text);
/* As string_new with at most length bytes of text (0: up to the terminator). */
t_string* string_new_fromcstring(const char* text, t_atom_long length);
/* As string_new, with locking on. */
t_string* string_new_lock(const char* text);
/* The class destructor (run by object_free): frees the text block and the lock. */
void string_free(t_string* s);

/* Reading */

/* The text (null when none); valid until the next change of the text. */
KIV_EXPORT const char* string_getptr(t_string* s);
/* A new kernel block with a copy of the text (empty for no text); the caller frees it. */
char* string_copycstr(t_string* s);

/* Changing */

/* Grows the block to at least size bytes (keeps the old one when memory runs out). */
KIV_EXPORT void string_reserve(t_string* s, t_atom_long size);
void string_reserve_nolock(t_string* s, t_atom_long size);
KIV_EXPORT void string_append(t_string* s, const char* text);
/* Appends the first length bytes of text (negative or beyond the text: all of it). */
void string_append_len(t_string* s, const char* text, t_atom_long length);
void string_append_nolock(t_string* s, const char* text);
void string_append_len_nolock(t_string* s, const char* text, t_atom_long length);
/* Empties the text, keeping the block; nothing for null. */
KIV_EXPORT void string_clear(t_string* s);
void string_clear_nolock(t_string* s);
/* Replaces the text, reusing the block when large enough. */
KIV_EXPORT void string_replace(t_string* s, const char* text);
void string_replace_nolock(t_string* s, const char* text);
/* Replaces every occurrence of find by replacement (case-free when ignorecase is non-zero). */
void string_substitute(t_string* s, const char* find, const char* replacement, long ignorecase);
/* Removes the last n bytes (all of them when n is not below the length); negative n: nothing. */
KIV_EXPORT void string_chop(t_string* s, t_atom_long n);
/* Takes the kernel block as the text (the string frees it later); null: no text. */
void string_setptr(t_string* s, char* block);

/* Values */

/* The text parsed into atoms (caller's storage or a new block, as atom_setparse); 0. */
t_kiv_err string_getvalueof(t_string* s, long* ac, atom** av);
/* The text form of the atoms becomes the text; the formatter's result. */
t_kiv_err string_setvalueof(t_string* s, long ac, atom* av);
/* Copies the text into the caller's buffer (*size and *text set: at most *size - 1 bytes) or
   into a new kernel block of length + 1 bytes (*size set to that); 0, or -4 with *text null
   when the block cannot be had. */
t_kiv_err string_getvaluetext(t_string* s, t_atom_long* size, char** text);
/* Replaces the text by a copy of text; 0, or -4 (text unchanged) when memory runs out. */
t_kiv_err string_setvaluetext(t_string* s, const char* text);

/* Copies */

/* A new string with its own copy of the text (and its own lock when locking); null for null. */
t_string* string_clone(t_string* s);
/* Replaces dst's text by src's; -1 when they are the same, either is null or src has no text. */
KIV_EXPORT t_kiv_err string_clone_to_existing(t_string* src, t_string* dst);

/* Blob form */

/* The text with its terminator in a new handle the caller frees with sysmem_freehandle; -1 for
   null arguments or when no handle can be made. */
t_kiv_err string_serializeblob(t_string* s, t_handle* h);
/* The text becomes at most size - 1 bytes of text; -1 (no text) for size 0 or no memory. */
t_kiv_err string_deserializeblob(t_string* s, t_atom_long size, const char* text);

/* Holding the lock over several _nolock calls */

/* Takes the lock and returns it; null (nothing taken) when the string does not lock. */
t_systhread_rwlock string_rdlock(t_string* s);
t_systhread_rwlock string_wrlock(t_string* s);
void string_rdunlock(t_string* s);
void string_wrunlock(t_string* s);

/* Makes the class "string" (kernel start-up; also made on first use). */
void string_initclass(void);

KIV_END_C

#endif
