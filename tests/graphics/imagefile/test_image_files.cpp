/*
 * Draws small images in memory, encodes them, and checks what the surface calls make of the bytes
 * when loading from files, memory, Base64 text and resources. What the writers produce is read
 * back, either as raw bytes and chunks or by loading it again. File tests share a folder, named to
 * the calls by path_. Surfaces are released with jgraphics_surface_destroy and returned buffers
 * with sysmem_freeptr. Bad input is expected to give a null surface, -1 or empty outputs, except
 * that Base64 text which holds no usable image gives a 512 by 512 placeholder.
 */
#include <gtest/gtest.h>

#include <boost/crc.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/support/canvas.h"
#include "graphics/support/console.h"
#include "graphics/support/files.h"
#include "kiv/jgraphics.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

using kiv::test::near;
using kiv::test::pixel_of;

// A 3 by 2 image: red, green, blue / white, black, grey.
juce::Image six_colours(juce::Image::PixelFormat format)
{
    // Index i goes to column i % 3 and row i / 3, so the grey, index 5, is at (2, 1). Six
    // different colours reveal swapped rows, columns or channels.
    juce::Image image(format, 3, 2, true);
    const juce::Colour colours[] = {juce::Colours::red,   juce::Colours::lime,  juce::Colours::blue,
                                    juce::Colours::white, juce::Colours::black, juce::Colour(0xff808080)};
    for (int i = 0; i < 6; ++i)
        image.setPixelAt(i % 3, i / 3, colours[i]);
    return image;
}

// The explicit size keeps the zero bytes inside the encoded data.
std::string encoded(const juce::Image& image, juce::ImageFileFormat&& format)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE(format.writeImageToStream(image, out));
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

std::string png_of(const juce::Image& image)
{
    return encoded(image, juce::PNGImageFormat());
}

// The chunks of a PNG file: type and data, each checked against its CRC.
struct Chunk {
    std::string type;
    std::string data;
};

// Walks the file chunk by chunk. A wrong signature or checksum is recorded as a failure but does
// not stop the walk, so the caller still gets the list.
std::vector<Chunk> png_chunks(const std::string& bytes)
{
    std::vector<Chunk> chunks;
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Numbers are stored high byte first. Each char goes through unsigned char, since a signed one
    // of 0x80 or more would spread ones over the higher bytes.
    auto u32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<unsigned char>(bytes[at + 3]);
    };
    // A chunk takes at least 12 bytes, 4 each for length, type and checksum, so the walk stops
    // when fewer are left.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = u32(at);
        boost::crc_32_type crc;
        // The checksum covers the type and the data but not the length field, so it starts at
        // offset 4 and runs 4 + length bytes; the stored value follows right after.
        crc.process_bytes(bytes.data() + at + 4, 4 + length);
        EXPECT_EQ(crc.checksum(), u32(at + 8 + length)) << bytes.substr(at + 4, 4);
        chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
        at += 12 + length;
    }
    return chunks;
}

// Adds a load-back check to the folder fixture, for tests that have just written a file.
class ImageFiles : public kiv::test::FilesFixture {
protected:
    // The file in the folder loads with the colour at (x, y).
    void expect_loads_with(const char* name, int x, int y, kiv::test::Rgba colour, int tolerance)
    {
        t_jsurface* back = jgraphics_image_surface_create_from_file(name, path_);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(back, nullptr) << name;
        EXPECT_TRUE(near(pixel_of(back, x, y), colour, tolerance)) << name;
        jgraphics_surface_destroy(back);
    }
};

