// The six editing listeners every editor installs. What each one shows (assistance, layout
// feedback, probes, cord hover, inlet and outlet highlights) comes with its own feature; here
// they hold what the editor gives them.
#pragma once

#include "assist/assistance_listener.h"
#include "component/patcher_component_listener.h"
#include "kiv/symbol.h"
#include "probes/cord_hover.h"
#include "probes/event_probe.h"
#include "probes/signal_probe.h"

#include <memory>
#include <vector>

namespace kiv::patcherview {

class PatcherComponent;

// A listener of one editor, with a timer of its own.
class EditorTimerListener : public PatcherComponentListener, public juce::Timer {
public:
    explicit EditorTimerListener(PatcherComponent* owner) : owner_(owner) {}
    void timerCallback() override {}
    PatcherComponent* owner() const { return owner_; }

private:
    PatcherComponent* owner_;
};

class AlignmentGuideComponent;

// Snaps moved and sized boxes to other boxes, the grid and straight cords, draws the alignment
// guides and reports the change (gestures/snap_*.cpp).
class SizingPatcherComponentListener : public EditorTimerListener {
public:
    SizingPatcherComponentListener(PatcherComponent* owner, int hideDelayMs);
    ~SizingPatcherComponentListener() override;
    int hideDelay() const { return hideDelay_; }

    void moveBoxBegin(Component* component, bool interactive) override;
    void movedBox(Component* component) override;
    void moveBoxEnd(Component* component) override;
    void sizeBoxBegin(Component* component, bool interactive) override;
    void sizedBox(Component* component) override;
    void sizeBoxEnd(Component* component) override;
    void sizeOpenRectBegin(Component* component) override;
    void sizedOpenRect(Component* component) override;
    void sizeOpenRectEnd(Component* component) override;
    void timerCallback() override;

    // Snaps (interactive gestures) and draws guides for the boxes against the reference box;
    // flags: 1 left, 2 top, 4 right, 8 bottom edge may snap, 16 the boxes move as a whole.
    void snapBoxes(const std::vector<object*>& boxes, object* reference, long flags);
    // Guides of exact alignments of the selected boxes, held for hideDelay() (keyboard nudges).
    void showNudgeGuides();

    AlignmentGuideComponent* verticalGuide() const { return lineGuide.get(); }
    AlignmentGuideComponent* horizontalGuide() const { return horizontalGuideLine.get(); }
    juce::Component* getBubble() const { return bubble.getComponent(); }
    // The last readout: the clue title and its text.
    const juce::String& readoutTitle() const { return title_; }
    const juce::String& readoutText() const { return text_; }

private:
    void beginGesture(bool interactive);
    void endGesture();
    void makeAssistanceComponent();
    void removeBubble();
    void showReadout(const juce::Rectangle<double>& span, const juce::String& title, const juce::String& text);
    void deleteGuides(bool fade);
    std::vector<object*> getNearBoxes(object* box);

    int hideDelay_;
    juce::Component::SafePointer<juce::Component> bubble;
    bool interactive = true;
    std::unique_ptr<AlignmentGuideComponent> lineGuide;
    std::unique_ptr<AlignmentGuideComponent> horizontalGuideLine;
    juce::String title_, text_;
};

}  // namespace kiv::patcherview
