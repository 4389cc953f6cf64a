// The 64-character text encoding of bytes used by compressed patcher text and binary data in
// dictionaries: bit k of the data is bit k mod 8 of byte k / 8; each character carries six
// bits, lowest first, from the alphabet ".A-Za-z0-9+".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv::text64 {

// The characters of the bytes ((8n + 5) / 6 of them).
std::string encode(const unsigned char* bytes, std::size_t n);

// The value of an alphabet character, or -1.
int value_of(unsigned char c);

// Decodes the characters into n bytes (zero-filled first): bits past n bytes are dropped, a
// short text leaves the rest 0. False at the first character outside the alphabet.
bool decode(std::string_view chars, unsigned char* out, std::size_t n);

// The largest byte count that chars characters can carry, with one byte of slack.
inline std::size_t max_bytes(std::size_t chars)
{
    return chars / 8 * 6 + (chars % 8) * 6 / 8 + 1;
}

}  // namespace kiv::text64
