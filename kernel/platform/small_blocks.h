// Memory for small blocks: size classes of 16 bytes up to 512, served from per-thread free
// lists that refill from one shared list per class, which is fed from 16 KB slabs. A thread's
// list of a class holds at most about 256 KB: beyond that it gives half to the shared list, so
// blocks freed by a thread that did not make them go back to the threads that do. Slabs are
// kept for the life of the process. Sanitizer builds of the kernel use the platform allocator
// directly, so its checks see every block; the pool's own tests keep it in, with free blocks
// poisoned under AddressSanitizer.
#pragma once

#include <cstddef>

namespace kiv::platform {

constexpr size_t kSmallBlockLimit = 512;

// bytes bytes (1 to kSmallBlockLimit), 16-byte aligned, or null.
void* small_block_alloc(size_t bytes);
// Gives back a block of small_block_alloc(bytes), from any thread.
void small_block_free(void* block, size_t bytes);

}  // namespace kiv::platform
