// Quoting and escaping of names, and the clean-up of printed floats.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/formatter.h"
#include "symbols/thread_buffer.h"

namespace {

constexpr size_t quotestring_size = 2048;
constexpr size_t quotestring_max = quotestring_size - 3;   // characters of s quoted
constexpr size_t mayquote_max = formatter_atom_text_size - 3;
constexpr size_t text_max = formatter_atom_text_size - 1;  // characters of one atom's text

struct QuoteTag;
struct MayquoteTag;

char* quote_buffer()
{
    return kiv::symbols::thread_buffer<QuoteTag, quotestring_size>();
}

char* mayquote_buffer()
{
    return kiv::symbols::thread_buffer<MayquoteTag, formatter_atom_text_size>();
}

bool is_white(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Any white character: a space, or a tab, line feed, vertical tab, form feed or carriage
// return, each of which would split the name when read back unquoted.
bool has_white(const char* s)
{
    for (; *s; ++s)
        if (is_white(*s))
            return true;
    return false;
}

// min_len decides on a lone quote character: mayquote passes 1 and takes it as quoted already,
// while the other callers pass 2 and do not. It also keeps s[len - 1] from being read on an empty
// text.
bool begins_and_ends_with_quote(const char* s, size_t len, size_t min_len)
{
    return len >= min_len && s[0] == '"' && s[len - 1] == '"';
}

// An optional leading "-", then digits and at most one ".", with at least one digit.
bool is_plain_number(const char* s)
{
    size_t i = s[0] == '-' ? 1 : 0;
    bool digit = false;
    int points = 0;
    for (; s[i]; ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            digit = true;
        else if (s[i] == '.')
            ++points;
        else
            return false;
    }
    return digit && points <= 1;
}

}  // namespace

extern "C" {

// Numeric means that strtoll or strtod consumes the whole text, so "1e3" and " 12" pass and "12 "
// fails. An empty text passes, since end stays on its terminator, and so does an integer too large
// for long long, whose digits are still consumed.
KIV_EXPORT short text_is_numeric(const char* s)
{
    if (!s)
        return 0;
    char* end = nullptr;
    std::strtoll(s, &end, 10);
    if (*end == 0)
        return 1;
    std::strtod(s, &end);
    return *end == 0 ? 1 : 0;
}

KIV_EXPORT char* quotestring(char* s)
{
    if (!s)
        return s;
    char* quoted = quote_buffer();
    // s is already the buffer, and the memcpy below must not copy it onto itself one byte along.
    if (s == quoted)
        return s;
    const size_t len = std::strlen(s);
    if (len == 0 || begins_and_ends_with_quote(s, len, 2))
        return s;
    const size_t n = len < quotestring_max ? len : quotestring_max;
    bool white = false;
    for (size_t i = 0; i < n && !white; ++i)
        white = is_white(s[i]);
    if (!white)
        return s;
    quoted[0] = '"';
    std::memcpy(quoted + 1, s, n);
    quoted[n + 1] = '"';
    quoted[n + 2] = 0;
    return quoted;
}

KIV_EXPORT char* mayquote(char* s)
{
    if (!s)
        return s;
    const size_t len = std::strlen(s);
    if (begins_and_ends_with_quote(s, len, 1) || !has_white(s))
        return s;
    const size_t n = len < mayquote_max ? len : mayquote_max;  // longer texts are cut
    char* quoted = mayquote_buffer();
    // s may lie inside this buffer, so the text moves first; writing the opening quote before it
    // could overwrite the first character.
    std::memmove(quoted + 1, s, n);
    quoted[0] = '"';
    quoted[n + 1] = '"';
    quoted[n + 2] = 0;
    return quoted;
}

// nested adds a further level of quoting: a b gives "a b" plain and "\"a b\"" nested, and ab gives
// "ab" nested. escape_outer instead turns "ab" into \"ab\". dst needs up to six characters more
// than src, plus the terminator, and may be src itself since the result is built in out first.
void quotestring_copy(const char* src, char* dst, char nested, long escape_outer)
{
    if (!src || !dst)
        return;
    const size_t len = std::strlen(src);
    std::string out;
    if (escape_outer && begins_and_ends_with_quote(src, len, 2)) {
        out = "\\" + std::string(src, len - 1) + "\\\"";
    } else {
        bool white = false;
        for (size_t i = 0; i < len && !white; ++i)
            white = is_white(src[i]);
        if (white)
            out = nested ? "\"\\\"" + std::string(src) + "\\\"\"" : "\"" + std::string(src) + "\"";
        else
            out = nested ? "\"" + std::string(src) + "\"" : std::string(src);
    }
    std::memcpy(dst, out.c_str(), out.size() + 1);
}

// Rewrites s in place when it holds white space or looks like a number; for example a\,b c becomes
// "a,b c". s needs room for two more characters than it holds.
void requote(char* s)
{
    if (!s || (!has_white(s) && !is_plain_number(s)))
        return;
    // Inside quotes only " and \ stay escaped; the closing quote always fits.
    std::string out = "\"";
    for (size_t i = 0; s[i];) {
        const char* piece = s + i;
        size_t n = 1;
        if (s[i] == '\\' && s[i + 1]) {
            if (s[i + 1] == '"' || s[i + 1] == '\\')
                n = 2;
            else
                piece = s + i + 1;
            i += 2;
        } else {
            ++i;
        }
        if (out.size() + n + 1 > text_max)
            break;
        out.append(piece, n);
    }
    out += '"';
    std::memcpy(s, out.c_str(), out.size() + 1);
}

// Returns 1 with an escaped copy in dst; 0 leaves dst empty, which for a non-null src means that
// src can be used as it is.
short slash_flags(char* dst, const char* src, long flags)
{
    if (!dst)
        return 0;
    dst[0] = 0;
    if (!src)
        return 0;
    // A leading $1 to $9 gets one backslash in front and no other escaping: $1 a becomes \$1 a.
    if (src[0] == '$' && src[1] >= '1' && src[1] <= '9') {
        dst[0] = '\\';
        const size_t n = strnlen(src, text_max - 1);
        std::memcpy(dst + 1, src, n);
        dst[n + 1] = 0;
        return 1;
    }
    // Bit 0x02 lets semicolons through and bit 0x01 commas.
    auto needs_escape = [flags](char c) {
        return c == '"' || c == '\\' || (c == ';' && !(flags & 0x02)) || (c == ',' && !(flags & 0x01));
    };
    bool any = false;
    for (const char* p = src; *p && !any; ++p)
        any = needs_escape(*p);
    if (!any)
        return 0;
    const size_t limit = text_max - 1;  // 32,766 characters; an escape pair is never split
    size_t o = 0;
    for (const char* p = src; *p; ++p) {
        const size_t n = needs_escape(*p) ? 2 : 1;
        if (o + n > limit)
            break;
        if (n == 2)
            dst[o++] = '\\';
        dst[o++] = *p;
    }
    dst[o] = 0;
    return 1;
}

void eatzeros(char* s, long intpart)
{
    if (!s)
        return;
    char* point = std::strchr(s, '.');
    if (!point)
        return;
    const size_t original = std::strlen(s);
    size_t end = original;
    while (end > static_cast<size_t>(point - s) + 1 && s[end - 1] == '0')
        --end;
    s[end] = 0;
    if (intpart >= -1 && intpart <= 1)
        return;
    char* d = point + 1;
    if (std::strlen(d) < 5)
        return;
    // Nines in the second and third decimals round the first one up: 3.19999 gives "3.2". With a 9
    // in the first place too, the integer part moves: 3.99999 with intpart 3 gives "4.".
    if (d[1] == '9' && d[2] == '9') {
        if (d[0] != '9') {
            ++d[0];
            d[1] = 0;
        } else if (point != s && intpart != LONG_MAX && intpart != LONG_MIN) {
            // The integer part one further from zero; never longer than the printed text.
            const long rounded = intpart > 0 ? intpart + 1 : intpart - 1;
            char buf[32];
            const int n = std::snprintf(buf, sizeof buf, "%ld.", rounded);
            if (n > 0 && static_cast<size_t>(n) <= original)
                std::memcpy(s, buf, static_cast<size_t>(n) + 1);
        }
    } else if (d[2] == '9' && (d[3] == '8' || d[3] == '9')) {
        // d[1] is not 9 here, as the branch above took that case, so it stays a digit: 3.12999
        // gives "3.13".
        ++d[1];
        d[2] = 0;
    } else if (d[2] == '0') {
        // Zeros cut off the tail: 3.00001 gives "3.", 3.10001 gives "3.1" and 3.12001 gives
        // "3.12".
        if (d[1] == '0')
            *(d[0] == '0' ? d : d + 1) = 0;
        else if (d[3] == '0')
            d[2] = 0;
    }
}

}  // extern "C"
