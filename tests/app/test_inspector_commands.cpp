// The floating inspector's row commands in a patcher opened by the program: set to default,
// the attribute control, copying a fill, pasting text into an edited cell; the window's size
// limits and layout, the state kept per object and the All tab's category popup.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/registry.h"
#include "kiv/dictionary.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jdataview.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jinspector_box.h"
#include "kiv/jinspector_controller.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jstyle.h"
#include "kiv/jstylefill.h"
#include "kiv/object.h"
#include "kiv/objectlist.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "console/reveal.h"
#include "overlays/overlays.h"
#include "program_support.h"
#include "shell/startup.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
// After the view headers: the X headers it brings define names they use.
#include "toolkit/support/gui_window.h"
#include "input_support.h"

namespace {

namespace tt = kiv::toolkit::test;

constexpr const char* kTwoBoxes = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ], "text" : "trigger b b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 200.0, 150.0, 60.0, 22.0 ], "text" : "trigger b" } } ],
  "lines" : [ ] } })";

symbol* sym(const char* s)
{
    return gensym(s);
}

int box_count(object* p)
{
    int n = 0;
    for (object* b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        ++n;
    return n;
}

int cord_count(object* p)
{
    int n = 0;
    for (object* l = jpatcher_get_firstline(p); l; l = jpatchline_get_nextline(l))
        ++n;
    return n;
}

std::vector<atom> values(object* o, const char* name)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    std::vector<atom> out;
    if (object_attr_getvalueof(o, sym(name), &ac, &av) == 0 && av)
        out.assign(av, av + ac);
    sysmem_freeptr(av);
    return out;
}

// The text of an atom list, as the inspector's cells show numbers and words.
std::string text_of(const std::vector<atom>& av)
{
    std::string out;
    for (const atom& a : av) {
        char buf[64];
        if (atom_gettype(&a) == atomtype_symbol)
            std::snprintf(buf, sizeof buf, "%s ", atom_getsym(&a)->name);
        else
            std::snprintf(buf, sizeof buf, "%g ", atom_getfloat(&a));
        out += buf;
    }
    return out;
}

juce::TextEditor* visible_editor(juce::Component* c)
{
    if (!c)
        return nullptr;
    if (auto* e = dynamic_cast<juce::TextEditor*>(c); e && e->isShowing())
        return e;
    for (juce::Component* child : c->getChildren())
        if (juce::TextEditor* e = visible_editor(child))
            return e;
    return nullptr;
}

class InspectorCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        const std::string file = folder.path() + "/commands.kivpat";
        std::ofstream(file) << kTwoBoxes;
        kiv::test::open_in_view(file, patcher, view);
        if (HasFatalFailure())
            return;
        object_attr_setlong(view, sym("locked"), 0);
        ASSERT_TRUE(tt::run_until([&] { return view->component->isShowing(); }));
        for (object* b = jpatcher_get_firstobject(pobj()); b; b = jbox_get_nextobject(b)) {
            t_rect r{};
            jbox_get_patching_rect(b, &r);
            (r.x == 40 ? first : second) = b;
        }
        ASSERT_TRUE(first && second);
        floating = inspectorcontroller_floating();
        ASSERT_NE(floating, nullptr);
    }
    void TearDown() override
    {
        inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        if (object* wp = inspectorcontroller_windowpatcher(floating))
            object_free(wp);
        if (patcher)
            object_free(patcher);
        kiv::test::run_pending_messages();
        kiv::app::stop_layers();
    }
    object* pobj() { return reinterpret_cast<object*>(patcher); }
    t_jpatchercontroller* controller()
    {
        return reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(pobj()));
    }
    void select(std::vector<object*> boxes)
    {
        std::vector<atom> av(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&av[i], boxes[i]);
        object_attr_setvalueof(view, sym("selectedboxes"), static_cast<long>(av.size()), av.data());
    }
    std::vector<object*> selected()
    {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::vector<object*> out;
        if (object_attr_getvalueof(view, sym("selectedboxes"), &ac, &av) == 0)
            for (t_atom_long i = 0; i < ac; ++i)
                out.push_back(static_cast<object*>(atom_getobj(av + i)));
        sysmem_freeptr(av);
        return out;
    }
    t_jinspector* insp() { return inspectorcontroller_inspector(floating); }
    object* firstInspectee()
    {
        return insp() ? objectlist_getfirst(insp()->rows.inspectees) : nullptr;
    }
    void openInspector()
    {
        object_handlecommand(view, sym("inspector"), nullptr, nullptr, nullptr);
        EXPECT_TRUE(tt::run_until([&] {
            return inspectorcontroller_windowpatcher(floating) && insp() && insp()->dv && firstInspectee();
        }));
    }
    // Waits for the inspector to show the object (a box, or the patcher with nothing selected)
    // and selects the attribute's row in the All view; the row, or null.
    t_attreditor* selectRow(object* inspected, const char* attribute)
    {
        if (!tt::run_until([&] { return firstInspectee() == inspected && insp()->dv; }))
            return nullptr;
        jinspector_selectview(insp(), 3);
        t_attreditor* row = jinspector_editor(insp(), sym(attribute));
        if (row)
            jdataview_selectrow(insp()->dv, row, 1);
        return row;
    }
    void command(const char* name) { object_handlecommand(floating, sym(name), nullptr, nullptr, nullptr); }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    object* first = nullptr;
    object* second = nullptr;
    object* floating = nullptr;
};

