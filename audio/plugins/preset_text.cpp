// The preset file's name and the check of a state's base64 text.
#include "plugins/preset_text.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace kiv::audio {
namespace {

constexpr size_t kPresetNameChars = 2048;
constexpr size_t kPresetExtensionChars = 512;

}  // namespace

std::string preset_file_name(const char* name, const char* extension)
{
    std::string file(name, strnlen(name, kPresetNameChars));
    const std::string dotted = "." + std::string(extension, strnlen(extension, kPresetExtensionChars));
    const size_t at = file.find(dotted);
    if (at != std::string::npos && at + dotted.size() == file.size())
        return file;
    while (!file.empty() && file.back() == '.')
        file.pop_back();
    return file + dotted;
}

// JUCE's decoder takes any count before the dot (a negative or huge one allocates that much) and
// passes over characters outside its alphabet: the text must be the count in decimal, a dot, and
// exactly the characters that many bytes encode to.
bool preset_text_is_wellformed(const char* text)
{
    static const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const char* dot = std::strchr(text, '.');
    if (!dot || dot == text || dot - text > 10)
        return false;
    uint64_t count = 0;
    for (const char* p = text; p < dot; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        count = count * 10 + uint64_t(*p - '0');
    }
    if (count > uint64_t(std::numeric_limits<int>::max()))
        return false;
    const char* body = dot + 1;
    const size_t length = std::strlen(body);
    if (uint64_t(length) != (count * 8 + 5) / 6)
        return false;
    return std::strspn(body, alphabet) == length;
}

}  // namespace kiv::audio
