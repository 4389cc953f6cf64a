// What the patcher view asks of the layers above it and of services that plug in later: the
// window frame, the application look and feel, the fonts folder, the system menus, box
// groups, the simple preferences and debug values. Each is optional; without one the view
// goes on without it (no frame, the toolkit's own look, no menu refresh, ...).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/types.h"

struct _dictionary;

namespace kiv::patcherview {

// The frame around a view that has a window of its own (toolbars, tabs, message bars,
// drawer). The view owns it.
class PatcherFrame : public juce::Component {
public:
    // The frame bounds that hold a component of these bounds.
    virtual juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> componentBounds) = 0;
    virtual void updateTabs() = 0;
    virtual void updateObtrusiveErrors() = 0;
    // Restarts the update timers of the four toolbars (a transaction began or ended).
    virtual void updateToolbarTimers() = 0;
    // Lets the item factory of each of the four toolbars update its items.
    virtual void updateToolbars() = 0;

    // The four toolbars (0 left, 1 top, 2 right, 3 bottom); a frame without them has none.
    virtual bool hasToolbar(int /*side*/) { return false; }
    virtual bool isToolbarPinned(int /*side*/) { return true; }
    virtual int getToolbarMode() { return 0; }
    // The height of a bar container above the patcher (0 top toolbar, 1 find bar, 2 message
    // bar) while it shows its bar, else 0.
    virtual int getShownBarHeight(int /*container*/) { return 0; }
    // The thickness a toolbar takes from the canvas (its height at the top or bottom, its width
    // at a side) while it counts there, else 0.
    virtual int getCountedToolbarThickness(int /*side*/) { return 0; }
    // The widths of the divider and the drawer while the drawer is open and each is visible.
    virtual int getOpenDividerWidth() { return 0; }
    virtual int getOpenDrawerWidth() { return 0; }

    // What the view drives in its frame: toolbars, progress, find results, click screen.
    // Every toolbar rebuilds its items (the toolbar id or visibility changed).
    virtual void rebuildToolbars() {}
    // Every toolbar lays its items out again.
    virtual void layoutToolbarItems() {}
    // Shows the toolbars (mode 2) or hides them (mode 0), animated.
    virtual void showToolbars(bool /*show*/) {}
    // The screen bounds of the toolbar item of a command and its toolbar's position (0 bottom,
    // 1 top, 2 left, 3 right); false when no toolbar holds one.
    virtual bool getToolbarItemScreenBounds(symbol* /*command*/, juce::Rectangle<int>& /*bounds*/, int& /*bar*/)
    {
        return false;
    }
    // The object behind the toolbar item of a command (a hosted control's object); null when no
    // toolbar holds such an item.
    virtual object* getToolbarItemObject(symbol* /*command*/) { return nullptr; }
    // The bottom toolbar's progress line (0 to 1) and its colour name; false without one.
    virtual bool getProgress(float& /*value*/, symbol*& /*colour*/) { return false; }
    virtual void setProgress(float /*value*/) {}
    virtual void setProgressColour(symbol* /*colour*/) {}
    // The find bar's text and flags, and the results of its last run.
    virtual juce::String getFindText() { return {}; }
    virtual t_atom_long getFindFlags() { return 0; }
    virtual void setFindResults(bool /*enable*/, const juce::String& /*first*/, const juce::String& /*second*/) {}
    // The find bar: shown or hidden, its master, text, flags, result labels and buttons.
    virtual void setFindVisible(bool /*show*/, bool /*selectAllVisible*/) {}
    virtual bool isFindShowing() { return false; }
    virtual void setFindMaster(object* /*master*/) {}
    virtual void setFindText(const juce::String& /*text*/) {}
    virtual void setFindFlags(t_atom_long /*flags*/) {}
    virtual void setFindResultText(int /*label*/, const juce::String& /*text*/) {}
    virtual void setFindEnablement(bool /*enabled*/) {}
    // Makes the tab that shows the view current; false when no tab shows it.
    virtual bool showTabOfView(object* /*view*/) { return false; }
    // Shows the save-by-name strip for the client next to its command's toolbar button.
    virtual void showSaveByName(object* /*client*/) {}
    virtual void addClickScreen(object* /*owner*/, juce::BorderSize<int> /*border*/) {}
    virtual void removeClickScreen() {}
    // Whether the desktop's kiosk-mode component holds the component.
    virtual bool insideKiosk(juce::Component* c) { return insideKioskDefault(c); }
    static bool insideKioskDefault(juce::Component* c)
    {
        auto* k = juce::Desktop::getInstance().getKioskModeComponent();
        return c && k && (k == c || k->isParentOf(c));
    }
};

