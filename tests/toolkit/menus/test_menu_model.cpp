// The menu-bar model: shortcuts, bar menus and the application menu, commands registered once,
// menus built for the bar and for popups, updates, and the bar in every top-level window.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "menus_fixture.h"
#include "support/gui_window.h"
// Xlib's event-type macro would hide the toolkit's KeyPress class.
#undef KeyPress

namespace {

using kiv::toolkit::KivMenuModel;
using kiv::toolkit::test::make_menu;
using kiv::toolkit::test::MenuTest;
using kiv::toolkit::test::PlainWindow;
using kiv::toolkit::test::shell_log;

// Feeds menus into the model through the jm_ calls and examines what comes out: JUCE popup menus,
// command lists, shell calls and the bar shown in windows. Menus are unpacked into plain lists by
// this helper, so tests can compare items by index. Change announcements travel as posted
// messages, so tests run the message queue before they count them. The current model is shared
// state: jm_setbar can detach it, and a later insertion then makes another. Tests free the menus
// they make, and delete the models that they have detached.
std::vector<juce::PopupMenu::Item> items_of(const juce::PopupMenu& menu)
{
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back(it.getItem());
    return items;
}

juce::Array<juce::KeyPress> keys_of(KivMenuModel& model, int id)
{
    juce::ApplicationCommandInfo info(id);
    // The model fills in the info it is given, so an id without a shortcut leaves the key list
    // empty.
    model.getCommandInfo(id, info);
    return info.defaultKeypresses;
}

class MenuModel : public MenuTest {};

TEST_F(MenuModel, ShortcutsKeepTheFirstDefinitionInLowerCase)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    // Kind 1 takes a character and adds the command modifier itself; kind 2 takes a function key
    // number and adds nothing. In both, modifier 1 is shift and 2 is alt. So {2, 1, 'n', 1, 0}
    // gives command+shift+n, and {4, 2, 0, 2, 1} gives alt+F1.
    struct Case {
        t_atom_long id, kind, key, modifiers, fkey;
        KeyPress expected;
    } cases[] = {
        {1, 1, 'S', 0, 0, KeyPress('s', ModifierKeys::commandModifier, 0)},
        {2, 1, 'n', 1, 0, KeyPress('n', ModifierKeys::commandModifier | ModifierKeys::shiftModifier, 0)},
        {3, 2, 0, 0, 3, KeyPress(KeyPress::F3Key, ModifierKeys(), 0)},
        {4, 2, 0, 2, 1, KeyPress(KeyPress::F1Key, ModifierKeys::altModifier, 0)},
        {5, 1, '1', 0, 0, KeyPress('1', ModifierKeys::commandModifier, 0)},
    };
    for (const Case& c : cases)
        jm_setshortcut(nullptr, c.id, c.kind, c.key, c.modifiers, c.fkey);
    jm_setshortcut(nullptr, 1, 1, 'q', 0, 0);  // a second definition for id 1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto keys = keys_of(model(), static_cast<int>(c.id));
        ASSERT_EQ(keys.size(), 1);
        EXPECT_EQ(keys[0], c.expected) << keys[0].getTextDescription();
        // KeyPress equality ignores the case of letters and accepts a text character of 0 as a
        // match for another, so the code and the character are compared on their own as well.
        EXPECT_EQ(keys[0].getKeyCode(), c.expected.getKeyCode());
        EXPECT_EQ(keys[0].getTextCharacter(), c.expected.getTextCharacter());
    }
    EXPECT_TRUE(keys_of(model(), 99).isEmpty());
    // The keys as the X server delivers them: with Ctrl the letter comes with its control code.
    EXPECT_EQ(keys_of(model(), 1)[0], KeyPress('S', ModifierKeys::commandModifier, 0x13));
    // This matches a stored 'n' because letter case is ignored and the stored text character is 0,
    // which lets the control code through.
    EXPECT_EQ(keys_of(model(), 2)[0], KeyPress('N', ModifierKeys::commandModifier | ModifierKeys::shiftModifier, 0x0e));
}

