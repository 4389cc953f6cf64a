/*
 * Follows notices about boxes, cords and the patcher itself through a view to whoever should hear
 * them. Some cases raise the notice through the patcher and pump the event loop; others send the
 * message straight to the view and check at once. What was heard ends up in two journals: events()
 * for the view's clients, the window doubles and the workspace, and box_heard() for clients
 * attached to a box. Both journals grow until cleared, so cases empty them between steps.
 */
#include "support/view_doubles.h"

namespace kiv::test {
namespace {

// A client of a box that records what it is told, with the data it was given.
struct BoxClient {
    object ob;
};

// A static local outlives the single case, so SetUp of the fixture has to empty it.
std::vector<std::pair<std::string, void*>>& box_heard()
{
    static std::vector<std::pair<std::string, void*>> h;
    return h;
}

void box_client_notify(BoxClient*, symbol*, symbol* msg, void*, void* data)
{
    box_heard().emplace_back(msg->name, data);
}

class Routing : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        box_heard().clear();
        kivclass* c = class_new("pvboxclient", nullptr, nullptr, sizeof(BoxClient), nullptr, 0);
        class_addmethod(c, kiv::objects::as_method(&box_client_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), c);
        // The patcher tells the workspace when a window's title changes. The method stays with
        // the patcher class for the process: it records only while a case of this fixture runs.
        class_addmethod(class_findbyname(sym("nobox"), sym("jpatcher")),
                        kiv::objects::as_method(&Routing::workspace_change), "notifykivworkspacechange", 0);
        recording() = true;
    }
    void TearDown() override
    {
        recording() = false;
        ViewTest::TearDown();
        for (object* c : clients)
            object_free(c);
    }
    // Static because workspace_change is called as a plain method of the patcher class and has no
    // fixture to ask.
    static bool& recording()
    {
        static bool on = false;
        return on;
    }
    static void workspace_change(t_jpatcher*)
    {
        if (recording())
            events().push_back("notifykivworkspacechange");
    }

    // Attaches a new client to the box and keeps it in the list that TearDown frees after the base
    // teardown.
    void listen_to(object* box)
    {
        auto c = static_cast<object*>(object_alloc(class_findbyname(sym("nobox"), sym("pvboxclient"))));
        object_attach_byptr_register(c, box, sym("box"));
        clients.push_back(c);
    }
    // Takes the atoms by value because the call wants a writable array. The method's answer is
    // dropped.
    static void send(t_patcherview* v, const char* selector, std::vector<atom> args)
    {
        object_method_typed(v, sym(selector), static_cast<t_atom_long>(args.size()), args.data(), nullptr);
    }
    std::vector<object*> clients;
};

TEST_F(Routing, ABoxNoticeWithoutItsBoxDoesNothing)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    probe(v);
    // In turn: a name with no box, a name with a null box, a number where the name belongs, and an
    // empty list.
    const std::vector<std::vector<atom>> cases = {
        {word("newobject")}, {word("newobject"), obj(nullptr)}, {num(1), obj(box({}))}, {}};
    // Making the box for the third list raises a notice of its own, so that is delivered and
    // cleared before the counting starts.
    pump();
    events().clear();
    services().menu_updates = 0;
    for (const auto& args : cases)
        send(v, "boxnotify", args);
    // Pumped again so that an update wrongly queued by one of the lists would show in the counter.
    pump();
    EXPECT_EQ(events(), std::vector<std::string>{});
    EXPECT_EQ(services().menu_updates, 0);
}

TEST_F(Routing, BoxNoticesReachTheViewsClients)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    probe(v);
    tbox* b = box({});
    ASSERT_NE(b, nullptr);
    services().menu_updates = 0;
    // Creating the box raised the notice; the clients hear it, with the box as data, once the loop
    // has run.
    pump();
    EXPECT_EQ(events(), std::vector<std::string>{"boxnotify_newobject"});
    EXPECT_EQ(last_data(), b);
    EXPECT_EQ(services().menu_updates, 1);
    struct Case {
        const char* notice;
        std::vector<std::string> heard;
    };
    // The names heard differ from the names sent: "free" becomes "boxnotify_freeobject". An empty
    // list means the view keeps the notice from its clients.
    for (const Case& c : {Case{"zorder", {"boxnotify_zorder"}}, Case{"free", {"boxnotify_freeobject"}},
                          Case{"background", {}}, Case{"hidden", {}}, Case{"varname_set", {}}}) {
        events().clear();
        // This is a notice and nothing more, so the box is still there after "free" and can serve
        // the next rounds.
        send(v, "boxnotify", {word(c.notice), obj(b)});
        EXPECT_EQ(events(), c.heard) << c.notice;
    }
}

TEST_F(Routing, ARectangleNoticeTellsTheBoxesClientsWhichViewMoved)
{
    t_patcherview* v = box_view();
    tbox* b = box({});
    ASSERT_TRUE(v && b);
    listen_to(reinterpret_cast<object*>(b));
    for (const char* notice : {"patching_rect", "presentation_rect"}) {
        box_heard().clear();
        send(v, "boxnotify", {word(notice), obj(b)});
        // An assertion that stops the case, because the next lines index the first entry.
        ASSERT_EQ(box_heard().size(), 1u) << notice;
        EXPECT_EQ(box_heard()[0].first, "moved_or_resized");
        EXPECT_EQ(box_heard()[0].second, v);
    }
}