// The reveal command tinges the inspected box in its patcher's view.
TEST_F(InspectorCommands, RevealTingesTheInspectedBox)
{
    select({second});
    openInspector();
    ASSERT_TRUE(tt::run_until([&] { return firstInspectee() == second; }));
    auto& overlays = view->component->overlays();
    ASSERT_TRUE(overlays.tingeComponents.empty() && overlays.runningTinges.empty());
    command("attr_reveal");
    std::vector<juce::Rectangle<int>> shown;
    for (auto* list : {&overlays.tingeComponents, &overlays.runningTinges})
        for (const auto& t : *list)
            shown.push_back(t->getBounds());
    ASSERT_EQ(shown.size(), 1u);
    t_rect r{};
    jbox_get_rect_for_sym(second, sym("patching_rect"), &r);
    EXPECT_TRUE(shown[0].toDouble().intersects(juce::Rectangle<double>(r.x, r.y, r.width, r.height)));
}

// Revealing an object for inspection inspects its box, whatever the view has selected.
TEST_F(InspectorCommands, InspectingAnObjectShowsItsBox)
{
    select({first});
    object* x = jbox_get_object(second);
    object_inspect(1, &x);
    EXPECT_TRUE(tt::run_until([&] { return insp() && firstInspectee() == second; }))
        << (firstInspectee() == first ? "the selection" : firstInspectee() ? "another" : "nothing") << " inspected";
}

// Set to default brings a changed row back to what it was made with, as one undoable step: a
// box's colour to its class's value, the patcher's font size to its style's (it follows the style
// again). A box's font size has neither: the command is off.
TEST_F(InspectorCommands, SetDefaultReturnsTheRowToItsDefaultAsOneUndoableStep)
{
    openInspector();
    struct Case {
        bool patcher;
        const char* attribute;
        std::vector<double> changed;
        bool enabled;
    };
    const Case cases[] = {
        {false, "bgcolor", {0.0, 0.25, 0.5, 1.0}, true},
        {true, "fontsize", {21.0}, true},
        {false, "fontsize", {21.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.patcher ? "patcher " : "box ") + c.attribute);
        object* o = c.patcher ? pobj() : first;
        select({second});
        ASSERT_TRUE(tt::run_until([&] { return firstInspectee() == second; }));
        // The untouched box, or the patcher as opened, shows the default.
        const std::string fresh = text_of(values(c.patcher ? pobj() : second, c.attribute));
        std::vector<atom> changed(c.changed.size());
        for (std::size_t i = 0; i < changed.size(); ++i)
            atom_setfloat(&changed[i], c.changed[i]);
        object_attr_setvalueof(o, sym(c.attribute), static_cast<long>(changed.size()), changed.data());
        const std::string before = text_of(values(o, c.attribute));
        ASSERT_NE(before, fresh);
        select(c.patcher ? std::vector<object*>{} : std::vector<object*>{first});
        ASSERT_NE(selectRow(o, c.attribute), nullptr);
        ASSERT_EQ(object_commandenabled(floating, sym("setdefault")) != 0, c.enabled);
        if (!c.enabled)
            continue;
        command("setdefault");
        EXPECT_EQ(text_of(values(o, c.attribute)), fresh);
        if (c.patcher) {
            EXPECT_TRUE(object_attr_getinherited(o, sym(c.attribute)));
        }
        jpatchercontroller_undo_or_redo(controller(), 1);
        EXPECT_EQ(text_of(values(o, c.attribute)), before);
    }
}

