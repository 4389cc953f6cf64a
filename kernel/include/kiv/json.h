/* JSON text: the reader turns it into dictionaries, atom arrays and atoms; the writer renders
   dictionaries, atom arrays and atoms as text in a growing handle. Both are objects of classes
   in "nobox" ("jsonreader", "jsonwriter"); neither takes locks of its own. */
#ifndef KIV_JSON_H
#define KIV_JSON_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _dictionary;
struct _atomarray;

typedef struct _jsonreader t_jsonreader;
typedef struct _jsonwriter t_jsonwriter;

/* Reader */

/* Makes the class "jsonreader" in "nobox" (kernel start-up; also made on first use). */
void jsonreader_initclass(void);
/* A new reader, reusable for any number of parses; null when it cannot be made. */
t_jsonreader* jsonreader_new(void);
/* Class destructor. */
void jsonreader_free(t_jsonreader* x);
/* Parses NUL-terminated text into one atom: an object holding a dictionary (JSON object) or an
   atom array (JSON array), which the caller owns. 0, or -1 (nothing built is left behind; the
   output atom must not be used). -1 when any argument is null. */
t_kiv_err jsonreader_parse(t_jsonreader* x, const char* text, atom* result);
/* As jsonreader_parse over at most length bytes (a final NUL among them is not counted). */
t_kiv_err jsonreader_parse_len(t_jsonreader* x, const char* text, t_atom_long length, atom* result);
/* Writes the last parse's error description ("error: none" after a success) into buf, which
   holds at least 256 bytes; text is the unchanged text of that parse. 0. */
t_kiv_err jsonreader_errorstring(t_jsonreader* x, const char* text, char* buf);
/* The description of the state at which the last parse stopped, cut to size bytes. */
void jsonreader_statestring(t_jsonreader* x, char* buf, t_atom_long size);

/* A pointer just past the '}' closing the object that begins at text[0]; null when text is
   null, does not begin with '{', or ends first. Braces inside strings are not counted. */
const char* json_skipobject(const char* text);
/* A new dictionary (locking off) from NUL-terminated text whose top level is an object; null
   otherwise. */
struct _dictionary* dictionary_fromjson(const char* text);
/* Replaces d's contents by the object parsed from text (length not read); the parse's result.
   A parsed value that is not a dictionary is freed and d left unchanged. */
t_kiv_err dictionary_deserializeblob(struct _dictionary* d, t_atom_long length, const char* text);

/* Writer */

/* Makes the class "jsonwriter" in "nobox" (kernel start-up; also made on first use). */
void jsonwriter_initclass(void);
/* A new writer (indented layout) with an empty output; null when it cannot be made. */
t_jsonwriter* jsonwriter_new(void);
/* Class destructor: frees the output unless detached. */
void jsonwriter_free(t_jsonwriter* x);
/* Append a dictionary, an atom array or one atom to the output. 0; -1 for values written in a
   fallback form (other objects, message atoms, unsupported types); -4 when the output could
   not grow (the text is then incomplete). */
t_kiv_err jsonwriter_writedictionary(t_jsonwriter* x, struct _dictionary* d);
t_kiv_err jsonwriter_writeatomarray(t_jsonwriter* x, struct _atomarray* a);
t_kiv_err jsonwriter_writeatom(t_jsonwriter* x, const atom* a);
/* Shrinks the output handle to the text plus its NUL and stores it in *h. 0. */
t_kiv_err jsonwriter_getoutput(t_jsonwriter* x, t_handle* h);
/* Non-zero: freeing the writer leaves the output to the caller (sysmem_freehandle); 0 takes
   it back. 0. */
t_kiv_err jsonwriter_detachoutput(t_jsonwriter* x, t_atom_long detach);
/* 1 for a NaN or an infinity, else 0. */
long illegalfloat(double f);
/* The dictionary as indented JSON text in a new handle the caller frees; -1 when either
   argument is null, else the write's result. */
t_kiv_err dictionary_serializeblob(struct _dictionary* d, t_handle* h);

/* Files */

/* Reads the JSON file name in the folder path into a new dictionary (the caller's) in *d.
   0; the open's error; -1 when the text is no JSON object (the parse error is logged). */
KIV_EXPORT t_kiv_err dictionary_read(const char* filename, short path, struct _dictionary** d);
/* Writes the dictionary as a JSON file, creating it when missing. 0, or the error (a failed
   create is posted). */
KIV_EXPORT t_kiv_err dictionary_write(struct _dictionary* d, const char* filename, short path);

KIV_END_C

#endif