TEST_F(ImageFiles, FilesLoadAsArgbSurfacesOrNothing)
{
    // Written without alpha on purpose: loading from a file has to turn it into ARGB, which the
    // format check below verifies.
    write_bytes(file("rgb.png"), png_of(six_colours(juce::Image::RGB)));
    juce::Image red(juce::Image::RGB, 16, 8, false);
    red.clear(red.getBounds(), juce::Colours::red);
    write_bytes(file("photo.jpg"), encoded(red, juce::JPEGImageFormat()));
    write_bytes(file("notes.txt"), "not an image");
    struct Case {
        const char* name;
        short path;
        bool loads;
        int width, height;
    };
    // The last row names a file that exists but gives path 0, so the load depends on the folder
    // and not on the name alone.
    const Case cases[] = {
        {"rgb.png", path_, true, 3, 2},       {"photo.jpg", path_, true, 16, 8}, {"notes.txt", path_, false, 0, 0},
        {"missing.png", path_, false, 0, 0}, {"rgb.png", 0, false, 0, 0},
    };
    kiv::test::ConsoleLines console;
    for (const Case& k : cases) {
        t_jsurface* s = jgraphics_image_surface_create_from_file(k.name, k.path);
        ASSERT_EQ(s != nullptr, k.loads) << k.name;
        if (s == nullptr)
            continue;
        EXPECT_EQ(jgraphics_image_from_surface(s).getFormat(), juce::Image::ARGB) << k.name;
        EXPECT_EQ(jgraphics_image_surface_get_width(s), k.width);
        EXPECT_EQ(jgraphics_image_surface_get_height(s), k.height);
        // Both images are red at (0, 0), so one expectation serves both; the tolerance is for the
        // JPEG.
        EXPECT_TRUE(near(pixel_of(s, 0, 0), {255, 0, 0, 255}, 3)) << k.name;
        jgraphics_surface_destroy(s);
    }
    // A missing file and one that is no image fail without a console line.
    EXPECT_TRUE(console.lines.empty());
    // A collective's file is read from a temporary copy; without the collective there is none.
    EXPECT_EQ(jgraphics_image_surface_create_from_file("rgb.png", 7), nullptr);
    EXPECT_TRUE(console.contains("jgraphics_image_surface_create_from_file: unable to write temp file"));
}

TEST_F(ImageFiles, SharedSurfaceLivesWhileReferencedThenLoadsAgain)
{
    write_bytes(file("icon.png"), png_of(six_colours(juce::Image::ARGB)));
    // Both requests give the same surface, holding one reference each. Destroying a leaves one,
    // asking for c makes two again, and destroying b and c ends it. Each successful request
    // therefore needs its own destroy.
    t_jsurface* a = jgraphics_image_surface_create_referenced("icon.png", path_);
    t_jsurface* b = jgraphics_image_surface_create_referenced("icon.png", path_);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // The file changes on disk: holders keep the surface they have.
    write_bytes(file("icon.png"), png_of(juce::Image(juce::Image::ARGB, 7, 7, true)));
    jgraphics_surface_destroy(a);
    t_jsurface* c = jgraphics_image_surface_create_referenced("icon.png", path_);
    EXPECT_EQ(c, b);
    EXPECT_EQ(jgraphics_image_surface_get_width(c), 3);
    jgraphics_surface_destroy(b);
    jgraphics_surface_destroy(c);
    // All released: the next request reads the file again.
    t_jsurface* d = jgraphics_image_surface_create_referenced("icon.png", path_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(d), 7);
    jgraphics_surface_destroy(d);
    EXPECT_EQ(jgraphics_image_surface_create_referenced("missing.png", path_), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_referenced(nullptr, path_), nullptr);
}

// Bytes in memory keep the format they decode to, here RGB, while the same kind of image loaded
// from a file becomes ARGB.
TEST_F(ImageFiles, FileDataDecodesWithoutConversion)
{
    const std::string png = png_of(six_colours(juce::Image::RGB));
    t_jsurface* s = jgraphics_image_surface_create_from_filedata(png.data(), png.size());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_from_surface(s).getFormat(), juce::Image::RGB);
    EXPECT_TRUE(near(pixel_of(s, 2, 0), {0, 0, 255, 255}, 0));
    jgraphics_surface_destroy(s);
    // Null data, a size of 0 and bytes of no known format all give null.
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata(nullptr, 10), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata(png.data(), 0), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_filedata("garbage", 7), nullptr);
}