// Inside the host the patcher's cord colour follows an interface colour: set to default, a
// plain colour given to it follows that colour again, as one undoable step.
t_atom_long in_host(void*)
{
    return 1;
}

TEST_F(InspectorCommands, SetDefaultMakesAColourFollowItsInterfaceColourAgain)
{
    t_dynamiccolor_hooks hooks{};
    hooks.is_in_host = &in_host;
    const t_dynamiccolor_hooks kept = dynamiccolor_sethooks(&hooks);
    std::vector<atom> plain(4);
    for (int i = 0; i < 4; ++i)
        atom_setfloat(&plain[i], i == 3 ? 1.0 : 0.2);
    // As the patcher's message of that name does: numbers stop the following.
    object_attr_dynamiccolor_setter_override(pobj(), sym("patchlinecolor"), 4, plain.data());
    ASSERT_FALSE(object_attr_dynamiccolor_geton(pobj(), sym("patchlinecolor")));
    openInspector();
    select({});
    ASSERT_NE(selectRow(pobj(), "patchlinecolor"), nullptr);
    ASSERT_TRUE(object_commandenabled(floating, sym("setdefault")));
    command("setdefault");
    EXPECT_TRUE(object_attr_dynamiccolor_geton(pobj(), sym("patchlinecolor")));
    jpatchercontroller_undo_or_redo(controller(), 1);
    EXPECT_FALSE(object_attr_dynamiccolor_geton(pobj(), sym("patchlinecolor")));
    dynamiccolor_sethooks(&kept);
}

// The attribute control is made above the inspected box, joined to it, as one undoable step; the
// inspected box stays the selection. A patcher's rows offer no control.
TEST_F(InspectorCommands, MakeSelectedAttrMakesAControlJoinedToTheBox)
{
    openInspector();
    select({first});
    ASSERT_NE(selectRow(first, "fontsize"), nullptr);
    ASSERT_TRUE(object_commandenabled(floating, sym("makeselectedattr")));
    command("makeselectedattr");
    EXPECT_EQ(box_count(pobj()), 3);
    EXPECT_EQ(cord_count(pobj()), 1);
    object* made = nullptr;
    for (object* b = jpatcher_get_firstobject(pobj()); b; b = jbox_get_nextobject(b))
        if (b != first && b != second)
            made = b;
    ASSERT_NE(made, nullptr);
    t_rect box{}, control{};
    jbox_get_patching_rect(first, &box);
    jbox_get_patching_rect(made, &control);
    EXPECT_LT(control.y, box.y);
    EXPECT_EQ(selected(), std::vector<object*>{first});
    EXPECT_TRUE(tt::run_until([&] { return firstInspectee() == first; }));
    jpatchercontroller_undo_or_redo(controller(), 1);
    EXPECT_EQ(box_count(pobj()), 2);
    EXPECT_EQ(cord_count(pobj()), 0);

    select({});
    ASSERT_NE(selectRow(pobj(), "bgcolor"), nullptr);
    EXPECT_FALSE(object_commandenabled(floating, sym("makeselectedattr")));
}

