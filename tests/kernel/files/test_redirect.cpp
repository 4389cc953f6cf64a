// Capture of standard error and standard output: what is posted from the captured text, and
// the stream after the capture, also when the capture cannot start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "externals/external_internal.h"
#include "kernel/files/external_test_support.h"
#include "kernel/objects/started_kernel_support.h"
#include "kiv/core.h"
#include "kiv/kernel.h"
#include "platform/bundle.h"

namespace {

using kiv::test::ConsoleLine;

// Sends a descriptor to a file for the scope; text() reads what reached the file.
class StreamToFile {
public:
    // The descriptor number stays the same while its target changes, so stdio and direct writes
    // both follow. The file's own descriptor can be closed at once, because dup2 leaves fd as a
    // second reference to it.
    StreamToFile(int fd, const std::string& file) : fd_(fd), file_(file)
    {
        // Text still buffered from before the scope has to go to the old target, or it would turn
        // up in the file.
        std::fflush(nullptr);
        saved_ = ::dup(fd);
        const int f = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(f, fd);
        ::close(f);
    }
    ~StreamToFile()
    {
        // Flushing must come before dup2: whatever stdio still holds was printed inside the scope
        // and belongs in the file, not on the restored stream.
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    std::string text() const
    {
        // The file is read back by path, so text still held in a stdio buffer would be missing
        // without this flush.
        std::fflush(nullptr);
        std::string out;
        kiv::platform::bundle_plist_read(file_, out);
        return out;
    }

private:
    int fd_;
    std::string file_;
    int saved_;
};

// Counts the entries of /proc/self/fd. The count includes the descriptor that the iteration itself
// holds open, so only the difference between two calls means anything.
int open_fds()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        (void)e, ++n;
    return n;
}

// Lists the file names in the kernel's temporary folder, so that a test can compare the listing
// before and after a capture. A folder that cannot be resolved gives an empty list.
std::vector<std::string> temp_files()
{
    char folder[MAX_PATH_CHARS];
    std::vector<std::string> out;
    if (path_toabsolutesystempath(path_tempfolder(), "", folder) != 0)
        return out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    return out;
}

// Takes the place of the function that opens the capture file and reports failure the way open
// does, with -1.
int refuse_open(const char*)
{
    return -1;
}

class Redirect : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One kernel serves the whole suite, while the console recorder is a fixture member and so
        // is new for each test.
        kernel_ = new kiv::test::StartedKernel(KIV_TARGET_EDITOR);
        ASSERT_EQ(kernel_->result, 0);
    }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }
    void SetUp() override { kiv::set_core_interface(&console); }
    void TearDown() override
    {
        // The hook outlives the test that set it, so it is cleared here to keep refuse_open from
        // failing the captures of later tests.
        kiv::files::redirect_set_open_file(nullptr);
        // The interface points at this fixture's console member, which is destroyed right after
        // the test.
        kiv::set_core_interface(nullptr);
    }

    kiv::test::ConsoleRecorder console;
    kiv::test::TempFolder tmp;
    static inline kiv::test::StartedKernel* kernel_ = nullptr;
};

