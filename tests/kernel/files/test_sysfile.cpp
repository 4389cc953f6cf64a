// File handles over memory, files and byte ranges of files: reading, writing, positioning,
// closing, copying and whole-length reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "kernel/files/sysfile_test_support.h"
#include "kernel/objects/object_test_support.h"
#include "kiv/kernel.h"

namespace {

using kiv::test::read_file;
using kiv::test::SysfileFixture;

// Adds nothing to the shared fixture; it only gives these tests their suite name.
class Sysfile : public SysfileFixture {};

TEST_F(Sysfile, MemoryReadStopsAtTheEnd)
{
    t_filehandle fh = on_memory("0123456789");
    ASSERT_EQ(sysfile_setpos(fh, SYSFILE_FROMSTART, 4), 0);
    char buf[100];
    // The count goes both ways: bytes wanted on entry, bytes moved on return. From position 4 of
    // 10 a request for 100 comes back as 6, with no error, and n must be set again before the next
    // call.
    t_ptr_int n = 100;
    EXPECT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(pos(fh), 10u);
    n = 100;
    // Memory at its end gives result 0 with a count of 0, unlike files and file ranges, which
    // return KIV_ERR_EOF. A loop over memory has to stop on the count.
    EXPECT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(Sysfile, RangeReadsStayInsideTheRange)
{
    t_filehandle fh = file("abcdefghij");
    // Start 2 and length 5 cover the bytes at 2 to 6, "cdefg". From here on, positions and the
    // length are relative to the range.
    sysfile_subfile(fh, 2, 5);
    char buf[16];
    t_ptr_int n = 16;
    EXPECT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "cdefg");
    t_ptr_uint length = 0;
    EXPECT_EQ(sysfile_geteof(fh, &length), 0);
    EXPECT_EQ(length, 5u);
    n = 16;
    EXPECT_EQ(sysfile_read(fh, &n, buf), KIV_ERR_EOF);
    EXPECT_EQ(n, 0);
}

TEST_F(Sysfile, RangeWhoseStartNoOffsetReachesReadsNothing)
{
    t_filehandle fh = file("abcdefghij");
    // The start, 2^63 + 5, is above the largest signed 64-bit offset, so as a file offset it would
    // turn negative. The read has to end as end of file, with nothing read.
    sysfile_subfile(fh, (t_ptr_uint{1} << 63) + 5, 10);
    char buf[16];
    t_ptr_int n = 16;
    EXPECT_EQ(sysfile_read(fh, &n, buf), KIV_ERR_EOF);
    EXPECT_EQ(n, 0);
}

TEST_F(Sysfile, PlainFileReadAtItsEndIsTheEndOfFile)
{
    t_filehandle fh = file("abc");
    char buf[8];
    t_ptr_int n = 8;
    // A short read that still gets bytes succeeds; only the next one, which gets none, is the end
    // of file.
    EXPECT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(n, 3);
    n = 8;
    EXPECT_EQ(sysfile_read(fh, &n, buf), KIV_ERR_EOF);
    EXPECT_EQ(n, 0);
    t_ptr_uint length = 0;
    EXPECT_EQ(sysfile_geteof(fh, &length), 0);
    EXPECT_EQ(length, 3u);
}

// Moves on a handle of length 10, from a starting position.
struct Move {
    // Position set before the move; mode and offset then go to sysfile_setpos_64, and to is the
    // position expected afterwards.
    t_ptr_uint from;
    long mode;
    t_ptr_int offset;
    t_ptr_uint to;
};

// Targets outside 0 to 10 are cut to the nearer end: 25 from the start gives 10, and -50 from the
// end gives 0. A relative move that starts at the end stays there, so 10 with -4 remains 10, while
// 6 with -4 gives 2. SYSFILE_ATMARK and the unknown mode 7 leave the position alone, and every row
// expects result 0.
const Move moves[] = {
    {5, SYSFILE_FROMSTART, 3, 3},   {5, SYSFILE_FROMSTART, -5, 0},  {5, SYSFILE_FROMSTART, 25, 10},
    {5, SYSFILE_FROMLEOF, 5, 10},   {5, SYSFILE_FROMLEOF, -3, 7},   {5, SYSFILE_FROMLEOF, -50, 0},
    {10, SYSFILE_FROMMARK, -4, 10}, {2, SYSFILE_FROMMARK, 3, 5},    {2, SYSFILE_FROMMARK, -5, 0},
    {8, SYSFILE_FROMMARK, 5, 10},   {6, SYSFILE_FROMMARK, -4, 2},   {5, SYSFILE_ATMARK, 3, 5},
    {5, 7, 3, 5},
};

TEST_F(Sysfile, MovesOnMemoryAndRangesStayWithinTheLength)
{
    // The file is far longer than the range at 100 to 110, so a move limited by the file's bounds
    // instead of the range's would end at a different position.
    const std::string bytes(200, 'x');
    for (const bool range : {false, true}) {
        t_filehandle fh = range ? file(bytes) : on_memory(bytes.substr(0, 10));
        if (range)
            sysfile_subfile(fh, 100, 10);
        for (const Move& m : moves) {
            SCOPED_TRACE(testing::Message() << (range ? "range" : "memory") << " from " << m.from << " mode "
                                            << m.mode << " offset " << m.offset);
            ASSERT_EQ(sysfile_setpos(fh, SYSFILE_FROMSTART, static_cast<t_ptr_int>(m.from)), 0);
            EXPECT_EQ(sysfile_setpos_64(fh, m.mode, m.offset), 0);
            EXPECT_EQ(pos(fh), m.to);
            // The system's position of a range is the range's start plus the position.
            if (range) {
                // For example, position 7 in the range has to put the descriptor at 107.
                EXPECT_EQ(::lseek(fh->fd, 0, SEEK_CUR), static_cast<off_t>(100 + m.to));
            }
        }
    }
}

TEST_F(Sysfile, PlainFileMovesGoToTheSystem)
{
    t_filehandle fh = file("0123456789");
    // Three back from the end of 10 bytes is 7, and two back from there is 5; SYSFILE_ATMARK then
    // ignores its offset of 100.
    EXPECT_EQ(sysfile_setpos(fh, SYSFILE_FROMLEOF, -3), 0);
    EXPECT_EQ(pos(fh), 7u);
    EXPECT_EQ(sysfile_setpos(fh, SYSFILE_FROMMARK, -2), 0);
    EXPECT_EQ(pos(fh), 5u);
    EXPECT_EQ(sysfile_setpos(fh, SYSFILE_ATMARK, 100), 0);
    EXPECT_EQ(pos(fh), 5u);
    // A position before the start is not cut to 0 as it is for memory and ranges: the system's
    // error code comes back.
    EXPECT_EQ(sysfile_setpos(fh, SYSFILE_FROMSTART, -1), EINVAL);
}

TEST_F(Sysfile, GrowableMemoryDoublesToTheNewEnd)
{
    t_handle h = memory("0123456789");
    t_filehandle fh = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_WRITEABLE | SYSFILE_GROWABLE, &fh), 0);
    ASSERT_EQ(sysfile_setpos(fh, SYSFILE_FROMSTART, 6), 0);
    t_ptr_int n = 8;
    // Eight bytes at position 6 end at 14, so four old bytes are overwritten and the memory has to
    // grow from 10.
    EXPECT_EQ(sysfile_write(fh, &n, "abcdefgh"), 0);
    EXPECT_EQ(n, 8);
    t_ptr_uint length = 0;
    EXPECT_EQ(sysfile_geteof(fh, &length), 0);
    EXPECT_EQ(length, 14u);
    // The memory becomes twice the new end, 2 * 14 = 28, while the handle's length stays 14. Size
    // and length differ until the handle is closed.
    EXPECT_EQ(sysmem_handlesize(h), 28);
    EXPECT_EQ(pos(fh), 14u);
    // Closing trims the memory to the length; the caller still owns it.
    EXPECT_EQ(close(fh), 0);
    EXPECT_EQ(handle_bytes(h), "012345abcdefgh");
}

