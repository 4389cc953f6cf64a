// Fuzzes the decoding of text given to a text window. The first byte picks the encoding (none,
// UTF-8, Mac Roman or Latin-1) and the length that bounds the check (none, the byte count, or a
// count cut from the second byte, which may fall short of the text); the rest is the text.
// Text that is accepted must be valid UTF-8 without a zero byte, and UTF-8 text must come back
// unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "kiv/charset.h"
#include "texteditor/jed_text_decode.h"

using kiv::controls::texteditor::decode_editor_text;
using kiv::controls::texteditor::DecodeResult;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kiv::fuzz::start_quiet();
    charset_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    symbol* const encodings[] = {nullptr, gensym("utf-8"), gensym("macroman"), gensym("iso-8859-1")};
    symbol* encoding = encodings[data[0] & 3];
    const int bounds = (data[0] >> 2) & 3;
    const size_t skip = bounds == 2 && size > 1 ? 2 : 1;
    const std::string bytes(reinterpret_cast<const char*>(data + skip), size - skip);
    std::string utf8;
    t_kiv_err error = 0;
    const long length = bounds == 0 ? 0 : bounds == 2 && size > 1 ? data[1] + 1 : static_cast<long>(bytes.size());
    if (decode_editor_text(bytes.c_str(), length, encoding, utf8, &error) != DecodeResult::ok)
        return 0;
    if (utf8.find('\0') != std::string::npos || !charset_isvalidutf8(utf8.c_str(), static_cast<long>(utf8.size()), nullptr))
        std::abort();
    if (encoding == gensym("utf-8") && charset_isvalidutf8(bytes.c_str(), static_cast<long>(std::strlen(bytes.c_str())), nullptr) &&
        utf8 != std::string(bytes.c_str()))
        std::abort();
    return 0;
}
