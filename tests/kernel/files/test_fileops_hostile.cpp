// File and folder operations against hostile surroundings: folders without permissions, a
// folder shown again inside itself by a bind mount, and named pipes.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "kernel/files/path_test_support.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/json.h"

namespace {

using kiv::test::folder_id;
using kiv::test::read_file;
using kiv::test::without_write_permission;
using kiv::test::write_file;
namespace fs = std::filesystem;

// Runs body in a child process, killed when it takes longer than the seconds: its exit
// status, or 128 and the signal that ended it.
int in_child(unsigned seconds, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    // Leaving by _exit skips the exit handlers and stdio flushing that belong to the parent, and
    // keeps the child from running on into the other tests.
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A hang becomes a number too: SIGALRM is 14 on Linux, so the result is 128 + 14 = 142, which
    // no test here takes for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class FileOpsHostile : public kiv::test::PathFixture {
protected:
    void SetUp() override
    {
        PathFixture::SetUp();
        fs::create_directories(native("src/sub"));
        write_file(native("src/top.txt"), "top");
        write_file(native("src/sub/low.txt"), "low");
        fs::create_directories(native("dst/copy/old"));
        write_file(native("dst/copy/keep.txt"), "keep");
        src_ = folder_id(native("src"));
        dst_ = folder_id(native("dst"));
    }
    void TearDown() override
    {
        // The tests leave folders at 0555 or 0, so write and search permission must be back before
        // the base fixture's TearDown. Where a test did not make the folder, chmod fails and that
        // is ignored.
        for (const char* folder : {"src", "src/sub", "dst/copy", "dst/copy/sub"})
            ::chmod(native(folder).c_str(), 0755);
        PathFixture::TearDown();
    }
    // The items below the folder, relative.
    std::set<std::string> items(const std::string& folder)
    {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(native(folder)))
            out.insert(e.path().lexically_relative(native(folder)).string());
        return out;
    }
    short src_ = 0;
    short dst_ = 0;
};

TEST_F(FileOpsHostile, ReadOnlyFoldersCopyWithTheirPermissions)
{
    ::chmod(native("src/sub").c_str(), 0555);
    ::chmod(native("src").c_str(), 0555);
    const short src = src_;
    const short dst = dst_;
    EXPECT_EQ(without_write_permission([=] { return cocoa_utils_path_copyfolder(src, dst, "copy", nullptr, nullptr, 0); }),
              0);
    EXPECT_EQ(read_file(native("dst/copy/sub/low.txt")), "low");
    // The whole set is compared, so old and keep.txt from the former dst/copy must be gone: the
    // copy replaces the destination and does not merge into it.
    EXPECT_EQ(items("dst"), (std::set<std::string>{"copy", "copy/top.txt", "copy/sub", "copy/sub/low.txt"}));
    for (const char* folder : {"dst/copy", "dst/copy/sub"})
        EXPECT_EQ(fs::status(native(folder)).permissions() & fs::perms::all, fs::perms(0555)) << folder;
}

TEST_F(FileOpsHostile, AnUnreadableFolderFailsACopyAndKeepsTheDestination)
{
    ::chmod(native("src/sub").c_str(), 0);
    const short src = src_;
    const short dst = dst_;
    // Mode 0 sits on src/sub alone, so top.txt can still be read and the failure may come after
    // part of the tree was copied.
    EXPECT_NE(without_write_permission([=] { return cocoa_utils_path_copyfolder(src, dst, "copy", nullptr, nullptr, 0); }),
              0);
    // The old destination stays, and nothing of the failed copy is left beside it.
    EXPECT_EQ(items("dst"), (std::set<std::string>{"copy", "copy/old", "copy/keep.txt"}));
}

TEST_F(FileOpsHostile, AFolderShownAgainInsideItselfIsNotCopiedIntoItself)
{
    // "src/up" shows the private folder, which holds "src", once more.
    const std::string root = native();
    const std::string up = native("src/up");
    fs::create_directories(up);
    const short root_id = folder_id(root);
    const short up_id = folder_id(up);
    const int failed = in_child(60, [&] {
        // The new mount namespace belongs to the child, and the bind mount goes with it. Making
        // the tree private first keeps the mount from spreading to the parent's namespace. Where
        // this is not permitted the child reports 77, which the bits below, at most 1 + 2 + 4 = 7,
        // cannot produce.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(root.c_str(), up.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        int bits = 0;
        for (const long move : {0L, 1L})
            if (cocoa_utils_path_copyfolder(up_id, root_id, "again", nullptr, nullptr, move) != -1)
                bits |= 1 << move;
        // The search is for a part of the name, so a leftover under a longer name counts as well.
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().filename().string().find("again") != std::string::npos)
                bits |= 4;
        return bits;
    });
    if (failed == 77)
        GTEST_SKIP() << "no bind mounts here";
    EXPECT_EQ(failed, 0);
    // Read after the child has ended, without the mount: the refused move must not have removed
    // the source.
    EXPECT_EQ(read_file(native("src/sub/low.txt")), "low");
}

TEST_F(FileOpsHostile, APipeIsOpenedWithoutWaitingForItsOtherEnd)
{
    // A blocking open of a pipe waits for the other end, which nobody opens here. Such a wait
    // would last until the 10 second alarm and come back as 142.
    ASSERT_EQ(::mkfifo(native("src/pipe.json").c_str(), 0666), 0);
    const short src = src_;
    const int failed = in_child(10, [src] {
        int bits = 0;
        t_dictionary* d = nullptr;
        if (dictionary_read("pipe.json", src, &d) == 0 || d)
            bits |= 1;
        t_filehandle fh = nullptr;
        if (path_opensysfile("pipe.json", src, &fh, PATH_WRITE_PERM) != -1 || fh)
            bits |= 2;
        return bits;
    });
    EXPECT_EQ(failed, 0);
}

}  // namespace
