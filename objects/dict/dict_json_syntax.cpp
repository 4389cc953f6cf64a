// Dictionary syntax rewritten as JSON text: words, entries at brace depth 0, values as
// numbers, strings, arrays or nested dictionaries.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dict/dict_syntax.h"

namespace {

using Words = std::vector<std::string>;

bool is_separator(char c)
{
    return c == ':' || c == '{' || c == '}';
}

Words split_words(const std::string& text)
{
    Words words;
    std::string current;
    bool have = false;
    auto flush = [&] {
        if (have)
            words.push_back(current);
        current.clear();
        have = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            flush();
            const size_t close = text.find('"', i + 1);
            std::string quoted = text.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            if (quoted.size() == 1 && is_separator(quoted[0]))
                quoted = "\"" + quoted + "\"";
            words.push_back(quoted);
            if (close == std::string::npos)
                break;
            i = close;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            flush();
        } else if (is_separator(c)) {
            flush();
            words.emplace_back(1, c);
        } else {
            current += c;
            have = true;
        }
    }
    flush();
    return words;
}

bool is_quoted(const std::string& w)
{
    return w.size() >= 2 && w.front() == '"' && w.back() == '"';
}

// Digits with at most one "." and a leading "-" on a longer word; at least one digit, so that
// the text stays a JSON number.
bool is_plain_number(const std::string& w)
{
    bool dot = false;
    bool digit = false;
    for (size_t i = 0; i < w.size(); ++i) {
        const char c = w[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !dot)
            dot = true;
        else if (!(c == '-' && i == 0 && w.size() > 1))
            return false;
    }
    return digit && w.front() != '.' && w.back() != '.';
}

// An array element that goes out unquoted: digits only, or a decimal number with a ".".
bool is_array_number(const std::string& w)
{
    size_t i = 0;
    if (w.size() > 1 && w[0] == '-')
        i = 1;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9')
        ++i;
    if (i == w.size())
        return !w.empty() && w != "-";
    const char c = w[i];
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
        return false;
    if (w.find('.') == std::string::npos || w.find_first_of(" \"") != std::string::npos)
        return false;
    float f = 0;
    int used = -1;
    return std::sscanf(w.c_str(), "%f%n", &f, &used) == 1 && used == static_cast<int>(w.size()) &&
           is_plain_number(w);
}

void append_escaped(std::string& out, const std::string& w)
{
    out += '"';
    for (unsigned char c : w) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void append_word(std::string& out, const std::string& w, bool plain)
{
    if (plain || is_quoted(w))
        out += w;
    else
        append_escaped(out, w);
}

// Nested dictionaries deeper than this make the whole text fail.
constexpr int kMaxNesting = 256;

// Whether the word is the one-character separator c.
bool is_word(const std::string& w, char c)
{
    return w.size() == 1 && w[0] == c;
}

// A run of words [begin, end) of a vector.
struct Span {
    const Words& words;
    size_t begin;
    size_t end;

    size_t size() const { return end - begin; }
    const std::string& operator[](size_t i) const { return words[begin + i]; }
    const std::string& back() const { return words[end - 1]; }
};

// True when the words are one group from a first "{" to a matching last "}".
bool is_one_braced_group(const Span& v)
{
    if (v.size() < 2 || !is_word(v[0], '{') || !is_word(v.back(), '}'))
        return false;
    long depth = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (is_word(v[i], '{'))
            ++depth;
        else if (is_word(v[i], '}'))
            --depth;
        if (depth == 0 && i + 1 != v.size())
            return false;
    }
    return depth == 0;
}

// Drops closing braces that close nothing within the value (the one closing an outer brace
// pair ends up on the last entry), keeping at least one word.
void drop_unmatched_closers(Span& v)
{
    long balance = 0;
    for (size_t i = 0; i < v.size(); ++i)
        balance += is_word(v[i], '{') ? 1 : is_word(v[i], '}') ? -1 : 0;
    while (balance < 0 && v.size() > 1 && is_word(v.back(), '}')) {
        --v.end;
        ++balance;
    }
}

// The words of a nested group as they read again from text: words with a space quoted, the
// others split anew. Words read this way read the same again, so deeper groups keep them.
Words reread(const Span& v)
{
    std::string joined;
    for (size_t i = 0; i < v.size(); ++i) {
        const std::string& w = v[i];
        if (!joined.empty())
            joined += ' ';
        joined += w.find(' ') != std::string::npos ? "\"" + w + "\"" : w;
    }
    return split_words(joined);
}

bool append_entries(std::string& out, const Span& words, int depth);

bool append_value(std::string& out, Span v, int depth)
{
    drop_unmatched_closers(v);
    if (v.size() == 0) {
        out += "\"*\",\n";
        return true;
    }
    if (v.size() == 1) {
        append_word(out, v[0], is_plain_number(v[0]));
        out += ",\n";
        return true;
    }
    if (is_one_braced_group(v)) {
        if (depth >= kMaxNesting)
            return false;
        bool ok = false;
        if (depth == 0) {
            const Words nested = reread(v);
            ok = append_entries(out, Span{nested, 0, nested.size()}, depth + 1);
        } else {
            ok = append_entries(out, v, depth + 1);
        }
        out += ", ";
        return ok;
    }
    while (v.size() > 1 && is_word(v.back(), '}'))
        --v.end;
    if (v.size() > 1)
        out += "[ ";
    for (size_t i = 0; i < v.size(); ++i) {
        out += '\t';
        append_word(out, v[i], is_array_number(v[i]));
        out += ", ";
    }
    out.resize(out.size() - 2);
    out += v.size() > 1 ? " ],\n" : " ,\n";
    return true;
}

// The words as one JSON object: entries are marked by the ":" words outside braces.
bool append_entries(std::string& out, const Span& words, int depth)
{
    std::vector<size_t> marks;
    long level = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (is_word(w, '{') && i > 0)
            ++level;
        else if (is_word(w, '}') && level > 0)
            --level;
        else if (is_word(w, ':') && level == 0 && i > 0)
            marks.push_back(i);
    }
    out += "{\n";
    for (size_t e = 0; e < marks.size(); ++e) {
        const size_t colon = marks[e];
        const size_t end = e + 1 < marks.size() ? marks[e + 1] - 1 : words.size();
        out += '\t';
        append_word(out, words[colon - 1], false);
        out += " : ";
        if (!append_value(out, Span{words.words, words.begin + colon + 1, words.begin + std::max(end, colon + 1)}, depth))
            return false;
    }
    if (!marks.empty())
        out.resize(out.size() - 2);
    out += "\n}\n";
    return true;
}

}  // namespace

namespace kiv::objects {

std::string dict_syntax_to_json(const std::string& text)
{
    const Words words = split_words(text);
    std::string out;
    if (!append_entries(out, Span{words, 0, words.size()}, 0))
        out.clear();
    return out;
}

}  // namespace kiv::objects

extern "C" {

t_kiv_err dictobj_jsonfromstring(long* len, char** json, const char* text)
{
    const std::string out = kiv::objects::dict_syntax_to_json(text ? text : "");
    char* block = sysmem_newptr(static_cast<long>(out.size() + 1));
    if (block)
        std::memcpy(block, out.c_str(), out.size() + 1);
    if (len)
        *len = block ? static_cast<long>(out.size()) : 0;
    if (json)
        *json = block;
    else if (block)
        sysmem_freeptr(block);
    return 0;
}

}  // extern "C"
