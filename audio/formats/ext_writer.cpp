// Sample encoding and the writers' rewind query.
#include "formats/ext_writer.h"

#include <cstring>

namespace kiv::audio {

// Holds what the writers share: a rewind query that answers false for null or foreign writers, and
// the encoder that turns left-justified 32-bit channel values into packed interleaved bytes.
bool reset_write_position(juce::AudioFormatWriter* writer)
{
    auto* ext = dynamic_cast<ExtWriter*>(writer);
    return ext && ext->resetWritePosition();
}

void encode_interleaved(const int* const* data, int channels, int frames, SampleLayout layout, unsigned char* out)
{
    const int bytes = layout.bits / 8;
    const size_t frameBytes = static_cast<size_t>(bytes) * static_cast<size_t>(channels);
    bool ended = false;
    for (int c = 0; c < channels; ++c) {
        ended = ended || !data || !data[c];
        unsigned char* p = out + static_cast<size_t>(c) * static_cast<size_t>(bytes);
        for (int f = 0; f < frames; ++f, p += frameBytes) {
            auto v = ended ? 0u : static_cast<uint32_t>(data[c][f]);
            // Flips the sign bit, so silence becomes byte 0x80, also for ended channels.
            if (layout.unsigned8 && bytes == 1)
                v += 0x80000000u;
            for (int i = 0; i < bytes; ++i) {
                // Bytes are taken from the top: 0x12345678 at 24 bits gives 12 34 56, stored as 56
                // 34 12 when littleEndian.
                const auto b = static_cast<unsigned char>(v >> (24 - 8 * i));
                p[layout.littleEndian ? bytes - 1 - i : i] = b;
            }
        }
    }
}

}  // namespace kiv::audio
