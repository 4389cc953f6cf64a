// Chunk walking over AIFF and WAV files.
#include "formats/chunk_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kiv::audio {

namespace {

constexpr int64_t kChunkScanMaxBody = 1 << 24;  // larger INST, MARK or clm chunks are not kept
// The least bytes of a marker (identifier, position, an empty name and its pad) and of a comment
// (time stamp, marker, text length).
constexpr int64_t kAiffMinEntryBytes = 8;

uint32_t tag(const char* t)
{
    return juce::ByteOrder::bigEndianInt(t);
}

void put16(unsigned char* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

void put32(unsigned char* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Calls visit(id, body start, body length) for each chunk after the 12-byte file header until
// visit returns false or the file ends; lengths are read with the given byte order.
template <class Visit>
void walk_chunks(juce::InputStream& in, bool bigEndian, Visit visit)
{
    int64_t pos = 12;
    const int64_t total = in.getTotalLength();
    while (total < 0 || pos + 8 <= total) {
        if (!in.setPosition(pos))
            return;
        const uint32_t id = static_cast<uint32_t>(in.readIntBigEndian());
        const uint32_t len = static_cast<uint32_t>(bigEndian ? in.readIntBigEndian() : in.readInt());
        if (in.isExhausted() && in.getPosition() < pos + 8)
            return;
        if (!visit(id, pos + 8, static_cast<int64_t>(len)))
            return;
        pos += 8 + static_cast<int64_t>(len) + (len & 1);
    }
}

std::vector<unsigned char> read_body(juce::InputStream& in, int64_t at, int64_t len, size_t atLeast)
{
    in.setPosition(at);
    const juce::int64 remaining = in.getNumBytesRemaining();
    juce::int64 want = std::min(len, kChunkScanMaxBody);
    if (remaining >= 0)
        want = std::min(want, remaining);
    const auto kept = static_cast<size_t>(std::max<juce::int64>(want, 0));
    std::vector<unsigned char> body(std::max(kept, atLeast), 0);
    const int got = in.read(body.data(), static_cast<int>(kept));
    body.resize(std::max(static_cast<size_t>(std::max(got, 0)), atLeast));
    return body;
}

std::vector<unsigned char> instrument_block(const std::vector<unsigned char>& body, uint32_t len)
{
    std::vector<unsigned char> block(28, 0);
    std::memcpy(block.data(), "INST", 4);
    put32(block.data() + 4, len);
    std::memcpy(block.data() + 8, body.data(), 6);
    for (int i = 0; i < 7; ++i) {
        const unsigned char* b = body.data() + 6 + 2 * i;
        put16(block.data() + 14 + 2 * i, static_cast<uint16_t>((b[0] << 8) | b[1]));
    }
    return block;
}

// The body with its numbers turned into host order; the walk stops at the body's end.
std::vector<unsigned char> marker_block(std::vector<unsigned char> body, uint32_t len)
{
    std::vector<unsigned char> block(8);
    std::memcpy(block.data(), "MARK", 4);
    put32(block.data() + 4, len);
    if (body.size() >= 2) {
        const size_t count = (static_cast<size_t>(body[0]) << 8) | body[1];
        put16(body.data(), static_cast<uint16_t>(count));
        size_t at = 2;
        for (size_t m = 0; m < count && at + 7 <= body.size(); ++m) {
            unsigned char* p = body.data() + at;
            put16(p, static_cast<uint16_t>((p[0] << 8) | p[1]));
            put32(p + 2, (static_cast<uint32_t>(p[2]) << 24) | (static_cast<uint32_t>(p[3]) << 16) |
                             (static_cast<uint32_t>(p[4]) << 8) | p[5]);
            const size_t name = p[6];
            at += 6 + ((name + 2) & ~static_cast<size_t>(1));
        }
    }
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

// JUCE reads a "cate" chunk's tags from its body after 4 bytes (the rest of the stream when the
// length is below 4) and tests each tag's first three bytes: a body ending in an upper-case
// letter, or in one followed by a lower-case letter, makes it read past the body.
bool cate_tail_starts_a_tag(juce::InputStream& in, int64_t at, int64_t len, int64_t total)
{
    const int64_t body = at + 4;
    int64_t n = std::max<int64_t>(0, total - body);
    if (len >= 4)
        n = std::min(n, len - 4);
    if (n <= 0)
        return false;
    const int tailBytes = static_cast<int>(std::min<int64_t>(n, 2));
    unsigned char tail[2] = {0, 0};
    if (!in.setPosition(body + n - tailBytes) || in.read(tail, tailBytes) != tailBytes)
        return false;
    const auto upper = [](unsigned char c) { return c >= 'A' && c <= 'Z'; };
    const auto lower = [](unsigned char c) { return c >= 'a' && c <= 'z'; };
    const unsigned char last = tail[tailBytes - 1];
    return upper(last) || (tailBytes == 2 && upper(tail[0]) && lower(last));
}

}  // namespace

AiffChunks scan_aiff_chunks(juce::InputStream& in)
{
    AiffChunks out;
    if (!in.setPosition(0) || in.readIntBigEndian() != static_cast<int>(tag("FORM")))
        return out;
    in.readInt();
    const auto form = static_cast<uint32_t>(in.readIntBigEndian());
    if (form != tag("AIFF") && form != tag("AIFC"))
        return out;
    walk_chunks(in, true, [&](uint32_t id, int64_t at, int64_t len) {
        if (id == tag("INST") && out.instrument.empty())
            out.instrument = instrument_block(read_body(in, at, len, 20), static_cast<uint32_t>(len));
        else if (id == tag("MARK") && out.markers.empty())
            out.markers = marker_block(read_body(in, at, len, 0), static_cast<uint32_t>(len));
        return true;
    });
    return out;
}

bool aiff_chunks_fit(juce::InputStream& in)
{
    bool fits = true;
    const juce::int64 total = in.getTotalLength();
    if (total < 0 || !in.setPosition(0) || in.readIntBigEndian() != static_cast<int>(tag("FORM")))
        return true;
    walk_chunks(in, true, [&](uint32_t id, int64_t at, int64_t len) {
        if (id == tag("INST")) {
            fits = at + len <= total;
        } else if (id == tag("MARK") || id == tag("COMT")) {
            // JUCE reads the count whatever the length says, and then that many entries.
            in.setPosition(at);
            const auto count = static_cast<uint16_t>(in.readShortBigEndian());
            const int64_t held = std::min<int64_t>(len, total - at);
            fits = count == 0 || static_cast<int64_t>(count) * kAiffMinEntryBytes <= held - 2;
        } else if (id == tag("cate")) {
            fits = !cate_tail_starts_a_tag(in, at, len, total);
        }
        return fits;
    });
    return fits;
}

bool wav_chunks_fit(juce::InputStream& in)
{
    bool fits = true;
    const juce::int64 total = in.getTotalLength();
    if (total < 0 || !in.setPosition(0))
        return true;
    const auto riff = static_cast<uint32_t>(in.readIntBigEndian());
    if (riff != tag("RIFF") && riff != tag("RF64"))
        return true;
    walk_chunks(in, false, [&](uint32_t id, int64_t at, int64_t len) {
        bool checked = false;
        for (const char* name : {"bext", "smpl", "inst", "INST", "cue "})
            checked = checked || id == tag(name);
        if (id == tag("LIST") && in.setPosition(at))
            checked = static_cast<uint32_t>(in.readIntBigEndian()) == tag("adtl");
        if (checked)
            fits = at + len <= total;
        return fits;
    });
    return fits;
}

juce::String scan_wav_clm(juce::InputStream& in)
{
    juce::String text;
    if (!in.setPosition(0))
        return text;
    const auto riff = static_cast<uint32_t>(in.readIntBigEndian());
    in.readInt();
    if ((riff != tag("RIFF") && riff != tag("RF64")) || static_cast<uint32_t>(in.readIntBigEndian()) != tag("WAVE"))
        return text;
    walk_chunks(in, false, [&](uint32_t id, int64_t at, int64_t len) {
        if (id != tag("clm "))
            return true;
        const auto body = read_body(in, at, len, 0);
        text = juce::String::fromUTF8(reinterpret_cast<const char*>(body.data()),
                                      static_cast<int>(std::find(body.begin(), body.end(), 0) - body.begin()));
        return false;
    });
    return text;
}

}  // namespace kiv::audio
