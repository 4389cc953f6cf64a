// Box, cord and patcher announcements to views, scripting-name notices, pending redraws,
// dirty propagation, transactions and box listeners.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kiv/registry.h"
#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

using NotifyTest = ViewTest;
using ::testing::ElementsAre;

TEST_F(NotifyTest, AFreedBoxIsAnnouncedBeforeItsCordsGo)
{
    new_view(p);
    tbox* a = box({});
    tbox* b = box({});
    cord(a, 0, b, 0);
    heard().clear();
    object_free(a);
    const std::vector<std::string> frees = heard_matching(" free");
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0], "v0 boxnotify free");
    EXPECT_EQ(frees[1], "v0 linenotify free");
    EXPECT_EQ(linklist_getsize(p->lines), 0);
}

TEST_F(NotifyTest, ChangesFromAnotherThreadWaitForTheMainThread)
{
    new_view(p);
    tbox* a = box({});
    tbox* gone = box({});
    heard().clear();
    std::thread([&] {
        object_attr_setvalueof(a, sym("patching_position"), 2, numbers({40, 40}).data());
        object_attr_setvalueof(gone, sym("patching_position"), 2, numbers({50, 50}).data());
    }).join();
    EXPECT_TRUE(heard().empty());
    object_free(gone);  // announced at once; its queued move must not reach the views
    heard().clear();
    pump();
    EXPECT_EQ(heard(), std::vector<std::string>{"v0 boxnotify patching_rect"});
}

// A box or cord freed while its announcement waits, and a new one made at the same address:
// the new one must not get the old announcement. Skipped when no address comes back.
TEST_F(NotifyTest, AQueuedAnnouncementDoesNotReachANewObjectAtTheOldAddress)
{
    new_view(p);
    tbox* a = box({});
    tbox* b = box({});
    tbox* gone = box({});
    t_jpatchline* cordgone = cord(a, 0, b, 0);
    std::thread([&] {
        object_attr_setvalueof(gone, sym("patching_position"), 2, numbers({50, 50}).data());
        jpatcher_linenotify(p, cordgone, sym("linechanged"));
    }).join();
    const void* boxat = gone;
    const void* cordat = cordgone;
    object_free(gone);
    object_free(cordgone);
    // Made and freed again until one lands on the old address (the freed one is no concern).
    bool reused_cord = false, reused_box = false;
    for (int i = 0; i < 16 && !reused_cord; ++i) {
        t_jpatchline* l = cord(a, 0, b, 0);
        if (!(reused_cord = l == cordat))
            object_free(l);
    }
    for (int i = 0; i < 16 && !reused_box; ++i) {
        tbox* x = box({});
        if (!(reused_box = x == boxat))
            object_free(x);
    }
    if (!reused_box && !reused_cord)
        GTEST_SKIP() << "the allocator gave no address back";
    heard().clear();
    pump();
    EXPECT_EQ(heard(), std::vector<std::string>{});
}

// Records the notices of an object it is attached to.
struct listener {
    object ob;
};

std::vector<std::string>& notices()
{
    static std::vector<std::string> n;
    return n;
}

void listener_notify(listener*, symbol*, symbol* msg, void*, void* data)
{
    notices().push_back(std::string(msg->name) + " " + static_cast<symbol*>(data)->name);
}

