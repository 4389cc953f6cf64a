// Names read eight bytes at a time for the symbol table: the table hash and the comparison
// with a stored name without a loop over bytes. A word is read only where its eight bytes lie
// within one page, so bytes past a name's end are read only from a page the name itself is
// in; elsewhere the byte-wise forms are used.
#pragma once

#include <cstdint>

namespace kiv::symtab {

constexpr uint64_t kHashMul = 0x9E3779B97F4A7C15ull;

inline bool word_fits_page(const char* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 8;
}

// Eight bytes at p (within one page; they may run past the end of the object p is in), by one
// plain load that the sanitizers leave alone.
using unaligned_word = uint64_t __attribute__((may_alias, aligned(1)));

__attribute__((no_sanitize("address", "thread"))) inline uint64_t load_word(const char* p)
{
    return *reinterpret_cast<const unaligned_word*>(p);
}

// The bytes of w before its first zero byte, the rest zero; `bytes` is their number (8 for no zero).
inline uint64_t before_zero(uint64_t w, unsigned& bytes)
{
    const uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
    if (!zero) {
        bytes = 8;
        return w;
    }
    bytes = static_cast<unsigned>(__builtin_ctzll(zero)) >> 3;
    return w & ((uint64_t{1} << (bytes * 8)) - 1);
}

// The low `bytes` bytes of w (1 to 8).
inline uint64_t low_bytes(uint64_t w, unsigned bytes)
{
    return bytes >= 8 ? w : w & ((uint64_t{1} << (bytes * 8)) - 1);
}

// A name to look up, read once: its table hash, its length and, for names shorter than 16
// bytes, its first two words with the terminator and zeros after it.
struct probe_name {
    const char* text;
    uint64_t hash;
    size_t length;
    uint64_t head[2];
};

// Reads text into n; false when a word would cross a page (nothing is then known).
// The hash: each full word w gives h = (h ^ w) * kHashMul; the word holding the terminator,
// with its k bytes before it, gives h = (h ^ bytes ^ 8k) * kHashMul; the answer is h >> 32.
inline bool read_name(const char* text, probe_name& n)
{
    n.text = text;
    n.head[0] = n.head[1] = 0;
    uint64_t h = 0;
    for (size_t at = 0;; at += 8) {
        if (!word_fits_page(text + at))
            return false;
        unsigned bytes;
        const uint64_t w = before_zero(load_word(text + at), bytes);
        if (at < 16)
            n.head[at / 8] = w;
        if (bytes < 8) {
            n.hash = ((h ^ w ^ (bytes * 8)) * kHashMul) >> 32;
            n.length = at + bytes;
            return true;
        }
        h = (h ^ w) * kHashMul;
    }
}

// Whether stored (a terminated name) is the probed name, from words alone: 1 or 0, or -1 when
// the words cannot tell (a name of 16 bytes or more, or a stored word crossing a page).
inline int words_match(const char* stored, const probe_name& n)
{
    if (n.length >= 16 || !word_fits_page(stored))
        return -1;
    const uint64_t w0 = load_word(stored);
    if (n.length < 8)
        return low_bytes(w0, static_cast<unsigned>(n.length) + 1) == n.head[0];
    if (w0 != n.head[0])
        return 0;
    if (!word_fits_page(stored + 8))
        return -1;
    return low_bytes(load_word(stored + 8), static_cast<unsigned>(n.length) - 7) == n.head[1];
}

}  // namespace kiv::symtab
