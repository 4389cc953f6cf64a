// Translation files: quoted pairs and comma-separated lines read into the installed map.
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "text/charset.h"
#include "text/translate.h"

namespace {

using Chars = std::u32string;

// A quoted string keeps at most this many characters; the rest up to its closing quote is dropped.
constexpr size_t kMaxStringChars = 4000;

// The file's characters: UTF-8 when the bytes are valid UTF-8, else one character per byte.
Chars decode(std::string_view bytes)
{
    Chars out;
    out.reserve(bytes.size());
    if (!kiv::charset::is_utf8(bytes.data(), static_cast<long>(bytes.size()))) {
        for (unsigned char b : bytes)
            out.push_back(b);
        return out;
    }
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + size_t(k) < bytes.size(); k++)
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + size_t(k)]) & 0x3F);
        out.push_back(c);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string encode(const Chars& chars)
{
    std::string out;
    for (char32_t c : chars) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A later entry for the same source text replaces the earlier one; the map never frees symbols.
void store(t_hashtab* map, const Chars& source, const Chars& translation)
{
    hashtab_storeflags(map, gensym(encode(source).c_str()), gensym(encode(translation).c_str()), 1);
}

struct Context {
    size_t position = 0;
    t_hashtab* map = nullptr;
    size_t length = 0;
};

// One quoted string from the position; 0 with the position on its closing quote, -1 when the
// text ends first.
long getstring(const Chars& text, Context& cx, Chars& out)
{
    bool escape = false;
    bool after_space = false;
    bool after_percent = false;
    auto add = [&out](char32_t c) {
        if (out.size() < kMaxStringChars)
            out.push_back(c);
    };
    for (; cx.position < cx.length; cx.position++) {
        const char32_t c = text[cx.position];
        if (c == U'\\') {
            escape = true;
            after_percent = false;
        } else if (c == U'%') {
            const bool quote_next = cx.position + 1 < cx.length && text[cx.position + 1] == U'"';
            if (!after_space && !quote_next)
                add(U' ');
            add(U'%');
            after_percent = true;
            after_space = false;
        } else if (c == U'"') {
            if (!escape)
                return 0;
            add(U'"');
            escape = after_space = after_percent = false;
        } else if (c == U' ' && after_percent) {
            continue;
        } else {
            add(c);
            after_space = c == U' ';
            after_percent = escape = false;
        }
    }
    return -1;
}

// Moves the position to the next double quote; false at a NUL or the end.
bool find_quote(const Chars& text, Context& cx)
{
    for (; cx.position < cx.length && text[cx.position] != 0; cx.position++)
        if (text[cx.position] == U'"')
            return true;
    return false;
}

// One source string and its translation; 0 when stored, -1 at the end or on a malformed entry.
long getentry(const Chars& text, Context& cx)
{
    Chars source;
    Chars translation;
    if (!find_quote(text, cx))
        return -1;
    cx.position++;
    if (getstring(text, cx, source) != 0)
        return -1;
    cx.position++;
    if (!find_quote(text, cx))
        return -1;
    cx.position++;
    if (getstring(text, cx, translation) != 0)
        return -1;
    cx.position++;
    store(cx.map, source, translation);
    return 0;
}

// The source text and translation of one comma-separated line.
void parsecsvline(const Chars& line, Chars& source, Chars& translation)
{
    Chars field;
    bool comma_seen = false;
    bool in_quotes = false;
    bool in_field = false;
    const size_t n = line.size();
    auto end_field = [&] { (comma_seen ? translation : source) = field; };
    for (size_t i = 0; i < n; i++) {
        const char32_t c = line[i];
        const bool has_next = i + 1 < n;
        if (c == U'"') {
            if ((in_quotes || in_field) && has_next && line[i + 1] == U'"') {
                field.push_back(U'"');
                i++;
                in_field = !in_field;
            } else {
                // A quote inside a field's text, neither opening nor closing it, is kept.
                if (i >= 3 && line[i - 1] != U',' && has_next && line[i + 1] != U',')
                    field.push_back(U'"');
                in_quotes = !in_quotes;
                in_field = !in_field;
            }
        } else if (c == U',') {
            if (in_quotes) {
                field.push_back(U',');
                in_field = true;
            } else {
                end_field();
                field.clear();
                comma_seen = true;
                in_field = false;
            }
        } else if (c == U'\\') {
            if ((in_quotes || in_field) && has_next && (line[i + 1] == U'"' || line[i + 1] == U'\\'))
                field.push_back(line[++i]);
        } else {
            field.push_back(c);
            in_field = true;
        }
    }
    if (!in_quotes && !field.empty())
        end_field();
}

// One line from the position, without its LF and one CR before it; -1 at the end.
long getcsventry(const Chars& text, Context& cx)
{
    if (cx.position >= text.size())
        return -1;
    const size_t lf = text.find(U'\n', cx.position);
    const size_t end = lf == Chars::npos ? text.size() : lf;
    Chars line = text.substr(cx.position, end - cx.position);
    cx.position = lf == Chars::npos ? text.size() : lf + 1;
    if (!line.empty() && line.back() == U'\r')
        line.pop_back();
    Chars source;
    Chars translation;
    parsecsvline(line, source, translation);
    store(cx.map, source, translation);
    return 0;
}

// The characters of the text up to its first NUL.
Chars characters(const char* text)
{
    return decode(text ? std::string_view(text) : std::string_view());
}

// Stores the text's entries, one reader call each, until the reader finds no more.
void read_entries(const char* text, t_hashtab* map, long (*entry)(const Chars&, Context&))
{
    if (!map)
        return;
    const Chars chars = characters(text);
    Context cx{0, map, chars.size()};
    while (entry(chars, cx) == 0) {
    }
}

t_hashtab* s_files_map = nullptr;

}  // namespace

extern "C" {

void translation_processfile(const char* text, t_hashtab* map)
{
    read_entries(text, map, &getentry);
}

void translation_processcsvfile(const char* text, t_hashtab* map)
{
    read_entries(text, map, &getcsventry);
}

t_kiv_err translation_appendfile(const char* filename)
{
    if (!filename)
        return -1;
    std::ifstream in(filename, std::ios::binary);
    if (!in)
        return -1;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!s_files_map) {
        s_files_map = hashtab_new(0);
        if (!s_files_map)
            return -1;
        hashtab_flags(s_files_map, 1);
        translation_core_map(s_files_map);
    }
    if (std::string_view(filename).find(".csv") != std::string_view::npos)
        translation_processcsvfile(text.c_str(), s_files_map);
    else
        translation_processfile(text.c_str(), s_files_map);
    return 0;
}

void translation_freefiles(void)
{
    if (!s_files_map)
        return;
    translation_core_map(nullptr);
    hashtab_chuck(s_files_map);
    s_files_map = nullptr;
}

}
