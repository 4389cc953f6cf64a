// A JUCE writer that can go back to its first sample for loop recording: the header it writes
// when it finishes keeps the length reached before the rewind.
#pragma once

#include <memory>

#include "formats/ext_writer.h"

namespace kiv::audio {

class RewindableWriter : public ExtWriter {
public:
    // inner writes to out, which it owns; its header has just been written, so out's position
    // is the first sample datum. Samples written after a rewind are encoded with layout.
    RewindableWriter(juce::AudioFormatWriter* inner, juce::OutputStream* out, SampleLayout layout);
    ~RewindableWriter() override;

    bool write(const int** data, int num) override;
    bool flush() override;
    bool resetWritePosition() override;

    int64_t dataStart() const { return dataStart_; }

private:
    std::unique_ptr<juce::AudioFormatWriter> inner_;
    juce::OutputStream* out_;
    SampleLayout layout_;
    juce::MemoryBlock block_;
    int64_t dataStart_ = 0;
    int64_t frames_ = 0, bytes_ = 0;
    int64_t rememberedFrames_ = 0, rememberedBytes_ = 0;  // 0: not rewound
    bool rewound_ = false;
};

// inner wrapped, or null when inner is null (out then stays the caller's).
juce::AudioFormatWriter* rewindable(juce::AudioFormatWriter* inner, juce::OutputStream* out, SampleLayout layout);

}  // namespace kiv::audio
