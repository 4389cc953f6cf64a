// A folder of its own for a test's files, known to the path layer, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kiv/fileref.h"
#include "kiv/pathlist.h"

namespace kiv::test {

struct TempFolder {
    std::string dir;
    short path = 0;

    // Call from SetUp (it asserts).
    void make()
    {
        char tmpl[] = "/tmp/kiv_loadfiles_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &path, name), 0);
    }
    ~TempFolder()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    void write(const char* name, const std::string& text) const
    {
        std::ofstream(std::filesystem::path(dir) / name) << text;
    }
    std::string full(const char* name) const { return (std::filesystem::path(dir) / name).string(); }
};

}  // namespace kiv::test
