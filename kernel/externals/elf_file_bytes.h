// A file's bytes read on demand: each block read once, when a check first needs it, so a large
// shared object costs only the parts its headers and tables occupy.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace kiv::files::elf {

class FileBytes {
public:
    FileBytes(int fd, uint64_t size) : fd_(fd), size_(size) {}

    uint64_t size() const { return size_; }
    // Copies size bytes at offset; false when they do not lie within the file or cannot be read.
    bool read(uint64_t offset, void* into, uint64_t size) const;
    // Whether a read failed on bytes within the file (the file shrank, say).
    bool failed() const { return failed_; }

private:
    static constexpr uint64_t kBlock = 64 * 1024;

    const char* block(uint64_t index) const;
    bool read_direct(uint64_t offset, char* into, uint64_t size) const;

    int fd_;
    uint64_t size_;
    mutable std::unordered_map<uint64_t, std::unique_ptr<char[]>> blocks_;
    mutable bool failed_ = false;
};

}  // namespace kiv::files::elf
