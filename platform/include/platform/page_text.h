// Text read front to back that hands back the memory of what its reader has passed: a large
// text lives in pages of its own mapping, and the whole pages before a given place are given
// back to the system while the rest is still read.
#pragma once

#include <cstddef>

namespace kiv::platform {

class PageText {
public:
    PageText() = default;
    ~PageText();
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;

    // Room for size bytes and a terminating zero (all zero); false when it cannot be had.
    bool allocate(std::size_t size);
    // Frees the text.
    void reset();
    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Gives back every whole page before offset: the text there reads as zeros afterwards.
    // Places at or before an earlier call's change nothing; a small text keeps its memory.
    void release_before(std::size_t offset);
    // The bytes from the start given back so far.
    std::size_t released() const { return released_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // bytes of the mapping, 0 when the text is a heap block
    std::size_t released_ = 0;
};

}  // namespace kiv::platform
