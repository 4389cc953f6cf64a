// The external's shared object checked before it is opened: a file cut short, or with headers,
// segments or dynamic entries pointing past its end or outside what it loads, would make the
// system loader read or write memory that does not exist.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "externals/elf_image.h"
#include "externals/external_internal.h"

namespace kiv::files {

namespace {

using elf::ElfImage;
using elf::within;

constexpr uint64_t kLargestExternal = uint64_t(1) << 30;

// Whether a table of count entries of entry bytes at offset lies within the file.
bool table_within(uint64_t offset, uint64_t count, uint64_t entry, uint64_t file_size)
{
    return count == 0 || (entry != 0 && count <= file_size / entry && within(offset, count * entry, file_size));
}

bool power_of_two_or_none(uint64_t align)
{
    return (align & (align - 1)) == 0;
}

// The loaded segments: aligned as they claim, in address order without overlap.
const char* loads_damage(ElfImage& image)
{
    for (const Elf64_Phdr& p : image.segments) {
        if (p.p_type != PT_LOAD)
            continue;
        if (p.p_filesz > p.p_memsz || !power_of_two_or_none(p.p_align) ||
            (p.p_align > 1 && p.p_vaddr % p.p_align != p.p_offset % p.p_align) || p.p_vaddr + p.p_memsz < p.p_vaddr)
            return "a segment is damaged";
        if (!image.loads.empty()) {
            const Elf64_Phdr& before = image.loads.back();
            if (p.p_vaddr < before.p_vaddr + before.p_memsz)
                return "the segments are out of order or overlap";
        }
        image.loads.push_back(p);
    }
    if (image.loads.empty())
        return "it loads no segment";
    return nullptr;
}

// The segments the loader reads from memory lie inside the loaded ones.
const char* placed_segments_damage(const ElfImage& image)
{
    for (const Elf64_Phdr& p : image.segments) {
        uint64_t size = p.p_memsz;
        switch (p.p_type) {
        case PT_TLS:  // its zero-filled part takes no room in the image
            if (p.p_filesz > p.p_memsz || !power_of_two_or_none(p.p_align))
                return "a segment is damaged";
            size = p.p_filesz;
            break;
        case PT_DYNAMIC:
        case PT_NOTE:
        case PT_GNU_PROPERTY:
        case PT_GNU_EH_FRAME:
            break;
        default:
            continue;
        }
        if (size && !image.load_holding(p.p_vaddr, size))
            return "a segment lies outside the loaded segments";
    }
    // The part made read-only after relocation lies in one loaded segment, up to the end of its
    // last page.
    for (const Elf64_Phdr& p : image.segments) {
        if (p.p_type != PT_GNU_RELRO || p.p_memsz == 0)
            continue;
        bool inside = false;
        for (const Elf64_Phdr& load : image.loads) {
            const uint64_t page = std::max<uint64_t>(load.p_align, 4096);
            const uint64_t end = (load.p_vaddr + load.p_memsz + page - 1) / page * page;
            inside = inside || (p.p_vaddr >= load.p_vaddr && within(p.p_vaddr - load.p_vaddr, p.p_memsz, end - load.p_vaddr));
        }
        if (!inside)
            return "a segment lies outside the loaded segments";
    }
    return nullptr;
}

const char* check_headers_and_tables(ElfImage& image)
{
    const uint64_t size = image.file.size();
    Elf64_Ehdr& eh = image.header;
    if (eh.e_ehsize < sizeof eh || eh.e_ident[EI_VERSION] != EV_CURRENT)
        return "the ELF header is damaged";
    uint64_t sections = eh.e_shnum;
    uint64_t segments = eh.e_phnum;
    if (eh.e_shoff && eh.e_shentsize != sizeof(Elf64_Shdr))
        return "the section headers are damaged";
    std::vector<Elf64_Shdr>& sh = image.sections;
    if (eh.e_shoff) {
        Elf64_Shdr first;
        if (!image.file.read(eh.e_shoff, &first, sizeof first))
            return "the section headers lie past the end of the file";
        // Counts too large for the header are kept in the first section header.
        if (sections == 0)
            sections = first.sh_size;
        if (segments == PN_XNUM)
            segments = first.sh_info;
        if (!table_within(eh.e_shoff, sections, sizeof(Elf64_Shdr), size))
            return "the section headers lie past the end of the file";
        sh.resize(size_t(sections));
        if (sections != 0 && !image.file.read(eh.e_shoff, sh.data(), sections * sizeof(Elf64_Shdr)))
            return "it cannot be read";
    } else {
        sections = 0;
    }
    if (segments == 0 || eh.e_phentsize != sizeof(Elf64_Phdr) ||
        !table_within(eh.e_phoff, segments, sizeof(Elf64_Phdr), size))
        return "the program headers lie past the end of the file or are damaged";
    if (eh.e_phoff % alignof(Elf64_Phdr) != 0)
        return "the program headers are misaligned";
    image.segments.resize(static_cast<size_t>(segments));
    if (!image.file.read(eh.e_phoff, image.segments.data(), segments * sizeof(Elf64_Phdr)))
        return "it cannot be read";
    for (const Elf64_Phdr& p : image.segments)
        if (!within(p.p_offset, p.p_filesz, size))
            return "a segment lies past the end of the file";
    for (const Elf64_Shdr& s : sh)
        if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL && !within(s.sh_offset, s.sh_size, size))
            return "a section lies past the end of the file";
    const uint64_t names = eh.e_shstrndx == SHN_XINDEX && !sh.empty() ? sh[0].sh_link : eh.e_shstrndx;
    if (names != SHN_UNDEF && names >= sections)
        return "the section names are damaged";
    if (const char* why = loads_damage(image))
        return why;
    if (const char* why = placed_segments_damage(image))
        return why;
    return elf::dynamic_damage(image);
}

const char* check(int fd, uint64_t size)
{
    // The file is read only where the checks look; one that claims more than an external can
    // be (a sparse file, say) is no external.
    ElfImage image(elf::FileBytes(fd, size));
    if (size < sizeof image.header)
        return "shorter than its ELF header";
    if (size > kLargestExternal)
        return "larger than an external can be";
    if (!image.file.read(0, &image.header, sizeof image.header))
        return "it cannot be read";
    const char* why = check_headers_and_tables(image);
    // A part that could not be read (the file shrank under the check) is no damage it shows.
    return image.file.failed() ? "it cannot be read" : why;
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
