// Commands and their menus over a recording platform menu layer: shortcuts, ids, the interface
// definition, enumeration, the update pass and dispatch.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/command_menus_support.h"
#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/jpopupmenu.h"
#include "kiv/jwind_list.h"
#include "kiv/linklist.h"
#include "menus/jmenu.h"
#include "menus/tabmenu.h"
#include "menus/window_menus.h"

namespace {

using kiv::test::FakeMenu;
using kiv::test::FakeSysmenu;
using kiv::test::Recorder;

// Fixture for the tests that need live menu classes. The helpers use one name as both id and
// label, so the entry texts a test expects are simply the names of its commands.
class CommandMenus : public kiv::test::MenuModelTest {
protected:
    // Makes a command whose label equals its message. A null enumtarget means the command lists
    // nothing of its own; with enummsg and enumtarget set, a menu that holds it is filled from the
    // receiver bound to enumtarget.
    static t_jcommand* command(const char* message, const char* target = "kiv", t_atom_long flags = 0,
                               const char* enummsg = "", const char* enumtarget = nullptr,
                               const char* invmsg = "", const char* invlabel = "")
    {
        return jcommand_new(gensym(message), gensym(message), gensym(target),
                            enumtarget ? gensym(enumtarget) : nullptr, gensym(enummsg), gensym(invmsg),
                            gensym(invlabel), gensym(""), flags, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, 0, nullptr);
    }
    // A name may be a command, "-" for a separator, or the id of a menu, which becomes a submenu.
    // The atoms live only until this returns, so jmenu_new has to take what it needs from them
    // during the call.
    static t_jmenuobj* menu(const char* id, std::initializer_list<const char*> names = {}, t_atom_long flags = 0)
    {
        std::vector<atom> av(names.size());
        long i = 0;
        for (const char* n : names)
            atom_setsym(&av[i++], gensym(n));
        return jmenu_new(gensym(id), gensym(id), gensym(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, flags,
                         static_cast<long>(av.size()), av.data());
    }
    // The index counts from 0 and includes separators, while an item's position counts from 1:
    // item(m, 2) is the item at position 3.
    static t_jmenuitem* item(const t_jmenuobj* m, long index)
    {
        return static_cast<t_jmenuitem*>(linklist_getindex(m->items, index));
    }
};

// Shortcut texts; a text that gives no shortcut leaves the other fields as they were.
TEST(CommandShortcuts, ParseTable)
{
    struct Case {
        const char* text;
        short kind;
        t_atom_long key;
        short fkey, modifiers, glyph;
    };
    // Distinct values that are not 0 show which fields the parser writes. "F0" changes kind alone,
    // and "ctrl F" replaces key, modifiers and glyph but leaves fkey at 9.
    const t_jshortcut before{77, 1, 9, 7, 5};
    // Modifiers add up from shift 1, opt or alt 2 and ctrl 4, so "alt ctrl F12" gives 6. A
    // function key has kind 2, key 16 and its number in fkey; a lone "F" is a plain character.
    // Letters keep their case.
    const Case cases[] = {
        {"shift opt F5", 2, 16, 5, 3, 5},
        {"ctrl F", 1, 'F', 9, 4, 0},
        {"F0", 0, 77, 9, 7, 5},
        {"Fx", 0, 77, 9, 7, 5},
        {"ctrl del", 1, 9, 9, 4, 23},
        {"shift s", 1, 's', 9, 1, 0},
        {"alt ctrl F12", 2, 16, 12, 6, 5},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh copy, so a field left over from the row before cannot pass
        // for a result.
        t_jshortcut r = before;
        jmenu_parseshortcut(c.text, &r);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.key, c.key) << c.text;
        EXPECT_EQ(r.fkey, c.fkey) << c.text;
        EXPECT_EQ(r.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(r.glyph, c.glyph) << c.text;
    }
}

TEST_F(CommandMenus, IdsStartAfterTheCounterAndEditCommandsKeepTheToolkitIds)
{
    // The 0 for "open" means the toolkit has no id of its own for that name.
    const std::pair<const char*, t_atom_long> standard[] = {{"cut", 0x1003},      {"copy", 0x1004}, {"paste", 0x1005},
                                                            {"selectall", 0x1006}, {"undo", 0x1008}, {"redo", 0x1009},
                                                            {"open", 0}};
    for (const auto& [name, id] : standard)
        EXPECT_EQ(jmenu_jucecommandid(gensym(name)), id) << name;

    command("first");
    command("copy");
    command("second");
    // "copy" takes its toolkit id and uses up no number of the counter, so "first" and "second"
    // get the neighbours 4353 and 4354 although "copy" stands between them.
    t_jmenuobj* m = menu("ids", {"first", "copy", "second"});
    EXPECT_EQ(item(m, 0)->id, 4353);
    EXPECT_EQ(item(m, 1)->id, 0x1004);
    EXPECT_EQ(item(m, 2)->id, 4354);
    EXPECT_EQ(jcommand_fromid(0x1004), jcommand_lookup(gensym("copy")));
    EXPECT_EQ(jmenuitem_fromid(4354), item(m, 2));
    EXPECT_EQ(platform(m)->entries[1].id, 0x1004);
}

TEST_F(CommandMenus, SetIdFixesTheApplicationCommandsAndSkipsIdsInUse)
{
    command("quit");
    command("about");
    command("other");
    jmenu_command_setid(gensym("quit"), 0x71756974);
    jmenu_command_setid(gensym("about"), 0x61626f75);
    // "quit" already holds this id, so the call changes nothing and "other" keeps 0. Were it
    // accepted, jcommand_fromid would have two commands to choose from.
    jmenu_command_setid(gensym("other"), 0x71756974);
    // An unknown name must leave nothing behind: looking up 99 below still finds no command.
    jmenu_command_setid(gensym("nosuchcommand"), 99);
    EXPECT_EQ(jcommand_fromid(0x71756974), jcommand_lookup(gensym("quit")));
    EXPECT_EQ(jcommand_lookup(gensym("quit"))->id, 0x71756974);
    EXPECT_EQ(jcommand_fromid(0x61626f75), jcommand_lookup(gensym("about")));
    EXPECT_EQ(jcommand_lookup(gensym("other"))->id, 0);
    EXPECT_EQ(jcommand_fromid(99), nullptr);
}

// An item shows its command's label, shortcut, check mark and header flag on its entry.
TEST_F(CommandMenus, AppendedItemsCarryShortcutCheckAndHeader)
{
    t_jcommand* c = jcommand_new(gensym("bold"), gensym("Bold"), gensym("kiv"), nullptr, gensym(""), gensym(""),
                                 gensym(""), gensym("shift opt F5"), JCOMMAND_CHECKED | JCOMMAND_HEADER, 0, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    t_jmenuobj* m = menu("style", {"bold", "-", "bold"});
    ASSERT_EQ(platform(m)->texts(), (std::vector<std::string>{"Bold", "-", "Bold"}));
    EXPECT_EQ(platform(m)->entries[0].checked, 1);
    EXPECT_TRUE(platform(m)->entries[0].header);
    // The record reads id, kind, key, modifiers and function key: shift (1) and opt (2) make 3,
    // and F5 makes 5.
    EXPECT_EQ(FakeSysmenu::get().shortcuts.front(), std::to_string(item(m, 0)->id) + " 2 16 3 5");
    // Two items of one command, one menu in its list.
    EXPECT_EQ(linklist_getsize(c->menus), 1);
    // A separator is the shared item of jmenu_separatoritem(), so it cannot hold a position of one
    // menu. It still counts as an entry, which is why the item after it has position 3.
    EXPECT_EQ(item(m, 1), jmenu_separatoritem());
    EXPECT_EQ(item(m, 2)->position, 3);
}

TEST_F(CommandMenus, InterfaceDictionaryPrefersRuntimeArraysAndMacFallbacks)
{
    // The "_runtime" lists are a runtime's, as the program runs (the flag stays for the process).
    ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME), 0);
    // Each command tries one fallback. "one" has only label_mac and uses it; "two" has a plain
    // label, which wins over "Zwei", but takes its shortcut and flags from the Mac keys; "three"
    // has both kinds of flags and keeps the plain 1.
    t_dictionary* d = dictionary_fromjson(R"({
        "commands": [
            {"message": "one", "label_mac": "One"},
            {"message": "two", "label": "Two", "label_mac": "Zwei", "shortcut_mac": "shift s", "flags_mac": 16},
            {"message": "three", "label": "Three", "flags": 1, "flags_mac": 16}
        ],
        "menus": [
            {"id": "main", "label": "Main", "commands": ["one"], "commands_runtime": ["two", "-", "three"]}
        ]})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(jmenu_interface_fromdictionary(d), 0);
    // Freed before the checks, so the commands and menus read below must not lean on the
    // dictionary.
    object_free(d);
    t_jmenuobj* m = jmenu_lookup(gensym("main"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(platform(m)->texts(), (std::vector<std::string>{"Two", "-", "Three"}));
    EXPECT_EQ(platform(m)->title, "Main");
    EXPECT_EQ(jcommand_lookup(gensym("one"))->label, gensym("One"));
    const t_jcommand* two = jcommand_lookup(gensym("two"));
    EXPECT_EQ(two->shortcut.kind, 1);
    EXPECT_EQ(two->shortcut.key, 's');
    // The value 16 from flags_mac turns up here as a command that is checked.
    EXPECT_EQ(two->checkstate, 1);
    EXPECT_EQ(jcommand_lookup(gensym("three"))->flags, 1);
    // The definition names no target for the commands, and "kiv" is filled in.
    EXPECT_EQ(jcommand_lookup(gensym("three"))->target, gensym("kiv"));
    // The default is the first command of the list that was used, so the runtime list decides here
    // too and "one" plays no part.
    EXPECT_EQ(m->defaultcommand, gensym("two"));
}

// Enumerating twice into a submenu of the command's own leaves one submenu with the second
// run's entries; the first submenu and its platform menu are gone.
TEST_F(CommandMenus, EnumerationSubmenuIsRebuiltNotDuplicated)
{
    Recorder* lister = bound_recorder("lister");
    *lister->entries = {"a", "b"};
    // JCOMMAND_ENUMSUBMENU puts the listed entries into a submenu of their own instead of among
    // the menu's items.
    command("recent", "kiv", JCOMMAND_ENUMSUBMENU, "listthem", "lister");
    command("plain");
    t_jmenuobj* m = menu("file", {"plain", "recent"});
    // The submenu's id is made of the menu's id and the command's name, "file" and "recent", which
    // lets a later enumeration find the one it has to replace.
    t_jmenuobj* first = jmenu_lookup(gensym("file_recent_submenu"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(platform(first)->texts(), (std::vector<std::string>{"a", "b"}));

    *lister->entries = {"c"};
    // This replaces the submenu, so the pointer in first must not be used from here on.
    jmenu_enumerate(m, jcommand_lookup(gensym("recent")));
    t_jmenuobj* second = jmenu_lookup(gensym("file_recent_submenu"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(platform(second)->texts(), (std::vector<std::string>{"c"}));
    // Counts the platform menus still alive under this title; a second one would mean the old
    // submenu was unlinked but never disposed of.
    EXPECT_EQ(FakeSysmenu::get().live("recent"), 1);
    ASSERT_EQ(linklist_getsize(m->items), 2);
    EXPECT_EQ(item(m, 1)->submenu, second);
    // The holder is marked permanent because clearing the command's entries must leave it in
    // place: the submenu built next hangs on it, and "file" keeps its two items.
    EXPECT_EQ(item(m, 1)->permanent, 1);
    EXPECT_EQ(platform(m)->entries[1].submenu, platform(second));

    // Invalidation clears and enumerates again, through the holder that stays.
    *lister->entries = {"d", "e"};
    // Invalidated twice in a row, first by command with no menu named and then by menu. However
    // often the list is rebuilt, one submenu with one set of entries may remain.
    jmenu_command_invalidate(gensym("recent"), nullptr, nullptr);
    jmenu_invalidate(m, nullptr);
    t_jmenuobj* third = jmenu_lookup(gensym("file_recent_submenu"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(platform(third)->texts(), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(FakeSysmenu::get().live("recent"), 1);
    EXPECT_EQ(platform(m)->texts(), (std::vector<std::string>{"plain", "recent"}));
}

// Invalidating with an object binds "owner" to it for the enumeration only.
TEST_F(CommandMenus, InvalidationEnumeratesThroughOwnerAndRestoresTheBinding)
{
    Recorder* before = bound_recorder("owner");
    Recorder* patcher = recorder();
    *patcher->entries = {"p1", "p2"};
    command("styles", "kiv", 0, "listthem", "owner");
    t_jmenuobj* m = menu("format", {"styles"});
    // At creation the listing went to the recorder bound to "owner" at that time, which was given
    // no entries, so none of the patcher's show yet.
    EXPECT_EQ(platform(m)->texts(), std::vector<std::string>{});
    jmenu_command_invalidate(gensym("styles"), m, &patcher->ob);
    EXPECT_EQ(platform(m)->texts(), (std::vector<std::string>{"p1", "p2"}));
    // A binding left on the patcher would send later "owner" messages to the wrong object.
    EXPECT_EQ(gensym("owner")->binding, before);
    // While updates are off nothing is enumerated.
    *patcher->entries = {"p3"};
    // A request made while updates are off is dropped, not kept for later: after they are on again
    // the menu still shows p1 and p2, not p3.
    jmenu_inhibitupdates(1);
    jmenu_command_invalidate(gensym("styles"), m, &patcher->ob);
    jmenu_inhibitupdates(0);
    EXPECT_EQ(platform(m)->texts(), (std::vector<std::string>{"p1", "p2"}));
}

// Nothing is bound to "nobodyhere", so there is no one to ask for entries. The menu then shows one
// entry in their place, and the permanent mark sets it apart from entries that come and go with a
// listing.
TEST_F(CommandMenus, EnumerationWithoutTargetShowsAPermanentStandin)
{
    command("fonts", "kiv", 0, "listfonts", "nobodyhere");
    t_jmenuobj* m = menu("font", {"fonts"});
    ASSERT_EQ(platform(m)->texts(), std::vector<std::string>{"standin"});
    EXPECT_EQ(item(m, 0)->permanent, 1);
}

TEST_F(CommandMenus, ClearEnumsRemovesOnlyThatCommandsItemsAndRenumbers)
{
    Recorder* lister = bound_recorder("lister");
    *lister->entries = {"w1", "w2"};
    command("before");
    command("windows", "kiv", 0, "listthem", "lister");
    command("after");
    t_jmenuobj* m = menu("window", {"before", "windows", "-", "after"});
    ASSERT_EQ(platform(m)->texts(), (std::vector<std::string>{"before", "w1", "w2", "-", "after"}));
    // Only w1 and w2 came from "windows". The separator and the two plain commands belong to the
    // menu itself and stay in their order.
    jmenu_clearenums(m, jcommand_lookup(gensym("windows")));
    EXPECT_EQ(platform(m)->texts(), (std::vector<std::string>{"before", "-", "after"}));
    ASSERT_EQ(linklist_getsize(m->items), 3);
    // "after" stood at 5 and must now hold 3. The platform entry is looked up by this number, so a
    // stale position would check or disable some other entry.
    EXPECT_EQ(item(m, 0)->position, 1);
    EXPECT_EQ(item(m, 2)->position, 3);
    EXPECT_EQ(platform(m)->at(item(m, 2)->position)->text, "after");
}

// Items found by their 1-based position: a check mark, a stored enabled state (-1 applies the
// stored one), shown disabled under a modal window; a separator's or a missing position is left.
TEST_F(CommandMenus, CheckAndEnableItemsByPosition)
{
    command("one");
    command("two");
    t_jmenuobj* m = menu("positions", {"one", "-", "two"});
    jmenu_checkitem(m, 3, 1);
    // Position 2 is the separator and 9 is past the end. Neither call may change anything; the
    // separator's item is shared, so a mark on it would not belong to this menu alone.
    jmenu_checkitem(m, 2, 1);
    jmenu_checkitem(m, 9, 1);
    EXPECT_EQ(platform(m)->entries[2].checked, 1);
    EXPECT_EQ(platform(m)->entries[1].checked, 0);
    jmenu_checkitem(m, 3, 0);
    EXPECT_EQ(platform(m)->entries[2].checked, 0);

    struct Step {
        long state;
        bool modal;
        bool shown;
        long stored;
    };
    // The steps build on each other, because -1 applies what the step before stored. 0 is stored
    // and applied again; 5 is stored as 1; under the modal window -1 shows the entry disabled but
    // keeps the stored 1; the last -1 brings the entry back from that 1.
    const Step steps[] = {{0, false, false, 0}, {-1, false, false, 0}, {5, false, true, 1},
                          {-1, true, false, 1}, {-1, false, true, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "state " << s.state << (s.modal ? " modal" : ""));
        juce::Component dialog;
        if (s.modal)
            dialog.enterModalState(false);
        // The modal state has to cover just this call, which looks at it while it runs. Ending the
        // state does not redraw the entry, so the fourth step still shows it disabled until the
        // next call.
        jmenu_enableitem(m, 1, s.state);
        if (s.modal)
            dialog.exitModalState(0);
        EXPECT_EQ(platform(m)->entries[0].enabled, s.shown);
        EXPECT_EQ(item(m, 0)->enabled, s.stored);
    }
    jmenu_enableitem(m, 2, 0);
    EXPECT_TRUE(platform(m)->entries[1].enabled);
    // A null menu is accepted and ignored by both calls.
    jmenu_checkitem(nullptr, 1, 1);
    jmenu_enableitem(nullptr, 1, 1);
}

// While a modal window is up items show disabled, but their stored flag follows the receiver.
TEST_F(CommandMenus, UpdatePassUnderAModalWindowKeepsTheStoredFlag)
{
    Recorder* target = bound_recorder("editor");
    command("save", "editor");
    t_jmenuobj* m = menu("file", {"save"});
    juce::Component dialog;
    dialog.enterModalState(false);
    // Makes sure that a bare component counts as a modal window here; the same question after the
    // exit rules out a leftover state, so the entry's changes can be put down to the modal window
    // alone.
    ASSERT_EQ(jwind_anymodalwindowsactive(), 1);
    jmenu_update(m, nullptr);
    EXPECT_FALSE(platform(m)->entries[0].enabled);
    // Storing the disabled look instead of the receiver's answer would leave the item off after
    // the dialog closes.
    EXPECT_EQ(item(m, 0)->enabled, 1);
    dialog.exitModalState(0);
    ASSERT_EQ(jwind_anymodalwindowsactive(), 0);
    jmenu_update(m, nullptr);
    EXPECT_TRUE(platform(m)->entries[0].enabled);
    // With no modal window up, a receiver's answer of 0 reaches both the entry and the stored
    // flag.
    target->answer = 0;
    jmenu_update(m, nullptr);
    EXPECT_FALSE(platform(m)->entries[0].enabled);
    EXPECT_EQ(item(m, 0)->enabled, 0);
}

TEST_F(CommandMenus, UpdatePassRevertsSetTextAndSkipsEnumerationSubmenus)
{
    Recorder* target = bound_recorder("editor");
    target->answer = 0;
    command("save", "editor");
    t_jmenuobj* m = menu("file", {"save"});
    // Both menus hold the same command, so the flag alone explains why one is updated and the
    // other is not.
    t_jmenuobj* listed = menu("listed", {"save"}, JMENU_NOUPDATE);
    EXPECT_EQ(jmenu_command_settext(gensym("save"), "Save As"), 0);
    EXPECT_EQ(platform(m)->entries[0].text, "Save As");
    // The pass sets the text back to the command's label and asks the receiver again, so a text
    // set with jmenu_command_settext lasts only until the next pass over that menu.
    jmenu_update(m, nullptr);
    EXPECT_EQ(platform(m)->entries[0].text, "save");
    EXPECT_FALSE(platform(m)->entries[0].enabled);
    // With JMENU_NOUPDATE the pass leaves the menu alone: the set text stays, and the receiver's
    // answer of 0 does not disable the entry.
    jmenu_update(listed, nullptr);
    EXPECT_EQ(platform(listed)->entries[0].text, "Save As");
    EXPECT_TRUE(platform(listed)->entries[0].enabled);
    EXPECT_EQ(jmenu_command_settext(gensym("nosuchcommand"), "x"), -1);
}

// A receiver may rebuild the menu's enumerated items while it is asked about one of them: the
// pass goes on over the items that are still there.
TEST_F(CommandMenus, UpdatePassOutlivesItemsItsReceiverRebuilds)
{
    Recorder* lister = bound_recorder("lister");
    *lister->entries = {"one", "two"};
    Recorder* editor = bound_recorder("editor");
    editor->answer = 0;
    command("recent", "editor", 0, "listthem", "lister");
    command("save", "editor");
    t_jmenuobj* m = menu("file", {"recent", "save"});
    ASSERT_EQ(platform(m)->texts(), (std::vector<std::string>{"one", "two", "save"}));
    // Runs in the middle of the pass. Asked about "one", it makes the menu drop "one" and "two"
    // and list "three", so the pass can no longer rely on the item it was at or on the next one it
    // had in mind.
    editor->on_update = [](symbol* s) {
        if (s == gensym("recent"))
            jmenu_command_invalidate(gensym("recent"), jmenu_lookup(gensym("file")), nullptr);
    };
    *lister->entries = {"three"};
    jmenu_update(m, nullptr);
    // The rebuilt item goes to the end, behind "save". That "save" is disabled shows the pass
    // still reached it after the items before it were gone.
    EXPECT_EQ(platform(m)->texts(), (std::vector<std::string>{"save", "three"}));
    EXPECT_FALSE(platform(m)->entries[0].enabled);
}

TEST_F(CommandMenus, SetStateChecksEveryItemAndIsRefusedWhileInhibited)
{
    command("grid");
    t_jmenuobj* a = menu("a", {"grid"});
    t_jmenuobj* b = menu("b", {"grid"});
    EXPECT_EQ(jmenu_command_setstate(gensym("grid"), 1), 0);
    EXPECT_EQ(platform(a)->entries[0].checked, 1);
    EXPECT_EQ(platform(b)->entries[0].checked, 1);
    // Two menus changed but the bar was refreshed once: the refresh goes with the change of the
    // command, not with each item.
    EXPECT_EQ(FakeSysmenu::get().updates, 1);
    // The same state again still sets the marks, without refreshing the bar.
    platform(b)->entries[0].checked = 0;
    EXPECT_EQ(jmenu_command_setstate(gensym("grid"), 1), 0);
    EXPECT_EQ(platform(b)->entries[0].checked, 1);
    EXPECT_EQ(FakeSysmenu::get().updates, 1);

    jmenu_inhibitupdates(1);
    // The refusal must leave the command as it was, or its state and the marks in the menus would
    // part; the state read back is still 1.
    EXPECT_EQ(jmenu_command_setstate(gensym("grid"), 0), -1);
    // Starts at a value no state has, so a call that answers 0 without writing the state would
    // show.
    long state = -1;
    EXPECT_EQ(jmenu_command_getstate(gensym("grid"), &state), 0);
    EXPECT_EQ(state, 1);
    jmenu_inhibitupdates(0);
    EXPECT_EQ(jmenu_command_setstate(gensym("grid"), 0), 0);
    EXPECT_EQ(platform(a)->entries[0].checked, 0);
    EXPECT_EQ(jmenu_command_setstate(gensym("nosuchcommand"), 0), -1);
}

// The receiver of each target kind gets the message with the id, inside a menu event context.
TEST_F(CommandMenus, DispatchReachesWindowOwnerAndNamedReceivers)
{
    Recorder* window = recorder();
    Recorder* owner = recorder();
    // The "owner" target is reached through the window: it is the object associated with the
    // window that is passed to jmenu_process.
    window->assoc = &owner->ob;
    Recorder* named = bound_recorder("somebody");
    struct Case {
        const char* target;
        Recorder* receiver;
    };
    // Each round makes "doit" again with another target and then a new menu, whose item belongs to
    // the command just made.
    for (const Case& c : {Case{"window", window}, Case{"owner", owner}, Case{"somebody", named}}) {
        const std::string message = "doit";
        command(message.c_str(), c.target);
        t_jmenuobj* m = menu(c.target, {"doit"});
        const t_atom_long id = item(m, 0)->id;
        // The same recorders serve all rounds, so what came earlier is cleared and a count of 1
        // speaks for this dispatch.
        c.receiver->got->clear();
        EXPECT_EQ(jmenu_process(id, &window->ob), 0) << c.target;
        ASSERT_EQ(c.receiver->got->size(), 1u) << c.target;
        const auto& r = c.receiver->got->front();
        EXPECT_EQ(r.message, "doit");
        EXPECT_EQ(r.args, std::vector<std::string>{std::to_string(id)});
        // The recorder noted the event context when the message arrived. Its data is the window
        // given to jmenu_process, so a receiver can find where the choice was made.
        EXPECT_EQ(r.context_kind, 2);
        EXPECT_EQ(r.context_variant, 256);
        EXPECT_EQ(r.context_value, 0);
        EXPECT_EQ(r.context_data, &window->ob);
        // The target window is set for the length of a dispatch only; left in place, it would name
        // a window that may be gone by then.
        EXPECT_EQ(jmenu_gettargetwind(), nullptr);
    }
    // An id that belongs to no item and a target that nothing is bound to both answer -1.
    EXPECT_EQ(jmenu_process(123456, &window->ob), -1);
    command("doit", "nobodyhere");
    t_jmenuobj* m = menu("lost", {"doit"});
    EXPECT_EQ(jmenu_process(item(m, 0)->id, nullptr), -1);
}

TEST_F(CommandMenus, ToggleSendsTheInverseOfTheCheckThenOptionsDirty)
{
    Recorder* app = bound_recorder("kiv");
    // "flip" starts checked and so sends 0, while "quietflip" starts unchecked and sends 1: the
    // argument is the state wanted, not the present one.
    command("flip", "kiv", JCOMMAND_TOGGLE | JCOMMAND_CHECKED);
    command("quietflip", "kiv", JCOMMAND_TOGGLE | JCOMMAND_NOOPTIONSDIRTY);
    t_jmenuobj* m = menu("options", {"flip", "quietflip"});
    jmenu_process(item(m, 0)->id, nullptr);
    ASSERT_EQ(app->got->size(), 2u);
    EXPECT_EQ((*app->got)[0].message, "flip");
    EXPECT_EQ((*app->got)[0].args, std::vector<std::string>{"0"});
    EXPECT_EQ((*app->got)[1].message, "optionsdirty");
    EXPECT_TRUE((*app->got)[1].args.empty());
    app->got->clear();
    jmenu_process(item(m, 1)->id, nullptr);
    // JCOMMAND_NOOPTIONSDIRTY holds back the second message, so the toggle arrives alone.
    ASSERT_EQ(app->got->size(), 1u);
    EXPECT_EQ((*app->got)[0].args, std::vector<std::string>{"1"});
}

TEST_F(CommandMenus, InvertedItemSendsInvmsgUntilInvertedBack)
{
    Recorder* app = bound_recorder("kiv");
    command("show", "kiv", 0, "", nullptr, "hide", "Hide It");
    t_jmenuobj* m = menu("view", {"show"});
    // Read once and used on both sides of the inversion: inverting swaps text and message, but the
    // item keeps its id.
    const t_atom_long id = item(m, 0)->id;
    EXPECT_EQ(jmenu_command_invert(gensym("show"), 1), 0);
    EXPECT_EQ(platform(m)->entries[0].text, "Hide It");
    jmenu_process(id, nullptr);
    EXPECT_EQ(jmenu_command_invert(gensym("show"), 0), 0);
    jmenu_process(id, nullptr);
    ASSERT_EQ(app->got->size(), 2u);
    EXPECT_EQ((*app->got)[0].message, "hide");
    EXPECT_EQ((*app->got)[1].message, "show");
}

TEST_F(CommandMenus, EnumeratedItemsSendTextIdExtraAndValue)
{
    Recorder* app = bound_recorder("kiv");
    Recorder* lister = bound_recorder("lister");
    *lister->entries = {"first", "second"};
    t_jcommand* c = command("pick", "kiv", 0, "listthem", "lister");
    t_jmenuobj* m = menu("recent", {"pick"});
    item(m, 1)->value = 42;
    jmenu_process(item(m, 1)->id, nullptr);
    // Set between the two dispatches, so only the second message has the extra argument. It goes
    // between id and value: "first", the id, "more", 0. Without one the value follows the id
    // directly.
    c->extraarg = gensym("more");
    jmenu_process(item(m, 0)->id, nullptr);
    ASSERT_EQ(app->got->size(), 2u);
    EXPECT_EQ((*app->got)[0].args, (std::vector<std::string>{"second", std::to_string(item(m, 1)->id), "42"}));
    EXPECT_EQ((*app->got)[1].args, (std::vector<std::string>{"first", std::to_string(item(m, 0)->id), "more", "0"}));
}

TEST_F(CommandMenus, ProcessItemFindsAnItemTwoSubmenusDeep)
{
    Recorder* app = bound_recorder("kiv");
    command("doit");
    command("other");
    // Built from the inside out, since a name becomes a submenu when a menu of that id is there to
    // be found.
    menu("inner", {"other", "doit"});
    menu("middle", {"-", "inner"});
    t_jmenuobj* outer = menu("outer", {"other", "middle"});
    // Should "inner" be missing, the id is 0 and the expectations below fail, rather than the test
    // crashing on a null menu.
    const t_atom_long id = jmenu_lookup(gensym("inner")) ? item(jmenu_lookup(gensym("inner")), 1)->id : 0;
    EXPECT_EQ(jmenu_processitem(outer, id, nullptr), 0);
    ASSERT_EQ(app->got->size(), 1u);
    EXPECT_EQ((*app->got)[0].message, "doit");
    // Sent through jmenu_processitem, the message carries 0 where jmenu_process passes the item's
    // id.
    EXPECT_EQ((*app->got)[0].args, std::vector<std::string>{"0"});
}

// The proxy pops the texts up for an object with a window; the proxy's binding and its command
// are gone afterwards, and the command it displaced is back.
TEST_F(CommandMenus, ProxyPopupAnswersTheChosenIndex)
{
    // A leading "(" is taken off and makes the entry disabled, and "-" is a separator. Both still
    // count, so "c" is entry 4 of the menu and index 3 of this array.
    symbol* texts[] = {gensym("a"), gensym("-"), gensym("(b"), gensym("c")};
    // Static, because the lambda captures nothing. The copy in at_popup is taken while the menu is
    // up: the proxy disposes of the menu before it returns, so its entries have to be looked at in
    // the copy.
    static FakeMenu* shown = nullptr;
    static FakeMenu at_popup;
    Recorder* owner = recorder();
    owner->window = &recorder()->ob;
    // The proxy makes a command of its own under this name. One is put there first to see that it
    // is displaced only while the popup is open.
    t_jcommand* before = command("invoke");
    // Chooses the entry "c".
    FakeSysmenu::get().popup_choice = [](FakeMenu* m) -> long {
        shown = m;
        at_popup = *m;
        return m->at(4) ? m->at(4)->id : 0;
    };
    EXPECT_EQ(jmenu_proxy_popup(4, texts, &owner->ob, 0, 0), 3);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(at_popup.texts(), (std::vector<std::string>{"a", "-", "b", "c"}));
    EXPECT_EQ(at_popup.title, "proxypop");
    EXPECT_FALSE(at_popup.entries[2].enabled);
    EXPECT_TRUE(at_popup.entries[0].enabled);
    EXPECT_TRUE(at_popup.entries[1].separator);
    EXPECT_TRUE(shown->disposed);
    EXPECT_EQ(jcommand_lookup(gensym("invoke")), before);
    // A choice of 0 stands for a popup closed without choosing, and the answer is -1, since 0 is
    // the index of the first text.
    FakeSysmenu::get().popup_choice = [](FakeMenu*) -> long { return 0; };
    EXPECT_EQ(jmenu_proxy_popup(4, texts, &owner->ob, 0, 0), -1);
    EXPECT_EQ(gensym("__jmenu_proxy__")->binding, nullptr);

    // Without a window nothing pops up.
    FakeSysmenu::get().popup_choice = [](FakeMenu* m) -> long { shown = m; return m->at(1)->id; };
    shown = nullptr;
    // Neither a null owner nor an object without a window may reach the platform's popup; shown
    // staying null proves that the lambda never ran.
    for (object* o : {static_cast<object*>(nullptr), &recorder()->ob}) {
        EXPECT_EQ(jmenu_proxy_popup(4, texts, o, 0, 0), -1);
        EXPECT_EQ(shown, nullptr);
    }
}

// A popup opened while one is open answers -1 and leaves the open one as it was.
TEST_F(CommandMenus, ProxyPopupInsideAProxyPopupIsRefused)
{
    // The lambda runs inside the outer popup and captures nothing, so the owner goes in and the
    // findings come out through statics.
    static Recorder* s_owner = nullptr;
    static t_atom_long s_inner = 0;
    static void* s_binding = nullptr;
    s_owner = recorder();
    s_owner->window = &recorder()->ob;
    FakeSysmenu::get().popup_choice = [](FakeMenu* m) -> long {
        symbol* inner[] = {gensym("x")};
        // Shows that the proxy is bound while the outer popup is open. The inner call would need
        // the same binding and the same "invoke" command, which is why it must be refused and not
        // nested.
        s_binding = gensym("__jmenu_proxy__")->binding;
        s_inner = jmenu_proxy_popup(1, inner, &s_owner->ob, 0, 0);
        return m->at(2) ? m->at(2)->id : 0;
    };
    symbol* texts[] = {gensym("a"), gensym("b")};
    // The outer popup still resolves its own choice after the refusal: entry 2 is "b", index 1.
    EXPECT_EQ(jmenu_proxy_popup(2, texts, &s_owner->ob, 0, 0), 1);
    EXPECT_EQ(s_inner, -1);
    EXPECT_NE(s_binding, nullptr);
    EXPECT_EQ(gensym("__jmenu_proxy__")->binding, nullptr);
    // No "invoke" command existed before, so none may be left behind.
    EXPECT_EQ(jcommand_lookup(gensym("invoke")), nullptr);
}

// A definition may name a menu inside itself: updating and searching it ends.
TEST_F(CommandMenus, MenuInsideItselfIsUpdatedAndSearchedOnce)
{
    Recorder* app = bound_recorder("kiv");
    app->answer = 0;
    command("doit");
    // The second item has the menu itself as its submenu, so a walk that followed submenus without
    // minding where it had been would never return.
    t_jmenuobj* loop = menu("loop", {"doit", "loop"});
    ASSERT_EQ(item(loop, 1)->submenu, loop);
    EXPECT_EQ(jmenu_update(loop, nullptr), 0);
    EXPECT_FALSE(platform(loop)->entries[0].enabled);
    // The answer is 0 for an id found nowhere as well, so it is the empty record below that shows
    // nothing was sent.
    EXPECT_EQ(jmenu_processitem(loop, 999999, nullptr), 0);
    EXPECT_TRUE(app->got->empty());
    EXPECT_EQ(jmenu_processitem(loop, item(loop, 0)->id, nullptr), 0);
    EXPECT_EQ(app->got->size(), 1u);
}


// Before the menu classes exist (or after they are gone) commands and menus are refused, not made
// from a missing class.
TEST_F(CommandMenus, CommandsAndMenusBeforeSetUpAreRefused)
{
    jmenu_shutdown();
    EXPECT_EQ(jcommand_new(gensym("early"), gensym("Early"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              nullptr);
    EXPECT_EQ(jmenu_new(gensym("earlymenu"), gensym("Early"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                        0, nullptr),
              nullptr);
    // Set-up works again after a shut-down, and commands can then be made as before.
    jmenu_init();
    EXPECT_NE(command("late"), nullptr);
}

}  // namespace

namespace {

// Items appended by text: "-" texts and empty ones are prepared in a copy (the caller's text,
// here with no room to grow, stays as it was); a text with "/" before its last character is
// kept as it is unless it begins with a digit.
TEST_F(CommandMenus, PlatformItemsArePreparedInACopyOfTheirText)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    // A leading "-" gets a space in front, so "-foo" does not look like the separator "-", and an
    // empty text becomes one space. "-a/b" begins with "-" too but stays as it is because of its
    // "/".
    const Case cases[] = {
        {"-foo", " -foo"}, {"x/y", "x/y"}, {"", " "},     {"-", "-"},
        {"plain", "plain"}, {"1/2", "1/2"}, {"-a/b", "-a/b"}, {"7-/x", "7-/x"},
    };
    void* menu = sysmenu_new(1, "items");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char> own(c.text, c.text + std::strlen(c.text) + 1);
        sysmenu_appenditem(menu, own.data());
        EXPECT_STREQ(own.data(), c.text);
        EXPECT_EQ(FakeSysmenu::m(menu)->entries.back().text, c.shown);
    }
    // The separator counts as an entry like the others.
    EXPECT_EQ(sysmenu_itemcount(menu), long(std::size(cases)));
    sysmenu_dispose(menu);
}

// Only character (1) and function-key (2) shortcuts are defined.
TEST_F(CommandMenus, PlatformShortcutsOfOtherKindsDefineNothing)
{
    void* menu = sysmenu_new(1, "keys");
    // The fourth argument is the kind. 3 and 0 are passed with a key that would do for kind 1, so
    // the kind alone decides that nothing is defined.
    sysmenu_setshortcut(menu, 5001, 1, 3, 'a', 0, 0);
    sysmenu_setshortcut(menu, 5001, 1, 0, 'a', 0, 0);
    EXPECT_TRUE(FakeSysmenu::get().shortcuts.empty());
    sysmenu_setshortcut(menu, 5001, 1, 1, 'a', 1, 0);
    sysmenu_setshortcut(menu, 5002, 1, 2, 0, 0, 5);
    // A record reads id, kind, key, modifiers and function key; 97 is the character 'a'.
    EXPECT_EQ(FakeSysmenu::get().shortcuts, (std::vector<std::string>{"5001 1 97 1 0", "5002 2 0 0 5"}));
    sysmenu_dispose(menu);
}

// On the toolkit's own menus: check marks read back, 0 where there is no entry; the title, the
// id of a menu made here and the fixed answers.
TEST_F(CommandMenus, ToolkitPlatformMenusAnswerForEntriesThatAreNotThere)
{
    // A null layer brings in the toolkit's own menus. The layer is set for the whole process, so
    // the recording one is put back at the end for the tests that follow.
    sysmenu_setlayer(nullptr);
    void* menu = sysmenu_new(7, "Tools");
    sysmenu_appenditem(menu, "one");
    sysmenu_appenditem(menu, "two");
    sysmenu_checkitem(menu, 2, 1);
    for (short n : {short(0), short(-1), short(3), short(200)}) {
        // Starts at 5 to show that the call writes 0 even where there is no entry, so a caller
        // need not clear it first.
        short state = 5;
        EXPECT_EQ(sysmenu_getcheck(menu, n, &state), 0) << n;
        EXPECT_EQ(state, 0) << n;
    }
    short state = 0;
    EXPECT_EQ(sysmenu_getcheck(menu, 2, &state), 1);
    EXPECT_EQ(state, 1);
    // The size includes the terminating zero: 4 bytes hold "Too", and the text is cut rather than
    // written past the end.
    char title[4] = "xxx";
    sysmenu_gettitle(menu, title, sizeof title);
    EXPECT_STREQ(title, "Too");
    // The 7 given to sysmenu_new does not come back: a menu made here answers 0.
    EXPECT_EQ(sysmenu_getid(menu), 0);
    EXPECT_EQ(sysmenu_gethelp(), -1);
    sysmenu_deleteallitems(menu);
    EXPECT_EQ(sysmenu_itemcount(menu), 0);
    sysmenu_dispose(menu);
    sysmenu_setlayer(FakeSysmenu::layer());
}

}  // namespace

namespace {

// While a file panel is up only the edit commands stay enabled, for any window; without the
// override and without a window, the owner's and the window's commands are off.
TEST_F(CommandMenus, TheEditMenuOverrideKeepsTheEditCommandsEnabled)
{
    const std::vector<std::string> edit = {"cut", "copy", "paste", "undo", "redo", "selectall"};
    for (const std::string& name : edit)
        command(name.c_str(), "owner");
    command("save", "owner");
    command("close", "window");
    command("about", "kiv");
    t_jmenuobj* m = menu("edit", {"cut", "copy", "paste", "undo", "redo", "selectall", "save", "close", "about"});
    auto enabled = [&] {
        std::vector<std::string> on;
        for (const FakeMenu::Entry& e : platform(m)->entries)
            if (e.enabled)
                on.push_back(e.text);
        return on;
    };
    // "about" goes to "kiv", which is neither an owner nor a window, so it is enabled in both
    // halves of the test. "save" and "close" are off in both, and the edit commands change with
    // the override.
    std::vector<std::string> with_about = edit;
    with_about.push_back("about");
    interface_editmenuoverride_enable(1);
    Recorder* window = recorder();
    // Tried with no window and with one, since under the override the window must make no
    // difference.
    for (object* w : {static_cast<object*>(nullptr), reinterpret_cast<object*>(window)}) {
        interface_setmenus_forwindow(w, m->platform);
        EXPECT_EQ(enabled(), with_about);
    }
    interface_editmenuoverride_enable(0);
    // The override is off by now, and with no window there is no owner to ask either, so the edit
    // commands go off with the others.
    interface_setmenus_forwindow(nullptr, nullptr);
    EXPECT_EQ(enabled(), std::vector<std::string>{"about"});
}

}  // namespace

namespace {

// A patcher view as far as the tab menu asks it: it lists 250 elements, and records which one
// a chosen item sends.
struct t_tabview {
    // Must stay the first member: the test passes the same pointer as a t_tabview and as an
    // object.
    object ob;
    // A pointer to the test's own vector, because object_alloc knows only the size of this struct
    // and cannot construct a vector in it. The view does not own it.
    std::vector<std::string>* picked;
};

// Answers the listing message through its two out parameters. The list made here passes to the
// caller, and the test frees it at the end.
void tabview_list(t_tabview*, object** list, symbol** header)
{
    t_linklist* l = linklist_new();
    for (int i = 0; i < 250; ++i) {
        t_dictionary* d = dictionary_new();
        dictionary_appendsym(d, gensym("title"), gensym(("element " + std::to_string(i)).c_str()));
        linklist_append(l, d);
    }
    *list = reinterpret_cast<object*>(l);
    *header = gensym("Elements");
}

// Expects the chosen element's dictionary as its one argument. Anything else is recorded as "?",
// so a wrong message shows up in the comparison instead of going unseen.
void tabview_pick(t_tabview* x, symbol*, long ac, atom* av)
{
    symbol* title = nullptr;
    if (ac == 1 && atom_gettype(av) == atomtype_object)
        dictionary_getsym(static_cast<t_dictionary*>(atom_getobj(av)), gensym("title"), &title);
    x->picked->push_back(title ? title->name : "?");
}

// More entries than a table of 200 holds: every item is there, and each one chosen sends its own
// element; numbers past the last item send nothing.
TEST_F(CommandMenus, ATabMenuOfMoreThanTwoHundredEntriesSendsEachOne)
{
    // Made once for the process, so a repeated run of the test does not register the class again.
    static kivclass* view_class = [] {
        kivclass* k = class_new("tabview", nullptr, nullptr, sizeof(t_tabview), nullptr, 0);
        class_addmethod(k, kiv::test::as_kernel_method(&tabview_list), "tabtest_list", atomtype_cant, 0);
        class_addmethod(k, kiv::test::as_kernel_method(&tabview_pick), "tabtest_pick", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    command("tabtest_plain", "owner");
    command("tabtest_pick", "owner", 0, "tabtest_list");
    // No call below is handed this menu, so tabmenu_popup has to find it by its id. Only
    // "tabtest_pick" lists elements; the two items before it shift the numbers of all that follow.
    menu("tab_actionmenu", {"tabtest_plain", "-", "tabtest_pick"});
    std::vector<std::string> picked;
    auto* view = static_cast<t_tabview*>(object_alloc(view_class));
    view->picked = &picked;
    t_jpopupmenu* popup = jpopupmenu_create();
    void* list = nullptr;
    // Fills the popup and hands back the list of elements. The results further down are sent from
    // that list, so it must live until the last tabmenu_result and is freed only after the loop.
    kiv::app::tabmenu_popup(reinterpret_cast<object*>(view), popup, &list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(linklist_getsize(static_cast<t_linklist*>(list)), 250);
    // The plain item, the separator, the header, then the elements.
    for (t_atom_long n : {4, 203, 204, 253, 254, 0, -1})
        kiv::app::tabmenu_result(reinterpret_cast<object*>(view), n);
    // Results count from 1, and three entries come before the elements, so n sends element n - 4:
    // 4 gives 0, and 253 gives 249. 203 and 204 give 199 and 200, the two sides of the table size.
    // 254 is past the end, and 0 and -1 choose nothing.
    EXPECT_EQ(picked, (std::vector<std::string>{"element 0", "element 199", "element 200", "element 249"}));
    object_free(static_cast<object*>(list));
    jpopupmenu_destroy(popup);
    object_free(view);
}

}  // namespace