TEST_F(ImageFiles, Base64RoundTripAndPlaceholder)
{
    t_jsurface* original = jgraphics_image_surface_create_from_juce_image(six_colours(juce::Image::ARGB));
    char* text = nullptr;
    long length = 0;
    jgraphics_write_image_surface_to_base64(original, 0, &text, &length);
    ASSERT_NE(text, nullptr);
    // The reported length counts the closing zero, so it is one more than strlen; the decoder
    // below is given the length without it.
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(text) + 1);
    EXPECT_EQ(std::strchr(text, '\n'), nullptr);
    t_jsurface* back = jgraphics_image_surface_create_from_base64(text, std::strlen(text));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(back), 3);
    // Tolerance 0 holds because the image passes through PNG, which loses nothing.
    EXPECT_TRUE(near(pixel_of(back, 1, 0), {0, 255, 0, 255}, 0));
    // The writer allocated the text, and the caller has to free it.
    sysmem_freeptr(text);
    jgraphics_surface_destroy(back);

    // Text that decodes to something other than an image, and text that is no Base64.
    for (const char* bad : {"aGVsbG8gd29ybGQ=", "not base64 at all!"}) {
        // Unusable text still gives a surface, which has to be destroyed like any other.
        t_jsurface* s = jgraphics_image_surface_create_from_base64(bad, std::strlen(bad));
        ASSERT_NE(s, nullptr) << bad;
        EXPECT_EQ(jgraphics_image_surface_get_width(s), 512);
        EXPECT_EQ(jgraphics_image_surface_get_height(s), 512);
        EXPECT_TRUE(near(pixel_of(s, 40, 40), {129, 129, 129, 255}, 0));
        jgraphics_surface_destroy(s);
    }
    // Null text or a length of 0 gives null, not the placeholder.
    EXPECT_EQ(jgraphics_image_surface_create_from_base64(nullptr, 4), nullptr);
    EXPECT_EQ(jgraphics_image_surface_create_from_base64("aGVs", 0), nullptr);

    // Missing outputs or surface: nothing happens.
    text = reinterpret_cast<char*>(&length);
    jgraphics_write_image_surface_to_base64(nullptr, 0, &text, &length);
    EXPECT_EQ(text, reinterpret_cast<char*>(&length));
    jgraphics_write_image_surface_to_base64(original, 0, nullptr, &length);
    // An unknown type differs from a missing surface: here the outputs are written, to null and 0,
    // so the marker disappears.
    jgraphics_write_image_surface_to_base64(original, 5, &text, &length);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
    jgraphics_surface_destroy(original);
}

