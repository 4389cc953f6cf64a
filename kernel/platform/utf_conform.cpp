// Text conformed to the composed normal form (ICU), and the UTF-16 conversions built on it.
#include <climits>
#include <cstring>
#include <vector>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "kiv/charset.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"

namespace {

// The units in the composed form as a new terminated UTF-8 block of the largest size that
// form may take (three bytes a unit, and one); unpaired surrogates become U+FFFD.
bool conform_units(const UChar* units, int32_t len, char** out, long* out_size)
{
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    // Keeps len * 3 + 1 within int32_t, since ICU takes its capacities in that type: the largest
    // len allowed, 715827881, gives 2147483644.
    if (U_FAILURE(err) || len > INT32_MAX / 3 - 1)
        return false;
    // Composition can still lengthen text, but to no more than three units for each one given.
    std::vector<UChar> normal(static_cast<size_t>(len) * 3 + 1);
    const int32_t normal_len =
        unorm2_normalize(nfc, units, len, normal.data(), static_cast<int32_t>(normal.size()), &err);
    if (U_FAILURE(err))
        return false;
    // Three bytes a unit is enough: a surrogate pair takes four bytes but counts as two units.
    const t_ptr_uint size = static_cast<t_ptr_uint>(normal_len) * 3 + 1;
    char* block = sysmem_newptr(size);
    if (!block)
        return false;
    int32_t written = 0;
    u_strToUTF8WithSub(block, static_cast<int32_t>(size), &written, normal.data(), normal_len, 0xFFFD, nullptr,
                       &err);
    if (U_FAILURE(err)) {
        sysmem_freeptr(block);
        return false;
    }
    block[written] = 0;
    *out = block;
    // Reports the size of the block, not the length of the text: a single "é" is one unit, so the
    // size is 4 although the text has 2 bytes and a terminator.
    if (out_size)
        *out_size = static_cast<long>(size);
    return true;
}

}  // namespace

extern "C" {

// Returns 1 with a new block in *out that the caller must free, or 0 with *out untouched, either
// because nothing needed conforming or because the conversion failed.
KIV_EXPORT long kivstring_conform(const char* text, long length, char** out, long* out_size)
{
    if (!text)
        return 0;
    long i = 0;
    while (i < length && text[i] && !(static_cast<unsigned char>(text[i]) & 0x80))
        ++i;
    if (i >= length || !text[i] || !out)
        return 0;  // plain ASCII is already conformed
    // The text must be zero-terminated: length bounds the ASCII scan, while the conversion takes
    // the whole string.
    const size_t n = std::strlen(text);
    if (n > static_cast<size_t>(INT32_MAX / 3))
        return 0;
    UErrorCode err = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes, so n units and a terminator suffice.
    std::vector<UChar> units(n + 1);
    int32_t len = 0;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &len, text, static_cast<int32_t>(n), &err);
    if (U_FAILURE(err))
        return 0;
    return conform_units(units.data(), len, out, out_size) ? 1 : 0;
}

KIV_EXPORT char* UnicodeToUTF8(const unsigned short* text, long count, long* out_count)
{
    if (out_count)
        *out_count = 0;
    if (!text || count < 0)
        return nullptr;
    // A count of 0 means zero-terminated text, so its length is measured here; empty text stays at
    // 0 and takes the ASCII path.
    if (count == 0)
        while (text[count])
            ++count;
    bool ascii = true;
    for (long i = 0; i < count && ascii; ++i)
        ascii = text[i] < 128;
    if (ascii)
        return charset_unicodetoutf8(text, count, out_count);
    if (count > INT32_MAX / 3)
        return nullptr;
    char* out = nullptr;
    long size = 0;
    if (!conform_units(reinterpret_cast<const UChar*>(text), static_cast<int32_t>(count), &out, &size))
        return nullptr;
    if (out_count)
        *out_count = size;
    return out;
}

KIV_EXPORT unsigned short* UTF8ToUnicode(const char* text, long* out_length)
{
    return charset_utf8tounicode(text, out_length);
}

}  // extern "C"
