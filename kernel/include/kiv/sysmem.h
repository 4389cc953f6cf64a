/* Kernel memory: pointer blocks with a size header, and relocatable handles. */
#ifndef KIV_SYSMEM_H
#define KIV_SYSMEM_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Magic word of a live pointer block's header. */
#define SYSMEM_MAGIC 0x474F4F44
/* Bytes of header before the address a pointer block hands out. */
#define SYSMEM_HEADER_SIZE 16
/* Lock bit of a handle's state. */
#define SYSMEM_HANDLE_LOCKED 0x80

/* Pointer blocks. Only blocks made by these calls may be freed or resized by them:
   a block is known to the allocator from the moment it is made, so a pointer that
   was never made here, or is already freed, is reported and left alone. */

/* A new block of size bytes, contents undefined; null for size 0 or on failure (logged). */
KIV_EXPORT t_ptr sysmem_newptr(t_ptr_uint size);
/* As sysmem_newptr, contents zero-filled. */
KIV_EXPORT t_ptr sysmem_newptrclear(t_ptr_uint size);
/* Frees a block; null is ignored; a pointer that is not a live block is logged and not freed. */
KIV_EXPORT void sysmem_freeptr(void* block);
/* The size the block was asked with; 0 for null. */
KIV_EXPORT t_ptr_uint sysmem_ptrsize(void* block);
/* A new block holding the first min(old, new) bytes of block, which is then freed (also when
   the new allocation fails). Null block: a plain allocation. Size 0: frees and returns null. */
KIV_EXPORT t_ptr sysmem_resizeptr(void* block, t_ptr_uint newsize);
/* As sysmem_resizeptr; bytes past the old size are zero-filled. */
KIV_EXPORT t_ptr sysmem_resizeptrclear(void* block, t_ptr_uint newsize);
/* Copies bytes from source to destination; the areas may overlap. */
KIV_EXPORT void sysmem_copyptr(const void* source, void* destination, t_ptr_uint bytes);
/* Records the process-wide page-alignment switch (no allocation consults it); turning it on
   the first time makes its table, an empty hash table of 1023 slots. */
KIV_EXPORT void sysmem_setmempagealign(t_atom_long flag);

/* Same as sysmem_newptr. */
KIV_EXPORT t_ptr getbytes(t_ptr_uint size);
/* Same as sysmem_freeptr. */
KIV_EXPORT void freebytes(void* block);

/* Handles: resizable blocks reached through a pointer to a pointer (*handle is the bytes),
   with a lock state. The bytes of an unlocked handle may move when it is resized. */

/* A new handle of size bytes; null when none could be made (logged). */
KIV_EXPORT t_handle sysmem_newhandle(t_atom_long size);
/* As sysmem_newhandle, zero-filled. */
KIV_EXPORT t_handle sysmem_newhandleclear(t_atom_long size);
/* Frees the handle and its bytes; null is ignored. */
KIV_EXPORT void sysmem_freehandle(t_handle handle);
/* Current size in bytes; 0 for null. */
KIV_EXPORT t_atom_long sysmem_handlesize(t_handle handle);
/* Locks (flag non-zero) or unlocks; returns the previous state masked with SYSMEM_HANDLE_LOCKED. */
KIV_EXPORT short sysmem_lockhandle(t_handle handle, t_atom_long flag);
KIV_EXPORT void sysmem_hlock(t_handle handle);
KIV_EXPORT void sysmem_hunlock(t_handle handle);
/* Resizes, keeping the lock state; 0 on success, -1 when the size obtained differs (logged). */
KIV_EXPORT t_kiv_err sysmem_resizehandle(t_handle handle, t_atom_long newsize);
/* Appends count bytes; -1 for null source or handle or count 0, else the resize error or 0. */
KIV_EXPORT t_kiv_err sysmem_ptrandhand(const void* source, t_handle handle, t_atom_long count);
/* Inserts count bytes at the start; results as sysmem_ptrandhand. */
KIV_EXPORT t_kiv_err sysmem_ptrbeforehand(const void* source, t_handle handle, t_atom_long count);
/* Appends a zero-terminated text, keeping the handle zero-terminated (over a final 0 byte). */
KIV_EXPORT t_kiv_err sysmem_appendtextptrtohand(const char* text, t_handle handle);
/* Appends a 0 byte unless the handle is non-empty and already ends in one; -1 for null. */
KIV_EXPORT t_kiv_err sysmem_nullterminatehandle(t_handle handle);

KIV_END_C

#endif
