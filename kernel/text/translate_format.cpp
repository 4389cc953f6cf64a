// The conversion check that keeps a translated printf format from reading arguments the
// caller never passed.
#include <cctype>
#include <cstring>
#include <string_view>

#include "text/translate.h"

namespace kiv::symbols {
namespace {

// What one conversion reads: a '*' for each star width or precision, then the length
// modifier and the conversion character, e.g. "*ld".
struct Conversion {
    char text[8];
    int length = 0;

    void add(char c) { text[length++] = c; }
    std::string_view view() const { return {text, size_t(length)}; }
};

enum class Step { conversion, end, refused };

bool is_digit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Reads the next conversion of the format from p on; p moves past it.
Step next_conversion(const char*& p, Conversion& c)
{
    c.length = 0;
    for (;;) {
        p = std::strchr(p, '%');
        if (!p)
            return Step::end;
        ++p;
        if (*p != '%')
            break;
        ++p;  // "%%" reads nothing
    }
    while (*p && std::strchr("-+ #0'I", *p))
        ++p;
    if (*p == '*') {
        c.add('*');
        ++p;
    }
    while (is_digit(*p))
        ++p;
    if (*p == '$')
        return Step::refused;  // numbered arguments
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            c.add('*');
            ++p;
        }
        while (is_digit(*p))
            ++p;
        if (*p == '$')
            return Step::refused;
    }
    static constexpr const char* kLengths[] = {"hh", "ll", "h", "l", "L", "q", "j", "z", "Z", "t"};
    for (const char* modifier : kLengths) {
        const size_t n = std::strlen(modifier);
        if (std::strncmp(p, modifier, n) == 0) {
            for (size_t i = 0; i < n; ++i)
                c.add(modifier[i]);
            p += n;
            break;
        }
    }
    // %n writes through an argument: never accepted.
    if (*p == '\0' || !std::strchr("diouxXeEfFgGaAcsCSpm", *p))
        return Step::refused;
    c.add(*p++);
    return Step::conversion;
}

}  // namespace

bool translation_formats_match(const char* original, const char* translated)
{
    if (!original || !translated)
        return false;
    const char* a = original;
    const char* b = translated;
    for (;;) {
        Conversion ca, cb;
        const Step sa = next_conversion(a, ca);
        const Step sb = next_conversion(b, cb);
        if (sa == Step::refused || sb == Step::refused || sa != sb)
            return false;
        if (sa == Step::end)
            return true;
        if (ca.view() != cb.view())
            return false;
    }
}

}  // namespace kiv::symbols
