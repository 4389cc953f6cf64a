// The content of every window that shows a patcher view: the canvas with its four toolbars,
// the bar slots above it (anchor, find bar, message bar), the drawer at its right, and the
// animated growth of the window when any of these appears or goes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "frame/frame_parts.h"
#include "frame/patcher_toolbar.h"
#include "kiv/find_component.h"
#include "kiv/message_bar.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/types.h"

namespace kiv::app {

class PatcherFrameComponent;
class PatcherTabbedComponent;
class SaveByNameComponent;

// Fills the frame and holds the canvas, the toolbars and the bars; gives the keyboard focus back
// to whichever of them had it last.
class PatcherFrameComponentFocusContainer : public juce::Component, public juce::FocusChangeListener {
public:
    explicit PatcherFrameComponentFocusContainer(PatcherFrameComponent& frame);
    ~PatcherFrameComponentFocusContainer() override;
    void focusGained(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void globalFocusChanged(juce::Component* focused) override;

private:
    PatcherFrameComponent& frame_;
    juce::WeakReference<juce::Component> lastFocused_;
};

class PatcherFrameClickScreenComponent : public juce::Component {
public:
    explicit PatcherFrameClickScreenComponent(object* owner) : owner_(owner) { setInterceptsMouseClicks(true, false); }
    void mouseDown(const juce::MouseEvent&) override;

private:
    object* owner_;
};

class PatcherFrameComponent : public patcherview::PatcherFrame,
                              public juce::ComponentListener,
                              public controls::MessageBarComponentListener,
                              public juce::ChangeListener,
                              public DividerComponentListener {
public:
    enum ToolbarMode { toolbarsHidden = 0, toolbarsFixed = 1, toolbarsPinnable = 2 };
    static constexpr int windowAnimationTime = 200, barSlideTime = 250, findSlideTime = 150;

    // Applies every change at once instead of animating it (tests).
    static inline bool s_noAnimation = false;
    // Answers whether the desktop's kiosk component holds a component; the toolkit's own test
    // otherwise (tests).
    static inline bool (*s_kioskTest)(juce::Component*) = nullptr;

    // Where a clicked error's box is highlighted; the view's "tinge" message when unset (tests).
    static inline void (*s_tinge)(object* view, object* box) = nullptr;

    explicit PatcherFrameComponent(object* patcherView);
    ~PatcherFrameComponent() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    void messageBarClicked(controls::MessageBarComponent* bar) override;
    void messageBarClearButtonClicked(controls::MessageBarComponent* bar) override;
    void messageBarLinkButtonClicked(controls::MessageBarComponent* bar, juce::Button* button) override;

    void dividerBarDragStart() override;
    void dividerBarDragged(int delta) override;
    void dividerBarDragStop() override;

    // PatcherFrame.
    juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> componentBounds) override;
    void updateTabs() override;
    void updateObtrusiveErrors() override;
    void updateToolbarTimers() override;
    void updateToolbars() override;
    bool hasToolbar(int side) override;
    bool isToolbarPinned(int side) override;
    int getToolbarMode() override { return toolbarMode_; }
    int getShownBarHeight(int container) override;
    int getCountedToolbarThickness(int side) override;
    int getOpenDividerWidth() override;
    int getOpenDrawerWidth() override;

    // What the view drives: toolbar items, progress, find results, click screen.
    void rebuildToolbars() override;
    void layoutToolbarItems() override;
    bool getToolbarItemScreenBounds(symbol* command, juce::Rectangle<int>& bounds, int& bar) override;
    object* getToolbarItemObject(symbol* command) override;
    void showToolbars(bool show) override { setToolbarMode(show ? toolbarsPinnable : toolbarsHidden, true); }
    bool getProgress(float& value, symbol*& colour) override;
    void setProgress(float value) override;
    void setProgressColour(symbol* colour) override;
    juce::String getFindText() override;
    t_atom_long getFindFlags() override { return findFlags; }
    void setFindFlags(t_atom_long flags) override { findFlags = flags; }
    bool isFindShowing() override { return containers_[1] && containers_[1]->shown; }
    void setFindMaster(object* master) override { findBar_->setFindMaster(master); }
    void setFindText(const juce::String& text) override { findBar_->setFindText(text); }
    void setFindResultText(int label, const juce::String& text) override;
    void setFindEnablement(bool enabled) override;
    bool showTabOfView(object* view) override;
    void showSaveByName(object* client) override;
    SaveByNameComponent& getSaveByName() { return *saveByName_; }
    // What the find bar searches (JPATCHER_FIND_* flags): class names and box texts.
    t_atom_long findFlags = 0x1 | 0x2;
    void setFindResults(bool enable, const juce::String& first, const juce::String& second) override;
    void removeClickScreen() override;
    bool insideKiosk(juce::Component* c) override;
    // The find bar's last result texts (0 first, 1 second) and whether its buttons are enabled.
    const juce::String& getFindResultText(int i) const { return findResultTexts_[i == 0 ? 0 : 1]; }
    bool isFindEnabled() const { return findEnabled_; }

