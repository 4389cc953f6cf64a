/*
 * Keeps a zero-filled text in an anonymous mapping or a calloc block; mapped_ tells which, and so
 * decides between munmap and free in reset and whether release_before acts. allocate drops the
 * earlier text first.
 */
#include "platform/page_text.h"

#include <cstdlib>
#include <unistd.h>

#include <sys/mman.h>

namespace kiv::platform {

namespace {

// Texts below this are heap blocks: a mapping of their own would cost more than it saves.
constexpr std::size_t kMapFrom = 256 * 1024;

std::size_t page_bytes()
{
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

}  // namespace

PageText::~PageText()
{
    reset();
}

bool PageText::allocate(std::size_t size)
{
    reset();
    if (size >= kMapFrom) {
        const std::size_t page = page_bytes();
        // The extra byte is the terminating zero: with 4096-byte pages, size 262144 takes 65
        // pages.
        const std::size_t bytes = (size + 1 + page - 1) / page * page;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        data_ = static_cast<char*>(p);
        mapped_ = bytes;
    } else {
        data_ = static_cast<char*>(std::calloc(size + 1, 1));
        if (!data_)
            return false;
    }
    size_ = size;
    return true;
}

void PageText::reset()
{
    if (mapped_)
        munmap(data_, mapped_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = mapped_ = released_ = 0;
}

void PageText::release_before(std::size_t offset)
{
    if (!mapped_)
        return;
    const std::size_t page = page_bytes();
    // Rounding down keeps the page that holds offset: 10000 gives 8192 with 4096-byte pages.
    const std::size_t end = (offset < size_ ? offset : size_) / page * page;
    if (end <= released_)
        return;
    // The range stays mapped, so reset can still unmap the whole.
    madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

}  // namespace kiv::platform
