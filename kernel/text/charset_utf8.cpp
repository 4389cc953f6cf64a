// Byte-level UTF-8: validity, encoding guess, counting, stepping, URL encoding, spaces.
#include <climits>
#include <cstddef>

#include "text/charset.h"

namespace {

using byte = unsigned char;

// Bytes of the character led by c by the lead-byte table; 0 for a continuation byte.
long lead_width(byte c)
{
    if (c < 0x80)
        return 1;
    if (c < 0xC0)
        return 0;
    if ((c & 0xF8) == 0xF0)
        return 4;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xE0) == 0xC0)
        return 2;
    return 1;  // 0xF8 to 0xFF
}

bool is_continuation(byte c)
{
    return (c & 0xC0) == 0x80;
}

// The validity scan: *seen_high is set when a byte of 0x80 or more was met before the end.
bool scan_utf8(const byte* p, long n, bool& seen_high)
{
    seen_high = false;
    const bool terminated = n < 0;
    const long count = terminated ? INT_MAX : n;
    for (long i = 0; i < count;) {
        const byte c = p[i];
        if (c == 0)  // a terminator inside a counted length is a fault
            return terminated || i == count - 1;
        if (c < 0x80) {
            ++i;
            continue;
        }
        seen_high = true;
        long follow;
        // The range of the second byte: narrower after the leads whose full range would admit
        // overlong forms (E0, F0), UTF-16 surrogates (ED) or code points above U+10FFFF (F4).
        byte low = 0x80;
        byte high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;  // C0 and C1 lead only overlong forms
        }
        if (follow > count - 1 - i)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)  // a terminator fails here too
            return false;
        for (long k = 2; k <= follow; ++k)
            if (!is_continuation(p[i + k]))
                return false;
        i += follow + 1;
    }
    return true;
}

bool url_safe(byte c)
{
    return c == 0x21 || c == 0x24 || c == 0x26 || (c >= 0x2A && c <= 0x39) || c == 0x3B || c == 0x3D ||
           (c >= 0x3F && c <= 0x5A) || (c >= 0x5F && c <= 0x7A);
}

// Steps n characters from text (back for n < 0, never more than `before` bytes).
const char* step_utf8(const char* text, long n, long before, long* offset)
{
    if (offset)
        *offset = 0;
    if (!text)
        return nullptr;
    const auto* p = reinterpret_cast<const byte*>(text);
    long moved = 0;
    if (n >= 0) {
        for (long c = 0; c < n && p[moved]; ++c) {
            const long width = lead_width(p[moved]);
            if (width == 0)
                return nullptr;
            long k = 1;
            while (k < width && p[moved + k])  // never past the terminator
                ++k;
            moved += k;
        }
    } else {
        // Each step goes back to the nearest byte that is not a continuation byte.
        for (long c = 0; c > n && -moved < before; --c) {
            --moved;
            while (-moved < before && is_continuation(p[moved]))
                --moved;
        }
    }
    if (offset)
        *offset = moved;
    return text + moved;
}

}  // namespace

namespace kiv::charset {

bool is_utf8(const char* bytes, long n)
{
    return charset_isvalidutf8(bytes, n, nullptr) != 0;
}

size_t whole_utf8_prefix(const char* text, size_t n)
{
    if (!text || n == 0 || n > LONG_MAX)
        return n;
    const char* end = text + n;
    // A sequence is at most four bytes: a lead further back cannot be cut short.
    const char* last = charset_utf8_offset_within(n > 4 ? end - 4 : text, end, -1, nullptr);
    const long width = lead_width(static_cast<byte>(*last));
    return width > end - last ? static_cast<size_t>(last - text) : n;
}

}  // namespace kiv::charset

long charset_isvalidutf8(const char* bytes, long n, long* ascii)
{
    if (!bytes)
        return 0;
    bool seen_high = false;
    const bool valid = scan_utf8(reinterpret_cast<const byte*>(bytes), n, seen_high);
    if (ascii)
        *ascii = seen_high ? 0 : 1;
    return valid ? 1 : 0;
}

symbol* charset_whichencoding(const char* bytes, long n, long* ascii)
{
    const kiv::charset::EncodingNames& names = kiv::charset::names();
    if (!bytes)
        return names.macroman;
    if (charset_isvalidutf8(bytes, n, ascii))
        return names.utf8;
    if (n <= 0)
        return names.macroman;
    const auto* p = reinterpret_cast<const byte*>(bytes);
    if (n >= 2) {
        if (p[0] == 0xFE && p[1] == 0xFF)
            return names.utf16be;
        if (p[0] == 0xFF && p[1] == 0xFE)
            return names.utf16le;
    }
    long remaining = n;
    if (n >= 2) {
        long threshold = static_cast<long>(static_cast<double>(n) * 0.1);
        if (n > 40 && threshold < 10)
            threshold = 10;
        bool zero_second = false;
        bool zero_first = false;
        const byte* pair = p;
        for (; remaining > threshold && remaining >= 2; remaining -= 2, pair += 2) {
            if (pair[0] == 0 && pair[1] == 0)
                return names.binary;
            if (pair[0] != 0 && pair[1] == 0)
                zero_second = true;
            if (pair[0] == 0 && pair[1] != 0)
                zero_first = true;
            if (zero_first && zero_second)
                return names.binary;
        }
    }
    for (long i = 0; i < remaining; ++i)
        if (p[i] == 0)
            return names.binary;
    return names.macroman;
}

long charset_utf8_count(const char* text, long* bytes)
{
    if (bytes)
        *bytes = 0;
    if (!text)
        return 0;
    const auto* p = reinterpret_cast<const byte*>(text);
    long chars = 0;
    long i = 0;
    while (p[i]) {
        const long width = lead_width(p[i]);
        if (width == 0)
            break;
        // A sequence cut short by the terminator counts as far as the terminator.
        long k = 1;
        while (k < width && p[i + k])
            ++k;
        i += k;
        ++chars;
    }
    if (bytes)
        *bytes = i;
    return chars;
}

long charset_utf8_char_bytelength(const char* p)
{
    if (!p || *p == 0)
        return 0;
    return lead_width(static_cast<byte>(*p));
}

const char* charset_utf8_offset(const char* text, long n, long* offset)
{
    return step_utf8(text, n, LONG_MAX, offset);
}

const char* charset_utf8_offset_within(const char* start, const char* text, long n, long* offset)
{
    if (!start || start > text) {
        if (offset)
            *offset = 0;
        return nullptr;
    }
    return step_utf8(text, n, text - start, offset);
}

t_kiv_err charset_urlencode(const char* text, char* out)
{
    if (!text || !out)
        return -1;
    static const char hex[] = "0123456789ABCDEF";
    for (const auto* p = reinterpret_cast<const byte*>(text); *p; ++p) {
        if (url_safe(*p)) {
            *out++ = static_cast<char>(*p);
        } else {
            *out++ = '%';
            *out++ = hex[*p >> 4];
            *out++ = hex[*p & 0x0F];
        }
    }
    *out = 0;
    return 0;
}

long charset_isspace(long c)
{
    return (c >= 9 && c <= 13) || c == 32 ? 1 : 0;
}
