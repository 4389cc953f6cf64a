// Text in a legacy 8-bit (or legacy multi-byte) encoding, named by its legacy encoding
// number, decoded to UTF-8 through a character converter.
#include <cstring>
#include <string>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include "kiv/charset.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace kiv::patcher::fonts {
namespace {

struct Encoding {
    long number;
    const char* converter;
};

// Legacy encoding numbers and the converters that read them.
constexpr Encoding kEncodings[] = {
    {0, "macintosh"},                  // Roman
    {1, "Shift_JIS"},                  // Japanese
    {2, "Big5"},                       // traditional Chinese
    {3, "EUC-KR"},                     // Korean
    {6, "x-mac-greek"},                // Greek
    {7, "x-mac-cyrillic"},             // Cyrillic
    {25, "GB2312"},                    // simplified Chinese
    {29, "x-mac-centraleurroman"},     // Central European
    {35, "x-mac-turkish"},             // Turkish
    {0x0201, "ISO-8859-1"},            // ISO Latin 1
    {0x0500, "windows-1252"},          // Windows Latin 1
    {0x0A01, "Shift_JIS"},             // Shift-JIS
    {0x08000100, "UTF-8"},             // UTF-8
};

const char* converter_name(long encoding)
{
    for (const Encoding& e : kEncodings)
        if (e.number == encoding)
            return e.converter;
    return nullptr;
}

// Substitutes as usual and remembers that it had to.
struct Fallback {
    bool used = false;
};

void substitute_and_note(const void* context, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                         UConverterCallbackReason reason, UErrorCode* err)
{
    if (reason <= UCNV_IRREGULAR)
        static_cast<Fallback*>(const_cast<void*>(context))->used = true;
    UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, reason, err);
}

// 0 or a status; out holds the UTF-8 text.
long decode(const char* text, long length, long encoding, std::string& out)
{
    const char* name = converter_name(encoding);
    if (!name)
        return FONTINFO_UNSUPPORTED_ENCODING;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* from = ucnv_open(name, &err);
    if (U_FAILURE(err))
        return FONTINFO_UNSUPPORTED_ENCODING;
    Fallback fallback;
    ucnv_setToUCallBack(from, substitute_and_note, &fallback, nullptr, nullptr, &err);
    std::u16string units(static_cast<size_t>(length) * 2 + 2, u'\0');
    const int32_t count = ucnv_toUChars(from, units.data(), static_cast<int32_t>(units.size()), text,
                                        static_cast<int32_t>(length), &err);
    ucnv_close(from);
    if (U_FAILURE(err))
        return -1;
    long outlen = 0;
    char* utf8 = charset_unicodetoutf8(reinterpret_cast<const unsigned short*>(units.data()), count, &outlen);
    if (count > 0 && !utf8)
        return -1;
    out.assign(utf8 ? utf8 : "", utf8 ? static_cast<size_t>(outlen) : 0);
    if (utf8)
        sysmem_freeptr(utf8);
    return fallback.used ? FONTINFO_FALLBACK_USED : 0;
}

}  // namespace
}  // namespace kiv::patcher::fonts

extern "C" {

long fontinfo_convert(void* x, const char* text, long length, long encoding, char** result)
{
    using namespace kiv::patcher::fonts;
    if (!result)
        return -1;
    *result = nullptr;
    if (!text || length < 0 || length > 0x3FFFFFFF)
        return -1;
    std::string out;
    const long status = decode(text, length, encoding, out);
    if (status != 0 && status != FONTINFO_FALLBACK_USED) {
        object_error(static_cast<object*>(x), "error %ld converting text", status);
        return status;
    }
    auto* block = static_cast<char*>(sysmem_newptr(static_cast<t_atom_long>(out.size() + 1)));
    if (!block)
        return -1;
    std::memcpy(block, out.data(), out.size());
    block[out.size()] = '\0';
    *result = block;
    return status;
}

void fontinfo_reconverthandle(void* x, char** handle, long encoding)
{
    if (!handle || !*handle)
        return;
    const t_atom_long size = sysmem_handlesize(handle);
    const auto length = static_cast<long>(strnlen(*handle, static_cast<size_t>(size)));
    long bytes = 0;
    char* roman = charset_utf8tomacroman(*handle, length, &bytes);
    if (!roman)
        return;
    char* converted = nullptr;
    const long status = fontinfo_convert(x, roman, bytes, encoding, &converted);
    sysmem_freeptr(roman);
    if ((status != 0 && status != FONTINFO_FALLBACK_USED) || !converted)
        return;
    const t_atom_long n = static_cast<t_atom_long>(std::strlen(converted)) + 1;
    if (sysmem_resizehandle(handle, n) == 0)
        std::memcpy(*handle, converted, static_cast<size_t>(n));
    sysmem_freeptr(converted);
}

}  // extern "C"
