/*
 * Formats printf-style messages through vwrite and hands them to the log, post and cpost at level
 * 2 and error at level 4.
 */
#include <cstdarg>
#include <cstdio>

#include "kiv/post.h"
#include "log/logger.h"

namespace {

void vwrite(int level, const char* fmt, va_list ap)
{
    // Longer messages are cut to 2047 bytes and still terminated.
    char buf[2048];
    vsnprintf(buf, sizeof buf, fmt, ap);
    kiv::log::write(level, buf);
}

}  // namespace

extern "C" {

KIV_EXPORT void post(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vwrite(2, fmt, ap);
    va_end(ap);
}

KIV_EXPORT void error(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vwrite(4, fmt, ap);
    va_end(ap);
}

KIV_EXPORT void cpost(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vwrite(2, fmt, ap);
    va_end(ap);
}

}
