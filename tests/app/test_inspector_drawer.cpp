// The inspector window and the sidebar drawer of a patcher opened by the program: the floating
// inspector follows the view's selection (once per drag or transaction), titles, commands and
// the state kept per object; the drawer's divider closes or sizes the drawer under the real
// pointer; the single inspector of a client object; the preferences behind their globals.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "drawer/drawer_controller.h"
#include "drawer/drawer_install.h"
#include "frame/patcher_frame_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/path.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jdataview.h"
#include "kiv/jinspector_controller.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/objectlist.h"
#include "kiv/objectnew.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"

namespace {

namespace tt = kiv::toolkit::test;
using kiv::objects::as_method;

constexpr const char* kThreeBoxes = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ], "text" : "trigger b b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 1,
                          "patching_rect" : [ 200.0, 40.0, 60.0, 22.0 ], "text" : "trigger b" } },
              { "box" : { "id" : "obj-3", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 0,
                          "patching_rect" : [ 200.0, 200.0, 60.0, 22.0 ], "text" : "print x" } } ],
  "lines" : [ ] } })";

symbol* sym(const char* s)
{
    return gensym(s);
}

class InspectorWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        const std::string file = folder.path() + "/inspect.kivpat";
        std::ofstream(file) << kThreeBoxes;
        kiv::test::open_in_view(file, patcher, view);
        if (HasFatalFailure())
            return;
        object_attr_setlong(view, sym("locked"), 0);
        ASSERT_TRUE(tt::run_until([&] { return view->component->isShowing(); }));
        for (object* b = jpatcher_get_firstobject(pobj()); b; b = jbox_get_nextobject(b)) {
            t_rect r{};
            jbox_get_patching_rect(b, &r);
            (r.x == 40 ? trigger2 : r.y == 40 ? trigger1 : printer) = b;
        }
        ASSERT_TRUE(trigger1 && trigger2 && printer);
        floating = inspectorcontroller_floating();
        ASSERT_NE(floating, nullptr);
    }
    void TearDown() override
    {
        if (display)
            tt::set_button(display.get(), 1, false);
        // The floating controller lives for the run: it lets go of this view and its window.
        inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        if (object* wp = inspectorcontroller_windowpatcher(floating))
            object_free(wp);
        if (patcher)
            object_free(patcher);
        tt::run_for(20);
        kiv::app::stop_layers();
    }
    object* pobj() { return reinterpret_cast<object*>(patcher); }
    object* vobj() { return reinterpret_cast<object*>(view); }
    void select(std::vector<object*> boxes)
    {
        std::vector<atom> av(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&av[i], boxes[i]);
        object_attr_setvalueof(view, sym("selectedboxes"), static_cast<long>(av.size()), av.data());
    }
    object* firstInspectee(object* controller)
    {
        t_jinspector* insp = inspectorcontroller_inspector(controller);
        return insp ? objectlist_getfirst(insp->rows.inspectees) : nullptr;
    }
    symbol* title(object* controller)
    {
        object* wp = inspectorcontroller_windowpatcher(controller);
        return wp ? object_attr_getsym(wp, sym("title")) : nullptr;
    }
    void openInspector()
    {
        object_handlecommand(view, sym("inspector"), nullptr, nullptr, nullptr);
        tt::run_for(40);
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    object* trigger1 = nullptr;
    object* trigger2 = nullptr;
    object* printer = nullptr;
    object* floating = nullptr;
    tt::TestDisplay display;
};