void put_u32(std::string& out, uint32_t v)
{
    // PNG numbers go high byte first: 65536 is written as 00 01 00 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}

// A PNG of the size whose only image data is a short empty block.
std::string png_header_only(uint32_t width, uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // Appends one chunk with a correct checksum, so a file built here can only be refused for its
    // size or its lack of pixels.
    auto chunk = [&png](const char* type, const std::string& data) {
        const std::string body = std::string(type, 4) + data;
        boost::crc_32_type crc;
        crc.process_bytes(body.data(), body.size());
        put_u32(png, static_cast<uint32_t>(data.size()));
        png += body;
        put_u32(png, crc.checksum());
    };
    std::string ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    // 8 bits per channel, colour with alpha, then the default compression and filter and no
    // interlacing. With the two sizes this makes the 13 bytes the header must have.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    // A well-formed compressed stream that unpacks to nothing, so no image of any size can be
    // filled from it.
    chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    chunk("IEND", "");
    return png;
}

TEST_F(ImageFiles, DamagedPngGivesNoImageOrThePlaceholder)
{
    const std::string whole = png_of(six_colours(juce::Image::ARGB));
    std::string bad_crc = whole;
    // The signature, length, type and 13 data bytes take 29 bytes, so index 30 is inside the
    // header's checksum and the sizes themselves stay right.
    bad_crc[30] = static_cast<char>(bad_crc[30] ^ 0x55);
    // 33 bytes are exactly the signature and the header chunk. Cutting 20 from the end removes the
    // 12-byte closing chunk and 8 bytes of what precedes it. The last case asks for 65536 * 65536
    // = 2^32 pixels.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut after the header", whole.substr(0, 33)},
        {"cut in the image data", whole.substr(0, whole.size() - 20)},
        {"header checksum wrong", bad_crc},
        {"too little image data", png_header_only(4, 4)},
        {"larger than a surface", png_header_only(65536, 65536)},
    };
    // Each file goes in three ways: from memory and from disk it gives null, while as Base64 it
    // gives the placeholder.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(jgraphics_image_surface_create_from_filedata(k.bytes.data(), k.bytes.size()), nullptr);
        write_bytes(file("damaged.png"), k.bytes);
        EXPECT_EQ(jgraphics_image_surface_create_from_file("damaged.png", path_), nullptr);
        char* text = nullptr;
        long length = 0;
        ASSERT_EQ(b64_encode_nonl(k.bytes.data(), static_cast<long>(k.bytes.size()), &text, &length), 0);
        t_jsurface* placeholder = jgraphics_image_surface_create_from_base64(text, std::strlen(text));
        sysmem_freeptr(text);
        EXPECT_EQ(jgraphics_image_surface_get_width(placeholder), 512);
        jgraphics_surface_destroy(placeholder);
    }
    // The whole file still loads.
    t_jsurface* s = jgraphics_image_surface_create_from_filedata(whole.data(), whole.size());
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 3);
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFiles, FileDataOfEachTypeAndOfNothing)
{
    t_jsurface* s = jgraphics_image_surface_create_from_juce_image(six_colours(juce::Image::ARGB));
    struct Case {
        t_jsurface* surface;
        long type;
        const char* starts;
    };
    // Type 0 gives PNG and type 1 JPEG. Type 2 and a missing surface give nothing, marked by a
    // null start.
    const Case cases[] = {{s, 0, "\x89PNG"}, {s, 1, "\xff\xd8"}, {s, 2, nullptr}, {nullptr, 0, nullptr}};
    for (const Case& k : cases) {
        // Both outputs start with values the call must replace, so the checks for null and 0
        // cannot pass by accident.
        void* data = reinterpret_cast<void*>(1);
        long size = -1;
        jgraphics_write_image_surface_to_filedata(k.surface, k.type, &data, &size);
        if (k.starts == nullptr) {
            EXPECT_EQ(size, 0) << k.type;
            EXPECT_EQ(data, nullptr) << k.type;
            continue;
        }
        // Stops the test before the comparison below could read past a short or missing buffer.
        ASSERT_GT(size, 8);
        // strlen can measure the expected start because neither prefix holds a zero byte.
        EXPECT_EQ(std::memcmp(data, k.starts, std::strlen(k.starts)), 0) << k.type;
        t_jsurface* back = jgraphics_image_surface_create_from_filedata(data, static_cast<unsigned long>(size));
        EXPECT_EQ(jgraphics_image_surface_get_width(back), 3);
        jgraphics_surface_destroy(back);
        sysmem_freeptr(data);
    }
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFiles, PngRecordsTheDensityForPositiveDpi)
{
    t_jsurface* s = jgraphics_image_surface_create_from_juce_image(six_colours(juce::Image::ARGB));
    struct Case {
        long dpi;
        long expected_ppm;  // 0: no pHYs chunk
    };
    // Density is stored per metre: dpi / 0.0254, rounded to the nearest whole number. 72 gives
    // 2834.65 and so 2835; 144 gives 5669.29 and so 5669. For 0 and negative values the chunk is
    // left out.
    const Case cases[] = {{144, 5669}, {72, 2835}, {300, 11811}, {0, 0}, {-72, 0}};
    for (const Case& k : cases) {
        ASSERT_EQ(jgraphics_image_surface_writepng(s, "out.png", path_, k.dpi), 0) << k.dpi;
        const std::string bytes = read_bytes(file("out.png"));
        const std::vector<Chunk> chunks = png_chunks(bytes);
        // A header, image data and an end chunk are the least a PNG can have; this also makes
        // chunks[1] valid below.
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        int phys = 0;
        for (const Chunk& c : chunks)
            phys += c.type == "pHYs";
        if (k.expected_ppm == 0) {
            EXPECT_EQ(phys, 0) << k.dpi;
        } else {
            // PNG requires the density before the image data; here it has to follow the header
            // directly.
            ASSERT_EQ(chunks[1].type, "pHYs") << k.dpi;
            EXPECT_EQ(phys, 1);
            const auto* d = reinterpret_cast<const unsigned char*>(chunks[1].data.data());
            // The top byte is widened to long first, since shifting a value of 128 or more by 24
            // would not fit an int.
            const long x = (long(d[0]) << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
            const long y = (long(d[4]) << 24) | (d[5] << 16) | (d[6] << 8) | d[7];
            EXPECT_EQ(x, k.expected_ppm);
            EXPECT_EQ(y, k.expected_ppm);
            EXPECT_EQ(d[8], 1);  // metres
        }
        // The extra chunk must not harm the file: it loads again with the grey at (2, 1) exact.
        expect_loads_with("out.png", 2, 1, {128, 128, 128, 255}, 0);
    }
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFiles, JpegIsRgbAtHighestQuality)
{
    // An ARGB surface: the JPEG holds three components.
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 16, 16);
    t_jgraphics* g = jgraphics_create(s);
    // Out of 255 these are 0.2 * 255 = 51, 0.6 * 255 = 153 and 0.4 * 255 = 102, the colour
    // expected when the file is loaded back.
    jgraphics_set_source_rgba(g, 0.2, 0.6, 0.4, 1);
    jgraphics_paint(g);
    jgraphics_destroy(g);
    ASSERT_EQ(jgraphics_image_surface_writejpeg(s, "out.jpg", path_), 0);
    const std::string bytes = read_bytes(file("out.jpg"));
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xff\xd8");
    const size_t sof = bytes.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    // Behind the marker come the length (2), precision (1), height (2) and width (2), which puts
    // the component count at offset 9.
    EXPECT_EQ(bytes[sof + 9], 3);  // components
    // The highest quality quantises by 1 everywhere.
    const size_t dqt = bytes.find("\xff\xdb");
    ASSERT_NE(dqt, std::string::npos);
    // Offset 5 skips the marker, the length and the table's id byte; 64 one-byte divisors follow.
    // Dividing by 1 loses nothing but the rounding.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bytes[dqt + 5 + i], 1) << i;
    expect_loads_with("out.jpg", 8, 8, {51, 153, 102, 255}, 2);
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFiles, WritersWithoutAnImageWriteNothing)
{
    // A surface that exists but wraps a null image; the writers have to treat it like no surface
    // at all.
    t_jsurface* empty = jgraphics_image_surface_create_from_juce_image(juce::Image());
    for (t_jsurface* s : {static_cast<t_jsurface*>(nullptr), empty}) {
        EXPECT_EQ(jgraphics_image_surface_writepng(s, "none.png", path_, 72), -1);
        EXPECT_EQ(jgraphics_image_surface_writejpeg(s, "none.jpg", path_), -1);
        void* data = nullptr;
        // Starts at 5 so that the 0 below must come from the call.
        long size = 5;
        jgraphics_write_image_surface_to_filedata(s, 0, &data, &size);
        EXPECT_EQ(size, 0);
    }
    // A refused write must not leave even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(file("none.png")));
    EXPECT_FALSE(std::filesystem::exists(file("none.jpg")));
    jgraphics_surface_destroy(empty);
}

