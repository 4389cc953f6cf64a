// Subpatchers shown on tabs of their parent's window, in a patcher opened by the program: the
// tab list of the host (order, root tab, removal) and the tabbed pages of the window (run alone
// under Xvfb: they click the tab bar with the real pointer).
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "component/patcher_component.h"
#include "drawer/drawer_controller.h"
#include "frame/patcher_frame_component.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/jaccess.h"
#include "kiv/jdevicefile.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpopupmenu.h"
#include "kiv/jqueries.h"
#include "kiv/jviews.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "class_methods.h"
#include "program_support.h"
#include "support/log_capture.h"
#include "shell/startup.h"
#include "tabs/patcher_tabbed_component.h"
#include "tabs/patcher_tabs.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"
#include "toolkit/support/xtest_input.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "input_support.h"

namespace {

namespace tt = kiv::toolkit::test;
using kiv::app::PatcherFrameComponent;
using kiv::app::PatcherTabbedComponent;

// Two subpatchers at the same x that ask for tabs: "beta" above "alpha".
constexpr const char* kTabbedParent = R"({ "patcher" : {
  "fileversion" : 1, "rect" : [ 40.0, 40.0, 600.0, 400.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 0, "numoutlets" : 0,
                          "patching_rect" : [ 100.0, 200.0, 60.0, 22.0 ], "text" : "p alpha",
                          "patcher" : { "fileversion" : 1, "rect" : [ 0.0, 0.0, 300.0, 200.0 ], "showontab" : 1,
                                        "boxes" : [ ], "lines" : [ ] } } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "numinlets" : 0, "numoutlets" : 0,
                          "patching_rect" : [ 100.0, 50.0, 60.0, 22.0 ], "text" : "p beta",
                          "patcher" : { "fileversion" : 1, "rect" : [ 0.0, 0.0, 300.0, 200.0 ], "showontab" : 1,
                                        "boxes" : [ ], "lines" : [ ] } } } ],
  "lines" : [ ] } })";

