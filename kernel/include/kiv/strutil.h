/* Small string and value utilities: length-prefixed strings, letter case, SQL pattern
   escaping, four-character codes, version texts, the program's version number, base64,
   byte swaps, tolerant float comparison, date texts and the object deletion watcher.
   Texts returned are kernel blocks that the caller frees with sysmem_freeptr or freestring. */
#ifndef KIV_STRUTIL_H
#define KIV_STRUTIL_H

#include "kiv/types.h"
#include "kiv/systime.h"

KIV_BEGIN_C

/* Length-prefixed strings: one length byte (0 to 255), then that many bytes. */

/* Copies the counted bytes of src to dst (room for 256 bytes) and terminates. */
KIV_EXPORT void ptoccpy(char* dst, const unsigned char* src);
/* Stores the text, cut at 255 bytes, after its length byte in dst (room for 256 bytes). */
KIV_EXPORT void ctopcpy(unsigned char* dst, const char* src);
/* Copies the length byte and the bytes it counts from src to dst. */
KIV_EXPORT void pstrcpy(const unsigned char* src, unsigned char* dst);

/* A new kernel block with a copy of the text; null when memory runs out. */
char* newstr(const char* text);
/* Frees a block from newstr or another text utility; null is ignored. */
void freestring(char* block);

/* ASCII letter case; every other code comes back unchanged. */
signed char char_tolower(signed char c);
signed char char_toupper(signed char c);
/* Upper-cases the ASCII letters of the text in place. */
void upper_string(char* text);
/* While the text begins with "[", drops its first and last characters, in place. */
void debracket(char* text);
/* The four bytes of the code, most significant first, as a terminated text in a buffer of
   the calling thread that the next call overwrites. */
const char* OSTypeString(t_uint32 code);
/* A new block with the text, each "%" and "_" enclosed in square brackets (LIKE patterns). */
char* sqlstring_escape(const char* text);

/* Version texts (semantic versions: major.minor.patch, optional "-pre-release" and
   "+build"). 1 when a is older than b, -1 when newer, 0 when equal or either cannot be
   read. A pre-release of b on another track than a's never counts as newer. */
KIV_EXPORT long versioncmp(const char* a, const char* b);
/* Flag for versioncmp_flags: a pre-release never counts as newer than a release a. */
#define VERSIONCMP_FLAG_RELEASE_ONLY 1
long versioncmp_flags(const char* a, const char* b, long flags);
/* 1 when the text is a semantic version, else 0. */
KIV_EXPORT long versioncanparse(const char* text);

/* The program's version number: 0x0abc for release a.b.c; bit 0x4000 marks a standalone
   application. */
KIV_EXPORT short kivversion(void);
void kivversion_set(short version);

/* Base64 of n bytes in a new terminated block (*text); *len counts the terminator. The
   plain form writes lines of 64 characters, each ended by a line feed; the _nonl form one
   line without any. 0, or -4 (null block) when memory runs out. */
t_kiv_err b64_encode(const char* data, long n, char** text, long* len);
t_kiv_err b64_encode_nonl(const char* data, long n, char** text, long* len);
/* The bytes of n characters of base64 in a new zero-filled block of n bytes (one for n 0);
   *len is the number decoded. 0; -4 (null block) when memory runs out; -1 (null block,
   *len 0) for a null text of n above 0 or a negative n, and unless
   the whole text is base64: groups of four characters of the standard alphabet, the last
   of which may be cut to two or three characters, completed by "=" or not. Zero bytes may
   only follow the text. The plain form takes line ends (line feed, carriage return) between
   any two characters, as in the lines that b64_encode writes; the _nonl form takes none. */
t_kiv_err b64_unencode(const char* text, long n, char** data, long* len);
t_kiv_err b64_unencode_nonl(const char* text, long n, char** data, long* len);

/* Reverse the order of the 4 or 8 bytes at the pointer, in place. */
void byteorder_swap_pointer_32(void* p);
void byteorder_swap_pointer_64(void* p);

/* 1 when a and b are equal within the relative tolerance e (absolute, scaled by the
   smallest normal double, when either is 0 or both are tiny); e 0 asks for exact equality. */
KIV_EXPORT long fuzzy_floatcmp(double a, double b, double e);
/* Posts the report of the built-in cases of fuzzy_floatcmp; 1. */
long fuzzy_floatcmp_runtests(void);

/* Reads "%d-%d-%d %d:%d:%d" into the record; fields the text does not supply, from the first
   that is missing or out of the int range on, are 0. */
KIV_EXPORT void sysdateformat_strftimetodatetime(const char* text, t_datetime* dt);
/* Date flag: "Today " or "Yesterday " and the short time for those days. */
#define SYSDATEFORMAT_RELATIVE 0x10
/* The date and time of the record (local time) as a display text of the current locale:
   medium date and short time, or with SYSDATEFORMAT_RELATIVE for today and yesterday the
   word and the short time. At most size bytes, terminated. Time flags are not read. */
KIV_EXPORT void sysdateformat_formatdatetime(const t_datetime* dt, long dateflags, long timeflags, char* buffer,
                                             long size);
/* The first day of the week of the current locale: 1 Sunday, 2 Monday, ... */
long sysdateformat_getfirstweekday(void);

/* Object deletion watcher (class "objectdeletionwatcher" in "nobox"): made before a step
   that may free an object, asked afterwards whether it was. Freed with object_free. */
typedef struct _objectdeletionwatcher t_objectdeletionwatcher;

/* A watcher of the object; with null it reports deleted at once. Null when it cannot be made. */
t_objectdeletionwatcher* objectdeletionwatcher_new(void* x);
/* The class destructor: detaches from the object unless it was freed. */
void objectdeletionwatcher_free(t_objectdeletionwatcher* w);
/* The "notify" method: the message "free" marks the object deleted. 0. */
t_kiv_err objectdeletionwatcher_notify(t_objectdeletionwatcher* w, symbol* sender_name, symbol* message,
                                       void* sender, void* data);
/* 1 when the watched object was freed, else 0. */
long objectdeletionwatcher_wasobjectdeleted(t_objectdeletionwatcher* w);

KIV_END_C

#endif
