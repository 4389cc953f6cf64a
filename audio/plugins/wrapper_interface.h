// The hosted instance's listener and play head: parameter and processor changes go to the
// engine object that owns the wrapper, and transport queries are answered from its time record.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "kiv/pluginwrapper.h"
#include "kiv/types.h"

namespace kiv::audio {

class WrapperInterface : public juce::AudioProcessorListener, public juce::AudioPlayHead {
public:
    explicit WrapperInterface(object* owner) : owner_(owner) {}

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override;
    juce::Optional<PositionInfo> getPosition() const override;

private:
    object* owner_;
};

// The position a time record gives (the owner's sample rate and transport flag as read).
juce::AudioPlayHead::PositionInfo position_from_record(const t_plugintimerecord& record, t_atom_long samplerate,
                                                       bool legacytransport);

}  // namespace kiv::audio