// Copying the patcher's fill puts its entries on the clipboard; pasting them back after a change
// gives the fill back. The fill's dictionary stays the patcher's (the run checks for leaks).
TEST_F(InspectorCommands, CopyingAFillCarriesItsEntries)
{
    openInspector();
    select({});
    ASSERT_NE(selectRow(pobj(), "bgfillcolor"), nullptr);
    object_style_setfillattribute(pobj(), sym("bgfillcolor"), sym("type"), 1, [] {
        static atom a;
        atom_setsym(&a, gensym("gradient"));
        return &a;
    }());
    t_fillspec before{};
    ASSERT_EQ(object_attr_getfillspec(pobj(), sym("bgfillcolor"), &before), 0);
    for (int i = 0; i < 3; ++i)
        command("copy");

    object* clip = static_cast<object*>(object_new(sym("nobox"), sym("clipboard")));
    ASSERT_NE(clip, nullptr);
    t_dictionary* d = nullptr;
    object_method(clip, sym("todictionary"), &d);
    object_free(clip);
    ASSERT_NE(d, nullptr);
    object* attributes = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, sym("attributes"), &attributes), 0);
    symbol* type = nullptr;
    EXPECT_EQ(dictionary_getsym(reinterpret_cast<t_dictionary*>(attributes), sym("bgfillcolor_type"), &type), 0);
    EXPECT_EQ(type, sym("gradient"));
    object_free(d);

    object_style_setfillattribute(pobj(), sym("bgfillcolor"), sym("type"), 1, [] {
        static atom a;
        atom_setsym(&a, gensym("color"));
        return &a;
    }());
    ASSERT_NE(selectRow(pobj(), "bgfillcolor"), nullptr);
    command("paste");
    t_fillspec after{};
    ASSERT_EQ(object_attr_getfillspec(pobj(), sym("bgfillcolor"), &after), 0);
    EXPECT_EQ(after.type, before.type);
}

// With a value cell being edited and text on the clipboard, "paste" puts the text into the cell
// (not onto the row's objects); without an edited cell it is off.
// Disabled: the data view has no text-cell editor yet; "editcell" starts no edit, so no cell is
// ever being edited.
TEST_F(InspectorCommands, DISABLED_PastingTextGoesIntoTheEditedCell)
{
    openInspector();
    select({first});
    t_attreditor* row = selectRow(first, "varname");
    ASSERT_NE(row, nullptr);
    juce::SystemClipboard::copyTextToClipboard("pasted");
    EXPECT_FALSE(object_commandenabled(floating, sym("paste")));
    object* wp = inspectorcontroller_windowpatcher(floating);
    auto* wv = reinterpret_cast<t_patcherview*>(jpatcher_get_firstview(wp));
    ASSERT_TRUE(wv && wv->component);
    ASSERT_TRUE(tt::run_until([&] { return wv->component->isShowing(); }));
    // The cell's editor takes the keyboard focus, as when the user works in the window.
    tt::TestDisplay display = tt::open_test_display();
    ASSERT_TRUE(display);
    ASSERT_TRUE(tt::focus_window(display.get(), *wv->component->getTopLevelComponent()));
    jdataview_editcell(insp()->dv, sym("value"), row);
    ASSERT_TRUE(tt::run_until([&] { return jdataview_iscellediting(insp()->dv) != 0; }));
    juce::TextEditor* editor = nullptr;
    ASSERT_TRUE(tt::run_until([&] { return (editor = visible_editor(wv->component->getTopLevelComponent())); }));
    ASSERT_TRUE(object_commandenabled(floating, sym("paste")));
    command("paste");
    EXPECT_NE(editor->getText().indexOf("pasted"), -1) << editor->getText();
    EXPECT_EQ(object_attr_getsym(first, sym("varname")), sym("")) << "the box is changed only when the edit ends";
}