// Fixture that writes the parent patcher to a temporary file, opens it in a real window and finds
// the two subpatchers by the place of their boxes. A case that frees the patcher must also set the
// pointer to null, because TearDown frees whatever is still there.
class PatcherTabsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PatcherFrameComponent::s_noAnimation = true;
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        const std::string file = folder.path() + "/tabs.kivpat";
        std::ofstream(file) << kTabbedParent;
        kiv::test::open_in_view(file, patcher, view);
        // A failed ASSERT inside a called function returns only from that function, so the failure
        // has to be asked for here before the pointers are used.
        if (HasFatalFailure())
            return;
        // The boxes are told apart by y alone: in the file "p alpha" sits at y 200 and "p beta" at
        // y 50, both at x 100.
        alpha = sub(200);
        beta = sub(50);
        ASSERT_TRUE(alpha && beta);
    }
    // Runs even when SetUp stopped early, so patcher may still be null. The layers are stopped
    // last, after the patcher that lives on them is freed.
    void TearDown() override
    {
        // The replaced class methods and the static menu hook belong to the process, not to one
        // case: left in place they would answer the menus of the next case.
        methods.put_back();
        PatcherTabbedComponent::s_tabBarMenu = nullptr;
        if (patcher)
            object_free(patcher);
        PatcherFrameComponent::s_noAnimation = false;
        kiv::app::stop_layers();
    }

    // Compares y exactly, which works because the file holds whole numbers. Cases move boxes in x
    // only, so that the same y still finds the box after a move.
    object* boxAt(double y)
    {
        return kiv::test::box_where(patcher, [y](const t_rect& r) { return r.y == y; });
    }
    // The object inside a "p" box is the subpatcher itself, hence the cast. Gives null when no box
    // has that y, for example after the box was freed.
    t_jpatcher* sub(double y)
    {
        object* b = boxAt(y);
        return b ? reinterpret_cast<t_jpatcher*>(jbox_get_object(b)) : nullptr;
    }
    // The tab patchers of the host, in order.
    std::vector<t_jpatcher*> tabs()
    {
        std::vector<t_jpatcher*> out;
        // A host without tabs has a null list, which is read as size 0 and gives an empty vector.
        // The patchers are asked for by index and not taken from the list, because the root's list
        // entry is an object of its own that stands for the host.
        for (t_atom_long i = 0, n = patcher->tabs ? linklist_getsize(patcher->tabs) : 0; i < n; ++i)
            out.push_back(jpatcher_gettabpatcherbyindex(patcher, i));
        return out;
    }
    // Zero takes the subpatcher off the tabs; a value other than zero asks for a tab.
    void showOnTab(t_jpatcher* p, long v) { object_attr_setlong(p, gensym("showontab"), v); }
    // Moves the box and keeps its size: the attribute takes x, y, width and height together, so
    // the current rectangle is read first and its last two values are written back.
    void moveBox(object* b, double x, double y)
    {
        t_rect r{};
        jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
        atom av[4];
        atom_setfloat(av, x);
        atom_setfloat(av + 1, y);
        atom_setfloat(av + 2, r.width);
        atom_setfloat(av + 3, r.height);
        object_attr_setvalueof(b, gensym("patching_rect"), 4, av);
        // Runs the kernel's queue, so that work the move has queued is done before the caller
        // looks at the tab order.
        sched_dequeue();
    }
    PatcherFrameComponent* frame()
    {
        void* out = nullptr;
        object_method(view, gensym("getframecomponent"), &out);
        // The method hands back an untyped pointer. It has to become a PatcherFrame first, the
        // type it is taken to have been stored as, and only then can the dynamic_cast find the
        // component, whose address may differ.
        return dynamic_cast<PatcherFrameComponent*>(static_cast<kiv::patcherview::PatcherFrame*>(out));
    }

    // Lives as long as the case, so the patcher file can be opened again after the first window
    // was closed.
    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    // Borrowed from the boxes and not freed here. Both pointers go stale with their box or with
    // the parent, so a case that opens the file again must look them up again.
    t_jpatcher* alpha = nullptr;
    t_jpatcher* beta = nullptr;
    kiv::test::ClassMethods methods;
};

using PatcherTabModel = PatcherTabsFixture;

TEST_F(PatcherTabModel, RootTabComesFirstThenTabsByBoxPlaceAndFollowMoves)
{
    // The file lists alpha first, so this order cannot come from the file: beta at y 50 sorts
    // before alpha at y 200.
    ASSERT_EQ(tabs(), (std::vector<t_jpatcher*>{patcher, beta, alpha})) << "root, then upper box at equal x";
    auto* root = static_cast<object*>(linklist_getindex(patcher->tabs, 0));
    const std::string title = jpatcher_get_windowtitle(patcher, nullptr)->name;
    EXPECT_EQ(std::string(object_attr_getsym(root, gensym("tabname"))->name), title + " (root)");

    // The x place counts before the y place: alpha at (20, 200) now comes ahead of beta at (100,
    // 50), although it is lower.
    moveBox(boxAt(200), 20, 200);
    EXPECT_EQ(tabs(), (std::vector<t_jpatcher*>{patcher, alpha, beta})) << "moved left of the other";
}

TEST_F(PatcherTabModel, RemovingTheLastSubpatcherTabRemovesTheRootTabAndTheList)
{
    showOnTab(alpha, 0);
    EXPECT_EQ(tabs(), (std::vector<t_jpatcher*>{patcher, beta}));
    // With beta gone only the root tab would be left, and a root tab alone is not kept: the list
    // itself must go back to null.
    showOnTab(beta, 0);
    EXPECT_EQ(patcher->tabs, nullptr);
    EXPECT_EQ(patcher->tabrecord, nullptr);
    // Asking again makes the host host again, with its root tab.
    showOnTab(beta, 1);
    EXPECT_EQ(tabs(), (std::vector<t_jpatcher*>{patcher, beta}));
}

