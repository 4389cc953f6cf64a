// Names read eight bytes at a time for the symbol table: the table hash and the comparison
// with a stored name without a loop over bytes. Only the bytes of a name and its terminator
// are read from a caller's text; stored names are kept in slots of whole words whose bytes
// after the terminator are zero, so a stored name is read a word at a time within its slot.
#pragma once

#include <cstdint>
#include <cstring>

namespace kiv::symtab {

constexpr uint64_t kHashMul = 0x9E3779B97F4A7C15ull;

// Bytes a stored name of `length` bytes takes: its terminator, rounded up to whole words.
constexpr size_t slot_bytes(size_t length)
{
    return (length + 8) & ~size_t{7};
}

inline uint64_t load_word(const char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The k bytes at p (0 to 7) in the low bytes of a word, the rest zero; no other byte is read.
inline uint64_t load_short(const char* p, size_t k)
{
    if (k >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + k - 4, 4);
        return lo | (uint64_t{hi} << ((k - 4) * 8));
    }
    if (k >= 2) {
        uint16_t lo, hi;
        std::memcpy(&lo, p, 2);
        std::memcpy(&hi, p + k - 2, 2);
        return lo | (uint64_t{hi} << ((k - 2) * 8));
    }
    return k ? static_cast<unsigned char>(*p) : 0;
}

// A name to look up, read once: its table hash, its length and, for names shorter than 16
// bytes, its first two words with zeros after the last byte.
struct probe_name {
    const char* text;
    uint64_t hash;
    size_t length;
    uint64_t head[2];
};

// Reads text into n. The hash: each full word w gives h = (h ^ w) * kHashMul; the last k bytes
// (0 to 7) as a word give h = (h ^ bytes ^ 8k) * kHashMul; the answer is h >> 32.
inline void read_name(const char* text, probe_name& n)
{
    const size_t length = std::strlen(text);
    n.text = text;
    n.length = length;
    n.head[0] = n.head[1] = 0;
    uint64_t h = 0;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        const uint64_t w = load_word(text + at);
        if (at < 16)
            n.head[at / 8] = w;
        h = (h ^ w) * kHashMul;
    }
    const size_t k = length - at;
    uint64_t w = 0;
    if (k && length >= 8)
        w = load_word(text + length - 8) >> ((8 - k) * 8);  // the word ending at the last byte
    else if (k)
        w = load_short(text, k);
    if (at < 16)
        n.head[at / 8] = w;
    n.hash = ((h ^ w ^ (k * 8)) * kHashMul) >> 32;
}

// Whether a stored name (in a slot of slot_bytes) is the probed name, from words alone: 1 or
// 0, or -1 when the words cannot tell (a name of 16 bytes or more). A second word is read only
// when the first shows the stored name is at least 8 bytes long.
inline int words_match(const char* stored, const probe_name& n)
{
    if (n.length >= 16)
        return -1;
    if (load_word(stored) != n.head[0])
        return 0;
    return n.length < 8 || load_word(stored + 8) == n.head[1];
}

}  // namespace kiv::symtab