struct Neighbours {
    PatcherFrame* (*make_frame)(object* view) = nullptr;
    // The application look and feel; the toolkit's default look when there is none.
    juce::LookAndFeel* (*make_look_and_feel)() = nullptr;
    // The look of patcher canvases' scroll bars, shared by every viewport; none keeps the default.
    juce::LookAndFeel* (*patcher_look_and_feel)() = nullptr;
    // Registers the fonts of the "fonts" support folder (its path id).
    void (*register_fonts_folder)(short path) = nullptr;
    void (*update_system_menus)() = nullptr;
    void (*shutdown_system_menus)() = nullptr;
    // Takes a patcher out of the workspace's record of open windows, at once.
    void (*workspace_removeclient)(object* patcher) = nullptr;
    // Attaches the patcher's box groups to a new view.
    void (*attach_boxgroups)(object* view) = nullptr;
    // The dictionary of simple preferences.
    _dictionary* (*simpleprefs)() = nullptr;
    // Publishes a named debug value.
    void (*publish_debug_long)(const char* name, t_atom_long value) = nullptr;
    // A preference as an integer; 0 when unset or without a preference store.
    t_atom_long (*preference_long)(const char* name) = nullptr;
    // Defines a preference (name, type, label, category) with its getter and setter.
    void (*define_preference)(const char* name, const char* type, const char* label, const char* category,
                              method getter, method setter) = nullptr;
    // Whether the global workspace is being restored (freed boxes then go without a fade).
    bool (*inside_workspace_restore)() = nullptr;
    // Opens the reference page of the named class.
    void (*open_reference_page)(symbol* className) = nullptr;

    // Toolbar services: command groups of the interface definition, command tooltips and the
    // application object.
    bool (*commandgroup_contains)(symbol* group, symbol* command) = nullptr;
    // The command's tooltip; false when there is no such command.
    bool (*command_gettooltip)(symbol* command, juce::String& text) = nullptr;
    void (*command_settooltip)(symbol* command, const juce::String& text) = nullptr;
    object* (*application_object)() = nullptr;
    // Opens the save dialog for one file type; false when cancelled. name holds the proposed
    // file name and receives the chosen one, folder the chosen folder.
    bool (*save_dialog)(const char* key, unsigned int type, char* name, short* folder) = nullptr;
    // The tab menu of a view: fills the popup menu and hands back, through list, an object the
    // caller frees afterwards; then runs the action of the chosen item n (from 1).
    void (*tabmenu_popup)(object* view, void* popup, void** list) = nullptr;
    void (*tabmenu_result)(object* view, t_atom_long n) = nullptr;
    // Pops up a command menu for a window at a point and dispatches the chosen item.
    void (*menu_popup)(void* menu, object* window, t_atom_long x, t_atom_long y) = nullptr;
    // The menu of the menu model with that identifier, or null.
    void* (*menu_lookup)(symbol* id) = nullptr;
    // The boxes of the group that holds the box, in a new array the caller frees; -1 when the
    // box is in no group.
    t_kiv_err (*boxgroup_boxes_forbox)(object* box, t_atom_long* count, atom** boxes) = nullptr;
    // Menus the view fills or labels: an enumerated item of the command, and an item's text.
    void (*menu_add_item)(void* menu, void* command, const char* text, t_atom_long enabled) = nullptr;
    void (*menu_command_settext)(symbol* command, const char* text) = nullptr;
    void (*menu_command_setstate)(symbol* command, t_atom_long state) = nullptr;
};

// The preference through the neighbour place; 0 without one.
t_atom_long preference_long(const char* name);

// Filled by whoever provides each service, before the first view is made.
Neighbours& neighbours();

}  // namespace kiv::patcherview
