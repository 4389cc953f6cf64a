/* File formats: four-character file types, the registry that maps file-name suffixes to
   types, and the content sniffers that recognise a file's type from its first bytes. */
#ifndef KIV_FILEFORMAT_H
#define KIV_FILEFORMAT_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Four characters in a 32-bit value, the first in the most significant byte. */
typedef t_uint32 t_fourcc;

#define FILEFORMAT_FOLDER_TYPE 0x666f6c64 /* 'fold' */
#define FILEFORMAT_MAX_SUFFIX 64          /* a suffix holds at most 63 characters */
#define FILEFORMAT_SNIFF_WINDOW 256

/* Row flag: the suffix is never appended during searches nor stripped from names. */
#define FILEFORMAT_FLAG_NOSUBSTITUTE 0x1

/* One registered pairing of a suffix and a type. */
typedef struct _fileformat_row {
    symbol* suffix;      /* as registered, with its leading dot */
    t_fourcc type;
    t_atom_long flags;
    symbol* description; /* the empty symbol when none */
    short ambiguous;     /* 1 when several rows carry this suffix */
} t_fileformat_row;

/* A sniffer's test: (open file or null, data, 0, bytes available, file size, pattern); true
   when the data is of the sniffer's type. */
typedef long (*t_fileformat_sniff_fn)(void* file, const unsigned char* data, long zero, long available,
                                      t_atom_long filesize, const short* pattern);

/* Registry */
void fileformat_init(void);
void fileformat_shutdown(void);
void fileformat_add(symbol* suffix, symbol* type, t_atom_long flags, symbol* description, symbol* kind);
void fileformat_addmulti(symbol* suffix, symbol* type, t_atom_long flags, symbol* description, long kindcount,
                         symbol** kinds);
/* Appends a sniffer unless one of the type is installed. The pattern (one value per byte, -1
   for any byte) is copied; a length past the 256-byte window is cut to it. */
KIV_EXPORT void fileformat_installsniffer(t_fourcc type, t_fileformat_sniff_fn test, t_atom_long length,
                                          const short* pattern);
/* The pattern test behind the pattern sniffers. */
long fileformat_sniff_pattern(void* file, const unsigned char* data, long zero, long available,
                              t_atom_long filesize, const short* pattern);

/* Message handlers: "fileformat" (suffix, type [flags [description [kind...]]]),
   "definesniffer" (type, pattern byte...), "formats" (one console line per row). */
t_kiv_err fileformat_message(void* x, symbol* s, long argc, atom* argv);
t_kiv_err fileformat_definesniffer(void* x, symbol* s, long argc, atom* argv);
void fileformat_printlist(void);

/* Conversions */
KIV_EXPORT t_kiv_err fileformat_cstrtofiletype(const char* text, t_fourcc* type);
KIV_EXPORT t_kiv_err fileformat_symtofiletype(symbol* s, t_fourcc* type);
KIV_EXPORT symbol* fileformat_filetypetosym(t_fourcc type, symbol** out);
/* All four characters and a terminating zero into a 5-byte buffer. */
void fileformat_typetostring(t_fourcc type, char* text);

/* Names. Suffix buffers hold FILEFORMAT_MAX_SUFFIX bytes. */
/* The suffix from the last dot into text; the dot's position in name, or null (text empty). */
KIV_EXPORT const char* fileformat_suffix(const char* name, char* text);
/* Splits at the last dot after the first character; base gets the rest (at most 2048 bytes). */
KIV_EXPORT void fileformat_divide(const char* name, char* suffix, char* base);
void lower_string(char* text);
/* Widens a ".xml" suffix to the name's double suffix (a.kivpat.xml: .kivpat.xml); 1 when done. */
long fileformat_isxml_doublesuffix(const char* name, char* suffix);

/* Lookups by suffix (without regard to case; the first row answers) */
KIV_EXPORT t_fourcc fileformat_suffixtotype(symbol* suffix);
symbol* fileformat_suffixtodesc(symbol* suffix);
long fileformat_subok(symbol* suffix);
t_atom_long fileformat_getflags(const char* name);
t_fileformat_row* fileformat_typelist_findtype(const char* name, symbol** suffix);
long fileformat_type(const char* name, t_fourcc* type);

/* Lookups by type (rows in registration order; at most 64 suffixes) */
KIV_EXPORT long fileformat_typetosuffix(t_fourcc type, symbol** suffixes, long* count);
long fileformat_typetosuffix_description(t_fourcc type, symbol** suffixes, symbol** descriptions, long* count);
symbol* fileformat_typetofirstsuffix(t_fourcc type, symbol** suffix);
long fileformat_suffixcouldmap(const char* name, t_fourcc type);
/* The name's suffix registered for the first listed type that has it, or ".xml" / "". */
KIV_EXPORT void fileformat_typesuffix(const char* name, char* text, const t_fourcc* types, short count);
/* Cuts that suffix off the name in place, unless its row says no substitution. */
KIV_EXPORT void fileformat_stripsuffix(char* name, const t_fourcc* types, short count);
void fileformat_stripsuffixnosub(char* name, const t_fourcc* types, short count, long force);

/* Detection. An empty type list takes any type. */
KIV_EXPORT long fileformat_filetype(const char* name, short path, t_fourcc* type, const t_fourcc* types,
                                    short count, long sniff);
long fileformat_filetype_foldertest(const char* name, short path, t_fourcc* type, const t_fourcc* types,
                                    short count, long sniff, long foldertest);
KIV_EXPORT long fileformat_sniff(const char* name, short path, t_fourcc* type, const t_fourcc* types,
                                 short count);
KIV_EXPORT long fileformat_sniffdata(const void* data, t_atom_long size, t_fourcc* type, const t_fourcc* types,
                                     short count);
long fileformat_sniffambiguous(const char* name, short path, t_fileformat_row* row, t_fourcc* type);
/* A package is a folder whose suffix is registered: suffix text ".ext" and that row's type. */
long fileformat_ispkg(const char* name, short path, char* suffix, t_fourcc* type);
/* The same for a file reference: 1 for a package, with its extension (no dot; empty when none)
   and type when asked for; 0 otherwise, with the type 0. */
struct t_fileref;
long fileformat_ispackage(struct t_fileref* ref, char* extension, t_fourcc* type);

KIV_END_C

#endif
