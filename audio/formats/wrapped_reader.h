// A JUCE reader seen as the audio layer's reader: its properties and samples, and the chunks
// JUCE does not keep (AIFF instrument and marker blocks, WAV "clm " text in the metadata).
#pragma once

#include <memory>
#include <vector>

#include "formats/ext_reader.h"

namespace kiv::audio {

class WrappedReader : public ExtReader {
public:
    explicit WrappedReader(juce::AudioFormatReader* inner);

    bool readSamples(int* const* dest, int numDest, int destOffset, juce::int64 start, int num) override;
    const void* getInstrumentData() const override { return instrument_.empty() ? nullptr : instrument_.data(); }
    const void* getMarkerData() const override { return markers_.empty() ? nullptr : markers_.data(); }
    size_t getMarkerDataSize() const override { return markers_.size(); }

private:
    std::unique_ptr<juce::AudioFormatReader> inner_;
    std::vector<unsigned char> instrument_, markers_;
};

// The reader as the audio layer's: a reader of the layer's own is returned as it is, any other
// is wrapped (null stays null).
ExtReader* extend_reader(juce::AudioFormatReader* reader);

}  // namespace kiv::audio
