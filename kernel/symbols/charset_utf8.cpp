// The UTF-8 validity test.
#include <cstddef>

#include "symbols/charset.h"

namespace kiv::charset {

// Walks the bytes one sequence at a time: the lead byte sets how many continuation bytes must
// follow, and the index then steps over the whole sequence. A null pointer gives false, unlike an
// empty text.
bool is_utf8(const char* bytes, long n)
{
    if (!bytes)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const bool terminated = n < 0;
    for (long i = 0; terminated || i < n;) {
        const unsigned char c = p[i];
        if (c == 0) {
            if (terminated)
                return true;
            if (i != n - 1)  // a zero byte inside the counted text
                return false;
            ++i;
            continue;
        }
        long follow = 0;
        if (c < 0x80)
            follow = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            follow = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            follow = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            follow = 3;
        else
            return false;
        // In counted text the bound is tested before the read: E2 82 with n = 2 fails at k = 2
        // without touching p[2].
        for (long k = 1; k <= follow; ++k) {
            if (!terminated && i + k >= n)
                return false;
            if ((p[i + k] & 0xC0) != 0x80)  // a terminator also fails here
                return false;
        }
        i += follow + 1;
    }
    return true;
}

}  // namespace kiv::charset
