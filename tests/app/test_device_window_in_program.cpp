// The device window object made by a real patcher view in the started program, shown over and
// inside a native X11 window the test makes.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

// Each test gets running program layers, a plain 700 by 500 X11 window as host, and a fresh
// patcher to make views from. A view comes with its device window, which the helpers show in the
// host and then question through messages.
class DeviceWindowInProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which is why the pointers
        // there are checked before use.
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        host_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 40, 30, 700, 500, 0, 0, 0xffffff);
        XMapWindow(display_, host_);
        // Xlib buffers requests, so the sync makes the server create the host before its id is
        // used as a parent from another connection.
        XSync(display_, False);
        patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
    }
    void TearDown() override
    {
        // Release runs against the order of creation: patcher, host window, display connection,
        // then the layers.
        if (patcher_)
            object_free(patcher_);
        if (display_) {
            XDestroyWindow(display_, host_);
            XCloseDisplay(display_);
        }
        kiv::app::stop_layers();
    }

    // A view of the patcher held by a device window, embedded or as a child window.
    object* view(bool embedded)
    {
        atom a[3];
        atom_setobj(&a[0], patcher_);
        atom_setsym(&a[1], gensym("arvowind"));
        atom_setlong(&a[2], embedded ? 1 : 0);
        return static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 3, a));
    }
    static juce::Component* component_of(object* view)
    {
        juce::Component* c = nullptr;
        object_method(view, gensym("getcomponent"), &c);
        return c;
    }
    static juce::Component* window_component(object* wind)
    {
        juce::ComponentPeer* peer = nullptr;
        object_method(wind, gensym("getcomponentpeer"), &peer);
        return peer ? &peer->getComponent() : nullptr;
    }
    void show_in(object* wind, Window parent)
    {
        // The parent has to be known before "vis" puts the window on screen.
        object_attr_setobj(wind, gensym("nativehandle"), reinterpret_cast<void*>(parent));
        object_method(wind, gensym("vis"));
        XSync(display_, False);
    }
    juce::Point<int> position_in_host(object* wind)
    {
        // The window's origin is translated into host coordinates. Without a system window the
        // result stays (-1, -1), which matches no expected position.
        const auto w = reinterpret_cast<Window>(object_method(wind, gensym("getsyswind")));
        int x = -1;
        int y = -1;
        Window child = 0;
        XSync(display_, False);
        if (w)
            XTranslateCoordinates(display_, w, host_, 0, 0, &x, &y, &child);
        return {x, y};
    }

    Display* display_ = nullptr;
    Window host_ = 0;
    object* patcher_ = nullptr;
};

TEST_F(DeviceWindowInProgram, APatcherViewShowsThroughItsDeviceWindow)
{
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "child window");
        object* v = view(embedded);
        ASSERT_NE(v, nullptr);
        object* wind = nullptr;
        object_method(v, gensym("getholder"), &wind);
        ASSERT_NE(wind, nullptr);
        EXPECT_EQ(object_classname(wind), gensym("arvowind"));
        EXPECT_EQ(object_method(wind, gensym("getassoc")), v);

        show_in(wind, host_);
        // Two rectangles of x, y, width and height. As a child window the second counts from the
        // first: 100 + 20 and 50 + 10 give (120, 60), with width 200.
        const t_atom_long rects[8] = {100, 50, 400, 300, 20, 10, 200, 150};
        object_attr_setlong_array(wind, gensym("devicerects"), 8, const_cast<t_atom_long*>(rects));
        object_attr_setfloat(wind, gensym("scalefactor"), 2.0);
        EXPECT_EQ(object_attr_getfloat(v, gensym("zoomfactor")), 2.0);
        juce::Component* shown = window_component(wind);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(component_of(v), nullptr);
        EXPECT_EQ(component_of(v)->getParentComponent(), shown);
        if (embedded) {
            EXPECT_EQ(shown->getBounds().getWidth(), 400);
            // The embedded window takes the whole first rectangle, so the view starts at its
            // origin.
            EXPECT_EQ(component_of(v)->getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
        } else {
            EXPECT_EQ(position_in_host(wind), juce::Point<int>(120, 60));
            EXPECT_EQ(shown->getBounds().getWidth(), 200);
            // The view keeps its full 400 by 300 size and moves back by (20, 10), so the smaller
            // window shows the right part of it.
            EXPECT_EQ(component_of(v)->getBounds(), juce::Rectangle<int>(-20, -10, 400, 300));
        }
        // The view goes before the next pass makes another on the same patcher, and before
        // TearDown frees that patcher.
        object_free(v);
    }
}

}  // namespace
