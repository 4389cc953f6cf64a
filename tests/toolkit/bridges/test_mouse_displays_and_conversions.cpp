// Cursors over a view's canvas and boxes, the displays, the keys held on the X server, and the
// conversions of box fonts, edit commands and string maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/jcolor.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jbridges.h"
#include "kiv/juce_bridges.h"
#include "kiv/object.h"
#include "support/gui_window.h"
#include "support/toolkit_kernel.h"
#include "support/xtest_input.h"

namespace {

using kiv::objects::as_method;

// A patcher view as far as cursors go: its canvas, and one component per box.
struct t_fakeview {
    // As in the other structs here, the object header comes first so that the kernel can address
    // the whole struct through it.
    object ob;
    juce::Component* canvas;
    object* box;
    juce::Component* box_component;
};

void fakeview_canvas(t_fakeview* x, juce::Component** out)
{
    *out = x->canvas;
}

// Gives a component for the one box this view knows and null for any other object.
void fakeview_boxcomponent(t_fakeview* x, object* box, juce::Component** out)
{
    *out = box == x->box ? x->box_component : nullptr;
}

// A view that places its canvas at (100, 50) on the screen.
void placedview_canvastoscreen(t_fakeview*, double x, double y, t_atom_long* sx, t_atom_long* sy)
{
    *sx = static_cast<t_atom_long>(x) + 100;
    *sy = static_cast<t_atom_long>(y) + 50;
}

// A box as far as fonts and its rectangle go.
struct t_facebox {
    // The types of the fields below must agree with the attribute types registered for them in
    // SetUp, as the kernel reads and writes them by offset.
    object ob;
    char fontface;
    double rect[4];
    double color[4];
};

class Bridges : public kiv::toolkit::test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // The two view classes differ in what they answer. This one hands out components but
        // cannot place its canvas on the screen, while the next one does just the reverse. The
        // pointer test uses the pair to cover both outcomes.
        view_class = class_new("bridge_view", nullptr, nullptr, sizeof(t_fakeview), nullptr, 0);
        // The handlers take raw C pointers instead of atoms, so the methods are registered as
        // atomtype_cant, which keeps them from being called with typed messages.
        class_addmethod(view_class, as_method(&fakeview_canvas), "patchercontentcomponent", atomtype_cant, 0);
        class_addmethod(view_class, as_method(&fakeview_boxcomponent), "boxcomponent", atomtype_cant, 0);
        class_register(gensym("nobox"), view_class);
        placed_view_class = class_new("bridge_placedview", nullptr, nullptr, sizeof(t_fakeview), nullptr, 0);
        class_addmethod(placed_view_class, as_method(&placedview_canvastoscreen), "canvastoscreen", atomtype_cant, 0);
        class_register(gensym("nobox"), placed_view_class);
        box_class = class_new("bridge_box", nullptr, nullptr, sizeof(t_facebox), nullptr, 0);
        class_addattr(box_class, attr_offset_new("fontface", gensym("char"), 0, nullptr, nullptr,
                                                 offsetof(t_facebox, fontface)));
        // Four doubles starting at rect; the first two are the x and y that the pointer test adds
        // to a position inside the box.
        class_addattr(box_class, attr_offset_array_new("patching_rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                       offsetof(t_facebox, rect)));
        class_addattr(box_class, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                       offsetof(t_facebox, color)));
        class_register(gensym("nobox"), box_class);
    }

    kivclass* view_class = nullptr;
    kivclass* placed_view_class = nullptr;
    kivclass* box_class = nullptr;
};

