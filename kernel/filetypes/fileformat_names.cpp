// Four-character types and their text forms, and the suffix operations on file names.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "filetypes/fileformat_internal.h"
#include "files/path_seam.h"
#include "kiv/symbol.h"

namespace kiv::files {

namespace {

// Turns names into the suffixes that the registry compares, and packs four-character types into
// integers and back. name_suffix does the basic cut at the last dot; fileformat_suffix copies its
// result out, and lookup_suffix adds the double-suffix rule and lowers the text. Case is folded
// for ASCII letters only. Suffix buffers passed in must hold FILEFORMAT_MAX_SUFFIX characters, one
// of them for the terminator.
constexpr size_t kMaxSuffixChars = FILEFORMAT_MAX_SUFFIX - 1;
// A name is searched for a double suffix within its first characters only.
constexpr size_t kDoubleSuffixScan = 511;
constexpr size_t kMaxBase = 2048;

char lower_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

const char* own_name(const char* name)
{
    const char* slash = name ? std::strrchr(name, '/') : nullptr;
    return slash ? slash + 1 : name;
}

std::string name_suffix(const char* name)
{
    if (!name)
        return {};
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return {};
    return std::string(dot, std::min(std::strlen(dot), kMaxSuffixChars));
}

bool equal_nocase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (lower_ascii(*a) != lower_ascii(*b))
            return false;
    // The loop stops at the first terminator, so this is true only when both texts end together:
    // .pat does not equal .patx.
    return *a == *b;
}

std::string lookup_suffix(const char* name, bool* doubled)
{
    char suffix[FILEFORMAT_MAX_SUFFIX];
    fileformat_suffix(name, suffix);
    const bool widened = fileformat_isxml_doublesuffix(name, suffix) != 0;
    if (doubled)
        *doubled = widened;
    // Lowering comes last so that it also covers the part the double-suffix rule has put in front.
    lower_string(suffix);
    return suffix;
}

bool is_folder(const char* name, short path)
{
    std::string resolved;
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder. A name that cannot be resolved
    // or does not exist gives false.
    return path_seam_resolve(name, path, resolved) && ::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

KIV_EXPORT t_kiv_err fileformat_cstrtofiletype(const char* text, t_fourcc* type)
{
    if (!type)
        return KIV_ERR_INVALID_PTR;
    t_fourcc value = 0;
    bool ended = !text;
    for (int i = 0; i < 4; ++i) {
        // Once the text has ended it is not read again and spaces fill the rest: "ab" gives
        // 0x61622020, and a null text gives four spaces. Characters after the fourth are ignored.
        if (!ended && text[i] == '\0')
            ended = true;
        const unsigned char c = ended ? ' ' : static_cast<unsigned char>(text[i]);
        value = (value << 8) | c;
    }
    *type = value;
    return 0;
}

KIV_EXPORT t_kiv_err fileformat_symtofiletype(symbol* s, t_fourcc* type)
{
    return fileformat_cstrtofiletype(s ? s->name : nullptr, type);
}

void fileformat_typetostring(t_fourcc type, char* text)
{
    // Takes the high byte first, the reverse of fileformat_cstrtofiletype: 0x54455854 gives TEXT.
    // The buffer needs five characters.
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((type >> (24 - 8 * i)) & 0xFF);
    text[4] = '\0';
}

KIV_EXPORT symbol* fileformat_filetypetosym(t_fourcc type, symbol** out)
{
    char text[5];
    fileformat_typetostring(type, text);
    // Trailing spaces go, but the first character stays; a zero byte ends the name.
    for (int n = 3; n > 0 && text[n] == ' '; --n)
        text[n] = '\0';
    symbol* s = gensym(text);
    if (out)
        *out = s;
    return s;
}

KIV_EXPORT const char* fileformat_suffix(const char* name, char* text)
{
    const std::string suffix = name_suffix(name);
    std::memcpy(text, suffix.c_str(), suffix.size() + 1);
    // The returned pointer leads into name itself, so it shows the whole suffix even where the
    // copy in text was cut.
    return suffix.empty() ? nullptr : std::strrchr(name, '.');
}

KIV_EXPORT void fileformat_divide(const char* name, char* suffix, char* base)
{
    suffix[0] = '\0';
    const size_t length = name ? ::strnlen(name, kMaxBase - 1) : 0;
    std::memcpy(base, name ? name : "", length);
    base[length] = '\0';
    // A dot at the very start alone does not divide (.profile stays whole).
    for (size_t i = length; i-- > 1;) {
        if (base[i] == '.') {
            const size_t n = std::min(length - i, kMaxSuffixChars);
            std::memcpy(suffix, base + i, n);
            suffix[n] = '\0';
            base[i] = '\0';
            return;
        }
    }
}

void lower_string(char* text)
{
    for (; text && *text; ++text)
        *text = lower_ascii(*text);
}

long fileformat_isxml_doublesuffix(const char* name, char* suffix)
{
    if (!name || !suffix || !equal_nocase(suffix, ".xml"))
        return 0;
    const char* last = std::strrchr(name, '.');
    if (!last)
        return 0;
    // Only dots before the last one count. In patch.kivpat.xml the last dot is at 12 and the
    // nearest earlier one at 5, so the suffix becomes .kivpat.xml; p.xml has no earlier dot and
    // keeps .xml.
    const size_t limit = std::min(static_cast<size_t>(last - name), kDoubleSuffixScan);
    const char* earlier = nullptr;
    for (size_t i = 0; i < limit; ++i)
        if (name[i] == '.')
            earlier = name + i;
    if (!earlier)
        return 0;
    const size_t n = std::min(std::strlen(earlier), kMaxSuffixChars);
    std::memcpy(suffix, earlier, n);
    suffix[n] = '\0';
    return 1;
}

}  // extern "C"
