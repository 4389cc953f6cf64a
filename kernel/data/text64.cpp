/*
 * Packs bytes into six-bit characters and unpacks them again through one alphabet string, from
 * which the compiler builds the reverse table that decode and value_of share. Both directions work
 * out each character's place from its bit position alone, so nothing carries over from one
 * character to the next.
 */
#include "data/text64.h"

#include <array>
#include <cstring>

namespace kiv::text64 {

namespace {

constexpr char kAlphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

constexpr std::array<signed char, 256> make_table()
{
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return t;
}

constexpr std::array<signed char, 256> kTable = make_table();

}  // namespace

int value_of(unsigned char c)
{
    return kTable[c];
}

std::string encode(const unsigned char* bytes, std::size_t n)
{
    // Rounds up to whole characters: 1 byte gives 2, 3 bytes give 4.
    const std::size_t count = (8 * n + 5) / 6;
    std::string out(count, '.');
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t bit = 6 * i;
        const std::size_t byte = bit / 8;
        unsigned v = bytes[byte];
        // Character 1 starts at bit 6: two bits from byte 0, four from byte 1.
        if (byte + 1 < n)
            v |= static_cast<unsigned>(bytes[byte + 1]) << 8;
        out[i] = kAlphabet[(v >> (bit % 8)) & 0x3F];
    }
    return out;
}

bool decode(std::string_view chars, unsigned char* out, std::size_t n)
{
    if (n > 0)
        std::memset(out, 0, n);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const int v = kTable[static_cast<unsigned char>(chars[i])];
        if (v < 0)
            return false;
        const std::size_t bit = 6 * i;
        const std::size_t byte = bit / 8;
        // Goes on instead of stopping, so a bad character past the n bytes still fails the call.
        if (byte >= n)
            continue;
        const unsigned shifted = static_cast<unsigned>(v) << (bit % 8);
        out[byte] = static_cast<unsigned char>(out[byte] | (shifted & 0xFF));
        if (byte + 1 < n)
            out[byte + 1] = static_cast<unsigned char>(out[byte + 1] | (shifted >> 8));
    }
    return true;
}

}  // namespace kiv::text64
