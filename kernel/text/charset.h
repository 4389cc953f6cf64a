// Character sets inside the kernel: the converter object, the table of accepted encoding
// names, the conversion shared by every converter, and the Mac Roman helpers that the
// readers of old text use.
#pragma once

#include <cstddef>

#include "kiv/charset.h"
#include "kiv/object.h"

struct UConverter;

// The converter object: the object header, then the fields in this order.
struct _charset_converter {
    object ob;
    UConverter* destination;
    const char* source_name;       // ICU name (static)
    const char* destination_name;  // ICU name (static)
    UConverter* source;
};

namespace kiv::charset {

// The encoding names, made once.
struct EncodingNames {
    symbol* utf8;
    symbol* utf16;
    symbol* utf16be;
    symbol* utf16le;
    symbol* iso8859_1;
    symbol* us_ascii;
    symbol* macroman;
    symbol* ms_ansi;
    symbol* shift_jis;
    symbol* binary;
};
const EncodingNames& names();

// The ICU converter name opened for an accepted encoding name; null for any other symbol.
const char* icu_name(symbol* encoding);

// The class "charset_converter", made and registered in "nobox" on first use.
struct kivclass* converter_class();

// Converts n bytes through UTF-16: source converter to UTF-16 (2n + 1 units), then the
// destination converter to a new block of 4n + 1 bytes, terminated when room is left.
// *outlen gets the bytes written without a terminator. 0, -1 (reported) or -4.
t_kiv_err convert_through_unicode(UConverter* source, UConverter* destination, const char* in, long n, char** out,
                                  long* outlen);

// Whether the bytes are UTF-8 (charset_isvalidutf8 without the flag).
bool is_utf8(const char* bytes, long n);

// The first n bytes of text less a UTF-8 sequence that they cut short at their end, for
// cutting a text to a byte limit; bytes that are not UTF-8 are kept as they are.
size_t whole_utf8_prefix(const char* text, size_t n);

// Whether the Mac Roman converter can be had.
bool macroman_available();

// A new kernel block holding the n bytes of Mac Roman text converted to UTF-8 and
// terminated; *outlen (when given) gets its length without the terminator. Null when the
// converter cannot be had or the conversion fails (reported to the console).
char* macroman_to_utf8(const char* text, long n, long* outlen);

}  // namespace kiv::charset