// A write replaces the file only once it is complete: a failed one leaves the old file whole.
TEST_F(ImageFiles, FailedWriteKeepsTheExistingFile)
{
    t_jsurface* s = jgraphics_image_surface_create_from_juce_image(six_colours(juce::Image::ARGB));
    ASSERT_EQ(jgraphics_image_surface_writepng(s, "kept.png", path_, 0), 0);
    // The function called decides the format, not the extension: the file named .png now holds a
    // JPEG.
    ASSERT_EQ(jgraphics_image_surface_writejpeg(s, "kept.png", path_), 0);  // replaced
    EXPECT_EQ(read_bytes(file("kept.png")).substr(0, 2), "\xff\xd8");

    // A name near the file-name limit: nothing can be written beside it.
    const std::string name = std::string(250, 'k') + ".png";
    write_bytes(file(name), "old contents");
    EXPECT_EQ(jgraphics_image_surface_writepng(s, name.c_str(), path_, 0), -1);
    EXPECT_EQ(jgraphics_image_surface_writejpeg(s, name.c_str(), path_), -1);
    EXPECT_EQ(read_bytes(file(name)), "old contents");
    // Only the two files are left.
    EXPECT_EQ(folder_.names().size(), 2u);
    jgraphics_surface_destroy(s);
}

