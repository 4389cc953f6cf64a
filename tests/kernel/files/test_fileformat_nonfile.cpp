// Sniffing items on disk that are not plain files: they have no content to test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "kernel/files/test_files_support.h"
#include "kernel/files/test_fileformat_support.h"

namespace {

using kiv::test::fcc_text;
using kiv::test::FileFormatTest;
using kiv::test::TempFolder;

class SniffNonFile : public FileFormatTest {
protected:
    TempFolder folder;
};

TEST_F(SniffNonFile, FoldersGiveNoContentType)
{
    ASSERT_EQ(::mkdir(folder.file("plain").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(folder.file("odd.pat").c_str(), 0700), 0);
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_sniff(folder.file("plain").c_str(), 0, &type, nullptr, 0), 0);
    EXPECT_EQ(type, 0u);
    // Without the folder test a folder is not sniffed: an ambiguous suffix keeps its first row.
    EXPECT_EQ(fileformat_filetype_foldertest(folder.file("plain").c_str(), 0, &type, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(fileformat_filetype_foldertest(folder.file("odd.pat").c_str(), 0, &type, nullptr, 0, 1, 0), 1);
    EXPECT_EQ(fcc_text(type), "kivb");
}

TEST_F(SniffNonFile, PipeIsNotOpened)
{
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A writer that waits for a reader, so that a sniffer opening the pipe would not block.
    std::thread writer([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        if (fd >= 0) {
            (void)!::write(fd, "text", 4);
            ::close(fd);
        }
    });
    t_fourcc type = 0;
    const long answer = fileformat_sniff(pipe.c_str(), 0, &type, nullptr, 0);
    const int release = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0)
        ::close(release);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(type, 0u);
}

}  // namespace
