// Compressed patcher text: zlib at level 9, then the 64-character encoding with its byte
// count in front ("count.characters"), cut into lines between two marker lines.
#include "data/compressed_text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <juce_core/juce_core.h>

#include "data/text64.h"
#include "kiv/compression.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace kiv::compression {

namespace {

constexpr std::size_t kLineWidth = 60;
constexpr std::size_t kMarkerSize = 38;
constexpr std::size_t kReadStep = 32768;

std::string payload_of(const char* bytes, t_atom_long length)
{
    juce::MemoryBlock block;
    {
        // The inner scope ends both streams before the block is read: the sink may have grown the
        // block beyond the bytes written, and cuts it to size when it is destroyed.
        juce::MemoryOutputStream sink(block, false);
        juce::GZIPCompressorOutputStream zip(sink, 9, 0);
        if (bytes && length > 0)
            zip.write(bytes, static_cast<std::size_t>(length));
        // For this stream class a flush finishes the zlib stream, so it has to come after the last
        // write.
        zip.flush();
    }
    // With 20 compressed bytes the payload starts "20." and their characters follow.
    std::string out = std::to_string(block.getSize()) + ".";
    out += text64::encode(static_cast<const unsigned char*>(block.getData()), block.getSize());
    return out;
}

// The readers filter the whole payload through this test, so the count's digits and its dot have
// to pass as well as the data; line breaks are dropped.
bool kept(char c)
{
    return text64::value_of(static_cast<unsigned char>(c)) >= 0;
}

// The length test comes first, so the comparison does not read past the text.
bool marker_at(const char* text, std::size_t at, std::size_t length, std::string_view marker)
{
    return at + marker.size() <= length && std::memcmp(text + at, marker.data(), marker.size()) == 0;
}

// Replaces the handle's contents with text and a NUL; false when it cannot be resized.
bool fill(t_handle handle, const std::string& text, t_atom_long size)
{
    if (sysmem_resizehandle(handle, size) != 0)
        return false;
    // size must be at least text.size() + 1. The callers ask for some spare bytes, so the handle's
    // size does not give the text's length.
    std::memcpy(*handle, text.c_str(), text.size() + 1);
    return true;
}

t_kiv_err inflate_into(std::string_view payload, t_handle handle, std::size_t cap)
{
    std::string out;
    // Inflated into a string first, so the handle keeps its old contents when the text would pass
    // cap.
    if (!inflate_payload(payload, cap, out))
        return -1;
    if (sysmem_resizehandle(handle, static_cast<t_atom_long>(out.size() + 1)) != 0)
        return -1;
    std::memcpy(*handle, out.data(), out.size());
    (*handle)[out.size()] = '\0';
    return 0;
}

}  // namespace

