// Splitting a launch's argument string into words.
#include "platform/sysprocess_args.h"

#include <cstring>

#include "kiv/post.h"

namespace kiv::sysprocess {
namespace {

// The text with every backslash that comes before a blank removed.
std::string unescape_blanks(const std::string& word)
{
    std::string out;
    for (size_t i = 0; i < word.size(); ++i)
        if (!(word[i] == '\\' && i + 1 < word.size() && word[i + 1] == ' '))
            out.push_back(word[i]);
    return out;
}

}  // namespace

std::vector<std::string> split_arguments(const char* text, size_t max)
{
    std::vector<std::string> words;
    if (!text)
        return words;
    const size_t n = std::strlen(text);
    size_t start = 0;
    bool quoted = false;
    // Runs one step past the last character so that the end of the text closes the final word.
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && words.size() >= max) {
            error("sysprocess_launch: too many arguments, skipping %s\n", text);
            break;
        }
        const bool escaped = i > 0 && text[i - 1] == '\\';
        const char c = i < n ? text[i] : '\0';
        if (i == n || (c == ' ' && !escaped && !quoted)) {
            // Skips empty words. In "a b" c the closing quote at 4 sets start to 5, so the blank
            // at 5 adds nothing.
            if (i > start)
                words.push_back(unescape_blanks(std::string(text + start, i - start)));
            start = i + 1;
        } else if (c == '"' && !escaped) {
            // Quoted text is stored as it is, without removing backslashes before blanks.
            if (quoted && i > start)
                words.emplace_back(text + start, i - start);
            quoted = !quoted;
            start = i + 1;
        }
    }
    return words;
}

}  // namespace kiv::sysprocess
