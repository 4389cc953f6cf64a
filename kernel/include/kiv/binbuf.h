/* binbufs: growable buffers of atoms holding messages separated by ";" and ",", their
   evaluation (sends to receivers named by symbols, with "$" arguments replaced) and their
   text form. */
#ifndef KIV_BINBUF_H
#define KIV_BINBUF_H

#include <stdarg.h>

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* A binbuf (class "binbuf"). The handle holds the type area (one byte per atom, the low byte
   of its type, then a zero byte, padded to typesize bytes) followed by the 8-byte words of
   every atom but ";" and ",". */
typedef struct binbuf {
    struct object ob;
    t_handle handle;
    /* Bytes of the type area at the start of the handle. */
    long typesize;
    /* Number of atoms. */
    long count;
    /* Bytes of the handle in use: typesize plus the words. */
    long used;
} binbuf;

/* Storage */

/* A new empty binbuf (freed with freeobject), or null. */
KIV_EXPORT binbuf* binbuf_new(void);
/* The class's free function: disposes of the storage. */
KIV_EXPORT void binbuf_free(binbuf* b);
/* Empties the binbuf. */
KIV_EXPORT void binbuf_clear(binbuf* b);
/* Appends one message: the atoms ("#n" symbols become argument references, in the caller's
   array; at most 4,096, "message too long" beyond) and a ";". */
KIV_EXPORT void binbuf_insert(binbuf* b, symbol* s, short ac, atom* av);
/* Replaces the contents by the atoms, after the "$" and separator conversion (in the
   caller's array). */
KIV_EXPORT void binbuf_set(binbuf* b, symbol* s, short ac, atom* av);
/* Appends the atoms after the same conversion as binbuf_set. */
KIV_EXPORT void binbuf_append(binbuf* b, symbol* s, short ac, atom* av);
/* Appends the first n longs of a handle as long atoms. */
KIV_EXPORT void binbuf_inshandle(binbuf* b, long** h, long n);
/* Appends one message built from type letters: l int, f double (kept in single precision),
   s symbol, o object; other letters are skipped; at most 32 atoms. */
KIV_EXPORT void binbuf_vinsert(binbuf* b, const char* fmt, ...);
KIV_EXPORT void binbuf_valistinsert(binbuf* b, const char* fmt, va_list args);
/* Removes the atoms fromindex .. toindex - 1, whose words lie at offsets fromword ..
   toword - 1 of the word area; ranges that do not match the contents are refused. */
KIV_EXPORT void binbuf_delete(binbuf* b, long fromindex, long toindex, long fromword, long toword);
/* The number of atoms. */
KIV_EXPORT long binbuf_countatoms(binbuf* b);

/* Cursor reads: *index counts type bytes, *word bytes of the word area; both start at 0. */

/* Reads the atom at the cursor and advances; 0, or 1 at the end (ap's type is then 0). */
KIV_EXPORT short binbuf_getatom(binbuf* b, long* index, long* word, atom* ap);
/* 0 when the atom at the cursor is ";", else 1; moves past it unless at the end. */
KIV_EXPORT short binbuf_getsemi(binbuf* b, long* index, long* word);
/* 0 and the low 32 bits when the atom at the cursor is a long; else 1. Moves past it unless
   at the end. */
KIV_EXPORT short binbuf_getint32(binbuf* b, long* index, long* word, int* v);

/* Evaluation: the result is the object returned by the last message delivered, or null. */

/* Evaluates with the arguments "$0" (a fresh number) and the first nine atoms, padded
   with 0 to ten. Without a target the first atom of each message names the receiver. */
KIV_EXPORT void* binbuf_eval(binbuf* b, short ac, atom* av, void* target);
/* As binbuf_eval, building messages in a stack of stacksize atoms (0: the used size in
   bytes plus 20). */
KIV_EXPORT void* binbuf_eval_dynamic(binbuf* b, short ac, atom* av, void* target, long stacksize);
/* Evaluates with the caller's atoms as the arguments, unchanged. */
KIV_EXPORT void* binbuf_make(binbuf* b, short ac, atom* av, void* target);
/* As binbuf_make; the result only when it is the newest object made, else null. */
KIV_EXPORT void* binbuf_loadeval(binbuf* b, short ac, atom* av, void* target);
/* The evaluation arguments: "$0" then the first nine atoms, padded with 0; *outac is 10.
   outav holds 10 atoms. */
KIV_EXPORT void argpad(short ac, atom* av, short* outac, atom* outav);
/* 1 when the first atom is the symbol "kiv", "new", "#N" or "table", else 0. */
KIV_EXPORT short binbuf_chkload(binbuf* b);
/* When the first atom is the symbol s: a new handle of the longs that follow (*n of them),
   0. Else 1. */
KIV_EXPORT short binbuf_gethandle(binbuf* b, long*** h, long* n, symbol* s);

/* Text form */

/* Replaces the contents by the atoms of the text (size < 0: zero-terminated); 0, or 1 when
   the binbuf could not grow (it is then empty). UTF-8 text is read as it is, other text as
   Mac Roman. */
KIV_EXPORT short binbuf_text(binbuf* b, char** text, long size);
/* Appends the atoms of the text, ";" and "," becoming plain symbols; 0 or 1 as binbuf_text. */
KIV_EXPORT short binbuf_addtext(binbuf* b, char** text, long size);
/* Writes the binbuf as text into the handle h (resized to exactly the text, no terminator)
   and its length into *size; 0, or 1 when the handle could not be resized (it then holds
   one byte and *size is 0). */
KIV_EXPORT short binbuf_totext(binbuf* b, char** h, long* size);

/* File forms: the text form (file type 'TEXT') and the binary form (file type 'kivb'). */

/* Writes the binbuf into the file name of the folder path, in binary or text form. The file
   is written under a new temporary name in the same folder and replaces the old file only
   when the whole write succeeded. 0, or 1 on failure (posted). */
KIV_EXPORT short binbuf_write(binbuf* b, char* name, short path, short binary);
KIV_EXPORT short binbuf_writefiletype(binbuf* b, char* name, short path, short binary);
/* Empties the binbuf and fills it from the file, read as binary when binary is set, else as
   text; 0, or 1 or -1 on failure (posted). A bad record ends a binary read; the atoms read
   up to there stay. */
KIV_EXPORT short binbuf_read(binbuf* b, char* name, short path, short binary);
/* Reads the file's first four bytes: *isnew is 0 when the fourth is 1 (the older binary
   format), else 1. 1 when the file cannot be opened, else 0. */
KIV_EXPORT short bf_newformat(char* name, short path, short* isnew);
/* Loads a binary file into atoms and evaluates them (aeval, av[k] being "$k" for 0 < k < ac);
   "table" followed by longs makes a table with tabfromhandle instead. The result, or null. */
KIV_EXPORT void* bf_fastload(char* name, short path, short binary, short ac, atom* av);
/* As bf_fastload from the first size bytes of binary data in the handle (which stays the
   caller's), evaluated with the no-unlock flag set. */
KIV_EXPORT void* bf_singlefast(char** h, long size, short ac, atom* av);

KIV_END_C

#endif
