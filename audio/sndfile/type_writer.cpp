// Writers by file type.
#include "sndfile/type_writer.h"

#include "formats/formats.h"
#include "formats/raw_format.h"
#include "sndfile/jsoundfile.h"

namespace kiv::audio {

namespace {

// Picks one of three ways to make a writer: raw types use RawAudioFormat directly, AIFF uses a
// creator that takes the float flag, and the rest use the general JUCE call, where this type alone
// passes 1 as the last option.
inline constexpr t_fourcc kTypeWave64 = 0x57463634;  // 'WF64'

}  // namespace

std::unique_ptr<juce::AudioFormatWriter> make_type_writer(const WriterRequest& r, juce::OutputStream* out, bool* canLoop)
{
    *canLoop = false;
    juce::AudioFormat* format = sound_format_for_type(r.type);
    if (!format || !out || r.channels < 1)
        return nullptr;
    const auto channels = static_cast<unsigned>(r.channels);
    // A raw type must also have passed the format lookup above. Returning here leaves *canLoop
    // false.
    if (r.type == kTypeRaw)
        return std::unique_ptr<juce::AudioFormatWriter>(
            RawAudioFormat().createWriterForFloat(out, r.rate, channels, r.bits, {}, 0, r.isFloat));
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (auto* aiff = dynamic_cast<AiffFormat*>(format); aiff && r.type == kTypeAiff)
        writer.reset(aiff->createWriterForFloat(out, r.rate, channels, r.bits, {}, 0, r.isFloat));
    else
        writer.reset(format->createWriterFor(out, r.rate, channels, r.bits, {}, r.type == kTypeWave64 ? 1 : 0));
    *canLoop = writer && can_loop_record(format);
    return writer;
}

}  // namespace kiv::audio
