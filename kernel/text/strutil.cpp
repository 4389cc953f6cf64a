// Length-prefixed strings, copies, letter case, brackets, four-character codes, SQL
// pattern escaping and byte swaps.
#include <algorithm>
#include <cstring>
#include <utility>

#include "kiv/strutil.h"
#include "kiv/sysmem.h"

// Converts between C strings and strings led by a length byte, and edits or copies small texts and
// byte groups. The conversions write into the caller's buffers, whereas newstr and
// sqlstring_escape return kernel blocks that freestring can release. Null arguments are turned
// away throughout.
void ptoccpy(char* dst, const unsigned char* src)
{
    if (!dst || !src)
        return;
    std::memmove(dst, src + 1, src[0]);
    dst[src[0]] = 0;
}

void ctopcpy(unsigned char* dst, const char* src)
{
    if (!dst || !src)
        return;
    // A single byte holds the length, so anything past 255 characters is cut. The move copes with
    // overlap, which allows conversion in place.
    const size_t n = strnlen(src, 255);
    std::memmove(dst + 1, src, n);
    dst[0] = static_cast<unsigned char>(n);
}

// Source comes first here, unlike in the two conversions above.
void pstrcpy(const unsigned char* src, unsigned char* dst)
{
    if (!dst || !src)
        return;
    std::memmove(dst, src, static_cast<size_t>(src[0]) + 1);
}

char* newstr(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    char* block = sysmem_newptr(n + 1);
    if (block)
        std::memcpy(block, text, n + 1);
    return block;
}

void freestring(char* block)
{
    if (block)
        sysmem_freeptr(block);
}

// Changes ASCII letters only; bytes from 0x80 up are negative as signed char and pass through.
signed char char_tolower(signed char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<signed char>(c + 32) : c;
}

signed char char_toupper(signed char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<signed char>(c - 32) : c;
}

void upper_string(char* text)
{
    if (!text)
        return;
    for (char* p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 32);
}

void debracket(char* text)
{
    if (!text)
        return;
    size_t n = std::strlen(text);
    size_t start = 0;
    // Each round drops the leading "[" and the last character; a text of one character
    // is left as it is.
    while (n - start > 1 && text[start] == '[') {
        ++start;
        --n;
    }
    // n is the end index here: "[abc]" leaves start 1 and n 4, so three characters move to the
    // front.
    std::memmove(text, text + start, n - start);
    text[n - start] = 0;
}

const char* OSTypeString(t_uint32 code)
{
    // One buffer per thread: the next call on the same thread overwrites the text returned
    // earlier.
    thread_local char text[5];
    text[0] = static_cast<char>(code >> 24);
    text[1] = static_cast<char>(code >> 16);
    text[2] = static_cast<char>(code >> 8);
    text[3] = static_cast<char>(code);
    text[4] = 0;
    return text;
}

char* sqlstring_escape(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    // Room for the worst case, where each character becomes three; "a_b" becomes "a[_]b".
    char* block = sysmem_newptr(3 * n + 1);
    if (!block)
        return nullptr;
    char* out = block;
    for (const char* p = text; *p; ++p) {
        if (*p == '%' || *p == '_') {
            *out++ = '[';
            *out++ = *p;
            *out++ = ']';
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
    return block;
}

void byteorder_swap_pointer_32(void* p)
{
    if (p) {
        auto* b = static_cast<unsigned char*>(p);
        // Reverses single bytes in place, so p needs no particular alignment.
        std::reverse(b, b + 4);
    }
}

void byteorder_swap_pointer_64(void* p)
{
    if (p) {
        auto* b = static_cast<unsigned char*>(p);
        std::reverse(b, b + 8);
    }
}
