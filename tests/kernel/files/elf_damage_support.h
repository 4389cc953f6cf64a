// Damages one entry of a shared object's dynamic section, as a bad copy or a bad disk does.
#pragma once

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kiv::test {

template <class T>
T read_at(const std::string& bytes, uint64_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

template <class T>
void write_at(std::string& bytes, uint64_t at, const T& value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The program headers of the file.
inline std::vector<Elf64_Phdr> program_headers(const std::string& bytes)
{
    const auto eh = read_at<Elf64_Ehdr>(bytes, 0);
    std::vector<Elf64_Phdr> out;
    for (unsigned i = 0; i < eh.e_phnum; ++i)
        out.push_back(read_at<Elf64_Phdr>(bytes, eh.e_phoff + i * sizeof(Elf64_Phdr)));
    return out;
}

// The program header of the first segment of the type.
inline Elf64_Phdr segment_of_type(const std::string& bytes, uint32_t type)
{
    for (const Elf64_Phdr& p : program_headers(bytes))
        if (p.p_type == type)
            return p;
    return {};
}

// Where the byte at the address lies in the file (0 when no loaded segment holds it).
inline uint64_t file_offset(const std::string& bytes, uint64_t address)
{
    for (const Elf64_Phdr& p : program_headers(bytes))
        if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz)
            return p.p_offset + (address - p.p_vaddr);
    return 0;
}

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

namespace kiv::test {

// The address at which the loaded file holds the value of its first dynamic entry of the tag.
inline uint64_t dynamic_value_address(const std::string& bytes, int64_t tag)
{
    const Elf64_Phdr p = segment_of_type(bytes, PT_DYNAMIC);
    for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= p.p_filesz; at += sizeof(Elf64_Dyn))
        if (read_at<Elf64_Dyn>(bytes, p.p_offset + at).d_tag == tag)
            return p.p_vaddr + at + offsetof(Elf64_Dyn, d_un);
    return 0;
}

// The bytes with the index-th relocation of the table at the tag's address (DT_RELA, DT_JMPREL)
// set to write kind at offset with the addend; its symbol is kept.
inline std::string with_relocation(std::string bytes, int64_t table_tag, size_t index, uint64_t offset, uint32_t kind,
                                   int64_t addend = 0)
{
    const uint64_t at = file_offset(bytes, dynamic_value(bytes, table_tag)) + index * sizeof(Elf64_Rela);
    auto r = read_at<Elf64_Rela>(bytes, at);
    r.r_offset = offset;
    r.r_info = ELF64_R_INFO(ELF64_R_SYM(r.r_info), kind);
    r.r_addend = addend;
    write_at(bytes, at, r);
    return bytes;
}

// The bytes with the value of each dynamic symbol of the name set to value, and its type to
// type when one is given.
inline std::string with_symbol_value(std::string bytes, const std::string& name, uint64_t value, int type = -1)
{
    const auto eh = read_at<Elf64_Ehdr>(bytes, 0);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const auto symbols = read_at<Elf64_Shdr>(bytes, eh.e_shoff + i * sizeof(Elf64_Shdr));
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        const auto strings = read_at<Elf64_Shdr>(bytes, eh.e_shoff + symbols.sh_link * sizeof(Elf64_Shdr));
        for (uint64_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
             at += sizeof(Elf64_Sym)) {
            auto s = read_at<Elf64_Sym>(bytes, at);
            if (std::string(bytes.data() + strings.sh_offset + s.st_name) != name)
                continue;
            s.st_value = value;
            if (type >= 0)
                s.st_info = ELF64_ST_INFO(ELF64_ST_BIND(s.st_info), unsigned(type));
            write_at(bytes, at, s);
        }
    }
    return bytes;
}

// The bytes with the flags of the first loaded segment (which holds the headers) changed.
inline std::string with_first_segment_flags(std::string bytes, uint32_t flags)
{
    const auto eh = read_at<Elf64_Ehdr>(bytes, 0);
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        const uint64_t at = eh.e_phoff + i * sizeof(Elf64_Phdr);
        auto p = read_at<Elf64_Phdr>(bytes, at);
        if (p.p_type == PT_LOAD) {
            p.p_flags = flags;
            write_at(bytes, at, p);
            break;
        }
    }
    return bytes;
}