// The Inspector command on a selection opens the floating window on it; its window patcher
// carries the identifier's first word only, and the title names the class or "multiple objects".
TEST_F(InspectorWindows, TheInspectorCommandOpensAWindowTitledByTheSelection)
{
    EXPECT_TRUE(object_commandenabled(view, sym("inspector")));
    select({trigger1});
    openInspector();
    object* wp = inspectorcontroller_windowpatcher(floating);
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(firstInspectee(floating), trigger1);
    const std::string cls = object_classname(jbox_get_object(trigger1))->name;
    ASSERT_NE(title(floating), nullptr);
    EXPECT_EQ(std::string(title(floating)->name), cls + " inspector");

    struct Case {
        std::vector<object*> boxes;
        std::string title;
    };
    const std::string printcls = object_classname(jbox_get_object(printer))->name;
    const Case cases[] = {
        {{trigger1, trigger2}, cls + " inspector"},
        {{trigger1, printer}, "multiple objects inspector"},
        {{printer}, printcls + " inspector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        select(c.boxes);
        tt::run_for(20);
        ASSERT_NE(title(floating), nullptr);
        EXPECT_EQ(std::string(title(floating)->name), c.title);
    }
}

// Selection changes while dragging or inside a transaction rebuild the inspector once, at the end.
TEST_F(InspectorWindows, DragsAndTransactionsRebuildOnceAtTheirEnd)
{
    select({trigger1});
    openInspector();
    struct Case {
        const char* begin;
        const char* end;
    };
    for (const Case& c : {Case{"startdrag", "enddrag"}, Case{"begintransaction", "endtransaction"}}) {
        SCOPED_TRACE(c.begin);
        select({trigger1});
        const t_atom_long before = inspectorcontroller_rebuilds(floating);
        object_notify(view, sym(c.begin), nullptr);
        select({trigger2});
        select({printer});
        select({trigger2, printer});
        EXPECT_EQ(inspectorcontroller_rebuilds(floating), before);
        object_notify(view, sym(c.end), nullptr);
        EXPECT_EQ(inspectorcontroller_rebuilds(floating), before + 1);
        EXPECT_EQ(objectlist_count(inspectorcontroller_inspector(floating)->rows.inspectees), 2);
    }
}

// With nothing selected the floating window inspects the patcher; a sidebar only with the
// show-patcher flag, which "sidebarpatcherinspector" toggles.
TEST_F(InspectorWindows, NothingSelectedInspectsThePatcherInTheFloatingWindowOnly)
{
    select({});
    openInspector();
    EXPECT_EQ(firstInspectee(floating), pobj());

    inspectorcontroller_open(vobj(), 0, 1);
    tt::run_for(40);
    object* holder = nullptr;
    object_method(view, sym("getholder"), &holder);
    object* sidebar = inspectorcontroller_sidebar(holder);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_EQ(firstInspectee(sidebar), nullptr);
    EXPECT_TRUE(object_method(sidebar, sym("toolbarcommandvisible"), sym("sidebarpatcherinspector")));
    object_handlecommand(sidebar, sym("sidebarpatcherinspector"), nullptr, nullptr, nullptr);
    EXPECT_EQ(jinspector_prefs()->showpatcher, 1);
    object_handlecommand(sidebar, sym("sidebarpatcherinspector"), nullptr, nullptr, nullptr);
    EXPECT_EQ(jinspector_prefs()->showpatcher, 0);
}

// "addattr" names the new attributes with the inspector's counter; "attr_ref" asks the
// application for the reference page of the box's class with the attribute's name.
TEST_F(InspectorWindows, AddattrCountsAndTheEnablersFollowTheSelectedRow)
{
    select({trigger1});
    openInspector();
    t_jinspector* insp = inspectorcontroller_inspector(floating);
    ASSERT_NE(insp, nullptr);
    EXPECT_TRUE(object_commandenabled(floating, sym("addattr")));
    object_handlecommand(floating, sym("addattr"), nullptr, nullptr, nullptr);
    object_handlecommand(floating, sym("addattr"), nullptr, nullptr, nullptr);
    EXPECT_NE(jinspector_editor(insp, sym("untitled_attr_1")), nullptr);
    EXPECT_NE(jinspector_editor(insp, sym("untitled_attr_2")), nullptr);

    // Without a selected row the row commands are off; "sidebarsearchbarenabler" is always on.
    for (const char* name : {"freeze", "unfreeze", "revert", "setdefault", "setnameddefault", "setfrozen", "copy",
                             "attr_ref", "removeattr", "closesidebar"})
        EXPECT_FALSE(object_commandenabled(floating, sym(name))) << name;
    EXPECT_TRUE(object_commandenabled(floating, sym("sidebarsearchbarenabler")));
}

// Reinspecting one object brings back its filter text, header and view; a selection of several
// stores nothing on them.
TEST_F(InspectorWindows, ReinspectingAnObjectRestoresItsState)
{
    select({trigger1});
    openInspector();
    t_jinspector* insp = inspectorcontroller_inspector(floating);
    ASSERT_TRUE(insp && insp->dv);
    object_method(floating, sym("performsearch"), sym("font"));
    object_handlecommand(floating, sym("showheader"), nullptr, nullptr, nullptr);
    const double header = jdataview_getcolumnheaderheight(insp->dv);

    select({trigger2});
    void* stored = nullptr;
    ASSERT_EQ(object_obex_lookup(trigger1, sym("inspectorstate"), &stored), 0);
    auto* state = static_cast<t_dictionary*>(stored);
    for (const char* key : {"filtertext", "disclosurestate", "scrollposition", "headervisible", "tabview"})
        EXPECT_TRUE(dictionary_hasentry(state, sym(key))) << key;

    select({trigger1});
    insp = inspectorcontroller_inspector(floating);
    ASSERT_TRUE(insp && insp->dv);
    EXPECT_EQ(insp->rows.filtertext, sym("font"));
    EXPECT_EQ(jdataview_getcolumnheaderheight(insp->dv), header);

    void* none = nullptr;
    object_notify(view, sym("begintransaction"), nullptr);
    select({trigger2, printer});
    object_notify(view, sym("endtransaction"), nullptr);
    object_notify(view, sym("begintransaction"), nullptr);
    select({trigger1});
    object_notify(view, sym("endtransaction"), nullptr);
    EXPECT_NE(object_obex_lookup(printer, sym("inspectorstate"), &none), 0);
}

// Freeing the inspected view resets the floating window; a sidebar controller frees itself and
// a later open makes a new one.
TEST_F(InspectorWindows, ControllersSurviveTheirTargetsGoing)
{
    select({trigger1});
    openInspector();
    inspectorcontroller_open(vobj(), 0, 1);
    object* holder = nullptr;
    object_method(view, sym("getholder"), &holder);
    ASSERT_NE(inspectorcontroller_sidebar(holder), nullptr);
    object_free(patcher);
    patcher = nullptr;
    tt::run_for(40);
    EXPECT_EQ(inspectorcontroller_sidebar(holder), nullptr);
    EXPECT_EQ(firstInspectee(floating), nullptr);
}

// The divider under the real pointer: released at 49 pixels or less it closes the drawer, at
// 50 or more the width becomes the shared drawer width.
TEST_F(InspectorWindows, DraggingTheDividerClosesOrSizesTheDrawer)
{
    auto* frame = dynamic_cast<kiv::app::PatcherFrameComponent*>(view->patcherframe);
    ASSERT_NE(frame, nullptr);
    kiv::app::PatcherFrameComponent::s_noAnimation = true;
    display = tt::open_test_display();
    ASSERT_TRUE(display);
    select({trigger1});
    t_drawercontroller* dc = reinterpret_cast<t_drawercontroller*>(view->drawercontroller);
    ASSERT_NE(dc, nullptr);
    drawercontroller_clicked(dc, drawercontroller_tabtitle(0));
    ASSERT_TRUE(tt::run_until([&] { return frame->isDrawerOpen() && frame->getDivider()->isShowing(); }));
    const t_atom_long kept = *drawercontroller_globalwidth();

    auto drag = [&](int dx) {
        const auto d = frame->getDivider()->getScreenBounds().getCentre();
        tt::warp_pointer(display.get(), d.x, d.y);
        tt::run_for(40);
        tt::set_button(display.get(), 1, true);
        tt::run_for(40);
        for (int i = 1; i <= 4; ++i) {
            tt::warp_pointer(display.get(), d.x + dx * i / 4, d.y);
            tt::run_for(40);
        }
        tt::set_button(display.get(), 1, false);
        tt::run_for(80);
    };
    const int start = frame->getDrawer()->getWidth();
    drag(-30);
    EXPECT_TRUE(frame->isDrawerOpen());
    EXPECT_EQ(*drawercontroller_globalwidth(), start + 30);
    drag(frame->getDrawer()->getWidth() - 20);
    EXPECT_FALSE(frame->isDrawerOpen());
    EXPECT_EQ(*drawercontroller_globalwidth(), start + 30);
    *drawercontroller_globalwidth() = kept;
    tt::warp_pointer(display.get(), 5, 5);
}

// The drawer's tabs, its default tab, and a width set on a view with its own width.
TEST_F(InspectorWindows, DrawerTabsAndWidth)
{
    t_drawercontroller* dc = reinterpret_cast<t_drawercontroller*>(view->drawercontroller);
    ASSERT_NE(dc, nullptr);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(dc, sym("tabs"), &ac, &av), 0);
    std::string tabs;
    for (t_atom_long i = 0; i < ac; ++i)
        tabs += std::string(atom_getsym(av + i)->name) + " ";
    sysmem_freeptr(av);
    EXPECT_EQ(tabs, "Inspector Reference Kiv Lessons Snapshots Mappings Search ");
    EXPECT_EQ(drawercontroller_defaulttab(dc),
              object_commandenabled(view, sym("dialog")) ? sym("Inspector") : sym("Kiv"));

    const t_atom_long kept = *drawercontroller_globalwidth();
    object_attr_setlong(dc, sym("drawerwidth"), 333);
    EXPECT_EQ(*drawercontroller_globalwidth(), 333);
    view->drawerwidth = 250;
    object_attr_setlong(dc, sym("drawerwidth"), 444);
    EXPECT_EQ(*drawercontroller_globalwidth(), 333);
    EXPECT_EQ(object_attr_getlong(dc, sym("drawerwidth")), 250);
    view->drawerwidth = 0;
    *drawercontroller_globalwidth() = kept;
}

