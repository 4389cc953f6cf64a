// The box menus without showing them: how the circle menu numbers and marks its items and
// sends the chosen one, the button zone, the context menu's numbering, the quick reference's
// plan and a box's description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../component/component_fixture.h"
#include "kiv/atomarray.h"
#include "objects/app_interfaces.h"
#include "kiv/jbox_menus.h"
#include "kiv/jboxhelp.h"
#include "kiv/obex.h"
#include "kiv/box_menu_definition.h"
#include "menus/box_context_menu.h"
#include "menus/circle_menu.h"
#include "menus/quickref.h"
#include "popupmenu/popupmenu.h"

namespace kiv::test {
namespace {

using kiv::patcherview::BoxMenuEntry;
using kiv::patcherview::PostCircularMenu;

// A stand-in view: answers the enumerator "tenum" with a fixed list, records every typed
// message it gets.
struct tmenuview {
    object ob;
    // Storage for entries attached to the object. The menu enters the box here under "menu", so
    // the class has to declare this offset.
    void* obex;
};

// What the enumerator answers, set by each test. Prefixes and "##" names are passed on raw, as the
// menu is the one to interpret them.
std::vector<std::string> g_names;
// One line per message received, in order of arrival.
std::vector<std::string>& received()
{
    static std::vector<std::string> log;
    return log;
}
t_atomarray* g_data = nullptr;

// With g_static the enumerator keeps its lists: the names and the data list are its own.
bool g_static = false;
char* g_static_names[] = {const_cast<char*>("kept"), const_cast<char*>("!also")};
t_atomarray* g_static_data = nullptr;

// Answers in one of two ownership modes. With isStatic at 0 the names and the data list are fresh
// allocations given to the caller; with 1 they remain the enumerator's own and must come back
// unchanged.
void tmenuview_enum(tmenuview*, object*, long* count, char*** names, t_jsurface*** icons, char*** shortcuts,
                    t_atomarray** data, long* isStatic)
{
    if (g_static) {
        *count = 2;
        *names = g_static_names;
        *icons = nullptr;
        *shortcuts = nullptr;
        *data = g_static_data;
        *isStatic = 1;
        return;
    }
    *count = static_cast<long>(g_names.size());
    *names = reinterpret_cast<char**>(sysmem_newptrclear(static_cast<long>(sizeof(char*) * (g_names.size() + 1))));
    for (size_t i = 0; i < g_names.size(); ++i) {
        (*names)[i] = (sysmem_newptrclear(static_cast<long>(g_names[i].size() + 1)));
        // Copies the characters without the terminator. The block is one byte longer and cleared,
        // so the string still ends in zero.
        std::memcpy((*names)[i], g_names[i].c_str(), g_names[i].size());
    }
    *icons = nullptr;
    *shortcuts = nullptr;
    std::vector<atom> av(g_names.size());
    // There is one atom per name, matched by index. In the numbering test index 4 is
    // "##pushsubmenu##", so that entry gets "Sub" while the others get "d".
    for (size_t i = 0; i < g_names.size(); ++i)
        atom_setsym(&av[i], gensym(i == 4 ? "Sub" : "d"));
    // Handed over together with the names, since isStatic is 0 here; nothing in this function
    // frees it.
    g_data = atomarray_new(static_cast<long>(av.size()), av.data());
    *data = g_data;
    *isStatic = 0;
}

// Writes a message as text: integers bare, symbols in quotes, other arguments as "obj" or "null".
// Pointers differ from run to run, so only their presence is logged, as in "tpick 1 'b' obj obj".
void tmenuview_any(tmenuview*, symbol* s, t_atom_long argc, atom* argv)
{
    std::string line = s->name;
    for (t_atom_long i = 0; i < argc; ++i) {
        line += ' ';
        if (atom_gettype(argv + i) == atomtype_long)
            line += std::to_string(atom_getlong(argv + i));
        else if (atom_gettype(argv + i) == atomtype_symbol)
            line += std::string("'") + atom_getsym(argv + i)->name + "'";
        else
            line += atom_getobj(argv + i) ? "obj" : "null";
    }
    received().push_back(line);
}

// The class is registered once, while each call makes a new object that the caller has to free.
object* new_menu_view()
{
    using kiv::objects::as_method;
    static kivclass* c = [] {
        kivclass* k = class_new("tmenuview", nullptr, nullptr, sizeof(tmenuview), nullptr, 0, 0);
        class_obexoffset_set(k, offsetof(tmenuview, obex));
        class_addmethod(k, as_method(&tmenuview_enum), "tenum", atomtype_cant, 0);
        // One method takes all three messages; the symbol it receives tells them apart in the log.
        for (const char* m : {"tplain", "tpick", "enumitemtrack"})
            class_addmethod(k, as_method(&tmenuview_any), m, atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<object*>(object_alloc(c));
}

std::vector<BoxMenuEntry> g_entries;
// Replaces the source of menu definitions. It answers only for "modifymenu", with a copy of
// g_entries, so a test has to fill that list before it calls makePopup.
bool fake_menu_items(symbol* name, object*, std::vector<BoxMenuEntry>& out)
{
    if (name != gensym("modifymenu"))
        return false;
    out = g_entries;
    return true;
}

// Makes a command entry whose label equals its name. Without an enumerator the entry becomes a
// single item; with one it becomes an item for each usable name the enumerator returns.
BoxMenuEntry command(const char* name, t_atom_long id, const char* enumerator = nullptr, const char* target = "owner")
{
    BoxMenuEntry e;
    e.kind = BoxMenuEntry::Command;
    e.name = gensym(name);
    e.label = gensym(name);
    e.target = gensym(target);
    e.enumerator = enumerator ? gensym(enumerator) : nullptr;
    e.id = id;
    return e;
}

struct Item {
    long id;
    std::string text;
    bool ticked;
    bool enabled;
};

std::vector<Item> items_of(t_jpopupmenu* menu)
{
    std::vector<Item> out;
    // The second argument makes the iterator go into submenus as well, so the result is one flat
    // list in menu order.
    for (juce::PopupMenu::MenuItemIterator it(*menu, true); it.next();) {
        const auto& i = it.getItem();
        // Separators and submenu titles carry the id 0 and are left out, so tests count only items
        // that can be chosen.
        if (i.itemID != 0)
            out.push_back({i.itemID, i.text.toStdString(), i.isTicked, i.isEnabled});
    }
    return out;
}

class CircleMenuTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        saved = patcherview::box_menu_source();
        patcherview::box_menu_source() = &fake_menu_items;
        menuView = new_menu_view();
        b = reinterpret_cast<object*>(boxAt(20, 20));
        received().clear();
        g_entries.clear();
        g_names.clear();
    }
    void TearDown() override
    {
        patcherview::box_menu_source() = saved;
        object_free(menuView);
        ComponentTest::TearDown();
    }
    patcherview::BoxMenuSource saved = nullptr;
    object* menuView = nullptr;
    object* b = nullptr;
};

// Set in the ids of enumerated items, which are (command id * 65536 + index) | kBit. For command 7
// and index 1 that is 458753 plus the bit, or 1074200577. Command ids below 16384 stay clear of
// the bit.
constexpr long kBit = 1L << 30;

// Keeps the console lines posted while it is installed.
class PostedLines : public kiv::CoreInterface {
public:
    // The previous interface is saved before this one is installed. The destructor puts it back,
    // so nested instances must end in reverse order, as local variables do.
    PostedLines() : previous(kiv::core_interface()) { kiv::set_core_interface(this); }
    ~PostedLines() { kiv::set_core_interface(previous); }
    void object_poststring(object*, long, long, const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;

private:
    kiv::CoreInterface* previous;
};

TEST_F(CircleMenuTest, NumbersMarksAndLeavesOutEmptySubmenus)
{
    BoxMenuEntry separator;
    separator.kind = BoxMenuEntry::Separator;
    BoxMenuEntry broken;  // no command
    g_entries = {command("tplain", 3), separator, broken, command("tpick", 7, "tenum")};
    // "!" ticks an item, "(" disables it and "-" is a separator. The push and pop pair encloses
    // nothing, so no submenu appears. Indexes count every name, including those that make no item,
    // so "d" keeps index 6 although it is only the fourth item.
    g_names = {"a", "!b", "(c", "-", "##pushsubmenu##", "##popsubmenu##", "d"};

    PostCircularMenu menu(b, menuView);
    ASSERT_TRUE(menu.makePopup());
    const std::vector<Item> items = items_of(menu.getPopup());
    // One item for "tplain" plus a, b, c and d. The separator and the entry without a command add
    // nothing to the count.
    ASSERT_EQ(items.size(), 5u);
    // A plain command has index 0 and no marker bit, so its id is just 3 * 65536 = 196608.
    EXPECT_EQ(items[0].id, 3 * 65536);
    EXPECT_EQ(items[0].text, "tplain");
    const struct {
        long j;
        const char* text;
        bool ticked, enabled;
    } expected[] = {{0, "a", false, true}, {1, "b", true, true}, {2, "c", false, false}, {6, "d", false, true}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(items[i + 1].id, (7 * 65536 + expected[i].j) | kBit);
        EXPECT_EQ(items[i + 1].text, expected[i].text);
        EXPECT_EQ(items[i + 1].ticked, expected[i].ticked);
        EXPECT_EQ(items[i + 1].enabled, expected[i].enabled);
    }
    // The box is the view's "menu" entry while the menu exists.
    void* entry = nullptr;
    // The lookup returns 0 when the entry exists and another value when it does not.
    EXPECT_EQ(object_obex_lookup(menuView, gensym("menu"), &entry), 0);
    EXPECT_EQ(entry, b);
}

TEST_F(CircleMenuTest, ChosenItemIsSentWithIndexStrippedTextBoxAndData)
{
    g_entries = {command("tplain", 3), command("tpick", 7, "tenum")};
    g_names = {"a", "!b"};
    {
        PostCircularMenu menu(b, menuView);
        ASSERT_TRUE(menu.makePopup());
        menu.track("b", (7 * 65536 + 1) | kBit, 1, 1, 0);
        // After an item was tracked, finishing first sends "enumitemtrack" without an item to end
        // the tracking, and then the choice with its index, text, box and data list. The static
        // list test below never tracks, and there only the choice arrives.
        menu.finish((7 * 65536 + 1) | kBit);
    }
    // The name was given as "!b" but arrives as 'b', since the mark is removed before the text is
    // sent.
    const std::vector<std::string> want = {"enumitemtrack 'tpick' obj 'b' 1 1 1", "enumitemtrack 'tpick' obj",
                                           "tpick 1 'b' obj obj"};
    EXPECT_EQ(received(), want);
    // The entry is gone again with the menu.
    void* entry = nullptr;
    EXPECT_NE(object_obex_lookup(menuView, gensym("menu"), &entry), 0);
}

// A static enumerator's names and data list stay its own: the menu frees neither, and the chosen
// item still carries the data list.
TEST_F(CircleMenuTest, StaticEnumeratorListsAreLeftToTheEnumerator)
{
    g_entries = {command("tpick", 7, "tenum")};
    atom a[2];
    atom_setsym(a, gensym("x"));
    atom_setsym(a + 1, gensym("y"));
    g_static_data = atomarray_new(2, a);
    // This switch is global and is not reset by the fixture, so the test has to turn it off again
    // itself.
    g_static = true;
    {
        PostCircularMenu menu(b, menuView);
        ASSERT_TRUE(menu.makePopup());
        EXPECT_EQ(items_of(menu.getPopup()).size(), 2u);
        // Index 1 is "!also", which has to arrive as 'also' together with the enumerator's own
        // data list.
        menu.finish((7 * 65536 + 1) | kBit);
    }
    g_static = false;
    // Read after the menu is gone: the "!" is still there, so the text was stripped without
    // writing to the enumerator's string. The size check after it reads the data list, which must
    // not have been freed.
    EXPECT_STREQ(g_static_names[1], "!also");
    EXPECT_EQ(atomarray_getsize(g_static_data), 2);
    // The list was made by this test and the menu left it alone, so it is freed here.
    object_free(g_static_data);
    EXPECT_EQ(received(), std::vector<std::string>{"tpick 1 'also' obj obj"});
}

TEST_F(CircleMenuTest, KivTargetGoesToTheApplicationObjectAndUnknownItemsToNobody)
{
    g_entries = {command("tplain", 3, nullptr, "kiv")};
    object* app = new_menu_view();
    symbol* kiv = gensym("kiv");
    void* saved_binding = kiv->binding;
    kiv->binding = app;
    std::vector<std::string> console;
    {
        PostCircularMenu menu(b, menuView);
        ASSERT_TRUE(menu.makePopup());
        menu.finish(3 * 65536);
        // Installed only after the first choice, so it records the lines of the unknown item
        // alone.
        PostedLines posted;
        // This id splits into command 9 and index 2. No entry has the id 9, so nothing is sent and
        // the two numbers appear in the console line.
        menu.finish(9 * 65536 + 2);
        // Copied out because the recorder ends with this block.
        console = posted.lines;
    }
    kiv->binding = saved_binding;
    object_free(app);
    EXPECT_EQ(received(), std::vector<std::string>{"tplain 0 'tplain' obj null"});
    EXPECT_EQ(console, std::vector<std::string>{"no menu item found 9 2\n"});
}

TEST_F(CircleMenuTest, MenuWithNothingAddedIsNotKept)
{
    BoxMenuEntry broken;
    g_entries = {broken, command("tpick", 7, "tenum")};
    // The enumerator returns names, but they only open and close an empty submenu, so no item
    // comes of them.
    g_names = {"##pushsubmenu##", "##popsubmenu##"};
    PostCircularMenu menu(b, menuView);
    PostedLines posted;
    // With no item added, makePopup reports failure and getPopup returns null, so callers have to
    // check before they show the menu.
    EXPECT_FALSE(menu.makePopup());
    EXPECT_EQ(posted.lines, std::vector<std::string>{"item without a command index 0\n"});
    EXPECT_EQ(menu.getPopup(), nullptr);
}

TEST(CircleButtonZone, SixUnitStripInsideTheMargin)
{
    // In x the zone starts at 7, included, and ends at 13, excluded. For a height of 36 the
    // vertical edges lie between 10.5 and 10.7 and between 25.3 and 25.5, centred on 18. At a
    // height of 7 the point tried is outside although its x is in the strip.
    const struct {
        double height, x, y;
        bool inside;
    } cases[] = {
        {36, 7, 18, true},     {36, 12.9, 18, true},  {36, 13, 18, false},   {36, 6.9, 18, false},
        {36, 10, 10.5, false}, {36, 10, 10.7, true},  {36, 10, 25.3, true},  {36, 10, 25.5, false},
        {7, 10, 3, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.height << " " << k.x << " " << k.y);
        EXPECT_EQ(PostCircularMenu::buttonZoneContains(0, 0, k.height, k.x, k.y), k.inside);
    }
}

// Context menu: two parameter items, then the object's two.
std::vector<long>& parameter_actions()
{
    static std::vector<long> v;
    return v;
}
// The numbers passed to the object when one of its own items is chosen.
std::vector<t_atom_long>& object_choices()
{
    static std::vector<t_atom_long> v;
    return v;
}

// Fills the caller's arrays from the start and returns how many slots it used. "---" becomes a
// separator but still takes up a slot and a number.
long two_parameter_items(object*, long capacity, symbol** names, symbol**, char* ticked)
{
    EXPECT_EQ(capacity, JBOX_CONTEXTMENU_CAPACITY);
    names[0] = gensym("Undo Value");
    names[1] = gensym("---");
    ticked[0] = 1;
    return 2;
}

void record_parameter_action(object*, long index)
{
    parameter_actions().push_back(index);
}

// Has two uses, told apart by *count. At 0 it lists the object's items and returns how many there
// are; otherwise *count is the number of the chosen item.
t_atom_long tbox_locked_contextmenu(object*, t_atom_long* count, symbol** names, long room)
{
    if (*count == 0) {
        // The two parameter slots, separator included, are already taken from the capacity.
        EXPECT_EQ(room, JBOX_CONTEXTMENU_CAPACITY - 2);
        names[0] = gensym("Open");
        names[1] = gensym("Clear");
        return 2;
    }
    object_choices().push_back(*count);
    return 0;
}

// "parameter_enable" on, for one box.
t_kiv_err parameter_enable_on(object*, void*, t_atom_long* ac, atom** av)
{
    // Writes to the caller's atom if there is one and allocates one only if not.
    if (!*av || *ac < 1)
        *av = reinterpret_cast<atom*>(sysmem_newptrclear(sizeof(atom)));
    *ac = 1;
    atom_setlong(*av, 1);
    return 0;
}

TEST_F(CircleMenuTest, ContextMenuNumbersParameterAndObjectItemsContinuously)
{
    kivclass* c = class_findbyname(gensym("box"), gensym("tbox"));
    ASSERT_NE(c, nullptr);
    // The method stays with the "tbox" class for the rest of the process, so boxes made by later
    // tests have it too.
    class_addmethod(c, kiv::objects::as_method(&tbox_locked_contextmenu), "locked_contextmenu", atomtype_cant, 0);
    const t_jbox_parameter_menu fake{&two_parameter_items, &record_parameter_action, nullptr};
    // Returns the functions that were set before, which are put back once the menu is gone.
    const t_jbox_parameter_menu previous = jbox_set_parameter_menu(&fake);
    object_addattr(b, attribute_new("parameter_enable", gensym("long"), 0,
                                    kiv::objects::as_method(&parameter_enable_on), nullptr));
    // Makes sure the instance attribute really reads as on before the menu is built, as the
    // parameter items belong to boxes with it enabled.
    ASSERT_EQ(object_attr_getlong(b, gensym("parameter_enable")), 1);
    parameter_actions().clear();
    object_choices().clear();
    {
        patcherview::BoxContextMenu menu(reinterpret_cast<t_jbox*>(b));
        // Counts slots, not choosable items: two from the parameter, including the separator, and
        // two from the object.
        ASSERT_EQ(menu.build(), 4);
        std::vector<long> ids;
        for (const Item& i : items_of(menu.getPopup()))
            ids.push_back(i.id);
        EXPECT_EQ(ids, (std::vector<long>{1, 3, 4}));  // 2 is a separator
        // The object is told the continuous number 4, not its own second place. A parameter choice
        // is turned into an index from zero, so item 1 arrives as 0.
        menu.choose(4);
        menu.choose(1);
    }
    jbox_set_parameter_menu(&previous);
    EXPECT_EQ(object_choices(), std::vector<t_atom_long>{4});
    EXPECT_EQ(parameter_actions(), std::vector<long>{0});
}

TEST_F(CircleMenuTest, QuickReferencePlansTheBoxAboveTheInlet)
{
    auto* box = reinterpret_cast<t_jbox*>(boxAt(40, 100));
    // With grid snapping off, the planned position is exact and can be compared with fixed
    // numbers.
    object_attr_setlong(view, gensym("gridsnap"), 0);
    const struct {
        const char* message;
        const char* cls;
        long flags;
    } cases[] = {{"bang", "button", 48}, {"int", "number", 48}, {"float", "flonum", 48}, {"patching_rect", "attrui", 32}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        const patcherview::QuickrefPlan plan =
            patcherview::quickref_plan(box, reinterpret_cast<object*>(view), 0, gensym(k.message));
        EXPECT_EQ(plan.kivclass, k.cls);
        EXPECT_EQ(plan.flags, k.flags);
        EXPECT_DOUBLE_EQ(plan.x, 40);
        // The box stands at y = 100, so the new one is planned 30 units above it, with the same
        // left edge.
        EXPECT_DOUBLE_EQ(plan.y, 70);
    }
    const patcherview::QuickrefPlan unknown =
        patcherview::quickref_plan(box, reinterpret_cast<object*>(view), 0, gensym("frobnicate"));
    // A name the class does not know falls back to a message box with one placeholder.
    EXPECT_EQ(unknown.kivclass, "message");
    EXPECT_EQ(unknown.text, "frobnicate $1");
    // "frobnicate " is 11 characters long with its blank, so "$1" starts at index 11.
    EXPECT_EQ(unknown.placeholderStart, 11);
}

// The body is empty because only the argument types declared with the method matter to the plan.
void two_typed(object*, t_atom_long, t_atom_float) {}

TEST_F(CircleMenuTest, QuickReferenceMessageWithTwoTypedArgumentsGetsTwoPlaceholders)
{
    kivclass* c = class_findbyname(gensym("box"), gensym("tbox"));
    class_addmethod(c, kiv::objects::as_method(&two_typed), "setpair", atomtype_long, atomtype_float, 0);
    const patcherview::QuickrefPlan plan = patcherview::quickref_plan(reinterpret_cast<t_jbox*>(b),
                                                                      reinterpret_cast<object*>(view), 0, gensym("setpair"));
    EXPECT_EQ(plan.kivclass, "message");
    EXPECT_EQ(plan.text, "setpair $1 $2");
    // "setpair " takes up 8 characters, so the start given is that of the first placeholder, not
    // of the second.
    EXPECT_EQ(plan.placeholderStart, 8);
    EXPECT_EQ(plan.flags, 32);
}

TEST_F(CircleMenuTest, DescriptionIsTheClassNameAndAnAttribute)
{
    EXPECT_EQ(jbox_getdescription(reinterpret_cast<t_jbox*>(b)), gensym("tbox"));
    // The same text has to be readable as an attribute, for callers that know the box only as a
    // general object.
    EXPECT_EQ(object_attr_getsym(b, gensym("description")), gensym("tbox"));
}

}  // namespace
}  // namespace kiv::test