TEST_F(Routing, TitleNoticeTellsTheClientsAndThenTheWorkspace)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    probe(v);
    jpatcher_patchernotify(p, sym("title"));
    pump();
    // The comparison covers the order too: clients first, workspace second.
    EXPECT_EQ(events(), (std::vector<std::string>{"attr_modified title", "notifykivworkspacechange"}));
    // "imbed" also goes to the window.
    events().clear();
    jpatcher_patchernotify(p, sym("imbed"));
    pump();
    EXPECT_EQ(events(),
              (std::vector<std::string>{"window imbed", "attr_modified title", "notifykivworkspacechange"}));
}

TEST_F(Routing, FreeNoticeFreesTheView)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    jpatcher_patchernotify(p, sym("free"));
    pump();
    EXPECT_EQ(jpatcher_getfirstview(p), nullptr);
    EXPECT_EQ(services().published, (std::vector<t_atom_long>{1, 0}));
    // The teardown order is part of the check: the drawer goes first, then the frame, and the
    // window last.
    EXPECT_EQ(events(), (std::vector<std::string>{"drawer freed", "frame deleted", "window freed"}));
}

TEST_F(Routing, PatcherNoticesShowHideAndCopySettings)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    send(v, "patchernotify", {word("vis"), obj(p)});
    EXPECT_EQ(object_attr_getlong(v, sym("visible")), 1);
    EXPECT_TRUE(v->component->isVisible());
    send(v, "patchernotify", {word("invis"), obj(p)});
    EXPECT_EQ(object_attr_getlong(v, sym("visible")), 0);
    // A first atom that is not a name is ignored.
    send(v, "patchernotify", {obj(p), word("vis")});
    EXPECT_EQ(object_attr_getlong(v, sym("visible")), 0);

    set(p, "enablehscroll", {num(0)});
    set(p, "toolbarvisible", {num(1)});
    // The notice holds the attribute's name and the patcher but no value, so the view has to fetch
    // the new value from the patcher set above.
    send(v, "patchernotify", {word("enablehscroll"), obj(p)});
    send(v, "patchernotify", {word("toolbarvisible"), obj(p)});
    EXPECT_EQ(object_attr_getlong(v, sym("enablehscroll")), 0);
    EXPECT_FALSE(v->component->getViewport()->isHorizontalScrollBarShown());
    EXPECT_EQ(object_attr_getlong(v, sym("toolbarvisible")), 1);

    auto* frame = FakeFrame::last;
    // Makes sure that the frame made last is the one of this view before its counters are read.
    ASSERT_EQ(frame, v->patcherframe);
    // The tab count is compared with its value before the notice, while the error count is
    // expected to start from zero.
    const int tabs = frame->tabs;
    send(v, "patchernotify", {word("tabschanged"), obj(p)});
    send(v, "patchernotify", {word("obtrusiveerror"), obj(p)});
    EXPECT_EQ(frame->tabs, tabs + 1);
    EXPECT_EQ(frame->errors, 1);
}

TEST_F(Routing, BoundsUpdatesWaitForTheAnimatorToEnd)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    auto* c = v->component;
    send(v, "patchernotify", {word("jpatcheranimator_begin"), obj(p)});
    EXPECT_TRUE(c->patcherAnimating);
    tbox* b = box({});
    send(v, "boxnotify", {word("patching_rect"), obj(b)});
    pump();
    // The pump ran during the animation, yet the request is still pending: it is held back and not
    // lost.
    EXPECT_TRUE(c->boundsUpdatePending);
    send(v, "patchernotify", {word("jpatcheranimator_end"), obj(p)});
    EXPECT_FALSE(c->patcherAnimating);
    // The end notice clears the animating flag at once, but the held update needs another pass of
    // the loop.
    pump();
    EXPECT_FALSE(c->boundsUpdatePending);
}

TEST_F(Routing, ConnectionNoticesReachTheViewsClientsWithTheCord)
{
    t_patcherview* v = box_view();
    tbox* a = box({});
    tbox* b = box({.x = 10, .y = 100});
    ASSERT_TRUE(v && a && b);
    t_jpatchline* l = cord(a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    // Delivers the notices about the new boxes and the cord before the probe is attached, so it
    // hears just those sent below.
    pump();
    probe(v);
    for (const char* notice : {"lineconnected", "linedisconnected"}) {
        events().clear();
        // Raised through the patcher, so this covers the whole way from the patcher by the view to
        // its clients, with the cord as data.
        jpatcher_linenotify(p, l, sym(notice));
        pump();
        EXPECT_EQ(events(), std::vector<std::string>{notice});
        EXPECT_EQ(last_data(), l);
    }
    // Too few atoms: nothing.
    events().clear();
    send(v, "linenotify", {word("lineconnected")});
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace kiv::test