// The bytes with the symbol table, its versions and its GNU hash table moved to a segment added
// at the end, the symbols there counted to count, and every one of buckets hash buckets holding
// the one chain through all of them. The section headers are dropped (they no longer tell where
// the tables are), the unused program header of the notes turned into the new segment.
inline std::string with_one_long_hash_chain(std::string bytes, uint32_t count, uint32_t buckets)
{
    auto eh = read_at<Elf64_Ehdr>(bytes, 0);
    uint64_t end = 0;
    int notes = -1;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        const auto p = read_at<Elf64_Phdr>(bytes, eh.e_phoff + i * sizeof(Elf64_Phdr));
        if (p.p_type == PT_LOAD)
            end = std::max<uint64_t>(end, p.p_vaddr + p.p_memsz);
        if (p.p_type == PT_NOTE)
            notes = int(i);
    }
    if (notes < 0)
        return {};
    const uint64_t page = 0x1000;
    const uint64_t offset = (bytes.size() + page - 1) / page * page;
    const uint64_t address = (end + page - 1) / page * page + page;
    // Symbols, then versions, then the hash table: one bloom word of ones, the buckets, the chain.
    std::string table(size_t(count) * sizeof(Elf64_Sym), '\0');
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const auto symbols = read_at<Elf64_Shdr>(bytes, eh.e_shoff + i * sizeof(Elf64_Shdr));
        if (symbols.sh_type == SHT_DYNSYM)
            std::memcpy(table.data(), bytes.data() + symbols.sh_offset,
                        std::min<uint64_t>(symbols.sh_size, table.size()));
    }
    const uint64_t versions = address + table.size();
    table.append(size_t(count) * 2, '\0');
    table.resize((table.size() + 7) / 8 * 8, '\0');
    const uint64_t hash = address + table.size();
    const uint32_t head[4] = {buckets, 1, 1, 6};
    table.append(reinterpret_cast<const char*>(head), sizeof head);
    table.append(8, char(0xff));
    for (uint32_t b = 0; b < buckets; ++b)
        table.append(reinterpret_cast<const char*>(&head[1]), 4);
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t h = i + 1 == count ? 1 : 0;
        table.append(reinterpret_cast<const char*>(&h), 4);
    }
    bytes.resize(size_t(offset), '\0');
    bytes += table;
    Elf64_Phdr p{};
    p.p_type = PT_LOAD;
    p.p_flags = PF_R;
    p.p_offset = offset;
    p.p_vaddr = p.p_paddr = address;
    p.p_filesz = p.p_memsz = table.size();
    p.p_align = page;
    write_at(bytes, eh.e_phoff + unsigned(notes) * sizeof(Elf64_Phdr), p);
    eh.e_shoff = 0;
    eh.e_shnum = 0;
    eh.e_shstrndx = 0;
    write_at(bytes, 0, eh);
    bytes = with_dynamic_entry(bytes, DT_SYMTAB, DT_SYMTAB, address);
    bytes = with_dynamic_entry(bytes, DT_VERSYM, DT_VERSYM, versions);
    return with_dynamic_entry(bytes, DT_GNU_HASH, DT_GNU_HASH, hash);
}

// The bytes with every relocation that names a symbol made one that writes nothing, and the
// PLT's relocations no longer named: relocations that need no symbol table.
inline std::string without_symbol_relocations(std::string bytes)
{
    const uint64_t at = file_offset(bytes, dynamic_value(bytes, DT_RELA));
    const uint64_t count = dynamic_value(bytes, DT_RELASZ) / sizeof(Elf64_Rela);
    for (size_t i = 0; i < count; ++i) {
        auto r = read_at<Elf64_Rela>(bytes, at + i * sizeof(Elf64_Rela));
        if (ELF64_R_SYM(r.r_info) != 0) {
            r.r_info = ELF64_R_INFO(0, R_X86_64_NONE);
            write_at(bytes, at + i * sizeof(Elf64_Rela), r);
        }
    }
    for (const int64_t tag : {DT_JMPREL, DT_PLTRELSZ, DT_PLTREL})
        bytes = with_dynamic_entry(bytes, tag, 0x94, dynamic_value(bytes, tag));
    return bytes;
}

// The index of the first relocation of the kind in the table at the tag's address.
inline size_t relocation_of_kind(const std::string& bytes, int64_t table_tag, int64_t size_tag, uint32_t kind)
{
    const uint64_t at = file_offset(bytes, dynamic_value(bytes, table_tag));
    const uint64_t count = dynamic_value(bytes, size_tag) / sizeof(Elf64_Rela);
    for (size_t i = 0; i < count; ++i)
        if (ELF64_R_TYPE(read_at<Elf64_Rela>(bytes, at + i * sizeof(Elf64_Rela)).r_info) == kind)
            return i;
    return size_t(-1);
}

}  // namespace kiv::test
