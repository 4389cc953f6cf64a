// Compressed patcher text: layout, tolerant decoding, markers, limits and hostile payloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/compressed_text.h"
#include "data/text64.h"
#include "kiv/compression.h"
#include "kiv/sysmem.h"

namespace {

using kiv::compression::kBeginMarker;
using kiv::compression::kEndMarker;

// Owns a handle for the length of a test. The functions under test end their text with a null that
// counts in the handle's size, so text() takes one off; call it only once something has been
// written, as a new handle has size 0.
struct TextHandle {
    t_handle h = sysmem_newhandle(0);
    ~TextHandle() { sysmem_freehandle(h); }
    std::string text() const { return std::string(*h, static_cast<std::size_t>(sysmem_handlesize(h)) - 1); }
};

std::string compressed(const std::string& bytes)
{
    TextHandle out;
    EXPECT_EQ(compression_compressjson(bytes.data(), static_cast<t_atom_long>(bytes.size()), out.h), 0);
    return std::string(*out.h);
}

// Leaves result as it was when decoding fails, so a caller can tell a refusal from an empty text.
t_kiv_err decompress(const std::string& text, std::string& result)
{
    TextHandle out;
    const t_kiv_err err = compression_decompressjson(text.c_str(), static_cast<t_atom_long>(text.size()), out.h);
    if (err == 0)
        result = out.text();
    return err;
}

// The payload lines between the markers.
std::vector<std::string> payload_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t cr; (cr = text.find('\r', at)) != std::string::npos; at = cr + 1)
        lines.push_back(text.substr(at, cr - at));
    // Drops the opening tags and the begin marker in front, and the end marker and the closing
    // tags behind. The text must therefore have at least these four lines.
    return std::vector<std::string>(lines.begin() + 2, lines.end() - 2);
}

// Makes the same pseudo-random text on each run, from a fixed seed and unsigned arithmetic that
// wraps. The remainder 0 to 89 gives characters from the space to 'y', so there are no line ends
// in it, and it compresses badly enough to fill several payload lines.
std::string sample(std::size_t n)
{
    std::string s;
    unsigned v = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        v = v * 1103515245u + 12345u;
        s += static_cast<char>(' ' + (v >> 16) % 90);
    }
    return s;
}

TEST(CompressedText, LayoutLinesOfSixtyEndedByCarriageReturns)
{
    const std::string json = sample(3000);
    const std::string text = compressed(json);
    const std::string head = "<pre><code>\r" + std::string(kBeginMarker) + "\r";
    const std::string tail = std::string(kEndMarker) + "\r</code></pre>\r";
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::vector<std::string> lines = payload_lines(text);
    ASSERT_GT(lines.size(), 2u);
    // The last line is left out, as it holds whatever remains and may be shorter than 60.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 60u) << i;
    EXPECT_LE(lines.back().size(), 60u);
    EXPECT_GT(lines.back().size(), 0u);

    // The payload is the byte count, a dot and the encoded zlib stream (level 9 header).
    std::string payload;
    for (const std::string& l : lines)
        payload += l;
    const std::size_t dot = payload.find('.');
    // This counts the compressed bytes, not the JSON's; the decoder needs it to know how many
    // bytes the characters stand for.
    const std::size_t n = std::stoul(payload.substr(0, dot));
    std::vector<unsigned char> z(n);
    ASSERT_TRUE(kiv::text64::decode(payload.substr(dot + 1), z.data(), n));
    ASSERT_GE(n, 2u);
    // 0x78 stands for deflate with a 32K window, and the top two bits of 0xDA for the strongest
    // compression. Together they make 30938, which is 31 times 998, as a zlib header must be a
    // multiple of 31.
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0xDA);

    std::string back;
    ASSERT_EQ(decompress(text, back), 0);
    EXPECT_EQ(back, json);
}

TEST(CompressedText, EmptyInputGivesOnePayloadLine)
{
    const std::string text = compressed("");
    const std::vector<std::string> lines = payload_lines(text);
    ASSERT_EQ(lines.size(), 1u);
    // The zlib stream of no input takes 8 bytes: 2 of header, 2 for an empty block and 4 of
    // checksum.
    EXPECT_EQ(lines[0].substr(0, 2), "8.");
    // Starts as "x", so the empty result has to come from the decoder.
    std::string back = "x";
    ASSERT_EQ(decompress(text, back), 0);
    EXPECT_EQ(back, "");
}

