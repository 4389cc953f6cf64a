// Zero-terminating print and copy.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kiv/text.h"

extern "C" {

KIV_EXPORT long vsnprintf_zero(char* buf, long size, const char* fmt, va_list ap)
{
    if (size <= 0 || !buf || !fmt)
        return 0;
    // vsnprintf terminates the text itself when it succeeds. The result is the length the whole
    // text would have, so a value of size or more tells the caller it was cut.
    const int result = std::vsnprintf(buf, static_cast<size_t>(size), fmt, ap);
    if (result < 0)
        buf[size - 1] = 0;
    return result;
}

KIV_EXPORT long snprintf_zero(char* buf, long size, const char* fmt, ...)
{
    if (size <= 0 || !buf || !fmt)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    const int result = std::vsnprintf(buf, static_cast<size_t>(size), fmt, ap);
    va_end(ap);
    if (result < 0 || result == size)
        buf[size - 1] = 0;
    return result;
}

KIV_EXPORT char* strncpy_zero(char* dst, const char* src, long size)
{
    if (!dst || !src || size <= 0)
        return nullptr;
    // The scan stops at size - 1, so src may be unterminated beyond that: "abcdef" with size 4
    // copies "abc".
    const size_t n = strnlen(src, static_cast<size_t>(size - 1));
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

}  // extern "C"
