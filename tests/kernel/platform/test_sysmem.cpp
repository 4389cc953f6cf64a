/*
 * Exercises the sysmem calls for pointer blocks and for handles, and judges them by return values,
 * block contents and the messages they log. A LogCapture records the messages, and the text
 * helpers rebuild the expected wording, address or size included, so a test can count reports
 * about one particular pointer. Many pointer tests prove that a block is gone by freeing it again
 * and expecting a bad-pointer report, which holds as long as no new block has taken that address.
 * The handle tests share a fixture that frees the handles it made once the test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "data/hashtab_internal.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "platform/page_align.h"
#include "support/log_capture.h"

namespace {

using kiv::test::LogCapture;

// The attribute makes the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this position on a definition. Text longer than
// 255 characters is cut to fit the buffer.
std::string format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Number of log records equal to text (the final newline of the message is optional in the record).
size_t count_logged(const LogCapture& log, const std::string& text)
{
    // Both forms are compared whole, so a record with extra text before or after the message does
    // not count.
    std::string bare = text;
    if (!bare.empty() && bare.back() == '\n')
        bare.pop_back();
    // Held in a local so that begin and end come from the same list.
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line == text || line == bare; });
}

std::string bad_free_text(const void* p)
{
    return format_text("sysmem_freeptr: trying to free bad ptr %p\n", p);
}

// The message prints the size as an int, so large sizes appear cut to their low 32 bits: SIZE_MAX
// shows as -1 and SIZE_MAX - 15 as -16. The cast here has to match that, or the counts would be
// zero.
std::string alloc_fail_text(t_ptr_uint size)
{
    return format_text("sysmem_newptr: unable to allocate block of size %d!\n", static_cast<int>(size));
}

// True when n is 0, which the resize test relies on for cases that do not grow.
bool all_bytes(const char* p, size_t n, char value)
{
    return std::all_of(p, p + n, [value](char c) { return c == value; });
}

// --- pointer blocks ---

TEST(SysmemPtr, ZeroSizeGivesNullSilentlyAndNullHasSizeZero)
{
    LogCapture log;
    // Size 0 is not treated as a failed allocation: the result is null, but no message is logged.
    EXPECT_EQ(sysmem_newptr(0), nullptr);
    EXPECT_EQ(sysmem_newptrclear(0), nullptr);
    EXPECT_EQ(getbytes(0), nullptr);
    EXPECT_EQ(sysmem_ptrsize(nullptr), 0u);
    sysmem_freeptr(nullptr);
    freebytes(nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST(SysmemPtr, BlocksCarryTheirSizeAndMagicInAnAlignedHeader)
{
    // 1 MiB is past the platform's mmap threshold: such blocks are unmapped when released.
    const t_ptr_uint sizes[] = {1, 15, 16, 17, 1000, 4096, 1 << 20};
    // 15, 16 and 17 lie on both sides of the 16-byte alignment.
    for (t_ptr_uint size : sizes) {
        SCOPED_TRACE(size);
        for (bool clear : {false, true}) {
            t_ptr p = clear ? sysmem_newptrclear(size) : sysmem_newptr(size);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            EXPECT_EQ(sysmem_ptrsize(p), size);
            uint64_t head[2];
            // The header ends where the caller's bytes begin: the size is its first word and the
            // magic its second. Copying it out avoids reading a char block through a uint64_t
            // pointer.
            std::memcpy(head, p - SYSMEM_HEADER_SIZE, sizeof head);
            EXPECT_EQ(head[0], size);
            EXPECT_EQ(head[1], uint64_t{SYSMEM_MAGIC});
            if (clear) {
                EXPECT_TRUE(all_bytes(p, size, 0));
            }
            std::memset(p, 0x5a, size);  // the whole size is writable
            sysmem_freeptr(p);
        }
    }
}

TEST(SysmemPtr, SecondFreeReleasesNothingAndReportsTheAddress)
{
    // The small and the large block are released in different ways. Once the large one is
    // unmapped, a second free that looked at its header would crash, so the address has to be
    // judged without reading it.
    for (t_ptr_uint size : {t_ptr_uint{32}, t_ptr_uint{1} << 20}) {
        SCOPED_TRACE(size);
        LogCapture log;
        t_ptr p = sysmem_newptr(size);
        ASSERT_NE(p, nullptr);
        sysmem_freeptr(p);
        EXPECT_TRUE(log.lines().empty());
        // Nothing may be allocated with sysmem between the first free and these two, since a new
        // block at the same address would make the pointer valid again. Both calls log the same
        // sysmem_freeptr wording, hence the count of 2.
        freebytes(p);
        sysmem_freeptr(p);
        EXPECT_EQ(count_logged(log, bad_free_text(p)), 2u);
        EXPECT_EQ(log.lines().size(), 2u);
    }
}

TEST(SysmemPtr, PointersThatAreNotLiveBlocksAreReportedAndLeftAlone)
{
    LogCapture log;

    // A stack area laid out exactly like a block, magic included, that was never made here.
    alignas(16) unsigned char fake[SYSMEM_HEADER_SIZE + 16] = {};
    const uint64_t fake_head[2] = {16, SYSMEM_MAGIC};
    std::memcpy(fake, fake_head, sizeof fake_head);
    unsigned char fake_before[sizeof fake];
    // Kept to show afterwards that the refused free wrote nothing to the lookalike, neither its
    // header nor its data.
    std::memcpy(fake_before, fake, sizeof fake);

    void* from_malloc = std::malloc(64);
    t_ptr live = sysmem_newptr(64);
    ASSERT_NE(live, nullptr);

    // In order: the lookalike's data, a block from plain malloc, an address inside a live block
    // and one inside that block's header. They all differ, so each should have exactly one report
    // of its own.
    void* const bad[] = {fake + SYSMEM_HEADER_SIZE, from_malloc, live + 16, live - 1};
    for (void* p : bad) {
        sysmem_freeptr(p);
        EXPECT_EQ(count_logged(log, bad_free_text(p)), 1u) << p;
    }
    EXPECT_EQ(std::memcmp(fake, fake_before, sizeof fake), 0);

    // The live block the interior pointers pointed into is still intact and frees normally.
    EXPECT_EQ(sysmem_ptrsize(live), 64u);
    // Drops the four expected reports, so that an empty log speaks for the last free alone.
    log.clear();
    sysmem_freeptr(live);
    EXPECT_TRUE(log.lines().empty());
    std::free(from_malloc);
}

TEST(SysmemPtr, BlockWithOverwrittenMagicIsNotFreed)
{
    LogCapture log;
    t_ptr p = sysmem_newptr(8);
    ASSERT_NE(p, nullptr);
    uint64_t magic;
    // The magic is the last 8 bytes before the data.
    std::memcpy(&magic, p - 8, sizeof magic);
    const uint64_t smashed = 0x4141414141414141ULL;
    std::memcpy(p - 8, &smashed, sizeof smashed);

    sysmem_freeptr(p);
    EXPECT_EQ(count_logged(log, bad_free_text(p)), 1u);
    std::memcpy(&magic, p - 8, sizeof magic);
    EXPECT_EQ(magic, smashed);  // left alone

    // With the magic back, the same pointer frees without a report, which shows that the refused
    // free had kept the block registered.
    const uint64_t restored = SYSMEM_MAGIC;
    std::memcpy(p - 8, &restored, sizeof restored);
    log.clear();
    sysmem_freeptr(p);
    EXPECT_TRUE(log.lines().empty());
}

TEST(SysmemPtr, SizesThatCannotBeAllocatedGiveNullWithTheMessage)
{
    // Sizes where size + header wraps around, or exceeds any object size.
    const t_ptr_uint sizes[] = {SIZE_MAX, SIZE_MAX - 15, SIZE_MAX - 16, PTRDIFF_MAX,
                                PTRDIFF_MAX - SYSMEM_HEADER_SIZE + 1};
    // With the 16-byte header, SIZE_MAX + 16 wraps to 15 and SIZE_MAX - 15 + 16 wraps to 0, while
    // SIZE_MAX - 16 + 16 just fits in the type but is far too large. The last entry gives
    // PTRDIFF_MAX + 1, one byte over the largest object.
    for (t_ptr_uint size : sizes) {
        SCOPED_TRACE(size);
        LogCapture log;
        EXPECT_EQ(sysmem_newptr(size), nullptr);
        EXPECT_EQ(sysmem_newptrclear(size), nullptr);
        EXPECT_EQ(getbytes(size), nullptr);
        EXPECT_EQ(sysmem_resizeptr(nullptr, size), nullptr);
        // One message from each of the four calls, all in the wording of sysmem_newptr.
        EXPECT_EQ(count_logged(log, alloc_fail_text(size)), 4u);

        // A failed resize still frees the old block.
        t_ptr p = sysmem_newptr(10);
        ASSERT_NE(p, nullptr);
        log.clear();
        EXPECT_EQ(sysmem_resizeptrclear(p, size), nullptr);
        EXPECT_EQ(count_logged(log, alloc_fail_text(size)), 1u);
        // Unlike realloc, a failed resize does not leave the old block to the caller: the pointer
        // is already dead, so this free is reported.
        sysmem_freeptr(p);
        EXPECT_EQ(count_logged(log, bad_free_text(p)), 1u);
    }
}

// One resize from a block of one size to another; clear selects sysmem_resizeptrclear.
struct ResizeCase {
    t_ptr_uint from;
    t_ptr_uint to;
    bool clear;
};

TEST(SysmemPtr, ResizeKeepsTheCommonBytesZeroesTheRestIfAskedAndFreesTheOld)
{
    const ResizeCase cases[] = {
        {10, 20, true}, {10, 20, false}, {20, 10, true}, {20, 10, false}, {16, 16, true}, {1, 100000, true},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << (c.clear ? " clear" : ""));
        LogCapture log;
        t_ptr old = sysmem_newptr(c.from);
        ASSERT_NE(old, nullptr);
        // A non-zero fill tells copied bytes apart from cleared ones.
        std::memset(old, 'x', c.from);

        t_ptr p = c.clear ? sysmem_resizeptrclear(old, c.to) : sysmem_resizeptr(old, c.to);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(sysmem_ptrsize(p), c.to);
        // For 10 -> 20 the first 10 bytes must be 'x' and, if cleared, the next 10 zero. For 20 ->
        // 10 nothing is left to clear.
        const t_ptr_uint kept = std::min(c.from, c.to);
        EXPECT_TRUE(all_bytes(p, kept, 'x'));
        if (c.clear) {
            EXPECT_TRUE(all_bytes(p + kept, c.to - kept, 0));
        }
        EXPECT_TRUE(log.lines().empty());

        // Relies on the resize giving a new address even for 16 -> 16. If it resized in place,
        // this call would free p itself.
        sysmem_freeptr(old);  // already released by the resize
        EXPECT_EQ(count_logged(log, bad_free_text(old)), 1u);
        sysmem_freeptr(p);
    }
}

TEST(SysmemPtr, ResizeOfNullAllocatesAndResizeToZeroFrees)
{
    LogCapture log;
    for (bool clear : {false, true}) {
        t_ptr p = clear ? sysmem_resizeptrclear(nullptr, 24) : sysmem_resizeptr(nullptr, 24);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(sysmem_ptrsize(p), 24u);
        if (clear) {
            EXPECT_TRUE(all_bytes(p, 24, 0));
        }

        // Null is the normal result here, not an error, so nothing is logged; the second free
        // below shows that the block was released.
        EXPECT_EQ(clear ? sysmem_resizeptrclear(p, 0) : sysmem_resizeptr(p, 0), nullptr);
        EXPECT_TRUE(log.lines().empty());
        sysmem_freeptr(p);
        EXPECT_EQ(count_logged(log, bad_free_text(p)), 1u);
        log.clear();
    }
    EXPECT_EQ(sysmem_resizeptr(nullptr, 0), nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST(SysmemPtr, ResizeOfABadPointerReportsItAndReadsNothingFromIt)
{
    LogCapture log;
    t_ptr gone = sysmem_newptr(4096);
    ASSERT_NE(gone, nullptr);
    sysmem_freeptr(gone);

    // The bad pointer is reported once and the call then goes on as if it had been given null. The
    // 32 zero bytes show that none of the old block's bytes were copied.
    t_ptr p = sysmem_resizeptrclear(gone, 32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count_logged(log, bad_free_text(gone)), 1u);
    EXPECT_EQ(sysmem_ptrsize(p), 32u);
    EXPECT_TRUE(all_bytes(p, 32, 0));
    sysmem_freeptr(p);
}

TEST(SysmemPtr, CopyHandlesOverlapInBothDirections)
{
    char up[] = "abcdefgh";
    // The source comes first. The target starts inside the source, so a plain forward copy would
    // read bytes it had just written and give "abababah".
    sysmem_copyptr(up, up + 2, 5);
    EXPECT_STREQ(up, "ababcdeh");

    char down[] = "abcdefgh";
    // The opposite overlap, where a copy running from the end would go wrong.
    sysmem_copyptr(down + 2, down, 5);
    EXPECT_STREQ(down, "cdefgfgh");

    // Null pointers must be accepted when there is nothing to copy.
    sysmem_copyptr(nullptr, nullptr, 0);
}

TEST(SysmemPtr, ManyLiveBlocksFreedInAnyOrderAreAllFoundOnce)
{
    LogCapture log;
    std::vector<t_ptr> blocks;
    // Enough small blocks that the registry's tables grow well past their initial size.
    for (t_ptr_uint i = 0; i < 200000; ++i) {
        t_ptr p = sysmem_newptr(1 + i % 8);
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
    }
    // The fixed seed repeats the same order from run to run.
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
    // Free most of them, so the registry shrinks while the rest must still be found.
    const size_t freed = blocks.size() - 100;
    for (size_t i = 0; i < freed; ++i)
        sysmem_freeptr(blocks[i]);
    EXPECT_TRUE(log.lines().empty());
    for (size_t i = freed; i < blocks.size(); ++i)
        sysmem_freeptr(blocks[i]);
    EXPECT_TRUE(log.lines().empty());
    // No block has been made since the frees, so this address cannot have become valid again.
    sysmem_freeptr(blocks.front());
    EXPECT_EQ(count_logged(log, bad_free_text(blocks.front())), 1u);
}

TEST(SysmemPtr, ThreadsFreeingTheSameBlocksReleaseEachExactlyOnce)
{
    constexpr int kThreads = 8;
    constexpr int kBlocks = 2000;
    std::vector<t_ptr> blocks;
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(sysmem_newptr(16 + i % 100));

    LogCapture log;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads are running.
        threads.emplace_back([&, t] {
            // Holds every thread until all 8 have started, so that their frees really compete.
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            // Each thread also makes and frees blocks of its own in between.
            for (int i = 0; i < kBlocks; ++i) {
                // Thread t starts 97 * t places into the list and wraps around, so it visits each
                // block once but meets the others at different points.
                sysmem_freeptr(blocks[(i + t * 97) % kBlocks]);
                t_ptr own = sysmem_newptr(8 + i % 64);
                sysmem_freeptr(own);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The threads make 32000 frees for 18000 blocks (2000 shared, 16000 of their own), which
    // leaves 14000 reports, or 2000 * 7. The total holds even if a thread's own block lands on a
    // freed address and another thread releases it first.
    EXPECT_EQ(log.lines().size(), size_t{kBlocks} * (kThreads - 1));
}

TEST(SysmemPtr, PageAlignSwitchCanBeTurnedOnAndOff)
{
    // The table is kept for the rest of the process once made: null here unless an earlier
    // test of the process turned the switch on.
    t_hashtab* const before = kiv::platform::page_align_table();
    sysmem_setmempagealign(0);
    EXPECT_EQ(kiv::platform::page_align_table(), before) << "made only when turned on";
    sysmem_setmempagealign(1);
    t_hashtab* table = kiv::platform::page_align_table();
    ASSERT_NE(table, nullptr);
    if (before) {
        EXPECT_EQ(table, before) << "made once";
    }
    EXPECT_EQ(object_classname(table), gensym("hashtab"));
    EXPECT_EQ(table->slotcount, 1023);
    EXPECT_EQ(hashtab_getsize(table), 0);
    sysmem_setmempagealign(1);
    EXPECT_EQ(kiv::platform::page_align_table(), table) << "made once";
    t_ptr p = sysmem_newptr(100);
    EXPECT_EQ(sysmem_ptrsize(p), 100u);
    sysmem_freeptr(p);
    // The switch outlasts the test, so it is turned off for those that follow.
    sysmem_setmempagealign(0);
}

// --- handles ---

class SysmemHandle : public testing::Test {
protected:
    // Frees what make() handed out, so a test must not free those handles itself. Handles it gets
    // directly from sysmem_newhandle or sysmem_newhandleclear are its own to free.
    void TearDown() override
    {
        for (t_handle h : handles_)
            sysmem_freehandle(h);
    }

    t_handle make(const void* bytes, t_atom_long size)
    {
        t_handle h = sysmem_newhandle(size);
        EXPECT_NE(h, nullptr);
        // An empty handle is made with null bytes, which memcpy must not be given.
        if (h && size)
            std::memcpy(*h, bytes, static_cast<size_t>(size));
        handles_.push_back(h);
        return h;
    }

    // Built from the handle's size rather than up to the first zero, so terminators and embedded
    // zeros take part in comparisons.
    static std::string contents(t_handle h) { return std::string(*h, static_cast<size_t>(sysmem_handlesize(h))); }

private:
    std::vector<t_handle> handles_;
};

TEST_F(SysmemHandle, NewHandlesHaveTheirSizeAndClearOnesAreZeroAndUnlocked)
{
    LogCapture log;
    t_handle empty = make(nullptr, 0);
    EXPECT_EQ(sysmem_handlesize(empty), 0);
    // An empty handle still points at a block, unlike sysmem_newptr(0), which gives null.
    EXPECT_NE(*empty, nullptr);

    t_handle clear = sysmem_newhandleclear(300);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(sysmem_handlesize(clear), 300);
    EXPECT_TRUE(all_bytes(*clear, 300, 0));
    // The call returns the state before it, so 0 means that the handle was made unlocked.
    EXPECT_EQ(sysmem_lockhandle(clear, 0), 0);
    sysmem_freehandle(clear);

    EXPECT_EQ(sysmem_handlesize(nullptr), 0);
    sysmem_freehandle(nullptr);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SysmemHandle, ImpossibleSizesAreReportedWithActualAndRequestedSize)
{
    LogCapture log;
    EXPECT_EQ(sysmem_newhandle(-1), nullptr);
    EXPECT_EQ(sysmem_newhandleclear(-5), nullptr);
    // allocsize is the size the handle really has: 0 when none was made, 3 for the existing handle
    // below. The clearing variant logs under the name sysmem_newhandle too.
    EXPECT_EQ(count_logged(log, "sysmem_newhandle: allocsize 0 is not equal to requested size -1\n"), 1u);
    EXPECT_EQ(count_logged(log, "sysmem_newhandle: allocsize 0 is not equal to requested size -5\n"), 1u);

    t_handle h = make("abc", 3);
    EXPECT_EQ(sysmem_resizehandle(h, -2), -1);
    EXPECT_EQ(count_logged(log, "sysmem_resizehandle: allocsize 3 is not equal to requested size -2\n"), 1u);
    EXPECT_EQ(contents(h), "abc");

    // Growing past the largest size fails before any allocation.
    EXPECT_EQ(sysmem_ptrandhand("x", h, INT64_MAX), -1);
    EXPECT_EQ(sysmem_ptrbeforehand("x", h, INT64_MAX), -1);
    EXPECT_EQ(contents(h), "abc");
}

TEST_F(SysmemHandle, LockReturnsThePreviousStateMaskedAndSurvivesResize)
{
    t_handle h = make("abc", 3);
    EXPECT_EQ(sysmem_lockhandle(h, 1), 0);
    EXPECT_EQ(sysmem_lockhandle(h, 1), SYSMEM_HANDLE_LOCKED);
    EXPECT_EQ(sysmem_resizehandle(h, 4096), 0);
    EXPECT_EQ(sysmem_handlesize(h), 4096);
    // Only the old bytes are compared, since growing promises nothing here about the contents of
    // the rest.
    EXPECT_EQ(std::string(*h, 3), "abc");
    EXPECT_EQ(sysmem_lockhandle(h, 0), SYSMEM_HANDLE_LOCKED);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);

    EXPECT_EQ(sysmem_resizehandle(h, 2), 0);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);  // an unlocked handle stays unlocked
    EXPECT_EQ(contents(h), "ab");

    // These two change the same state that sysmem_lockhandle reports.
    sysmem_hlock(h);
    EXPECT_EQ(sysmem_lockhandle(h, 1), SYSMEM_HANDLE_LOCKED);
    sysmem_hunlock(h);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);
    EXPECT_EQ(sysmem_lockhandle(nullptr, 1), 0);
}

TEST_F(SysmemHandle, AppendingTextKeepsOneTerminator)
{
    t_handle h = make(nullptr, 0);
    ASSERT_EQ(sysmem_appendtextptrtohand("abc", h), 0);
    EXPECT_EQ(contents(h), std::string("abc\0", 4));
    // The old terminator is overwritten by the new text: 4 - 1 + 2 + 1 = 6 bytes.
    ASSERT_EQ(sysmem_appendtextptrtohand("de", h), 0);
    EXPECT_EQ(contents(h), std::string("abcde\0", 6));
    ASSERT_EQ(sysmem_appendtextptrtohand("", h), 0);
    EXPECT_EQ(sysmem_handlesize(h), 6);

    // Without a final 0 the text goes after the last byte, with its own terminator.
    t_handle raw = make("xy", 2);
    ASSERT_EQ(sysmem_appendtextptrtohand("z", raw), 0);
    EXPECT_EQ(contents(raw), std::string("xyz\0", 4));

    EXPECT_EQ(sysmem_appendtextptrtohand(nullptr, h), -1);
    EXPECT_EQ(sysmem_appendtextptrtohand("a", nullptr), -1);
    EXPECT_EQ(sysmem_handlesize(h), 6);
}

// Strings built with an explicit length, because a literal alone would end at its first zero.
struct TerminateCase {
    std::string before;
    std::string after;
};

TEST_F(SysmemHandle, NullTerminateAddsAZeroOnlyWhenMissing)
{
    const TerminateCase cases[] = {
        {std::string(), std::string(1, '\0')},
        {"ab", std::string("ab\0", 3)},
        {std::string("ab\0", 3), std::string("ab\0", 3)},
        {std::string("a\0b", 3), std::string("a\0b\0", 4)},
    };
    for (const TerminateCase& c : cases) {
        t_handle h = make(c.before.data(), static_cast<t_atom_long>(c.before.size()));
        // Only the last byte decides: "a\0b" has a zero inside but still gains one at the end,
        // while "ab\0" stays at 3 bytes.
        EXPECT_EQ(sysmem_nullterminatehandle(h), 0);
        EXPECT_EQ(contents(h), c.after) << testing::PrintToString(c.before);
    }
    EXPECT_EQ(sysmem_nullterminatehandle(nullptr), -1);
}

TEST_F(SysmemHandle, PtrAndHandAppendsAndPtrBeforeHandInserts)
{
    t_handle h = make("abc", 3);
    ASSERT_EQ(sysmem_ptrandhand("de", h, 2), 0);
    EXPECT_EQ(contents(h), "abcde");
    ASSERT_EQ(sysmem_ptrbeforehand("XY", h, 2), 0);
    EXPECT_EQ(contents(h), "XYabcde");
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);  // unlocked again after the copy

    t_handle empty = make(nullptr, 0);
    ASSERT_EQ(sysmem_ptrbeforehand("q", empty, 1), 0);
    EXPECT_EQ(contents(empty), "q");

    using Op = t_kiv_err (*)(const void*, t_handle, t_atom_long);
    // Both calls refuse the same arguments, and the check after the loop shows that the refusals
    // changed nothing in h.
    for (Op op : {Op{sysmem_ptrandhand}, Op{sysmem_ptrbeforehand}}) {
        EXPECT_EQ(op(nullptr, h, 2), -1);
        EXPECT_EQ(op("zz", nullptr, 2), -1);
        EXPECT_EQ(op("zz", h, 0), -1);
        EXPECT_EQ(op("zz", h, -1), -1);
    }
    EXPECT_EQ(contents(h), "XYabcde");
}

// Bytes of the handle itself, appended or inserted: the growth may move the bytes, and the
// copy must come from where they are afterwards (AddressSanitizer reports a read of the old).
TEST_F(SysmemHandle, CopiesOfTheHandlesOwnBytesSurviveTheMove)
{
    using Apply = t_kiv_err (*)(t_handle);
    // The lambdas capture nothing, so they convert to the plain function pointer. Each takes its
    // source address from the handle at the time of the call, before any growth.
    const struct {
        const char* name;
        std::string start;
        Apply apply;
        std::string expected;
    } cases[] = {
        {"append text, whole", std::string("abc\0", 4), [](t_handle h) { return sysmem_appendtextptrtohand(*h, h); },
         std::string("abcabc\0", 7)},
        {"append text, tail", std::string("abcd\0", 5),
         [](t_handle h) { return sysmem_appendtextptrtohand(*h + 2, h); }, std::string("abcdcd\0", 7)},
        {"append, whole", "abc", [](t_handle h) { return sysmem_ptrandhand(*h, h, 3); }, "abcabc"},
        {"append, middle", "abcd", [](t_handle h) { return sysmem_ptrandhand(*h + 1, h, 2); }, "abcdbc"},
        {"insert, whole", "abc", [](t_handle h) { return sysmem_ptrbeforehand(*h, h, 3); }, "abcabc"},
        {"insert, middle", "abcd", [](t_handle h) { return sysmem_ptrbeforehand(*h + 1, h, 2); }, "bcabcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t_handle h = make(c.start.data(), static_cast<t_atom_long>(c.start.size()));
        // In "insert, middle" the source "bc" lies inside the bytes that shift by 2 to make room,
        // so it has to be found again at its new place to give "bcabcd". In "append text, tail"
        // the copied "cd" replaces the old terminator: 5 - 1 + 2 + 1 = 7 bytes.
        ASSERT_EQ(c.apply(h), 0);
        EXPECT_EQ(contents(h), c.expected);
    }
}

}  // namespace
