// Text files through file handles: line breaks, the zero byte, encodings, writing, and
// reading a named file into memory.
#include <gtest/gtest.h>

#include <string>

#include "kernel/files/sysfile_test_support.h"
#include "kiv/charset.h"
#include "kiv/kernel.h"
#include "support/log_capture.h"

namespace {

using kiv::test::LogCapture;
using kiv::test::read_file;
using kiv::test::SysfileFixture;
using kiv::test::write_file;

// Every test gets its files and memory handles from the fixture; read_text is the shared path for
// the reading tests, turning the result and the error into one string so that tables of cases can
// state either.
class SysfileText : public SysfileFixture {
protected:
    // The encoding conversions rely on the character-set tables, so they are set up once before
    // the first test of the suite. A failed assertion here reports the setup and not a row of
    // misleading text mismatches.
    static void SetUpTestSuite() { ASSERT_EQ(charset_init(), 0); }

    // The text read from a file holding the bytes; "<err N>" on failure.
    std::string read_text(const std::string& bytes, long flags, bool low = false, t_ptr_uint maxlen = 0)
    {
        t_filehandle fh = file(bytes);
        t_handle h = memory("", 0);
        // Lock the handle before the read. The reader has to resize it to fit the text, so a
        // reader that unlocks it and forgets to lock it again is caught by the check below.
        sysmem_hlock(h);
        const t_kiv_err err =
            low ? sysfile_readtextfile_low(fh, h, maxlen, flags) : sysfile_readtextfile(fh, h, maxlen, flags);
        // sysmem_lockhandle returns the state from before the call, so this both tests the old
        // state and leaves the handle locked.
        EXPECT_EQ(sysmem_lockhandle(h, 1), SYSMEM_HANDLE_LOCKED) << "the lock state is kept";
        return err ? "<err " + std::to_string(err) + ">" : handle_bytes(h);
    }

    kiv::test::LoggerRunning logger_;  // the reads' failures are logged
};

// Seven bytes with one break of each kind: CR LF, a lone CR and a lone LF. Converting to one-byte
// breaks shrinks the text to 6 bytes and converting to CR LF grows it to 9, so both directions of
// resizing are covered.
const std::string mixed = "a\r\nb\rc\n";

TEST_F(SysfileText, LineBreaksBecomeTheChosenOne)
{
    struct Case {
        long flags;
        std::string out;
    };
    const Case cases[] = {
        {0, mixed},
        {TEXT_LB_MAC, "a\rb\rc\r"},
        {TEXT_LB_PC, "a\r\nb\r\nc\r\n"},
        {TEXT_LB_UNIX, "a\nb\nc\n"},
        {TEXT_LB_NATIVE | TEXT_LB_PC, "a\nb\nc\n"},  // the lowest bit wins
        {TEXT_LB_PC | TEXT_NULL_TERMINATE, std::string("a\r\nb\r\nc\r\n") + '\0'},
        {TEXT_NULL_TERMINATE, mixed + '\0'},
        {TEXT_LB_PC | TEXT_ENCODING_USE_FILE, "a\r\nb\r\nc\r\n"},
    };
    // Both entry points must agree on this table, because the text is plain ASCII without a mark
    // and leaves nothing for the encoding step to change.
    for (const bool low : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "flags " << c.flags << (low ? " low" : ""));
            EXPECT_EQ(read_text(mixed, c.flags, low), c.out);
        }
}

TEST_F(SysfileText, PairSplitBetweenChunksIsOneBreak)
{
    // With 4096-byte chunks the 4095 letters put the CR at offset 4095, the last byte of the first
    // chunk, and the next character at 4096. The reader must remember the CR: an LF after it
    // belongs to the same break, but a second CR is a break of its own and must not be swallowed.
    const std::string first(4095, 'x');
    EXPECT_EQ(read_text(first + "\r\ny", TEXT_LB_PC, true), first + "\r\ny");
    EXPECT_EQ(read_text(first + "\r\ny", TEXT_LB_MAC, true), first + "\ry");
    EXPECT_EQ(read_text(first + "\r\ry", TEXT_LB_MAC, true), first + "\r\ry");
}

