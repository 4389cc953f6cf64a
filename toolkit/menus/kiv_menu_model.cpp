/*
 * Turns the menu object's records into toolkit menus for the bar and for popups, and passes chosen
 * commands to the application shell. insertMenu keeps raw pointers to the bar's records and
 * collects their command ids; getMenuForIndex later lets the application refresh one record and
 * builds a new toolkit menu from it. A choice and a shortcut both end in menuItemSelected, which
 * sends the id with the owner of the front window. Since the records are not owned, models enter
 * themselves in a shared list, through which a freed record is removed from them.
 */
#include "menus/kiv_menu_model.h"

#include <algorithm>
#include <cwctype>

#include "codeeditor/code_editor_commands.h"
#include "kiv/eventcontext.h"
#include "kiv/jwind_window.h"
#include "kiv/stdfolders.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "menus/menu_shell.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit {

namespace {

// One counter for all models, for bar menus and popups alike.
int s_jm_bogusid = 3000;

// Every model alive, current or not: each may still hold menus.
std::vector<KivMenuModel*>& live_models()
{
    static std::vector<KivMenuModel*> models;
    return models;
}

// Takes a 0-based index without a range check; callers loop below linklist_getsize.
t_jm* item_of(t_jm* menu, t_atom_long index)
{
    return static_cast<t_jm*>(linklist_getindex(menu->items, index));
}

// The owner of the active top-level window, or null.
object* front_window_owner()
{
    // An active window of another kind fails the cast, and the shell then gets a null front
    // object.
    auto* window = dynamic_cast<TopLevelWindow*>(juce::TopLevelWindow::getActiveTopLevelWindow());
    return window != nullptr ? window->owner() : nullptr;
}

juce::juce_wchar lower_letter(long key)
{
    // 'S' (83) becomes 's' (115) and a digit stays as it is. The range test comes first because
    // std::isalpha is only defined for unsigned char values and EOF; larger codes go through the
    // wide-character functions.
    if (key >= 0 && key <= 127)
        return std::isalpha(static_cast<int>(key)) ? char_tolower(static_cast<signed char>(key)) : key;
    return std::iswalpha(static_cast<wint_t>(key)) ? static_cast<juce::juce_wchar>(std::towlower(static_cast<wint_t>(key)))
                                                   : static_cast<juce::juce_wchar>(key);
}

}  // namespace

int next_bogus_id()
{
    return s_jm_bogusid++;
}

// Called for each record being freed, items included; a record that is in no bar changes nothing.
void forget_menu_record(t_jm* record)
{
    for (KivMenuModel* model : live_models())
        model->forgetMenu(record);
}

KivMenuModel::KivMenuModel()
{
    // Makes this model the place where the manager looks up command details and runs commands,
    // through getCommandInfo and perform.
    manager_.setFirstCommandTarget(this);
    setApplicationCommandManagerToWatch(&manager_);
    // The look reports highlights through hover_ and the closing of the last window through
    // onClose; both lead back into this model.
    look_.callback = &hover_;
    look_.onClose = [this] { menuClosed(); };
    live_models().push_back(this);
}

KivMenuModel::~KivMenuModel()
{
    // An open menu of the bar would hand its chosen command to the manager going away here.
    if (look_.openWindows() > 0)
        juce::PopupMenu::dismissAllActiveMenus();
    // The base class is destroyed after the members, so the watching has to end while manager_
    // still exists.
    setApplicationCommandManagerToWatch(nullptr);
    manager_.setFirstCommandTarget(nullptr);
    take_back_command_manager(&manager_);
    forget_menu_model(this);
    // From here on, records freed later no longer reach this model.
    std::erase(live_models(), this);
}

juce::StringArray KivMenuModel::getMenuBarNames()
{
    juce::StringArray names;
    // The application menu comes first, under the application's name.
    if (app_menu_ != nullptr)
        names.add(kiv::utf8_string(g_kiv_appname));
    for (int i = 0; i < bar_count_; ++i)
        names.add(kiv::utf8_string(bar_[static_cast<size_t>(i)]->text->name));
    return names;
}

