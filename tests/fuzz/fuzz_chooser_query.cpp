// Fuzz target of the chooser's query text: any attribute value (a name from a patcher, a message
// or a folder) gives a query whose value, read back by the search language's quoting rules, is
// exactly that value, followed by nothing but the factory field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chooser/chooser_query_text.h"

namespace {

// The value read back from after "field:", and what follows it; false when the quoting is broken.
bool read_value(const std::string& text, std::string& value, std::string& rest)
{
    value.clear();
    if (text.empty() || text[0] != '"') {
        const size_t end = text.find(' ');
        value = text.substr(0, end);
        rest = end == std::string::npos ? "" : text.substr(end);
        return true;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            if (++i == text.size())
                return false;
            value += text[i];
        } else if (text[i] == '"') {
            rest = text.substr(i + 1);
            return true;
        } else {
            value += text[i];
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool factory = data[0] & 1;
    const std::string given(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string value = given.c_str();  // values are zero-terminated texts
    const std::string query = kiv::controls::chooser::file_query("kind", value.c_str(), factory);
    if (query.empty()) {
        if (value.size() < 1000)
            std::abort();  // a short value always fits
        return 0;
    }
    if (query.rfind("kind:", 0) != 0)
        std::abort();
    std::string read;
    std::string rest;
    if (!read_value(query.substr(5), read, rest) || read != value || rest != (factory ? " factory:true" : ""))
        std::abort();
    return 0;
}
