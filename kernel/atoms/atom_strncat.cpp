// Bounded concatenation.
#include <cstring>

#include "kiv/atom.h"

extern "C" KIV_EXPORT char* strncat_zero(char* dst, const char* src, long size)
{
    if (!dst || !src || size <= 0)
        return nullptr;
    const std::size_t room = static_cast<std::size_t>(size);
    const std::size_t length = strnlen(dst, room);
    // Also refuses a dst with no terminator within size.
    if (length + 1 >= room)
        return nullptr;
    // One byte is kept for the terminator: size 8 with abc in dst leaves 4 characters, and a
    // longer src is cut.
    const std::size_t count = strnlen(src, room - length - 1);
    std::memcpy(dst + length, src, count);
    dst[length + count] = 0;
    return dst;
}
