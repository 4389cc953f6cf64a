// The program's document window: cascading placement, a canvas-size constrainer, rebuilding of
// the native window when a creation-time style changes, the represented file and edited mark,
// moving back onto a display, and reporting activation to the application object.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "kiv/jwind_window.h"

namespace kiv::app {

class KivTopLevelWindow : public toolkit::TopLevelWindow, public juce::AsyncUpdater {
public:
    KivTopLevelWindow(t_jwind* wind, object* owner);
    ~KivTopLevelWindow() override;

    // Limits the patcher canvas inside the window (not the window) to the size limits.
    class PatcherBoundsConstrainer : public juce::ComponentBoundsConstrainer {
    public:
        explicit PatcherBoundsConstrainer(object* owner);
        ~PatcherBoundsConstrainer() override;
        void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                         const juce::Rectangle<int>& limits, bool top, bool left, bool bottom,
                         bool right) override;

    private:
        juce::WeakReference<juce::Component> frame_;
    };

    void setName(const juce::String& name) override;
    void paint(juce::Graphics&) override {}
    void moved() override;
    void broughtToFront() override;
    void activeWindowStatusChanged() override;
    int getDesktopWindowStyleFlags() const override;
    void recreateDesktopWindow() override;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    void handleAsyncUpdate() override;

    juce::Rectangle<int> getBoundsForContentComponentBounds(juce::Rectangle<int> content) override;
    void updateTitle() override;
    void updateDirty() override;
    void updateBackgroundColor() override;
    void makeVisible() override;
    void makeInvisible() override;
    void updateComponent() override;
    void setReallyFullScreen(bool full) override;
    void setTopmost(bool topmost) override;
    bool isFullScreen() const override;
    void moveIfOffDisplay() override;
    juce::Rectangle<int> fitToScreens(juce::Rectangle<int> bounds) const override;
    void setRecreateDisabled(bool disabled) override;
    void setFloating(bool floating) override;
    void setPlainBorder(bool plain) override;
    void updateUserWantsMenu() override;

    void setProxyIcon();
    // The window shows the menu bar: not hidden by "hidemenubar".
    bool menuBarWanted() const;
    // Hides or shows the menu bar of every window ("hidemenubar", "showmenubar"). Main thread.
    static void setMenuBarsHidden(bool hidden);
    juce::Colour getOwnerBackgroundColor() const;

    // What the window shows of its file: the represented file (empty for none) and the edited
    // mark, also written on the native window.
    const std::string& representedFile() const { return represented_; }
    bool documentEdited() const { return dirty_; }
    int cascadeSlot() const { return slot_; }
    int titleBarHeightWhenShown() const { return titleBarHeight_; }
    // Native rebuilds so far (for tests).
    int recreations() const { return recreations_; }

    // True while a title change is under way (the menu update it causes is skipped).
    static bool insideTitleSet();

protected:
    void fullScreenChanged(bool on);

private:
    void releaseSlot();
    void applyBackgroundRule();
    void applyNativeKind();
    void passDocumentState();
    bool peerFullScreen() const;

    PatcherBoundsConstrainer constrainer_;
    int slot_ = 127;
    bool dirty_ = false;
    bool floating_ = false;
    bool plainBorder_ = false;
    bool reallyFullScreen_ = false;
    bool recreatePending_ = false;
    bool recreateDisabled_ = false;
    bool lastFullScreen_ = false;
    int titleBarHeight_ = 0;
    int recreations_ = 0;
    std::string represented_;
};

// The window manager's frame around the peer's window; none while it is unknown.
juce::BorderSize<int> native_frame_size(const juce::ComponentPeer& peer);

// The window factory of the program: a window when the desktop can show one.
void install_window_factory();

}  // namespace kiv::app
