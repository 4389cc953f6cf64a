// The AIFF-C header with its format-version chunk, and big-endian float samples.
#include "formats/aifc_float_writer.h"

#include <cmath>
#include <cstdint>

#include "formats/ext_writer.h"

namespace kiv::audio {

namespace {

// Writes 32-bit float audio as an AIFF-C stream whose header is written more than once. The
// constructor puts down a header with zero counts, which leaves the stream at the first sample;
// each write appends one interleaved big-endian block and adds to the counts. The destructor seeks
// back and rewrites the header with the final counts, so the output must be seekable.
constexpr char kAifcFloatName[] = "32-bit floating point";
constexpr int kAifcFloatHeaderBytes = 92;  // FORM, FVER, COMM with "fl32" and its name, SSND

int tag_of(const char* t)
{
    // Pairs with writeInt, which stores little-endian: the four characters reach the stream in
    // their written order on any host.
    return static_cast<int>(juce::ByteOrder::littleEndianInt(t));
}

}  // namespace

void aiff_extended_rate(double rate, unsigned char out[10])
{
    std::fill(out, out + 10, 0);
    if (!(rate > 0) || !std::isfinite(rate))
        return;
    int exp = 0;
    const double m = std::frexp(rate, &exp);  // rate = m × 2^exp, 0.5 ≤ m < 1
    const auto biased = static_cast<uint16_t>(exp - 1 + 16383);
    // Since m is at least 0.5, the top bit is set, as the format's explicit integer bit requires.
    // 44100 gives exp 16, so the bytes start 40 0E AC 44.
    const auto mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    out[0] = static_cast<unsigned char>(biased >> 8);
    out[1] = static_cast<unsigned char>(biased);
    for (int i = 0; i < 8; ++i)
        out[2 + i] = static_cast<unsigned char>(mantissa >> (56 - 8 * i));
}

AifcFloatWriter::AifcFloatWriter(juce::OutputStream* out, double rate, unsigned channels)
    : juce::AudioFormatWriter(out, "AIFF file", rate, channels, 32)
{
    usesFloatingPointData = true;
    headerPosition_ = out->getPosition();
    writeHeader();
}

AifcFloatWriter::~AifcFloatWriter()
{
    writeHeader();
}

bool AifcFloatWriter::write(const int** data, int num)
{
    if (failed_)
        return false;
    const size_t bytes = static_cast<size_t>(num) * numChannels * 4;
    block_.ensureSize(bytes, false);
    encode_interleaved(data, static_cast<int>(numChannels), num, SampleLayout{32, false, false},
                       static_cast<unsigned char*>(block_.getData()));
    // The limit keeps the header's 32-bit sizes from wrapping. On failure the header is rewritten
    // with the accepted frames only; that moves the stream back to the first sample, so failed_
    // must block later writes from overwriting audio.
    if (bytes_ + bytes >= 0xfff00000u || !output->write(block_.getData(), bytes)) {
        writeHeader();
        failed_ = true;
        return false;
    }
    bytes_ += bytes;
    frames_ += static_cast<juce::uint64>(num);
    return true;
}

void AifcFloatWriter::writeHeader()
{
    if (!output->setPosition(headerPosition_))
        return;
    const auto audioBytes = static_cast<int>(frames_ * numChannels * 4);
    output->writeInt(tag_of("FORM"));
    output->writeIntBigEndian(kAifcFloatHeaderBytes + audioBytes - 8);
    output->writeInt(tag_of("AIFC"));
    output->writeInt(tag_of("FVER"));
    output->writeIntBigEndian(4);
    output->writeIntBigEndian(static_cast<int>(0xA2805140u));  // AIFF-C version 1
    const auto nameLength = static_cast<int>(sizeof kAifcFloatName - 1);
    output->writeInt(tag_of("COMM"));
    // The name is a length byte plus text, padded to an even total: 1 + 21 is 22, so no pad, and
    // the body is 44 bytes. A new name also changes kAifcFloatHeaderBytes.
    output->writeIntBigEndian(18 + 4 + 1 + nameLength + ((1 + nameLength) & 1));
    output->writeShortBigEndian(static_cast<short>(numChannels));
    output->writeIntBigEndian(static_cast<int>(frames_));
    output->writeShortBigEndian(32);
    unsigned char rate[10];
    aiff_extended_rate(sampleRate, rate);
    output->write(rate, 10);
    output->writeInt(tag_of("fl32"));
    output->writeByte(static_cast<char>(nameLength));
    output->write(kAifcFloatName, static_cast<size_t>(nameLength));
    if (((1 + nameLength) & 1) != 0)
        output->writeByte(0);
    output->writeInt(tag_of("SSND"));
    output->writeIntBigEndian(audioBytes + 8);
    output->writeInt(0);
    output->writeInt(0);
}

}  // namespace kiv::audio