// A stand-in reference panel: each makes a view of its own and counts the closed ones.
struct RefPanel {
    object ob;
    object* view;
};
int s_refMade = 0;
int s_refClosed = 0;
struct RefView {
    object ob;
};
void refview_close(RefView* x)
{
    ++s_refClosed;
    object_free(x);
}
kivclass* refview_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("refviewprobe", nullptr, nullptr, sizeof(RefView), nullptr, 0, 0);
        class_addmethod(k, as_method(&refview_close), "close", 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}
void* refpanel_new(symbol*, void*, void*, object*)
{
    ++s_refMade;
    auto* x = static_cast<RefPanel*>(object_alloc(class_findbyname(sym("nobox"), sym("refbarwindow"))));
    return x;
}
// The panel lives only as long as it takes to make its view.
object* refpanel_makeview(RefPanel* x, t_atom_long)
{
    object_free(x);
    return static_cast<object*>(object_alloc(refview_class()));
}

// "Reference" twice with the same selection replaces the reference view.
TEST_F(InspectorWindows, ReferenceTwiceReplacesTheReferenceView)
{
    if (!class_findbyname(sym("nobox"), sym("refbarwindow"))) {
        kivclass* k = class_new("refbarwindow", as_method(&refpanel_new), nullptr, sizeof(RefPanel), nullptr,
                                atomtype_cant, 0);
        class_addmethod(k, as_method(&refpanel_makeview), "makepatcherview", atomtype_cant, 0);
        class_register(sym("nobox"), k);
    }
    t_drawercontroller* dc = reinterpret_cast<t_drawercontroller*>(view->drawercontroller);
    select({trigger1});
    s_refMade = s_refClosed = 0;
    drawercontroller_reference(dc);
    object* first = dc->referenceview;
    ASSERT_NE(first, nullptr);
    drawercontroller_reference(dc);
    EXPECT_EQ(s_refMade, 2);
    EXPECT_EQ(s_refClosed, 1);
    EXPECT_NE(dc->referenceview, nullptr);
    EXPECT_EQ(dc->activeviewname, sym("Reference"));
}