TEST_F(PatcherTabModel, TopLevelPatchersOnlyStoreTheModeAndNamesMatchTitlesFirst)
{
    // This patcher has no parent that could host its tab, so the value 2 must be readable again
    // without a tab list being made.
    auto* top = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    showOnTab(top, 2);
    EXPECT_EQ(object_attr_getlong(top, gensym("showontab")), 2);
    EXPECT_EQ(top->tabs, nullptr);
    object_free(top);

    // The names are written straight into the fields. Alpha keeps its empty title and so is found
    // by name, while beta's title hides its name from the lookup.
    alpha->name = gensym("alpha-sub");
    beta->name = gensym("beta-sub");
    beta->title = gensym("Beta Title");
    EXPECT_EQ(jpatcher_gettabpatcherbyname(patcher, gensym("alpha-sub")), alpha) << "empty title: by name";
    EXPECT_EQ(jpatcher_gettabpatcherbyname(patcher, gensym("Beta Title")), beta);
    EXPECT_EQ(jpatcher_gettabpatcherbyname(patcher, gensym("beta-sub")), nullptr) << "titled: not by name";
}

// Adds the test display and real pointer input to the fixture, for cases that look at the window
// and not just at the list of the host.
class PatcherTabsWindow : public PatcherTabsFixture {
protected:
    void SetUp() override
    {
        PatcherTabsFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Clicks go to screen positions, so the view must really be on the screen before a case
        // starts.
        ASSERT_TRUE(tt::run_until([&] { return view->component->isShowing(); }));
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        // Parks the pointer near the screen's corner, outside the patcher's rectangle, which
        // starts at (40, 40).
        tt::warp_pointer(display.get(), 5, 5);
        watchdog.emplace();
    }
    // Undoes SetUp in reverse: the watchdog ends first, then held buttons are released while the
    // window may still be there, and the base frees the patcher last. The display is null if SetUp
    // failed before opening it.
    void TearDown() override
    {
        watchdog.reset();
        if (display)
            kiv::test::release_input(display.get());
        PatcherTabsFixture::TearDown();
    }
    // Asked of the frame anew at each call, since the component comes and goes with the tabs. It
    // is null without tabs, and currentView() does not check for that.
    PatcherTabbedComponent* tabbed() { return frame()->getTabbedComponent(); }
    object* currentView() { return tabbed()->getCurrentTabView(); }
    // The ASSERT ends only this helper: after a failed click the case goes on, with the failure
    // recorded.
    void click(juce::Component& c, unsigned int button) { ASSERT_TRUE(tt::click_component(display.get(), c, button)); }
    tt::TestDisplay display;
    // Ends a menu the case's own actions left open.
    std::optional<tt::ModalWatchdog> watchdog;
};

TEST_F(PatcherTabsWindow, TabsReplaceTheCanvasAndAnEmptyListRestoresIt)
{
    PatcherTabbedComponent* t = tabbed();
    ASSERT_NE(t, nullptr);
    // The root tab and the two subpatchers.
    EXPECT_EQ(t->getNumTabs(), 3);
    EXPECT_EQ(t->getTabBarDepth(), PatcherTabbedComponent::tabBarDepth);
    EXPECT_EQ(currentView(), reinterpret_cast<object*>(view)) << "the root tab shows the frame's own view";
    EXPECT_EQ(t->getTabContentComponent(0), view->component);
    // A subpatcher's tab shows the name its box text gives it.
    EXPECT_EQ(t->getTabNames(), (juce::StringArray{"tabs (root)", "beta", "alpha"}));

    showOnTab(alpha, 0);
    showOnTab(beta, 0);
    // The window follows the host's list later, from the message loop, so the change is waited
    // for. With both subpatchers off, the list is gone and so are the pages.
    EXPECT_TRUE(tt::run_until([&] { return frame()->getTabbedComponent() == nullptr; }));
    EXPECT_EQ(view->component->getParentComponent(), &frame()->getFocusContainer());
    EXPECT_TRUE(view->component->isShowing()) << "the frame view was not freed with its tab";
}

