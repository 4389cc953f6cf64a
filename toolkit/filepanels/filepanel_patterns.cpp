// Patterns from a file-type list and the open panel's filter.
#include <filesystem>
#include <system_error>

#include "filepanels/filepanel_formats.h"
#include "kiv/fileformat.h"
#include "kiv/juce_text.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"

namespace kiv::toolkit::filepanels {
namespace {

// Builds wildcard text from a file-type list, splits such text into patterns, and decides by them
// which items a panel lists. An empty list leads to empty text, then to no patterns, and so to a
// panel that shows everything. Matching ignores case, and one matching pattern is enough. Names
// are brought to composed form before they are compared, so that an accented letter stored as two
// code points still matches.
bool matches_any(const std::vector<std::string>& patterns, const std::string& text)
{
    const juce::String name = kiv::utf8_string(text.c_str());
    for (auto it = patterns.rbegin(); it != patterns.rend(); ++it)
        if (name.matchesWildcard(kiv::utf8_string(it->c_str()), true))
            return true;
    return false;
}

}  // namespace

std::string composed(const std::string& text)
{
    char* out = nullptr;
    // If the conversion fails the text is used unchanged; on success the new block belongs to this
    // function and is freed after copying.
    if (kivstring_conform(text.c_str(), long(text.size()), &out, nullptr) != 1 || out == nullptr)
        return text;
    std::string result(out);
    sysmem_freeptr(out);
    return result;
}

std::string typelist_patterns(const t_filetypelist* list)
{
    std::string text;
    auto add = [&text](symbol* suffix) {
        // An empty suffix would add a bare "*", which matches every name.
        if (suffix == nullptr || suffix->name[0] == '\0')
            return;
        // Suffixes bring their own dot, so ".wav" and ".aif" give "*.wav,*.aif".
        text += text.empty() ? "*" : ",*";
        text += suffix->name;
    };
    const t_atom_long count = list ? std::min<t_atom_long>(list->count, FILETYPELIST_MAX) : 0;
    for (t_atom_long i = 0; i < count; ++i) {
        const t_filetypelist_entry& entry = list->entries[i];
        if (entry.kind == FILETYPELIST_ENTRY_SUFFIX) {
            add(entry.value.suffix);
            continue;
        }
        symbol* suffixes[64] = {};
        long n = 0;
        fileformat_typetosuffix(entry.value.type, suffixes, &n);
        for (long k = 0; k < n; ++k)
            add(suffixes[k]);
    }
    return text;
}

std::vector<std::string> split_patterns(const std::string& text)
{
    std::vector<std::string> patterns;
    std::string current;
    auto flush = [&patterns, &current] {
        // Only spaces are trimmed. " *.wav " has its first other character at 1 and its last at 5,
        // which gives the 5 characters "*.wav"; a blank piece is dropped.
        const size_t first = current.find_first_not_of(' ');
        if (first != std::string::npos)
            patterns.push_back(current.substr(first, current.find_last_not_of(' ') - first + 1));
        current.clear();
    };
    for (const char c : text) {
        if (c == ',' || c == ':' || c == ';')
            flush();
        else
            current += c;
    }
    // The last piece has no separator after it, so it is flushed here.
    flush();
    return patterns;
}

bool should_show(const std::vector<std::string>& patterns, const std::string& path)
{
    if (patterns.empty())
        return true;
    namespace fs = std::filesystem;
    const fs::path item(path);
    if (matches_any(patterns, composed(item.filename().string())))
        return true;
    std::error_code err;
    // The status is read without following the link, which would otherwise look like its target.
    if (fs::is_symlink(fs::symlink_status(item, err))) {
        // Symlinks stand in for aliases: resolved, a folder is shown and a file when its target
        // matches; a broken one is hidden.
        const fs::path target = fs::canonical(item, err);
        if (err)
            return false;
        if (fs::is_directory(target, err))
            return true;
        // The whole target path is matched here, which works for patterns like "*.wav" because the
        // star also spans folder separators.
        return matches_any(patterns, composed(target.string()));
    }
    // Plain folders stay visible so that the user can browse into them; a failed lookup counts as
    // no folder.
    return fs::is_directory(item, err);
}

}  // namespace kiv::toolkit::filepanels
