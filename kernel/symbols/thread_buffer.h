// Large per-thread scratch buffers, kept on the heap: made on a thread's first use and freed
// when the thread ends. As static thread-locals they would take room in every thread's stack
// block, and threads with small stacks could not start or would have no stack left.
#pragma once

#include <cstddef>
#include <memory>

namespace kiv::symbols {

// The calling thread's buffer of Size bytes for Tag, zeroed when made.
template <class Tag, std::size_t Size>
char* thread_buffer()
{
    thread_local std::unique_ptr<char[]> buffer;
    if (__builtin_expect(!buffer, 0))
        buffer = std::make_unique<char[]>(Size);
    return buffer.get();
}

}  // namespace kiv::symbols
