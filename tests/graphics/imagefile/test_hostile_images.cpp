// Damaged, hostile and over-large image files: each gives no image and one console line, in
// bounded time and memory, from bytes and from a file; whole files of each kind still load.
#include <gtest/gtest.h>

#include <boost/crc.hpp>

#include <sys/resource.h>

#include <cctype>
#include <string>
#include <vector>

#include "graphics/support/canvas.h"
#include "graphics/support/console.h"
#include "graphics/support/files.h"
#include "kiv/jgraphics.h"

namespace hostile_images {

using kiv::test::near;
using kiv::test::pixel_of;

// Takes the format as a temporary, and copies the bytes with an explicit size because encoded
// images contain zero bytes.
std::string encoded(const juce::Image& image, juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE(format.writeImageToStream(image, out));
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

juce::Image filled(int width, int height, juce::Colour colour)
{
    // The image starts uncleared, which is fine because the next call fills every pixel.
    juce::Image image(juce::Image::RGB, width, height, false);
    image.clear(image.getBounds(), colour);
    return image;
}

void put_u32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}

std::string png_chunk(const char* type, const std::string& data)
{
    std::string chunk;
    const std::string body = std::string(type, 4) + data;
    boost::crc_32_type crc;
    crc.process_bytes(body.data(), body.size());
    put_u32(chunk, static_cast<uint32_t>(data.size()));
    chunk += body;
    put_u32(chunk, crc.checksum());
    return chunk;
}

// The JPEG with the size in its frame header replaced.
std::string jpeg_claiming(std::string jpeg, int width, int height)
{
    // After the two marker bytes come a two-byte length and one byte of precision, so the height
    // starts at offset 5 and the width at 7, high byte first. For example, 60000 is 0xEA60 and is
    // stored as EA 60. The scan data stays that of the small image.
    const size_t sof = jpeg.find("\xff\xc0");
    EXPECT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xff);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xff);
    return jpeg;
}

// A GIF of the size whose pixels are the colour indices (red, lime, blue, white), coded with 3-bit
// codes: a clear code before every second index keeps the code width. The frame's own size,
// code size byte and the codes can be given to make a damaged file.
struct Gif {
    int width = 2;
    int height = 2;
    // When given, these are written as they are, with no clear or end code added.
    std::vector<int> codes;  // empty: made from the indices
    std::vector<int> indices{0, 1, 2, 3};
    // 0 is a width under test, so it cannot stand for "not given".
    int frame_width = -1;  // -1: the screen's
    // Only the byte in the file changes with this; gif_of packs codes in steps of 3 bits whatever
    // its value.
    int code_size = 2;
    bool interlaced = false;
    // When false, both the empty block that closes the data and the file's trailer are left out.
    bool terminated = true;
};

std::string gif_of(const Gif& g)
{
    std::string out = "GIF89a";
    auto u16 = [&out](int v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    };
    u16(g.width);
    u16(g.height);
    // 0x81 announces a shared palette of 2^(1 + 1) = 4 colours. The explicit lengths here and
    // below keep the zero bytes, at which a plain literal would end.
    out += std::string("\x81\x00\x00", 3);
    out += std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
    out += ',';
    u16(0);
    u16(0);
    u16(g.frame_width >= 0 ? g.frame_width : g.width);
    u16(g.height);
    // 0x40 marks the rows as interlaced; the other bits stay 0, so the frame has no palette of its
    // own.
    out += static_cast<char>(g.interlaced ? 0x40 : 0);
    out += static_cast<char>(g.code_size);
    std::vector<int> codes = g.codes;
    if (codes.empty()) {
        for (size_t i = 0; i < g.indices.size(); ++i) {
            // With code size 2, code 4 clears the table, 5 ends the data and new entries start at
            // 6. The first index after a clear adds no entry and the second adds 6, so the table
            // never reaches 8, where codes would grow to 4 bits. Indices 0, 1, 2, 3 become 4 0 1 4
            // 2 3 5.
            if (i % 2 == 0)
                codes.push_back(4);
            codes.push_back(g.indices[i]);
        }
        codes.push_back(5);
    }
    std::string data;
    int bits = 0;
    int fill = 0;
    for (int c : codes) {
        // Codes fill each byte from its low bits up. Codes 4, 0, 1 give 4 + (0 << 3) + (1 << 6) =
        // 0x44 with 9 bits held: one byte goes out and one bit waits.
        bits |= c << fill;
        fill += 3;
        while (fill >= 8) {
            data += static_cast<char>(bits & 0xff);
            bits >>= 8;
            fill -= 8;
        }
    }
    if (fill > 0)
        data += static_cast<char>(bits & 0xff);
    // GIF data goes in blocks led by a length byte, so a block holds at most 255 bytes.
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    // The zero byte is the empty block that ends the data, and the semicolon ends the file.
    if (g.terminated)
        out += std::string("\x00;", 2);
    return out;
}

