// The accepted encoding names and the ICU converter opened for each; charset_init.
#include <cstring>

#include <unicode/uclean.h>

#include "kiv/symbol.h"
#include "text/charset.h"

namespace kiv::charset {

const EncodingNames& names()
{
    static const EncodingNames made{
        gensym("utf-8"),    gensym("utf-16"),   gensym("utf-16be"), gensym("utf-16le"), gensym("iso-8859-1"),
        gensym("us-ascii"), gensym("macroman"), gensym("ms-ansi"),  gensym("shift_jis"), gensym("binary"),
    };
    return made;
}

const char* icu_name(symbol* encoding)
{
    if (!encoding)
        return nullptr;
    const EncodingNames& n = names();
    // By symbol identity, so "UTF-8" is not "utf-8".
    const struct {
        symbol* name;
        const char* icu;
    } table[] = {
        {n.utf8, "UTF-8"},
        {n.utf16, "UTF-16BE"},
        {n.utf16be, "UTF-16BE"},
        {n.utf16le, "UTF-16LE"},
        {n.iso8859_1, "ISO-8859-1"},
        {n.us_ascii, "US-ASCII"},
        {n.macroman, "MACINTOSH"},
        {n.ms_ansi, "windows-1252"},  // the Windows Western code page under ICU's own name
        {n.shift_jis, "SHIFT_JIS"},
    };
    for (const auto& entry : table)
        if (entry.name == encoding)
            return entry.icu;
    return nullptr;
}

}  // namespace kiv::charset

t_kiv_err charset_init(void)
{
    UErrorCode err = U_ZERO_ERROR;
    u_init(&err);  // ICU data is built in; a failure shows when a converter is opened
    kiv::charset::names();
    gensym("convert");
    gensym("charset_converter");
    kiv::charset::converter_class();
    return 0;
}
