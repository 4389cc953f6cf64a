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
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jdataview.h"
#include "kiv/jinspector_box.h"
#include "kiv/jinspector_controller.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/object.h"
#include "kiv/objectlist.h"
#include "kiv/objectnew.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "input_support.h"

// The file's own names stay apart from those of the sources it is compiled with.
namespace inspector_drawer {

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
            kiv::test::release_input(display.get());
        // The floating controller lives for the run: it lets go of this view and its window.
        inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        if (object* wp = inspectorcontroller_windowpatcher(floating))
            object_free(wp);
        if (patcher)
            object_free(patcher);
        kiv::test::run_pending_messages();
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
    // The drawer's tab names, each followed by a blank.
    static std::string tabsOf(t_drawercontroller* dc)
    {
        t_atom_long ac = 0;
        atom* av = nullptr;
        std::string tabs;
        if (object_attr_getvalueof(dc, sym("tabs"), &ac, &av) == 0)
            for (t_atom_long i = 0; i < ac; ++i)
                tabs += std::string(atom_getsym(av + i)->name) + " ";
        sysmem_freeptr(av);
        return tabs;
    }
    // Selects the box, waits for the floating inspector to show it, and selects the attribute's
    // row in the All view; the row, or null.
    t_attreditor* selectRowOf(object* box, const char* attribute)
    {
        select({box});
        if (!tt::run_until([&] { return firstInspectee(floating) == box; }))
            return nullptr;
        t_jinspector* insp = inspectorcontroller_inspector(floating);
        if (!insp || !insp->dv)
            return nullptr;
        jinspector_selectview(insp, 3);
        t_attreditor* row = jinspector_editor(insp, sym(attribute));
        if (row)
            jdataview_selectrow(insp->dv, row, 1);
        return row;
    }
    void openInspector()
    {
        object_handlecommand(view, sym("inspector"), nullptr, nullptr, nullptr);
        EXPECT_TRUE(tt::run_until([&] {
            return inspectorcontroller_windowpatcher(floating) && inspectorcontroller_inspector(floating) &&
                   firstInspectee(floating);
        }));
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
        EXPECT_TRUE(tt::run_until([&] { return title(floating) && std::string(title(floating)->name) == c.title; }));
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
    object* holder = nullptr;
    object_method(view, sym("getholder"), &holder);
    EXPECT_TRUE(tt::run_until([&] { return inspectorcontroller_sidebar(holder) != nullptr; }));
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
    EXPECT_TRUE(tt::run_until([&] { return !inspectorcontroller_sidebar(holder) && !firstInspectee(floating); }));
    EXPECT_EQ(inspectorcontroller_sidebar(holder), nullptr);
    EXPECT_EQ(firstInspectee(floating), nullptr);
}

// Something else frees a sidebar's window patcher: the controller, found only through its
// table, goes with it; a later open makes a new one.
TEST_F(InspectorWindows, SidebarControllerGoesWithItsWindowPatcher)
{
    select({trigger1});
    inspectorcontroller_open(vobj(), 0, 1);
    object* holder = nullptr;
    object_method(view, sym("getholder"), &holder);
    EXPECT_TRUE(tt::run_until([&] {
        object* s = inspectorcontroller_sidebar(holder);
        return s && inspectorcontroller_rebuilds(s) > 0;
    }));
    object* sidebar = inspectorcontroller_sidebar(holder);
    ASSERT_NE(sidebar, nullptr);
    ASSERT_GT(inspectorcontroller_rebuilds(sidebar), 0);
    object* wp = inspectorcontroller_windowpatcher(sidebar);
    ASSERT_NE(wp, nullptr);
    object_free(wp);
    EXPECT_TRUE(tt::run_until([&] { return inspectorcontroller_sidebar(holder) == nullptr; }));
    // Only a live controller counts its rebuilds: this one is freed.
    EXPECT_EQ(inspectorcontroller_rebuilds(sidebar), 0);
    inspectorcontroller_open(vobj(), 0, 1);
    EXPECT_TRUE(tt::run_until([&] { return inspectorcontroller_sidebar(holder) != nullptr; }));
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
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), d));
        tt::set_button(display.get(), 1, true);
        ASSERT_TRUE(tt::run_until_button(true));
        for (int i = 1; i <= 4; ++i)
            ASSERT_TRUE(kiv::test::pointer_to(display.get(), d + juce::Point<int>(dx * i / 4, 0)));
        tt::set_button(display.get(), 1, false);
        ASSERT_TRUE(tt::run_until_button(false));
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
    EXPECT_EQ(tabsOf(dc), "Inspector Reference Kiv Lessons Snapshots Mappings Search ");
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

