// Base64 with the standard alphabet and "=" padding.
#include <cstdint>
#include <cstring>

#include "kiv/strutil.h"
#include "kiv/sysmem.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr long kLineLength = 64;

// The 6-bit value of a base64 character; -1 for any other byte.
int sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

t_kiv_err encode(const char* data, long n, char** text, long* len, bool lines)
{
    if (text)
        *text = nullptr;
    if (len)
        *len = 0;
    if (!text || !len || n < 0 || (n > 0 && !data))
        return -1;
    const size_t chars = (static_cast<size_t>(n) + 2) / 3 * 4;
    const size_t breaks = lines ? (chars + kLineLength - 1) / kLineLength : 0;
    char* block = sysmem_newptrclear(chars + breaks + 1);
    if (!block)
        return -4;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    char* out = block;
    long on_line = 0;
    auto put = [&](char c) {
        *out++ = c;
        if (lines && ++on_line == kLineLength) {
            *out++ = '\n';
            on_line = 0;
        }
    };
    for (long i = 0; i < n; i += 3) {
        const long left = n - i;
        const uint32_t group = (uint32_t{in[i]} << 16) | (left > 1 ? uint32_t{in[i + 1]} << 8 : 0) |
                               (left > 2 ? uint32_t{in[i + 2]} : 0);
        put(kAlphabet[(group >> 18) & 63]);
        put(kAlphabet[(group >> 12) & 63]);
        put(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
        put(left > 2 ? kAlphabet[group & 63] : '=');
    }
    if (lines && on_line > 0)
        *out++ = '\n';
    *text = block;
    *len = static_cast<long>(out - block) + 1;
    return 0;
}

// Decodes the n characters of base64 at in: groups of four characters, the last of which may
// end in one or two "=" or lack them (two or three characters). Line ends (line feed, carriage
// return) may stand between any two characters when lines is set; zero bytes may only
// follow the text. The number of bytes decoded; -1 for any other byte, a "=" before the
// last group or not completing it, or a last group of one character.
long decode(const unsigned char* in, long n, unsigned char* out, bool lines)
{
    long written = 0;
    int values[4];
    int have = 0;
    int padding = 0;
    long i = 0;
    for (; i < n && in[i] != 0; ++i) {
        const unsigned char c = in[i];
        if (lines && (c == '\n' || c == '\r'))
            continue;
        if (c == '=') {
            if (have + padding < 2)
                return -1;
            ++padding;
            continue;
        }
        const int v = sextet(c);
        if (v < 0 || padding > 0)
            return -1;
        values[have++] = v;
        if (have == 4) {
            out[written++] = static_cast<unsigned char>((values[0] << 2) | (values[1] >> 4));
            out[written++] = static_cast<unsigned char>((values[1] << 4) | (values[2] >> 2));
            out[written++] = static_cast<unsigned char>((values[2] << 6) | values[3]);
            have = 0;
        }
    }
    for (; i < n; ++i)
        if (in[i] != 0)
            return -1;
    if (have == 1 || (padding > 0 && have + padding != 4))
        return -1;
    if (have >= 2)
        out[written++] = static_cast<unsigned char>((values[0] << 2) | (values[1] >> 4));
    if (have >= 3)
        out[written++] = static_cast<unsigned char>((values[1] << 4) | (values[2] >> 2));
    return written;
}

t_kiv_err unencode(const char* text, long n, char** data, long* len, bool lines)
{
    if (data)
        *data = nullptr;
    if (len)
        *len = 0;
    if (!data || !len)
        return -1;
    if (n < 0 || (n > 0 && !text))
        return -1;
    // No text decodes to no bytes, in a block of one zero byte.
    char* block = sysmem_newptrclear(static_cast<t_ptr_uint>(n > 0 ? n : 1));
    if (!block)
        return -4;
    const long decoded =
        n > 0 ? decode(reinterpret_cast<const unsigned char*>(text), n, reinterpret_cast<unsigned char*>(block), lines)
              : 0;
    if (decoded < 0) {
        sysmem_freeptr(block);
        return -1;
    }
    *len = decoded;
    *data = block;
    return 0;
}

}  // namespace

t_kiv_err b64_encode(const char* data, long n, char** text, long* len)
{
    return encode(data, n, text, len, true);
}

t_kiv_err b64_encode_nonl(const char* data, long n, char** text, long* len)
{
    return encode(data, n, text, len, false);
}

t_kiv_err b64_unencode(const char* text, long n, char** data, long* len)
{
    return unencode(text, n, data, len, true);
}

t_kiv_err b64_unencode_nonl(const char* text, long n, char** data, long* len)
{
    return unencode(text, n, data, len, false);
}