juce::PopupMenu KivMenuModel::getMenuForIndex(int index, const juce::String&)
{
    // With an application menu, toolkit index 0 becomes -1 and means that menu, and index 1
    // becomes 0, the first bar menu. Without one, indexes are used as they come and -1 is refused
    // below.
    if (app_menu_ != nullptr)
        --index;
    if (index < -1 || index >= bar_count_ || (index == -1 && app_menu_ == nullptr))
        return {};
    t_jm* menu = index == -1 ? app_menu_ : bar_[static_cast<size_t>(index)];
    // The old value is put back afterwards rather than 0, so a nested call leaves the flag raised
    // for the outer one.
    const char saved = s_jm_updating;
    s_jm_updating = 1;
    // Must come before build, which copies texts, checks and enabled states into the toolkit menu.
    application_update_menu(menu);
    s_jm_updating = saved;
    juce::PopupMenu built = build(menu, false);
    // Without this look the menu's windows would report neither highlights nor closing to the
    // model.
    built.setLookAndFeel(&look_);
    return built;
}

void KivMenuModel::menuItemSelected(int itemID, int)
{
    // The bar posts the choice: the shell's updates pause until its command has run.
    menuItemChosenAsynchronously(true);
    menu_shell().process(itemID, front_window_owner());
    menuItemChosenAsynchronously(false);
}

// Answers true for menu choices too, so the manager takes the command as handled although nothing
// is run here.
bool KivMenuModel::perform(const InvocationInfo& info)
{
    if (info.invocationMethod == InvocationInfo::fromKeyPress)
        menuItemSelected(info.commandID, 0);
    return true;
}

void KivMenuModel::menuItemHighlighted(int itemID)
{
    menu_shell().showcmdclue(itemID);
}

void KivMenuModel::menuClosed()
{
    menu_shell().clearclue();
}

void KivMenuModel::menuItemChosenAsynchronously(bool on)
{
    menu_shell().inhibitupdates(on ? 1 : 0);
}

void KivMenuModel::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    for (auto id : command_ids_)
        commands.add(id);
}

void KivMenuModel::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    info.setInfo("a command", "useful", "action", 0);
    const auto found = shortcuts_.find(id);
    if (found != shortcuts_.end())
        info.defaultKeypresses.add(found->second);
    // current_item_ is set only while build adds a command item. At other times, as on a key
    // press, the command is described as active and unticked.
    info.setActive(current_item_ == nullptr || current_item_->enabled != 0);
    info.setTicked(current_item_ != nullptr && current_item_->checked != 0);
}

void KivMenuModel::handleAsyncUpdate()
{
    // A user-interface event, the menu-rebuild detail of the command variant.
    constexpr t_atom_long kMenuRebuild = EVENTCONTEXT_VARIANT_COMMAND + 1;
    eventcontext_begin(EVENTCONTEXT_KIND_UI, kMenuRebuild, 0, nullptr);
    // The base class tells the menu bars to rebuild here, so the event context must be open around
    // this call.
    juce::MenuBarModel::handleAsyncUpdate();
    eventcontext_end();
}

bool KivMenuModel::insertMenu(t_jm* menu)
{
    if (menu == nullptr)
        return false;
    // Symbols are unique per text, so comparing pointers compares the names.
    if (menu->text == gensym("<apple>")) {
        app_menu_ = menu;
        // Only schedules an update: several changes in a row lead to one handleAsyncUpdate.
        menuItemsChanged();
    } else {
        // Refused before anything is stored, so a menu that does not fit leaves no command ids
        // behind.
        if (bar_count_ >= JM_MAXBARMENUS)
            return false;
        bar_[static_cast<size_t>(bar_count_++)] = menu;
        menuItemsChanged();
    }
    // Reads the items present now; ids of items appended later need another addItemsWithCommands
    // call.
    addItemsWithCommands(menu);
    return true;
}

void KivMenuModel::forgetMenu(t_jm* menu)
{
    if (app_menu_ == menu) {
        app_menu_ = nullptr;
        menuItemsChanged();
    }
    const auto end = bar_.begin() + bar_count_;
    // Closes the gap and keeps the order: forgetting B in A, B, C leaves A, C, a null third slot
    // and a count of 2. A menu inserted twice loses both places.
    const auto kept = std::remove(bar_.begin(), end, menu);
    if (kept == end)
        return;
    std::fill(kept, end, nullptr);
    bar_count_ = static_cast<int>(kept - bar_.begin());
    menuItemsChanged();
}

void KivMenuModel::addItemsWithCommands(t_jm* menu)
{
    std::vector<const t_jm*> within;
    addItemsWithCommands(menu, within);
}

