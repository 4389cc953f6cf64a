// String objects: replacing every occurrence of a text, with or without case.
#include <cstring>
#include <string>

#include <juce_core/juce_core.h>

#include "kiv/dictformat.h"
#include "kiv/sysmem.h"
#include "text/string_internal.h"

namespace {

// Reads one UTF-8 character at p (before end) into c and returns its byte count; a byte
// that does not start a well-formed character is read as itself.
size_t next_char(const unsigned char* p, const unsigned char* end, juce::juce_wchar& c)
{
    unsigned char b = *p;
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || static_cast<size_t>(end - p) < n) {
        c = b;
        return 1;
    }
    juce::juce_wchar v = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            c = b;
            return 1;
        }
        v = (v << 6) | (p[i] & 0x3F);
    }
    c = v;
    return n;
}

// The bytes of text at p that match find, ignoring case; 0 when they do not match.
size_t match_ignoring_case(const unsigned char* p, const unsigned char* end, const unsigned char* find,
                           const unsigned char* find_end)
{
    const unsigned char* start = p;
    while (find < find_end) {
        if (p >= end)
            return 0;
        juce::juce_wchar a, b;
        p += next_char(p, end, a);
        find += next_char(find, find_end, b);
        if (a != b && juce::CharacterFunctions::toLowerCase(a) != juce::CharacterFunctions::toLowerCase(b))
            return 0;
    }
    return static_cast<size_t>(p - start);
}

}  // namespace

namespace kiv::strings {

std::string substituted(const std::string& text, const std::string& find, const std::string& replacement,
                        bool ignorecase)
{
    std::string out;
    out.reserve(text.size());
    auto begin = reinterpret_cast<const unsigned char*>(text.data());
    auto end = begin + text.size();
    auto fbegin = reinterpret_cast<const unsigned char*>(find.data());
    auto fend = fbegin + find.size();
    const unsigned char* p = begin;
    while (p < end) {
        size_t matched = ignorecase ? match_ignoring_case(p, end, fbegin, fend)
                                    : (text.compare(size_t(p - begin), find.size(), find) == 0 ? find.size() : 0);
        if (matched) {
            out += replacement;
            p += matched;
            continue;
        }
        juce::juce_wchar c;
        size_t n = next_char(p, end, c);
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
    }
    return out;
}

}  // namespace kiv::strings

extern "C" void string_substitute(t_string* s, const char* find, const char* replacement, long ignorecase)
{
    kiv::strings::string_lock lock(s, kiv::strings::string_lock::write);
    // An empty search text occurs everywhere and nowhere: nothing to replace.
    if (!s->text || !find || !*find)
        return;
    std::string result = kiv::strings::substituted(std::string(s->text, static_cast<size_t>(s->length)), find,
                                     replacement ? replacement : "", ignorecase != 0);
    string_clear_nolock(s);
    string_append_len_nolock(s, result.c_str(), static_cast<t_atom_long>(result.size()));
}

extern "C" char* stringutils_substitute(const char* text, const char* find, const char* replacement, long ignorecase)
{
    if (!text)
        return nullptr;
    std::string result = (find && *find) ? kiv::strings::substituted(text, find, replacement ? replacement : "",
                                                                       ignorecase != 0)
                                         : std::string(text);
    char* block = sysmem_newptr(static_cast<t_atom_long>(result.size() + 1));
    if (block)
        std::memcpy(block, result.c_str(), result.size() + 1);
    return block;
}
