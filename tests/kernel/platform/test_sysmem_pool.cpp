// Small pointer blocks share their slabs with no other use of the block pool: a block of
// another pool laid out exactly like a pointer block is still not one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kiv/sysmem.h"
#include "platform/small_blocks.h"
#include "support/log_capture.h"

namespace {

using kiv::platform::BlockPool;

TEST(SysmemPool, LookalikeBlockOfAnotherPoolIsRefusedAndLeftAlone)
{
    kiv::test::LogCapture log;
    auto* other = static_cast<unsigned char*>(kiv::platform::small_block_alloc(48, BlockPool::general));
    ASSERT_NE(other, nullptr);
    const uint64_t head[2] = {32, SYSMEM_MAGIC};
    std::memcpy(other, head, sizeof head);

    t_ptr live = sysmem_newptr(32);  // the pointer pool has slabs of this class too
    ASSERT_NE(live, nullptr);

    void* bad = other + SYSMEM_HEADER_SIZE;
    sysmem_freeptr(bad);
    char text[80];
    std::snprintf(text, sizeof text, "sysmem_freeptr: trying to free bad ptr %p", bad);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind(text, 0), 0u) << log.lines()[0];
    EXPECT_EQ(std::memcmp(other, head, sizeof head), 0) << "left alone";

    log.clear();
    sysmem_freeptr(live);
    EXPECT_TRUE(log.lines().empty());
    kiv::platform::small_block_free(other, 48, BlockPool::general);
}

}  // namespace