TEST_F(Bridges, CursorNumbersOutsideTheTableShowTheArrow)
{
    juce::Component canvas;
    juce::Component box_component;
    auto* view = static_cast<t_fakeview*>(object_alloc(view_class));
    auto* box = static_cast<object*>(object_alloc(box_class));
    view->canvas = &canvas;
    view->box = box;
    view->box_component = &box_component;

    struct Case {
        long cursor;
        juce::MouseCursor::StandardCursorType shown;
    };
    // The table runs from 0 to 18. The number just past its end and the negative ones give the
    // normal arrow.
    const Case cases[] = {
        {0, juce::MouseCursor::NoCursor},
        {1, juce::MouseCursor::NormalCursor},
        {3, juce::MouseCursor::IBeamCursor},
        {18, juce::MouseCursor::BottomRightCornerResizeCursor},
        {19, juce::MouseCursor::NormalCursor},
        {-1, juce::MouseCursor::NormalCursor},
        {-2, juce::MouseCursor::NormalCursor},
    };
    for (const Case& c : cases) {
        // Starts each case from a cursor that no case expects, so that the arrow seen for 19 or -1
        // must have been set by the call.
        canvas.setMouseCursor(juce::MouseCursor::WaitCursor);
        jmouse_setcursor(&view->ob, nullptr, c.cursor);
        EXPECT_TRUE(canvas.getMouseCursor() == juce::MouseCursor(c.shown)) << c.cursor;
    }

    // With a box, the box's component in that view takes it, not the canvas.
    canvas.setMouseCursor(juce::MouseCursor::WaitCursor);
    jmouse_setcursor(&view->ob, box, 4);
    EXPECT_TRUE(box_component.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::CrosshairCursor));
    EXPECT_TRUE(canvas.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::WaitCursor));
    // Neither a view nor a box: nothing to set.
    jmouse_setcursor(nullptr, nullptr, 4);

    // A cursor drawn by the caller.
    t_jsurface* surface =
        jgraphics_image_surface_create_from_juce_image(juce::Image(juce::Image::ARGB, 32, 32, true));
    // The hot spot (16, 16) is the middle of the 32 by 32 image.
    jmouse_setcursor_surface(&view->ob, nullptr, surface, 16, 16);
    // There is no standard cursor to compare a drawn one with, so the checks are that the old
    // cursor is gone and that the arrow was not used in its place.
    EXPECT_FALSE(canvas.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::WaitCursor));
    EXPECT_FALSE(canvas.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::NormalCursor));
    jgraphics_surface_destroy(surface);

    object_free(box);
    // The view holds plain pointers to the two components on the stack, so it is freed before they
    // go out of scope.
    object_free(&view->ob);
}

TEST_F(Bridges, DisplaysOutOfRangeReadAsZerosAndScaleOne)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    ASSERT_EQ(jmonitor_getnumdisplays(), displays.size());
    ASSERT_GE(jmonitor_getnumdisplays(), 1);

    // One index below the range, one well above it, and the first one past the end.
    for (const long index : {-1L, 5L, static_cast<long>(displays.size())}) {
        EXPECT_EQ(jmonitor_getdisplayscalefactor(index), 1.0) << index;
        // Filled with nines so that the zeros below have to be written by the call; an untouched
        // rectangle would sum to 36.
        t_rect r{9, 9, 9, 9};
        jmonitor_getdisplayrect(0, index, &r);
        EXPECT_EQ(r.x + r.y + r.width + r.height, 0) << index;
    }
    t_rect whole{};
    t_rect user{};
    // A first argument of 0 asks for the whole area of the display, and 1 for the part left to
    // applications.
    jmonitor_getdisplayrect(0, 0, &whole);
    jmonitor_getdisplayrect(1, 0, &user);
    EXPECT_EQ(whole.width, displays[0].totalArea.getWidth());
    EXPECT_EQ(user.height, displays[0].userArea.getHeight());
    t_rect all{};
    jmonitor_getdisplayrect_foralldisplays(0, &all);
    // The rectangle around all displays contains the first one, so it can be wider but not
    // narrower.
    EXPECT_GE(all.width, whole.width);
    EXPECT_EQ(jmonitor_getdisplayscalefactor(0), displays[0].scale);
    // A point far outside every display, and beyond what an int can hold, takes the scale of the
    // first display.
    EXPECT_EQ(jmonitor_getdisplayscalefactor_forpoint(1e300, -1e300), jmonitor_getdisplayscalefactor(0));

    // Whole pixels, ties to even, at the desktop's scale (1 here).
    ASSERT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    // Rounding to the even neighbour takes 2.5 to 2 and -3.5 to -4; rounding halves away from zero
    // would give 3 for the first.
    const t_pt scaled = jmonitor_scale_pt(t_pt{2.5, -3.5});
    EXPECT_EQ(scaled.x, 2);
    EXPECT_EQ(scaled.y, -4);
    const t_pt unscaled = jmonitor_unscale_pt(t_pt{10.4, 0.5});
    EXPECT_EQ(unscaled.x, 10);
    EXPECT_EQ(unscaled.y, 0);
    // Physical pixels are the logical ones times the desktop's scale.
    juce::Desktop::getInstance().setGlobalScaleFactor(2.0f);
    // The point is rounded before the scale is applied, not after. 10.5 becomes 10, then 10 / 2 =
    // 5 and 10 * 2 = 20; scaling first would give 21 for the second. For the same reason 3 / 2
    // stays 1.5.
    const t_pt logical = jmonitor_scale_pt(t_pt{10.5, 3});
    const t_pt physical = jmonitor_unscale_pt(t_pt{10.5, 3});
    // The desktop is one object for the whole process, so its scale goes back to 1 before anything
    // is checked and later tests find it unchanged.
    juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    EXPECT_EQ(logical.x, 5);
    EXPECT_EQ(logical.y, 1.5);
    EXPECT_EQ(physical.x, 20);
    EXPECT_EQ(physical.y, 6);
}

