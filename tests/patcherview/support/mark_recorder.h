// Records the areas marked for repainting on the component it is set on (its own coordinates);
// it never paints.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::test {

class MarkRecorder : public juce::CachedComponentImage {
public:
    explicit MarkRecorder(juce::Component& c) : owner(c) {}
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        marked.add(owner.getLocalBounds());
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        marked.add(area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int> marked;
};

}  // namespace kiv::test
