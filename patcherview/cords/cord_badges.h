// What a cord view shows besides the cord: the disc badge of a watched or disabled cord, the
// channel-count badge of a multichannel cord under the mouse, the bubble with a watched
// message, and the dot that runs along a cord where the debugger stops.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

#include "assist/bubble.h"
#include "component/zoom_controller.h"
#include "kiv/types.h"

namespace kiv::patcherview {

class PatchlineComponent;

class PatchlineBadgeComponent : public ZoomableComponent, public juce::ChangeListener {
public:
    static inline juce::Colour monitorColour, breakColour, postColour, disabledColour;

    explicit PatchlineBadgeComponent(PatchlineComponent* cordView);
    ~PatchlineBadgeComponent() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // What paint draws, for a look at it without pixels.
    struct Look {
        bool visible = false;
        juce::String label;
        float fontHeight = 0;
        float alpha = 1;
        juce::Colour disc, inner, text;
        bool dual = false;
    };
    virtual Look look() const;

    float size = 16.0f;
    float pathPosition = 0;

protected:
    PatchlineComponent* cordView;
    juce::DropShadowEffect shadow;
};

class PatchlineInfoBadgeComponent : public PatchlineBadgeComponent {
public:
    using PatchlineBadgeComponent::PatchlineBadgeComponent;
    using PatchlineBadgeComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    Look look() const override;
};

class WatchpointDisplayComponent : public MyBubbleMessageComponent {
public:
    explicit WatchpointDisplayComponent(PatchlineComponent* cordView);
    void show();

private:
    PatchlineComponent* cordView;
};

class PatchlineMessageAnimation : public ZoomableComponent, public juce::ChangeListener, public juce::Timer {
public:
    PatchlineMessageAnimation(PatchlineComponent* cordView, PatchlineBadgeComponent* badge);
    ~PatchlineMessageAnimation() override;

    void triggerBreakpointAnimation();
    void triggerContinueAnimation();

    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    const int holdTime = 500;
    const int timerInterval = 20;
    const int travelTime = 250;
    const float dotSize = 14.0f;
    juce::Path path;
    float startPosition = 0, endPosition = 0, currentPosition = 0;
    uint32_t startTime = 0;
    bool isBreakpoint = false;
    bool holding = false;

private:
    float badgePosition();
    PatchlineComponent* cordView;
    PatchlineBadgeComponent* badge;
};

// The cord's path as a toolkit path (empty when it has none).
juce::Path cord_juce_path(object* line);
// The middle of the cord's longest segment, in canvas coordinates.
juce::Point<float> cord_longest_segment_middle(object* line);

}  // namespace kiv::patcherview