TEST_F(Bridges, ThePointerGoesWhereItIsSent)
{
    int x = 0;
    int y = 0;
    // Asks for the position again until it matches or the wait ends. The last position read stays
    // in x and y, which the failure messages then print.
    const auto pointer_reaches = [&](int to_x, int to_y) {
        return kiv::toolkit::test::run_until([&] {
            jmouse_getposition_global(&x, &y);
            return x == to_x && y == to_y;
        });
    };
    jmouse_setposition_global(123, 77);
    EXPECT_TRUE(pointer_reaches(123, 77)) << x << "," << y;
    // Either output may be null.
    jmouse_getposition_global(nullptr, nullptr);

    auto* placed = static_cast<t_fakeview*>(object_alloc(placed_view_class));
    auto* unplaced = static_cast<t_fakeview*>(object_alloc(view_class));
    auto* box = static_cast<t_facebox*>(object_alloc(box_class));
    box->rect[0] = 30;
    box->rect[1] = 20;
    // An object of the view class has no patching_rect attribute, which makes it the object
    // without a rectangle in the cases below.
    auto* other = static_cast<object*>(object_alloc(view_class));

    // A canvas point of a view, and a point in a box of it, land where the view puts them.
    jmouse_setposition_view(&placed->ob, 10, 5);
    // The view adds its offset of (100, 50) to the canvas point (10, 5), which gives (110, 55).
    EXPECT_TRUE(pointer_reaches(110, 55)) << x << "," << y;
    jmouse_setposition_box(&placed->ob, &box->ob, 4, 3);
    // View offset, box corner and point in the box add up: 100 + 30 + 4 = 134 across and 50 + 20 +
    // 3 = 73 down.
    EXPECT_TRUE(pointer_reaches(134, 73)) << x << "," << y;

    // Nothing moves without a view, for a view that cannot place its canvas on the screen, or
    // for a box without a rectangle.
    struct Case {
        const char* what;
        // A std::function, because some of the moves capture local objects and one captures
        // nothing.
        std::function<void()> move;
    };
    const Case cases[] = {
        {"no view", [] { jmouse_setposition_view(nullptr, 5, 5); }},
        {"box, no view", [&] { jmouse_setposition_box(nullptr, &box->ob, 5, 5); }},
        {"unplaced view", [&] { jmouse_setposition_view(&unplaced->ob, 5, 5); }},
        {"box of an unplaced view", [&] { jmouse_setposition_box(&unplaced->ob, &box->ob, 5, 5); }},
        {"object without a rectangle", [&] { jmouse_setposition_box(&placed->ob, other, 5, 5); }},
        {"null box", [&] { jmouse_setposition_box(&placed->ob, nullptr, 5, 5); }},
    };
    for (const Case& c : cases) {
        jmouse_setposition_global(123, 77);
        // Stops the test if the pointer is not at its starting place, as a position read
        // afterwards would then say nothing about the move.
        ASSERT_TRUE(pointer_reaches(123, 77));
        c.move();
        // The position is asked of the server on the toolkit's connection, after any move it sent.
        jmouse_getposition_global(&x, &y);
        // None of the moves could end here by chance: even (5, 5) taken as a plain screen position
        // differs from (123, 77).
        EXPECT_EQ(x, 123) << c.what;
        EXPECT_EQ(y, 77) << c.what;
    }

    object_free(other);
    object_free(&box->ob);
    object_free(&unplaced->ob);
    object_free(&placed->ob);
}