TEST_F(PatcherTabsWindow, RebuildKeepsTheCurrentViewsTabElseTabZero)
{
    PatcherTabbedComponent* t = tabbed();
    ASSERT_NE(t, nullptr);
    // The order is root, beta, alpha, so alpha has index 2.
    t->setCurrentTabIndex(2);  // alpha
    object* alphaView = currentView();
    ASSERT_NE(alphaView, reinterpret_cast<object*>(view));
    EXPECT_EQ(object_attr_getobj(alphaView, gensym("patcher")), alpha);

    moveBox(boxAt(200), 20, 200);
    // Alpha's box now lies left of beta's, which moves its tab from index 2 to 1. The current
    // index has to follow the view and not stay at 2, where beta now is.
    EXPECT_TRUE(tt::run_until([&] { return t->getCurrentTabIndex() == 1; }));
    // Repeats the waited condition so that a timeout also reports the index that was found.
    EXPECT_EQ(t->getCurrentTabIndex(), 1) << "alpha moved before beta and stays current";
    EXPECT_EQ(currentView(), alphaView);

    showOnTab(alpha, 0);
    // Alpha was the current tab, so its removal leaves no tab to keep and index 0 takes over. The
    // records drop from three to the two of root and beta.
    EXPECT_TRUE(tt::run_until([&] { return t->getCurrentTabIndex() == 0 && t->getNumRecords() == 2; }));
    EXPECT_EQ(t->getCurrentTabIndex(), 0);
    EXPECT_EQ(t->getNumRecords(), 2) << "the gone tab's record went";
}

// A global because the replaced method is a plain function and cannot capture; each use must reset
// it first.
int menus = 0;

// Counts the request and adds no items to the menu.
void count_menu(object*, char*, void*, object**)
{
    ++menus;
}

TEST_F(PatcherTabsWindow, QuestionMarkTabOpensTheViewsMenuOnMouseDown)
{
    menus = 0;
    // The replacement acts on the class, so it answers for the views of all tabs until TearDown
    // puts the method back.
    methods.replace(class_findbyname(gensym("nobox"), gensym("patcherview")), "tabmenu", &count_menu, atomtype_cant);
    object_attr_setsym(beta, gensym("title"), gensym("?"));
    // The tabs may be rebuilt after the title changes, so the component and the number of names
    // are checked anew on each pass before the name is read.
    EXPECT_TRUE(tt::run_until([&] { return tabbed() && tabbed()->getTabNames().size() > 1 && tabbed()->getTabNames()[1] == "?"; }));
    PatcherTabbedComponent* t = tabbed();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getTabNames()[1], "?");
    auto* button = t->getTabbedButtonBar().getTabButton(1);
    ASSERT_NE(button, nullptr);
    click(*button, 1);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(t->getCurrentTabIndex(), 0) << "the \"?\" tab is no page";
}

TEST_F(PatcherTabsWindow, ShowRootPatcherOnTabIsOneUndoableChange)
{
    // Chooses the item only if it is shown checked. If the menu did not reflect that the root tab
    // is on, the answer would be 0 and the checks below would fail.
    PatcherTabbedComponent::s_tabBarMenu = [](bool checked, juce::Point<int>) { return checked ? 1 : 0; };
    PatcherTabbedComponent* t = tabbed();
    ASSERT_NE(t, nullptr);
    // A right click on alpha's tab: the choice concerns the root tab, whichever tab was clicked.
    click(*t->getTabbedButtonBar().getTabButton(2), 3);
    EXPECT_EQ(object_attr_getlong(patcher, gensym("showrootpatcherontab")), 0);
    EXPECT_EQ(tabs(), (std::vector<t_jpatcher*>{beta, alpha}));
    ASSERT_NE(tabbed(), nullptr);
    EXPECT_EQ(tabbed()->getNumTabs(), 2);

    // One undo must bring back both the attribute and the root tab.
    jpatchercontroller_undo_or_redo(reinterpret_cast<t_jpatchercontroller*>(patcher->controller), 1);
    EXPECT_TRUE(tt::run_until([&] { return tabbed() && tabbed()->getNumTabs() == 3; }));
    EXPECT_EQ(object_attr_getlong(patcher, gensym("showrootpatcherontab")), 1);
    EXPECT_EQ(tabs(), (std::vector<t_jpatcher*>{patcher, beta, alpha}));
    EXPECT_EQ(tabbed()->getNumTabs(), 3);
}

