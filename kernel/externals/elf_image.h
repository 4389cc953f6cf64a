// A shared object's file, read where the checks look, its program headers checked, and the
// memory image its loaded segments would make, for the checks made before the system loader
// sees the file.
#pragma once

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "externals/elf_file_bytes.h"

namespace kiv::files::elf {

// Whether offset + size lies within total, without overflow.
inline bool within(uint64_t offset, uint64_t size, uint64_t total)
{
    return offset <= total && size <= total - offset;
}

struct ElfImage {
    explicit ElfImage(FileBytes bytes) : file(std::move(bytes)) {}

    FileBytes file;
    Elf64_Ehdr header{};
    std::vector<Elf64_Phdr> segments;  // every program header
    std::vector<Elf64_Phdr> loads;     // the loaded segments, in address order
    std::vector<Elf64_Shdr> sections;  // the section headers (none when the file has none)

    // The loaded segment holding size bytes at address (all in its memory size), or null.
    const Elf64_Phdr* load_holding(uint64_t address, uint64_t size) const
    {
        // The last segment starting at or before the address: they do not overlap.
        const auto after = std::upper_bound(loads.begin(), loads.end(), address,
                                            [](uint64_t a, const Elf64_Phdr& p) { return a < p.p_vaddr; });
        if (after == loads.begin())
            return nullptr;
        const Elf64_Phdr& p = *(after - 1);
        return within(address - p.p_vaddr, size, p.p_memsz) ? &p : nullptr;
    }
    // The size bytes at address as the loaded segments lay them out; false when they do not lie
    // in one readable segment's bytes from the file.
    bool read(uint64_t address, void* into, uint64_t size) const
    {
        const Elf64_Phdr* p = load_holding(address, size);
        if (!p || !(p->p_flags & PF_R) || !within(address - p->p_vaddr, size, p->p_filesz))
            return false;
        return file.read(p->p_offset + (address - p->p_vaddr), into, size);
    }
    template <class T>
    bool read(uint64_t address, T& into) const
    {
        return read(address, &into, sizeof into);
    }
};

// Null when the dynamic section and the tables it names are consistent with the loaded
// segments; otherwise what is wrong, for the console.
const char* dynamic_damage(const ElfImage& image);

}  // namespace kiv::files::elf