TEST_F(Bridges, HeldKeysAsTheXServerHasThem)
{
    kiv::toolkit::test::TestDisplay display = kiv::toolkit::test::open_test_display();
    if (!display)
        GTEST_SKIP() << "needs an X display";
    Display* d = display.get();
    // The test needs a server with no modifier held and Caps Lock off, and checks that before
    // pressing anything.
    EXPECT_EQ(jkeyboard_getcurrentmodifiers(), 0);
    kiv::toolkit::test::set_key(d, XK_Shift_L, true);
    EXPECT_EQ(jkeyboard_getcurrentmodifiers(), 2);
    // Key state belongs to the X server and not to this program, so each key pressed is released
    // again.
    kiv::toolkit::test::set_key(d, XK_Shift_L, false);
    // Caps Lock stays on between its presses, and is never taken for auto-repeat.
    const auto tap_caps_lock = [d] {
        // The lock changes once per press and release together, so both are sent as one tap.
        kiv::toolkit::test::set_key(d, XK_Caps_Lock, true);
        kiv::toolkit::test::set_key(d, XK_Caps_Lock, false);
    };
    tap_caps_lock();
    // The reading comes after the key was released, so 256 stands for the lock being on, not for a
    // key being down. Auto-repeat would add 512.
    EXPECT_EQ(jkeyboard_getcurrentmodifiers(), 256);
    // The second tap also leaves the server unlocked for whatever runs next.
    tap_caps_lock();
    EXPECT_EQ(jkeyboard_getcurrentmodifiers(), 0);
}

TEST_F(Bridges, FontFacesGiveWeightAndSlant)
{
    auto* box = static_cast<t_facebox*>(object_alloc(box_class));
    struct Case {
        char face;
        long weight;
        long slant;
    };
    // The face is a pair of bits: 1 sets the weight and 2 the slant, so 3 sets both.
    const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
    for (const Case& c : cases) {
        box->fontface = c.face;
        // Starting at -1 shows that a plain face writes its zeros instead of leaving the outputs
        // alone.
        long weight = -1;
        long slant = -1;
        jbox_fontface_to_weight_slant(&box->ob, &weight, &slant);
        EXPECT_EQ(weight, c.weight) << int{c.face};
        EXPECT_EQ(slant, c.slant) << int{c.face};
    }
    // Both outputs may be null, and asking for the font of no box gives null.
    jbox_fontface_to_weight_slant(&box->ob, nullptr, nullptr);
    EXPECT_EQ(jbox_createfont(nullptr), nullptr);
    object_free(&box->ob);
}

TEST_F(Bridges, InterfaceColoursAreTruncatedToBytesAndTheSecondIsOptional)
{
    jcolor_initclass();
    // Each component is multiplied by 255 and cut off, not rounded: 0.5 gives 127.5 and so 127,
    // 0.999 gives 254.7 and so 254, and 0.3 gives 76.5 and so 76. Alpha is passed on as a float.
    const t_jrgba on{0.5, 0.999, 1.0, 0.25};
    const t_jrgba off{0.1, 0.2, 0.3, 1.0};
    jcolor_new(gensym("bridge_both"), &on, &off, 0, "both", "Test", nullptr);
    // An off colour is supplied here too, yet the flag must keep the second output from being
    // written.
    jcolor_new(gensym("bridge_one"), &on, &off, JCOLOR_FLAG_NOOFFCOLOR, "one", "Test", nullptr);
    // Values outside 0..1, as a colour file may hold them, end at the nearest limit.
    const t_jrgba over{1.2, -0.5, std::nan(""), 2.0};
    // 1.004 is the narrow case: times 255 it is just over 256, which would wrap to 0 in a byte if
    // it were not limited to 255 first. In the colour above, NaN ends at 0.
    const t_jrgba huge{1e12, -1e12, 1.004, -1.0};
    jcolor_new(gensym("bridge_outside"), &over, &huge, 0, "outside", "Test", nullptr);
    // A colour that no case produces, so an output that was left alone can be told from one that
    // was written.
    const juce::Colour untouched(1, 2, 3);
    // The casts and the float alpha select the Colour constructor that takes alpha from 0 to 1
    // instead of as a byte.
    const auto rgba = [](int r, int g, int b, float a) {
        return juce::Colour(static_cast<juce::uint8>(r), static_cast<juce::uint8>(g), static_cast<juce::uint8>(b), a);
    };
    struct Case {
        const char* name;
        juce::Colour first;
        juce::Colour second;
    };
    const Case cases[] = {
        {"bridge_both", rgba(127, 254, 255, 0.25f), rgba(25, 51, 76, 1.0f)},
        {"bridge_one", rgba(127, 254, 255, 0.25f), untouched},
        {"bridge_outside", rgba(255, 0, 0, 1.0f), rgba(255, 0, 255, 0.0f)},
        {"bridge_unknown", untouched, untouched},
    };
    for (const Case& c : cases) {
        juce::Colour first = untouched;
        juce::Colour second = untouched;
        jcolor_getjucecolors(gensym(c.name), first, second);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
    }
}

