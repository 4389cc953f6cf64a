// Reading and writing headerless sample data.
#include "formats/raw_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kiv::audio {

namespace {

// Treats a stream as bare interleaved samples, with the layout held in fields rather than read
// from the data. A reader starts with placeholder values that its owner replaces before reading;
// readSamples then seeks to the frame, reads in blocks of about this size and widens each sample
// to 32 bits. The writer does the reverse through encode_interleaved and writes no header.
constexpr int kRawReadBlockBytes = 5760;

}  // namespace

RawAudioFormat::RawAudioFormat() : juce::AudioFormat(kRawFormatName, juce::StringArray{".data", ".raw"}) {}

juce::Array<int> RawAudioFormat::getPossibleSampleRates()
{
    return {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
}

juce::Array<int> RawAudioFormat::getPossibleBitDepths()
{
    return {8, 16, 24, 32};
}

juce::AudioFormatReader* RawAudioFormat::createReaderFor(juce::InputStream* in, bool)
{
    return new RawReader(in);
}

juce::AudioFormatWriter* RawAudioFormat::createWriterFor(juce::OutputStream* out, double rate, unsigned channels,
                                                         int bits, const juce::StringPairArray& metadata, int quality)
{
    return createWriterForFloat(out, rate, channels, bits, metadata, quality, false);
}

ExtWriter* RawAudioFormat::createWriterForFloat(juce::OutputStream* out, double rate, unsigned channels, int bits,
                                                const juce::StringPairArray&, int, bool isFloat)
{
    // Limiting bits to the listed depths keeps a sample at one to four whole bytes, which the
    // encoder's shifts rely on. On null the stream is still the caller's.
    if (!out || !getPossibleBitDepths().contains(bits))
        return nullptr;
    return new RawWriter(out, rate, channels, static_cast<unsigned>(bits), isFloat);
}

RawReader::RawReader(juce::InputStream* in) : ExtReader(in, kRawFormatName)
{
    sampleRate = 44100.0;
    bitsPerSample = 32;
    // With a length of 0 every read yields silence, so the length must be set along with the
    // sample layout.
    lengthInSamples = 0;
    numChannels = 1;
    usesFloatingPointData = false;
}

bool RawReader::readSamples(int* const* dest, int numDest, int destOffset, juce::int64 start, int num)
{
    const int bytes = static_cast<int>(bitsPerSample / 8);
    const int channels = static_cast<int>(numChannels);
    const int frameBytes = bytes * channels;
    if (num <= 0)
        return true;
    // The whole request is zeroed first, then cut to what exists: with 1000 frames, a read of 200
    // from 900 clears 200 and loads 100. The sum is 64-bit because start is.
    if (start < 0 || frameBytes <= 0 || start + num > lengthInSamples) {
        for (int c = 0; c < numDest; ++c)
            if (dest[c])
                std::memset(dest[c] + destOffset, 0, sizeof(int) * static_cast<size_t>(num));
        if (start < 0 || frameBytes <= 0)
            return true;
        num = static_cast<int>(std::max<juce::int64>(0, lengthInSamples - start));
        if (num == 0)
            return true;
    }
    if (!input)
        return true;
    input->setPosition(headerOffset + start * frameBytes);
    // Blocks hold whole frames: 24-bit stereo has 6-byte frames, so 960 fit. A frame larger than
    // the block is read singly, and the buffer grows to hold it.
    const int blockFrames = std::max(1, kRawReadBlockBytes / frameBytes);
    block_.resize(std::max(block_.size(), static_cast<size_t>(std::max(kRawReadBlockBytes, frameBytes))));
    std::vector<unsigned char>& buffer = block_;
    // Destinations beyond the file's channels are left alone here; readSomeIfNotAll fills them.
    const int used = std::min(numDest, channels);
    while (num > 0) {
        const int frames = std::min(num, blockFrames);
        const int want = frames * frameBytes;
        const int got = std::max(0, input->read(buffer.data(), want));
        // A short read becomes silence instead of bytes left from the previous block.
        std::fill(buffer.begin() + got, buffer.begin() + want, 0);
        for (int c = 0; c < used; ++c) {
            if (!dest[c])
                continue;
            int* out = dest[c] + destOffset;
            const unsigned char* p = buffer.data() + c * bytes;
            for (int f = 0; f < frames; ++f, p += frameBytes) {
                uint32_t v = 0;
                // Samples are left-justified: 16-bit 0x1234 becomes 0x12340000, so full scale is
                // the same at each depth.
                for (int i = 0; i < bytes; ++i)
                    v |= static_cast<uint32_t>(p[littleEndian ? bytes - 1 - i : i]) << (24 - 8 * i);
                out[f] = static_cast<int>(v);
            }
        }
        destOffset += frames;
        num -= frames;
    }
    return true;
}

RawWriter::RawWriter(juce::OutputStream* out, double rate, unsigned channels, unsigned bits, bool isFloat)
    : ExtWriter(out, kRawFormatName, rate, channels, bits)
{
    // The flag converts nothing: write copies the bits it is given, so callers must pass float bit
    // patterns when it is set.
    usesFloatingPointData = isFloat;
}

bool RawWriter::write(const int** data, int num)
{
    if (num <= 0)
        return true;
    const size_t bytes = static_cast<size_t>(num) * numChannels * (bitsPerSample / 8);
    block_.ensureSize(bytes, false);
    // littleEndian is read on each call, so set it before the first write to keep one byte order
    // throughout.
    encode_interleaved(data, static_cast<int>(numChannels), num,
                       SampleLayout{static_cast<int>(bitsPerSample), littleEndian, false},
                       static_cast<unsigned char*>(block_.getData()));
    return output->write(block_.getData(), bytes);
}

}  // namespace kiv::audio
