// The device window object under Xvfb: its component laid over, or embedded into, a native X11
// window the test makes, placed by the device rectangles the host sends.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstddef>
#include <vector>

#include "devicewindow/arvowind.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/object.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/x11_window.h"
#include "toolkit/support/gui_window.h"
#include "app/input_support.h"
#include "support/eventually.h"

namespace {

// Turns a function of whatever signature into the generic pointer that class_new and
// class_addmethod take. It keeps no record of the real signature, so whoever calls the method must
// know it.
template <class R, class... A>
method as_method(R (*f)(A...))
{
    // Goes through void (*)() because GCC's warning about casts between function types lets that
    // type pass in both directions.
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A stand-in for the patcher view: its component, its window rectangle and zoom, and what it
// was told.
struct t_fakeview {
    // The header has to stay first: the kernel then reads a pointer to the view as a pointer to
    // its object.
    object ob;
    void* obex;
    juce::Component* component;
    // Number of values held in windowrect. The array attribute set up in make_view_class is given
    // the offsets of both fields.
    t_atom_long rectcount;
    double windowrect[4];
    double zoomfactor;
    // Held by pointer because object_alloc runs no C++ constructors: view_new creates the vector
    // and view_free deletes it.
    std::vector<t_atom_long>* activations;
    void* eventcontext;
};

// Set by make_view_class and read by view_new, so the class must be registered before the first
// view is made.
kivclass* s_view_class = nullptr;

// The component is handed out through the pointer argument and stays owned by the view, which
// deletes it in view_free.
void view_getcomponent(t_fakeview* x, juce::Component** c)
{
    *c = x->component;
}

// Keeps the states in the order they arrive, so a test can check the sequence as well as the
// values.
void view_activate(t_fakeview* x, t_atom_long state)
{
    x->activations->push_back(state);
}

void view_seteventcontextparam(t_fakeview* x, void* wind)
{
    x->eventcontext = wind;
}

void* view_new(symbol*, t_atom_long, atom*)
{
    auto* x = static_cast<t_fakeview*>(object_alloc(s_view_class));
    x->component = new juce::Component;
    // A JUCE component does not take the keyboard for itself unless it asks to; the focus test
    // relies on it.
    x->component->setWantsKeyboardFocus(true);
    x->activations = new std::vector<t_atom_long>;
    x->zoomfactor = 1.0;
    // The unique name lets several views be registered side by side, as the iteration test needs.
    return object_register(gensym("nobox"), symbol_unique(), x);
}

void view_free(t_fakeview* x)
{
    // The component may still sit in a device window at this point; JUCE takes a component out of
    // its parent when it is destroyed.
    delete x->component;
    delete x->activations;
}

void make_view_class()
{
    kivclass* c = class_new("testdeviceview", as_method(&view_new), as_method(&view_free), sizeof(t_fakeview),
                            nullptr, atomtype_gimme, 0);
    class_obexoffset_set(c, offsetof(t_fakeview, obex));
    // These three are typed atomtype_cant because they take raw C pointers or plain integers
    // instead of atoms.
    class_addmethod(c, as_method(&view_getcomponent), "getcomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_activate), "activate", atomtype_cant, 0);
    class_addmethod(c, as_method(&view_seteventcontextparam), "seteventcontextparam", atomtype_cant, 0);
    class_addattr(c, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, nullptr, nullptr,
                                           offsetof(t_fakeview, rectcount), offsetof(t_fakeview, windowrect)));
    class_addattr(c, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(t_fakeview, zoomfactor)));
    class_register(gensym("nobox"), c);
    s_view_class = c;
}

class DeviceWindow : public ::testing::Test {
protected:
    // One kernel for the program's cases, as in the program.
    static void SetUpTestSuite()
    {
        // The kernel comes first, since registering either class needs its symbols and class
        // tables.
        ASSERT_EQ(kiv_core_init(0), 0);
        make_view_class();
        arvowind_initclass();
    }
    static void TearDownTestSuite() { kiv_core_deinit(); }
    void SetUp() override
    {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        host_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 700, 500, 0, 0, 0xffffff);
        XMapWindow(display_, host_);
        // Waits until the server has the host window. The toolkit uses a connection of its own,
        // which could otherwise name a window the server does not know yet.
        XSync(display_, False);
    }
    void TearDown() override
    {
        // made_ runs from newest to oldest, so a device window is freed before the view it was
        // made for.
        for (void* o : made_)
            object_free(o);
        if (!display_)
            return;
        // A test that destroys the host itself sets host_ to 0, which keeps it from being
        // destroyed twice here.
        if (host_)
            XDestroyWindow(display_, host_);
        XCloseDisplay(display_);
    }