// Closing the window while a tab menu is open frees the tabs: the menu's end must not touch them.
t_jpatcher* s_closing = nullptr;

// Puts one item in the menu, so that it really opens and becomes modal.
void one_item_menu(object*, char*, void* menu, object**)
{
    jpopupmenu_additem(static_cast<t_jpopupmenu*>(menu), 1, "Open", nullptr, 0, 0, nullptr);
}

TEST_F(PatcherTabsWindow, WindowClosedWhileATabMenuIsOpen)
{
    // The tab bar's own menu, answered by its hook after the window closed.
    s_closing = patcher;
    // The hook can capture nothing, so it reaches the patcher through s_closing. It frees the
    // patcher while showTabBarMenu is still running and then answers 1, as if the item had been
    // chosen.
    PatcherTabbedComponent::s_tabBarMenu = [](bool, juce::Point<int>) {
        object_free(s_closing);
        return 1;
    };
    PatcherTabbedComponent* t = tabbed();
    ASSERT_NE(t, nullptr);
    t->showTabBarMenu(t->getScreenBounds().getCentre());
    // The hook has already freed the patcher; TearDown must not free it again. The pointer t is
    // stale from here on too.
    patcher = nullptr;
    kiv::test::run_pending_messages();

    // The "?" tab's menu, a real one, ended by closing the window.
    kiv::test::open_in_view(folder.path() + "/tabs.kivpat", patcher, view);
    ASSERT_NE(patcher, nullptr);
    // The earlier beta went with the first patcher.
    beta = sub(50);
    ASSERT_NE(beta, nullptr);
    methods.replace(class_findbyname(gensym("nobox"), gensym("patcherview")), "tabmenu", &one_item_menu, atomtype_cant);
    object_attr_setsym(beta, gensym("title"), gensym("?"));
    EXPECT_TRUE(tt::run_until([&] { return tabbed() && tabbed()->getTabNames().size() > 1 && tabbed()->getTabNames()[1] == "?"; }));
    t = tabbed();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->getTabNames()[1], "?");
    bool closed = false;
    // Must be set up before the click that opens the menu. The callback frees the patcher first
    // and then cancels the modal state, so the menu ends with its window already gone.
    tt::when_modal([&](juce::Component&) {
        object_free(patcher);
        patcher = nullptr;
        closed = true;
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    });
    click(*t->getTabbedButtonBar().getTabButton(1), 1);
    EXPECT_TRUE(tt::run_until([&] { return closed; }));
}

// The window object makes each tab's view its command target as the tab is clicked; when the
// window goes with a subpatcher's tab in front, its going views must not become the target again.
TEST_F(PatcherTabsWindow, TabClicksAndTheWindowsEndTargetOnlyRegisteredViews)
{
    kiv::test::LoggerRunning running;
    // Starts before the clicks, so that lines logged by them are caught as well as those of the
    // closing.
    kiv::test::LogCapture log;
    PatcherTabbedComponent* t = tabbed();
    ASSERT_NE(t, nullptr);
    // The window starts on tab 0, so each of these clicks changes the tab, and the last one leaves
    // beta's tab in front for the closing.
    for (int index : {2, 0, 1}) {
        click(*t->getTabbedButtonBar().getTabButton(index), 1);
        EXPECT_TRUE(tt::run_until([&] { return t->getCurrentTabIndex() == index; })) << index;
    }
    object_free(patcher);
    patcher = nullptr;
    kiv::test::run_pending_messages();
    // Read only after the pending messages have run, so that late work of the closing is covered
    // too.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("is not registered"), std::string::npos) << line;
}

