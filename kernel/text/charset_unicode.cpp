// UTF-8 to UTF-16 code units and back (ICU).
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "text/charset.h"

namespace {

// A new block of len units plus a final 0 unit, or null.
unsigned short* unit_block(const UChar* units, int32_t len)
{
    auto* block = reinterpret_cast<unsigned short*>(sysmem_newptr((static_cast<t_ptr_uint>(len) + 1) * sizeof(UChar)));
    if (!block)
        return nullptr;
    if (len > 0)
        std::memcpy(block, units, static_cast<size_t>(len) * sizeof(UChar));
    block[len] = 0;
    return block;
}

// UTF-16 of well-formed UTF-8 text; false when ICU refuses it.
bool utf16_of(const char* text, int32_t n, std::vector<UChar>& units, int32_t& len)
{
    // The first call only measures: no room is offered, so an overflow error is the expected
    // answer and len gets the units needed. For the two bytes of U+00E9 len is 1 and units gets 2
    // entries, one of them for the terminator.
    UErrorCode err = U_ZERO_ERROR;
    len = 0;
    u_strFromUTF8(nullptr, 0, &len, text, n, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
        return false;
    units.assign(static_cast<size_t>(len) + 1, 0);
    // ICU functions return at once when handed a failure code, so the overflow from measuring has
    // to be cleared.
    err = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), len + 1, &len, text, n, &err);
    return U_SUCCESS(err);
}

}  // namespace

// Returns a new zero-terminated block that the caller owns; count leaves out the final 0. Null
// text gives an empty block without a warning. One bad byte sends the whole text through the
// fallback, where even well-formed sequences turn to asterisks byte by byte: C3 A9 FF becomes
// "***".
unsigned short* charset_utf8tounicode(const char* text, long* count)
{
    if (count)
        *count = 0;
    const size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<size_t>(INT32_MAX / 2))
        return nullptr;
    std::vector<UChar> units;
    int32_t len = 0;
    if (!text || !utf16_of(text, static_cast<int32_t>(n), units, len)) {
        // Bytes that are not UTF-8 become asterisks, with one warning.
        std::string copy(text ? text : "");
        for (char& c : copy)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '*';
        if (text)
            object_error(nullptr, "Attempting to convert non UTF-8 characters");
        if (!utf16_of(copy.c_str(), static_cast<int32_t>(copy.size()), units, len)) {
            units.assign(1, 0);
            len = 0;
        }
    }
    unsigned short* block = unit_block(units.data(), len);
    if (block && count)
        *count = len;
    return block;
}

char* charset_unicodetoutf8(const unsigned short* units, long count, long* outlen)
{
    if (outlen)
        *outlen = 0;
    if (!units)
        return nullptr;
    // A count of 0 or less means that the units end with a 0, which is not counted.
    if (count <= 0) {
        count = 0;
        while (units[count])
            ++count;
    }
    if (count > INT32_MAX / 4)
        return nullptr;
    // ASCII units are their own UTF-8 bytes and normalization leaves them alone, so this path
    // needs no ICU. Empty text ends here too, with a block of just the terminator.
    bool plain = true;
    for (long i = 0; i < count && plain; ++i)
        plain = units[i] < 128;
    if (plain) {
        char* block = sysmem_newptr(static_cast<t_ptr_uint>(count) + 1);
        if (!block)
            return nullptr;
        for (long i = 0; i < count; ++i)
            block[i] = static_cast<char>(units[i]);
        block[count] = 0;
        if (outlen)
            *outlen = count;
        return block;
    }
    // The composed normal form, then UTF-8 with unpaired surrogates replaced.
    const auto* source = reinterpret_cast<const UChar*>(units);
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    std::vector<UChar> normal;
    int32_t normal_len = static_cast<int32_t>(count);
    if (U_SUCCESS(err)) {
        // NFC makes UTF-16 text at most three times as long; "e" followed by U+0301 shrinks from
        // two units to one, U+00E9. If normalizing fails, the units are converted as given.
        normal.resize(static_cast<size_t>(count) * 3 + 1);
        normal_len = unorm2_normalize(nfc, source, static_cast<int32_t>(count), normal.data(),
                                      static_cast<int32_t>(normal.size()), &err);
        if (U_SUCCESS(err))
            source = normal.data();
        else
            normal_len = static_cast<int32_t>(count);
    }
    err = U_ZERO_ERROR;
    int32_t len = 0;
    // Measures first, as utf16_of does. Both calls need the same substitute, or len would not fit
    // the second: a lone D800 becomes U+FFFD, three bytes.
    u_strToUTF8WithSub(nullptr, 0, &len, source, normal_len, 0xFFFD, nullptr, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
        return nullptr;
    char* block = sysmem_newptr(static_cast<t_ptr_uint>(len) + 1);
    if (!block)
        return nullptr;
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(block, len + 1, &len, source, normal_len, 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) {
        sysmem_freeptr(block);
        return nullptr;
    }
    block[len] = 0;
    if (outlen)
        *outlen = len;
    return block;
}