TEST_F(ImageFiles, FileTypesAndSupportedNames)
{
    short count = 0;
    t_fourcc* types = nullptr;
    // Starts at 9 so that the 0 expected below must have been set by the call.
    char allocated = 9;
    jgraphics_getfiletypes(nullptr, &count, &types, &allocated);
    ASSERT_EQ(count, 34);
    EXPECT_EQ(allocated, 0);
    // A type is four characters packed with the first in the highest byte. Shorter names are
    // filled with spaces, so "MPG " ends in 0x20.
    EXPECT_EQ(types[0], 0x4d6f6f56u);   // MooV
    EXPECT_EQ(types[3], 0x4d504720u);   // "MPG "
    EXPECT_EQ(types[17], 0x4a504547u);  // JPEG
    EXPECT_EQ(types[30], types[7]);     // "FLI " twice
    EXPECT_EQ(types[33], 0x73766720u);  // "svg "

    struct Case {
        const char* name;
        bool supported;
    };
    // Only the last extension counts, in either case: b.JPG passes and g.png.txt does not. A bare
    // "png" has no extension.
    const Case cases[] = {{"a.png", true},  {"b.JPG", true},   {"c.jpeg", true}, {"d.gif", true},
                          {"e.svg", false}, {"f.tiff", false}, {"png", false},   {"g.png.txt", false}};
    for (const Case& k : cases)
        EXPECT_EQ(jgraphics_image_file_supported(k.name) != 0, k.supported) << k.name;
    // A null name counts as unsupported.
    EXPECT_EQ(jgraphics_image_file_supported(nullptr), 0);
}

// Resources of the application are files in its resources folder.
TEST_F(ImageFiles, ResourcesComeFromTheResourcesFolder)
{
    char support[MAX_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(path_getsupportpath(), "", support), 0);
    // The process id keeps test runs going on at the same time from using each other's files,
    // since this folder is shared.
    const std::string stem = "kivtest_resource_" + std::to_string(::getpid());
    const std::string png = std::string(support) + "/" + stem + ".png";
    const std::string bare = std::string(support) + "/" + stem;
    // Two files share the stem: the one with the extension is an image, the bare one holds four
    // letters. What comes back therefore shows which was read.
    write_bytes(png, png_of(six_colours(juce::Image::ARGB)));
    write_bytes(bare, "bare");

    // Only the stem is passed, so a width of 3 means that the .png file was found.
    t_jsurface* s = jgraphics_image_surface_create_from_resource(nullptr, stem.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 3);
    jgraphics_surface_destroy(s);
    EXPECT_EQ(jgraphics_image_surface_create_from_resource(nullptr, "kivtest_no_such_resource"), nullptr);

    // Each extension in turn, then the bare name.
    symbol* exts[] = {gensym("txt"), gensym("png")};
    void* data = nullptr;
    unsigned long size = 0;
    // No .txt file was written, so the search goes on to .png and returns its bytes, which start
    // with the PNG signature.
    EXPECT_EQ(jgraphics_get_resource_data(nullptr, stem.c_str(), 2, exts, &data, &size), 0);
    EXPECT_EQ(std::string(static_cast<char*>(data), 4), "\x89PNG");
    sysmem_freeptr(data);
    data = nullptr;
    // A count of 1 limits the search to "txt"; with no such file, the bare name is read instead.
    EXPECT_EQ(jgraphics_get_resource_data(nullptr, stem.c_str(), 1, exts, &data, &size), 0);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::string(static_cast<char*>(data), 4), "bare");
    sysmem_freeptr(data);
    // Cleared so that the null expected below is not a leftover pointer to freed memory.
    data = nullptr;
    // Finding nothing also returns 0, so a caller has to look at data, not at the return value, to
    // know whether there was a resource.
    EXPECT_EQ(jgraphics_get_resource_data(nullptr, "kivtest_no_such_resource", 2, exts, &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    // These files lie outside the test's own folder, so they are removed by hand.
    std::filesystem::remove(png);
    std::filesystem::remove(bare);
}

}  // namespace
