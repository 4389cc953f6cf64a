// A folder of a test's own under TMPDIR, on the search path, whose new files the search path
// finds.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "kiv/pathlist.h"

namespace kiv::test {

class SearchFolder {
public:
    // A new folder named from the stem and a number of this process's own.
    explicit SearchFolder(const std::string& stem)
    {
        static int runs = 0;
        const char* tmp = std::getenv("TMPDIR");
        path = std::filesystem::path(tmp ? tmp : "/tmp") / (stem + "-" + std::to_string(++runs));
        std::filesystem::create_directories(path);
    }
    ~SearchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    SearchFolder(const SearchFolder&) = delete;
    SearchFolder& operator=(const SearchFolder&) = delete;

    // The folder is listed again so that the search path knows the new file.
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(path / name) << text;
        forget();
        path_addnamed(PATHLIST_KIND_SEARCH, path.c_str(), 0);
    }
    // Takes the folder off the search path (before the kernel stops).
    void forget() { path_removenamed(0, path.c_str()); }

    std::filesystem::path path;
};

}  // namespace kiv::test
