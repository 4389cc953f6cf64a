// Text in a legacy 8-bit (or legacy multi-byte) encoding, named by its legacy encoding
// number, decoded to UTF-8 through a character converter.
#include <cstring>
#include <string>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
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

// Legacy encoding numbers and the converters that read them: every number whose encoding
// the converter library can open. (Mac Arabic, Hebrew, Thai, Icelandic and the other Mac
// scripts, ISO Latin 10 and Windows Korean Johab have no converter there.)
constexpr Encoding kEncodings[] = {
    {0, "macintosh"},                  // Mac Roman
    {1, "Shift_JIS"},                  // Mac Japanese
    {2, "Big5"},                       // Mac traditional Chinese
    {3, "EUC-KR"},                     // Mac Korean
    {6, "x-mac-greek"},                // Mac Greek
    {7, "x-mac-cyrillic"},             // Mac Cyrillic
    {25, "GB2312"},                    // Mac simplified Chinese
    {29, "x-mac-centraleurroman"},     // Mac Central European
    {35, "x-mac-turkish"},             // Mac Turkish
    {0x0100, "UTF-16"},                // Unicode
    {0x0201, "ISO-8859-1"},            // ISO Latin 1
    {0x0202, "ISO-8859-2"},            // ISO Latin 2
    {0x0203, "ISO-8859-3"},            // ISO Latin 3
    {0x0204, "ISO-8859-4"},            // ISO Latin 4
    {0x0205, "ISO-8859-5"},            // ISO Cyrillic
    {0x0206, "ISO-8859-6"},            // ISO Arabic
    {0x0207, "ISO-8859-7"},            // ISO Greek
    {0x0208, "ISO-8859-8"},            // ISO Hebrew
    {0x0209, "ISO-8859-9"},            // ISO Latin 5
    {0x020A, "ISO-8859-10"},           // ISO Latin 6
    {0x020B, "ISO-8859-13"},           // ISO Latin 7
    {0x020C, "ISO-8859-14"},           // ISO Latin 8
    {0x020D, "ISO-8859-15"},           // ISO Latin 9
    {0x0400, "ibm-437"},               // DOS Latin US
    {0x0405, "ibm-737"},               // DOS Greek
    {0x0406, "ibm-775"},               // DOS Baltic
    {0x0410, "ibm-850"},               // DOS Latin 1
    {0x0411, "ibm-851"},               // DOS Greek 1
    {0x0412, "ibm-852"},               // DOS Latin 2
    {0x0413, "ibm-855"},               // DOS Cyrillic
    {0x0414, "ibm-857"},               // DOS Turkish
    {0x0415, "ibm-860"},               // DOS Portuguese
    {0x0416, "ibm-861"},               // DOS Icelandic
    {0x0417, "ibm-862"},               // DOS Hebrew
    {0x0418, "ibm-863"},               // DOS Canadian French
    {0x0419, "ibm-864"},               // DOS Arabic
    {0x041A, "ibm-865"},               // DOS Nordic
    {0x041B, "ibm-866"},               // DOS Russian
    {0x041C, "ibm-869"},               // DOS Greek 2
    {0x041D, "windows-874"},           // DOS Thai
    {0x0420, "windows-932"},           // DOS Japanese
    {0x0421, "windows-936"},           // DOS simplified Chinese
    {0x0422, "windows-949"},           // DOS Korean
    {0x0423, "windows-950"},           // DOS traditional Chinese
    {0x0500, "windows-1252"},          // Windows Latin 1
    {0x0501, "windows-1250"},          // Windows Latin 2
    {0x0502, "windows-1251"},          // Windows Cyrillic
    {0x0503, "windows-1253"},          // Windows Greek
    {0x0504, "windows-1254"},          // Windows Latin 5
    {0x0505, "windows-1255"},          // Windows Hebrew
    {0x0506, "windows-1256"},          // Windows Arabic
    {0x0507, "windows-1257"},          // Windows Baltic
    {0x0508, "windows-1258"},          // Windows Vietnamese
    {0x0600, "US-ASCII"},              // US ASCII
    {0x0632, "GB18030"},               // GB 18030
    {0x0820, "ISO-2022-JP"},           // ISO 2022 Japanese
    {0x0830, "ISO-2022-CN"},           // ISO 2022 Chinese
    {0x0840, "ISO-2022-KR"},           // ISO 2022 Korean
    {0x0920, "EUC-JP"},                // EUC Japanese
    {0x0930, "GB2312"},                // EUC simplified Chinese
    {0x0931, "EUC-TW"},                // EUC traditional Chinese
    {0x0940, "EUC-KR"},                // EUC Korean
    {0x0A01, "Shift_JIS"},             // Shift-JIS
    {0x0A02, "KOI8-R"},                // KOI8-R
    {0x0A03, "Big5"},                  // Big5
    {0x0A05, "HZ-GB-2312"},            // HZ
    {0x0A06, "Big5-HKSCS"},            // Big5 HKSCS
    {0x0A08, "KOI8-U"},                // KOI8-U
    {0x0C01, "ibm-37"},                // EBCDIC US
    {0x0C02, "ibm-37"},                // EBCDIC code page 037
    {0x08000100, "UTF-8"},             // UTF-8
};

const char* converter_name(long encoding)
{
    for (const Encoding& e : kEncodings)
        if (e.number == encoding)
            return e.converter;
    return nullptr;
}

// Remembers whether a substitution was needed.
struct Fallback {
    bool used = false;
};

// Bytes that do not decode become U+FFFD, the replacement character (never the converter's
// own substitute, which is the control character 0x1A for many multi-byte encodings).
void substitute_and_note(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                         UConverterCallbackReason reason, UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR)
        return;
    static_cast<Fallback*>(const_cast<void*>(context))->used = true;
    static const UChar kReplacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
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
