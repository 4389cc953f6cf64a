// Damages one entry of a shared object's dynamic section, as a bad copy or a bad disk does.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace kiv::test {

// The bytes with the first dynamic entry of the tag given a new tag and value; "" when the
// file has no such entry.
inline std::string with_dynamic_entry(std::string bytes, int64_t tag, int64_t new_tag, uint64_t new_value)
{
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr p;
        std::memcpy(&p, bytes.data() + eh.e_phoff + i * sizeof p, sizeof p);
        if (p.p_type != PT_DYNAMIC)
            continue;
        for (uint64_t at = p.p_offset; at + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, bytes.data() + at, sizeof d);
            if (d.d_tag != tag)
                continue;
            d.d_tag = new_tag;
            d.d_un.d_val = new_value;
            std::memcpy(bytes.data() + at, &d, sizeof d);
            return bytes;
        }
    }
    return {};
}

// The value of the first dynamic entry of the tag (0 when there is none).
inline uint64_t dynamic_value(const std::string& bytes, int64_t tag)
{
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr p;
        std::memcpy(&p, bytes.data() + eh.e_phoff + i * sizeof p, sizeof p);
        if (p.p_type != PT_DYNAMIC)
            continue;
        for (uint64_t at = p.p_offset; at + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, bytes.data() + at, sizeof d);
            if (d.d_tag == tag)
                return d.d_un.d_val;
        }
    }
    return 0;
}

}  // namespace kiv::test