TEST_F(SysfileText, ZeroByteFollowsAGrownText)
{
    // The only break, a final lone LF, grows the text by one byte.
    EXPECT_EQ(read_text("ab\n", TEXT_LB_PC | TEXT_NULL_TERMINATE, true), std::string("ab\r\n") + '\0');
    // An empty text still gets its terminator, so the handle ends up one byte long and not empty.
    EXPECT_EQ(read_text("", TEXT_NULL_TERMINATE, true), std::string(1, '\0'));
}

TEST_F(SysfileText, MaximumLengthLimitsOnlyAPlainRead)
{
    EXPECT_EQ(read_text("abcdef\n", 0, true, 3), "abc");
    // Converting breaks ignores the limit of 3: all 7 bytes are read, and the LF becomes CR LF,
    // giving 8.
    EXPECT_EQ(read_text("abcdef\n", TEXT_LB_PC, true, 3), "abcdef\r\n");
}

TEST_F(SysfileText, ReadsFromMemoryAndRanges)
{
    t_filehandle mem = on_memory("l1\nl2");
    t_handle h = memory("");
    // The text has no final break and none is added. The same handle takes the next read, whose 3
    // bytes must replace these 6 completely.
    EXPECT_EQ(sysfile_readtextfile(mem, h, 0, TEXT_LB_MAC | TEXT_NULL_TERMINATE), 0);
    EXPECT_EQ(handle_bytes(h), std::string("l1\rl2") + '\0');

    t_filehandle range = file("skip\r\nin\r\nafter");
    // Offset 6 skips "skip" and its CR LF, and length 4 covers "in" with its CR LF. Neither the
    // text before nor "after" may reach the result.
    sysfile_subfile(range, 6, 4);
    EXPECT_EQ(sysfile_readtextfile(range, h, 0, TEXT_LB_UNIX), 0);
    EXPECT_EQ(handle_bytes(h), "in\n");
}

TEST_F(SysfileText, EncodingsBecomeUtf8)
{
    struct Case {
        const char* what;
        std::string in;
        long flags;
        std::string out;
    };
    // Inputs with zero bytes are given explicit lengths, since a plain literal would end at the
    // first one. Literals are split after a hex escape because a following "a" or "c" would be
    // read as another hex digit. The byte 8E is not valid UTF-8 in this place and is taken as Mac
    // Roman, where it is e acute, hence C3 A9.
    const Case cases[] = {
        {"utf-8 mark", "\xEF\xBB\xBF" "caf\xC3\xA9\n", TEXT_NULL_TERMINATE, std::string("caf\xC3\xA9\n") + '\0'},
        {"utf-8 mark kept", "\xEF\xBB\xBFx", TEXT_ENCODING_USE_FILE, "\xEF\xBB\xBFx"},
        {"utf-16le", std::string("\xFF\xFE" "a\0\xE9\0", 6), 0, "a\xC3\xA9"},
        {"utf-16be", std::string("\xFE\xFF\0a\0\xE9", 6), TEXT_NULL_TERMINATE, std::string("a\xC3\xA9") + '\0'},
        // Breaks inside two-byte text keep its byte pairs whole.
        {"utf-16le breaks", std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0", 12), TEXT_LB_PC, "a\r\nb\r\n"},
        {"utf-16le mac", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), TEXT_LB_MAC, "a\rb"},
        {"mac roman", "caf\x8E", 0, "caf\xC3\xA9"},
        {"binary", std::string("ab\0\0cd\0\0", 8), 0, "<err -1>"},
        {"empty", "", TEXT_NULL_TERMINATE, std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_text(c.in, c.flags), c.out);
    }
}

