// Large per-thread scratch buffers, kept on the heap: made on a thread's first use and freed
// when the thread ends. As static thread-locals they would take room in every thread's stack
// block, and threads with small stacks could not start or would have no stack left.
#pragma once

#include <cstddef>

namespace kiv::symbols {

// Makes a zeroed buffer of size bytes, stores it in *slot (a thread-local of the calling
// thread) and has it freed, and *slot cleared, when the thread ends. A thread-exit
// destructor that runs after that and asks again gets a new buffer, freed after it.
char* thread_buffer_make(char** slot, std::size_t size);

// The calling thread's buffer of Size bytes for Tag, zeroed when made.
template <class Tag, std::size_t Size>
char* thread_buffer()
{
    // A plain pointer has no destructor of its own: it stays readable while the thread ends.
    thread_local char* buffer = nullptr;
    if (__builtin_expect(buffer != nullptr, 1))
        return buffer;
    return thread_buffer_make(&buffer, Size);
}

}  // namespace kiv::symbols
