// The external's shared object checked against its own size before it is opened: a file cut
// short or with headers pointing past its end would be mapped with pages that do not exist.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "externals/external_internal.h"

namespace kiv::files {

namespace {

// Reads exactly size bytes at offset; false when the file holds fewer.
bool read_at(int fd, void* into, uint64_t size, uint64_t offset)
{
    auto* p = static_cast<char*>(into);
    for (uint64_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, p + done, size - done, off_t(offset + done));
        if (n <= 0)
            return false;
        done += uint64_t(n);
    }
    return true;
}

// Whether offset + size lies within the file, without overflow.
bool within(uint64_t offset, uint64_t size, uint64_t file_size)
{
    return offset <= file_size && size <= file_size - offset;
}

// Whether a table of count entries of entry bytes at offset lies within the file.
bool table_within(uint64_t offset, uint64_t count, uint64_t entry, uint64_t file_size)
{
    return count == 0 || (entry != 0 && count <= file_size / entry && within(offset, count * entry, file_size));
}

const char* check(int fd, uint64_t size)
{
    Elf64_Ehdr eh;
    if (size < sizeof eh || !read_at(fd, &eh, sizeof eh, 0))
        return "shorter than its ELF header";
    if (eh.e_ehsize < sizeof eh)
        return "the ELF header is damaged";
    uint64_t sections = eh.e_shnum;
    uint64_t segments = eh.e_phnum;
    if (eh.e_shoff && eh.e_shentsize != sizeof(Elf64_Shdr))
        return "the section headers are damaged";
    std::vector<Elf64_Shdr> sh;
    if (eh.e_shoff) {
        Elf64_Shdr first;
        if (!within(eh.e_shoff, sizeof first, size) || !read_at(fd, &first, sizeof first, eh.e_shoff))
            return "the section headers lie past the end of the file";
        // Counts too large for the header are kept in the first section header.
        if (sections == 0)
            sections = first.sh_size;
        if (segments == PN_XNUM)
            segments = first.sh_info;
        if (!table_within(eh.e_shoff, sections, sizeof(Elf64_Shdr), size))
            return "the section headers lie past the end of the file";
        sh.resize(size_t(sections));
        if (!read_at(fd, sh.data(), sections * sizeof(Elf64_Shdr), eh.e_shoff))
            return "the section headers cannot be read";
    } else {
        sections = 0;
    }
    if (segments == 0 || eh.e_phentsize != sizeof(Elf64_Phdr) ||
        !table_within(eh.e_phoff, segments, sizeof(Elf64_Phdr), size))
        return "the program headers lie past the end of the file or are damaged";
    std::vector<Elf64_Phdr> ph(static_cast<size_t>(segments));
    if (!read_at(fd, ph.data(), segments * sizeof(Elf64_Phdr), eh.e_phoff))
        return "the program headers cannot be read";
    for (const Elf64_Phdr& p : ph) {
        if (!within(p.p_offset, p.p_filesz, size))
            return "a segment lies past the end of the file";
        if (p.p_type == PT_LOAD && p.p_filesz > p.p_memsz)
            return "a segment is damaged";
    }
    for (const Elf64_Shdr& s : sh)
        if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL && !within(s.sh_offset, s.sh_size, size))
            return "a section lies past the end of the file";
    const uint64_t names = eh.e_shstrndx == SHN_XINDEX && !sh.empty() ? sh[0].sh_link : eh.e_shstrndx;
    if (names != SHN_UNDEF && names >= sections)
        return "the section names are damaged";
    return nullptr;
}

}  // namespace

const char* external_executable_damage(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "it cannot be opened";
    struct stat st;
    const char* why = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ? "it is no file" : check(fd, uint64_t(st.st_size));
    ::close(fd);
    return why;
}

}  // namespace kiv::files
