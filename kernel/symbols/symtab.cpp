// The symbol table: a read-only static table probed first, then dynamic chains that only
// grow at their head. Lookups of existing names take no lock; making a symbol takes
// g_symtab_critical and probes again, so two threads asking for one new name get one symbol.
#include "symbols/symtab.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "symbols/symtab_context.h"
#include "symbols/symtab_words.h"

extern "C" {
t_systhread_mutex g_symtab_critical = nullptr;
}

namespace {

// A dynamic symbol: the public record, then the older cell of the same chain.
struct dyncell {
    symbol sym;
    dyncell* next;
};
static_assert(sizeof(dyncell) == 24, "a dynamic cell is three pointer-size words");

constexpr t_ptr_uint kCellBlockBytes = 3840;
constexpr t_ptr_uint kCellsPerBlock = kCellBlockBytes / sizeof(dyncell);
constexpr t_ptr_uint kNameBlockBytes = 32768;
constexpr t_ptr_uint kDynamicSlots = 32768;  // SYMTAB_DYNAMIC_CHAINS used, the rest stay null
static_assert(kCellsPerBlock == 160);
static_assert(SYMTAB_MAX_NAME + 1 == kNameBlockBytes, "the longest name fills a name block");
static_assert(kiv::symtab::slot_bytes(SYMTAB_MAX_NAME) == kNameBlockBytes, "and its slot");

// Tables; written once by symtab_init before s_ready is published.
symbol** s_mess_sym_stat = nullptr;
symbol** s_mess_sym_estat = nullptr;
dyncell** s_mess_sym_hash = nullptr;
std::atomic<bool> s_ready{false};
std::mutex s_init_mutex;

// Free space of the current cell and name blocks; under g_symtab_critical (or s_init_mutex
// before the tables are published).
dyncell* s_cell_next = nullptr;
dyncell* s_cell_end = nullptr;
char* s_name_next = nullptr;
char* s_name_end = nullptr;

std::atomic<symtab_block_allocator> s_allocator{nullptr};

t_ptr take_block(t_ptr_uint size)
{
    symtab_block_allocator allocator = s_allocator.load(std::memory_order_relaxed);
    return allocator ? allocator(size) : sysmem_newptrclear(size);
}

bool take_cell_block()
{
    auto* block = reinterpret_cast<dyncell*>(take_block(kCellBlockBytes));
    if (!block)
        return false;
    s_cell_next = block;
    s_cell_end = block + kCellsPerBlock;
    return true;
}

bool take_name_block()
{
    char* block = take_block(kNameBlockBytes);
    if (!block)
        return false;
    s_name_next = block;
    s_name_end = block + kNameBlockBytes;
    return true;
}

inline uint64_t char_value(char c)
{
    // Characters are signed; the arithmetic wraps on unsigned 64 bits.
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
}

inline uint64_t hash_name(const char* p)
{
    if (p[0] == 'o' && p[1] == 'b' && p[2] == 'j' && p[3] == ':') {
        size_t length = std::strlen(p);
        if (length >= 17)
            p += length - 16;
    }
    if (*p == '\0')
        return 1;
    uint64_t c = char_value(*p);
    uint64_t h = c * (c + 1);
    for (int i = 0; i < 15 && *++p != '\0'; ++i) {
        c = char_value(*p);
        h = (h + c) * c;
    }
    return h;
}

// The tables' own hash (rawhash is kept for its callers): eight bytes gathered into a word per
// multiply, so the chain of dependent multiplies is an eighth as long. 32 bits.
inline uint64_t table_hash(const char* p)
{
    constexpr uint64_t kMul = kiv::symtab::kHashMul;
    uint64_t h = 0;
    uint64_t w = 0;
    unsigned shift = 0;
    for (unsigned char c; (c = static_cast<unsigned char>(*p)) != 0; ++p) {
        w |= uint64_t{c} << shift;
        shift += 8;
        if (shift == 64) {
            h = (h ^ w) * kMul;
            w = 0;
            shift = 0;
        }
    }
    h = (h ^ w ^ shift) * kMul;
    return h >> 32;
}

// A table position for a 32-bit hash: its share of n, by one multiply.
inline uint64_t scaled(uint64_t h, uint64_t n)
{
    return (h * n) >> 32;
}

// Byte-wise equality; the first 16 bytes inline (most names end there), the rest by strcmp.
inline bool same_name(const char* stored, const char* name)
{
    for (int i = 0; i < 16; ++i) {
        if (stored[i] != name[i])
            return false;
        if (stored[i] == '\0')
            return true;
    }
    return std::strcmp(stored + 16, name + 16) == 0;
}

inline std::atomic_ref<dyncell*> chain_head(uint64_t h)
{
    return std::atomic_ref<dyncell*>(s_mess_sym_hash[scaled(h, SYMTAB_DYNAMIC_CHAINS)]);
}

// Both tables, without a lock; same_static / same_dynamic (stored name) tell a match in each.
// A chain head is read with acquire: a cell is complete before it is published, and its name
// and next never change afterwards.
template <class SameStatic, class SameDynamic>
inline symbol* find_by(uint64_t h, SameStatic same_static, SameDynamic same_dynamic)
{
    symbol** slot = s_mess_sym_stat + scaled(h, SYMTAB_STATIC_SLOTS);
    for (symbol* s; (s = *slot) != nullptr;) {
        if (same_static(s->name))
            return s;
        if (++slot == s_mess_sym_estat)
            slot = s_mess_sym_stat;
    }
    for (dyncell* c = chain_head(h).load(std::memory_order_acquire); c; c = c->next)
        if (same_dynamic(c->sym.name))
            return &c->sym;
    return nullptr;
}

inline symbol* find(const char* name, uint64_t h)
{
    const auto same = [name](const char* stored) { return same_name(stored, name); };
    return find_by(h, same, same);
}

// gensym's lookup: the name read a word at a time, and compared by words with the dynamic
// names, whose slots are whole words (static names are compared byte by byte).
inline symbol* find_text(const kiv::symtab::probe_name& n)
{
    return find_by(
        n.hash, [&n](const char* stored) { return same_name(stored, n.text); },
        [&n](const char* stored) {
            const int m = kiv::symtab::words_match(stored, n);
            return m >= 0 ? m != 0 : same_name(stored, n.text);
        });
}

// Under the table mutex: a new cell for a name of `length` <= SYMTAB_MAX_NAME bytes,
// linked at the head of its chain; null when a block cannot be had.
symbol* make(const char* name, size_t length, uint64_t h)
{
    if (s_cell_next == s_cell_end && !take_cell_block()) {
        cpost("no space for new symbol");
        return nullptr;
    }
    // A slot of whole words, zero after the name: lookups compare it a word at a time.
    const size_t bytes = kiv::symtab::slot_bytes(length);
    if (static_cast<size_t>(s_name_end - s_name_next) < bytes && !take_name_block()) {
        cpost("no space for new string");
        return nullptr;
    }
    char* stored = s_name_next;
    std::memcpy(stored, name, length);
    std::memset(stored + length, 0, bytes - length);
    s_name_next += bytes;

    dyncell* cell = s_cell_next++;
    cell->sym.name = stored;
    cell->sym.binding = nullptr;
    auto head = chain_head(h);
    cell->next = head.load(std::memory_order_relaxed);
    head.store(cell, std::memory_order_release);
    return &cell->sym;
}

// A name of at most SYMTAB_MAX_NAME bytes: found again without a lock (unless the caller
// has just probed for it), else made under the lock.
symbol* intern_hashed(const char* name, size_t length, uint64_t h, bool probed)
{
    if (!probed)
        if (symbol* s = find(name, h))
            return s;
    if (systhread_mutex_newlock(&g_symtab_critical, SYSTHREAD_MUTEX_NORMAL) != 0)
        return nullptr;
    symbol* s = find(name, h);
    if (!s)
        s = make(name, length, h);
    systhread_mutex_unlock(g_symtab_critical);
    return s;
}

symbol* intern(const char* name, size_t length, bool probed)
{
    return intern_hashed(name, length, table_hash(name), probed);
}

// Interns prefix followed by rest_length bytes of rest. The name is put together in a small
// buffer on the stack, or on the heap when long: no frame of the longest name's size.
__attribute__((noinline)) symbol* intern_joined(const char* prefix, size_t prefix_length, const char* rest,
                                                size_t rest_length)
{
    const size_t length = prefix_length + rest_length;
    char small[256];
    std::unique_ptr<char[]> large;
    char* name = small;
    if (length >= sizeof small) {
        large = std::make_unique_for_overwrite<char[]>(length + 1);
        name = large.get();
    }
    std::memcpy(name, prefix, prefix_length);
    std::memcpy(name + prefix_length, rest, rest_length);
    name[length] = '\0';
    return intern(name, length, false);
}

// A text not found as it is (just probed, its hash and length read): cut to the longest name,
// then interned.
__attribute__((noinline)) symbol* intern_text(const kiv::symtab::probe_name& n)
{
    if (n.length <= SYMTAB_MAX_NAME)
        return intern_hashed(n.text, n.length, n.hash, true);
    return intern_joined("", 0, n.text, SYMTAB_MAX_NAME);
}

// «---rest» becomes the three context digits followed by rest (cut to fit the longest name).
__attribute__((noinline)) symbol* intern_in_context(const char* text)
{
    const int number = kiv::symtab::g_context_number.load(std::memory_order_relaxed);
    const char digits[3] = {static_cast<char>('0' + number / 100 % 10), static_cast<char>('0' + number / 10 % 10),
                            static_cast<char>('0' + number % 10)};
    const char* rest = text + 3;
    return intern_joined(digits, 3, rest, strnlen(rest, SYMTAB_MAX_NAME - 3));
}

}  // namespace