bool inflate_payload(std::string_view payload, std::size_t cap, std::string& out)
{
    out.clear();
    try {
        // The byte count in front is trusted only as far as the characters can carry it.
        std::vector<unsigned char> data;
        const std::size_t dot = payload.find('.');
        if (dot != std::string_view::npos) {
            const std::string_view chars = payload.substr(dot + 1);
            std::size_t n = 0;
            for (std::size_t i = 0; i < dot && payload[i] >= '0' && payload[i] <= '9'; ++i) {
                // Stopping once n passes what the characters can carry keeps this product from
                // overflowing on a long row of digits; the min below then cuts n to that bound.
                // Without digits n stays 0 and nothing is decoded.
                n = n * 10 + static_cast<std::size_t>(payload[i] - '0');
                if (n > text64::max_bytes(chars.size()))
                    break;
            }
            n = std::min(n, text64::max_bytes(chars.size()));
            data.resize(n);
            // The result is not tested: data was zero-filled by the resize, and the inflater gets
            // all n bytes and goes as far as they make sense.
            text64::decode(chars, data.data(), n);
        }
        juce::MemoryInputStream source(data.data(), data.size(), false);
        juce::GZIPDecompressorInputStream inflater(source);
        std::vector<char> step(kReadStep);
        while (!inflater.isExhausted()) {
            const int got = inflater.read(step.data(), static_cast<int>(step.size()));
            // No more output before the end of the stream means cut or damaged data; what came out
            // so far is kept and counts as success.
            if (got <= 0)
                break;
            // Tested before the append, so out does not grow past cap. With a cap of 100000, three
            // full steps give 98304 bytes and a further 2000 are refused.
            if (out.size() + static_cast<std::size_t>(got) > cap) {
                out.clear();
                return false;
            }
            out.append(step.data(), static_cast<std::size_t>(got));
        }
        return true;
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

t_kiv_err decompress_marked(const char* text, t_atom_long length, t_handle handle, std::size_t cap)
{
    if (!text || !handle || length <= static_cast<t_atom_long>(kMarkerSize))
        return -1;
    const std::size_t len = static_cast<std::size_t>(length);
    // A begin marker found below limit fits in the text. An end marker exactly at limit is not
    // compared, but the loop below stops there with the payload complete.
    const std::size_t limit = len - kMarkerSize;
    std::size_t at = 0;
    while (at < limit && text[at] && !(text[at] == '-' && marker_at(text, at, len, kBeginMarker)))
        ++at;
    if (at >= limit || !text[at])
        return -1;
    std::string payload;
    for (std::size_t q = at + kMarkerSize; q < limit && text[q]; ++q) {
        // The end marker is tested before kept, since letters in it could otherwise be taken for
        // payload.
        if (text[q] == '-' && marker_at(text, q, len, kEndMarker))
            break;
        if (kept(text[q]))
            payload += text[q];
    }
    return inflate_into(payload, handle, cap);
}

t_kiv_err decompress_headless(const char* text, t_atom_long length, t_handle handle, std::size_t cap)
{
    if (!text || !handle || length < 0)
        return -1;
    std::string payload;
    // There are no markers to look for, so a NUL or the length ends the payload.
    for (t_atom_long q = 0; q < length && text[q]; ++q)
        if (kept(text[q]))
            payload += text[q];
    return inflate_into(payload, handle, cap);
}

}  // namespace kiv::compression

extern "C" {

t_kiv_err compression_compressjson(const char* bytes, t_atom_long length, t_handle handle)
{
    using namespace kiv::compression;
    if (!handle || (!bytes && length > 0))
        return -1;
    const std::string payload = payload_of(bytes, length);
    std::string text = "<pre><code>\r";
    text += kBeginMarker;
    text += '\r';
    for (std::size_t at = 0; at < payload.size(); at += kLineWidth) {
        text.append(payload, at, kLineWidth);
        text += '\r';
    }
    text += kEndMarker;
    text += "\r</code></pre>\r";
    // The fixed parts take 104 characters and each line adds one '\r'. For a payload of 100 the
    // text has 206 characters, 207 bytes with the NUL, and the handle gets 100 + 1 + 115 = 216.
    const t_atom_long p = static_cast<t_atom_long>(payload.size());
    return fill(handle, text, p + (p + 12) / 60 + 115) ? 0 : -1;
}

t_kiv_err compression_compressjson_headless(const char* bytes, t_atom_long length, t_handle handle)
{
    using namespace kiv::compression;
    if (!handle || (!bytes && length > 0))
        return -1;
    const std::string payload = payload_of(bytes, length);
    const t_atom_long p = static_cast<t_atom_long>(payload.size());
    // The text needs p + 1 bytes; for a payload of 100 the handle gets 112.
    return fill(handle, payload, p + p / 60 + 11) ? 0 : -1;
}

t_kiv_err compression_decompressjson(const char* text, t_atom_long length, t_handle handle)
{
    return kiv::compression::decompress_marked(text, length, handle, COMPRESSION_MAX_INFLATED);
}

t_kiv_err compression_decompressjson_headless(const char* text, t_atom_long length, t_handle handle)
{
    return kiv::compression::decompress_headless(text, length, handle, COMPRESSION_MAX_INFLATED);
}

long compression_istextcompressedjson(const char* text, t_atom_long length)
{
    using namespace kiv::compression;
    if (!text || length <= static_cast<t_atom_long>(kMarkerSize))
        return 0;
    const std::size_t len = static_cast<std::size_t>(length);
    // The same scan as in decompress_marked, so 1 means that function will find the begin marker
    // too, not that the payload will inflate.
    for (std::size_t at = 0; at < len - kMarkerSize && text[at]; ++at)
        if (text[at] == '-' && marker_at(text, at, len, kBeginMarker))
            return 1;
    return 0;
}

}  // extern "C"