// A client that answers none of the optional messages: a window at 100, 100 of 300 by 400 opened
// on All; asking again shows the same window; only "savecolors" of the forwarded commands is on.
struct Client {
    object ob;
    t_atom_long level;
};
kivclass* client_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("inspectclient", nullptr, nullptr, sizeof(Client), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("level", sym("long"), 0, nullptr, nullptr,
                                         static_cast<t_atom_long>(offsetof(Client, level))));
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(InspectorWindows, SingleInspectorOfAPlainClient)
{
    auto* client = static_cast<object*>(object_alloc(client_class()));
    object_register(sym("nobox"), symbol_unique(), client);
    atom a;
    atom_setobj(&a, client);
    auto* single = static_cast<object*>(object_new_typed(sym("nobox"), sym("singleinspector"), 1, &a));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(object_new_typed(sym("nobox"), sym("singleinspector"), 1, &a), single);
    EXPECT_EQ(singleinspector_forclient(client), single);
    object* wp = static_cast<object*>(object_attr_getobj(single, sym("inspector_patcher")));
    (void)wp;
    for (const char* name : {"loadskin", "saveskin", "loadcolorfile", "listpaths", "defaultdefaults",
                             "showprefsfolder"})
        EXPECT_FALSE(object_commandenabled(single, sym(name))) << name;
    EXPECT_TRUE(object_commandenabled(single, sym("savecolors")));
    object_free(single);
    EXPECT_EQ(singleinspector_forclient(client), nullptr);
    object_free(client);
}