TEST_F(Sysfile, RefusedWrites)
{
    char buf[4] = {'a', 'b', 'c', 'd'};
    t_ptr_int n = 4;
    EXPECT_EQ(sysfile_write(on_memory("0123456789"), &n, buf), -1) << "memory without 0x80";

    t_filehandle range = file("0123456789");
    sysfile_subfile(range, 2, 4);
    n = 4;
    // Writing through a range of a file is refused outright, even though these 4 bytes would fit
    // exactly, and the file keeps its content.
    EXPECT_EQ(sysfile_write(range, &n, buf), -1);
    EXPECT_EQ(read_file(folder.file("f")), "0123456789");

    // Writable memory that cannot grow takes what fits.
    t_filehandle fixed = on_memory("0123456789", SYSFILE_WRITEABLE);
    ASSERT_EQ(sysfile_setpos(fixed, SYSFILE_FROMSTART, 8), 0);
    n = 4;
    // Only two of the four bytes fit after position 8, yet the result is 0. A caller learns of the
    // short write from n alone.
    EXPECT_EQ(sysfile_write(fixed, &n, buf), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(pos(fixed), 10u);
}

TEST_F(Sysfile, MemoryRangeBeyondTheMemoryIsCutToIt)
{
    t_filehandle fh = on_memory("0123456789", SYSFILE_WRITEABLE);
    // The range asks for 100 bytes from 6, but the memory ends at 10, which leaves 4.
    sysfile_subfile(fh, 6, 100);
    char buf[100];
    t_ptr_int n = 100;
    EXPECT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "6789");
    ASSERT_EQ(sysfile_setpos(fh, SYSFILE_FROMSTART, 2), 0);
    n = 50;
    // Position 2 of the range is byte 8 of the memory, so 2 of the 50 bytes fit and nothing is
    // written past the end.
    EXPECT_EQ(sysfile_write(fh, &n, std::string(50, 'w').c_str()), 0);
    EXPECT_EQ(n, 2);
}

