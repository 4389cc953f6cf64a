// Rewinding a writer while its counts stay at what they were before the rewind.
#include "formats/rewind_writer.h"

#include <algorithm>

namespace kiv::audio {

// Passes samples to the inner writer until the first rewind, then encodes them here and writes
// them straight to the shared stream, so that the inner writer's own count stays at the length
// reached. A successful resetWritePosition switches to the second path for good. From then on
// flush and the destructor move the stream to the remembered end before the inner writer acts on
// it.
RewindableWriter::RewindableWriter(juce::AudioFormatWriter* inner, juce::OutputStream* out, SampleLayout layout)
    : ExtWriter(nullptr, inner->getFormatName(), inner->getSampleRate(), static_cast<unsigned>(inner->getNumChannels()),
                static_cast<unsigned>(inner->getBitsPerSample())),
      inner_(inner), out_(out), layout_(layout), dataStart_(out->getPosition())
{
    usesFloatingPointData = inner->isFloatingPoint();
}

RewindableWriter::~RewindableWriter()
{
    // The inner writer pads and finishes at the end of the data it counted.
    if (rewound_)
        out_->setPosition(dataStart_ + rememberedBytes_);
}

bool RewindableWriter::write(const int** data, int num)
{
    if (num <= 0)
        return true;
    // Widened to 64 bits before multiplying: 512 frames of 2 channels at 24 bits take 512 * 2 * 3
    // = 3072 bytes.
    const int64_t bytes = static_cast<int64_t>(num) * static_cast<int64_t>(numChannels) * (bitsPerSample / 8);
    if (!rewound_) {
        if (!inner_->write(data, num))
            return false;
        frames_ += num;
        bytes_ += bytes;
        return true;
    }
    block_.ensureSize(static_cast<size_t>(bytes), false);
    auto* p = static_cast<unsigned char*>(block_.getData());
    encode_interleaved(data, static_cast<int>(numChannels), num, layout_, p);
    if (!out_->write(p, static_cast<size_t>(bytes)))
        return false;
    // A rewind leaves both counts equal to the remembered ones, so the cap holds them there: with
    // 1000 frames remembered, min(1000 + 512, 1000) is 1000.
    frames_ = std::min(frames_ + num, rememberedFrames_);
    bytes_ = std::min(bytes_ + bytes, rememberedBytes_);
    return true;
}

bool RewindableWriter::flush()
{
    const int64_t at = out_->getPosition();
    if (rewound_)
        out_->setPosition(dataStart_ + rememberedBytes_);
    const bool ok = inner_->flush();
    out_->setPosition(at);
    return ok;
}

bool RewindableWriter::resetWritePosition()
{
    if (!out_->setPosition(dataStart_))
        return false;
    rememberedFrames_ = frames_;
    rememberedBytes_ = bytes_;
    rewound_ = true;
    return true;
}

juce::AudioFormatWriter* rewindable(juce::AudioFormatWriter* inner, juce::OutputStream* out, SampleLayout layout)
{
    return inner ? new RewindableWriter(inner, out, layout) : nullptr;
}

}  // namespace kiv::audio
