/* Posting lines to the console and the log. */
#ifndef KIV_POST_H
#define KIV_POST_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Console line (plain post). */
KIV_EXPORT void post(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/* Console error line. */
KIV_EXPORT void error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/* Developer line: written to the log only, never to the console. */
KIV_EXPORT void cpost(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/* The log. Levels 0 trace .. 5 critical, 6 off; logger null is the default logger. */
KIV_EXPORT void kivlogger_log(void* logger, long level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void logging_init(void);
void logging_shutdown(void);

KIV_END_C

#endif
