// A patcher window's drawer showing other patcher views (run through the program's layers under
// Xvfb): the view shown takes the window and a frame of its own, the one shown before is hidden,
// the window's clients and the shown view are told, and closing gives the window back its view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "drawer/drawer_controller.h"
#include "frame/patcher_frame_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "view_support.h"
#include "input_support.h"

namespace {

namespace tt = kiv::toolkit::test;
using kiv::app::PatcherFrameComponent;

constexpr const char* kEmpty = R"({ "patcher" : {
  "fileversion" : 1, "rect" : [ 40.0, 40.0, 500.0, 360.0 ], "boxes" : [ ], "lines" : [ ] } })";

symbol* sym(const char* s)
{
    return gensym(s);
}

// A client that keeps the notices it is sent.
struct Notice {
    symbol* msg;
    void* sender;
    void* data;
};
struct Listener {
    object ob;
    std::vector<Notice>* notices;
};
t_kiv_err listener_notify(Listener* x, symbol*, symbol* msg, void* sender, void* data)
{
    x->notices->push_back({msg, sender, data});
    return 0;
}
kivclass* listener_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("drawerlistener", nullptr, nullptr, sizeof(Listener), nullptr, 0, 0);
        class_addmethod(k, kiv::objects::as_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

class ViewDrawerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        PatcherFrameComponent::s_noAnimation = true;
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        kiv::test::open_text_unlocked(folder.path() + "/host.kivpat", kEmpty, patcher, view);
        if (HasFatalFailure())
            return;
        frame = dynamic_cast<PatcherFrameComponent*>(view->patcherframe);
        ASSERT_NE(frame, nullptr);
        dc = reinterpret_cast<t_drawercontroller*>(view->drawercontroller);
        ASSERT_NE(dc, nullptr);
        listener = static_cast<Listener*>(object_alloc(listener_class()));
        listener->notices = &notices;
        object_attach_byptr(listener, view);
    }
    void TearDown() override
    {
        if (listener)
            object_free(listener);
        if (patcher)
            object_free(patcher);
        for (object* p : panels)
            object_free(p);
        sched_dequeue();
        kiv::test::run_pending_messages();
        PatcherFrameComponent::s_noAnimation = false;
        kiv::app::stop_layers();
    }
    // A view of a patcher of its own, made without a window, as the drawer's panels are.
    t_patcherview* panel()
    {
        auto* p = static_cast<object*>(object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr));
        panels.push_back(p);
        atom args[2];
        atom_setobj(args, p);
        atom_setsym(args + 1, sym(""));
        auto* v = static_cast<t_patcherview*>(object_new_typed(sym("nobox"), sym("patcherview"), 2, args));
        if (v)
            object_attach_byptr(listener, v);
        return v;
    }
    void open(t_patcherview* v)
    {
        notices.clear();
        object_method(view, sym("opendrawerwithpatcherview"), v);
        sched_dequeue();
        kiv::test::run_pending_messages();
    }
    bool told(symbol* msg, void* sender, void* data) const
    {
        for (const Notice& n : notices)
            if (n.msg == msg && n.sender == sender && n.data == data)
                return true;
        return false;
    }
    static object* holderOf(t_patcherview* v)
    {
        object* h = nullptr;
        object_method(v, sym("getholder"), &h);
        return h;
    }
    static juce::Component* drawerContent(PatcherFrameComponent& f)
    {
        auto* d = f.getDrawer();
        return d && d->getNumChildComponents() > 0 ? d->getChildComponent(0) : nullptr;
    }

    kiv::test::TempFolder folder;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    PatcherFrameComponent* frame = nullptr;
    t_drawercontroller* dc = nullptr;
    Listener* listener = nullptr;
    std::vector<Notice> notices;
    std::vector<object*> panels;
};

// Each view shown in the drawer gets a frame and the window, hides the one shown before, and
// the window's view and the shown view are told.
TEST_F(ViewDrawerWindow, AViewShownInTheDrawerTakesTheWindowAndHidesThePreviousOne)
{
    t_patcherview* first = panel();
    t_patcherview* second = panel();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->patcherframe, nullptr);
    ASSERT_EQ(holderOf(first), nullptr);

    open(first);
    ASSERT_TRUE(frame->isDrawerOpen());
    ASSERT_NE(first->patcherframe, nullptr);
    EXPECT_EQ(drawerContent(*frame), dynamic_cast<juce::Component*>(first->patcherframe));
    EXPECT_TRUE(first->component->isShowing());
    EXPECT_TRUE(first->visible);
    EXPECT_EQ(holderOf(first), view->holder);
    EXPECT_EQ(dc->activeview, reinterpret_cast<object*>(first));
    EXPECT_TRUE(told(sym("attr_modified"), view, nullptr));
    EXPECT_TRUE(told(sym("indrawer"), first, patcher));

    object_method(first, sym("activate"), reinterpret_cast<void*>(1));
    ASSERT_TRUE(first->active);
    open(second);
    EXPECT_FALSE(first->visible);
    EXPECT_FALSE(first->active);
    EXPECT_TRUE(second->visible);
    EXPECT_EQ(drawerContent(*frame), dynamic_cast<juce::Component*>(second->patcherframe));
    EXPECT_EQ(dc->activeview, reinterpret_cast<object*>(second));
    EXPECT_TRUE(told(sym("indrawer"), second, patcher));

    // Hiding the drawer's view leaves the drawer open.
    object_method(view, sym("deactivatedrawerview"));
    EXPECT_FALSE(second->visible);
    EXPECT_TRUE(frame->isDrawerOpen());

    // Without a view given, the view shown last comes back.
    open(nullptr);
    EXPECT_TRUE(second->visible);
    EXPECT_TRUE(frame->isDrawerOpen());
}

