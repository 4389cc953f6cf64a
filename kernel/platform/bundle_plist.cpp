// Reading a bundle's identifier from its XML property list.
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/bundle.h"

namespace kiv::platform {

namespace {

// Info.plist files are small; a larger one is not read.
constexpr std::streamsize kMaxPlistBytes = 1 << 20;

void skip_space(std::string_view text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
}

std::string unescape(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&')
            for (const auto& [entity, ch] : kEntities)
                if (text.substr(i, entity.size()) == entity) {
                    c = ch;
                    i += entity.size() - 1;
                    break;
                }
        out += c;
    }
    return out;
}

}  // namespace

std::string bundle_plist_identifier(const std::string& folder)
{
    std::ifstream in(folder + "/Contents/Info.plist", std::ios::binary);
    if (!in)
        return {};
    std::string text(kMaxPlistBytes + 1, '\0');
    in.read(text.data(), kMaxPlistBytes + 1);
    if (in.gcount() > kMaxPlistBytes)
        return {};
    text.resize(static_cast<size_t>(in.gcount()));
    const std::string_view view(text);
    constexpr std::string_view key = "<key>CFBundleIdentifier</key>";
    constexpr std::string_view open = "<string>";
    constexpr std::string_view close = "</string>";
    size_t at = view.find(key);
    if (at == std::string_view::npos)
        return {};
    at += key.size();
    skip_space(view, at);
    if (view.substr(at, open.size()) != open)
        return {};
    at += open.size();
    const size_t end = view.find(close, at);
    return end == std::string_view::npos ? std::string() : unescape(view.substr(at, end - at));
}

}  // namespace kiv::platform
