// The menu-bar model every top-level window's menu bar shows: the bar menus of the menu object,
// the application menu, the command ids the menus use, and their shortcuts.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <vector>

#include "kiv/jm.h"
#include "menus/menu_bar.h"
#include "menus/menu_window.h"

namespace kiv::toolkit {

class KivMenuModel : public juce::MenuBarModel,
                     public juce::ApplicationCommandTarget,
                     public juce::FocusChangeListener,
                     public juce::DeletedAtShutdown {
public:
    KivMenuModel();
    ~KivMenuModel() override;

    // The bars rebuild their menus inside a kernel event context of a menu command.
    void handleAsyncUpdate() override;
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String& name) override;
    void menuItemSelected(int itemID, int topLevelMenuIndex) override;
    void menuBarActivated(bool) override {}
    // The bar's menu windows report these.
    void menuItemHighlighted(int itemID);
    void menuClosed();
    void menuItemChosenAsynchronously(bool on);

    void globalFocusChanged(juce::Component*) override {}
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    // A shortcut runs its command as the bar's choice does; a choice from a menu is run by
    // menuItemSelected.
    bool perform(const InvocationInfo& info) override;

    // Appends a bar menu, or sets the application menu ("<apple>"), which the bar shows first
    // under the application's name; false when the bar is full.
    bool insertMenu(t_jm* menu);
    // A freed menu leaves the bar and the application menu.
    void forgetMenu(t_jm* menu);
    // Records the command ids of the menu's items (submenus of id-less items included), once each.
    void addItemsWithCommands(t_jm* menu);
    void defineKeyPress(t_atom_long id, long kind, long key, long modifiers, long fkey);
    // The toolkit menu of a menu object: in popup mode every item is a plain item, its text cut
    // before an "<end>" marker.
    juce::PopupMenu build(t_jm* menu, bool popup);

    t_jm* applicationMenu() const { return app_menu_; }
    int barMenuCount() const { return bar_count_; }
    const std::vector<juce::CommandID>& commandIds() const { return command_ids_; }
    juce::ApplicationCommandManager& commandManager() { return manager_; }
    MenuWindowLook& look() { return look_; }

private:
    // The menus being visited above this one, so that a menu met again is not followed.
    void addItemsWithCommands(t_jm* menu, std::vector<const t_jm*>& within);
    juce::PopupMenu build(t_jm* menu, bool popup, std::vector<const t_jm*>& within);

    // The bar's menu windows tell the model of each highlighted item.
    struct Hover final : PopupMenuCallback {
        explicit Hover(KivMenuModel& m) : model(m) {}
        void mouseOverMenuItem(const juce::String&, int itemID, bool, bool, bool, juce::Component*) override
        {
            model.menuItemHighlighted(itemID);
        }
        KivMenuModel& model;
    };

    std::vector<juce::CommandID> command_ids_;
    std::array<t_jm*, JM_MAXBARMENUS> bar_{};
    int bar_count_ = 0;
    t_jm* app_menu_ = nullptr;
    t_jm* current_item_ = nullptr;
    std::map<t_atom_long, juce::KeyPress> shortcuts_;
    juce::ApplicationCommandManager manager_;
    MenuWindowLook look_;
    Hover hover_{*this};
};

// The current model (none at first), made when absent.
KivMenuModel* current_menu_model();
KivMenuModel* made_menu_model();
// Every model forgets a menu record being freed.
void forget_menu_record(t_jm* record);
// The next id of an item without a command id: 3000, 3001, ...; never reset.
int next_bogus_id();

}  // namespace kiv::toolkit
