/*
 * Serves byte ranges of an open file from blocks cached by index, or by direct reads for requests
 * of a block or more. A range outside the file is refused without touching failed_, while a failed
 * read or allocation sets it. The cache changes inside const methods without a lock, so concurrent
 * reads of one object need outside locking.
 */
#include "externals/elf_file_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace kiv::files::elf {

bool FileBytes::read_direct(uint64_t offset, char* into, uint64_t size) const
{
    for (uint64_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd_, into + done, size - done, off_t(offset + done));
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        done += uint64_t(n);
    }
    return true;
}

const char* FileBytes::block(uint64_t index) const
{
    if (const auto it = blocks_.find(index); it != blocks_.end())
        return it->second.get();
    const uint64_t start = index * kBlock;
    // The last block ends with the file: for a size_ of 70000, block 1 starts at 65536 and has
    // 4464 bytes. The range check in read keeps start below size_, so the subtraction can't wrap.
    const uint64_t length = std::min(kBlock, size_ - start);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[length]);
    if (!bytes) {
        failed_ = true;
        return nullptr;
    }
    if (!read_direct(start, bytes.get(), length))
        return nullptr;
    return blocks_.emplace(index, std::move(bytes)).first->second.get();
}

bool FileBytes::read(uint64_t offset, void* into, uint64_t size) const
{
    if (offset > size_ || size > size_ - offset)
        return false;
    char* out = static_cast<char*>(into);
    // A table as large as a block is read once, straight where it goes.
    if (size >= kBlock)
        return read_direct(offset, out, size);
    while (size != 0) {
        // A read may cross blocks: 10 bytes at 65530 take 6 from block 0, then 4 from block 1.
        const char* from = block(offset / kBlock);
        if (!from)
            return false;
        const uint64_t within_block = offset % kBlock;
        const uint64_t n = std::min(size, kBlock - within_block);
        std::memcpy(out, from + within_block, n);
        out += n;
        offset += n;
        size -= n;
    }
    return true;
}

}  // namespace kiv::files::elf
