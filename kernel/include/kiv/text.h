/* Text to atoms (the lexer) and atoms back to text (the formatter), with the small
   zero-terminating string functions the whole system uses. */
#ifndef KIV_TEXT_H
#define KIV_TEXT_H

#include <stdarg.h>

#include "kiv/types.h"

KIV_BEGIN_C

/* Bytes of the token buffer a caller gives the lexer; a token holds at most one byte less. */
#define LEXER_TOKEN_SIZE 32768

/* Flags of readatom_flags (the older lexer takes none). */
enum {
    LEXER_COMMA_PLAIN = 0x01,     /* "," is an ordinary character */
    LEXER_SEMICOLON_PLAIN = 0x02, /* ";" is an ordinary character */
    LEXER_LINE_END = 0x04,        /* a line end (and the line ends after it) ends a token */
    LEXER_UNLIMITED = 0x08,       /* tokens of any length; non-numeric tokens become string objects */
    LEXER_KEEP_QUOTES = 0x10      /* double quotes are also stored in the token */
};

/* Flags of atom_gettext. */
enum {
    ATOM_GETTEXT_NONE = 0x001,          /* no effect */
    ATOM_GETTEXT_BARE = 0x002,          /* symbols neither quoted nor escaped (unless QUOTE_ALL) */
    ATOM_GETTEXT_QUOTE_ALL = 0x004,     /* every symbol quoted; inside, only " and \ escaped */
    ATOM_GETTEXT_COMMA_SEP = 0x008,     /* atoms separated by ", " */
    ATOM_GETTEXT_KEEP_ZEROS = 0x010,    /* floats keep their trailing zeros */
    ATOM_GETTEXT_PRECISION_12 = 0x020,  /* default float precision 12 digits */
    ATOM_GETTEXT_PRECISION_2 = 0x040,   /* default float precision 2 digits */
    ATOM_GETTEXT_NO_ESCAPE = 0x080,     /* nothing escaped */
    ATOM_GETTEXT_LINE_JOIN = 0x100,     /* no separator around line-end symbols */
    ATOM_GETTEXT_QUOTE_NUMERIC = 0x200  /* symbols that read as numbers are quoted */
};

/* Lexer */

/* Reads the next atom of the text (*text) from index *n up to index e (exclusive) into *ap,
   the token's text into outstr (LEXER_TOKEN_SIZE bytes). 1 when an atom was read, 0 when only
   white space (or nothing) was left; *n is advanced past everything consumed either way.
   Uses the older lexer when it is switched on, else the current lexer with flags 0. */
KIV_EXPORT short readatom(char* outstr, char** text, long* n, long e, atom* ap);
/* As readatom with lexer flags (ignored by the older lexer). */
KIV_EXPORT short readatom_flags(char* outstr, char** text, long* n, long e, atom* ap, long flags);
/* Parses the whole zero-terminated text into av, which must hold every atom (count them
   with text_toatomcount); *ac gets the number (at most 32,767 are read). Flags 0. */
KIV_EXPORT void text_toatoms(const char* text, short* ac, atom* av);
/* The number of atoms the text parses into with flags 0. */
KIV_EXPORT long text_toatomcount(const char* text);
/* 1 when the atom is a symbol whose name is "#" followed by a decimal digit, else 0. */
KIV_EXPORT short ispound(const atom* a);
/* Switches the older lexer on (non-zero) or off for the whole process; the previous value. */
KIV_EXPORT long cmdlex_setoldreadatom(long on);

/* Formatter */

/* Writes the atoms as one text. With *text and *textsize set, into that buffer (cut to
   *textsize - 1 characters, always terminated; *textsize left alone); else into a new kernel
   block of exactly the length plus one (*textsize gets that size; free with sysmem_freeptr).
   0; -1 for a negative count or null atoms; -2 for null out pointers; -4 (with *text null)
   when the block cannot be had. */
KIV_EXPORT t_kiv_err atom_gettext(long ac, const atom* av, long* textsize, char** text, long flags);
/* As atom_gettext with a float precision (at most 256; negative: the default). */
KIV_EXPORT t_kiv_err atom_gettext_precision(long ac, const atom* av, long* textsize, char** text,
                                            long flags, long precision);
/* One atom for display, in a buffer of this thread valid until its next call. */
KIV_EXPORT const char* atom_string(const atom* a);
/* Writes the atoms' display forms into dst (the caller gives room), separated by spaces. */
KIV_EXPORT void atoms_totext(char* dst, short ac, const atom* av);
/* 1 when the base-10 integer scan or the floating-point scan consumes the whole text (the
   empty text included), else 0 (also for null). */
KIV_EXPORT short text_is_numeric(const char* s);
/* s itself, or s between double quotes (at most 2,045 of its characters) in a buffer of this
   thread, when s holds white space and is not already quoted. */
KIV_EXPORT char* quotestring(char* s);
/* s itself, or s between double quotes (at most 32,765 of its characters) in a buffer of this
   thread, when s holds white space (as quotestring) and does not begin and end with a double
   quote. */
KIV_EXPORT char* mayquote(char* s);
/* Formatted printing that always leaves a terminated text; size 0 writes nothing and gives 0,
   else the standard print's result. */
KIV_EXPORT long snprintf_zero(char* buf, long size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
KIV_EXPORT long vsnprintf_zero(char* buf, long size, const char* fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));
/* Copies at most size - 1 characters and terminates; dst, or null (copying nothing) when dst
   or src is null or size is not above 0. */
KIV_EXPORT char* strncpy_zero(char* dst, const char* src, long size);

KIV_END_C

#endif