// One bad file; kind is the format name expected in the console line, so it must match the
// loader's wording.
struct Case {
    const char* name;
    std::string bytes;
    const char* kind;
};

// Every call builds the list afresh, and tests pick a case by its index, so the order and number
// of cases must come out the same each time.
std::vector<Case> hostile_cases()
{
    const std::string png = encoded(filled(3, 2, juce::Colours::red), juce::PNGImageFormat());
    std::string bad_signature = png;
    // Byte 5 lies after the letters PNG, so the file is still reported as a PNG rather than as
    // something unknown.
    bad_signature[5] = 'x';
    std::string bad_idat_crc = png;
    // The data starts 4 bytes after the type name, so this flips a bit in the third data byte and
    // leaves the stored checksum as it was.
    bad_idat_crc[png.find("IDAT") + 6] ^= 0x40;
    const std::string jpeg = encoded(filled(16, 8, juce::Colours::red), juce::JPEGImageFormat());
    const size_t scan = jpeg.find("\xff\xda");
    std::string bad_table = jpeg;
    // Offset 5 skips the marker, the length and the table's id and reaches the count of one-bit
    // codes. It becomes 127, where at most two can exist.
    bad_table[jpeg.find("\xff\xc4") + 5] = '\x7f';  // more codes of length 1 than there can be
    Gif zero_width;
    zero_width.frame_width = 0;
    Gif wide_codes;
    // GIF codes are at most 12 bits wide, and this size would need 13 from the first code on.
    wide_codes.code_size = 12;
    Gif past_palette;
    past_palette.code_size = 9;
    past_palette.codes = {300, 300, 300, 300};
    Gif cut;
    // The image needs 2 * 4 = 8 pixels, but the data ends properly after two.
    cut.indices = {0, 1};
    cut.height = 4;
    Gif no_blocks_end;
    no_blocks_end.terminated = false;
    // Only three of the four pixels are coded, and neither an end code nor a closing block
    // follows.
    no_blocks_end.codes = {4, 0, 1, 4, 2};
    Gif huge;
    huge.width = 65535;
    huge.height = 65535;
    // The closing PNG chunk has no data and takes 12 bytes (length, type, checksum), so removing
    // 12 leaves the image data whole. The JPEG cuts fall just before the scan marker and 20 bytes
    // from its start.
    return {
        {"PNG with a damaged signature byte", bad_signature, "PNG"},
        {"PNG cut after its image data", png.substr(0, png.size() - 12), "PNG"},
        {"PNG with a damaged image data checksum", bad_idat_crc, "PNG"},
        {"JPEG claiming 60000 by 60000", jpeg_claiming(jpeg, 60000, 60000), "JPEG"},
        {"JPEG claiming 20000 by 20000", jpeg_claiming(jpeg, 20000, 20000), "JPEG"},
        {"JPEG cut in its header", jpeg.substr(0, scan), "JPEG"},
        {"JPEG cut in its scan", jpeg.substr(0, scan + 20), "JPEG"},
        {"JPEG with a damaged Huffman table", bad_table, "JPEG"},
        {"GIF image of width 0", gif_of(zero_width), "GIF"},
        {"GIF codes wider than its tables", gif_of(wide_codes), "GIF"},
        {"GIF colours past its palette", gif_of(past_palette), "GIF"},
        {"GIF data ending before the image", gif_of(cut), "GIF"},
        {"GIF cut in its data", gif_of(no_blocks_end), "GIF"},
        {"GIF of 65535 by 65535", gif_of(huge), "GIF"},
    };
}

