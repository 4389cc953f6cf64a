// The hosted instance's listener and play head: parameter and processor changes go to the
// engine object that owns the wrapper, and transport queries are answered from its time record.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "kiv/pluginwrapper.h"
#include "kiv/types.h"

namespace kiv::audio {

class WrapperInterface : public juce::AudioProcessorListener, public juce::AudioPlayHead {
public:
    // Interns the names it sends and reads, so that the audio thread interns nothing.
    explicit WrapperInterface(object* owner);

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override;
    juce::Optional<PositionInfo> getPosition() const override;

private:
    object* owner_;
    symbol* parameterchanged_;
    symbol* processorchanged_;
    symbol* timeupdate_;
    symbol* sr_;
    symbol* legacytransport_;
};

}  // namespace kiv::audio
