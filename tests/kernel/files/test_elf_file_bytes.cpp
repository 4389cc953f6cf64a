// The on-demand reader of a shared object's bytes: reads across its blocks, at the end of the
// file and past it, and a file that shrinks under it.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "externals/elf_file_bytes.h"

namespace {

using kiv::files::elf::FileBytes;

// The offsets in the cases sit just before, at or after multiples of this size, so they exercise
// block edges only while the reader works in blocks of 64 KiB.
constexpr uint64_t kBlock = 64 * 1024;
// Three whole blocks and 100 bytes more, 196708 in all, so the last block is a partial one.
constexpr uint64_t kFileSize = 3 * kBlock + 100;

// The second term makes the blocks differ. offset * 7 alone repeats every 256 bytes, so each block
// would hold the same bytes and a read from the wrong block would pass. With it, offset 0 gives 0
// and offset 65536 gives 261 & 0xff, which is 5.
char byte_at(uint64_t offset)
{
    return char((offset * 7 + offset / 251) & 0xff);
}

class ElfFileBytes : public ::testing::Test {
protected:
    void SetUp() override
    {
        fd = memfd_create("elf_file_bytes", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string bytes(kFileSize, '\0');
        for (uint64_t i = 0; i < kFileSize; ++i)
            bytes[i] = byte_at(i);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void TearDown() override { ::close(fd); }

    int fd = -1;
};

TEST_F(ElfFileBytes, ReadsWhatLiesWithinTheFileAndNothingPastIt)
{
    struct Case {
        const char* what;
        uint64_t offset;
        uint64_t size;
        bool read;
    };
    // The read across two ends takes the last byte of the first block, all of the second and the
    // first byte of the third. In the last case offset plus size wraps to 3, which a plain
    // comparison of the sum with the file size would accept.
    const Case cases[] = {
        {"the first bytes", 0, 64, true},
        {"across a block's end", kBlock - 3, 8, true},
        {"across two blocks' ends", kBlock - 1, kBlock + 2, true},
        {"as large as a block", kBlock + 17, kBlock, true},
        {"the whole file", 0, kFileSize, true},
        {"the last byte", kFileSize - 1, 1, true},
        {"nothing at the end", kFileSize, 0, true},
        {"one byte past the end", kFileSize - 4, 5, false},
        {"from past the end", kFileSize + 1, 0, false},
        {"a size that wraps around", 8, UINT64_MAX - 4, false},
    };
    FileBytes file(fd, kFileSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused read gets no room at all, which also keeps the wrapping size from being
        // allocated.
        std::string into(c.read ? c.size : 0, '\0');
        ASSERT_EQ(file.read(c.offset, into.data(), c.size), c.read);
        for (uint64_t i = 0; i < into.size(); ++i)
            ASSERT_EQ(into[i], byte_at(c.offset + i)) << "at " << c.offset + i;
    }
    // A request outside the file's size is only refused; it does not mark the file as failed.
    EXPECT_FALSE(file.failed());
}

TEST_F(ElfFileBytes, AFileThatShrankFailsItsReadsPastItsNewEnd)
{
    FileBytes file(fd, kFileSize);
    char first[16];
    ASSERT_TRUE(file.read(0, first, sizeof first));
    ASSERT_EQ(ftruncate(fd, kBlock + 10), 0);
    char c;
    // The first block was kept; the last one is no longer there.
    EXPECT_TRUE(file.read(100, &c, 1));
    EXPECT_FALSE(file.failed());
    // This offset is still within the size given to the reader, so the refusal has to come from
    // the missing bytes, and that does set failed().
    EXPECT_FALSE(file.read(kFileSize - 1, &c, 1));
    EXPECT_TRUE(file.failed());
}

}  // namespace