TEST_F(MenuModel, BarMenusTheApplicationMenuAndCommandsRegisteredOnce)
{
    t_jm* file = make_menu("File", {{"New", 10}, {"Open", 11}, {"", 0, true}, {"Plain"}});
    t_jm* recent = make_menu("Recent", {{"Clear", 30}});
    t_jm* edit = make_menu("Edit", {{"Open again", 11}, {"More", 0, false, false, false, true, recent}});
    t_jm* app = make_menu("<apple>", {{"About", 40}});
    t_jm* sub = make_menu("Sub", {{"Hidden", 50}});

    // Position -1 is refused, which is why command 50 must be missing from the list below.
    EXPECT_EQ(jm_insertmenu(sub, -1), -1);
    EXPECT_EQ(jm_insertmenu(file, 1), 0);
    EXPECT_EQ(jm_insertmenu(app, 0), 0);
    // Position 7 is far past the end, yet the menu is accepted and lands after "File".
    EXPECT_EQ(jm_insertmenu(edit, 7), 0);

    // The application menu first, under the application's name.
    const juce::String appname = juce::String::fromUTF8(g_kiv_appname);
    EXPECT_EQ(model().getMenuBarNames(), juce::StringArray(appname, "File", "Edit"));
    EXPECT_EQ(model().applicationMenu(), app);
    EXPECT_EQ(items_of(model().getMenuForIndex(0, ""))[0].itemID, 40);
    EXPECT_EQ(items_of(model().getMenuForIndex(1, ""))[0].itemID, 10);
    // The application menu is at 0, "File" at 1 and "Edit" at 2, so 3 is the first index without a
    // menu.
    EXPECT_TRUE(items_of(model().getMenuForIndex(3, "")).empty());
    juce::Array<juce::CommandID> commands;
    model().getAllCommands(commands);
    // "File" gives 10 and 11, and the application menu gives 40. "Edit" repeats 11, which is not
    // added again, and its submenu gives 30. "Plain" has id 0 and gives nothing.
    EXPECT_EQ(commands, juce::Array<juce::CommandID>({10, 11, 40, 30}));

    for (t_jm* m : {file, recent, edit, app, sub})
        jm_delete(m);
}

