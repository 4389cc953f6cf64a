// The four toolbars around a patcher canvas, as far as the frame lays them out: their strips,
// pinned and shown states, sliding in and out, and the bottom toolbar's progress line.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/linklist.h"
#include "kiv/types.h"

struct t_jtoolbaritem;

namespace kiv::app {

class PatcherFrameComponent;
class PatcherToolbarComponent;
class PatcherToolbarItemFactory;
class PatcherToolbarItemComponent;
class PatcherToolbarPinComponent;
class PatcherToolbarEditorMouseListener;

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

class PatcherToolbarComponent : public juce::Toolbar {
public:
    enum Position { bottom = 0, top = 1, left = 2, right = 3 };
    static constexpr int thickness = 34, activationMargin = 4;

    PatcherToolbarComponent(PatcherFrameComponent& frame, int position);
    ~PatcherToolbarComponent() override;

    int getPosition() const { return position_; }
    bool isVertical() const { return position_ == left || position_ == right; }
    int getThickness() const { return isVertical() ? getWidth() : getHeight(); }
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent&) override {}
    void resized() override;
    void moved() override;
    virtual int getLength() { return getWidth() - 16; }

    // The toolbar's items; a toolbar without items stays hidden. setNumItems stands in a count
    // for layouts without a toolbar definition (tests).
    int getNumItems() const { return items_ >= 0 ? items_ : juce::Toolbar::getNumItems(); }
    void setNumItems(int items);

    // Builds the factory and the items once.
    void init();
    PatcherToolbarItemFactory* getFactory() { return factory_.get(); }
    // Refreshes every item's enabled, toggle and caption state.
    void updateItems();
    // The pinned state stored with the patcher.
    bool getPatcherToolbarPinnedAttribute();
    // Pins or unpins this toolbar; the window grows or shrinks by its strip.
    void setPinned(bool p);
    void setAllToolbarsPinned(bool p);
    void positionPin();
    int findMidpointSpaceBetweenIcons();
    PatcherToolbarPinComponent* getPin() { return pin_.get(); }
    // The items the patcher could show but does not, in definition order; free with linklist_chuck.
    void getItemsToAdd(t_linklist** out);
    void showEditMenu(juce::Point<int> screenPosition, PatcherToolbarItemComponent* item);
    // When an item last hid its caption (milliseconds counter).
    juce::uint32 lastCaptionHideTime = 0;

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
    int items_ = -1;
    juce::String toolbarId_;
    bool windowActive_ = false;
    std::unique_ptr<PatcherToolbarItemFactory> factory_;
    std::unique_ptr<PatcherToolbarPinComponent> pin_;
    std::unique_ptr<ToolbarProgressComponent> progress_;
    std::unique_ptr<PatcherToolbarPatcherComponentMouseListener> mouseListener_;
    std::unique_ptr<PatcherToolbarEditorMouseListener> editorListener_;
};

}  // namespace kiv::app
