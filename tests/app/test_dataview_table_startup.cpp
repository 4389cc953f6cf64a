// The program's start-up gives each patcher view that shows a data view its table.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/class.h"
#include "kiv/jdataview.h"
#include "kiv/jpatcherview.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

// Starts the program's layers inside the test, ties a data view to a shown patcher view with
// jdataview_patchervis, and observes the table through its scroll values and the notices a
// listener counts. Both tests build their objects through one helper but end differently: the
// first detaches the data view before freeing anything, the second frees the patcher while the
// table is still attached.
struct heard_listener {
    // Has to stay the first member, because the same address serves as the kernel's object and as
    // the listener.
    object ob;
    long notices;
};

void heard_notify(heard_listener* x, symbol*, symbol*, void*, void*)
{
    ++x->notices;
}

// A patcher with a shown view, and a data view with one column.
void shown_data_view(object*& p, object*& view, t_jdataview*& dv)
{
    p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    view = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(p), nullptr);
    ASSERT_NE(view, nullptr);
    jpatcher_vis(reinterpret_cast<t_jpatcher*>(p));
    sched_dequeue();
    dv = static_cast<t_jdataview*>(jdataview_new());
    jdataview_addcolumn(dv, gensym("name"), nullptr);
}

TEST(DataViewTableStartup, APatcherViewGetsATableThatPassesNoticesOn)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    kivclass* c = class_new("dvtable_listener", nullptr, nullptr, sizeof(heard_listener), nullptr, 0);
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&heard_notify)), "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), c);

    object* p = nullptr;
    object* view = nullptr;
    t_jdataview* dv = nullptr;
    // A fatal assertion in the helper only returns from the helper; this wrapper ends the test
    // too, before a null pointer is used.
    ASSERT_NO_FATAL_FAILURE(shown_data_view(p, view, dv));
    auto* listener = static_cast<heard_listener*>(object_alloc(c));
    ASSERT_EQ(object_attach_byptr_register(listener, dv, gensym("nobox")), 0);

    double min = 0, max = 0, start = 0, size = 0;
    EXPECT_EQ(jdataview_getvertscrollvalues(dv, &min, &max, &start, &size), -1) << "no table yet";
    jdataview_patchervis(dv, view, nullptr);
    EXPECT_EQ(jdataview_getvertscrollvalues(dv, &min, &max, &start, &size), 0) << "the table has its scroll bar";
    // Counted after the table exists, so notices from attaching it do not matter: from 2, one
    // height change must give exactly 3.
    const long before = listener->notices;
    jdataview_setheight(dv, 22);
    EXPECT_EQ(listener->notices, before + 1);

    jdataview_patcherinvis(dv, view);
    object_free(dv);
    object_free(listener);
    object_free(p);
    kiv::app::stop_layers();
}

// A patcher freed while the data view still has its table: the table is freed later safely.
TEST(DataViewTableStartup, ThePatcherCanGoBeforeTheTable)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    object* p = nullptr;
    object* view = nullptr;
    t_jdataview* dv = nullptr;
    ASSERT_NO_FATAL_FAILURE(shown_data_view(p, view, dv));
    jdataview_patchervis(dv, view, nullptr);
    object_free(p);
    sched_dequeue();
    // Reaches the data view after its patcher is gone; nothing is asserted, so the test passes by
    // getting through this and the free below.
    jdataview_setheight(dv, 22);
    object_free(dv);
    kiv::app::stop_layers();
}

}  // namespace
