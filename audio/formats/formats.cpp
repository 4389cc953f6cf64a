// The layer's WAV and AIFF formats over JUCE's.
#include "formats/formats.h"

#include "formats/aifc_float_writer.h"
#include "formats/chunk_scan.h"
#include "formats/rewind_writer.h"
#include "formats/wrapped_reader.h"

namespace kiv::audio {

namespace {

// JUCE's WAV and AIFF readers read through a 5760-byte block: a frame that does not fit it makes
// them loop for ever, and a frame of no bytes divides by zero. Such readers are refused (the
// stream staying the caller's unless it is to be deleted).
constexpr juce::uint64 kJucePcmBlockBytes = 480 * 3 * 4;

juce::AudioFormatReader* usable_pcm(juce::AudioFormatReader* r, bool deleteStream)
{
    if (!r)
        return nullptr;
    const juce::uint64 frameBytes = static_cast<juce::uint64>(r->numChannels) * r->bitsPerSample / 8;
    if (frameBytes >= 1 && frameBytes <= kJucePcmBlockBytes)
        return extend_reader(r);
    if (!deleteStream)
        r->input = nullptr;
    delete r;
    return nullptr;
}

// The check on the stream, which is left where it was.
bool chunks_fit(juce::InputStream& in, bool (*check)(juce::InputStream&))
{
    const juce::int64 at = in.getPosition();
    const bool fits = check(in);
    in.setPosition(at);
    return fits;
}

SampleLayout wav_layout(int bits)
{
    return SampleLayout{bits, true, bits == 8};
}

SampleLayout aiff_layout(int bits)
{
    return SampleLayout{bits, false, false};
}

}  // namespace

bool can_loop_record(const juce::AudioFormat* format)
{
    const auto* extras = dynamic_cast<const FormatExtras*>(format);
    return extras && extras->canLoopRecord();
}

juce::AudioFormatReader* WavFormat::createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    if (in && !chunks_fit(*in, &wav_chunks_fit)) {
        if (deleteStreamIfOpeningFails)
            delete in;
        return nullptr;
    }
    return usable_pcm(juce::WavAudioFormat::createReaderFor(in, deleteStreamIfOpeningFails), deleteStreamIfOpeningFails);
}

juce::AudioFormatWriter* WavFormat::createWriterFor(juce::OutputStream* out, double rate,
                                                    const juce::AudioChannelSet& layout, int bits,
                                                    const juce::StringPairArray& metadata, int quality)
{
    return rewindable(juce::WavAudioFormat::createWriterFor(out, rate, layout, bits, metadata, quality), out,
                      wav_layout(bits));
}

juce::AudioFormatReader* AiffFormat::createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    if (in && !chunks_fit(*in, &aiff_chunks_fit)) {
        if (deleteStreamIfOpeningFails)
            delete in;
        return nullptr;
    }
    return usable_pcm(juce::AiffAudioFormat::createReaderFor(in, deleteStreamIfOpeningFails), deleteStreamIfOpeningFails);
}

juce::AudioFormatWriter* AiffFormat::createWriterFor(juce::OutputStream* out, double rate, unsigned channels, int bits,
                                                     const juce::StringPairArray& metadata, int quality)
{
    return rewindable(juce::AiffAudioFormat::createWriterFor(out, rate, channels, bits, metadata, quality), out,
                      aiff_layout(bits));
}

juce::AudioFormatWriter* AiffFormat::createWriterForFloat(juce::OutputStream* out, double rate, unsigned channels,
                                                          int bits, const juce::StringPairArray& metadata, int quality,
                                                          bool isFloat)
{
    if (!isFloat || bits != 32)
        return createWriterFor(out, rate, channels, bits, metadata, quality);
    if (!out || channels == 0)
        return nullptr;
    return rewindable(new AifcFloatWriter(out, rate, channels), out, aiff_layout(32));
}

}  // namespace kiv::audio