TEST_F(PatcherTabsWindow, SwitchingBackReturnsTheFocusTheTabHad)
{
    PatcherTabbedComponent* t = tabbed();
    ASSERT_NE(t, nullptr);
    t->setCurrentTabIndex(1);
    // A component can take the keyboard focus only while it is showing.
    ASSERT_TRUE(tt::run_until([&] { return t->getCurrentContentComponent() && t->getCurrentContentComponent()->isShowing(); }));
    juce::Component* page = t->getCurrentContentComponent();
    ASSERT_NE(page, nullptr);
    page->setWantsKeyboardFocus(true);
    page->grabKeyboardFocus();
    ASSERT_TRUE(tt::run_until([&] { return page->hasKeyboardFocus(true); }));
    t->setCurrentTabIndex(2);
    ASSERT_TRUE(tt::run_until([&] { return t->getCurrentContentComponent() != page && t->getCurrentContentComponent()->isShowing(); }));
    // The second page takes the focus for itself. Otherwise the last check could pass simply
    // because the focus had never left the first page.
    t->getCurrentContentComponent()->setWantsKeyboardFocus(true);
    t->getCurrentContentComponent()->grabKeyboardFocus();
    ASSERT_TRUE(tt::run_until([&] { return t->getCurrentContentComponent()->hasKeyboardFocus(true); }));
    t->setCurrentTabIndex(1);
    EXPECT_TRUE(tt::run_until([&] { return page->hasKeyboardFocus(true); }));
}

