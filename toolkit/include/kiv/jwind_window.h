#pragma once
// The top-level window a window object owns, as the window object uses it, and the services of
// the application shell it calls (alerts, the save panel, recent files, menus, the external
// editor). The shell installs its window factory and services at start-up; tests script them.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kiv/fileformat.h"
#include "kiv/jwind.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

// A document window showing the owner's content component. Style bits of its own beside the
// toolkit's (8 title bar, 16 resizable, 32 minimise, 64 maximise, 128 close).
class TopLevelWindow : public juce::DocumentWindow {
public:
    static constexpr int floatingStyle = 0x100000;
    static constexpr int plainBorderStyle = 0x200000;
    static constexpr int headsUpStyle = 0x400000;

    TopLevelWindow(t_jwind* wind, object* owner, const juce::String& name);
    ~TopLevelWindow() override;

    t_jwind* windowObject() const { return wind_; }
    // The window object's owner: null once the owner has been freed.
    object* owner() const { return jwind_getowner(wind_); }

    // Rebuilds the native window (at once, or once rebuilds are enabled again).
    virtual void recreateDesktopWindow() = 0;
    virtual void setRecreateDisabled(bool disabled) = 0;
    virtual void setFloating(bool floating) = 0;
    virtual void setPlainBorder(bool plain) = 0;
    virtual void setReallyFullScreen(bool full) = 0;
    // Peer full screen or kiosk.
    virtual bool isFullScreen() const = 0;
    virtual void setTopmost(bool topmost) = 0;
    // Fetches the owner's component ("getcomponent"), sets it as content, shows and fronts.
    virtual void makeVisible() = 0;
    virtual void makeInvisible() = 0;
    // Fetches the owner's component again and sets it as content.
    virtual void updateComponent() = 0;
    virtual void updateTitle() = 0;
    virtual void updateDirty() = 0;
    virtual void updateBackgroundColor() = 0;
    virtual void updateUserWantsMenu() = 0;
    virtual void moveIfOffDisplay() = 0;
    // True when the owner's "filepath" is set and not empty.
    virtual bool externalEditorEnabled();
    // Whole-window bounds for content bounds (title bar, menu bar and border added).
    virtual juce::Rectangle<int> getBoundsForContentComponentBounds(juce::Rectangle<int> content) = 0;
    // Whole-window bounds fitted in size and place to the screens' work area; as given by default.
    virtual juce::Rectangle<int> fitToScreens(juce::Rectangle<int> bounds) const { return bounds; }

    bool hasZoomButton = true;
    bool hasMinimiseButton = true;
    bool hasCloseButton = true;
    bool headsUp = false;

    // Shows the installed menu bar, or none.
    void showMenuBar(bool shown);

    void closeButtonPressed() override;
    // Records the window as the front-most of the stacking order.
    void broughtToFront() override;

private:
    t_jwind* wind_;
};

// Makes the window of a new window object; an empty factory makes none.
using TopLevelWindowFactory = std::function<std::unique_ptr<TopLevelWindow>(t_jwind* wind, object* owner)>;
void set_top_level_window_factory(TopLevelWindowFactory factory);
std::unique_ptr<TopLevelWindow> make_top_level_window(t_jwind* wind, object* owner);

// A save panel request: the folder to start in (0: none), the dialog key (a file type code),
// the suggested name, and either a prepared type list or a default type with its types.
struct SavePanelRequest {
    short start_folder = 0;
    t_fourcc key = 0;
    std::string name;
    t_fourcc default_type = 0;
    std::vector<t_fourcc> types;
    std::vector<std::string> extensions;  // of a prepared list, each with its dot
};

// The chosen file of a save panel.
struct SavePanelChoice {
    std::string name;
    short folder = 0;
    t_fourcc type = 0;
};

// The application shell's services a window object calls. Each member may be empty: the
// defaults below are used then.
struct WindowShell {
    // The save-changes alert: 1 Save, 2 Don't Save, 3 Cancel. Default: an alert window; in
    // the dialog test mode, 3.
    std::function<short(t_jwind* wind, const char* question)> advise;
    // The save panel: true when a file was chosen. Default: the toolkit's file chooser; in the
    // dialog test mode, cancelled.
    std::function<bool(const SavePanelRequest& request, SavePanelChoice& choice)> save_panel;
    // Recent files: a saved file, then writing the list. Default: nothing.
    std::function<void(const char* name, short folder, t_fourcc type)> recent_add;
    std::function<void()> recent_save;
    // The menu layer forgets the window as a command destination. Default: nothing.
    std::function<void(t_jwind* wind)> forget_target;
    // A Window-menu item index handed to the menu bar. Default: nothing.
    std::function<void(long index)> menubar_process;
    // The application's external-editor setting. Default: none (the system's opener).
    std::function<symbol*()> external_editor;
};

// Starts a program with the words (program first); the default spawns it. For tests.
using WorkspaceLauncher = std::function<void(const std::vector<std::string>& words)>;
void set_workspace_launcher(WorkspaceLauncher launcher);
// Starts a program with an argument vector (no shell), through the launcher above.
void launch_program(const std::vector<std::string>& words);

// Replaces the services (members left empty keep their defaults).
void set_window_shell(WindowShell shell);
// The services now set: a layer sets its own members on a copy and sets it back, leaving the
// other layers' members in place.
WindowShell current_window_shell();

// Shows the save panel of the shell (the toolkit's file chooser by default): true when a file was
// chosen.
bool show_save_panel(const SavePanelRequest& request, SavePanelChoice& choice);

// The modal question shown for the window (a save-changes alert): dismissed when the window
// object is freed while it is asked. Nothing for a window not being closed.
void watch_question(t_jwind* wind, juce::Component* question);

// The application's request to offer no Cancel button in the next save-changes alert.
void set_no_cancel_request(bool on);
bool no_cancel_request();

}  // namespace kiv::toolkit