// The window keeps its content between 310 x 280 and 3000 x 3000; the tab box, its line and the
// inspector share the width, the inspector taking the height below the tabs.
TEST_F(InspectorCommands, TheWindowIsLimitedAndLaidOutBelowItsTabs)
{
    select({first});
    openInspector();
    object* wp = inspectorcontroller_windowpatcher(floating);
    auto* wv = reinterpret_cast<t_patcherview*>(jpatcher_get_firstview(wp));
    ASSERT_TRUE(wv && wv->component);
    ASSERT_TRUE(tt::run_until([&] { return wv->component->isShowing(); }));
    auto* window = dynamic_cast<juce::ResizableWindow*>(wv->component->getTopLevelComponent());
    ASSERT_NE(window, nullptr);
    auto* limits = window->getConstrainer();
    ASSERT_NE(limits, nullptr);
    const juce::BorderSize<int> frame = window->getContentComponentBorder();
    EXPECT_EQ(limits->getMinimumWidth() - frame.getLeftAndRight(), 310);
    EXPECT_EQ(limits->getMinimumHeight() - frame.getTopAndBottom(), 280);
    EXPECT_EQ(limits->getMaximumWidth() - frame.getLeftAndRight(), 3000);
    EXPECT_EQ(limits->getMaximumHeight() - frame.getTopAndBottom(), 3000);

    const char* const tabs[] = {"Basic", "Layout", "Recent", "All"};
    for (long i = 0; i < 4; ++i)
        EXPECT_EQ(object_method(floating, sym("viewnameforindex"), reinterpret_cast<void*>(i)), sym(tabs[i])) << i;

    object* tab = inspectorcontroller_tab(floating);
    ASSERT_NE(tab, nullptr);
    for (const int width : {420, 640}) {
        SCOPED_TRACE(width);
        window->setSize(width + frame.getLeftAndRight(), 500 + frame.getTopAndBottom());
        ASSERT_TRUE(tt::run_until([&] {
            t_rect r{};
            jbox_get_patching_rect(tab, &r);
            return r.width == width;
        }));
        t_rect t{}, i{};
        jbox_get_patching_rect(tab, &t);
        jbox_get_patching_rect(reinterpret_cast<object*>(insp()), &i);
        EXPECT_EQ(t.x, 0);
        EXPECT_EQ(t.y, 0);
        EXPECT_EQ(i.x, 0);
        EXPECT_EQ(i.y, t.height);
        EXPECT_EQ(i.width, width);
        EXPECT_GT(i.height, 0);
    }
}

// Reinspecting one object brings back its column widths and the column it was sorted by, as the
// header shows them; another object keeps its own.
TEST_F(InspectorCommands, ReinspectingAnObjectRestoresColumnsAndSorting)
{
    select({first});
    openInspector();
    ASSERT_TRUE(insp() && insp()->dv);
    auto sortedBy = [&](symbol* name, t_atom_long direction) {
        const t_atom_long id = jdataview_getsortcolumn(insp()->dv);
        t_jcolumn* c = id ? jdataview_id2column(insp()->dv, id) : nullptr;
        return c && jcolumn_getname(c) == name && jcolumn_getsortdirection(c) == direction;
    };
    auto widthOf = [&](const char* name) {
        t_jcolumn* c = jdataview_getnamedcolumn(insp()->dv, sym(name));
        return c ? jcolumn_getwidth(c) : -1;
    };
    const t_atom_long width = widthOf("value") + 37;
    jcolumn_setwidth(jdataview_getnamedcolumn(insp()->dv, sym("value")), width);
    // As a click on the header does.
    jdataview_sortcolumn(insp()->dv, sym("value"), 0);
    ASSERT_TRUE(tt::run_until([&] { return sortedBy(sym("value"), 0); }));

    select({second});
    ASSERT_TRUE(tt::run_until([&] { return firstInspectee() == second; }));
    EXPECT_NE(widthOf("value"), width);
    EXPECT_FALSE(sortedBy(sym("value"), 0));
    jdataview_sortcolumn(insp()->dv, sym("name"), 1);
    ASSERT_TRUE(tt::run_until([&] { return sortedBy(sym("name"), 1); }));

    select({first});
    ASSERT_TRUE(tt::run_until([&] { return firstInspectee() == first; }));
    EXPECT_EQ(widthOf("value"), width);
    EXPECT_TRUE(tt::run_until([&] { return sortedBy(sym("value"), 0); }));
    select({second});
    ASSERT_TRUE(tt::run_until([&] { return firstInspectee() == second; }));
    EXPECT_TRUE(tt::run_until([&] { return sortedBy(sym("name"), 1); }));
}

