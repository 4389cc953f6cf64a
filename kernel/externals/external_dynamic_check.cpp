// The dynamic section of an external's shared object and the tables it names, checked against
// the loaded segments: every address the loader follows, every table it walks and every
// relocation it writes lies inside them, and every name it reads ends inside the string table.
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "externals/elf_image.h"

namespace kiv::files::elf {

namespace {

// The tags whose value is an address in the image, with the alignment the loader reads them at.
struct AddressTag {
    int64_t tag;
    uint64_t align;
};
constexpr AddressTag kAddressTags[] = {
    {DT_PLTGOT, 8},       {DT_HASH, 4},        {DT_STRTAB, 1},       {DT_SYMTAB, 8},
    {DT_RELA, 8},         {DT_REL, 8},         {DT_INIT, 1},         {DT_FINI, 1},
    {DT_JMPREL, 8},       {DT_INIT_ARRAY, 8},  {DT_FINI_ARRAY, 8},   {DT_PREINIT_ARRAY, 8},
    {DT_GNU_HASH, 8},     {DT_VERSYM, 2},      {DT_VERDEF, 4},       {DT_VERNEED, 4},
    {DT_RELR, 8},
};

// The tables given by an address and a size in bytes.
struct SizedTable {
    int64_t address;
    int64_t size;
};
constexpr SizedTable kSizedTables[] = {
    {DT_STRTAB, DT_STRSZ},           {DT_RELA, DT_RELASZ},           {DT_REL, DT_RELSZ},
    {DT_JMPREL, DT_PLTRELSZ},        {DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
    {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}, {DT_RELR, DT_RELRSZ},
};

// The entries the loader reads without looking whether they are there, once another is.
struct Needs {
    int64_t tag;
    int64_t needed;
};
constexpr Needs kNeeds[] = {
    {DT_RELA, DT_RELASZ},          {DT_RELA, DT_RELAENT},         {DT_RELACOUNT, DT_RELA},
    {DT_REL, DT_RELSZ},            {DT_REL, DT_RELENT},           {DT_RELCOUNT, DT_REL},
    {DT_JMPREL, DT_PLTRELSZ},      {DT_JMPREL, DT_PLTREL},        {DT_PLTREL, DT_JMPREL},
    {DT_PLTREL, DT_PLTRELSZ},      {DT_PLTRELSZ, DT_JMPREL},      {DT_RELR, DT_RELRSZ},
    {DT_RELR, DT_RELRENT},         {DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
    {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}, {DT_STRTAB, DT_STRSZ}, {DT_VERDEF, DT_VERDEFNUM},
    {DT_VERNEED, DT_VERNEEDNUM},  {DT_VERNEED, DT_VERSYM},        {DT_VERDEF, DT_VERSYM},
    // The loader takes the symbol table's address whenever it relocates.
    {DT_RELA, DT_SYMTAB},          {DT_REL, DT_SYMTAB},           {DT_JMPREL, DT_SYMTAB},
};

// The tags whose value is an offset into the string table.
constexpr int64_t kNameTags[] = {DT_NEEDED, DT_SONAME, DT_RPATH, DT_RUNPATH, DT_AUXILIARY, DT_FILTER};

class DynamicCheck {
public:
    explicit DynamicCheck(const ElfImage& image) : image_(image) {}

    const char* run()
    {
        const Elf64_Phdr* dynamic = nullptr;
        for (const Elf64_Phdr& p : image_.segments)
            if (p.p_type == PT_DYNAMIC) {
                if (dynamic)
                    return "it has two dynamic sections";
                dynamic = &p;
            }
        // Without one the loader refuses the file by itself.
        if (!dynamic)
            return nullptr;
        if (const char* why = read_entries(*dynamic))
            return why;
        read_while_relocating_.push_back({dynamic->p_vaddr, dynamic->p_vaddr + dynamic->p_memsz});
        if (const char* why = addresses())
            return why;
        if (const char* why = sections())
            return why;
        if (const char* why = names())
            return why;
        if (const char* why = versions())
            return why;
        if (const char* why = symbols())
            return why;
        return relocations();
    }

private:
    const char* read_entries(const Elf64_Phdr& dynamic)
    {
        if (dynamic.p_vaddr % alignof(Elf64_Dyn) != 0 || dynamic.p_offset % alignof(Elf64_Dyn) != 0)
            return "the dynamic section is misaligned";
        // What the loader reads in memory must be what the file holds there.
        const Elf64_Phdr* load = image_.load_holding(dynamic.p_vaddr, dynamic.p_filesz);
        if (!load || dynamic.p_filesz > dynamic.p_memsz ||
            dynamic.p_vaddr - load->p_vaddr != dynamic.p_offset - load->p_offset)
            return "the dynamic section lies outside the loaded segments";
        for (uint64_t at = 0;; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            if (at + sizeof d > dynamic.p_filesz || !image_.read(dynamic.p_vaddr + at, d))
                return "the dynamic section has no end";
            if (d.d_tag == DT_NULL)
                break;
            // Tags end with the processor's range.
            if (d.d_tag < 0 || d.d_tag > DT_HIPROC)
                return "a dynamic entry is damaged";
            entries_.push_back(d);
            // As the loader reads them: of a tag given twice, the last counts.
            values_[d.d_tag] = d.d_un.d_val;
        }
        return nullptr;
    }

    std::optional<uint64_t> value(int64_t tag) const
    {
        const auto it = values_.find(tag);
        return it == values_.end() ? std::nullopt : std::optional<uint64_t>(it->second);
    }

    const char* addresses()
    {
        for (const Needs& n : kNeeds)
            if (value(n.tag) && !value(n.needed))
                return "the dynamic section lacks an entry";
        for (const Elf64_Dyn& d : entries_)
            for (const AddressTag& t : kAddressTags)
                if (d.d_tag == t.tag && (d.d_un.d_ptr % t.align != 0 || !image_.load_holding(d.d_un.d_ptr, 1)))
                    return "a dynamic entry points outside the loaded segments";
        for (const SizedTable& t : kSizedTables) {
            const std::optional<uint64_t> address = value(t.address);
            const std::optional<uint64_t> size = value(t.size);
            if (address && !image_.load_holding(*address, size.value_or(0)))
                return "a table named by the dynamic section lies outside the loaded segments";
        }
        const struct {
            int64_t tag;
            uint64_t size;
        } entry_sizes[] = {{DT_SYMENT, sizeof(Elf64_Sym)},
                           {DT_RELAENT, sizeof(Elf64_Rela)},
                           {DT_RELENT, sizeof(Elf64_Rel)},
                           {DT_RELRENT, sizeof(Elf64_Relr)}};
        for (const auto& e : entry_sizes)
            if (const std::optional<uint64_t> v = value(e.tag); v && *v != e.size)
                return "the dynamic section gives a wrong entry size";
        // This machine's loader takes relocations with addends only.
        if (const std::optional<uint64_t> kind = value(DT_PLTREL); kind && *kind != DT_RELA)
            return "the dynamic section gives a wrong relocation kind";
        // Code the loader runs lies in an executable segment.
        for (const int64_t tag : {DT_INIT, DT_FINI})
            if (const std::optional<uint64_t> v = value(tag)) {
                const Elf64_Phdr* p = image_.load_holding(*v, 1);
                if (!p || !(p->p_flags & PF_X))
                    return "a dynamic entry points outside the loaded segments";
            }
        return nullptr;
    }

    // With section headers, each table the dynamic section names starts where a loaded section
    // starts, as a linker lays them out. (The entry functions may be any function in the code.)
    const char* sections() const
    {
        if (image_.sections.empty())
            return nullptr;
        for (const Elf64_Dyn& d : entries_) {
            if (d.d_tag == DT_PLTGOT || d.d_tag == DT_INIT || d.d_tag == DT_FINI)
                continue;
            bool address = false;
            for (const AddressTag& t : kAddressTags)
                address = address || d.d_tag == t.tag;
            if (!address)
                continue;
            bool starts = false;
            for (const Elf64_Shdr& s : image_.sections)
                starts = starts || (s.sh_type != SHT_NULL && (s.sh_flags & SHF_ALLOC) && s.sh_addr == d.d_un.d_ptr);
            if (!starts)
                return "a dynamic entry points where no section starts";
        }
        return nullptr;
    }

    // The string table, read once: null when it is missing, empty, not within one readable
    // segment or not ended by a zero byte (then no name lies in it).
    const std::string* strings() const
    {
        if (!strings_read_) {
            strings_read_ = true;
            const std::optional<uint64_t> table = value(DT_STRTAB);
            const uint64_t size = value(DT_STRSZ).value_or(0);
            if (table && size != 0 && size <= image_.file.size()) {
                std::string bytes(size_t(size), '\0');
                if (image_.read(*table, bytes.data(), size) && bytes.back() == '\0')
                    strings_ = std::move(bytes);
            }
        }
        return strings_ ? &*strings_ : nullptr;
    }

    // Whether a zero-terminated name starts at offset in the string table (whose last byte ends
    // the last name).
    bool name_at(uint64_t offset) const
    {
        const std::string* table = strings();
        return table && offset < table->size();
    }

    const char* names() const
    {
        // Every name in the table ends inside it.
        if (value(DT_STRSZ).value_or(0) != 0 && value(DT_STRTAB) && !strings())
            return "the string table is damaged";
        for (const Elf64_Dyn& d : entries_)
            for (const int64_t tag : kNameTags)
                if (d.d_tag == tag && !name_at(d.d_un.d_val))
                    return "a dynamic entry names nothing in the string table";
        return nullptr;
    }

    template <class T>
    bool words(uint64_t address, uint64_t count, std::vector<T>& into) const
    {
        if (count > image_.file.size() / sizeof(T))
            return false;
        into.resize(size_t(count));
        return count == 0 || image_.read(address, into.data(), count * sizeof(T));
    }

    // The symbol table's size, from the plain hash table (whose chains count the symbols) or
    // else as many as fit in its segment; the hash tables, walked as the loader walks them to
    // look a name up; and each symbol a lookup reaches.
    const char* symbols()
    {
        const std::optional<uint64_t> table = value(DT_SYMTAB);
        if (!table)
            return nullptr;
        const Elf64_Phdr* p = image_.load_holding(*table, 1);
        symbol_limit_ = (p->p_vaddr + p->p_memsz - *table) / sizeof(Elf64_Sym);
        constexpr const char* damaged = "the symbol hash table is damaged";
        uint64_t looked_up = 0;  // the symbols a lookup reaches: [0, looked_up)
        if (const std::optional<uint64_t> hash = value(DT_HASH)) {
            std::vector<uint32_t> head;
            std::vector<uint32_t> rest;
            if (!words(*hash, 2, head) || !words(*hash + 8, uint64_t(head[0]) + head[1], rest) ||
                head[1] > symbol_limit_)
                return damaged;
            for (const uint32_t index : rest)
                if (index >= head[1])
                    return damaged;
            // Each symbol lies in one chain, so a chain that reaches a symbol twice never ends.
            std::vector<bool> reached(head[1]);
            for (uint32_t b = 0; b < head[0]; ++b)
                for (uint32_t index = rest[b]; index != STN_UNDEF; index = rest[head[0] + index]) {
                    if (reached[index])
                        return damaged;
                    reached[index] = true;
                }
            symbol_limit_ = looked_up = head[1];
            read_while_relocating_.push_back({*hash, *hash + 8 + 4 * (uint64_t(head[0]) + head[1])});
        }
        if (const std::optional<uint64_t> hash = value(DT_GNU_HASH)) {
            std::vector<uint32_t> head;
            if (!words(*hash, 4, head))
                return damaged;
            const uint32_t buckets = head[0];
            const uint32_t first = head[1];
            const uint32_t blooms = head[2];
            std::vector<uint64_t> bloom;
            std::vector<uint32_t> bucket;
            if (blooms == 0 || (blooms & (blooms - 1)) != 0 || head[3] >= 64 || buckets == 0 ||
                !words(*hash + 16, blooms, bloom) || !words(*hash + 16 + 8 * uint64_t(blooms), buckets, bucket))
                return damaged;
            const uint64_t chains = *hash + 16 + 8 * uint64_t(blooms) + 4 * uint64_t(buckets);
            // Each chain runs from its bucket's first symbol to the next entry whose lowest bit is
            // set. Chains share their ends, so with the starts in order each entry is read once.
            std::sort(bucket.begin(), bucket.end());
            uint64_t chain_end = 0;  // the end entry of the chain walked last (0: none yet)
            for (const uint32_t start : bucket) {
                if (start == 0 || (chain_end != 0 && start <= chain_end))
                    continue;
                if (start < first)
                    return damaged;
                for (uint64_t index = start;; ++index) {
                    uint32_t h;
                    if (index >= symbol_limit_ || !image_.read(chains + 4 * (index - first), h))
                        return damaged;
                    if (h & 1) {
                        chain_end = index;
                        break;
                    }
                }
            }
            if (chain_end != 0)
                looked_up = std::max(looked_up, chain_end + 1);
            const uint64_t chain_words = chain_end >= first ? chain_end + 1 - first : 0;
            read_while_relocating_.push_back({*hash, chains + 4 * chain_words});
        }
        symbols_read_ = looked_up;
        for (uint64_t index = 0; index < looked_up; ++index)
            if (const char* why = symbol_damage(index))
                return why;
        return entry_functions();
    }

    // Whether the name at offset in the string table is the given one.
    bool name_is(uint64_t offset, std::string_view wanted) const
    {
        const uint64_t table = value(DT_STRTAB).value_or(0);
        for (uint64_t i = 0; i <= wanted.size(); ++i) {
            char c;
            if (!image_.read(table + offset + i, c) || c != (i < wanted.size() ? wanted[i] : '\0'))
                return false;
        }
        return true;
    }

    // The functions a lookup of the name finds among the symbols: defined, global or weak, and
    // not at 0, which the loader takes for no definition but in thread data.
    std::vector<Elf64_Sym> definitions(std::string_view name) const
    {
        std::vector<Elf64_Sym> found;
        for (uint64_t index = 0; index < symbols_read_; ++index) {
            Elf64_Sym s;
            image_.read(*value(DT_SYMTAB) + index * sizeof s, s);
            const unsigned binding = ELF64_ST_BIND(s.st_info);
            const bool has_value = s.st_value != 0 || ELF64_ST_TYPE(s.st_info) == STT_TLS;
            if (s.st_shndx != SHN_UNDEF && has_value && binding != STB_LOCAL && name_is(s.st_name, name))
                found.push_back(s);
        }
        return found;
    }

    // Whether the code at address lies in an executable segment, past the headers, and in an
    // executable section when the file lists its sections.
    bool in_code(uint64_t address) const
    {
        const Elf64_Phdr* p = image_.load_holding(address, 1);
        if (!p || !(p->p_flags & PF_X))
            return false;
        const uint64_t offset = p->p_offset + (address - p->p_vaddr);
        const Elf64_Ehdr& eh = image_.header;
        if (offset < eh.e_ehsize ||
            (offset >= eh.e_phoff && offset - eh.e_phoff < image_.segments.size() * sizeof(Elf64_Phdr)))
            return false;
        if (image_.sections.empty())
            return true;
        for (const Elf64_Shdr& s : image_.sections)
            if ((s.sh_flags & SHF_ALLOC) && (s.sh_flags & SHF_EXECINSTR) && s.sh_type != SHT_NOBITS &&
                address >= s.sh_addr && address - s.sh_addr < s.sh_size)
                return true;
        return false;
    }

    // The entry function the bundle load calls, ext_main or else main, lies in the code. (An
    // indirect one is what its resolver, checked with the symbols, answers; a lookup of thread
    // data answers the data of the calling thread.)
    const char* entry_functions() const
    {
        std::vector<Elf64_Sym> entries = definitions("ext_main");
        if (entries.empty())
            entries = definitions("main");
        for (const Elf64_Sym& s : entries) {
            const unsigned type = ELF64_ST_TYPE(s.st_info);
            if (type == STT_TLS ||
                (type != STT_GNU_IFUNC && (s.st_shndx >= SHN_LORESERVE || !in_code(s.st_value))))
                return "its entry function lies outside the code";
        }
        return nullptr;
    }

    // What the loader reads of one symbol: its name, the resolver of an indirect function,
    // and its version index.
    const char* symbol_damage(uint64_t index) const
    {
        Elf64_Sym s;
        if (index >= symbol_limit_ || !image_.read(*value(DT_SYMTAB) + index * sizeof s, s))
            return "a symbol lies outside the symbol table";
        if (s.st_name != 0 && s.st_name >= value(DT_STRSZ).value_or(0))
            return "a symbol's name lies outside the string table";
        const unsigned type = ELF64_ST_TYPE(s.st_info);
        // What a symbol defined here names lies in what the file loads.
        if (s.st_shndx != SHN_UNDEF && s.st_shndx != SHN_ABS && s.st_shndx < SHN_LORESERVE &&
            (type == STT_FUNC || type == STT_OBJECT) && !image_.load_holding(s.st_value, std::max<uint64_t>(s.st_size, 1)))
            return "a symbol points outside the loaded segments";
        if (type == STT_GNU_IFUNC && s.st_shndx != SHN_UNDEF) {
            const Elf64_Phdr* code = image_.load_holding(s.st_value, 1);
            if (!code || !(code->p_flags & PF_X))
                return "a symbol points outside the loaded segments";
        }
        if (const std::optional<uint64_t> versym = value(DT_VERSYM)) {
            uint16_t version = 0;
            // 0 and 1 are the local and the global version.
            if (!image_.read(*versym + 2 * index, version) || (version & 0x7fff) > std::max<uint32_t>(versions_, 1))
                return "the symbol versions are damaged";
        }
        return nullptr;
    }

    // The version definitions and needs, walked as the loader walks them (each list to the
    // entry whose link to the next is 0), each need naming a library the file needs.
    const char* versions()
    {
        constexpr const char* damaged = "the symbol versions are damaged";
        if (const std::optional<uint64_t> table = value(DT_VERDEF)) {
            for (uint64_t at = *table;;) {
                Elf64_Verdef d;
                if (!image_.read(at, d))
                    return damaged;
                for (uint64_t aux = at + d.vd_aux, k = 0; k < d.vd_cnt; ++k) {
                    Elf64_Verdaux a;
                    if (!image_.read(aux, a) || !name_at(a.vda_name))
                        return damaged;
                    if (a.vda_next == 0)
                        break;
                    aux += a.vda_next;
                }
                versions_ = std::max<uint32_t>(versions_, d.vd_ndx & 0x7fff);
                if (d.vd_next == 0)
                    break;
                at += d.vd_next;
            }
        }
        if (const std::optional<uint64_t> table = value(DT_VERNEED)) {
            for (uint64_t at = *table;;) {
                Elf64_Verneed d;
                if (!image_.read(at, d) || !needed(d.vn_file))
                    return damaged;
                for (uint64_t aux = at + d.vn_aux;;) {
                    Elf64_Vernaux a;
                    if (!image_.read(aux, a) || !name_at(a.vna_name))
                        return damaged;
                    versions_ = std::max<uint32_t>(versions_, a.vna_other & 0x7fff);
                    if (a.vna_next == 0)
                        break;
                    aux += a.vna_next;
                }
                if (d.vn_next == 0)
                    break;
                at += d.vn_next;
            }
        }
        return nullptr;
    }

    // The name at offset in the string table ("" when there is none there).
    std::string name(uint64_t offset) const
    {
        return name_at(offset) ? std::string(strings()->c_str() + offset) : std::string();
    }

    // Whether the name at offset is that of a library the file needs.
    bool needed(uint64_t offset) const
    {
        if (!name_at(offset))
            return false;
        if (!needed_names_) {
            needed_names_.emplace();
            for (const Elf64_Dyn& d : entries_)
                if (d.d_tag == DT_NEEDED && name_at(d.d_un.d_val))
                    needed_names_->insert(name(d.d_un.d_val));
        }
        return needed_names_->count(name(offset)) != 0;
    }

    // How many bytes one relocation kind writes: none for a kind that writes nothing, a word
    // for the kinds the loader refuses. (Linkers place words at any byte in packed data, so
    // no alignment is asked.)
    static uint64_t written_by(uint32_t kind)
    {
        switch (kind) {
        case R_X86_64_NONE:
            return 0;
        case R_X86_64_32:
        case R_X86_64_PC32:
        case R_X86_64_SIZE32:
            return 4;
        case R_X86_64_TLSDESC:
            return 16;
        default:
            return 8;
        }
    }

    // One place a relocation writes.
    struct Write {
        uint64_t address;
        uint32_t kind;
        uint64_t symbol;
    };

    // Whether a relocation may write size bytes at address: all in one writable segment, or in
    // any when the file asks the loader to make its code writable for its relocations, and in
    // nothing the loader reads while it relocates.
    bool written_inside(uint64_t address, uint64_t size) const
    {
        if (size == 0)
            return true;
        const Elf64_Phdr* p = image_.load_holding(address, size);
        const bool text_relocations = value(DT_TEXTREL) || (value(DT_FLAGS).value_or(0) & DF_TEXTREL);
        if (!p || !((p->p_flags & PF_W) || text_relocations))
            return false;
        // The first range ending after the address is the only one it can meet: they are merged.
        const auto next = std::upper_bound(read_while_relocating_.begin(), read_while_relocating_.end(), address,
                                           [](uint64_t a, const Range& r) { return a < r.end; });
        return next == read_while_relocating_.end() || address + size <= next->start;
    }

    template <class Rel>
    const char* relocation_table(int64_t address_tag, int64_t size_tag, int64_t relative_count_tag = DT_NULL)
    {
        const std::optional<uint64_t> address = value(address_tag);
        if (!address)
            return nullptr;
        const uint64_t size = value(size_tag).value_or(0);
        if (size % sizeof(Rel) != 0)
            return "a relocation table is damaged";
        std::vector<Rel> table;
        if (!words(*address, size / sizeof(Rel), table))
            return "a relocation table lies outside the loaded segments";
        read_while_relocating_.push_back({*address, *address + size});
        // The loader takes the first so many entries as relative without looking.
        if (const std::optional<uint64_t> relative = value(relative_count_tag); relative_count_tag != DT_NULL && relative) {
            if (*relative > table.size())
                return "a relocation table is damaged";
            for (uint64_t i = 0; i < *relative; ++i)
                if (ELF64_R_TYPE(table[size_t(i)].r_info) != R_X86_64_RELATIVE)
                    return "a relocation table is damaged";
        }
        writes_.reserve(writes_.size() + table.size());
        for (const Rel& r : table) {
            const uint32_t kind = uint32_t(ELF64_R_TYPE(r.r_info));
            const uint64_t symbol = ELF64_R_SYM(r.r_info);
            writes_.push_back({r.r_offset, kind, symbol});
            // This machine's loader applies relocations with addends only.
            if constexpr (std::is_same_v<Rel, Elf64_Rela>) {
                // An indirect one calls the resolver at its addend while relocating.
                if (kind == R_X86_64_IRELATIVE) {
                    const Elf64_Phdr* code = image_.load_holding(uint64_t(r.r_addend), 1);
                    if (!code || !(code->p_flags & PF_X))
                        return "a relocation's resolver lies outside the code";
                }
                if (written_by(kind) != 0 && in_constructor_table(r.r_offset)) {
                    if (kind == R_X86_64_RELATIVE)
                        relocated_[r.r_offset] = uint64_t(r.r_addend);
                    else
                        relocated_[r.r_offset] = std::nullopt;
                }
            }
            if (symbol == 0)
                continue;
            if (!value(DT_SYMTAB))
                return "a relocation names no symbol";
            if (const char* why = symbol_damage(symbol))
                return why;
            symbols_read_ = std::max(symbols_read_, symbol + 1);
        }
        return nullptr;
    }

    bool in_constructor_table(uint64_t address) const
    {
        for (const SizedTable& t : {kSizedTables[4], kSizedTables[5], kSizedTables[6]})
            if (const std::optional<uint64_t> table = value(t.address);
                table && address >= *table && address - *table < value(t.size).value_or(0))
                return true;
        return false;
    }

    // What the loader reads while it relocates, as sorted ranges without overlap: the dynamic
    // section, the relocation tables, the strings, the symbols it reaches, their versions and
    // the hash tables it looks them up in.
    void merge_read_while_relocating()
    {
        std::vector<Range>& ranges = read_while_relocating_;
        if (const std::optional<uint64_t> table = value(DT_STRTAB))
            ranges.push_back({*table, *table + value(DT_STRSZ).value_or(0)});
        if (const std::optional<uint64_t> table = value(DT_SYMTAB))
            ranges.push_back({*table, *table + symbols_read_ * sizeof(Elf64_Sym)});
        if (const std::optional<uint64_t> table = value(DT_VERSYM))
            ranges.push_back({*table, *table + symbols_read_ * sizeof(Elf64_Half)});
        std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
        std::vector<Range> merged;
        for (const Range& r : ranges) {
            if (r.end <= r.start)
                continue;
            if (!merged.empty() && r.start <= merged.back().end)
                merged.back().end = std::max(merged.back().end, r.end);
            else
                merged.push_back(r);
        }
        ranges = std::move(merged);
    }

    const char* relocation_targets() const
    {
        for (const Write& w : writes_) {
            uint64_t size = written_by(w.kind);
            // A copy writes as many bytes as its symbol has.
            if (w.kind == R_X86_64_COPY) {
                Elf64_Sym s{};
                image_.read(*value(DT_SYMTAB) + w.symbol * sizeof s, s);
                size = std::max<uint64_t>(s.st_size, 1);
            }
            if (!written_inside(w.address, size))
                return "a relocation writes outside the loaded segments";
            if (splits_constructor_entry(w.address, size))
                return "a relocation writes part of a constructor or destructor";
        }
        return nullptr;
    }

    // Whether size bytes at address meet a constructor or destructor table other than as one
    // whole entry, leaving the function the loader calls unknown.
    bool splits_constructor_entry(uint64_t address, uint64_t size) const
    {
        if (size == 0)
            return false;
        for (const SizedTable& t : {kSizedTables[4], kSizedTables[5], kSizedTables[6]}) {
            const std::optional<uint64_t> table = value(t.address);
            if (!table)
                continue;
            const uint64_t table_size = value(t.size).value_or(0);
            const bool meets = address < *table + table_size && *table < address + size;
            const bool whole_entry = address >= *table && (address - *table) % 8 == 0 && size == 8;
            if (meets && !whole_entry)
                return true;
        }
        return false;
    }

    const char* relocations()
    {
        if (const char* why = relocation_table<Elf64_Rela>(DT_RELA, DT_RELASZ, DT_RELACOUNT))
            return why;
        if (const char* why = relocation_table<Elf64_Rel>(DT_REL, DT_RELSZ, DT_RELCOUNT))
            return why;
        const bool plt_rel = value(DT_PLTREL) == std::optional<uint64_t>(DT_REL);
        const char* why = plt_rel ? relocation_table<Elf64_Rel>(DT_JMPREL, DT_PLTRELSZ)
                                  : relocation_table<Elf64_Rela>(DT_JMPREL, DT_PLTRELSZ);
        if (why)
            return why;
        if (const std::optional<uint64_t> table = value(DT_RELR))
            read_while_relocating_.push_back({*table, *table + value(DT_RELRSZ).value_or(0)});
        merge_read_while_relocating();
        if (const char* why_target = relocation_targets())
            return why_target;
        if (const char* why_relr = relative_relocations())
            return why_relr;
        return constructors();
    }

    // The functions the loader calls from the constructor and destructor arrays lie in code, as
    // a relative relocation sets them: to its own addend, or (a packed one) to what the file holds.
    // An entry no relocation sets holds an address the loader does not move: no function here.
    const char* constructors() const
    {
        for (const SizedTable& t : {kSizedTables[4], kSizedTables[5], kSizedTables[6]}) {
            const std::optional<uint64_t> address = value(t.address);
            if (!address)
                continue;
            // Each entry is called: a table cannot hold more entries than the file has bytes.
            if (value(t.size).value_or(0) > image_.file.size())
                return "a constructor or destructor table is larger than the file";
            for (uint64_t at = *address; at + 8 <= *address + value(t.size).value_or(0); at += 8) {
                const auto it = relocated_.find(at);
                if (it == relocated_.end())
                    return "a constructor or destructor is not relocated";
                if (!it->second)
                    continue;  // set from a symbol
                const uint64_t target = *it->second;
                // The loader calls every entry, a null one too.
                const Elf64_Phdr* code = target == 0 ? nullptr : image_.load_holding(target, 1);
                if (!code || !(code->p_flags & PF_X))
                    return "a constructor or destructor lies outside the code";
            }
        }
        return nullptr;
    }

    // A packed relative relocation of 8 bytes at address; the loader applies them before the others.
    const char* relative_relocation(uint64_t address)
    {
        if (!written_inside(address, 8))
            return "a relocation writes outside the loaded segments";
        if (splits_constructor_entry(address, 8))
            return "a relocation writes part of a constructor or destructor";
        if (in_constructor_table(address)) {
            uint64_t held = 0;  // so in the zero-filled part
            image_.read(address, held);
            relocated_.try_emplace(address, held);
        }
        return nullptr;
    }

    // The packed relative relocations: an address, then bitmaps of the words after it.
    const char* relative_relocations()
    {
        const std::optional<uint64_t> address = value(DT_RELR);
        if (!address)
            return nullptr;
        const uint64_t size = value(DT_RELRSZ).value_or(0);
        if (size % sizeof(Elf64_Relr) != 0)
            return "a relocation table is damaged";
        std::vector<Elf64_Relr> table;
        if (!words(*address, size / sizeof(Elf64_Relr), table))
            return "a relocation table lies outside the loaded segments";
        // Before the first address the loader's bitmaps mark words from address 0 of the
        // process, not of the file.
        std::optional<uint64_t> next;
        for (const Elf64_Relr entry : table) {
            if ((entry & 1) == 0) {
                if (const char* why = relative_relocation(entry))
                    return why;
                next = entry + 8;
                continue;
            }
            if (!next)
                return "a relocation table is damaged";
            for (uint64_t bits = entry >> 1, at = *next; bits; bits >>= 1, at += 8)
                if (bits & 1)
                    if (const char* why = relative_relocation(at))
                        return why;
            *next += 63 * 8;
        }
        return nullptr;
    }

    struct Range {
        uint64_t start;
        uint64_t end;
    };

    const ElfImage& image_;
    std::vector<Elf64_Dyn> entries_;
    std::map<int64_t, uint64_t> values_;
    uint64_t symbol_limit_ = 0;  // the symbol table's size
    // The places relocations write: the value a relative one sets, or none for a symbol's.
    std::map<uint64_t, std::optional<uint64_t>> relocated_;
    uint32_t versions_ = 0;  // the highest version index the version tables define
    uint64_t symbols_read_ = 0;  // the symbols a lookup or a relocation reaches: [0, symbols_read_)
    std::vector<Write> writes_;  // what the relocation tables write, in their order
    std::vector<Range> read_while_relocating_;
    mutable bool strings_read_ = false;
    mutable std::optional<std::string> strings_;  // the string table, once read
    mutable std::optional<std::unordered_set<std::string>> needed_names_;  // the libraries needed
};

}  // namespace

const char* dynamic_damage(const ElfImage& image)
{
    return DynamicCheck(image).run();
}

}  // namespace kiv::files::elf