// A popup shows each item's text up to an "<end>" marker, of any case; the bar's menus show it
// whole.
TEST_F(MenuModel, PopupItemsEndAtTheirEndMarker)
{
    t_jm* sub = make_menu("Sub", {{"Inner", 61}});
    // The rows cover a marker in the middle, one at the very start, none, a near miss that must
    // stay as it is, and one on an item with a submenu.
    t_jm* menu = make_menu("Marked", {{"Alpha<end>beta", 51}, {"<END>gone", 52}, {"plain", 53}, {"a<en>b", 54},
                                      {"More<End>x", 0, false, false, false, true, sub}});
    struct Case {
        bool popup;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {true, {"Alpha", "", "plain", "a<en>b", "More"}},
        {false, {"Alpha<end>beta", "<END>gone", "plain", "a<en>b", "More<End>x"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (const auto& item : items_of(model().build(menu, c.popup)))
            texts.push_back(item.text.toStdString());
        // The lists are compared whole, so an item whose text becomes empty, such as "<END>gone",
        // must still keep its place.
        EXPECT_EQ(texts, c.texts) << c.popup;
    }
    jm_delete(menu);
    jm_delete(sub);
}

TEST_F(MenuModel, TheBarRefusesAHundredAndFirstMenu)
{
    std::vector<t_jm*> menus;
    for (int i = 0; i < JM_MAXBARMENUS + 1; ++i) {
        menus.push_back(jm_new(0, ("M" + std::to_string(i)).c_str()));
        // The loop makes one menu more than the bar holds, and just that last insertion must
        // answer -1.
        EXPECT_EQ(jm_insertmenu(menus.back(), 0), i < JM_MAXBARMENUS ? 0 : -1) << i;
    }
    EXPECT_EQ(model().getMenuBarNames().size(), JM_MAXBARMENUS);
    // Each menu was inserted at position 0, but the last name is "M99" and not "M0": position 0
    // adds at the end.
    EXPECT_EQ(model().getMenuBarNames()[JM_MAXBARMENUS - 1], "M99");
    // The application menu still has its place.
    t_jm* app = jm_new(0, "<apple>");
    // This succeeds while the bar is full, so the application menu is not counted against the
    // limit.
    EXPECT_EQ(jm_insertmenu(app, 0), 0);
    EXPECT_EQ(model().applicationMenu(), app);
    jm_delete(app);
    for (t_jm* m : menus)
        jm_delete(m);
}

TEST_F(MenuModel, PlainItemsGetFreshIdsAndPopupsHaveNoCommandItems)
{
    t_jm* sub = make_menu("Sub", {{"Deep", 21}});
    // After the text and id, the flags are separator, header, checked and enabled: "Cut" is ticked
    // and disabled, which differs from the defaults in both.
    t_jm* menu = make_menu("Edit", {{"Cut", 20, false, false, true, false},
                                    {"Untitled"},
                                    {"", 0, true},
                                    {"Section", 0, false, true},
                                    {"Submenu", 0, false, false, false, true, sub}});
    jm_setshortcut(nullptr, 20, 1, 'x', 0, 0);
    jm_insertmenu(menu, 0);
    jm_setbar(&model());

    const auto bar = items_of(model().build(menu, false));
    // Stops the test here if an item is missing, since the lines below index up to 4.
    ASSERT_EQ(bar.size(), 5u);
    // The command item's state comes from its menu item, asked while it was being added.
    EXPECT_EQ(bar[0].commandManager, &model().commandManager());
    EXPECT_EQ(bar[0].itemID, 20);
    EXPECT_FALSE(bar[0].isEnabled);
    EXPECT_TRUE(bar[0].isTicked);
    // The menu shows the command's key from the manager's mappings.
    EXPECT_TRUE(model().commandManager().getKeyMappings()->getKeyPressesAssignedToCommand(20).contains(
        juce::KeyPress('x', juce::ModifierKeys::commandModifier, 'x')));
    // "Untitled" has no id, and JUCE reports 0 when nothing was chosen, so the model has to give
    // it a number. The submenu item below can keep 0.
    EXPECT_GE(bar[1].itemID, 3000);
    EXPECT_TRUE(bar[2].isSeparator);
    EXPECT_TRUE(bar[3].isSectionHeader);
    EXPECT_EQ(bar[3].text, "Section");
    ASSERT_NE(bar[4].subMenu, nullptr);
    EXPECT_EQ(bar[4].itemID, 0);
    EXPECT_EQ(items_of(*bar[4].subMenu)[0].itemID, 21);

    const auto again = items_of(model().build(menu, false));
    // Numbers are not reused between builds, so an id from an earlier menu cannot mean a different
    // item in a later one. The popup further down continues the same sequence.
    EXPECT_GT(again[1].itemID, bar[1].itemID);

    const auto popup = items_of(model().build(menu, true));
    // Without a command manager the popup item must carry the enabled and ticked states itself.
    EXPECT_EQ(popup[0].commandManager, nullptr);
    EXPECT_EQ(popup[0].itemID, 20);
    EXPECT_FALSE(popup[0].isEnabled);
    EXPECT_TRUE(popup[0].isTicked);
    EXPECT_GT(popup[1].itemID, again[1].itemID);

    // Outside a build no item is current: the command is active and not ticked.
    juce::ApplicationCommandInfo info(20);
    model().getCommandInfo(20, info);
    EXPECT_TRUE((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
    EXPECT_TRUE((info.flags & juce::ApplicationCommandInfo::isTicked) == 0);
    // The name is a fixed text and not "Cut", so a menu's wording has to come from its item and
    // not from the command.
    EXPECT_EQ(info.shortName, "a command");

    jm_delete(menu);
    jm_delete(sub);
}

TEST_F(MenuModel, AMenuReachedAgainThroughItsSubmenusShowsEmptyThere)
{
    t_jm* inner = make_menu("Inner", {{"Back"}, {"Deep", 61}});
    t_jm* outer = make_menu("View", {{"Inner", 0, false, false, false, true, inner}, {"Zoom", 60}});
    // Closes a loop over two menus: "View" shows "Inner", whose first item shows "View" again.
    // `self` below is the shortest loop, a menu that shows itself.
    jm_assignsubmenu(inner, 1, outer);
    t_jm* self = make_menu("Self", {{"Me"}});
    jm_assignsubmenu(self, 1, self);

    EXPECT_EQ(jm_insertmenu(outer, 0), 0);
    EXPECT_EQ(jm_insertmenu(self, 0), 0);
    juce::Array<juce::CommandID> commands;
    model().getAllCommands(commands);
    // The walk enters a submenu when it meets it, so 61 inside "Inner" comes before 60, which
    // follows it in "View". It also has to end in spite of the loops.
    EXPECT_EQ(commands, juce::Array<juce::CommandID>({61, 60}));

    for (bool popup : {false, true}) {
        SCOPED_TRACE(popup);
        const auto view = items_of(model().build(outer, popup));
        ASSERT_EQ(view.size(), 2u);
        ASSERT_NE(view[0].subMenu, nullptr);
        const auto in = items_of(*view[0].subMenu);
        ASSERT_EQ(in.size(), 2u);
        ASSERT_NE(in[0].subMenu, nullptr);
        // Building "View" enters "Inner" and there meets "View" again, still being built. The item
        // keeps a submenu, but an empty one, and "Deep" after it is still added.
        EXPECT_EQ(in[0].subMenu->getNumItems(), 0);
        EXPECT_EQ(in[1].itemID, 61);
        EXPECT_EQ(view[1].itemID, 60);
        const auto me = items_of(model().build(self, popup));
        ASSERT_EQ(me.size(), 1u);
        ASSERT_NE(me[0].subMenu, nullptr);
        EXPECT_EQ(me[0].subMenu->getNumItems(), 0);
    }
    jm_delete(self);
    // The loop is still closed at this point, so freeing `outer` must also clear the item in
    // `inner` that shows it.
    jm_delete(outer);
    jm_delete(inner);
}

// The application object as the bar sees it: "updatemenu" records the menu and the flag.
struct UpdateRecorder {
    // The object header comes first, so a pointer to the record can also be used as a pointer to a
    // kernel object.
    object ob;
};
t_jm* s_updated = nullptr;
// Starts at -1, a value that neither state of the flag has, so a call that never came is not
// mistaken for one.
char s_flag_seen = -1;
void record_update(UpdateRecorder*, t_jm* menu)
{
    s_updated = menu;
    // The flag has to be read during the call: by the time the model returns it is 0 again.
    s_flag_seen = s_jm_updating;
}

TEST_F(MenuModel, ABarMenuIsUpdatedByTheApplicationWithUpdatesHeld)
{
    kivclass* c = class_new("menuupdaterecorder", nullptr, nullptr, sizeof(UpdateRecorder), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&record_update), "updatemenu", atomtype_cant, 0);
    auto* app = static_cast<object*>(object_alloc(c));
    symbol* kiv = gensym("kiv");
    // The test borrows the symbol through which the model finds the application, so the old
    // binding is kept to be put back.
    void* saved = kiv->binding;
    kiv->binding = app;

    t_jm* menu = make_menu("View", {{"Zoom", 60}});
    jm_insertmenu(menu, 0);
    // Asking for the menu sends "updatemenu" first and then builds, so the application can change
    // the items before they are shown.
    const auto built = items_of(model().getMenuForIndex(0, "View"));
    EXPECT_EQ(s_updated, menu);
    EXPECT_EQ(s_flag_seen, 1);
    EXPECT_EQ(s_jm_updating, 0);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].text, "Zoom");
    EXPECT_TRUE(items_of(model().getMenuForIndex(5, "none")).empty());

    // Put back before the object is freed, so the symbol does not point at freed memory.
    kiv->binding = saved;
    object_free(app);
    jm_delete(menu);
}

// Counts the model's announcements that its menus changed.
struct ChangeCounter : juce::MenuBarModel::Listener {
    int changes = 0;
    void menuBarItemsChanged(juce::MenuBarModel*) override { ++changes; }
    void menuCommandInvoked(juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
};

TEST_F(MenuModel, UpdatesWaitWhileABarMenuIsBeingUpdated)
{
    ChangeCounter counter;
    model().addListener(&counter);
    // An announcement takes two posted messages: the command manager's, then the bar model's.
    // A message posted after each has been handled is handled after the announcement.
    auto settle = [] {
        ASSERT_TRUE(kiv::toolkit::test::run_posted());
        ASSERT_TRUE(kiv::toolkit::test::run_posted());
    };
    // Drains announcements still on their way from earlier changes, so the count below starts from
    // a quiet queue.
    settle();
    counter.changes = 0;

    s_jm_updating = 1;
    jm_update();
    settle();
    // Settling first matters: a count of 0 read straight after jm_update would prove nothing, as
    // announcements come later by message.
    EXPECT_EQ(counter.changes, 0);

    s_jm_updating = 0;
    jm_update();
    EXPECT_TRUE(kiv::toolkit::test::run_until([&] { return counter.changes > 0; }));
    // The wait above ends at the first announcement; this gives a second one time to arrive, so
    // that the count of exactly 1 means something.
    settle();
    EXPECT_EQ(counter.changes, 1);
    // The listener is a local of this test while the model outlives it, so it must be taken off
    // before the test ends.
    model().removeListener(&counter);
}

// Notes the kernel event context each announcement of changed menus runs in.
struct ContextRecorder : juce::MenuBarModel::Listener {
    std::vector<std::pair<t_atom_long, t_atom_long>> contexts;
    void menuBarItemsChanged(juce::MenuBarModel*) override
    {
        const t_eventcontext* ec = eventcontext_get();
        // With no context active the pair is -1 and -1, so an announcement made outside one is
        // still recorded and fails the comparison.
        contexts.emplace_back(ec != nullptr ? ec->kind : -1, ec != nullptr ? ec->variant : -1);
    }
    void menuCommandInvoked(juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
};

TEST_F(MenuModel, TheBarsRebuildInsideAMenuCommandEventContext)
{
    ContextRecorder recorder;
    model().addListener(&recorder);
    // Announcements still on their way (two posted messages each) come before these.
    ASSERT_TRUE(kiv::toolkit::test::run_posted());
    ASSERT_TRUE(kiv::toolkit::test::run_posted());
    recorder.contexts.clear();
    // Taken before the update, so the last check can tell that the earlier context is back and not
    // just that some context is set.
    const t_eventcontext* before = eventcontext_get();

    jm_update();
    ASSERT_TRUE(kiv::toolkit::test::run_until([&] { return !recorder.contexts.empty(); }));
    ASSERT_EQ(recorder.contexts.size(), 1u);
    EXPECT_EQ(recorder.contexts[0], (std::pair<t_atom_long, t_atom_long>{2, 257}));
    // The context ends with the rebuild.
    EXPECT_EQ(eventcontext_get(), before);
    model().removeListener(&recorder);
}

TEST_F(MenuModel, AChosenItemReachesTheShellWithUpdatesInhibitedAround)
{
    model().menuItemSelected(12, 0);
    model().menuItemHighlighted(7);
    model().menuClosed();
    // The whole log is compared, so the order counts: updates are held before the command runs and
    // released after it, while highlighting and closing do not touch them.
    EXPECT_EQ(shell_log(), (std::vector<std::string>{"inhibit 1", "process 12", "inhibit 0", "clue 7", "clearclue"}));
    // Without a shell nothing is called.
    jm_setshell(nullptr);
    model().menuItemSelected(12, 0);
}

TEST_F(MenuModel, TheBarIsInEveryTopLevelWindowAndLeavesWithItsModel)
{
    // Two windows exist before the bar is set and a third is made after it, since the bar must
    // reach both kinds.
    auto first = std::make_unique<PlainWindow>();
    auto second = std::make_unique<PlainWindow>();
    KivMenuModel* bar = &model();
    jm_setbar(bar);
    EXPECT_EQ(jm_getbar(), bar);
    EXPECT_EQ(first->bar(), bar);
    EXPECT_EQ(second->bar(), bar);
    auto later = std::make_unique<PlainWindow>();
    EXPECT_EQ(later->bar(), bar);

    // No bar: the model is forgotten, not deleted; the next menu makes a fresh one.
    jm_setbar(nullptr);
    EXPECT_EQ(first->bar(), nullptr);
    EXPECT_EQ(later->bar(), nullptr);
    EXPECT_EQ(kiv::toolkit::current_menu_model(), nullptr);
    t_jm* menu = jm_new(0, "File");
    jm_insertmenu(menu, 0);
    KivMenuModel* fresh = kiv::toolkit::current_menu_model();
    // The old model is still alive here, so the two cannot share an address and the comparison is
    // sound.
    EXPECT_NE(fresh, bar);
    EXPECT_EQ(fresh->getMenuBarNames(), juce::StringArray({"File"}));
    // jm_setbar(nullptr) left this model without an owner, so the test deletes it.
    delete bar;

    jm_setbar(fresh);
    EXPECT_EQ(second->bar(), fresh);
    // Unlike jm_setbar(nullptr), this is given the model itself, so the test does not delete
    // `fresh` afterwards.
    jm_destroybar(fresh);
    EXPECT_EQ(second->bar(), nullptr);
    EXPECT_EQ(kiv::toolkit::current_menu_model(), nullptr);
    jm_delete(menu);
}

TEST_F(MenuModel, AFreedMenuLeavesTheBarsThatHeldIt)
{
    auto window = std::make_unique<PlainWindow>();
    t_jm* file = make_menu("File", {{"New", 10}});
    t_jm* edit = make_menu("Edit", {{"Cut", 11}});
    t_jm* app = make_menu("<apple>", {{"About", 40}});
    for (t_jm* m : {file, edit, app})
        jm_insertmenu(m, 0);
    KivMenuModel* shown = &model();
    jm_setbar(shown);
    // A model no longer current keeps its menus until they are freed too.
    jm_setbar(nullptr);
    // "File" is now held by two models at once, the detached `shown` and the new current one.
    jm_insertmenu(file, 0);
    KivMenuModel* fresh = &model();
    jm_setbar(fresh);
    ASSERT_EQ(window->bar(), fresh);

    // One call has to remove the menu from both models, including the one that is no longer
    // current.
    jm_delete(file);
    jm_delete(app);
    jm_update();
    EXPECT_TRUE(kiv::toolkit::test::run_until([&] { return fresh->getMenuBarNames().size() == 0; }));
    // "Edit" was never freed, so it must be the only name left here, while `fresh`, which held
    // just "File", is empty.
    EXPECT_EQ(shown->getMenuBarNames(), juce::StringArray({"Edit"}));
    EXPECT_EQ(shown->applicationMenu(), nullptr);
    jm_setbar(shown);
    EXPECT_EQ(window->bar(), shown);
    EXPECT_EQ(items_of(shown->getMenuForIndex(0, "Edit"))[0].itemID, 11);
    // `shown` took its place as the current model, so `fresh` is detached and left to the test to
    // delete.
    delete fresh;
    // Freed while the model that holds it is current and on show in the window.
    jm_delete(edit);
}

}  // namespace