TEST_F(Redirect, CapturedLinesArePostedByKindWithoutCarriageReturnsOrEmptyLines)
{
    // kind is the argument given to redirect_close_and_post; lines holds what the console should
    // then record. Kind 0 expects level 1 and a space before the text, kind 1 level 2, and kind 2
    // level 0, both without the space.
    struct Case {
        long kind;
        std::vector<ConsoleLine> lines;
    };
    const Case cases[] = {
        {0, {{1, " a"}, {1, " b"}, {1, " c"}}},
        {1, {{2, "a"}, {2, "b"}, {2, "c"}}},
        {2, {{0, "a"}, {0, "b"}, {0, "c"}}},
    };
    // Placed underneath the captures, so any text that slips past one lands in this file and is
    // seen at the end.
    StreamToFile err(STDERR_FILENO, tmp.file("stderr"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        t_redirect* capture = redirect_open(1);
        ASSERT_NE(capture, nullptr);
        std::fputs("a\r\n", stderr);
        std::fputs("b\n", stderr);
        std::fputs("\n", stderr);
        // Writes to the descriptor directly, past stdio, and without a newline: the capture has to
        // work at descriptor level and still post an unfinished last line.
        ASSERT_EQ(::write(STDERR_FILENO, "c", 1), 1);
        redirect_close_and_post(capture, nullptr, c.kind);
        // Each case expects only its own lines, so take() also has to leave the recorder empty for
        // the next pass.
        EXPECT_EQ(console.take(), c.lines);
    }
    EXPECT_EQ(err.text(), "") << "nothing reached the stream while captured";
}

TEST_F(Redirect, ClosingRestoresTheStreamAndDeletesTheFile)
{
    StreamToFile out(STDOUT_FILENO, tmp.file("stdout"));
    const std::vector<std::string> before = temp_files();
    // Taken after StreamToFile is set up, so the descriptor it saved is in both counts.
    const int fds = open_fds();

    t_redirect* capture = redirect_open(0);
    ASSERT_NE(capture, nullptr);
    // No newline and no flush: the text may still sit in stdio's buffer when the capture ends.
    // redirect_close has to flush before it restores the stream, or "captured" would appear in
    // front of "after".
    std::printf("captured");
    EXPECT_EQ(temp_files().size(), before.size() + 1);
    redirect_close(capture, nullptr);
    std::printf("after");
    EXPECT_EQ(out.text(), "after");
    EXPECT_EQ(temp_files(), before);
    EXPECT_EQ(open_fds(), fds);

    // With text wanted, the captured bytes come back zero-terminated.
    capture = redirect_open(0);
    ASSERT_NE(capture, nullptr);
    std::printf("kept");
    t_handle text = nullptr;
    // Passing the address of a handle asks for the text; the caller then owns that handle and
    // frees it.
    redirect_close(capture, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(*text, "kept");
    sysmem_freehandle(text);
    EXPECT_EQ(temp_files(), before);
    EXPECT_EQ(console.take(), std::vector<ConsoleLine>{});
}

TEST_F(Redirect, EmptyCaptureAndNullRecord)
{
    t_redirect* capture = redirect_open(1);
    ASSERT_NE(capture, nullptr);
    redirect_close_and_post(capture, nullptr, 0);
    // A null record is silently accepted here, whereas redirect_close below reports it as a level
    // 3 line.
    redirect_close_and_post(nullptr, nullptr, 0);
    EXPECT_EQ(console.take(), std::vector<ConsoleLine>{});
    redirect_close(nullptr, nullptr);
    EXPECT_EQ(console.take(), (std::vector<ConsoleLine>{{3, "trying to close NULL redirect"}}));
}

TEST_F(Redirect, AFailedStartLeavesTheStreamWorking)
{
    StreamToFile err(STDERR_FILENO, tmp.file("stderr"));
    const std::vector<std::string> before = temp_files();
    const int fds = open_fds();
    // With the open refused, redirect_open has to undo what it has already done, which the
    // descriptor count and the folder listing check against their values from before.
    kiv::files::redirect_set_open_file(&refuse_open);
    EXPECT_EQ(redirect_open(1), nullptr);
    std::fputs("still here\n", stderr);
    EXPECT_EQ(err.text(), "still here\n");
    EXPECT_EQ(open_fds(), fds) << "the saved descriptor is closed";
    EXPECT_EQ(temp_files(), before);
}

// A stream is captured once at a time: a second capture of it is refused, whichever thread
// asks, so no order of ending captures can leave the stream on a deleted file.
TEST_F(Redirect, OneCaptureOfAStreamAtATime)
{
    StreamToFile err(STDERR_FILENO, tmp.file("stderr"));
    const std::vector<std::string> before = temp_files();
    const int fds = open_fds();

    t_redirect* first = redirect_open(1);
    ASSERT_NE(first, nullptr);
    t_redirect* second = redirect_open(1);
    EXPECT_EQ(second, nullptr);
    t_redirect* out = redirect_open(0);
    EXPECT_NE(out, nullptr) << "the other stream is free";
    redirect_close(out, nullptr);
    redirect_close(first, nullptr);
    // Only reached with a record if the expectation above failed. It is closed after the first
    // one, so the leftover does not disturb the checks that follow.
    if (second)
        redirect_close(second, nullptr);
    std::fputs("after\n", stderr);
    EXPECT_EQ(err.text(), "after\n");

    // Four threads make 50 attempts each, 200 in all, and compete for the same stream. A refused
    // thread still writes its line, which goes to the other thread's capture or to the file
    // underneath, depending on timing.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                t_redirect* capture = redirect_open(1);
                std::fputs("x\n", stderr);
                if (capture)
                    redirect_close(capture, nullptr);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::fputs("end\n", stderr);
    const std::string text = err.text();
    // How many "x" lines reached the file is not fixed, so only the last four characters, the
    // length of "end\n", are compared.
    EXPECT_EQ(text.substr(text.size() - 4), "end\n") << "the stream is restored";
    EXPECT_EQ(open_fds(), fds);
    EXPECT_EQ(temp_files(), before);
    EXPECT_EQ(console.take(), std::vector<ConsoleLine>{});
}

}  // namespace
