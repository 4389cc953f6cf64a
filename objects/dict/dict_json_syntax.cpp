// Dictionary syntax rewritten as JSON text: words, entries at brace depth 0, values as
// numbers, strings, arrays or nested dictionaries.
#include <cstdio>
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

// True when the words are one group from a first "{" to a matching last "}".
bool is_one_braced_group(const Words& v)
{
    if (v.size() < 2 || v.front() != "{" || v.back() != "}")
        return false;
    long depth = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == "{")
            ++depth;
        else if (v[i] == "}")
            --depth;
        if (depth == 0 && i + 1 != v.size())
            return false;
    }
    return depth == 0;
}

// Drops closing braces that close nothing within the value (the one closing an outer brace
// pair ends up on the last entry), keeping at least one word.
void drop_unmatched_closers(Words& v)
{
    long balance = 0;
    for (const std::string& w : v)
        balance += w == "{" ? 1 : w == "}" ? -1 : 0;
    while (balance < 0 && v.size() > 1 && v.back() == "}") {
        v.pop_back();
        ++balance;
    }
}

void append_value(std::string& out, Words v)
{
    drop_unmatched_closers(v);
    if (v.empty()) {
        out += "\"*\",\n";
        return;
    }
    if (v.size() == 1) {
        append_word(out, v[0], is_plain_number(v[0]));
        out += ",\n";
        return;
    }
    if (is_one_braced_group(v)) {
        std::string joined;
        for (const std::string& w : v) {
            if (!joined.empty())
                joined += ' ';
            joined += w.find(' ') != std::string::npos ? "\"" + w + "\"" : w;
        }
        std::string nested = kiv::objects::dict_syntax_to_json(joined);
        out += nested.empty() ? std::string(" \"(dictionary)\",\n") : nested;
        out += ", ";
        return;
    }
    while (v.size() > 1 && v.back() == "}")
        v.pop_back();
    if (v.size() > 1)
        out += "[ ";
    for (const std::string& w : v) {
        out += '\t';
        append_word(out, w, is_array_number(w));
        out += ", ";
    }
    out.resize(out.size() - 2);
    out += v.size() > 1 ? " ],\n" : " ,\n";
}

}  // namespace

namespace kiv::objects {

std::string dict_syntax_to_json(const std::string& text)
{
    const Words words = split_words(text);
    // Indexes of the ":" words that mark entries.
    std::vector<size_t> marks;
    long depth = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "{" && i > 0)
            ++depth;
        else if (w == "}" && depth > 0)
            --depth;
        else if (w == ":" && depth == 0 && i > 0)
            marks.push_back(i);
    }
    std::string out = "{\n";
    for (size_t e = 0; e < marks.size(); ++e) {
        const size_t colon = marks[e];
        const size_t end = e + 1 < marks.size() ? marks[e + 1] - 1 : words.size();
        out += '\t';
        append_word(out, words[colon - 1], false);
        out += " : ";
        Words value;
        for (size_t i = colon + 1; i < end; ++i)
            value.push_back(words[i]);
        append_value(out, value);
    }
    if (!marks.empty())
        out.resize(out.size() - 2);
    out += "\n}\n";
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