// A stand-in for the sidebar's mappings window: it hands the drawer a view of a patcher of its
// own, which the drawer closes with the window.
struct MappingsWindow {
    // The kernel's object header has to come first, since the struct is handled through object
    // pointers.
    object ob;
};
// Makes a new patcher and a view of it, passing the patcher and an empty name as the view's
// arguments.
object* mappings_makepatcherview(MappingsWindow*, t_atom_long)
{
    auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    atom args[2];
    atom_setobj(args, p);
    atom_setsym(args + 1, gensym(""));
    return static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
}
object* show_mappings(object*)
{
    // The class is made and registered at the first call only; later calls just allocate another
    // object of it.
    static kivclass* c = [] {
        kivclass* k = class_new("testmappingswindow", nullptr, nullptr, sizeof(MappingsWindow), nullptr, 0, 0);
        class_addmethod(k, kiv::objects::as_method(&mappings_makepatcherview), "makepatcherview", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<object*>(object_alloc(c));
}

// "showmappings" needs a parameter hub on the patcher's hub holder; sent to a subpatcher's tab
// view it opens the Mappings tab in the window's drawer, and sent again it closes the drawer.
TEST_F(PatcherTabsWindow, MappingsCommandNeedsAParameterHubAndTogglesTheWindowsMappingsTab)
{
    symbol* command = gensym("showmappings");
    // Sends the command, then runs the kernel's queue and the message loop, so that the drawer has
    // settled before it is checked.
    auto send = [command](object* v) {
        atom rv;
        object_method_typed(v, command, 0, nullptr, &rv);
        sched_dequeue();
        kiv::test::run_pending_messages();
    };
    PatcherTabbedComponent* t = tabbed();
    ASSERT_NE(t, nullptr);
    t->setCurrentTabIndex(2);  // alpha
    kiv::test::run_pending_messages();
    object* alphaView = currentView();
    ASSERT_EQ(object_attr_getobj(alphaView, gensym("patcher")), alpha);
    object* root = nullptr;
    object_method(alphaView, gensym("rootpatcherview"), &root);
    ASSERT_EQ(root, reinterpret_cast<object*>(view));

    for (object* v : {reinterpret_cast<object*>(view), alphaView})
        EXPECT_FALSE(object_commandenabled(v, command)) << "no parameter hub";
    // Alpha has no hub holder of its own: the parent answers for it, so a single hub stored there
    // must enable the command for both views.
    t_jpatcher* holder = jpatcher_get_hubholder(alpha);
    ASSERT_EQ(holder, patcher);
    object_obex_storeflags(holder, gensym("_parameter_hub"), view, HASHTAB_FLAG_REFERENCE);
    for (object* v : {reinterpret_cast<object*>(view), alphaView})
        EXPECT_TRUE(object_commandenabled(v, command)) << "with a hub";

    // Without a mappings window the command leaves the drawer closed.
    auto* services = drawercontroller_services();
    auto* dc = reinterpret_cast<t_drawercontroller*>(view->drawercontroller);
    ASSERT_NE(dc, nullptr);
    // The services table is shared by the whole program, so its own entry is kept here and put
    // back at the end.
    auto* const program_window = services->showmappings;
    services->showmappings = nullptr;
    send(alphaView);
    EXPECT_FALSE(frame()->isDrawerOpen());

    services->showmappings = &show_mappings;
    send(alphaView);
    EXPECT_TRUE(frame()->isDrawerOpen());
    EXPECT_EQ(dc->activeviewname, drawercontroller_tabtitle(5));
    EXPECT_NE(dc->mappingsview, nullptr);
    EXPECT_EQ(dc->activeview, dc->mappingsview);
    EXPECT_EQ(currentView(), alphaView) << "the tab stays";

    // The same command with the Mappings tab already in front closes the drawer.
    send(alphaView);
    EXPECT_FALSE(frame()->isDrawerOpen());
    services->showmappings = program_window;
}

}  // namespace

// Tab patchers, the root entry and the window freed in each order: nothing is used after it
// is freed and nothing is left (the sanitizer checks both). Closing the window frees the patcher.
TEST_F(PatcherTabModel, FreeingTabPatchersTheRootEntryAndTheWindowInAnyOrder)
{
    enum Step { AlphaBox, BetaBox, RootTabOff, CloseWindow, Root };
    // Each order ends with CloseWindow or Root, the two steps that free the patcher, because the
    // check after the steps expects it gone.
    const std::vector<std::vector<Step>> orders = {
        {AlphaBox, BetaBox, Root}, {BetaBox, Root},           {RootTabOff, AlphaBox, Root}, {RootTabOff, Root},
        {CloseWindow},             {AlphaBox, CloseWindow},   {RootTabOff, CloseWindow},    {Root},
    };
    const std::string file = folder.path() + "/tabs.kivpat";
    for (size_t n = 0; n < orders.size(); ++n) {
        // The first order uses the patcher opened by SetUp; the later ones find it null and open
        // the file again.
        if (!patcher) {
            kiv::test::open_in_view(file, patcher, view);
            ASSERT_NE(patcher, nullptr);
            tt::run_until([&] { return patcher->tabs != nullptr; });
        }
        ASSERT_NE(patcher->tabs, nullptr) << "order " << n;
        for (Step s : orders[n]) {
            switch (s) {
            case AlphaBox:
                // Frees the box with its subpatcher. The box is looked up by place because the
                // fixture's alpha and beta belong to the first opened patcher only.
                object_free(boxAt(200));
                break;
            case BetaBox:
                object_free(boxAt(50));
                break;
            case RootTabOff:
                object_attr_setlong(patcher, gensym("showrootpatcherontab"), 0);
                break;
            case CloseWindow:
                object_method(patcher, gensym("wclose"));
                break;
            case Root:
                object_free(patcher);
                break;
            }
            // Runs deferred work after each step, so that anything still pointing at a freed
            // object is used now and is caught with the step that caused it.
            sched_dequeue();
            kiv::test::run_pending_messages();
            // Both steps have freed the patcher, so the pointer is only dropped; freeing it here
            // or in TearDown would be a second free.
            if (s == CloseWindow || s == Root)
                patcher = nullptr;
        }
        EXPECT_EQ(patcher, nullptr) << "order " << n;
    }
}