    // Makes a view that TearDown frees. With no rectangle given, the windowrect attribute is left
    // unset.
    t_fakeview* view(std::vector<double> windowrect = {})
    {
        auto* v = static_cast<t_fakeview*>(object_new_list(gensym("nobox"), gensym("testdeviceview"), 0, nullptr));
        if (!windowrect.empty())
            object_attr_setdouble_array(v, gensym("windowrect"), 4, windowrect.data());
        made_.insert(made_.begin(), v);
        return v;
    }
    // Makes the device window from two atoms, the view and the embedded flag. TearDown frees it,
    // so a test must not free it as well.
    void* window(t_fakeview* assoc, bool embedded)
    {
        atom a[2];
        atom_setobj(&a[0], assoc);
        atom_setlong(&a[1], embedded);
        void* w = object_new_typed(gensym("nobox"), gensym("arvowind"), 2, a);
        if (w)
            made_.insert(made_.begin(), w);
        return w;
    }
    static juce::Rectangle<int> rect_of(void* w)
    {
        // Starts at -1 so that an entry getrect leaves unwritten shows up in the comparison.
        double r[4] = {-1, -1, -1, -1};
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("getrect"), r)), -1);
        return {int(r[0]), int(r[1]), int(r[2]), int(r[3])};
    }
    static juce::Component* component_of(void* w)
    {
        // Stays null when the window has no peer to report, and the caller then gets a null
        // component.
        juce::ComponentPeer* peer = nullptr;
        object_method(w, gensym("getcomponentpeer"), &peer);
        return peer ? &peer->getComponent() : nullptr;
    }
    void set_rects(void* w, std::vector<t_atom_long> values)
    {
        object_attr_setlong_array(w, gensym("devicerects"), t_atom_long(values.size()), values.data());
    }
    void show_in(void* w, Window parent)
    {
        // The handle goes in before vis, so that the window knows its parent when it is shown. An
        // X11 window is a number, carried here in a pointer; 0 stands for no parent.
        object_attr_setobj(w, gensym("nativehandle"), reinterpret_cast<void*>(parent));
        object_method(w, gensym("vis"));
    }
    // Asks the server for the direct parent. XQueryTree also allocates a list of children, which
    // the caller has to free.
    Window parent_of(Window w)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, w, &root, &parent, &children, &count);
        if (children)
            XFree(children);
        return parent;
    }

    Display* display_ = nullptr;
    Window host_ = 0;
    std::vector<void*> made_;
};

// Three ways of giving no view: no argument at all, an integer in its place, and a null object.
// Each must yield null instead of a half-made window.
TEST_F(DeviceWindow, CreationNeedsAPatcherView)
{
    atom a;
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("arvowind"), 0, nullptr), nullptr);
    atom_setlong(&a, 1);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("arvowind"), 1, &a), nullptr);
    atom_setobj(&a, nullptr);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("arvowind"), 1, &a), nullptr);
}

