/* Posting lines to the console and developer traces to the log. */
#ifndef KIV_POST_H
#define KIV_POST_H

#include <stdarg.h>

#include "kiv/types.h"

KIV_BEGIN_C

/* Kinds of console line. */
enum {
    POST_KIND_POST = 0,
    POST_KIND_ERROR = 1,
    POST_KIND_WARNING = 2,
    POST_KIND_BUG = 3
};

/* Line flags: every formatted post, and the value dumps (string, atom array, dictionary). */
enum {
    POST_FLAGS_FORMATTED = 7,
    POST_FLAGS_VALUE = 23
};

/* Formatted lines without a source object. Text beyond 2,047 bytes is cut. */
KIV_EXPORT void post(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
KIV_EXPORT void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void warn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/* An internal inconsistency. */
void bug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/* Formatted lines tied to a source object (null: no source). */
KIV_EXPORT void object_post(object* x, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
KIV_EXPORT void object_error(object* x, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
KIV_EXPORT void object_warn(object* x, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
KIV_EXPORT void object_bug(object* x, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/* As object_post with the kind given (POST_KIND_*). */
void object_post_va(object* x, long kind, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));

/* Posts the text as it is (never as a format). */
KIV_EXPORT void poststring(const char* s);
/* Posts one atom's display form and a space; types without one post nothing. */
KIV_EXPORT void postatom(atom* ap);
/* Posts an empty line. */
KIV_EXPORT void xsetpost(void);

/* Post the symbol's name verbatim on the main thread: at once when called there, else deferred. */
KIV_EXPORT void post_sym(object* x, symbol* s);
KIV_EXPORT void error_sym(object* x, symbol* s);
/* The deferred halves of post_sym and error_sym (deferred-call shape; ac and av are unused). */
void post_dosym(object* x, symbol* s, short ac, atom* av);
void error_dosym(object* x, symbol* s, short ac, atom* av);

/* Value dumps: one line each, flags POST_FLAGS_VALUE, the caller's kind. Nothing is posted
   when the value is null or its text cannot be made. */
/* "string NAME = \"TEXT\"", NAME "<unknown>" when the string is not registered. */
void object_poststringobj(object* x, void* str, long kind);
/* "array NAME = JSON", NAME "<unknown>" when the array is not registered. */
void object_postatomarray(object* x, void* arr, long kind);
/* The dictionary's text form, when not empty. */
void object_postdictionary(object* x, void* d, long kind);
/* The dictionary as JSON text, kind 0, no source. */
KIV_EXPORT void postdictionary(void* d);

/* Developer line: written to the log at level info, never to the console. With the
   environment variable KIV_LOGGING equal to "disabled" when first called, silent for the run. */
KIV_EXPORT void cpost(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/* Developer output to standard error (at most 199 bytes); reaches neither console nor log. */
KIV_EXPORT void debug_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/* The log. Levels 0 trace, 1 debug, 2 info, 3 warn, 4 error, 5 critical (others: trace);
   logger null is the default logger. Cuts at 2,047 bytes and removes one trailing line feed. */
KIV_EXPORT void kivlogger_log(void* logger, long level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
/* Starts the program's logger (file sink, and the console sink when one was asked for). */
void logging_init(void);
/* Writes out what is queued and stops the logger; later lines are dropped. */
void logging_shutdown(void);

KIV_END_C

#endif
