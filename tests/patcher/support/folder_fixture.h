// The patcher layer with the test box classes and a fresh temporary folder in the path
// table, removed with its files after each test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kiv/fileref.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {

class FolderTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        char tmpl[] = "/tmp/kiv_folder_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        BoxTest::TearDown();
    }
    void write(const char* name, const std::string& bytes)
    {
        std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << bytes;
    }
    std::string read(const char* name) const
    {
        std::ifstream in(std::filesystem::path(dir) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const char* name) const { return std::filesystem::exists(std::filesystem::path(dir) / name); }

    std::string dir;
    short folder = 0;
};

}  // namespace kiv::test