TEST_F(Sysfile, FileWritesAndEnd)
{
    t_filehandle fh = file("0123456789");
    ASSERT_EQ(sysfile_setpos(fh, SYSFILE_FROMSTART, 8), 0);
    t_ptr_int n = 4;
    EXPECT_EQ(sysfile_write_possibly_unbuffered(fh, &n, "abcd", 0), 0);
    EXPECT_EQ(n, 4);
    // The write at 8 made the file 12 bytes long, and this cuts it to 5. The file is read back
    // while the handle is still open, so both changes must have reached it by then.
    EXPECT_EQ(sysfile_seteof(fh, 5), 0);
    EXPECT_EQ(read_file(folder.file("f")), "01234");

    t_filehandle mem = on_memory("0123456789");
    ASSERT_EQ(sysfile_setpos(mem, SYSFILE_FROMLEOF, 0), 0);
    EXPECT_EQ(sysfile_seteof(mem, 11), -1) << "longer than the memory";
    EXPECT_EQ(sysfile_seteof(mem, 4), 0);
    // The position was at 10; shortening to 4 has to pull it back, or it would lie past the end.
    EXPECT_EQ(pos(mem), 4u);
}

TEST_F(Sysfile, MemoryRangeEndsOnlyInsideTheMemory)
{
    // Five is the longest length that fits, since 5 + 5 = 10. In the last two cases start + length
    // wraps around to 2 and 4, which would pass a plain comparison with 10, so the check must not
    // rely on that sum. A refused length leaves the range at 3.
    struct Case {
        t_ptr_uint length;
        t_kiv_err result;
        t_ptr_uint eof;
    };
    // A range from 5 of 10 bytes of memory.
    const Case cases[] = {
        {5, 0, 5},
        {6, -1, 3},
        {UINT64_MAX - 2, -1, 3},  // start + length passes the largest count
        {UINT64_MAX, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        t_filehandle fh = on_memory("0123456789", SYSFILE_WRITEABLE);
        sysfile_subfile(fh, 5, 3);
        EXPECT_EQ(sysfile_seteof(fh, c.length), c.result);
        t_ptr_uint length = 0;
        EXPECT_EQ(sysfile_geteof(fh, &length), 0);
        EXPECT_EQ(length, c.eof);
    }
}

TEST_F(Sysfile, PointerHandles)
{
    char data[] = "caller's bytes";
    // Starts as a non-null value so that the check below shows the failed open clearing it.
    t_filehandle fh = reinterpret_cast<t_filehandle>(&data);
    EXPECT_EQ(sysfile_openptrsize(data, 14, SYSFILE_GROWABLE, &fh), -1);
    EXPECT_EQ(fh, nullptr);

    // Fourteen counts the characters without the terminating zero.
    ASSERT_EQ(sysfile_openptrsize(data, 14, SYSFILE_WRITEABLE, &fh), 0);
    char buf[8];
    t_ptr_int n = 8;
    EXPECT_EQ(sysfile_read(fh, &n, buf), 0);
    EXPECT_EQ(std::string(buf, 8), "caller's");
    n = 3;
    // The read left the position at 8, so these three bytes replace " by" in the caller's own
    // array.
    EXPECT_EQ(sysfile_write(fh, &n, "BYT"), 0);
    // One more than the 14 bytes given is refused, because a pointer handle cannot be made longer.
    EXPECT_EQ(sysfile_seteof(fh, 15), -1);
    // Closing frees the pointer holder only (the sanitizer build checks the rest).
    EXPECT_EQ(sysfile_close(fh), 0);
    EXPECT_STREQ(data, "caller'sBYTtes");
}

TEST_F(Sysfile, CloseFreesOwnedMemoryAndTellsTheOwner)
{
    // Static because the lambda below is turned into a plain function pointer and so cannot
    // capture locals. They are reset each time, since statics keep their values if the test is
    // repeated in one process.
    static int closed;
    static void* closed_by;
    closed = 0;
    closed_by = nullptr;
    // The object header has to be the first member, as the kernel treats the instance as an
    // object.
    struct owner_object {
        object ob;
    };
    // The class answers "fclose", the message a closing file handle sends to its owner, and
    // records who received it.
    kivclass* k = kiv::test::registered_class(
        kiv::test::unique_name("sysfile_owner").c_str(), sizeof(owner_object),
        {{reinterpret_cast<method>(+[](void* x) -> void* {
              ++closed;
              closed_by = x;
              return nullptr;
          }),
          "fclose", atomtype_cant}});
    void* owner = object_alloc(k);

    t_handle h = memory("data");
    // With SYSFILE_OWNSMEM the close frees the memory, so the fixture must give it up first or it
    // would be freed twice.
    release(h);
    t_filehandle fh = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, SYSFILE_OWNSMEM, &fh), 0);
    sysfile_setobject(fh, owner);
    EXPECT_EQ(sysfile_close(fh), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(closed_by, owner);

    // A caller's 0x40 does not make a memory handle a pointer holder: it is freed as a
    // handle (the sanitizer build checks for the leak).
    t_handle owned = memory("owned");
    release(owned);
    ASSERT_EQ(sysfile_openhandle(owned, SYSFILE_PTRHOLDER | SYSFILE_OWNSMEM, &fh), 0);
    t_ptr_uint length = 0;
    EXPECT_EQ(sysfile_geteof(fh, &length), 0);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(sysfile_close(fh), 0);

    // Left alone with 0x400 even though owned.
    t_handle kept = memory("kept");
    // SYSFILE_LEAVEMEM wins over SYSFILE_OWNSMEM, so this memory is not released from the fixture
    // and can still be read after the close.
    ASSERT_EQ(sysfile_openhandle(kept, SYSFILE_OWNSMEM | SYSFILE_LEAVEMEM | SYSFILE_GROWABLE, &fh), 0);
    EXPECT_EQ(sysfile_close(fh), 0);
    EXPECT_EQ(handle_bytes(kept), "kept");
    object_free(owner);
}