void KivMenuModel::addItemsWithCommands(t_jm* menu, std::vector<const t_jm*>& within)
{
    if (menu == nullptr || std::find(within.begin(), within.end(), menu) != within.end())
        return;
    // Holds the path from the top menu down to this one, not every menu seen: a cycle stops, while
    // a submenu shared by two items is still visited under each.
    within.push_back(menu);
    const t_atom_long count = linklist_getsize(menu->items);
    for (t_atom_long i = 0; i < count; ++i) {
        t_jm* item = item_of(menu, i);
        // Submenus are searched only below items without an id; an item with one contributes just
        // that id.
        if (item->id == 0) {
            addItemsWithCommands(item->submenu, within);
            continue;
        }
        const auto id = static_cast<juce::CommandID>(item->id);
        if (std::find(command_ids_.begin(), command_ids_.end(), id) == command_ids_.end())
            command_ids_.push_back(id);
    }
    within.pop_back();
}

void KivMenuModel::defineKeyPress(t_atom_long id, long kind, long key, long modifiers, long fkey)
{
    // The first shortcut defined for an id stays; later definitions are ignored.
    if (shortcuts_.count(id) != 0)
        return;
    // Function keys count from 1: fkey 1 gives F1Key and fkey 3 gives F1Key + 2, which is F3.
    const int code = kind == 2 ? juce::KeyPress::F1Key + static_cast<int>(fkey) - 1 : static_cast<int>(lower_letter(key));
    // modifiers is a bit set: 1 is Shift, 2 Alt, 4 Ctrl. Kind 1 adds the platform's command key,
    // so kind 1 with key 'S' and modifiers 1 becomes 's' with Shift and command.
    int mods = 0;
    if (modifiers & 1)
        mods |= juce::ModifierKeys::shiftModifier;
    if (modifiers & 2)
        mods |= juce::ModifierKeys::altModifier;
    if (modifiers & 4)
        mods |= juce::ModifierKeys::ctrlModifier;
    if (kind == 1)
        mods |= juce::ModifierKeys::commandModifier;
    // No text character: with Ctrl held the typed character is a control code.
    shortcuts_.emplace(id, juce::KeyPress(code, juce::ModifierKeys(mods), 0));
}

juce::PopupMenu KivMenuModel::build(t_jm* menu, bool popup)
{
    std::vector<const t_jm*> within;
    return build(menu, popup, within);
}

juce::PopupMenu KivMenuModel::build(t_jm* menu, bool popup, std::vector<const t_jm*>& within)
{
    juce::PopupMenu out;
    // A menu that is its own submenu, however deep, shows empty there.
    if (menu == nullptr || std::find(within.begin(), within.end(), menu) != within.end())
        return out;
    within.push_back(menu);
    const t_atom_long count = linklist_getsize(menu->items);
    for (t_atom_long i = 0; i < count; ++i) {
        t_jm* item = item_of(menu, i);
        auto text = kiv::utf8_string(item->text->name);
        // A popup shows an item's text up to its "<end>" marker.
        if (popup && text.containsIgnoreCase("<end>"))
            text = text.substring(0, text.indexOfIgnoreCase("<end>"));
        // The order of these tests settles mixed records: a submenu wins over the separator and
        // header flags, and its item is added with id 0, so its own id is not used.
        if (item->submenu != nullptr) {
            out.addSubMenu(text, build(item->submenu, popup, within), item->enabled != 0, nullptr, item->checked != 0, 0);
        } else if (item->separator) {
            out.addSeparator();
        } else if (item->header) {
            out.addSectionHeader(text);
        } else if (!popup && shortcuts_.count(item->id) != 0
                   && manager_.getCommandForID(static_cast<juce::CommandID>(item->id)) != nullptr) {
            // The toolkit asks getCommandInfo while adding: the state comes from this item.
            current_item_ = item;
            // Reached only when the id has a shortcut and the manager knows the command; otherwise
            // the item is added below as a plain one.
            out.addCommandItem(&manager_, static_cast<juce::CommandID>(item->id), text);
            // Cleared at once so that later getCommandInfo calls do not read this item's state.
            current_item_ = nullptr;
        } else {
            // The toolkit keeps id 0 for "nothing chosen", so an item without an id needs a
            // generated one. It differs at each build and must not be stored.
            const int id = item->id != 0 ? static_cast<int>(item->id) : next_bogus_id();
            out.addItem(id, text, item->enabled != 0, item->checked != 0);
        }
    }
    within.pop_back();
    return out;
}

}  // namespace kiv::toolkit
