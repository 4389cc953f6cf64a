// The clipboard's text formats: kind tests, box counting, framing and the copy text.
#include "clipboard/clipboard_formats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kiv/charset.h"
#include "kiv/compression.h"
#include "kiv/json.h"

namespace kiv::toolkit::clipboard {
namespace {

// Recognises the kind of a clipboard text from its first characters and a few key words, without
// parsing it in full. json_kind and is_old_patcher_text make that decision, and the type bits, the
// box count and the copy text build on it. Counting stops at two, since the result only tells
// none, one and several apart. No state is kept, so a result depends on the text alone.
constexpr std::string_view kMarker = "kiv v2;";
constexpr int kDefaultPatcherWidth = 600;
constexpr int kDefaultPatcherHeight = 400;

std::string_view skip_space(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A zero byte or one outside ASCII ends the skipping before charset_isspace sees it. Text
        // of white space alone gives an empty view.
        if (c == 0 || c >= 128 || !charset_isspace(c))
            break;
        ++i;
    }
    return text.substr(i);
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

// The boxes of JSON patcher data: the "box" entries, each an object.
long json_box_count(std::string_view text)
{
    // The closing quote keeps "boxes" from matching, and the space before the colon is part of the
    // key.
    constexpr std::string_view key = "\"box\" :";
    // A terminated copy, as json_skipobject takes a plain C string and a view need not end in a
    // zero.
    const std::string s(text);
    const std::size_t first = s.find(key);
    if (first == std::string::npos)
        return 0;
    const std::size_t open = s.find('{', first + key.size());
    if (open == std::string::npos)
        return 0;
    // Jumps over the whole first box, so boxes nested inside it do not count: one box holding a
    // patcher of three gives 1. One more key after it is enough for 2.
    const char* end = json_skipobject(s.c_str() + open);
    if (!end)
        return 0;
    return s.find(key, static_cast<std::size_t>(end - s.c_str())) != std::string::npos ? 2 : 1;
}

// "#P" lines that are not boxes.
bool is_object_line(std::string_view after)
{
    for (std::string_view other : {" window setfont", " connect", " pop", " fasten", " objectname", " window linecount"})
        if (starts_with(after, other))
            return false;
    return true;
}

long old_text_box_count(std::string_view text)
{
    constexpr std::string_view copycount = "window clipboard copycount";
    if (const std::size_t at = text.find(copycount); at != std::string_view::npos) {
        // Digits beyond the range of a number read as its largest (or smallest) value.
        const std::string rest(text.substr(at + copycount.size(), 32));
        char* end = nullptr;
        const long long n = std::strtoll(rest.c_str(), &end, 10);
        if (end == rest.c_str())
            return 0;
        // A stated count takes precedence over counting lines: 5 becomes 2 and -3 becomes 0.
        return static_cast<long>(std::clamp(n, 0LL, 2LL));
    }
    long count = 0;
    for (std::size_t at = text.find("#P"); at != std::string_view::npos; at = text.find("#P", at + 2)) {
        // The count rises only for box lines, because the test before && must hold first. "#P
        // connect" lines are passed over.
        if (is_object_line(text.substr(at + 2)) && ++count == 2)
            return 2;
    }
    return count;
}

}  // namespace

bool is_old_patcher_text(std::string_view text)
{
    if (text.empty())
        return false;
    const std::string_view t = skip_space(text);
    return starts_with(t, kMarker) || starts_with(t, "#P") || starts_with(t, "#N");
}

JsonKind json_kind(std::string_view text)
{
    if (const std::string_view t = skip_space(text); !t.empty() && t.front() == '{') {
        // Tested before "attributes", so text with both keys counts as patcher data.
        if (contains(t, "\"boxes\""))
            return JsonKind::patcher;
        if (contains(t, "\"attributes\""))
            return JsonKind::attributes;
    }
    // Also reached by JSON with neither key. Compressed JSON is taken as patcher data without
    // being unpacked.
    return compression_istextcompressedjson(text.data(), static_cast<t_atom_long>(text.size())) ? JsonKind::patcher
                                                                                                  : JsonKind::none;
}

long text_data_types(std::string_view text)
{
    if (is_old_patcher_text(text))
        return kText | kOldPatcherText;
    switch (json_kind(text)) {
    case JsonKind::attributes:
        return kText | kJsonAttributes;
    case JsonKind::patcher:
        return kText | kJsonPatcher;
    case JsonKind::none:
        break;
    }
    return kText;
}

long object_count(std::string_view text)
{
    switch (json_kind(text)) {
    case JsonKind::patcher:
        return json_box_count(text);
    case JsonKind::attributes:
        return 0;
    case JsonKind::none:
        break;
    }
    return is_old_patcher_text(text) ? old_text_box_count(text) : 0;
}

std::string wrap_old_patcher_text(std::string_view text)
{
    char head[96];
    // Gives the corners 100 100 700 500, as the default size is added to the offset of 100. The
    // result is 37 characters, well within the buffer.
    std::snprintf(head, sizeof head, "kiv v2;\r#N vpatcher %d %d %d %d;\r", 100, 100, kDefaultPatcherWidth + 100,
                  kDefaultPatcherHeight + 100);
    return std::string(head) + std::string(text) + "#P pop;\r";
}

bool copy_text(std::string_view text, std::string& out)
{
    constexpr std::string_view marker = "window clipboard copytext";
    if (json_kind(text) != JsonKind::none || !is_old_patcher_text(text))
        return false;
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos)
        return false;
    // Steps over the character after the marker. This may point past the end of the text, which is
    // why the search below is clamped.
    std::size_t begin = at + marker.size() + 1;
    // For copytext "hi" #E, begin moves past the opening quote and end is the space before #E. The
    // span is then hi with the closing quote, which is removed last, leaving hi.
    const std::size_t e = text.find("#E", std::min(begin, text.size()));
    if (e == std::string_view::npos || e < begin)
        return false;
    if (begin < text.size() && text[begin] == '"')
        ++begin;
    // The character in front of "#E" separates it from the text.
    const std::size_t end = e > 0 ? e - 1 : 0;
    // Happens when #E directly follows the separator: there is no text between them, so nothing is
    // reported.
    if (end < begin)
        return false;
    std::string_view span = text.substr(begin, end - begin);
    if (!span.empty() && span.back() == '"')
        span.remove_suffix(1);
    out.assign(span);
    return true;
}

}  // namespace kiv::toolkit::clipboard
