// Reading a bundle's identifier from its XML property list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/bundle.h"

namespace kiv::platform {

namespace {

// Info.plist files are small; a larger one is not read.
constexpr size_t kMaxPlistBytes = 1 << 20;

// The bytes of a plain file of at most kMaxPlistBytes; false for anything else. The open does
// not wait, so a fifo in the file's place cannot stall the caller.
bool read_plist_file(const std::string& name, std::string& out)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxPlistBytes;
    out.clear();
    out.reserve(ok ? static_cast<size_t>(st.st_size) : 0);
    char chunk[4096];
    // Up to the end, refusing a file that grew past the limit meanwhile.
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.append(chunk, static_cast<size_t>(n));
        ok = out.size() <= kMaxPlistBytes;
    }
    ::close(fd);
    return ok;
}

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

bool bundle_plist_read(const std::string& name, std::string& out)
{
    return read_plist_file(name, out);
}

std::string bundle_plist_identifier(const std::string& folder)
{
    std::string text;
    if (!read_plist_file(folder + "/Contents/Info.plist", text))
        return {};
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
