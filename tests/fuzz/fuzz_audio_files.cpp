// Fuzzes the audio layer's readers of sound files: the AIFF and WAV chunk walks, the layer's WAV
// and AIFF readers over JUCE's, and the raw reader at a layout taken from the first bytes. Every
// read must stay inside the input and the destination.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/chunk_scan.h"
#include "formats/formats.h"
#include "formats/raw_format.h"

namespace {

constexpr int kFuzzAudioFrames = 64;

// Reads from the start, from before it and past the end into three channels, both forms.
void read_around(kiv::audio::ExtReader& r)
{
    std::vector<int> a(kFuzzAudioFrames), b(kFuzzAudioFrames), c(kFuzzAudioFrames);
    int* dest[] = {a.data(), b.data(), c.data()};
    juce::int64 read = 0;
    r.readSomeIfNotAll(dest, 3, -5, kFuzzAudioFrames, &read, true);
    r.readSomeIfNotAll(dest, 3, r.lengthInSamples - 3, kFuzzAudioFrames, &read, false);
    float* floats[] = {reinterpret_cast<float*>(a.data()), nullptr, reinterpret_cast<float*>(c.data())};
    r.readSomeIfNotAll(floats, 3, 0, kFuzzAudioFrames, &read, true);
}

void touch(const void* block, size_t size, unsigned& sum)
{
    if (!block)
        return;
    const auto* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        sum += p[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned sum = 0;
    {
        juce::MemoryInputStream in(data, size, false);
        const auto chunks = kiv::audio::scan_aiff_chunks(in);
        touch(chunks.instrument.data(), chunks.instrument.size(), sum);
        touch(chunks.markers.data(), chunks.markers.size(), sum);
        sum += static_cast<unsigned>(kiv::audio::scan_wav_clm(in).length());
    }
    kiv::audio::WavFormat wav;
    kiv::audio::AiffFormat aiff;
    for (juce::AudioFormat* format : {static_cast<juce::AudioFormat*>(&wav), static_cast<juce::AudioFormat*>(&aiff)}) {
        std::unique_ptr<juce::AudioFormatReader> r(
            format->createReaderFor(new juce::MemoryInputStream(data, size, false), true));
        if (auto* ext = dynamic_cast<kiv::audio::ExtReader*>(r.get())) {
            touch(ext->getInstrumentData(), ext->getInstrumentData() ? 28 : 0, sum);
            if (r->numChannels > 0 && r->numChannels <= 64 && r->lengthInSamples < (1 << 20))
                read_around(*ext);
        }
    }
    if (size >= 4) {
        kiv::audio::RawAudioFormat raw;
        std::unique_ptr<kiv::audio::RawReader> r(static_cast<kiv::audio::RawReader*>(
            raw.createReaderFor(new juce::MemoryInputStream(data + 4, size - 4, false), true)));
        r->bitsPerSample = 8u * (1u + (data[0] & 3u));
        r->numChannels = 1u + (data[1] & 7u);
        r->littleEndian = (data[2] & 1) != 0;
        r->headerOffset = data[3] & 15;
        r->lengthInSamples = static_cast<juce::int64>(size) / 2;
        read_around(*r);
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
