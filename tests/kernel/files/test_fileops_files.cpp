// Opening, creating, copying, moving, renaming, overwriting and deleting files by path id.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>

#include "files/fileops_internal.h"
#include "kernel/files/path_test_support.h"
#include "kiv/fileops.h"
#include "kiv/sysfile.h"
#include "support/log_capture.h"

namespace {

using kiv::test::folder_id;
using kiv::test::without_write_permission;
using kiv::test::read_file;
using kiv::test::write_file;
namespace fs = std::filesystem;

// Runs the file operations on two folders, a and b, which the tests name by path id, and checks
// the outcome on disk through std::filesystem and read_file instead of the calls under test. Most
// cases pair a result code with what must still be there afterwards: a refused or failed operation
// has to leave source and destination as they were. LogCapture collects the messages that failures
// must post. Within a test the steps often build on each other, so their order matters.
class FileOps : public kiv::test::PathFixture {
protected:
    // The folders must exist before their ids are asked for. A failed ASSERT in SetUp keeps the
    // test body from running with unusable ids; ids of these folders are negative, while 0 stands
    // for a full path name.
    void SetUp() override
    {
        PathFixture::SetUp();
        fs::create_directories(native("a"));
        fs::create_directories(native("b"));
        a_ = folder_id(native("a"));
        b_ = folder_id(native("b"));
        ASSERT_LT(a_, 0);
        ASSERT_LT(b_, 0);
    }
    // Reads the whole file whatever the current position is, and leaves the position at the end,
    // so a caller that goes on to write must set it again. sysfile_read takes the wanted byte
    // count through a pointer, hence the separate variable.
    std::string read_handle(t_filehandle fh)
    {
        t_ptr_uint n = 0;
        sysfile_geteof(fh, &n);
        std::string s(n, '\0');
        t_ptr_int count = static_cast<t_ptr_int>(n);
        sysfile_setpos(fh, SYSFILE_FROMSTART, 0);
        sysfile_read(fh, &count, s.data());
        return s;
    }
    short a_ = 0;
    short b_ = 0;
};

TEST_F(FileOps, CreateOpensAnExistingFileWithoutTruncating)
{
    write_file(native("a/keep.txt"), "old contents");
    t_filehandle fh = nullptr;
    ASSERT_EQ(path_createsysfile("keep.txt", a_, 0, &fh), 0);
    EXPECT_EQ(read_handle(fh), "old contents");
    // Three bytes over "old contents" give "new contents": the nine bytes after them survive both
    // the write and the close.
    t_ptr_int n = 3;
    sysfile_setpos(fh, SYSFILE_FROMSTART, 0);
    EXPECT_EQ(sysfile_write(fh, &n, "new"), 0);
    sysfile_close(fh);
    EXPECT_EQ(read_file(native("a/keep.txt")), "new contents");
}

TEST_F(FileOps, CreateWithPathZeroTakesAFullPathName)
{
    fs::create_directories(native("x"));
    struct Case {
        std::string name;
        short result;
        std::string made;
    };
    // With path 0 the folder is part of the name, which may be written in the kernel's form or the
    // native one.
    const Case cases[] = {
        {kernel("x/new.txt"), 0, native("x/new.txt")},
        {native("x/boot.txt"), 0, native("x/boot.txt")},
        // The folder must exist.
        {kernel("missing/new.txt"), -1, ""},
    };
    for (const Case& c : cases) {
        t_filehandle fh = nullptr;
        EXPECT_EQ(path_createsysfile(c.name.c_str(), 0, 0, &fh), c.result) << c.name;
        // The handle must be set exactly when the call succeeds.
        EXPECT_EQ(fh != nullptr, c.result == 0) << c.name;
        if (fh)
            sysfile_close(fh);
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::exists(c.made)) << c.name;
        }
    }
    // The failed call must not have made the missing folder on the way.
    EXPECT_FALSE(fs::exists(native("missing")));
}