TEST(CompressedText, DecodingIgnoresLineEndsIndentationAndWrapping)
{
    const std::string json = sample(500);
    const std::string text = compressed(json);
    auto replace_cr = [&](const std::string& with) {
        std::string out;
        for (char c : text)
            out += c == '\r' ? with : std::string(1, c);
        return out;
    };
    std::string rewrapped;
    {
        std::string payload;
        for (const std::string& l : payload_lines(text))
            payload += l;
        rewrapped = std::string(kBeginMarker) + "\n";
        // 17 does not divide 60, so the new breaks fall in other places than the original ones.
        // This variant also lacks the tags around the markers, so decoding cannot depend on them.
        for (std::size_t at = 0; at < payload.size(); at += 17)
            rewrapped += "  " + payload.substr(at, 17) + "\n";
        rewrapped += std::string(kEndMarker) + "\n";
    }
    const std::pair<const char*, std::string> cases[] = {
        {"line feeds", replace_cr("\n")},
        {"carriage return and line feed", replace_cr("\r\n")},
        {"indented", replace_cr("\r    ")},
        {"wrapped at 17 and indented", rewrapped},
    };
    for (const auto& [name, variant] : cases) {
        std::string back;
        ASSERT_EQ(decompress(variant, back), 0) << name;
        EXPECT_EQ(back, json) << name;
    }
}

// A marker with nothing behind it is not recognised, whatever stands in front of it; a single byte
// more is enough. A text that is not recognised is refused with -1 by the decoder as well.
TEST(CompressedText, BeginMarkerMustStartBeforeTheLast38Bytes)
{
    const std::string marker(kBeginMarker);
    struct Case {
        std::string text;
        long recognised;
    };
    const Case cases[] = {
        {"xx" + marker, 0},
        {marker, 0},
        {"xx" + marker + "A", 1},
        {"", 0},
        {"no marker at all in this text, which is long enough", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compression_istextcompressedjson(c.text.c_str(), static_cast<t_atom_long>(c.text.size())),
                  c.recognised)
            << c.text;
        std::string back;
        if (!c.recognised) {
            EXPECT_EQ(decompress(c.text, back), -1) << c.text;
        }
    }
    EXPECT_EQ(compression_istextcompressedjson(nullptr, 100), 0);
}

// With no end marker the decoder takes the last 38 bytes for its place. The test cuts the text at
// the marker and adds 38 other bytes; without them the end of the payload itself would be lost.
TEST(CompressedText, WithoutEndMarkerDecodesUpTo38BytesBeforeTheEnd)
{
    const std::string json = sample(200);
    std::string text = compressed(json);
    text = text.substr(0, text.find(kEndMarker));
    // Stand-in bytes where the end marker was: the payload ends before them.
    text += std::string(38, '.');
    std::string back;
    ASSERT_EQ(decompress(text, back), 0);
    EXPECT_EQ(back, json);
}

// The limit is inclusive and does not count the closing null: 100000 characters fail at 99999 and
// pass at 100000.
TEST(CompressedText, InflatedSizeIsLimited)
{
    const std::string json(100000, 'a');
    const std::string text = compressed(json);
    const t_atom_long length = static_cast<t_atom_long>(text.size());
    TextHandle out;
    sysmem_resizehandle(out.h, 4);
    std::copy_n("old", 4, *out.h);
    EXPECT_EQ(kiv::compression::decompress_marked(text.c_str(), length, out.h, 99999), -1);
    EXPECT_STREQ(*out.h, "old") << "a refused text leaves the handle as it was";
    EXPECT_EQ(kiv::compression::decompress_marked(text.c_str(), length, out.h, 100000), 0);
    EXPECT_EQ(out.text(), json);
}

// Once the begin marker is found, a broken payload is no error: the result is 0 and the text
// empty. The handle must still get its closing null, since text() takes one off the size.
TEST(CompressedText, HostilePayloadCountsDoNotAllocateWhatTheyClaim)
{
    const char* payloads[] = {"4000000000.AAAA", "99999999999999999999999999.AB", ".", "12", "7.++++++++++", "0."};
    for (const char* p : payloads) {
        const std::string text = std::string(kBeginMarker) + p + std::string(kEndMarker);
        std::string back;
        EXPECT_EQ(decompress(text, back), 0) << p;
        EXPECT_TRUE(back.empty()) << p;
    }
}

TEST(CompressedText, HeadlessRoundTripReadsOnlyTheLengthGiven)
{
    const std::string json = sample(1000);
    TextHandle out;
    ASSERT_EQ(compression_compressjson_headless(json.data(), static_cast<t_atom_long>(json.size()), out.h), 0);
    const std::string payload(*out.h);
    EXPECT_EQ(payload.find_first_of("\r\n -<"), std::string::npos);
    TextHandle back;
    ASSERT_EQ(compression_decompressjson_headless(payload.c_str(), static_cast<t_atom_long>(payload.size()), back.h), 0);
    EXPECT_EQ(back.text(), json);
    // Half the length: a truncated stream inflates to less of the text (its beginning, up to
    // the damaged end).
    TextHandle half;
    // The whole payload is still in memory behind the given length, so a decoder that read on to
    // the null would return the full text and fail the size check below.
    ASSERT_EQ(compression_decompressjson_headless(payload.c_str(), static_cast<t_atom_long>(payload.size() / 2), half.h),
              0);
    const std::string part = half.text();
    EXPECT_LT(part.size(), json.size());
    ASSERT_GT(part.size(), 100u);
    EXPECT_EQ(part.substr(0, 100), json.substr(0, 100));
    EXPECT_EQ(compression_decompressjson_headless(nullptr, 4, back.h), -1);
}

}  // namespace