// The parameter is an index into hostile_cases(), so each file runs and fails as a test of its
// own.
class HostileImages : public kiv::test::FilesFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(HostileImages, GiveNoImageAndOneLine)
{
    const Case k = hostile_cases()[GetParam()];
    SCOPED_TRACE(k.name);
    {
        // This capture ends with the block, so the lines of the two loads are counted separately.
        kiv::test::ConsoleLines console;
        EXPECT_EQ(jgraphics_image_surface_create_from_filedata(k.bytes.data(), k.bytes.size()), nullptr);
        ASSERT_EQ(console.lines.size(), 1u);
        EXPECT_EQ(console.lines[0], std::string("jgraphics_image_surface_create_from_filedata: damaged or too large ") +
                                        k.kind + " image");
    }
    write_bytes(file("hostile.img"), k.bytes);
    kiv::test::ConsoleLines console;
    EXPECT_EQ(jgraphics_image_surface_create_from_file("hostile.img", path_), nullptr);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_TRUE(console.contains("jgraphics_image_surface_create_from_file: damaged or too large"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileImages, ::testing::Range<size_t>(0, hostile_cases().size()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite. "GIF image of width 0" becomes
                             // GIF_image_of_width_0, so case names must still differ after this
                             // change.
                             std::string name = hostile_cases()[info.param].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A chunk that claims more bytes than the file holds is refused before any buffer for it is
// made: here a text chunk of 1.5 GB in a file of under a hundred bytes.
TEST(HostileImageSizes, ChunkLongerThanTheFileTakesNoMemory)
{
    std::string png = encoded(filled(2, 2, juce::Colours::red), juce::PNGImageFormat());
    // The length field 0x60000000 claims 1,610,612,736 bytes while only three follow. The string
    // is 4 + 4 + 3 = 11 bytes and has no checksum.
    const std::string text("\x60\x00\x00\x00tEXtk\x00v", 11);
    // Offset 33 is just behind the 8-byte signature and the 25-byte header chunk, so the header is
    // read intact first.
    png.insert(33, text);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    kiv::test::ConsoleLines console;
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata(png.data(), png.size()), nullptr);
    EXPECT_EQ(console.lines.size(), 1u);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak of the process and does not fall when memory is freed, so a large
    // buffer that was filled and released would still show. The limit of 256 MB is far below the
    // 1.5 GB claimed.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024);  // kilobytes
}

// Whole files of each kind pass their gate and decode as the toolkit decodes them.
TEST(WholeImages, EachKindLoads)
{
    Gif interlaced;
    interlaced.width = 1;
    interlaced.height = 4;
    interlaced.interlaced = true;
    const struct {
        const char* name;
        std::string bytes;
        int width, height;
        int x, y;
        kiv::test::Rgba colour;
    } cases[] = {
        {"PNG", encoded(filled(3, 2, juce::Colours::blue), juce::PNGImageFormat()), 3, 2, 2, 1, {0, 0, 255, 255}},
        {"JPEG", encoded(filled(16, 8, juce::Colours::red), juce::JPEGImageFormat()), 16, 8, 8, 4, {255, 0, 0, 255}},
        {"GIF", gif_of(Gif{}), 2, 2, 1, 1, {255, 255, 255, 255}},
        // Rows in the order 0, 2, 1, 3 hold red, lime, blue, white.
        {"interlaced GIF", gif_of(interlaced), 1, 4, 0, 1, {0, 0, 255, 255}},
    };
    kiv::test::ConsoleLines console;
    for (const auto& k : cases) {
        t_jsurface* s = jgraphics_image_surface_create_from_filedata(k.bytes.data(), k.bytes.size());
        ASSERT_NE(s, nullptr) << k.name;
        EXPECT_EQ(jgraphics_image_surface_get_width(s), k.width) << k.name;
        EXPECT_EQ(jgraphics_image_surface_get_height(s), k.height) << k.name;
        // The tolerance of 3 leaves room for JPEG loss.
        EXPECT_TRUE(near(pixel_of(s, k.x, k.y), k.colour, 3)) << k.name;
        jgraphics_surface_destroy(s);
    }
    // One capture spans all the loads: a whole file prints nothing.
    EXPECT_TRUE(console.lines.empty());
}

}  // namespace hostile_images
