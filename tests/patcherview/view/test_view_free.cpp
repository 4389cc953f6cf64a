/*
 * Frees views and patchers in different orders and checks what goes, what survives and which view
 * counts are published. Counts come from services() and the order of destruction from events().
 * The last test destroys views or the patcher while a notice is being delivered, so pointers to
 * the patcher are cleared before it goes.
 */
#include <utility>

#include "support/view_doubles.h"

namespace kiv::test {
namespace {

using Freeing = ViewTest;

// A client that frees the patcher when it is first told that an attribute changed.
struct Closer {
    object ob;
    object* patcher;
};

void closer_notify(Closer* c, symbol*, symbol* msg, void*, void*)
{
    // The pointer is cleared before the free because freeing the patcher can send further notices
    // into this method; a nested call then finds null and does not free it twice.
    if (msg == sym("attr_modified") && c->patcher)
        object_free(std::exchange(c->patcher, nullptr));
}

TEST_F(Freeing, FreeingAViewUnlinksItAndPublishesTheCount)
{
    t_patcherview* a = window_view();
    t_patcherview* b = box_view();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(services().published, (std::vector<t_atom_long>{1, 2}));
    object_free(a);
    EXPECT_EQ(jpatcher_getfirstview(p), reinterpret_cast<object*>(b));
    // The index counts from 0, so null at 1 means that b is the only view left.
    EXPECT_EQ(jpatcher_getnthview(p, 1), nullptr);
    EXPECT_EQ(services().published, (std::vector<t_atom_long>{1, 2, 1}));
    EXPECT_EQ(events(), (std::vector<std::string>{"drawer freed", "frame deleted", "window freed"}));
}

TEST_F(Freeing, TemporaryWindowsOutliveTheView)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    object* temp = static_cast<object*>(object_new_typed(sym("nobox"), sym("jwind"), 1, std::vector{obj(v)}.data()));
    ASSERT_NE(temp, nullptr);
    v->tempwindows = linklist_new();
    linklist_append(v->tempwindows, temp);
    object_free(v);
    // The single "window freed" is the view's own holder; the temporary window remains and is the
    // test's to free.
    EXPECT_EQ(std::count(events().begin(), events().end(), "window freed"), 1);
    EXPECT_FALSE(object_isnogood(temp));
    object_free(temp);
}

TEST_F(Freeing, FreeingThePatcherFreesItsViews)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(i % 2 ? box_view() : window_view(), nullptr);
    object_free(p);
    // Cleared so that nothing later uses the freed patcher.
    p = nullptr;
    EXPECT_EQ(services().published.back(), 0);
}

// Views that go while the patcher's notice is delivered: every view is still told, and a freed
// patcher is not read again.
TEST_F(Freeing, ViewsAndThePatcherMayGoWhileTheViewsAreTold)
{
    kivclass* c = class_new("pvcloser", nullptr, nullptr, sizeof(Closer), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&closer_notify), "notify", atomtype_cant, 0);
    class_register(sym("nobox"), c);
    struct Case {
        const char* notice;
        bool client_frees_patcher;
    };
    for (const Case& k : {Case{"free", false}, Case{"title", true}}) {
        SCOPED_TRACE(k.notice);
        // Needed after a case whose client has freed the patcher. In the present order the second
        // case reuses the first one's.
        if (!p)
            p = new_patcher();
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(box_view(), nullptr);
        auto closer = static_cast<Closer*>(object_alloc(c));
        closer->patcher = k.client_frees_patcher ? reinterpret_cast<object*>(p) : nullptr;
        // Attached to the first view, so the patcher goes while later views are still waiting to
        // be told.
        object_attach_byptr(closer, jpatcher_getfirstview(p));
        // p is cleared before the notice, during which the patcher may die; told keeps the address
        // for the call alone.
        auto told = std::exchange(p, k.client_frees_patcher ? nullptr : p);
        jpatcher_patchernotify(told, sym(k.notice));
        pump();
        EXPECT_EQ(services().published.back(), 0);
        object_free(closer);
    }
}

}  // namespace
}  // namespace kiv::test
