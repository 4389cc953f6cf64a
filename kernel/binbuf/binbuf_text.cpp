// Reading the text form into a binbuf: UTF-8 as it is, other text as Mac Roman.
#include <cstring>
#include <memory>
#include <vector>

#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "binbuf/binbuf_internal.h"
#include "text/charset.h"
#include "binbuf/lexer.h"

namespace {

// Mac Roman text converted to UTF-8, with the single quotation marks U+2018 and U+2019
// turned into double quotes; null when it cannot be converted.
char* converted_macroman(const char* text, long n, long* outlen)
{
    char* utf8 = kiv::charset::macroman_to_utf8(text, n, outlen);
    if (!utf8)
        return nullptr;
    // Works in place: o cannot pass i, because three bytes shrink to one. E2 80 98 61 E2 80 99
    // becomes the letter a in double quotes, 7 bytes cut to 3.
    long o = 0;
    for (long i = 0; i < *outlen;) {
        if (i + 2 < *outlen && static_cast<unsigned char>(utf8[i]) == 0xE2 &&
            static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(utf8[i + 2]) == 0x98 || static_cast<unsigned char>(utf8[i + 2]) == 0x99)) {
            utf8[o++] = '"';
            i += 3;
        } else {
            utf8[o++] = utf8[i++];
        }
    }
    utf8[o] = 0;
    *outlen = o;
    return utf8;
}

}  // namespace

extern "C" {

short binbuf_dotext(binbuf* b, char** text, long size, short replace)
{
    if (!b)
        return 1;
    const char* source = text ? *text : nullptr;
    if (!source)
        size = 0;
    // A negative size means zero-terminated text; a zero size reads no atoms, which is also how
    // null text is handled.
    long length = size < 0 ? static_cast<long>(std::strlen(source)) : size;
    char* converted = nullptr;
    if (size != 0 && !kiv::charset::is_utf8(source, size < 0 ? -1 : size)) {
        long converted_length = 0;
        // For zero-terminated text the terminator is passed along too; the strnlen below leaves it
        // out of the length again.
        converted = converted_macroman(source, size < 0 ? length + 1 : size, &converted_length);
        // If the conversion fails, the bytes are read unconverted.
        if (converted) {
            source = converted;
            length = converted_length;
        }
    }
    // The text ends at a terminator within the given size.
    if (length > 0)
        length = static_cast<long>(strnlen(source, static_cast<size_t>(length)));

    if (replace)
        binbuf_clear(b);
    kiv::binbufs::error_flag_clear();
    std::vector<atom> batch(binbuf_message_max);
    std::unique_ptr<char[]> token(new char[LEXER_TOKEN_SIZE]);
    static symbol* const s_semicolon = gensym(";");
    static symbol* const s_comma = gensym(",");
    bool failed = false;
    long pos = 0;
    short k = 0;
    while (!failed && kiv::text::lex(token.get(), source, &pos, length, &batch[k], 0)) {
        atom& a = batch[k];
        // So appending "a;b" adds three symbols and no message end.
        if (!replace && (a.a_type == atomtype_semicolon || a.a_type == atomtype_comma)) {
            a.a_w.w_sym = a.a_type == atomtype_semicolon ? s_semicolon : s_comma;
            a.a_type = atomtype_symbol;
        }
        // A full batch is written at once and k restarts at 0, so that &batch[k] stays inside the
        // vector for the next lex call.
        if (++k == binbuf_message_max) {
            failed = binbuf_insq(b, k, batch.data(), 1, 1) != 0;
            k = 0;
        }
    }
    if (!failed && k > 0)
        failed = binbuf_insq(b, k, batch.data(), 1, 1) != 0;
    // Freed after the loop, since source still points into it while lex runs.
    if (converted)
        sysmem_freeptr(converted);
    if (failed) {
        // When appending, this also discards the atoms the binbuf held before the call.
        binbuf_clear(b);
        return 1;
    }
    return 0;
}

KIV_EXPORT short binbuf_text(binbuf* b, char** text, long size)
{
    return binbuf_dotext(b, text, size, 1);
}

KIV_EXPORT short binbuf_addtext(binbuf* b, char** text, long size)
{
    return binbuf_dotext(b, text, size, 0);
}

}  // extern "C"
