// The four toolbars around a patcher canvas, as far as the frame lays them out: their strips,
// pinned and shown states, sliding in and out, and the bottom toolbar's progress line.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/types.h"

namespace kiv::app {

class PatcherFrameComponent;
class PatcherToolbarComponent;

// The bottom toolbar's progress: a 3-pixel line along the edge facing the canvas.
class ToolbarProgressComponent : public juce::Component {
public:
    explicit ToolbarProgressComponent(PatcherToolbarComponent& toolbar);
    ~ToolbarProgressComponent() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void setProgress(float p);

    float progress = 0.f;
    symbol* colourName;

private:
    PatcherToolbarComponent& toolbar_;
};

// Slides an unpinned toolbar in while the pointer rests near its edge, and out again.
class PatcherToolbarPatcherComponentMouseListener : public juce::MouseListener,
                                                    public juce::ComponentListener,
                                                    public juce::Timer {
public:
    static constexpr int showDelay = 150, hideDelay = 400;  // milliseconds

    PatcherToolbarPatcherComponentMouseListener(PatcherToolbarComponent& toolbar, PatcherFrameComponent& frame);
    ~PatcherToolbarPatcherComponentMouseListener() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

    // Starts or stops the delays for a pointer at this screen position.
    void track(juce::Point<int> screen, bool leftButtonDown);
    bool showPending = false;

private:
    void updateHovering(juce::Point<int> screen);

    PatcherToolbarComponent& toolbar_;
    PatcherFrameComponent& frame_;
};

class PatcherToolbarComponent : public juce::Component {
public:
    enum Position { bottom = 0, top = 1, left = 2, right = 3 };
    static constexpr int thickness = 34, activationMargin = 4;

    PatcherToolbarComponent(PatcherFrameComponent& frame, int position);
    ~PatcherToolbarComponent() override;

    int getPosition() const { return position_; }
    bool isVertical() const { return position_ == left || position_ == right; }
    int getThickness() const { return isVertical() ? getWidth() : getHeight(); }
    void paint(juce::Graphics& g) override;

    // The toolbar's items; a toolbar without items stays hidden.
    int getNumItems() const { return items_; }
    void setNumItems(int items);

    bool pinned = true;
    bool shown = true;
    int holdCount = 0;
    bool hovering = false;

    // The window holding the toolbar is the active one.
    bool isWindowActive() const;
    void showDynamicToolbar(bool animate);
    void slideOut();
    // Whether the automatic sliding-out may move it now.
    bool maySlideOut() const;
    juce::Rectangle<int> getBoundsForDynamicLayout() const;
    // The screen point lies in the strip that calls the toolbar in.
    bool isScreenPositionInActivationArea(juce::Point<int> screen) const;
    bool isAnimating() const;

    void toolbarChanged();
    // The toolbar id the items were last built for.
    const juce::String& getToolbarId() const { return toolbarId_; }
    void updateTimer();
    void addProgressBar();
    ToolbarProgressComponent* getProgressBar() { return progress_.get(); }
    PatcherToolbarPatcherComponentMouseListener& getMouseListener() { return *mouseListener_; }
    PatcherFrameComponent& getFrame() { return frame_; }

private:
    PatcherFrameComponent& frame_;
    int position_;
    int items_ = 0;
    juce::String toolbarId_;
    std::unique_ptr<ToolbarProgressComponent> progress_;
    std::unique_ptr<PatcherToolbarPatcherComponentMouseListener> mouseListener_;
};

}  // namespace kiv::app
