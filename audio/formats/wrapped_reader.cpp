// Wrapping JUCE's readers and keeping the chunks they skip.
#include "formats/wrapped_reader.h"

#include "formats/chunk_scan.h"

namespace kiv::audio {

// Takes ownership of a JUCE reader, copies its properties into the base class and forwards sample
// reads to it. The base gets a null stream because the inner reader keeps its own, which the
// constructor borrows to collect extra chunks chosen by format name. Callers come in through
// extend_reader, which wraps only what needs it.
WrappedReader::WrappedReader(juce::AudioFormatReader* inner) : ExtReader(nullptr, inner->getFormatName()), inner_(inner)
{
    sampleRate = inner->sampleRate;
    bitsPerSample = inner->bitsPerSample;
    lengthInSamples = inner->lengthInSamples;
    numChannels = inner->numChannels;
    usesFloatingPointData = inner->usesFloatingPointData;
    metadataValues = inner->metadataValues;
    // JUCE's WAV and AIFF readers position their stream before every read, so it can be walked here.
    if (juce::InputStream* in = inner->input) {
        const juce::int64 at = in->getPosition();
        if (getFormatName() == "AIFF file") {
            AiffChunks chunks = scan_aiff_chunks(*in);
            instrument_ = std::move(chunks.instrument);
            markers_ = std::move(chunks.markers);
        } else if (getFormatName() == "WAV file") {
            const juce::String clm = scan_wav_clm(*in);
            if (clm.isNotEmpty())
                metadataValues.set("clm ", clm);
        }
        // The scans move the inner reader's stream, so its earlier position is put back.
        in->setPosition(at);
    }
}

bool WrappedReader::readSamples(int* const* dest, int numDest, int destOffset, juce::int64 start, int num)
{
    return inner_->readSamples(dest, numDest, destOffset, start, num);
}

ExtReader* extend_reader(juce::AudioFormatReader* reader)
{
    if (!reader)
        return nullptr;
    if (auto* ext = dynamic_cast<ExtReader*>(reader))
        return ext;
    // The wrapper now owns reader: the caller deletes only the returned object.
    return new WrappedReader(reader);
}

}  // namespace kiv::audio
