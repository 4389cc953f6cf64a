#include "support/view_doubles.h"

namespace kiv::test {
namespace {

using Freeing = ViewTest;

TEST_F(Freeing, FreeingAViewUnlinksItAndPublishesTheCount)
{
    t_patcherview* a = window_view();
    t_patcherview* b = box_view();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(services().published, (std::vector<t_atom_long>{1, 2}));
    object_free(a);
    EXPECT_EQ(jpatcher_getfirstview(p), reinterpret_cast<object*>(b));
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
    EXPECT_EQ(std::count(events().begin(), events().end(), "window freed"), 1);
    EXPECT_FALSE(object_isnogood(temp));
    object_free(temp);
}

TEST_F(Freeing, FreeingThePatcherFreesItsViews)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(i % 2 ? box_view() : window_view(), nullptr);
    object_free(p);
    p = nullptr;
    EXPECT_EQ(services().published.back(), 0);
}

}  // namespace
}  // namespace kiv::test
