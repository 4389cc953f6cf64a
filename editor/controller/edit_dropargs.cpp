// The argument text built from dropped files: the prefix, then each path (conformed when it
// holds a folder separator) written as one symbol, quoted and escaped so that it reads back
// as that one word.
#include <algorithm>
#include <cstring>
#include <string>

#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace {

constexpr size_t kPerItem = 2048;
constexpr size_t kSlack = 256;

std::string item_text(const char* raw)
{
    std::string text = raw ? raw : "";
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    if (text.find_first_of("/\\") != std::string::npos) {
        char conformed[MAX_PATH_CHARS];
        if (path_nameconform(text.c_str(), conformed, 0, 1) == 0)
            text = conformed;
    }
    // Quotes, backslashes, commas, semicolons and "$" are escaped. A name with any white
    // character (a tab or line end splits a word as a blank does), a leading "@", a name that
    // reads as a number and the empty name are written between quotes, as the drop handlers
    // write a single name.
    atom a;
    atom_setsym(&a, gensym(text.c_str()));
    char* written = nullptr;
    long size = 0;
    const bool white = std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= 9 && c <= 13); });
    const bool quote = text.empty() || white || text[0] == '@' || text_is_numeric(text.c_str());
    if (atom_gettext(1, &a, &size, &written, quote ? ATOM_GETTEXT_QUOTE_ALL : 0) != 0 || !written)
        return std::string();
    text = written;
    sysmem_freeptr(written);
    return text;
}

}  // namespace

extern "C" t_kiv_err jpatcher_format_path_args(t_atom_long count, const char* const* paths, const char* prefix, char** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (count < 0 || (count > 0 && !paths))
        return -1;
    const std::string head = prefix ? prefix : "";
    const size_t bound = static_cast<size_t>(count) * kPerItem;
    const size_t size = bound + head.size() + kSlack;
    std::string text = head + " ";
    for (t_atom_long i = 0; i < count; ++i) {
        const std::string item = item_text(paths[i]) + " ";
        if (text.size() + item.size() > bound + head.size() + 1)
            break;
        text += item;
    }
    auto* block = static_cast<char*>(sysmem_newptr(static_cast<t_ptr_uint>(size)));
    if (!block)
        return -1;
    std::strncpy(block, text.c_str(), size - 1);
    block[size - 1] = 0;
    *out = block;
    return 0;
}