TEST_F(DeviceWindow, ChildWindowShowsTheVisiblePartOfTheDevice)
{
    EXPECT_EQ(rect_of(window(view({30, 40, 320, 240}), false)), juce::Rectangle<int>(30, 40, 320, 240));
    t_fakeview* v = view({0, 0, 500, 400});
    void* w = window(v, false);
    // The window rectangle's size, at the default position, until device rectangles arrive.
    EXPECT_EQ(rect_of(w), juce::Rectangle<int>(0, 0, 500, 400));
    EXPECT_EQ(object_method(w, gensym("getassoc")), v);
    EXPECT_EQ(object_method(w, gensym("getwind")), w);
    EXPECT_EQ(object_method(w, gensym("getsyswind")), nullptr);

    show_in(w, host_);
    const auto peer_window = reinterpret_cast<Window>(object_method(w, gensym("getsyswind")));
    ASSERT_NE(peer_window, 0u);
    // A window that is not embedded is tied to the host as a transient; it does not become its X11
    // child.
    EXPECT_EQ(kiv_x11_get_transient_for(display_, peer_window), host_);
    EXPECT_EQ(v->component->getParentComponent(), component_of(w));
    EXPECT_EQ(v->eventcontext, w);

    // The first four values place the whole device, the last four its visible part within it. The
    // window lands at 100 + 20, 50 + 10 with size 200 by 150, and the view is shifted by -20, -10
    // so that this part shows through.
    set_rects(w, {100, 50, 400, 300, 20, 10, 200, 150});
    EXPECT_EQ(rect_of(w), juce::Rectangle<int>(120, 60, 200, 150));
    EXPECT_EQ(v->component->getBounds(), juce::Rectangle<int>(-20, -10, 400, 300));
    EXPECT_EQ(v->zoomfactor, 1.0);
    object_attr_setfloat(w, gensym("scalefactor"), 2.0);
    EXPECT_EQ(v->zoomfactor, 2.0);
    // Fewer than eight values leave the layout as it was.
    set_rects(w, {0, 0, 10, 10});
    EXPECT_EQ(rect_of(w), juce::Rectangle<int>(120, 60, 200, 150));

    // The rounded canvas point, in screen coordinates.
    t_atom_long sx = 0;
    t_atom_long sy = 0;
    // The method takes doubles by value, which must be passed with its true signature, so it is
    // looked up and cast instead of going through object_method.
    auto canvastoscreen = reinterpret_cast<void (*)(void*, double, double, t_atom_long*, t_atom_long*)>(
        reinterpret_cast<void (*)()>(object_getmethod(w, gensym("canvastoscreen"))));
    ASSERT_NE(canvastoscreen, nullptr);
    // 10.4 rounds to 10 and 20.6 to 21, counted from the corner of the window's own component.
    // Neither the view's offset nor the zoom of 2 enters the result.
    canvastoscreen(w, 10.4, 20.6, &sx, &sy);
    const auto origin = component_of(w)->getScreenPosition();
    EXPECT_EQ(sx, origin.x + 10);
    EXPECT_EQ(sy, origin.y + 21);

    object_method(w, gensym("invis"));
    EXPECT_EQ(object_method(w, gensym("getsyswind")), nullptr);
    // Hiding detaches the component without deleting it, as the view still owns it.
    EXPECT_EQ(v->component->getParentComponent(), nullptr);
}

// The device rectangles are in the host window's coordinates: a host away from the screen's
// corner carries its child window along.
TEST_F(DeviceWindow, ChildWindowIsPlacedInTheHostsCoordinates)
{
    XMoveWindow(display_, host_, 150, 100);
    XSync(display_, False);
    t_fakeview* v = view({0, 0, 500, 400});
    void* w = window(v, false);
    show_in(w, host_);
    set_rects(w, {100, 50, 400, 300, 20, 10, 200, 150});
    // The result is in screen coordinates: host 150, 100 plus device 100, 50 plus visible part 20,
    // 10 gives 270, 160.
    EXPECT_EQ(rect_of(w), juce::Rectangle<int>(270, 160, 200, 150));
    const auto peer_window = reinterpret_cast<Window>(object_method(w, gensym("getsyswind")));
    ASSERT_NE(peer_window, 0u);
    XSync(display_, False);
    int x = 0;
    int y = 0;
    Window child = 0;
    // Checks the same placement from the server's side: the window's corner as seen from the host,
    // with the host's own position taken out.
    ASSERT_TRUE(XTranslateCoordinates(display_, peer_window, host_, 0, 0, &x, &y, &child));
    EXPECT_EQ(juce::Point<int>(x, y), juce::Point<int>(120, 60));
    EXPECT_EQ(v->component->getBounds(), juce::Rectangle<int>(-20, -10, 400, 300));
    // The device moved by 10 over the host: its child window follows by 10, the view stays put
    // inside it.
    set_rects(w, {110, 60, 400, 300, 20, 10, 200, 150});
    const auto at = [&] {
        XSync(display_, False);
        XTranslateCoordinates(display_, peer_window, host_, 0, 0, &x, &y, &child);
        return juce::Point<int>(x, y);
    };
    // The move reaches the server through the toolkit's connection at its own time, so the
    // position is asked for again until it reads 110 + 20, 60 + 10.
    EXPECT_TRUE(kiv::test::eventually([&] { return at() == juce::Point<int>(130, 70); })) << at().toString();
    EXPECT_EQ(v->component->getBounds(), juce::Rectangle<int>(-20, -10, 400, 300));
    // Hidden, it has no window over the host any more.
    object_method(w, gensym("invis"));
    EXPECT_EQ(object_method(w, gensym("getsyswind")), nullptr);
}