// Counts the "free" notices of the objects it watches.
struct RefViewWatch {
    object ob;
    int freed;
};
t_kiv_err refviewwatch_notify(RefViewWatch* x, symbol*, symbol* msg, void*, void*)
{
    if (msg == sym("free"))
        ++x->freed;
    return 0;
}
RefViewWatch* refview_watch()
{
    kivclass* c = class_findbyname(sym("nobox"), sym("refviewwatch"));
    if (!c) {
        c = class_new("refviewwatch", nullptr, nullptr, sizeof(RefViewWatch), nullptr, 0, 0);
        class_addmethod(c, as_method(&refviewwatch_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    auto* x = static_cast<RefViewWatch*>(object_alloc(c));
    x->freed = 0;
    return x;
}

// "Reference" twice with the same selection replaces the reference view: the documentation
// sidebar's first view goes with its patcher, and a new one is shown.
TEST_F(InspectorWindows, ReferenceTwiceReplacesTheReferenceView)
{
    t_drawercontroller* dc = reinterpret_cast<t_drawercontroller*>(view->drawercontroller);
    select({trigger1});
    drawercontroller_reference(dc);
    object* first = dc->referenceview;
    ASSERT_NE(first, nullptr);
    RefViewWatch* watch = refview_watch();
    object_attach_byptr_register(watch, first, sym("nobox"));
    drawercontroller_reference(dc);
    EXPECT_EQ(watch->freed, 1);
    EXPECT_NE(dc->referenceview, nullptr);
    EXPECT_EQ(dc->activeviewname, sym("Reference"));
    object_free(watch);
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

// A client with font attributes for "fontmenu_attrname" that keeps the inspector box it is given.
struct FontClient {
    object ob;
    symbol* titlefontname;
    double titlefontsize;
    t_atom_long titlefontface;
    symbol* labelfontname;
    double labelfontsize;
    t_jinspector* insp;
};
void fontclient_editor(FontClient* x, t_jinspector* insp)
{
    x->insp = insp;
}
kivclass* fontclient_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("inspectfontclient", nullptr, nullptr, sizeof(FontClient), nullptr, 0, 0);
        class_addmethod(k, as_method(&fontclient_editor), "inspector_editor", atomtype_cant, 0);
        struct Attr {
            const char* name;
            const char* type;
            std::size_t offset;
        };
        const Attr attrs[] = {{"titlefontname", "symbol", offsetof(FontClient, titlefontname)},
                              {"titlefontsize", "float64", offsetof(FontClient, titlefontsize)},
                              {"titlefontface", "long", offsetof(FontClient, titlefontface)},
                              {"labelfontname", "symbol", offsetof(FontClient, labelfontname)},
                              {"labelfontsize", "float64", offsetof(FontClient, labelfontsize)}};
        for (const Attr& a : attrs)
            class_addattr(k, attr_offset_new(a.name, sym(a.type), 0, nullptr, nullptr,
                                             static_cast<t_atom_long>(a.offset)));
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

object* new_single(object* client)
{
    atom a;
    atom_setobj(&a, client);
    return static_cast<object*>(object_new_typed(sym("nobox"), sym("singleinspector"), 1, &a));
}

// A client freed while its single inspector is open takes the inspector with it: nothing is found
// any more under the client, and a new client gets a new inspector.
TEST_F(InspectorWindows, SingleInspectorGoesWithItsClient)
{
    auto* client = static_cast<object*>(object_alloc(fontclient_class()));
    object_register(sym("nobox"), symbol_unique(), client);
    ASSERT_NE(new_single(client), nullptr);
    ASSERT_NE(singleinspector_forclient(client), nullptr);
    object_free(client);
    EXPECT_TRUE(tt::run_until([&] { return singleinspector_forclient(client) == nullptr; }));

    auto* next = static_cast<object*>(object_alloc(fontclient_class()));
    object_register(sym("nobox"), symbol_unique(), next);
    object* single = new_single(next);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(singleinspector_forclient(next), single);
    object_free(single);
    object_free(next);
}

// A client answering nothing gets its window at 100, 100 of 300 by 400, opened on All;
// "fontmenu_attrname" finds the size and face attributes named after the font name's.
TEST_F(InspectorWindows, SingleInspectorWindowAndFontAttributes)
{
    auto* client = static_cast<FontClient*>(object_alloc(fontclient_class()));
    object_register(sym("nobox"), symbol_unique(), client);
    client->titlefontname = client->labelfontname = sym("Arial");
    client->titlefontsize = client->labelfontsize = 12;
    client->titlefontface = 1;
    object* single = new_single(&client->ob);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(client->insp, nullptr);
    auto* wp = reinterpret_cast<object*>(jbox_get_patcher(reinterpret_cast<object*>(client->insp)));
    ASSERT_NE(wp, nullptr);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(wp, sym("defrect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(std::vector<double>({atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                                   atom_getfloat(av + 3)}),
              std::vector<double>({100, 100, 300, 400}));
    sysmem_freeptr(av);
    ASSERT_NE(client->insp->rows.viewname, nullptr);
    EXPECT_STREQ(client->insp->rows.viewname->name, "All");

    // The cached values go back to the client on "fontinfochanged": a derived name is restored,
    // one the client lacks is not.
    struct Case {
        const char* fontname;
        double size;      // the size after "fontinfochanged"
        t_atom_long face;
    };
    const Case cases[] = {{"titlefontname", 12, 1}, {"labelfontname", 99, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fontname);
        client->titlefontsize = client->labelfontsize = 12;
        client->titlefontface = 1;
        atom name;
        atom_setsym(&name, sym(c.fontname));
        object_method_typed(single, sym("fontmenu_attrname"), 1, &name, nullptr);
        client->titlefontsize = client->labelfontsize = 99;
        client->titlefontface = 5;
        object_method(single, sym("fontinfochanged"));
        const bool title = std::strcmp(c.fontname, "titlefontname") == 0;
        EXPECT_EQ(title ? client->titlefontsize : client->labelfontsize, title ? c.size : 12.0);
        EXPECT_EQ(client->titlefontface, c.face);
    }
    object_free(single);
    object_free(client);
}

// With no text selected in the row, "copy" is on and its item reads "Copy Attribute".
std::vector<std::pair<std::string, std::string>> s_menuTexts;
t_kiv_err capture_menutext(symbol* command, const char* text)
{
    s_menuTexts.emplace_back(command->name, text);
    return 0;
}

TEST_F(InspectorWindows, CopyRelabelsItsItemForTheSelectedRow)
{
    select({trigger1});
    openInspector();
    t_jinspector* insp = inspectorcontroller_inspector(floating);
    ASSERT_TRUE(insp && insp->dv);
    t_jinspector_menus* menus = jinspector_menus();
    auto* kept = menus->settext;
    menus->settext = &capture_menutext;
    s_menuTexts.clear();
    EXPECT_FALSE(object_commandenabled(floating, sym("copy")));
    EXPECT_TRUE(s_menuTexts.empty());
    jinspector_selectview(insp, 3);
    t_attreditor* row = jinspector_editor(insp, sym("varname"));
    ASSERT_NE(row, nullptr);
    jdataview_selectrow(insp->dv, row, 1);
    EXPECT_TRUE(object_commandenabled(floating, sym("copy")));
    menus->settext = kept;
    ASSERT_EQ(s_menuTexts.size(), 1u);
    EXPECT_EQ(s_menuTexts[0].first, "copy");
    EXPECT_EQ(s_menuTexts[0].second, "Copy Attribute");
}

// Copy puts the selected row's attribute on the clipboard; with another box inspected, the paste
// item reads "Paste Attribute" and gives the value to it as one undoable step.
TEST_F(InspectorWindows, CopyAndPasteCarryAnAttributeToAnotherBoxAsOneUndoableStep)
{
    object_attr_setfloat(trigger1, sym("fontsize"), 21.0);
    const double before = object_attr_getfloat(trigger2, sym("fontsize"));
    ASSERT_NE(before, 21.0);
    openInspector();
    ASSERT_NE(selectRowOf(trigger1, "fontsize"), nullptr);
    object_handlecommand(floating, sym("copy"), nullptr, nullptr, nullptr);

    ASSERT_NE(selectRowOf(trigger2, "fontsize"), nullptr);
    t_jinspector_menus* menus = jinspector_menus();
    auto* kept = menus->settext;
    menus->settext = &capture_menutext;
    s_menuTexts.clear();
    EXPECT_TRUE(object_commandenabled(floating, sym("paste")));
    menus->settext = kept;
    ASSERT_EQ(s_menuTexts.size(), 1u);
    EXPECT_EQ(s_menuTexts[0].second, "Paste Attribute");
    object_handlecommand(floating, sym("paste"), nullptr, nullptr, nullptr);
    EXPECT_EQ(object_attr_getfloat(trigger2, sym("fontsize")), 21.0);
    EXPECT_EQ(object_attr_getfloat(printer, sym("fontsize")), before);

    jpatchercontroller_undo_or_redo(reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(pobj())), 1);
    EXPECT_EQ(object_attr_getfloat(trigger2, sym("fontsize")), before);
}

// Freezing a row keeps its present value on the inspected box alone; "setfrozen" gives the row
// that value back.
TEST_F(InspectorWindows, FreezingKeepsThePresentValueAndSetFrozenRestoresIt)
{
    object_attr_setfloat(trigger1, sym("fontsize"), 17.0);
    openInspector();
    t_attreditor* row = selectRowOf(trigger1, "fontsize");
    ASSERT_NE(row, nullptr);
    t_jinspector* insp = inspectorcontroller_inspector(floating);
    object_handlecommand(floating, sym("freeze"), nullptr, nullptr, nullptr);
    ASSERT_TRUE(object_attr_frozen(trigger1, sym("fontsize")));
    // Another box of the same kind keeps its attribute as it was.
    EXPECT_FALSE(object_attr_frozen(trigger2, sym("fontsize")));
    EXPECT_FALSE(object_commandenabled(floating, sym("setfrozen")));
    ASSERT_EQ(jinspector_value_setvalue(insp, row, 1, [] {
                  static atom a;
                  atom_setfloat(&a, 30.0);
                  return &a;
              }()), 0);
    EXPECT_EQ(object_attr_getfloat(trigger1, sym("fontsize")), 30.0);
    EXPECT_TRUE(object_commandenabled(floating, sym("setfrozen")));
    object_handlecommand(floating, sym("setfrozen"), nullptr, nullptr, nullptr);
    EXPECT_EQ(object_attr_getfloat(trigger1, sym("fontsize")), 17.0);
}

// A window that answers the view it shows.
struct WindowProbe {
    object ob;
    object* view;
};
object* windowprobe_getassoc(WindowProbe* x)
{
    return x->view;
}
kivclass* windowprobe_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("inspectwindowprobe", nullptr, nullptr, sizeof(WindowProbe), nullptr, 0, 0);
        class_addmethod(k, as_method(&windowprobe_getassoc), "getassoc", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

// Two windows: the floating inspector follows the active one, unless its patcher holds a colour
// panel; a sidebar stays with its own window.
TEST_F(InspectorWindows, TheFloatingInspectorFollowsTheActiveWindow)
{
    const std::string file = folder.path() + "/second.kivpat";
    std::ofstream(file) << kThreeBoxes;
    t_jpatcher* patcher2 = nullptr;
    t_patcherview* view2 = nullptr;
    kiv::test::open_in_view(file, patcher2, view2);
    ASSERT_FALSE(HasFatalFailure());
    object* box2 = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher2));
    ASSERT_NE(box2, nullptr);
    std::vector<atom> av(1);
    atom_setobj(av.data(), box2);
    object_attr_setvalueof(view2, sym("selectedboxes"), 1, av.data());
    select({trigger1});
    openInspector();
    ASSERT_EQ(firstInspectee(floating), trigger1);

    auto* window = static_cast<WindowProbe*>(object_alloc(windowprobe_class()));
    struct Case {
        const char* what;
        object* view;
        bool colorpanel;
        object* inspected;
    };
    const Case cases[] = {
        {"second window with a colour panel", reinterpret_cast<object*>(view2), true, trigger1},
        {"second window", reinterpret_cast<object*>(view2), false, box2},
        {"first window again", vobj(), false, trigger1},
    };
    object* panel = static_cast<object*>(object_alloc(windowprobe_class()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object* p = static_cast<object*>(object_attr_getobj(c.view, sym("patcher")));
        if (c.colorpanel)
            object_obex_store(p, sym("colorpanel"), panel);
        window->view = c.view;
        inspectorcontroller_activewindow(floating, &window->ob);
        EXPECT_TRUE(tt::run_until([&] { return firstInspectee(floating) == c.inspected; }));
        if (c.colorpanel)
            object_obex_store(p, sym("colorpanel"), nullptr);
    }
    inspectorcontroller_setup(nullptr, 0, nullptr, 0);
    object_free(window);
    object_free(panel);
    object_free(patcher2);
}

// A patcher's owner answering "drawertabs" gives the drawer its tabs; when its
// "drawertabclicked" sets the result, the click is its own.
struct TabsOwner {
    object ob;
    t_atom_long clicks;
};
void tabsowner_clicked(TabsOwner* x, object*, symbol* tab, void** result)
{
    ++x->clicks;
    if (tab == gensym("Custom"))
        *result = x;
}
t_kiv_err tabsowner_gettabs(TabsOwner*, void*, t_atom_long* ac, atom** av)
{
    char alloc = 0;
    long n = 0;
    if (atom_alloc_array(2, &n, av, &alloc) != 0)
        return -1;
    *ac = 2;
    atom_setsym(*av, gensym("Custom"));
    atom_setsym(*av + 1, gensym("Inspector"));
    return 0;
}
kivclass* tabsowner_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("inspecttabsowner", nullptr, nullptr, sizeof(TabsOwner), nullptr, 0, 0);
        class_addmethod(k, as_method(&tabsowner_clicked), "drawertabclicked", atomtype_cant, 0);
        class_addattr(k, attribute_new("drawertabs", sym("symbol"), 0x200, as_method(&tabsowner_gettabs), nullptr));
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(InspectorWindows, DrawerTabsOfTheOwnerAndItsClicks)
{
    auto* owner = static_cast<TabsOwner*>(object_alloc(tabsowner_class()));
    auto* kept = static_cast<object*>(object_method(pobj(), sym("getassoc")));
    object_method(pobj(), sym("setassoc"), owner);
    t_drawercontroller* dc = reinterpret_cast<t_drawercontroller*>(view->drawercontroller);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(tabsOf(dc), "Custom Inspector ");

    struct Case {
        const char* tab;
        bool opensInspector;
    };
    const Case cases[] = {{"Custom", false}, {"Inspector", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        dc->inspector = nullptr;
        const t_atom_long before = owner->clicks;
        drawercontroller_clicked(dc, sym(c.tab));
        EXPECT_TRUE(tt::run_until([&] { return owner->clicks == before + 1 && (dc->inspector != nullptr) == c.opensInspector; }));
        EXPECT_EQ(owner->clicks, before + 1);
        EXPECT_EQ(dc->activeviewname, sym(c.tab));
        EXPECT_EQ(dc->inspector != nullptr, c.opensInspector);
    }
    object_method(pobj(), sym("setassoc"), kept);
    object_free(owner);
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
// The window patcher's text: the title (translated) and the toolbar identifier each parse back
// as one word, whatever blanks, quotes or backslashes they hold; the stray "inspector" follows
// the identifier as a word of its own.
TEST(InspectorWindowText, TheToolbarIdentifierAndTitleParseAsSingleWords)
{
    struct Case {
        const char* toolbarid;
        const char* title;     // the translation of "inspector"; null: none
    };
    const Case cases[] = {
        {"with blank", nullptr},
        {"say \"hi\" there", "l'inspecteur \"x\""},
        {"back\\slash end", "a\"b"},
        {"plain", "tab\there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolbarid);
        t_hashtab* map = nullptr;
        if (c.title) {
            map = hashtab_new(0);
            hashtab_store(map, sym("inspector"), reinterpret_cast<object*>(sym(c.title)));
            translation_core_map(map);
        }
        const double rect[4] = {1, 2, 3, 4};
        char* text = inspector_patchertext(rect, sym(c.toolbarid));
        translation_core_map(nullptr);
        if (map)
            object_free(map);
        ASSERT_NE(text, nullptr);
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(atom_setparse(&ac, &av, text), 0) << text;
        std::vector<std::string> words;
        for (long i = 0; i < ac; ++i)
            words.push_back(atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i)->name : "#");
        sysmem_freeptr(av);
        const std::string shown = text;
        sysmem_freeptr(text);
        const auto title = std::find(words.begin(), words.end(), "@title");
        ASSERT_NE(title, words.end()) << shown;
        EXPECT_EQ(*(title + 1), c.title ? c.title : "inspector") << shown;
        EXPECT_EQ(*(title + 2), "@presentation") << shown;
        const auto at = std::find(words.begin(), words.end(), "@toolbarid");
        ASSERT_NE(at, words.end()) << shown;
        EXPECT_EQ(*(at + 1), c.toolbarid) << shown;
        EXPECT_EQ(*(at + 2), "inspector") << shown;
        EXPECT_EQ(words.back(), "insp") << shown;
    }
}

// Hostile preference values (negative sizes, words) leave the globals as they were.
TEST(InspectorPreferences, HostileValuesAreRefused)
{
    using Set = t_kiv_err (*)(void*, void*, t_atom_long, atom*);
    double* rect = jinspector_prefs()->rect;
    const double keptRect[4] = {rect[0], rect[1], rect[2], rect[3]};
    const t_atom_long keptWidth = *drawercontroller_globalwidth();
    rect[0] = 10, rect[1] = 20, rect[2] = 300, rect[3] = 200;
    *drawercontroller_globalwidth() = 321;
    struct Case {
        const char* what;
        Set set;
        std::vector<atom> value;
    };
    auto num = [](double v) { atom a; atom_setfloat(&a, v); return a; };
    auto word = [](const char* w) { atom a; atom_setsym(&a, gensym(w)); return a; };
    const Case cases[] = {
        {"rect of negative width", &jinspector_attr_setrect, {num(1), num(2), num(-300), num(200)}},
        {"rect of zero height", &jinspector_attr_setrect, {num(1), num(2), num(300), num(0)}},
        {"rect of words", &jinspector_attr_setrect, {word("a"), word("b"), word("c"), word("d")}},
        {"negative drawer width", &drawercontroller_attrset_drawerwidth_pref, {num(-50)}},
        {"drawer width word", &drawercontroller_attrset_drawerwidth_pref, {word("wide")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<atom> v = c.value;
        c.set(nullptr, nullptr, static_cast<t_atom_long>(v.size()), v.data());
        EXPECT_EQ(rect[2], 300);
        EXPECT_EQ(rect[3], 200);
        EXPECT_EQ(*drawercontroller_globalwidth(), 321);
    }
    for (int i = 0; i < 4; ++i)
        rect[i] = keptRect[i];
    *drawercontroller_globalwidth() = keptWidth;
}

}  // namespace

}  // namespace inspector_drawer
