// Writing collectives onto a full disk (a file size limit stands in for it): the old file
// stays whole, and nothing is left open or beside it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "kernel/collective/collective_test_support.h"
#include "kiv/sysmem.h"

namespace {

using namespace kiv::test;

size_t open_fds()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& it : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

class CollectiveWriteFull : public CollectiveFixture {
protected:
    void SetUp() override
    {
        CollectiveFixture::SetUp();
        ::getrlimit(RLIMIT_FSIZE, &saved);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    void TearDown() override
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
        CollectiveFixture::TearDown();
    }
    void limit_file_size(rlim_t bytes)
    {
        rlimit r = saved;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    rlimit saved{};
    void (*old_handler)(int) = nullptr;
};

TEST_F(CollectiveWriteFull, AFailedWriteKeepsTheOldFileAndLeavesNothingOpen)
{
    write_file(folder.file("keep.qvf"), "old");
    const size_t fds = open_fds();
    // Not even the header fits.
    limit_file_size(8);
    t_xpcoll* x = nullptr;
    EXPECT_EQ(xpcoll_beginwrite("keep.qvf", folder_id, &x), -1);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(open_fds(), fds);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.qvf"});

    // The header fits, the entry and the directory do not.
    limit_file_size(16);
    ASSERT_EQ(xpcoll_beginwrite("keep.qvf", folder_id, &x), 0);
    t_handle h = sysmem_newhandle(5);
    xpcoll_addhandle(x, h, "a.txt", fcc("TEXT"), 0, 0, 0, 0);
    sysmem_freehandle(h);
    EXPECT_NE(xpcoll_endwrite(x), 0);
    xpcoll_free(x);
    EXPECT_EQ(open_fds(), fds);
    EXPECT_EQ(read_file(folder.file("keep.qvf")), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.qvf"});
}

}  // namespace
