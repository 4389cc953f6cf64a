/*
 * Drives patcher views and the application object through the kernel's message calls, with the
 * program's layers started before each case and stopped after it. The view cases follow one path:
 * make a patcher, ask it for a view, show it, run the queue once, then read the result back
 * through attributes. Views are never freed here directly; they go with their patcher or by
 * "wclose". The settings cases write process-wide values, so they end by writing a usual value
 * again.
 */
#include <gtest/gtest.h>

#include <limits>

#include <juce_gui_basics/juce_gui_basics.h>

#include "boxview/box_component.h"

#include "kiv/jfont.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcherview.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

// The program's own start-up and shutdown around each case.
class PatcherViewStartup : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no case runs on layers that did not start;
    // TearDown still runs.
    void SetUp() override { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    void TearDown() override { kiv::app::stop_layers(); }

    // Reaches the application through the object bound to the symbol "kiv", so it works only
    // between start_layers and stop_layers. The assertion leaves this helper alone; the calling
    // test goes on.
    static void send_app(const char* selector, t_atom_long n)
    {
        object* app = static_cast<object*>(gensym("kiv")->binding);
        ASSERT_NE(app, nullptr);
        atom a;
        atom_setlong(&a, n);
        object_method_typed(app, gensym(selector), 1, &a, nullptr);
    }
};

TEST_F(PatcherViewStartup, ToolkitEventsRunInKernelContexts)
{
    int data = 0;
    {
        // The context lasts as long as this object, which is why the checks of its content stand
        // inside the braces and the check for null after them.
        const juce::MessageManager::ScopedEventContext context(juce::EventContextListener::keyboard, &data);
        t_eventcontext* ec = eventcontext_get();
        ASSERT_NE(ec, nullptr);
        EXPECT_EQ(ec->variant, 0x300);
        EXPECT_EQ(ec->data, &data);
    }
    EXPECT_EQ(eventcontext_get(), nullptr);
}

TEST_F(PatcherViewStartup, APatchersViewIsMadeShownAndFreedWithIt)
{
    auto p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    object* view = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(p), nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_classname(view), gensym("patcherview"));
    EXPECT_EQ(object_attr_getlong(view, gensym("listwindow")), 1);
    EXPECT_EQ(object_attr_getlong(view, gensym("visible")), 0);
    EXPECT_EQ(jpatcher_getfirstview(reinterpret_cast<t_jpatcher*>(p)), view);
    jpatcher_vis(reinterpret_cast<t_jpatcher*>(p));
    // The visible attribute is read only after a queue pass, not straight after jpatcher_vis.
    sched_dequeue();
    EXPECT_EQ(object_attr_getlong(view, gensym("visible")), 1);
    object_free(p);
}

// Hiding a patcher's only window keeps where its view stood as the patcher's default rectangle.
TEST_F(PatcherViewStartup, AHiddenPatcherWindowLeavesItsRectangleToThePatcher)
{
    auto p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    object* view = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(p), nullptr);
    ASSERT_NE(view, nullptr);
    jpatcher_vis(reinterpret_cast<t_jpatcher*>(p));
    sched_dequeue();
    ASSERT_EQ(object_attr_getlong(view, gensym("visible")), 1);
    juce::Component* component = nullptr;
    // The view answers by writing the pointer through the address given, so it starts as null and
    // is checked afterwards.
    object_method(view, gensym("patchercomponent"), &component);
    ASSERT_NE(component, nullptr);
    // The window's frame gives the canvas its room.
    juce::Component* frame = nullptr;
    object_method(view, gensym("getframecomponent"), &frame);
    (frame ? frame : component)->setSize(320, 240);
    // With a display the view stands in a document window: its place is on the screen.
    const juce::Rectangle<int> where = component->getScreenBounds();

    object_method(view, gensym("invis"));
    EXPECT_EQ(object_attr_getlong(view, gensym("visible")), 0);
    // Zeroed first, so a call that stored nothing would fail on the size, 0 against 320 x 240.
    t_rect stored{};
    jpatcher_get_defrect(p, &stored);
    EXPECT_EQ(std::vector<double>({stored.x, stored.y, stored.width, stored.height}),
              std::vector<double>({double(where.getX()), double(where.getY()), 320, 240}));
    object_free(p);
}

// The window's close (as "wclose" reaches it) frees a top-level patcher with its only view and
// window, once; with a second view open only the closed view goes.
TEST_F(PatcherViewStartup, ClosingAPatchersLastWindowFreesThePatcherOnce)
{
    auto p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(p, nullptr);
    auto* jp = reinterpret_cast<t_jpatcher*>(p);
    object* first = jpatcher_makeview(jp, nullptr);
    object* second = jpatcher_makeview(jp, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    jpatcher_vis(jp);
    sched_dequeue();
    // The watchers answer whether an object is gone without touching its pointer, which is invalid
    // once "wclose" has freed it.
    t_objectdeletionwatcher* patcherGone = objectdeletionwatcher_new(p);
    t_objectdeletionwatcher* firstGone = objectdeletionwatcher_new(first);

    object_method(first, gensym("wclose"));
    EXPECT_TRUE(objectdeletionwatcher_wasobjectdeleted(firstGone));
    ASSERT_FALSE(objectdeletionwatcher_wasobjectdeleted(patcherGone)) << "another view still shows it";
    EXPECT_EQ(object_attr_getlong(p, gensym("numviews")), 1);

    object_method(second, gensym("wclose"));
    EXPECT_TRUE(objectdeletionwatcher_wasobjectdeleted(patcherGone));
    // Runs whatever the closing left in the queue while the test can still fail for it.
    sched_dequeue();
    object_free(patcherGone);
    object_free(firstGone);
}

TEST_F(PatcherViewStartup, TheApplicationTakesTheToolkitSettings)
{
    testing::internal::CaptureStdout();
    send_app("setmaxdeferredpaintrects", 12);
    send_app("enablefontfallback", 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("max deferred paint rects: 12"), std::string::npos) << out;
    EXPECT_EQ(jfont_getfallbackenabled(), 0);
    send_app("enablefontfallback", 1);
    EXPECT_EQ(jfont_getfallbackenabled(), 1);

    // The image size up to which box views buffer; beyond an int it is no limit.
    using kiv::patcherview::BoxComponent;
    send_app("maxbuffertoimagesize", 300);
    EXPECT_EQ(BoxComponent::s_maxBufferToImageSize, 300);
    // 1 << 33 is 8589934592, above the int maximum of 2147483647; plain narrowing to 32 bits would
    // give 0 instead of the maximum.
    send_app("maxbuffertoimagesize", t_atom_long{1} << 33);
    EXPECT_EQ(BoxComponent::s_maxBufferToImageSize, std::numeric_limits<int>::max());
    // The limit is a static member and outlives this case, so an ordinary value is left behind for
    // later ones.
    send_app("maxbuffertoimagesize", 4096);
}

}  // namespace