TEST_F(SysfileText, WritingConvertsBreaksAndEndsTheFile)
{
    struct Case {
        std::string text;
        long flags;
        std::string written;
    };
    // The first two texts end at their zero byte, which is not written. The third has none and is
    // written to the end of its handle.
    const Case cases[] = {
        {std::string("a\nb\r\nc") + '\0', TEXT_LB_PC, "a\r\nb\r\nc"},
        {std::string("a\nb") + '\0', 0, "a\nb"},
        {"a\r\nb\n", TEXT_LB_MAC, "a\rb\r"},
        {"", TEXT_LB_PC, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // The 50 dashes are longer than any text written, so a file that is not cut after the text
        // shows a tail of dashes. The file is read back before the close, so the text must have
        // reached it by then.
        t_filehandle fh = file(std::string(50, '-'), "w");
        t_handle h = memory(c.text);
        EXPECT_EQ(sysfile_writetextfile(fh, h, c.flags), 0);
        EXPECT_EQ(read_file(folder.file("w")), c.written);
        close(fh);
    }
    // A null handle counts as success and leaves the file as it was, unlike an empty text, which
    // empties it.
    EXPECT_EQ(sysfile_writetextfile(file("keep", "w"), nullptr, TEXT_LB_PC), 0);
    EXPECT_EQ(read_file(folder.file("w")), "keep");
}

TEST_F(SysfileText, LongTextIsWrittenWhole)
{
    // The loop builds 28,890 bytes that grow to 31,890 once each LF becomes CR LF, so the
    // conversion has to work across many chunks.
    std::string text, expected;
    for (int i = 0; i < 3000; ++i) {
        text += "line " + std::to_string(i) + "\n";
        expected += "line " + std::to_string(i) + "\r\n";
    }
    t_filehandle fh = file("", "w");
    t_handle h = memory(text);
    sysmem_hlock(h);
    EXPECT_EQ(sysfile_writetextfile(fh, h, TEXT_LB_PC), 0);
    EXPECT_EQ(sysmem_lockhandle(h, 0), SYSMEM_HANDLE_LOCKED);
    EXPECT_EQ(read_file(folder.file("w")), expected);

    // The limit is set only after the full write has succeeded. The second write needs far more
    // than 5000 bytes, so it fails partway and must return an error and not a short success.
    kiv::test::FileSizeLimit limit(5000);
    t_filehandle limited = file("", "limited");
    EXPECT_EQ(sysfile_writetextfile(limited, h, TEXT_LB_PC), -1);
}

TEST_F(SysfileText, WritingIntoMemoryEndsItAfterTheText)
{
    t_filehandle fh = on_memory(std::string(20, '-'), SYSFILE_WRITEABLE);
    t_handle h = memory("x\ny");
    EXPECT_EQ(sysfile_writetextfile(fh, h, TEXT_LB_PC), 0);
    t_ptr_uint length = 0;
    EXPECT_EQ(sysfile_geteof(fh, &length), 0);
    // "x\ny" becomes the four bytes x, CR, LF, y, so the end moves back from 20 to 4.
    EXPECT_EQ(length, 4u);
}

TEST_F(SysfileText, ReadToHandleByName)
{
    write_file(folder.file("t.txt"), "\xEF\xBB\xBFone\r\ntwo\r");
    t_handle h = nullptr;
    long size = -1;
    EXPECT_EQ(readtohandle(folder.file("t.txt").c_str(), 0, &h, &size), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(handle_bytes(h), "one\ntwo\n");
    // The size counts the converted text, not the 12 bytes on disk: the mark's three bytes are
    // gone and CR LF has become a single LF.
    EXPECT_EQ(size, 8);
    // On success the handle belongs to the caller, who must free it.
    sysmem_freehandle(h);

    struct Case {
        std::string name;
        std::string message;
    };
    // Four zero bytes open without trouble but are refused as text, which separates a failed read
    // from a failed open.
    write_file(folder.file("bin"), std::string("\0\0\0\0", 4));
    const Case failures[] = {
        {folder.file("missing"), folder.file("missing") + ": can't open"},
        {folder.file("bin"), folder.file("bin") + ": read failed"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The handle freed above, or one from an earlier round, must not linger here, or the null
        // check after the call would prove nothing.
        h = nullptr;
        EXPECT_EQ(readtohandle(c.name.c_str(), 0, &h, &size), 1);
        EXPECT_EQ(h, nullptr);
        EXPECT_TRUE(log.contains(c.message));
    }
}

TEST_F(SysfileText, ReadToHandleOfAFileTooLargeForMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stops the process on such a request";
#endif
    // A sparse file of 8 TB: no memory handle of its length can be had.
    const std::string name = folder.file("huge");
    write_file(name, "");
    std::error_code err;
    // The shift needs the wide type, since 1 << 43 overflows an int. Resizing reserves the length
    // without writing data, and a file system that cannot hold such a length skips the test.
    std::filesystem::resize_file(name, t_ptr_uint{1} << 43, err);
    if (err)
        GTEST_SKIP() << "the file system takes no such file";
    LogCapture log;
    t_handle h = nullptr;
    long size = -1;
    EXPECT_EQ(readtohandle(name.c_str(), 0, &h, &size), 1);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(log.contains("Not enough memory to open " + name));
}

}  // namespace