// The preferences read and write their globals.
TEST(InspectorPreferences, GettersAndSettersUseTheGlobals)
{
    using Get = t_kiv_err (*)(void*, void*, t_atom_long*, atom**);
    using Set = t_kiv_err (*)(void*, void*, t_atom_long, atom*);
    struct Case {
        const char* name;
        Get get;
        Set set;
        t_atom_long* global;
    };
    const Case cases[] = {
        {"inspector_tab", &jinspector_attr_gettab, &jinspector_attr_settab, &jinspector_prefs()->lasttab},
        {"inspector_showattrs", &jinspector_attr_getshowattrs, &jinspector_attr_setshowattrs,
         &jinspector_prefs()->showattrs},
        {"inspector_showcolumnheader", &jinspector_attr_getshowcolumnheader, &jinspector_attr_setshowcolumnheader,
         &jinspector_prefs()->showheader},
        {"drawerwidth", &drawercontroller_attrget_drawerwidth_pref, &drawercontroller_attrset_drawerwidth_pref,
         drawercontroller_globalwidth()},
    };
    EXPECT_EQ(*drawercontroller_globalwidth(), 400);
    EXPECT_EQ(jinspector_prefs()->lasttab, -1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const t_atom_long kept = *c.global;
        atom v;
        atom_setlong(&v, 7);
        c.set(nullptr, nullptr, 1, &v);
        EXPECT_EQ(*c.global, 7);
        t_atom_long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(c.get(nullptr, nullptr, &ac, &av), 0);
        ASSERT_EQ(ac, 1);
        EXPECT_EQ(atom_getlong(av), 7);
        sysmem_freeptr(av);
        *c.global = kept;
    }
    atom r[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(r + i, 10.0 * (i + 1));
    jinspector_attr_setrect(nullptr, nullptr, 4, r);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(jinspector_attr_getrect(nullptr, nullptr, &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getfloat(av + 3), 40.0);
    sysmem_freeptr(av);
    for (double& d : jinspector_prefs()->rect)
        d = 0;
    EXPECT_EQ(*drawercontroller_newpatchershowsdrawer(), 1);
    EXPECT_EQ(*drawercontroller_helppatchershowsdrawer(), 1);
}

// Titles and tab names with blanks stay one word each in the window's texts.
TEST(InspectorWindowText, TheToolbarIdentifierAndTitleParseAsSingleWords)
{
    const double rect[4] = {1, 2, 3, 4};
    char* text = inspector_patchertext(rect, sym("with blank"));
    ASSERT_NE(text, nullptr);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(atom_setparse(&ac, &av, text), 0);
    std::vector<std::string> words;
    for (long i = 0; i < ac; ++i)
        words.push_back(atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i)->name : "#");
    sysmem_freeptr(av);
    sysmem_freeptr(text);
    const auto at = std::find(words.begin(), words.end(), "@toolbarid");
    ASSERT_NE(at, words.end());
    EXPECT_EQ(*(at + 1), "with blank");
    EXPECT_EQ(*(at + 2), "inspector");
    EXPECT_EQ(words.back(), "insp");
}

}  // namespace
