// Path-name text: dot components, styles and separators, last names, plug-in name escapes.
#include "files/path_names.h"

#include <cstring>
#include <string>
#include <vector>

#include "kiv/path.h"
#include "kiv/text.h"

using kiv::files::is_separator;

namespace {

// The limit, in bytes, to which path_normalize cuts each component after the first.
constexpr size_t component_max = 511;

// The index of the last separator before the name's last character, or -1.
long last_inner_separator(const char* name, size_t len)
{
    // Starting at len - 2 skips a final separator: "a/b/" has length 4, the search begins at index
    // 2 and finds the separator at 1. Names of one character or none give -1.
    for (long i = static_cast<long>(len) - 2; i >= 0; --i)
        if (is_separator(name[i]))
            return i;
    return -1;
}

// Drops one final separator at most and cuts the text to fit, so out must hold MAX_PATH_CHARS
// bytes.
void copy_without_final_separator(const char* from, size_t n, char* out)
{
    if (n > 0 && is_separator(from[n - 1]))
        --n;
    n = std::min(n, static_cast<size_t>(MAX_PATH_CHARS - 1));
    std::memcpy(out, from, n);
    out[n] = '\0';
}

// The length of an escape "&#" number ";" at p (its code in *code), or 0 when there is none.
size_t escape_length(const char* p, long* code)
{
    if (p[0] != '&' || p[1] != '#')
        return 0;
    size_t i = 2;
    const bool negative = p[i] == '-';
    if (negative)
        ++i;
    const size_t digits = i;
    unsigned long value = 0;
    // The value wraps at 32 bits, so a long run of digits cannot overflow.
    for (; p[i] >= '0' && p[i] <= '9'; ++i)
        value = (value * 10 + static_cast<unsigned long>(p[i] - '0')) & 0xFFFFFFFFul;
    // Without digits or a closing ";" this is ordinary text, and the 0 tells the caller to copy
    // the "&" literally.
    if (i == digits || p[i] != ';')
        return 0;
    *code = negative ? -static_cast<long>(value) : static_cast<long>(value);
    return i + 1;
}

}  // namespace

