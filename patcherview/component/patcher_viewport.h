// The viewport that scrolls over a patcher's canvas: animated scrolls, clamping of the view
// position to the canvas, and the arrow keys only when the preference allows them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

class PatcherComponent;

class PatcherViewport : public juce::Viewport, private juce::Timer {
public:
    static constexpr int kAnimationPeriod = 33;  // milliseconds
    // The millisecond counter that scroll animations are timed by.
    static inline juce::uint32 (*clock)() = &juce::Time::getMillisecondCounter;

    explicit PatcherViewport(PatcherComponent& owner);
    ~PatcherViewport() override;

    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibleAreaChanged(const juce::Rectangle<int>& area) override;

    // The target of a running animation, else the view position.
    juce::Point<int> getReferencePosition() const;
    // Moves the target of a running animation, else the view position.
    void setReferencePosition(juce::Point<int> p);
    bool isAnimating() const { return animationEnd != 0; }

    // Scrolls to p (animated when asked and the animation time is nonzero), then clamps.
    void scrollStart(juce::Point<int> p, bool animate, bool constrain = true);
    // Keeps the reference position inside the canvas while constrainToContent holds.
    void constrainVisibleArea();
    // From now on the view may show area outside the canvas.
    void stopConstraining() { constrainToContent = false; }
    bool isConstrained() const { return constrainToContent; }

    juce::Component& getMappingOverlay() { return mappingOverlay; }

    // One step of a scroll animation.
    void timerCallback() override;

private:
    PatcherComponent& owner;
    int animationEnd = 0;
    juce::Point<int> animationTarget;
    bool constrainToContent = true;
    juce::Component mappingOverlay;
};

}  // namespace kiv::patcherview