extern "C" {

t_atom_ulong rawhash(const char* text)
{
    return hash_name(text);
}

long symtab_init(void)
{
    if (s_ready.load(std::memory_order_acquire))
        return 0;
    std::lock_guard<std::mutex> guard(s_init_mutex);
    if (s_ready.load(std::memory_order_relaxed))
        return 0;
    // A missing name or cell block is taken again by the first new symbol.
    if (!s_name_next && !take_name_block())
        cpost("no space for symtab");
    if (!s_cell_next && !take_cell_block())
        cpost("no space for symtab 2");
    if (!s_mess_sym_hash) {
        s_mess_sym_hash = reinterpret_cast<dyncell**>(take_block(kDynamicSlots * sizeof(dyncell*)));
        if (!s_mess_sym_hash) {
            cpost("no space for symtab 3");
            return KIV_ERR_OUT_OF_MEMORY;
        }
    }
    symbols_init();
    if (!s_mess_sym_stat) {
        auto** table = reinterpret_cast<symbol**>(take_block(SYMTAB_STATIC_SLOTS * sizeof(symbol*)));
        if (!table)
            return KIV_ERR_OUT_OF_MEMORY;
        symbol** end = table + SYMTAB_STATIC_SLOTS;
        for (symbol& cell : st) {
            symbol** slot = table + scaled(table_hash(cell.name), SYMTAB_STATIC_SLOTS);
            while (*slot)
                if (++slot == end)
                    slot = table;
            *slot = &cell;
        }
        s_mess_sym_stat = table;
        s_mess_sym_estat = end;
    }
    s_ready.store(true, std::memory_order_release);
    return 0;
}

KIV_EXPORT symbol* gensym(const char* text)
{
    if (!s_ready.load(std::memory_order_acquire) && symtab_init() != 0)
        return nullptr;
    if (kiv::symtab::g_context_inuse.load(std::memory_order_relaxed) && kiv::symtab::has_context_prefix(text))
        return intern_in_context(text);
    kiv::symtab::probe_name n;
    kiv::symtab::read_name(text, n);
    if (symbol* s = find_text(n))
        return s;
    return intern_text(n);
}

symbol* gensym_find(const char* text)
{
    if (!text || (!s_ready.load(std::memory_order_acquire) && symtab_init() != 0))
        return nullptr;
    std::string name;
    if (kiv::symtab::g_context_inuse.load(std::memory_order_relaxed) && kiv::symtab::has_context_prefix(text)) {
        const int number = kiv::symtab::g_context_number.load(std::memory_order_relaxed);
        name = {static_cast<char>('0' + number / 100 % 10), static_cast<char>('0' + number / 10 % 10),
                static_cast<char>('0' + number % 10)};
        name.append(text + 3, strnlen(text + 3, SYMTAB_MAX_NAME - 3));
    } else {
        name.assign(text, strnlen(text, SYMTAB_MAX_NAME));
    }
    return find(name.c_str(), table_hash(name.c_str()));
}

long symtab_total(void)
{
    long dynamic = 0;
    if (symtab_init() == 0 && systhread_mutex_newlock(&g_symtab_critical, SYSTHREAD_MUTEX_NORMAL) == 0) {
        for (uint64_t i = 0; i < SYMTAB_DYNAMIC_CHAINS; ++i)
            for (dyncell* c = std::atomic_ref<dyncell*>(s_mess_sym_hash[i]).load(std::memory_order_relaxed); c;
                 c = c->next)
                ++dynamic;
        systhread_mutex_unlock(g_symtab_critical);
    }
    // Posted outside the lock: posting may make symbols.
    post("%lld static symbols", static_cast<long long>(symst_count));
    return static_cast<long>(symst_count) + dynamic;
}

void symtab_set_block_allocator(symtab_block_allocator allocator)
{
    s_allocator.store(allocator, std::memory_order_relaxed);
}

}
