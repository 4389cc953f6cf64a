// The path id of a folder of the test's, 0 when the path layer does not know it.
#pragma once

#include <filesystem>
#include <string>

#include "kiv/fileref.h"
#include "kiv/path.h"

namespace kiv::test {

inline short folder_path_id(const std::filesystem::path& folder)
{
    short vol = 0;
    char name[MAX_FILENAME_CHARS] = "";
    std::string text = folder.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return path_frompathname(text.c_str(), &vol, name) == 0 ? vol : 0;
}

}  // namespace kiv::test