TEST_F(Bridges, AColourAttributeTakesTheFourValues)
{
    auto* box = static_cast<t_facebox*>(object_alloc(box_class));
    const t_jrgba c{0.1, 0.2, 0.3, 0.4};
    // The values go through the attribute into the struct's four doubles, in the order red, green,
    // blue, alpha.
    EXPECT_EQ(object_attr_setjrgba(&box->ob, gensym("color"), &c), 0);
    EXPECT_EQ(box->color[0], 0.1);
    EXPECT_EQ(box->color[3], 0.4);
    // No colour, no such attribute, no object: an error, nothing written.
    EXPECT_NE(object_attr_setjrgba(&box->ob, gensym("color"), nullptr), 0);
    EXPECT_NE(object_attr_setjrgba(&box->ob, gensym("nosuchcolor"), &c), 0);
    EXPECT_NE(object_attr_setjrgba(nullptr, gensym("color"), &c), 0);
    // Still the value from the successful call, so the failed ones changed nothing.
    EXPECT_EQ(box->color[0], 0.1);
    object_free(&box->ob);
}

TEST_F(Bridges, EditCommandsAndStringMaps)
{
    struct Case {
        const char* command;
        int id;
    };
    // Names match by exact case, so "Paste" gives 0 although "paste" has a command. "clear" has
    // none either.
    const Case cases[] = {{"cut", 4099}, {"copy", 4100},     {"paste", 4101},  {"selectall", 4102},
                          {"undo", 4104}, {"redo", 4105},    {"clear", 0},     {"Paste", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(jmenu_jucecommandid(gensym(c.command)), c.id) << c.command;
    EXPECT_EQ(jmenu_jucecommandid(nullptr), 0);

    // An empty map gives an empty table and not null, and the caller frees it like any other.
    t_hashtab* empty = hashtab_fromstringpair({});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(hashtab_getsize(empty), 0);
    object_free(empty);

    juce::StringPairArray pairs;
    pairs.set("b", "two");
    pairs.set("a", "one");
    t_hashtab* table = hashtab_fromstringpair(pairs);
    EXPECT_EQ(hashtab_getsize(table), 2);
    symbol* value = nullptr;
    // The lookup goes by key, so the order in which the pairs were set does not matter.
    ASSERT_EQ(hashtab_lookupsym(table, gensym("a"), &value), 0);
    EXPECT_STREQ(value->name, "one");
    ASSERT_EQ(hashtab_lookupsym(table, gensym("b"), &value), 0);
    EXPECT_STREQ(value->name, "two");
    // The values are symbols, kept as data: the table never frees them or sends them messages.
    EXPECT_EQ(hashtab_getkeyflags(table, gensym("a")) & HASHTAB_FLAG_DATA, HASHTAB_FLAG_DATA);
    EXPECT_EQ(hashtab_getkeyflags(table, gensym("b")) & HASHTAB_FLAG_DATA, HASHTAB_FLAG_DATA);
    object_free(table);
    // Looked up after the table is gone, to show that freeing the table left the symbol's text
    // intact.
    EXPECT_STREQ(gensym("two")->name, "two");
}

}  // namespace
