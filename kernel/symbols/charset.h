// Character-set conversion inside the kernel: the kept Mac Roman to UTF-8 converter that
// the readers of old text use, and the UTF-8 validity test that decides when it is needed.
#pragma once

namespace kiv::charset {

// Whether the bytes are UTF-8: plain bytes below 128, lead bytes 0xC2-0xDF, 0xE0-0xEF and
// 0xF0-0xF4 followed by one, two and three continuation bytes (0x80-0xBF), nothing else of
// 128 or above. n < 0: up to the terminator; otherwise a zero byte is allowed only as the
// last byte. An empty text is UTF-8.
bool is_utf8(const char* bytes, long n);

// Whether the Mac Roman converter can be had (ICU is part of the build and opens it).
bool macroman_available();

// A new kernel block holding the n bytes of Mac Roman text converted to UTF-8 and
// terminated; *outlen (when given) gets its length without the terminator. Null when the
// converter cannot be had or the conversion fails (reported to the console).
char* macroman_to_utf8(const char* text, long n, long* outlen);

}  // namespace kiv::charset