// Closing hides the drawer's view, activates the window's view and tells its clients.
TEST_F(ViewDrawerWindow, ClosingTheDrawerGivesTheWindowBackToItsView)
{
    t_patcherview* shown = panel();
    ASSERT_NE(shown, nullptr);
    open(shown);
    t_atom_long width = -1;
    object_method(view, sym("getdrawerwidth"), &width);
    EXPECT_GT(width, 0);
    EXPECT_EQ(width, frame->getDrawer()->getWidth());
    object_method(shown, sym("activate"), reinterpret_cast<void*>(1));
    object_method(view, sym("activate"), nullptr);
    notices.clear();
    object_method(view, sym("closepatcherdrawer"));
    sched_dequeue();
    kiv::test::run_pending_messages();
    EXPECT_FALSE(frame->isDrawerOpen());
    EXPECT_FALSE(shown->visible);
    EXPECT_FALSE(shown->active);
    EXPECT_TRUE(view->active);
    EXPECT_TRUE(told(sym("attr_modified"), view, nullptr));
    object_method(view, sym("getdrawerwidth"), &width);
    EXPECT_EQ(width, 0);
}

// A view that outlives the window it was shown in lets go of the window's holder.
TEST_F(ViewDrawerWindow, AViewInTheDrawerOutlivesItsWindow)
{
    t_patcherview* shown = panel();
    ASSERT_NE(shown, nullptr);
    open(shown);
    ASSERT_NE(holderOf(shown), nullptr);
    object_free(listener);
    listener = nullptr;
    object_free(patcher);
    patcher = nullptr;
    sched_dequeue();
    kiv::test::run_pending_messages();
    EXPECT_EQ(holderOf(shown), nullptr);
    // Activating and hiding reach no window.
    object_method(shown, sym("activate"), reinterpret_cast<void*>(1));
    object_method(shown, sym("invis"));
}

// With nothing shown yet and no view given, a help file opens its reference and any other
// patcher the default tab.
TEST_F(ViewDrawerWindow, NothingToShowOpensTheReferenceForHelpFilesElseTheDefaultTab)
{
    struct Case {
        const char* what;
        bool helpfile;
    } const cases[] = {{"patcher", false}, {"help file", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object_attr_setchar(patcher, sym("ishelpfile"), c.helpfile ? 1 : 0);
        dc->activeviewname = sym("");
        object_attr_setobj(dc, sym("activeview"), nullptr);
        open(nullptr);
        EXPECT_EQ(dc->activeviewname, c.helpfile ? gensym_tr("Reference") : drawercontroller_defaulttab(dc));
        object_method(view, sym("closepatcherdrawer"));
    }
}

// A view freed while the drawer shows it is forgotten: the window's commands go back to its view,
// and the drawer can be reopened, hidden and closed, and shows another view after it.
TEST_F(ViewDrawerWindow, AViewFreedWhileShownIsForgotten)
{
    t_patcherview* shown = panel();
    ASSERT_NE(shown, nullptr);
    open(shown);
    object_method(shown, sym("activate"), reinterpret_cast<void*>(1));
    ASSERT_NE(view->holder, nullptr);
    ASSERT_EQ(object_attr_getobj(view->holder, sym("commandtarget")), shown);
    object_free(panels.back());
    panels.pop_back();
    sched_dequeue();
    kiv::test::run_pending_messages();
    EXPECT_EQ(dc->activeview, nullptr);
    // The window's commands go to its own view again.
    EXPECT_EQ(object_attr_getobj(view->holder, sym("commandtarget")), view);
    EXPECT_EQ(drawerContent(*frame), nullptr);
    object_method(view, sym("deactivatedrawerview"));
    object_method(view, sym("closepatcherdrawer"));
    t_patcherview* next = panel();
    ASSERT_NE(next, nullptr);
    open(next);
    EXPECT_EQ(dc->activeview, reinterpret_cast<object*>(next));
    EXPECT_EQ(drawerContent(*frame), dynamic_cast<juce::Component*>(next->patcherframe));
}

// The window's own view is not taken into its drawer (its frame would become its own child).
TEST_F(ViewDrawerWindow, TheWindowsOwnViewStaysOutOfItsDrawer)
{
    t_patcherview* shown = panel();
    ASSERT_NE(shown, nullptr);
    open(shown);
    open(view);
    EXPECT_EQ(dc->activeview, reinterpret_cast<object*>(shown));
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(drawerContent(*frame), dynamic_cast<juce::Component*>(shown->patcherframe));
    EXPECT_TRUE(view->component->isShowing());
    EXPECT_FALSE(told(sym("indrawer"), view, patcher));
}

}  // namespace