extern "C" {

// Resolves "." and ".." in place by keeping a stack of components: "/a/b/../c" pushes "/", "a" and
// "b", pops "b" at the "..", pushes "c" and gives "/a/c". Only the given separator splits the
// name.
short path_normalize(char* name, char sep)
{
    if (!name)
        return -1;
    const std::string s(1, sep);
    const std::string text(name);
    const size_t last_sep = text.rfind(sep);
    const std::string last = last_sep == std::string::npos ? text : text.substr(last_sep + 1);
    // A name without inner or final dot components returns untouched, doubled separators included:
    // "a//b" stays, while "a//./b" becomes "a/b". A dot component at the start does not trigger
    // the work by itself.
    if (text.find(s + ".." + s) == std::string::npos && text.find(s + "." + s) == std::string::npos && last != "." &&
        last != "..")
        return 0;

    std::vector<std::string> kept;
    size_t pos = 0;
    // A leading separator is kept as a component of its own, so that the root survives the
    // splitting and ".." cannot pop it.
    if (!text.empty() && text[0] == sep) {
        kept.push_back(s);
        pos = 1;
    }
    while (pos <= text.size()) {
        size_t end = text.find(sep, pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty())
            continue;
        // The first component is the base and is kept whatever it is, even "." or "..".
        if (kept.empty()) {
            kept.push_back(part);
        } else if (part == "..") {
            if (kept.size() == 1) {
                // A climb above the volume, "/", "." or "~" names nothing: refuse it.
                name[0] = '\0';
                return -1;
            }
            kept.pop_back();
        } else if (part != ".") {
            kept.push_back(part.substr(0, component_max));
        }
    }
    std::string out;
    if (kept.size() == 1) {
        out = kept[0] == s ? s : kept[0] + s;
    } else {
        for (size_t i = 0; i < kept.size(); ++i) {
            // The root component is itself a separator, so none is added after it; otherwise "/"
            // and "b" would join as "//b".
            if (i > 0 && !(i == 1 && kept[0] == s))
                out += sep;
            out += kept[i];
        }
    }
    // Never longer than the name: only separators and dot components are dropped.
    std::memcpy(name, out.c_str(), out.size() + 1);
    return 0;
}

// The first slash or colon decides, and a colon also looks at the character after it: "vol:/a" is
// slash style, "C:\\a" backslash style and "vol:a" colon style. A name with backslashes alone
// gives -1.
short path_getstyle(const char* name)
{
    if (!name)
        return -1;
    const char* slash = std::strchr(name, '/');
    const char* colon = std::strchr(name, ':');
    if (!slash && !colon)
        return -1;
    if (slash && (!colon || slash < colon))
        return PATH_STYLE_SLASH;
    if (colon[1] == '/')
        return PATH_STYLE_SLASH;
    return colon[1] == '\\' ? PATH_STYLE_BACKSLASH : PATH_STYLE_COLON;
}

// Unlike path_getstyle, this accepts a backslash without a colon, and a colon followed by a
// backslash yields ':'. The result is 0 for a null name or one without separators.
char path_getseparator(const char* name)
{
    for (const char* p = name; p && *p; ++p) {
        if (*p == '/' || *p == '\\')
            return *p;
        if (*p == ':')
            return p[1] == '/' ? '/' : ':';
    }
    return 0;
}

// "a/b/" gives "b", and a name without separators gives itself. The output is cleared before the
// name is read, so the two must not share a buffer.
void path_lastname(const char* name, char* out)
{
    if (!out)
        return;
    out[0] = '\0';
    if (!name)
        return;
    const size_t len = std::strlen(name);
    const long sep = last_inner_separator(name, len);
    copy_without_final_separator(name + sep + 1, len - static_cast<size_t>(sep + 1), out);
}

void path_splitnames(const char* name, char* folder, char* last)
{
    if (folder)
        folder[0] = '\0';
    if (last)
        last[0] = '\0';
    if (!name)
        return;
    const size_t len = std::strlen(name);
    const long sep = last_inner_separator(name, len);
    // With no inner separator the whole name counts as the folder and the last name stays empty:
    // "vol:" gives "vol" and "".
    if (sep < 0) {
        if (folder)
            copy_without_final_separator(name, len, folder);
        return;
    }
    if (folder) {
        const size_t n = std::min(static_cast<size_t>(sep), static_cast<size_t>(MAX_PATH_CHARS - 1));
        std::memcpy(folder, name, n);
        folder[n] = '\0';
    }
    if (last)
        copy_without_final_separator(name + sep + 1, len - static_cast<size_t>(sep + 1), last);
}

// Turns separators into escapes so that the text can serve as a single name: "a/b:c" becomes
// "a&#47;b&#58;c". The result is gathered apart from the input, so both may be the same buffer.
void path_sanitizeplugname(const char* in, char* out)
{
    if (!out)
        return;
    std::string text;
    for (const char* p = in; p && *p; ++p) {
        const char* piece = *p == '/' ? "&#47;" : *p == ':' ? "&#58;" : *p == '\\' ? "&#92;" : nullptr;
        const size_t n = piece ? 5 : 1;
        // Stops before a piece that does not fit whole, so an escape is never cut in the middle.
        if (text.size() + n > MAX_PATH_CHARS - 1)
            break;
        text.append(piece ? piece : p, n);
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
}

// The reverse of path_sanitizeplugname, but for any numeric code: "a&#47;b" becomes "a/b".
void path_desanitizeplugname(const char* in, char* out)
{
    if (!out)
        return;
    std::string text;
    for (const char* p = in; p && *p && text.size() < MAX_PATH_CHARS - 1;) {
        long code = 0;
        const size_t used = escape_length(p, &code);
        if (used) {
            // Only the low byte counts, so 303, which is 256 + 47, also yields "/".
            text += static_cast<char>(code & 0xFF);
            p += used;
        } else {
            text += *p++;
        }
    }
    // A code of 0 ends the name there.
    strncpy_zero(out, text.c_str(), MAX_PATH_CHARS);
}

const char* path_userkivfolderbasename(void)
{
    // The static string keeps the returned pointer valid between calls; the caller must not free
    // it.
    static const std::string s_name = "Kiv " + std::to_string(8);
    return s_name.c_str();
}

const char* path_userkivfolderbasename_previousversion(void)
{
    static const std::string s_name = "Kiv " + std::to_string(7);
    return s_name.c_str();
}

// Kind 1 is a leading ":", kind 2 a leading "./" or ".\\", and 0 is anything else. A plain "a" and
// "../a" both count as not relative here.
short path_nameisrelative(const char* name, short* kind)
{
    short k = 0;
    if (name && name[0] == ':')
        k = 1;
    else if (name && name[0] == '.' && (name[1] == '/' || name[1] == '\\'))
        k = 2;
    if (kind)
        *kind = k;
    return k != 0;
}

}  // extern "C"

void path_finalseparator(char* name, long style)
{
    if (!name || !*name)
        return;
    const size_t len = std::strlen(name);
    // The new separator and the terminator need two bytes after the text; a name too long for that
    // is left as it is.
    if (is_separator(name[len - 1]) || len + 1 >= MAX_PATH_CHARS)
        return;
    name[len] = style == PATH_STYLE_BACKSLASH ? '\\' : style == PATH_STYLE_COLON ? ':' : '/';
    name[len + 1] = '\0';
}

bool path_namehasseparators(const char* name, short* flag)
{
    if (flag)
        *flag = 0;
    if (!name)
        return false;
    const bool relative = name[0] == ':' || (name[0] == '.' && (name[1] == '/' || name[1] == '\\'));
    const char* first = std::strpbrk(name, "/:\\");
    if (!relative && !first)
        return false;
    // So "dir/file" gives 0, while "/dir" and "vol:dir" give 1.
    if (flag)
        *flag = (first && *first == '/' && first != name) ? 0 : 1;
    return true;
}
