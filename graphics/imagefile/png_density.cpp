/*
 * Adds a density to PNG bytes that are already encoded, without encoding again. The caller
 * converts dots per inch to pixels per metre first, then passes the result to the insertion, which
 * checks the start of the data, builds a 21-byte chunk and splices it in at offset 33. The chunks
 * behind it only move along.
 */
#include "imagefile/png_density.h"

#include <cmath>
#include <cstring>

#include <boost/crc.hpp>

namespace kiv::graphics {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, then IHDR: length, type, 13 bytes of data, CRC.
constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;

// PNG stores integers with the high byte first; the shifts give that order on any host.
void put_u32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

long pixels_per_metre(double dpi)
{
    // For example, 72 dpi gives 2834.65, which rounds to 2835.
    return std::lround(dpi * 39.3700787);
}

bool insert_png_density(juce::MemoryBlock& png, long ppm)
{
    const auto* bytes = static_cast<const unsigned char*>(png.getData());
    if (png.getSize() < kAfterHeader || std::memcmp(bytes, kSignature, 8) != 0 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0 || bytes[8] != 0 || bytes[9] != 0 || bytes[10] != 0 || bytes[11] != 13)
        return false;
    // Length 9; type; x and y pixels per unit; unit 1 (metre); CRC of type and data.
    unsigned char chunk[4 + 4 + 9 + 4];
    put_u32(chunk, 9);
    std::memcpy(chunk + 4, "pHYs", 4);
    put_u32(chunk + 8, static_cast<uint32_t>(ppm));
    put_u32(chunk + 12, static_cast<uint32_t>(ppm));
    chunk[16] = 1;
    boost::crc_32_type crc;
    crc.process_bytes(chunk + 4, 4 + 9);
    put_u32(chunk + 17, crc.checksum());
    png.insert(chunk, sizeof chunk, kAfterHeader);
    return true;
}

}  // namespace kiv::graphics