// The files are written while the folder still allows it, and then the write bits are taken away.
// The folder gets its write bit back at the end, because nothing can be deleted from a folder
// without it.
TEST_F(FileOps, WritingWithoutPermissionReportsReadOnly)
{
    fs::create_directories(native("ro"));
    write_file(native("ro/locked.txt"), "precious");
    write_file(native("ro/src.txt"), "new");
    ::chmod(native("ro/locked.txt").c_str(), 0444);
    ::chmod(native("ro").c_str(), 0555);
    const short ro = folder_id(native("ro"));
    // The checks come back as bits, 0 meaning that all held: 1 for a create that did not report
    // read-only or left a handle, 2 for an overwrite with another result, 4 for a missing log
    // message.
    const int failed = without_write_permission([ro] {
        int bits = 0;
        kiv::test::LogCapture log;
        for (const char* name : {"new.txt", "locked.txt"}) {
            // The handle starts as a value that is not null, so the check below also shows that a
            // failed create sets it to null.
            t_filehandle fh = reinterpret_cast<t_filehandle>(1);
            if (path_createsysfile(name, ro, 0, &fh) != FILEOPS_ERR_READONLY || fh)
                bits |= 1;
        }
        if (path_overwritefile("src.txt", ro, "locked.txt", 0) != FILEOPS_ERR_READONLY)
            bits |= 2;
        if (!log.contains("locked.txt: file is read-only"))
            bits |= 4;
        return bits;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(read_file(native("ro/locked.txt")), "precious");
    EXPECT_FALSE(fs::exists(native("ro/new.txt")));
    ::chmod(native("ro").c_str(), 0755);
}

TEST_F(FileOps, OpenRefusesMissingItemsFoldersAndBadPermissions)
{
    write_file(native("a/f.txt"), "abc");
    struct Case {
        const char* name;
        short path;
        short perm;
        short result;
    };
    // Permissions 0 and 4 are refused on a file that opens otherwise. So is "../a/f.txt", although
    // it would lead back to the same existing file: the name may not climb out of its folder.
    const Case cases[] = {
        {"f.txt", a_, PATH_READ_PERM, 0}, {"f.txt", a_, PATH_RW_PERM, 0}, {"missing", a_, PATH_READ_PERM, -1},
        {"", a_, PATH_READ_PERM, -1},     {"f.txt", a_, 0, -1},           {"f.txt", a_, 4, -1},
        {"f.txt", 12, PATH_READ_PERM, -1}, {"../a/f.txt", a_, PATH_READ_PERM, -1},
    };
    for (const Case& c : cases) {
        t_filehandle fh = nullptr;
        EXPECT_EQ(path_opensysfile(c.name, c.path, &fh, c.perm), c.result) << c.name << " " << c.perm;
        EXPECT_EQ(fh != nullptr, c.result == 0);
        if (fh)
            sysfile_close(fh);
    }
    // An item of that name exists here, but it is a folder and so cannot be opened as a file.
    fs::create_directories(native("a/sub"));
    t_filehandle fh = nullptr;
    EXPECT_EQ(path_opensysfile("sub", a_, &fh, PATH_READ_PERM), -1);
}

TEST_F(FileOps, ExistingFileTemplateGivesNewFilesItsDates)
{
    write_file(native("a/template.txt"), "t");
    // utimensat takes the access time first and the modification time second.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native("a/template.txt").c_str(), old, 0), 0);
    // The template stays in force for later creations until it is cleared.
    path_setexistingfile("template.txt", a_);
    t_filehandle fh = nullptr;
    ASSERT_EQ(path_createsysfile("made.txt", b_, 0, &fh), 0);
    sysfile_close(fh);
    // After clearing, a new file gets its own dates again, which "plain.txt" shows.
    path_setexistingfile(nullptr, 0);
    ASSERT_EQ(path_createsysfile("plain.txt", b_, 0, &fh), 0);
    sysfile_close(fh);
    struct stat st;
    ASSERT_EQ(::stat(native("b/made.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    ASSERT_EQ(::stat(native("b/plain.txt").c_str(), &st), 0);
    EXPECT_NE(st.st_mtim.tv_sec, 1000000000);
}

TEST_F(FileOps, CopyAndMoveFiles)
{
    write_file(native("a/f.txt"), "source");
    write_file(native("b/old.txt"), "replaced");
    kiv::test::LogCapture log;
    // Onto itself: nothing changes.
    EXPECT_EQ(path_copyfile(a_, "f.txt", a_, "f.txt"), 0);
    // Removing the destination first would destroy the only copy here, since source and
    // destination are one file.
    EXPECT_EQ(path_movefile(a_, "f.txt", a_, "f.txt"), 0);
    EXPECT_EQ(read_file(native("a/f.txt")), "source");
    // Onto an existing file: replaced.
    EXPECT_EQ(path_copyfile(a_, "f.txt", b_, "old.txt"), 0);
    EXPECT_EQ(read_file(native("b/old.txt")), "source");
    EXPECT_EQ(read_file(native("a/f.txt")), "source");
    // Missing source, unknown folder.
    EXPECT_EQ(path_copyfile(a_, "missing", b_, "x"), -1);
    // The source exists, so the error comes from the destination's folder id.
    EXPECT_EQ(path_copyfile(a_, "f.txt", kiv::test::unknown_folder_id(), "x"), -1);
    // A move takes the file away.
    EXPECT_EQ(path_movefile(a_, "f.txt", b_, "moved.txt"), 0);
    EXPECT_FALSE(fs::exists(native("a/f.txt")));
    EXPECT_EQ(read_file(native("b/moved.txt")), "source");
    // Onto a folder: refused, the folder kept.
    fs::create_directories(native("b/dir/inner"));
    // Copy and move must refuse alike, and each must post both its reason and its error line.
    for (const bool copy : {true, false}) {
        // Clearing keeps the messages of the copy from satisfying the checks of the move.
        log.clear();
        EXPECT_EQ(copy ? path_copyfile(b_, "moved.txt", b_, "dir") : path_movefile(b_, "moved.txt", b_, "dir"), -1);
        EXPECT_TRUE(log.contains(std::string("path: refusing to overwrite folder in ") + (copy ? "copy" : "move") +
                                 ": " + native("b/dir")));
        EXPECT_TRUE(log.contains(copy ? "pathobject_copyfile error -1 copying " : "pathobject_movefile error -1 moving "));
        EXPECT_TRUE(fs::exists(native("b/dir/inner")));
        EXPECT_EQ(read_file(native("b/moved.txt")), "source");
    }
}

// Both names lead to the same data on disk, so comparing path strings does not reveal that they
// are one file. A copy that truncated the destination before reading would empty the source too.
// The move succeeds as well and leaves the source name in place.
TEST_F(FileOps, CopyingAFileOntoAHardLinkOfItselfKeepsIt)
{
    write_file(native("a/f.txt"), "data");
    ASSERT_EQ(::link(native("a/f.txt").c_str(), native("b/same.txt").c_str()), 0);
    EXPECT_EQ(cocoa_utils_copyfile(native("a/f.txt").c_str(), native("b/same.txt").c_str()), 0);
    EXPECT_EQ(cocoa_utils_movefile(native("a/f.txt").c_str(), native("b/same.txt").c_str()), 0);
    EXPECT_EQ(read_file(native("a/f.txt")), "data");
}

TEST_F(FileOps, RenameRefusesAnExistingNameAndLeavesBothFiles)
{
    write_file(native("a/one"), "1");
    write_file(native("a/two"), "2");
    // A plain rename system call would replace "two" without a word, so the refusal has to come
    // from path_renamefile.
    EXPECT_EQ(path_renamefile("one", a_, "two"), -1);
    EXPECT_EQ(read_file(native("a/one")), "1");
    EXPECT_EQ(read_file(native("a/two")), "2");
    struct Case {
        const char* name;
        const char* newname;
        short result;
    };
    // The rows run in order: the first turns "one" into "three", the name that later rows start
    // from. An empty name on either side and a new name that leaves the folder are refused.
    const Case cases[] = {
        {"one", "three", 0}, {"missing", "four", -1}, {"three", "", -1}, {"three", "../escaped", -1}, {"", "x", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_renamefile(c.name, a_, c.newname), c.result) << c.name << " -> " << c.newname;
    EXPECT_EQ(read_file(native("a/three")), "1");
    EXPECT_FALSE(fs::exists(native("escaped")));
}

TEST_F(FileOps, DeleteAndRenameActOnALinkNotItsTarget)
{
    write_file(native("a/target"), "kept");
    // The link holds a full path, so it still leads to the target after it is renamed.
    fs::create_symlink(native("a/target"), native("a/link"));
    EXPECT_EQ(path_renamefile("link", a_, "renamed"), 0);
    EXPECT_TRUE(fs::is_symlink(native("a/renamed")));
    EXPECT_EQ(read_file(native("a/target")), "kept");
    EXPECT_EQ(path_deletefile("renamed", a_), 0);
    // symlink_status looks at the link itself. Plain fs::exists would follow it and say nothing
    // about a link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(native("a/renamed"))));
    EXPECT_EQ(read_file(native("a/target")), "kept");
    // Deleting a name that no longer exists is an error.
    EXPECT_EQ(path_deletefile("renamed", a_), -1);
}

TEST_F(FileOps, OverwriteReplacesContentsAndKeepsTheSource)
{
    write_file(native("a/src"), "new text");
    write_file(native("a/dst"), "old");
    ::chmod(native("a/dst").c_str(), 0640);
    // The contents come from the source, but the destination keeps its own mode, 0640.
    EXPECT_EQ(path_overwritefile("src", a_, "dst", 0), 0);
    EXPECT_EQ(read_file(native("a/dst")), "new text");
    EXPECT_EQ(read_file(native("a/src")), "new text");
    // The mask leaves the read, write and execute bits and drops special ones such as set-user-id.
    EXPECT_EQ(fs::status(native("a/dst")).permissions() & fs::perms::all, fs::perms(0640));
    // A missing destination is made.
    EXPECT_EQ(path_overwritefile("src", a_, "fresh", 0), 0);
    EXPECT_EQ(read_file(native("a/fresh")), "new text");
    // Overwriting a file with itself succeeds.
    EXPECT_EQ(path_overwritefile("src", a_, "src", 0), 0);
}

TEST_F(FileOps, OverwriteFailuresReturnErrorsAndKeepTheDestination)
{
    kiv::test::LogCapture log;
    write_file(native("a/dst"), "precious");
    // The missing source must be noticed before the destination is touched.
    EXPECT_NE(path_overwritefile("missing", a_, "dst", 0), 0);
    EXPECT_TRUE(log.contains("missing: error -1 renaming file"));
    EXPECT_EQ(read_file(native("a/dst")), "precious");

    // A copy that fails part way leaves the destination as it was.
    write_file(native("a/big"), std::string(64 * 1024, 'b'));
    {
        // The source has 64 * 1024 = 65536 bytes, so under a limit of 1024 the copy starts but
        // cannot finish.
        kiv::test::FileSizeLimit limit(1024);
        // Drops the message of the missing source, so that the check below sees this failure's
        // own.
        log.clear();
        EXPECT_NE(path_overwritefile("big", a_, "dst", 0), 0);
    }
    EXPECT_TRUE(log.contains("big: error -1 renaming file"));
    EXPECT_EQ(read_file(native("a/dst")), "precious");
    // Neither failure may leave a temporary copy beside the files.
    for (const auto& e : fs::directory_iterator(native("a")))
        EXPECT_EQ(e.path().filename().string().find(".kivtmp"), std::string::npos) << e.path();
}

// A save killed part-way leaves its temporary copy beside the file; the next save of that file
// removes it, and any copy of that file this machine's ended processes left. Copies of running
// processes, of other machines or PID namespaces, of the older names that tell no machine, of
// other files, and names that only look like copies stay.
TEST_F(FileOps, ASaveRemovesTheTemporaryCopiesThatKilledSavesLeft)
{
    write_file(native("a/big"), std::string(64 * 1024, 'b'));
    write_file(native("a/dst"), "precious");
    // The save runs in a child process, because it has to die in the middle of its work.
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed by the file-size signal in the middle of writing the copy.
        struct rlimit none {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        // The copy needs 65536 bytes and may write 4096. Crossing the soft limit raises SIGXFSZ,
        // whose default action ends the process; were the signal ignored, the write would return
        // an error and the save could still tidy up.
        struct rlimit limit {4096, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
        // If the save survives, the child leaves with _exit(0), which skips the parent's exit
        // handlers, and the signal check below fails.
        path_overwritefile("big", a_, "dst", 0);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Waiting also removes the ended child from the process table. Until then its id would still
    // count as that of an existing process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(native("a")))
        left.insert(e.path().filename().string());
    // The three are "big", "dst" and the temporary copy.
    ASSERT_EQ(left.size(), 3u) << "the killed save left its copy";
    EXPECT_EQ(read_file(native("a/dst")), "precious");

    // The buffer is zeroed and one byte is held back, so the name ends in a null even if it is cut
    // short.
    char hostname[HOST_NAME_MAX + 1] = {};
    ::gethostname(hostname, sizeof hostname - 1);
    const std::string host(hostname);
    const std::string me = std::to_string(::getpid());
    const std::string gone = std::to_string(child);
    // How this process names the machine in its copies: ".dst.kivtmp-<machine>-<pid>-<n>".
    const std::string mine = kiv::files::sibling_name("", "dst", 0);
    const std::string prefix = ".dst.kivtmp-";
    ASSERT_EQ(mine.substr(0, prefix.size()), prefix);
    // The tail is the process id plus three characters, two hyphens and the digit 0: for id 4242
    // it is "-4242-0", seven characters.
    ASSERT_EQ(mine.substr(mine.size() - me.size() - 3), "-" + me + "-0");
    // What lies between the prefix and that tail is the machine part. Taking it from a real name
    // keeps the rows below in step with the code that writes such names.
    const std::string machine = mine.substr(prefix.size(), mine.size() - prefix.size() - me.size() - 3);
    // The machine part begins with the host name, but a row below shows that the host name alone
    // is not enough to match.
    ASSERT_EQ(machine.substr(0, host.size()), host);
    // The first two rows fit on every point: this file, this machine, an ended process and a plain
    // number. The others each break the pattern somewhere and must stay, since deleting a copy
    // wrongly could ruin a save still running elsewhere.
    const struct {
        std::string name;
        bool removed;
    } rows[] = {
        {prefix + machine + "-" + gone + "-0", true},  // an ended save's
        {prefix + machine + "-" + gone + "-12", true},
        {prefix + machine + "-" + me + "-7", false},  // a save running now
        {prefix + me + "-8", false},  // older names without a machine: another machine's may
        {prefix + gone + "-8", false},  // share the folder
        {prefix + "elsewhere.example-" + gone + "-0", false},  // another machine's
        {prefix + host + "-" + gone + "-0", false},  // the host name alone: any PID namespace
        {prefix + host + "~1-" + gone + "-0", false},  // the same host, another PID namespace
        {".other.kivtmp-" + machine + "-" + gone + "-0", false},  // another file's
        {prefix + machine + "-0" + gone + "-0", false},  // numbers this scheme never writes
        {prefix + machine + "-" + gone + "-00", false},
        {prefix + machine + "-" + gone + "-+1", false},
        {prefix + machine + "-" + gone + "-0.bak", false},
        {prefix + machine + "-" + gone + "-", false},
        {prefix + machine + "-" + gone, false},
        {prefix + machine + "--" + gone + "-0", false},
        {prefix + "-" + gone + "-0", false},
        {".dst.kivtmp" + machine + "-" + gone + "-0", false},
    };
    for (const auto& row : rows)
        write_file(native("a/" + row.name), "in use");
    // This name fits the pattern completely, yet it must stay because it is a folder.
    fs::create_directories(native("a/" + prefix + machine + "-" + gone + "-3"));  // not a file
    write_file(native("a/src"), "new text");
    // Saving "dst" is what sets off the removal.
    ASSERT_EQ(path_overwritefile("src", a_, "dst", 0), 0);
    EXPECT_EQ(read_file(native("a/dst")), "new text");
    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(native("a")))
        after.insert(e.path().filename().string());
    // The killed save's copy went; the rest is the files, the rows kept and the folder.
    std::set<std::string> expected = {"big", "dst", "src", prefix + machine + "-" + gone + "-3"};
    for (const auto& row : rows)
        if (!row.removed)
            expected.insert(row.name);
    // Comparing the whole folder also catches leftovers that no row names, such as a temporary
    // copy of the save just made.
    EXPECT_EQ(after, expected);
    // Goes through the rows again so that a failure names the row at fault.
    for (const auto& row : rows)
        EXPECT_EQ(after.count(row.name) == 0, row.removed) << row.name;
}

}  // namespace
