// Holds back the marks for repainting that a component and its children make while a change is
// made whose marks the caller replaces with its own (a resize that shows nothing new in sight, a
// view placed at its new bounds that marks its path instead). Set as the component's cached
// image, it paints the component as if it were not there.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

class MarkGate : public juce::CachedComponentImage {
public:
    explicit MarkGate(juce::Component& c) : owner(c) {}

    // The gate on the component, set there unless the component has a cached image of its own;
    // null then.
    static MarkGate* install(juce::Component& c)
    {
        if (!c.getCachedComponentImage())
            c.setCachedComponentImage(new MarkGate(c));
        return of(&c);
    }
    static MarkGate* of(juce::Component* c)
    {
        return c ? dynamic_cast<MarkGate*>(c->getCachedComponentImage()) : nullptr;
    }

    void paint(juce::Graphics& g) override { owner.paintEntireComponent(g, false); }
    bool invalidateAll() override { return held == 0; }
    bool invalidate(const juce::Rectangle<int>&) override { return held == 0; }
    void releaseResources() override {}
    bool holding() const { return held != 0; }

    // Marks made while one lives go nowhere; a gate may be held by several at once.
    class Hold {
    public:
        explicit Hold(MarkGate* g) : gate(g)
        {
            if (gate)
                ++gate->held;
        }
        ~Hold()
        {
            if (gate)
                --gate->held;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        MarkGate* gate;
    };

private:
    juce::Component& owner;
    int held = 0;
};

}  // namespace kiv::patcherview