TEST_F(Sysfile, CopyEndsTheDestinationAfterTheCopy)
{
    std::string bytes;
    // A repeating alphabet instead of one letter, so that bytes copied to the wrong place show up
    // in the comparison.
    for (int i = 0; i < 10000; ++i)
        bytes.push_back(static_cast<char>('a' + i % 26));
    t_filehandle src = on_memory(bytes);
    // The destination is longer than the source and filled with dashes. The copy has to cut it at
    // 10000 bytes, or the old tail would remain.
    t_filehandle dst = file(std::string(20000, '-'), "out");
    EXPECT_EQ(sysfile_spoolcopy(src, dst, 0), 0);
    EXPECT_EQ(read_file(folder.file("out")), bytes);

    // A part, from the source's position.
    ASSERT_EQ(sysfile_setpos(src, SYSFILE_FROMSTART, 5000), 0);
    t_filehandle part = file("", "part");
    // The bytes from 5000 up to 9100, which is neither the start nor the end of the source.
    EXPECT_EQ(sysfile_spoolcopy(src, part, 4100), 0);
    EXPECT_EQ(read_file(folder.file("part")), bytes.substr(5000, 4100));
}

TEST_F(Sysfile, CopyReportsAFailedWrite)
{
    t_filehandle src = on_memory(std::string(10000, 'x'));
    t_filehandle dst = file("", "out");
    // Caps the size of files at 5000 bytes, so the copy of 10000 fails partway and the system's
    // error has to reach the caller.
    kiv::test::FileSizeLimit limit(5000);
    EXPECT_EQ(sysfile_spoolcopy(src, dst, 0), EFBIG);

    // Memory that cannot grow takes less than it is given.
    t_filehandle small = on_memory("0123", SYSFILE_WRITEABLE);
    ASSERT_EQ(sysfile_setpos(src, SYSFILE_FROMSTART, 0), 0);
    // A write to such memory returns 0 with a short count, so the copy has to compare the count as
    // well as the result to notice that only 4 bytes fitted.
    EXPECT_EQ(sysfile_spoolcopy(src, small, 0), -1);
}

