/* Tool files: small buffered byte streams over a file or a block of memory, used by the
   binary binbuf reader and writer. Also the kernel's table hooks. */
#ifndef KIV_TOOLFILE_H
#define KIV_TOOLFILE_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

#define TOOLFILE_BUFFER_SIZE 512

/* A tool file (class "toolfile"). Freed with freeobject. */
typedef struct toolfile {
    struct object ob;
    /* The open file; null when the data is in memory. */
    void* file;
    /* Set when a read found no more data; cleared by a seek. */
    short atend;
    /* 1 when made for writing. */
    short writing;
    /* The folder's path id. */
    short path;
    /* The next byte, in the buffer or in the memory block. */
    char* position;
    /* End of the valid bytes (reading). */
    char* dataend;
    /* End of the buffer (writing). */
    char* bufend;
    char buffer[TOOLFILE_BUFFER_SIZE];
    /* 0, or -1 once a write to the file failed. */
    int error;
    /* Set when the file layer reported a read error; the bytes read so far are still used. */
    char readfailed;
    /* The data, when the stream reads from memory. */
    t_handle memory;
    /* The memory handle's lock state before the tool file locked it. */
    short lockstate;
    /* 1 when the data was put in memory by toolfile_fromhandle or toolfile_burp. */
    short memsource;
    /* The version last given to toolfile_check. */
    long header;
    /* Non-zero when the memory handle was made by toolfile_burp (the tool file frees it). */
    char ownsmemory;
} toolfile;

/* With a non-zero file type: creates (or empties) the file name in the folder path for
   writing; with 0: opens it for reading. Null when the file layer fails (its error is then
   the kernel's last file error). */
KIV_EXPORT toolfile* toolfile_new(char* name, short path, long type);
/* Reads the first size bytes of the handle (at most its size), which it locks until freed.
   The handle stays the caller's. */
KIV_EXPORT toolfile* toolfile_fromhandle(char** h, long size);
/* Reads the rest of the file, from the current position, into a new handle, closes the file
   and reads from the handle from then on. */
KIV_EXPORT void toolfile_burp(toolfile* t);
/* The next byte (0 to 255), or -1 at the end (and on every call until a seek). */
KIV_EXPORT short toolfile_getc(toolfile* t);
/* Reads up to n bytes; the number read. */
KIV_EXPORT long toolfile_fread(toolfile* t, char* buf, long n);
/* Writes one byte; 0, or -1 when writing the full buffer out failed. */
KIV_EXPORT short toolfile_putc(toolfile* t, long c);
/* Writes n bytes; n, or the number written before a failure; 0 for n <= 0. */
KIV_EXPORT long toolfile_fwrite(toolfile* t, char* p, long n);
/* Moves to pos bytes from the start (waiting bytes are written out first) and clears the end
   and failure marks. */
KIV_EXPORT void toolfile_seek(toolfile* t, long pos);
/* The error field: 0, or -1 after a failed write. */
KIV_EXPORT long toolfile_error(toolfile* t);
/* The memory handle's size, or the file's length. */
KIV_EXPORT long toolfile_length(toolfile* t);
/* The class's free function: writes out waiting bytes and closes the file. */
KIV_EXPORT void toolfile_free(toolfile* t);
/* Unlocks and frees the memory handle. */
KIV_EXPORT void toolfile_freedata(toolfile* t);
/* Stores the version; 0 for the versions 2 and 3, else 1. */
KIV_EXPORT short toolfile_check(toolfile* t, long version);
/* Makes the class "toolfile" and registers it in "box" (it cannot be made from a box). */
KIV_EXPORT void toolfile_initclass(void);

/* Tables: objects of the class "tabledata" bound to symbols. */

/* When s is bound to a "tabledata" object: sends it "gettabhandle" with h and "getsize" with
   n, and returns 0; else -1 and nothing is sent. */
KIV_EXPORT short table_get(symbol* s, long*** h, long* n);
/* When s is bound to a "tabledata" object: notifies its clients with "modified", 0; else -1. */
KIV_EXPORT short table_dirty(symbol* s);
/* The hook that would make a table of the n values of h: makes nothing and returns null.
   The handle stays the caller's. */
KIV_EXPORT void* tabfromhandle(char** h, long n);

KIV_END_C

#endif
