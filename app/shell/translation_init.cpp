/*
 * Reads one language's translation files into the translation map, taking them from the first base
 * folder that has a folder for that language.
 */
#include "shell/translation_init.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "text/translate.h"

namespace kiv::app {
namespace {

namespace fs = std::filesystem;

// Without '.' and '/' a code can name only a folder directly below "translations": "pt-BR" passes,
// "../x" does not.
bool plain_code(std::string_view code)
{
    return !code.empty() && std::all_of(code.begin(), code.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char may hold.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

}  // namespace

void translation_init(const char* code)
{
    if (!code || !plain_code(code))
        return;
    for (const short base : {path_getsupportpath(), path_getapppath()}) {
        char dir[MAX_PATH_CHARS];
        if (!base || path_toabsolutesystempath(base, "", dir) != 0)
            continue;
        const fs::path folder = fs::path(dir) / "translations" / code;
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec))
                files.push_back(entry.path());
        // Directory order is unspecified; sorting fixes which file's entries win.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            if (translation_appendfile(file.c_str()) == 0)
                kivlogger_log(nullptr, 2, "translation file %s", file.c_str());
        // The first folder found ends the search, even if none of its files could be read.
        return;
    }
}

}  // namespace kiv::app