    void setToolbarMode(int mode, bool animate);
    void layout(int drawerWidth);
    void setFindVisible(bool show, bool selectAllVisible) override;
    object* getActivePatcherview();
    juce::Component* getActivePatcherComponent();
    void cancelCurrentWindowAnimation();
    void updateWindowBounds();
    void openDrawer(juce::Component* content);
    // Closes the drawer; the window gives its room back.
    void closeDrawer();
    int getDrawerWidth() const;
    void sizeClickScreen();
    void addClickScreen(object* owner, juce::BorderSize<int> border) override;
    juce::Rectangle<int> getBoundsForPatcherAndVisibleBars();
    bool anyTopBarsHaveFocus();

    // Counted sizes of a toolbar (by position) and a bar container (0 anchor, 1 find, 2 message).
    int countedToolbarSize(int position);
    int countedContainerHeight(int container);

    PatcherToolbarComponent& getToolbar(int position) { return *toolbars_[position]; }
    PatcherFrameBarContainerComponent& getContainer(int container) { return *containers_[container]; }
    controls::MessageBarComponent& getMessageBar() { return *messageBar_; }
    controls::FindComponent& getFindBar() { return *findBar_; }
    PatcherFrameComponentFocusContainer& getFocusContainer() { return *focusContainer_; }
    juce::Component* getContent();
    DrawerComponent* getDrawer() { return drawer_.get(); }
    DividerComponent* getDivider() { return divider_.get(); }
    object* getPatcherView() const { return view_; }
    bool isDrawerOpen() const { return drawerOpen_; }
    bool isAnimatingWindow() const { return animatingWindow_; }
    bool isAnimatingContent() const { return animatingContent_; }
    bool isGrowingInside() const { return growInside_; }
    bool isKiosk() const { return kiosk_; }
    bool isFullScreen() const;
    // The monitor area the window's content may use (tests may set their own).
    juce::Rectangle<int> getUsableArea() const;
    static inline juce::Rectangle<int> s_usableAreaOverride;
    // True while the user drags the window's own resizing border (the window manager's border
    // cannot be told apart from other resizes).
    bool userSizing = false;

    // Slides a component to new bounds with the desktop's animator (or at once without animations).
    static void animateTo(juce::Component& c, juce::Rectangle<int> target, int milliseconds, double startSpeed,
                          double endSpeed);

private:
    void animationFinished();
    bool toolbarCounts(PatcherToolbarComponent& t);
    bool topBarsOverlaid();
    void placeToolbars(juce::Rectangle<int> content, int L, int R, int cw);
    juce::Component* patcherComponent();

    object* view_;
    juce::WeakReference<juce::Component> patcherComponent_;
    std::unique_ptr<controls::MessageBarComponent> messageBar_;
    std::unique_ptr<controls::FindComponent> findBar_;
    std::unique_ptr<SaveByNameComponent> saveByName_;
    std::unique_ptr<PatcherFrameComponentFocusContainer> focusContainer_;
    std::unique_ptr<PatcherToolbarComponent> toolbars_[4];
    int toolbarMode_ = 0;
    std::unique_ptr<DividerComponent> divider_;
    std::unique_ptr<DrawerComponent> drawer_;
    bool animatingWindow_ = false;
    bool animatingContent_ = false;
    juce::Component* animationSource_ = nullptr;
    bool drawerOpen_ = false;
    bool kiosk_ = false;
    bool allToolbarsChanged_ = false;
    juce::Rectangle<int> savedContentScreenBounds_;
    bool growInside_ = false;
    juce::Point<int> savedViewPosition_, scrolledViewPosition_;
    std::unique_ptr<PatcherFrameClickScreenComponent> clickScreen_;
    juce::BorderSize<int> clickScreenBorder_;
    std::unique_ptr<PatcherFrameBarContainerComponent> containers_[3];
    bool insideLayout_ = false;
    // The tabbed pages in place of the canvas while the patcher shows tabs.
    juce::WeakReference<juce::Component> tabbedComponent_;

public:
    PatcherTabbedComponent* getTabbedComponent();

private:
    juce::String findResultTexts_[2];
    bool findEnabled_ = false;
    // The drawer's width at the divider's mouse-down (-1: no drag) and while it is dragged.
    int dragStartWidth_ = -1, dragWidth_ = 0;
};

// Makes the program's patcher views get a frame.
void install_patcher_frame();
// Gives the patcher view the application's toolbar services.
void install_toolbar_services();

}  // namespace kiv::app
