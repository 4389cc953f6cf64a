// Per-thread buffers: freed by the thread-exit hook that also runs thread-local destructors,
// which takes hooks added while it runs (a destructor that makes a buffer again).
#include "symbols/thread_buffer.h"

#include <cxxabi.h>

extern "C" void* __dso_handle;

namespace kiv::symbols {

namespace {

void release(void* slot)
{
    char** buffer = static_cast<char**>(slot);
    delete[] *buffer;
    *buffer = nullptr;
}

}  // namespace

char* thread_buffer_make(char** slot, std::size_t size)
{
    char* buffer = new char[size]();
    *slot = buffer;
    // Without the hook (no memory for it) the buffer stays until the process ends.
    __cxxabiv1::__cxa_thread_atexit(&release, slot, &__dso_handle);
    return buffer;
}

}  // namespace kiv::symbols
