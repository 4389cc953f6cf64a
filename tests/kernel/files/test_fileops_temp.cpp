// The temporary folder: its name, its lock against a second instance, emptying after a
// crash, and the temporary files made in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "files/fileops_internal.h"
#include "kernel/files/path_test_support.h"
#include "kiv/fileops.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace {

using kiv::test::folder_id;
using kiv::test::read_file;
using kiv::test::write_file;
namespace fs = std::filesystem;

TEST(TempFolderName, KeepsTheLastPartCutToTwentyCharacters)
{
    // The part after the last dot is kept whole up to 20 characters; a longer one is cut to 19. An
    // id that ends in a dot leaves nothing after it, so only the prefix remains.
    const std::pair<const char*, std::string> cases[] = {
        {"com.example.abcdefghijklmnopqrstu", "temp64-abcdefghijklmnopqrs"},  // 21 -> 19
        {"com.example.abcdefghijklmnopqrst", "temp64-abcdefghijklmnopqrst"},  // 20 stays
        {"kiv", "temp64-kiv"},
        {"org.x.", "temp64-"},
        // Counted in characters, never cutting one apart.
        {"a.\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
         "temp64-" + [] {
             // 19 two-byte letters make 38 bytes: a limit counted in bytes would stop after about
             // half as many.
             std::string s;
             for (int i = 0; i < 19; ++i)
                 s += "\xc3\xa9";
             return s;
         }()},
        {"", "temp64-kiv"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(kiv::files::temp_folder_name(id), name) << id;
}

class SettingsTempFolder : public kiv::test::PathFixture {
protected:
    void SetUp() override
    {
        PathFixture::SetUp();
        // The temporary folder is state outside the fixture; the reset drops what an earlier test
        // left, so that path_tempfolder starts afresh with the identifier set here.
        kiv::files::temp_folder_reset();
        hooks_.program_identifier = [] { return "org.test.instance"; };
        kiv::files::set_fileops_hooks(&hooks_);
        folder_ = native("settings/temp64-instance");
    }
    void TearDown() override
    {
        // The order matters: the files are deleted while the folder is still known, and the hooks
        // pointer is cleared before hooks_ goes away with the fixture.
        path_deletetempfiles();
        kiv::files::temp_folder_reset();
        kiv::files::set_fileops_hooks(nullptr);
        PathFixture::TearDown();
    }
    // A lock file as another running instance holds it; -1 when it could not be made.
    int hold_lock(const std::string& name)
    {
        const int fd = ::open((folder_ + "/" + name).c_str(), O_RDWR | O_CREAT, 0600);
        // A flock lock belongs to one open of the file, not to the process, so this descriptor
        // competes with the tested code's own although both live in one process. It holds until
        // the caller closes it.
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
        return fd;
    }
    kiv::files::FileOpsHooks hooks_;
    std::string folder_;
};

TEST_F(SettingsTempFolder, IsMadeInTheSettingsFolderAndHeldWithALock)
{
    const short id = path_tempfolder();
    ASSERT_LT(id, 0);
    EXPECT_EQ(id, folder_id(folder_));
    const int fd = kiv::files::temp_folder_lock();
    ASSERT_GE(fd, 0);
    int locks = 0;
    for (const auto& e : fs::directory_iterator(folder_)) {
        const std::string name = e.path().filename().string();
        ASSERT_EQ(name.rfind("q52_lock_", 0), 0u) << name;
        EXPECT_EQ(name.size(), 15u);
        // Another open of the file cannot take the lock.
        const int other = ::open(e.path().c_str(), O_RDWR);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        ++locks;
    }
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(path_tempfolder(), id);
    EXPECT_EQ(kiv::files::temp_folder_lock(), fd);
    path_deletetempfiles();
    // Deleting the files also gives up the lock and removes its file, but the folder itself stays.
    EXPECT_EQ(kiv::files::temp_folder_lock(), -1);
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(SettingsTempFolder, ASecondInstanceLeavesTheFolderAlone)
{
    fs::create_directories(folder_);
    write_file(folder_ + "/in_use.txt", "busy");
    const int other = hold_lock("q52_lock_abc123");
    ASSERT_GE(other, 0);
    // The folder is still handed out; the foreign lock only stops it from being emptied.
    EXPECT_LT(path_tempfolder(), 0);
    EXPECT_EQ(read_file(folder_ + "/in_use.txt"), "busy");
    EXPECT_TRUE(fs::exists(folder_ + "/q52_lock_abc123"));
    ::close(other);
}

// Another instance stopped while it prepares the folder holds the settings folder's lock: this
// one goes on within a moment, leaving the folder's contents as they are.
TEST_F(SettingsTempFolder, AnInstanceStoppedWhilePreparingHoldsNoOtherBack)
{
    fs::create_directories(folder_);
    write_file(folder_ + "/left_over.txt", "maybe in use");
    const int stopped = ::open(native("settings").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(stopped, 0);
    ASSERT_EQ(::flock(stopped, LOCK_EX | LOCK_NB), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(path_tempfolder(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));  // does not wait for the lock
    EXPECT_EQ(read_file(folder_ + "/left_over.txt"), "maybe in use");
    // Going on without the settings folder's lock costs only the emptying: this instance still
    // holds a lock of its own.
    EXPECT_GE(kiv::files::temp_folder_lock(), 0);
    ::close(stopped);
}

TEST_F(SettingsTempFolder, AStartAfterACrashEmptiesIt)
{
    ASSERT_LT(path_tempfolder(), 0);
    write_file(folder_ + "/left_over.txt", "stale");
    // A crash: the lock ends with the process, the file stays.
    kiv::files::temp_folder_reset();
    ASSERT_LT(path_tempfolder(), 0);
    EXPECT_FALSE(fs::exists(folder_ + "/left_over.txt"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_))
        ++entries;
    // One entry leaves room for a single lock file; the first start's file beside a new one would
    // make two.
    EXPECT_EQ(entries, 1);
}

TEST_F(SettingsTempFolder, CopiesToTemporaryFilesAreDeletedAtShutdown)
{
    write_file(native("app/doc.kivpat"), "patch");
    const short app = folder_id(native("app"));
    short out = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_copytotempfile(app, "doc.kivpat", &out, name), 0);
    EXPECT_EQ(out, folder_id(folder_));
    const std::string copy = folder_ + "/" + name;
    EXPECT_EQ(std::string(name).substr(std::string(name).size() - 7), ".kivpat");
    EXPECT_EQ(read_file(copy), "patch");

    // Before this call name holds the first copy's name, and that file exists. The check below
    // therefore needs the failed call to write a fresh name, with no file left under it.
    EXPECT_EQ(path_copytotempfile(app, "missing.txt", &out, name), -1);
    EXPECT_EQ(out, folder_id(folder_));
    EXPECT_FALSE(fs::exists(folder_ + "/" + name));

    char other[MAX_FILENAME_CHARS] = "";
    // Only a name is made here: it ends in the extension, but no file exists under it yet.
    ASSERT_EQ(path_tempfilename("..wav", other, &out), 0);
    EXPECT_EQ(std::string(other).substr(std::string(other).size() - 4), ".wav");
    EXPECT_FALSE(fs::exists(folder_ + "/" + other));

    path_deletetempfiles();
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(read_file(native("app/doc.kivpat")), "patch");
}

TEST_F(SettingsTempFolder, InstancesStartingTogetherKeepEachOthersLocks)
{
    // Every instance must still hold a lock file in the folder once all have started; one
    // that empties the folder under another would take its lock file away.
    constexpr int instances = 4;
    int lost = 0;
    // Whether the starts collide is a matter of timing, so the race is run 20 times, each round
    // from a folder that does not exist.
    for (int round = 0; round < 20; ++round) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        // Three gates: start lets the children go, ready counts them in, and look holds them until
        // all have started.
        int start[2];
        int ready[2];
        int look[2];
        ASSERT_EQ(::pipe(start), 0);
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(look), 0);
        pid_t children[instances];
        for (pid_t& child : children) {
            child = ::fork();
            if (child == 0) {
                char c;
                ::close(look[1]);
                [[maybe_unused]] const ssize_t begun = ::read(start[0], &c, 1);
                const bool made = path_tempfolder() != 0;
                [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
                // No byte comes here: the read ends when the last write end of look is closed.
                // That is why each child closes its own copy first; otherwise it would wait for
                // itself.
                [[maybe_unused]] const ssize_t ended = ::read(look[0], &c, 1);
                struct stat st;
                // An open descriptor outlives the deletion of its file, so having fd is not
                // enough. The link count tells: 1 while the lock file is in the folder, 0 once
                // another instance has deleted it.
                const int fd = kiv::files::temp_folder_lock();
                ::_exit(made && fd >= 0 && ::fstat(fd, &st) == 0 && st.st_nlink == 1 ? 0 : 1);
            }
        }
        // All start at once, and look at their locks when every one has started.
        ::close(ready[1]);
        // One byte for each of the four children, written after the last fork.
        ASSERT_EQ(::write(start[1], "gggg", instances), instances);
        for (int i = 0; i < instances; ++i) {
            char c;
            // With the parent's write end closed, the read returns 0 once all children are gone,
            // so their early death fails the test and does not hang it.
            ASSERT_EQ(::read(ready[0], &c, 1), 1);
        }
        ::close(look[1]);
        for (const int fd : {start[0], start[1], ready[0], look[0]})
            ::close(fd);
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            lost += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(SettingsTempFolder, ACopyNeverWritesIntoAnotherInstancesFile)
{
    ASSERT_LT(path_tempfolder(), 0);
    // Another instance using the folder holds every name the next unique symbol can take.
    const std::string last = symbol_unique()->name;
    // The name is taken as u, three digits and a number: from u123000045 the substring 000045
    // gives 45, next is 46, and the loop makes u000000046.txt to u999000046.txt. Whatever the
    // three digits turn out to be, that number is taken.
    const long long next = std::stoll(last.substr(4)) + 1;
    for (int prefix = 0; prefix < 1000; ++prefix) {
        char other[32];
        std::snprintf(other, sizeof other, "u%03d%06lld.txt", prefix, next);
        write_file(folder_ + "/" + other, "theirs");
    }
    write_file(native("app/mine.txt"), "mine");
    short out = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_copytotempfile(folder_id(native("app")), "mine.txt", &out, name), 0);
    EXPECT_EQ(read_file(folder_ + "/" + name), "mine");
    int theirs = 0;
    // The lock file and the copy are read too but do not match, so 1000 means that no foreign file
    // was overwritten or removed.
    for (const auto& e : fs::directory_iterator(folder_))
        theirs += read_file(e.path().string()) == "theirs";
    EXPECT_EQ(theirs, 1000);
}

}  // namespace