TEST_F(Sysfile, WholeLengthReads)
{
    t_filehandle fh = file("0123456789");
    sysfile_subfile(fh, 3, 4);
    t_handle h = nullptr;
    EXPECT_EQ(sysfile_readtohandle(fh, &h), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(handle_bytes(h), "3456");
    sysmem_freehandle(h);

    // The first read left the position at the end of the range, so it is moved back before the
    // second.
    ASSERT_EQ(sysfile_setpos(fh, SYSFILE_FROMSTART, 0), 0);
    char* p = nullptr;
    EXPECT_EQ(sysfile_readtoptr(fh, &p), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 4), "3456");
    // The block is exactly as long as the data, with no terminating zero, which is why the text
    // above is built with an explicit length.
    EXPECT_EQ(sysmem_ptrsize(p), 4u);
    sysmem_freeptr(p);

    p = reinterpret_cast<char*>(&fh);
    // A file of length 0 gives -1 and not KIV_ERR_EOF, and the output, set to a non-null value
    // beforehand, has to be cleared.
    EXPECT_EQ(sysfile_readtoptr(file("", "empty"), &p), -1);
    EXPECT_EQ(p, nullptr);
}

TEST_F(Sysfile, WholeLengthReadsThatEndEarlyAreTheEndOfFile)
{
    // A range that reaches past the end of its file (as one that shrank) holds 5 of its 8.
    t_filehandle fh = file("0123456789");
    sysfile_subfile(fh, 5, 8);
    t_handle h = nullptr;
    // On an early end the handle is still delivered, cut to the 5 bytes read, and the caller has
    // to free it despite the error. The pointer form below delivers nothing in the same situation.
    EXPECT_EQ(sysfile_readtohandle(fh, &h), KIV_ERR_EOF);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(handle_bytes(h), "56789") << "only the bytes read";
    sysmem_freehandle(h);

    ASSERT_EQ(sysfile_setpos(fh, SYSFILE_FROMSTART, 0), 0);
    char* p = reinterpret_cast<char*>(&fh);
    EXPECT_EQ(sysfile_readtoptr(fh, &p), KIV_ERR_EOF);
    EXPECT_EQ(p, nullptr);

    // Memory read from past its start.
    t_filehandle mem = on_memory("0123456789");
    // The whole length of 10 is wanted, but only 3 bytes follow position 7, so reading from
    // anywhere but the start counts as ending early.
    ASSERT_EQ(sysfile_setpos(mem, SYSFILE_FROMSTART, 7), 0);
    p = reinterpret_cast<char*>(&fh);
    EXPECT_EQ(sysfile_readtoptr(mem, &p), KIV_ERR_EOF);
    EXPECT_EQ(p, nullptr);
}

}  // namespace
