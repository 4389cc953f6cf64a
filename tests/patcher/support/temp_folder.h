// A private folder under /tmp for one test, removed with it, and its files by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kiv/fileref.h"
#include "kiv/path.h"

namespace kiv::test {

class TempFolder {
public:
    TempFolder()
    {
        char tmpl[] = "/tmp/kiv_test_XXXXXX";
        if (mkdtemp(tmpl))
            dir = tmpl;
    }
    ~TempFolder()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const char* name) const { return (std::filesystem::path(dir) / name).string(); }
    std::string read(const char* name) const
    {
        std::ifstream in(file(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const char* name, const std::string& text) const { std::ofstream(file(name)) << text; }
    // The folder id and leaf of the file: 0, or -1 when the folder is unknown.
    short locate(const char* name, short* folder, char* leaf) const
    {
        return path_frompathname(file(name).c_str(), folder, leaf) == 0 ? 0 : -1;
    }

    std::string dir;
};

}  // namespace kiv::test
