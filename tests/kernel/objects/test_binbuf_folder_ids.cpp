// Text and binary binbuf files named by a folder id of the started kernel's path table.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kiv/binbuf.h"
#include "kiv/fileref.h"
#include "kiv/kernel.h"
#include "started_kernel_support.h"

namespace {

// Loads and saves binbuf files by a short folder id and a bare file name. One kernel is started
// for the whole suite, while each test gets its own temporary folder holding in.txt;
// path_frompathname turns that folder into the id in path_. The tests then read the file, write it
// out in both formats, read it back, and check which names and ids are refused.
class BinbufFolderIds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_ = new kiv::test::StartedKernel(KIV_TARGET_EDITOR); }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(kernel_->result, 0);
        std::string pattern = std::filesystem::temp_directory_path() / "kiv_bbfolder_XXXXXX";
        // mkdtemp overwrites the XXXXXX in place, so the folder name is final only after this call
        // and is copied to folder_ afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::ofstream(folder_ + "/in.txt") << "1 2 three;\n";
        char name[512] = "";
        ASSERT_EQ(path_frompathname((folder_ + "/in.txt").c_str(), &path_, name), 0);
        ASSERT_NE(path_, 0);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string read_back(const std::string& name) const
    {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static kiv::test::StartedKernel* kernel_;
    std::string folder_;
    short path_ = 0;
};

kiv::test::StartedKernel* BinbufFolderIds::kernel_ = nullptr;

TEST_F(BinbufFolderIds, ReadsAndWritesInTheFolder)
{
    binbuf* b = binbuf_new();
    char in[] = "in.txt";
    ASSERT_EQ(binbuf_read(b, in, path_, 0), 0);
    // The atoms are 1, 2, three and the closing semicolon, which counts as an atom too.
    EXPECT_EQ(binbuf_countatoms(b), 4);

    for (short binary : {0, 1}) {
        SCOPED_TRACE(binary);
        char out[] = "out.txt";
        // The existing content shows whether the write replaced the file: a write that returned 0
        // without touching it would leave old to be read back.
        std::ofstream(folder_ + "/out.txt") << "old";
        ASSERT_EQ(binbuf_write(b, out, path_, binary), 0);
        EXPECT_NE(read_back("out.txt"), "old");
        binbuf* again = binbuf_new();
        ASSERT_EQ(binbuf_read(again, out, path_, binary), 0);
        EXPECT_EQ(binbuf_countatoms(again), 4);
        object_free(again);
    }
    // Only the saved file is left: no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2);
    object_free(b);
}

TEST_F(BinbufFolderIds, MissingFilesAndUnknownFoldersFail)
{
    binbuf* b = binbuf_new();
    char absent[] = "absent.txt";
    EXPECT_NE(binbuf_read(b, absent, path_, 0), 0);
    char in[] = "in.txt";
    // The file exists, so only the unknown folder id can make this read fail.
    EXPECT_NE(binbuf_read(b, in, -30000, 0), 0);
    // A name with a folder part is no item of the folder.
    char nested[] = "../in.txt";
    EXPECT_NE(binbuf_read(b, nested, path_, 0), 0);
    object_free(b);
}

}  // namespace