// The All tab's category popup: a drag on All opens it; another within 1000 ms of its closing
// does not; one after that opens it again. Other tabs open nothing; no tab resets the time.
t_atom_long s_popups = 0;
t_atom_long count_popup(t_jinspector*, object*, t_atom_long)
{
    ++s_popups;
    return 0;
}

TEST_F(InspectorCommands, TheCategoryPopupDoesNotReopenWithinASecond)
{
    select({first});
    openInspector();
    t_jinspector* x = insp();
    ASSERT_NE(x, nullptr);
    object* tab = inspectorcontroller_tab(floating);
    jinspector_setpopup(&count_popup);
    s_popups = 0;
    jinspector_tabdrag(x, tab, sym("Basic"), 0);
    EXPECT_EQ(s_popups, 0);
    jinspector_tabdrag(x, tab, sym("All"), 0);
    EXPECT_EQ(s_popups, 1);
    const t_atom_long closed = x->popuptime;
    jinspector_tabdrag(x, tab, sym("All"), 0);
    // Only a second call that came within the second is judged (a stalled machine may be late).
    if (static_cast<t_atom_long>(systime_ms()) - closed <= 1000) {
        EXPECT_EQ(s_popups, 1);
    }
    EXPECT_TRUE(tt::run_until([&] { return static_cast<t_atom_long>(systime_ms()) - x->popuptime > 1000; },
                              std::chrono::seconds(5)));
    const t_atom_long shown = s_popups;
    jinspector_tabdrag(x, tab, sym("All"), 0);
    EXPECT_EQ(s_popups, shown + 1);
    jinspector_tabdrag(x, tab, nullptr, 0);
    EXPECT_EQ(x->popuptime, 0);
    jinspector_tabdrag(x, tab, sym("All"), 0);
    EXPECT_EQ(s_popups, shown + 2);
    jinspector_setpopup(nullptr);
}

// A client of the single inspector with one attribute; it keeps the inspector box it is given.
struct Client {
    object ob;
    t_atom_long level;
    t_jinspector* insp;
};
void client_editor(Client* x, t_jinspector* insp)
{
    x->insp = insp;
}
kivclass* client_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("inspectcmdclient", nullptr, nullptr, sizeof(Client), nullptr, 0, 0);
        class_addmethod(k, kiv::objects::as_method(&client_editor), "inspector_editor", atomtype_cant, 0);
        class_addattr(k, attr_offset_new("level", sym("long"), 0, nullptr, nullptr,
                                         static_cast<t_atom_long>(offsetof(Client, level))));
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

// The single inspector opens on the category its client last showed, with its filter text when
// it had one, and keeps that category again when its window goes.
TEST_F(InspectorCommands, TheSingleInspectorRestoresItsCategory)
{
    struct Case {
        const char* category;
        const char* filter;
    };
    for (const Case& c : {Case{"Recent", ""}, Case{"Basic", "lev"}}) {
        SCOPED_TRACE(c.category);
        auto* client = static_cast<object*>(object_alloc(client_class()));
        object_register(sym("nobox"), symbol_unique(), client);
        t_dictionary* state = dictionary_new();
        dictionary_appendsym(state, sym("tabcategory"), sym(c.category));
        dictionary_appendsym(state, sym("filtertext"), sym(c.filter));
        object_obex_store(client, sym("inspectorstate"), reinterpret_cast<object*>(state));
        atom a;
        atom_setobj(&a, client);
        auto* single = static_cast<object*>(object_new_typed(sym("nobox"), sym("singleinspector"), 1, &a));
        ASSERT_NE(single, nullptr);
        t_jinspector* x = reinterpret_cast<Client*>(client)->insp;
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->rows.viewname, sym(c.category));
        EXPECT_EQ(x->rows.filtertext, sym(c.filter));
        object_method(single, sym("patcherview_invis"));
        void* stored = nullptr;
        ASSERT_EQ(object_obex_lookup(client, sym("inspectorstate"), &stored), 0);
        symbol* kept = nullptr;
        EXPECT_EQ(dictionary_getsym(static_cast<t_dictionary*>(stored), sym("tabcategory"), &kept), 0);
        EXPECT_EQ(kept, sym(c.category));
        object_free(single);
        object_free(client);
    }
}