// The patcher view freed under a shown window, and a host window destroyed under an embedded
// one: the window object keeps working and frees cleanly.
TEST_F(DeviceWindow, OutlivesItsViewAndItsNativeParent)
{
    // Made without the helper view(), which would put it in made_ and have TearDown free it a
    // second time.
    auto* v = static_cast<t_fakeview*>(object_new_list(gensym("nobox"), gensym("testdeviceview"), 0, nullptr));
    void* w = window(v, false);
    show_in(w, host_);
    set_rects(w, {0, 0, 300, 200, 0, 0, 300, 200});
    object_free(v);
    EXPECT_EQ(object_method(w, gensym("getassoc")), nullptr);
    // From here on the window has no view: layout, zoom, hiding, showing and closing must all cope
    // with that.
    set_rects(w, {0, 0, 400, 300, 0, 0, 400, 300});
    object_attr_setfloat(w, gensym("scalefactor"), 2.0);
    object_method(w, gensym("invis"));
    show_in(w, host_);
    object_method(w, gensym("close"));
    object_method(w, gensym("unselectdevice"));

    void* embedded = window(view(), true);
    show_in(embedded, host_);
    ASSERT_NE(object_method(embedded, gensym("getsyswind")), nullptr);
    XDestroyWindow(display_, host_);
    host_ = 0;
    // The toolkit has had the destruction of its window's parent.
    ASSERT_TRUE(kiv::test::handle_sent_events(display_));
    // The X server destroys child windows along with their parent, so the window being hidden here
    // is already gone on the server.
    object_method(embedded, gensym("invis"));
}

TEST_F(DeviceWindow, EmbeddedViewSitsInTheNativeParent)
{
    t_fakeview* v = view();
    void* w = window(v, true);
    show_in(w, host_);
    const auto peer_window = reinterpret_cast<Window>(object_method(w, gensym("getsyswind")));
    ASSERT_NE(peer_window, 0u);
    EXPECT_EQ(parent_of(peer_window), host_);
    set_rects(w, {100, 50, 400, 300, 20, 10, 200, 150});
    // Embedded, the window takes the full device size of 400 by 300 and the view sits at its
    // origin; the visible part is left to the native parent.
    EXPECT_EQ(rect_of(w).getWidth(), 400);
    EXPECT_EQ(rect_of(w).getHeight(), 300);
    EXPECT_EQ(v->component->getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    // Shown with no native parent, it leaves the one it had; the view stays its child.
    show_in(w, 0);
    EXPECT_EQ(object_method(w, gensym("getsyswind")), nullptr);
    EXPECT_NE(v->component->getParentComponent(), nullptr);
}

TEST_F(DeviceWindow, FocusInAndOutOfTheDeviceActivatesTheView)
{
    t_fakeview* v = view();
    void* w = window(v, false);
    set_rects(w, {0, 0, 300, 200, 0, 0, 300, 200});
    show_in(w, host_);
    v->component->grabKeyboardFocus();
    v->component->giveAwayKeyboardFocus();
    // The view is told -1 when its component gains the keyboard and 0 when it gives it up.
    EXPECT_EQ(*v->activations, (std::vector<t_atom_long>{-1, 0}));
    // Unselecting the device hands the keyboard to the host's window.
    v->component->grabKeyboardFocus();
    object_method(w, gensym("unselectdevice"));
    // The toolkit asks the server through a connection of its own: wait until the server has it.
    Window focus = 0;
    // focus is declared outside the lambda so that the last window seen is still there for the
    // check below, even after a timeout.
    kiv::toolkit::test::run_until([&] {
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus == host_;
    });
    EXPECT_EQ(focus, host_);
}

// A non-zero answer ends the walk; this one gives it at the second view, which leaves the third
// unvisited.
long visit(void* assoc, void* data, void*)
{
    auto* seen = static_cast<std::vector<void*>*>(data);
    seen->push_back(assoc);
    return seen->size() == 2 ? 1 : 0;
}

TEST_F(DeviceWindow, IterateStopsAtTheFirstNonZeroAnswer)
{
    std::vector<t_fakeview*> views = {view(), view(), view()};
    std::vector<void*> windows;
    for (t_fakeview* v : views)
        windows.push_back(window(v, true));
    std::vector<void*> seen;
    // Sent to the last window, yet the walk starts with the first: it covers the device windows in
    // creation order, whichever one is asked.
    object_method(windows[2], gensym("iterate"), reinterpret_cast<void*>(&visit), &seen);
    EXPECT_EQ(seen, (std::vector<void*>{views[0], views[1]}));
    // visit stops when the size is exactly 2. With the two old entries left in, the size would go
    // to 3 and beyond and the walk would never be cut short.
    seen.clear();
    arvowind_iterate(&visit, &seen);
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
