#include "texteditor/jed_text_decode.h"

#include <cstring>

#include "kiv/charset.h"
#include "kiv/sysmem.h"

namespace kiv::controls::texteditor {
namespace {

// The text with each byte that begins no well-formed character replaced by U+FFFD.
std::string repaired(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : (lead & 0xf8) == 0xf0 ? 4 : 0;
        if (n && i + n <= text.size() && charset_isvalidutf8(text.data() + i, static_cast<long>(n), nullptr)) {
            out.append(text, i, n);
            i += n;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

}  // namespace

DecodeResult decode_editor_text(const char* text, long length, symbol* encoding, std::string& utf8, t_kiv_err* error)
{
    const long whole = static_cast<long>(std::strlen(text));
    const long checked = length > 0 ? length : whole;
    // Bytes past the terminating zero within the length: the data is binary.
    if (checked > whole)
        return DecodeResult::invalid;
    if (!encoding)
        encoding = charset_isvalidutf8(text, checked, nullptr) ? gensym("utf-8") : gensym("macroman");
    long n = checked;
    if (encoding != gensym("utf-8")) {
        char* out = nullptr;
        long size = 0;
        if (const t_kiv_err err = charset_convert(encoding, text, whole, gensym("utf-8"), &out, &size); err != 0) {
            if (out)
                sysmem_freeptr(out);
            if (error)
                *error = err;
            return DecodeResult::conversion_failed;
        }
        // The size counts the terminator.
        utf8.assign(out ? out : "", out && size > 0 ? static_cast<size_t>(size - 1) : 0);
        if (out)
            sysmem_freeptr(out);
        n = static_cast<long>(utf8.size());
    } else {
        utf8.assign(text, static_cast<size_t>(whole));
    }
    if (charset_whichencoding(utf8.c_str(), n, nullptr) == gensym("binary") || !charset_isvalidutf8(utf8.c_str(), n, nullptr))
        return DecodeResult::invalid;
    // The length bounds the check only: malformed bytes past it become replacement characters
    // rather than reach the editor as they are.
    if (n < static_cast<long>(utf8.size()) && !charset_isvalidutf8(utf8.c_str(), static_cast<long>(utf8.size()), nullptr))
        utf8 = repaired(utf8);
    return DecodeResult::ok;
}

}  // namespace kiv::controls::texteditor
