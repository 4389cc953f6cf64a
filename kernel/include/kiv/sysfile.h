/* File handles: one handle type over an open file, a byte range of a file, or a block of
   memory; positioning, reading and writing, copying, whole-file reads and text files with
   line-break and character-encoding conversion. Results are 0, -1 (refused by the handle
   layer), -39 (end of a range) or the system's error number. */
#ifndef KIV_SYSFILE_H
#define KIV_SYSFILE_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _filestruct* t_filehandle;

/* Handle flags. */
enum {
    SYSFILE_SUBFILE = 0x1,       /* limited to [start, start + length) */
    SYSFILE_RESOURCE = 0x4,      /* memory from the resource layer (never set here) */
    SYSFILE_RESFILE = 0x8,       /* reference is a resource file (never set here) */
    SYSFILE_NOCLOSE = 0x10,      /* the file is not closed on close */
    SYSFILE_EXTERNALMEM = 0x20,  /* the memory belongs to the caller */
    SYSFILE_PTRHOLDER = 0x40,    /* the memory holds a pointer to the caller's data */
    SYSFILE_WRITEABLE = 0x80,    /* memory may be written */
    SYSFILE_GROWABLE = 0x100,    /* memory grows on writes past its end; trimmed on close */
    SYSFILE_OWNSMEM = 0x200,     /* the memory is freed on close, even with 0x20 */
    SYSFILE_LEAVEMEM = 0x400     /* close leaves the memory untouched */
};

/* Position modes. */
enum {
    SYSFILE_ATMARK = 0,
    SYSFILE_FROMSTART = 1,
    SYSFILE_FROMLEOF = 2,
    SYSFILE_FROMMARK = 3
};

/* Text flags: the lowest set line-break bit wins. */
enum {
    TEXT_LB_NATIVE = 0x1,
    TEXT_LB_MAC = 0x2,
    TEXT_LB_PC = 0x4,
    TEXT_LB_UNIX = 0x8,
    TEXT_LB_MASK = 0xF,
    TEXT_ENCODING_USE_FILE = 0x100, /* keep the file's encoding */
    TEXT_NULL_TERMINATE = 0x200     /* a zero byte follows the text */
};

/* A handle on the memory handle (flags plus 0x20); length its size. 0, or -1. */
KIV_EXPORT t_kiv_err sysfile_openhandle(t_handle h, long flags, t_filehandle* fh);
/* A handle on size bytes of the caller's data (flags plus 0x40). 0; -1 with *fh null for
   flag 0x100 (such memory cannot grow) or when no handle can be made. */
KIV_EXPORT t_kiv_err sysfile_openptrsize(char* p, t_ptr_uint size, long flags, t_filehandle* fh);
/* Closes and frees the handle, then calls the owner's "fclose" method. 0 or the close error. */
KIV_EXPORT t_kiv_err sysfile_close(t_filehandle fh);
/* The object told by "fclose" when the handle closes. */
KIV_EXPORT void sysfile_setobject(t_filehandle fh, void* owner);

/* *count in: wanted; out: moved. */
KIV_EXPORT t_kiv_err sysfile_read(t_filehandle fh, t_ptr_int* count, void* buffer);
KIV_EXPORT t_kiv_err sysfile_write(t_filehandle fh, t_ptr_int* count, const void* buffer);

/* The position relative to the range's start. */
KIV_EXPORT t_kiv_err sysfile_getpos(t_filehandle fh, t_ptr_uint* pos);
KIV_EXPORT t_kiv_err sysfile_getpos_64(t_filehandle fh, t_ptr_uint* pos);
KIV_EXPORT t_kiv_err sysfile_setpos(t_filehandle fh, long mode, t_ptr_int offset);
KIV_EXPORT t_kiv_err sysfile_setpos_64(t_filehandle fh, long mode, t_ptr_int offset);
/* The length of the memory or range, or the file's size. */
KIV_EXPORT t_kiv_err sysfile_geteof(t_filehandle fh, t_ptr_uint* length);
KIV_EXPORT t_kiv_err sysfile_geteof_64(t_filehandle fh, t_ptr_uint* length);
/* Memory: -1 when the memory is smaller than the length. File: sets the file's size. */
KIV_EXPORT t_kiv_err sysfile_seteof(t_filehandle fh, t_ptr_uint length);

/* Copies count bytes (0: the source's length) from the source's position to the
   destination's, then ends the destination there. */
KIV_EXPORT t_kiv_err sysfile_spoolcopy(t_filehandle src, t_filehandle dst, t_ptr_uint count);
/* The whole length read into a new memory handle (*h) or kernel block (*p). */
KIV_EXPORT t_kiv_err sysfile_readtohandle(t_filehandle fh, t_handle* h);
KIV_EXPORT t_kiv_err sysfile_readtoptr(t_filehandle fh, char** p);

/* Reads the text into the memory handle, converting line breaks and (unless 0x100) the
   encoding to UTF-8; maxlen > 0 limits the size of a plain read. -1 for binary text. */
KIV_EXPORT t_kiv_err sysfile_readtextfile(t_filehandle fh, t_handle h, t_ptr_uint maxlen, long flags);
/* Writes the text of the handle (less a final zero byte), converting line breaks, and ends
   the file after it. */
KIV_EXPORT t_kiv_err sysfile_writetextfile(t_filehandle fh, t_handle h, long flags);

/* Reads the file name in the folder path as UTF-8 text with native line breaks into a new
   memory handle; 0, or 1 with the error posted. */
KIV_EXPORT short readtohandle(const char* name, short path, t_handle* h, long* size);

KIV_END_C

#endif