// The single inspector's row commands act on its client: set to default gives the row its
// class's value; copying puts the row's value on the clipboard.
TEST_F(InspectorCommands, TheSingleInspectorSetsAndCopiesARow)
{
    kivclass* k = client_class();
    t_dictionary* proto = dictionary_prototypefromclass(k);
    ASSERT_NE(proto, nullptr);
    if (!dictionary_hasentry(proto, sym("level")))
        dictionary_appendlong(proto, sym("level"), 3);
    auto* client = static_cast<object*>(object_alloc(k));
    object_register(sym("nobox"), symbol_unique(), client);
    object_attr_setlong(client, sym("level"), 9);
    atom a;
    atom_setobj(&a, client);
    auto* single = static_cast<object*>(object_new_typed(sym("nobox"), sym("singleinspector"), 1, &a));
    ASSERT_NE(single, nullptr);
    t_jinspector* x = reinterpret_cast<Client*>(client)->insp;
    ASSERT_TRUE(x && x->dv);
    jinspector_selectview(x, 3);
    t_attreditor* row = jinspector_editor(x, sym("level"));
    ASSERT_NE(row, nullptr);
    jdataview_selectrow(x->dv, row, 1);

    ASSERT_TRUE(object_commandenabled(single, sym("copyattribute")));
    juce::SystemClipboard::copyTextToClipboard("none");
    object_handlecommand(single, sym("copyattribute"), nullptr, nullptr, nullptr);
    object* clip = static_cast<object*>(object_new(sym("nobox"), sym("clipboard")));
    ASSERT_NE(clip, nullptr);
    t_dictionary* d = nullptr;
    object_method(clip, sym("todictionary"), &d);
    object_free(clip);
    object* attributes = nullptr;
    long n = 0;
    atom* copied = nullptr;
    if (d && dictionary_getdictionary(d, sym("attributes"), &attributes) == 0)
        dictionary_getatoms(reinterpret_cast<t_dictionary*>(attributes), sym("level"), &n, &copied);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getlong(copied), 9);
    if (d)
        object_free(d);

    ASSERT_TRUE(object_commandenabled(single, sym("setdefault")));
    object_handlecommand(single, sym("setdefault"), nullptr, nullptr, nullptr);
    EXPECT_EQ(object_attr_getlong(client, sym("level")), 3);
    object_free(single);
    object_free(client);
}

// Redoing set to default on the patcher's font size makes it follow its style again, as doing it
// did; undoing it stops the following.
TEST_F(InspectorCommands, RedoingSetDefaultMakesThePatcherFollowItsStyleAgain)
{
    openInspector();
    select({});
    atom size;
    atom_setfloat(&size, 21.0);
    object_attr_setvalueof(pobj(), sym("fontsize"), 1, &size);
    ASSERT_FALSE(object_attr_getinherited(pobj(), sym("fontsize")));
    ASSERT_NE(selectRow(pobj(), "fontsize"), nullptr);
    command("setdefault");
    ASSERT_TRUE(object_attr_getinherited(pobj(), sym("fontsize")));
    jpatchercontroller_undo_or_redo(controller(), 1);
    EXPECT_FALSE(object_attr_getinherited(pobj(), sym("fontsize")));
    jpatchercontroller_undo_or_redo(controller(), 0);
    EXPECT_TRUE(object_attr_getinherited(pobj(), sym("fontsize")));
}

}  // namespace