listener* new_listener()
{
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("notice_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(k, as_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return static_cast<listener*>(object_alloc(c));
}

TEST_F(NotifyTest, ScriptingNamesAreAnnouncedLaterAndOnlyAfterLoadbang)
{
    listener* notifier = new_listener();
    listener* client = new_listener();
    ASSERT_EQ(object_register(sym("nobox"), sym("test_varname_notifier"), notifier), notifier);
    object_attach_byptr(client, notifier);
    sym("##varname_notifier##")->binding = reinterpret_cast<object*>(notifier);
    notices().clear();

    p->loadbang_serial = 0;
    tbox* a = named("early");
    pump();
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(jpatcher_getnamedbox_ex(p, sym("early"), nullptr), &a->b);

    p->loadbang_serial = 1;
    tbox* b = named("late");
    EXPECT_TRUE(notices().empty());  // queued even on the main thread
    pump();
    EXPECT_THAT(notices(), ElementsAre("varname_set late"));

    notices().clear();
    object_free(b);
    EXPECT_EQ(jpatcher_getnamedbox_ex(p, sym("late"), nullptr), nullptr);
    pump();
    EXPECT_THAT(notices(), ElementsAre("varname_unset late"));

    sym("##varname_notifier##")->binding = nullptr;
    object_detach_byptr(client, notifier);
    object_unregister(notifier);
    object_free(client);
    object_free(notifier);
}

TEST_F(NotifyTest, PendingRedrawsAreFlushedOnce)
{
    new_view(p);
    struct Case {
        char level;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {0, {}},
        {1, {"v0 boxnotify redrawcontents"}},
        {2, {"v0 boxnotify redraw"}},
        {3, {"v0 boxnotify redrawcontents"}},
    };
    tbox* a = box({});
    for (const Case& c : cases) {
        heard().clear();
        a->b.b_redrawlevel = c.level;
        jpatcher_redrawpendingnow(p);
        jpatcher_redrawpendingnow(p);
        EXPECT_EQ(heard(), c.heard) << int(c.level);
        EXPECT_EQ(a->b.b_redrawlevel, 0);
    }
}

// Every box class answers the patcher's redraw task: a box's redraw request reaches the views.
TEST_F(NotifyTest, ABoxRedrawReachesTheViews)
{
    new_view(p);
    tbox* a = box({});
    sysqelem_dequeue();
    heard().clear();
    jbox_redraw(&a->b);
    jbox_redrawcontents(&a->b);
    sysqelem_dequeue();
    EXPECT_EQ(heard_matching("redraw"), std::vector<std::string>{"v0 boxnotify redrawcontents"});
    EXPECT_EQ(a->b.b_redrawlevel, 0);
}

// A subpatcher in an abstraction in a top-level file: the dirty state stops at the
// abstraction, the nearest patcher with a file of its own.
TEST_F(NotifyTest, DirtyStopsAtThePatcherThatHasAFile)
{
    t_jpatcher* top = p;
    top->path = 1;
    holder* absbox = holder_box("subbox", "abs", 1);
    t_jpatcher* abs = absbox->inner[0];
    abs->path = 2;
    abs->box = reinterpret_cast<object*>(absbox);
    p = abs;
    holder* subbox = holder_box("subbox", "sub", 1);
    t_jpatcher* sub = subbox->inner[0];
    sub->box = reinterpret_cast<object*>(subbox);
    p = top;
    new_view(top);
    new_view(abs);
    new_view(sub);
    heard().clear();
    jpatcher_updatedirty(sub);
    EXPECT_EQ(heard(), (std::vector<std::string>{"v2 patchernotify dirty", "v1 patchernotify dirty"}));
    sub->box = nullptr;
    abs->box = nullptr;
}

TEST_F(NotifyTest, TransactionsGoToTheClientAloneOrToEveryView)
{
    new_view(p);
    fview* second = new_view(p);
    jpatcher_notifybegintransaction(p, nullptr);
    jpatcher_notifyendtransaction(p, &second->ob);
    EXPECT_EQ(heard(), (std::vector<std::string>{"v0 notify begintransaction", "v1 notify begintransaction",
                                                 "v1 notify endtransaction"}));
}

TEST_F(NotifyTest, TheListenerListGoesWithTheLastListener)
{
    listener* one = new_listener();
    listener* two = new_listener();
    EXPECT_EQ(jpatcher_addboxlistener(p, &one->ob), 0);
    EXPECT_EQ(jpatcher_addboxlistener(p, &two->ob), 0);
    jpatcher_removeboxlistener(p, &p->ob);  // never registered
    ASSERT_NE(p->boxlisteners, nullptr);
    EXPECT_EQ(linklist_getsize(p->boxlisteners), 2);
    jpatcher_removeboxlistener(p, &one->ob);
    EXPECT_NE(p->boxlisteners, nullptr);
    jpatcher_removeboxlistener(p, &two->ob);
    EXPECT_EQ(p->boxlisteners, nullptr);
    object_free(one);
    object_free(two);
}

// Two views in the editing environment.
TEST_F(NotifyTest, ThePatcherLocksWhenEveryViewIs)
{
    fview* one = new_view(p);
    fview* two = new_view(p);
    p->locked = 0;
    one->locked = 1;
    jpatcher_viewnotify(p, &one->ob, sym("locked"));
    EXPECT_EQ(p->locked, 0);
    two->locked = 1;
    jpatcher_viewnotify(p, &two->ob, sym("locked"));
    EXPECT_NE(p->locked, 0);
    one->locked = 0;
    jpatcher_viewnotify(p, &one->ob, sym("locked"));
    EXPECT_EQ(p->locked, 0);
}

}  // namespace
}  // namespace kiv::test
