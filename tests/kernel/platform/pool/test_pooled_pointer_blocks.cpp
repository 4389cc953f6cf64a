// Pointer blocks made by the pool, in the pool's own program, so the sanitizers see the free
// path take a block's liveness: refused frees leave blocks alone and report them, and of
// several threads freeing one block exactly one releases it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kiv/hashtab.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "platform/small_blocks.h"

namespace {

std::mutex posted_lock;
std::vector<std::string> posted;

std::vector<std::string> take_posted()
{
    std::lock_guard<std::mutex> guard(posted_lock);
    return std::exchange(posted, {});
}

std::string bad_free_text(const void* p)
{
    char text[80];
    std::snprintf(text, sizeof text, "sysmem_freeptr: trying to free bad ptr %p\n", p);
    return text;
}

}  // namespace

// The two kernel calls the pointer blocks make, kept here as this program has no kernel.
extern "C" void cpost(const char* fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> guard(posted_lock);
    posted.emplace_back(text);
}

extern "C" t_hashtab* hashtab_new(t_atom_long)
{
    return nullptr;
}

namespace {

using kiv::platform::BlockPool;

TEST(PooledPointerBlocks, RefusedFreesAreReportedAndLeaveTheBlockAlone)
{
    struct Case {
        const char* name;
        void (*spoil)(t_ptr live, t_ptr& freed);  // sets freed to the pointer to free
    };
    const Case cases[] = {
        {"second free", [](t_ptr live, t_ptr& freed) { sysmem_freeptr(freed = live); }},
        {"overwritten magic",
         [](t_ptr live, t_ptr& freed) {
             reinterpret_cast<uint64_t*>(live - SYSMEM_HEADER_SIZE)[1] = ~SYSMEM_MAGIC;
             freed = live;
         }},
        {"inside a block", [](t_ptr live, t_ptr& freed) { freed = live + SYSMEM_HEADER_SIZE; }},
    };
    for (const Case& c : cases)
        for (t_ptr_uint size : {t_ptr_uint{1}, t_ptr_uint{40}, t_ptr_uint{496}}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << size << " bytes");
            take_posted();
            t_ptr live = sysmem_newptr(size);
            ASSERT_NE(live, nullptr);
            ASSERT_NE(kiv::platform::small_block_at(live - SYSMEM_HEADER_SIZE, BlockPool::pointers), 0u);
            t_ptr freed = nullptr;
            c.spoil(live, freed);
            take_posted();
            sysmem_freeptr(freed);
            EXPECT_EQ(take_posted(), std::vector<std::string>{bad_free_text(freed)});
            // The pool still hands out distinct live blocks of the class.
            t_ptr a = sysmem_newptr(size);
            t_ptr b = sysmem_newptr(size);
            EXPECT_NE(a, b);
            sysmem_freeptr(a);
            sysmem_freeptr(b);
            EXPECT_TRUE(take_posted().empty());
            if (std::strcmp(c.name, "inside a block") == 0)
                sysmem_freeptr(live);
        }
}

TEST(PooledPointerBlocks, OfThreadsFreeingTheSameBlocksOneReleasesEach)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 1000;
    std::vector<t_ptr> blocks;
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(sysmem_newptr(1 + i % 400));
    take_posted();
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < kBlocks; ++i)
                sysmem_freeptr(blocks[(i + t * 97) % kBlocks]);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(take_posted().size(), size_t{kBlocks} * (kThreads - 1));

    // A block released twice would be handed out twice.
    std::vector<t_ptr> again;
    std::set<t_ptr> distinct;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < kBlocks; ++i) {
            again.push_back(sysmem_newptr(1 + i % 400));
            distinct.insert(again.back());
        }
    EXPECT_EQ(distinct.size(), again.size());
    for (t_ptr p : again)
        sysmem_freeptr(p);
    EXPECT_TRUE(take_posted().empty());
}

// Pointers freed long ago into slabs that now serve another class: a free of one that is not
// where a new block begins is refused and reported, and the new blocks are left alone.
TEST(PooledPointerBlocks, StalePointersIntoASlabOfAnotherClassAreRefused)
{
    using kiv::platform::kSlabBytes;
    constexpr t_ptr_uint kOld = 440, kNew = 490;  // classes no other test here uses
    const auto slab_of = [](const void* p) { return reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kSlabBytes - 1}; };
    std::vector<t_ptr> stale;
    std::set<uintptr_t> old_slabs;
    for (size_t i = 0; i < 3 * kSlabBytes / (kOld + SYSMEM_HEADER_SIZE); ++i) {
        stale.push_back(sysmem_newptr(kOld));
        old_slabs.insert(slab_of(stale.back()));
    }
    for (t_ptr p : stale)
        sysmem_freeptr(p);
    std::vector<t_ptr> fresh;
    std::set<uintptr_t> carved_again;
    for (size_t i = 0; i < 8 * kSlabBytes / 512 && carved_again.empty(); ++i) {
        fresh.push_back(sysmem_newptr(kNew));
        std::memset(fresh.back(), 0x3c, kNew);
        if (old_slabs.count(slab_of(fresh.back())))
            carved_again.insert(slab_of(fresh.back()));
    }
    ASSERT_FALSE(carved_again.empty());
    take_posted();
    std::vector<std::string> expected;
    for (t_ptr p : stale) {
        const uintptr_t header = reinterpret_cast<uintptr_t>(p) - SYSMEM_HEADER_SIZE;
        if (carved_again.count(slab_of(p)) && (header & (kSlabBytes - 1)) % 512 != 0) {
            sysmem_freeptr(p);
            expected.push_back(bad_free_text(p));
        }
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(take_posted(), expected);
    for (t_ptr p : fresh) {
        EXPECT_EQ(p[0], 0x3c);
        EXPECT_EQ(p[kNew - 1], 0x3c);
        sysmem_freeptr(p);
    }
    EXPECT_TRUE(take_posted().empty());
}

}  // namespace
