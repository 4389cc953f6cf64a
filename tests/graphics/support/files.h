// A private folder with its folder id, for the tests that read and write files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "kernel/files/test_files_support.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/path.h"

namespace kiv::test {

class FilesFixture : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so the kernel is up when SetUp asks for a
    // folder id.
    static void SetUpTestSuite() { ASSERT_EQ(kiv_core_init(0), 0); }

    void SetUp() override
    {
        char name[MAX_FILENAME_CHARS];
        // A fatal failure here keeps the test body from running, so bodies can count on a negative
        // id in path_.
        ASSERT_EQ(path_frompathname(folder_.path().c_str(), &path_, name), 0);
        ASSERT_LT(path_, 0);
    }

    std::string file(const std::string& name) const { return folder_.file(name); }

    static std::string read_bytes(const std::string& native)
    {
        // A file that can't be opened reads as an empty string.
        std::ifstream in(native, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write_bytes(const std::string& native, const std::string& bytes)
    {
        // The temporary stream closes at the end of this statement, so the bytes can be read back
        // at once.
        std::ofstream(native, std::ios::binary) << bytes;
    }

    TempFolder folder_;
    short path_ = 0;
};

}  // namespace kiv::test
