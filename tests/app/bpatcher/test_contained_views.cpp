// The views shown inside bpatcher boxes of a view of the program: the box's sizes when the view
// is shown and hidden, drag-scrolling, zoom, the attributes that follow one another, the
// attributes kept until the record exists, and the holder's hit test and outline.
#include <gtest/gtest.h>

#include <string>

#include "bpatcher_support.h"
#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jhittest.h"
#include "kiv/jsnapping.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/obex.h"

namespace {

using kiv::patcherview::PatcherComponent;
using kiv::test::BpatcherView;
using kiv::test::bpatcher_box;
using kiv::test::patcher_of_boxes;
using kiv::test::printing_patcher;

class ContainedView : public BpatcherView {
protected:
    void SetUp() override
    {
        BpatcherView::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        write("inner.kivpat", printing_patcher("inner"));
        write("outer.kivpat",
              patcher_of_boxes(bpatcher_box("obj-1", 20, 20, 220, 140, R"("name" : "inner.kivpat",)")));
        open("outer.kivpat");
        ASSERT_FALSE(HasFatalFailure());
        b = at(20);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->haspatcher);
    }
    object* box() { return reinterpret_cast<object*>(b); }
    t_rect rect()
    {
        t_rect r{};
        jbox_get_patching_rect(box(), &r);
        return r;
    }
    void set_offset(double x, double y)
    {
        const double o[2] = {x, y};
        object_attr_setdouble_array(box(), gensym("offset"), 2, o);
    }
    std::pair<double, double> offset()
    {
        double o[2] = {0, 0};
        object_attr_getdouble_array(box(), gensym("offset"), 2, o);
        return {o[0], o[1]};
    }

    t_jbpatcher* b = nullptr;
};

void answer_default_size(object*, double* view, double* presentation)
{
    view[0] = 90, view[1] = 70;
    presentation[0] = 80, presentation[1] = 60;
}

TEST_F(ContainedView, HidingAndShowingMoveTheBoxBetweenItsTwoSizes)
{
    // Hidden without a known earlier size: the width stays and the height goes to 0, which the
    // size rules of a shown patcher raise to the least height of every box.
    object_attr_setlong(box(), gensym("viewvisibility"), 0);
    EXPECT_EQ(rect().width, 220);
    EXPECT_EQ(rect().height, 10);
    t_rect r = rect();
    r.width = 100, r.height = 30;
    jbox_set_patching_rect(box(), &r);
    // Shown again: the size it had when last shown; hidden again: the size it had when hidden.
    object_attr_setlong(box(), gensym("viewvisibility"), 1);
    EXPECT_EQ(rect().width, 220);
    EXPECT_EQ(rect().height, 140);
    object_attr_setlong(box(), gensym("viewvisibility"), 0);
    EXPECT_EQ(rect().width, 100);
    EXPECT_EQ(rect().height, 30);
    // Shown the first time after the sizes are forgotten: the object's default size.
    object_addmethod(b->box.b_firstin, kiv::objects::as_method(&answer_default_size), "boxview_getdefaultsize",
                     atomtype_cant, 0);
    object_method(box(), gensym("clearsizecache"));
    object_attr_setlong(box(), gensym("viewvisibility"), 1);
    EXPECT_EQ(rect().width, 90);
    EXPECT_EQ(rect().height, 70);
    EXPECT_EQ(rect().x, 20);
}

TEST_F(ContainedView, CommandShiftDragScrollsUnlockedAndLockedOnlyWithLockedDragScroll)
{
    constexpr t_atom_long command = 1, shift = 2;
    struct Case {
        const char* name;
        bool locked;
        bool lockedDragScroll;
        t_atom_long modifiers;
        bool scrolls;
    };
    const Case cases[] = {
        {"unlocked", false, false, command | shift, true},
        {"unlocked, shift alone", false, false, shift, false},
        {"unlocked, command alone", false, false, command, false},
        {"locked", true, false, command | shift, false},
        {"locked with lockeddragscroll", true, true, command | shift, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object_attr_setlong(v(), gensym("locked"), c.locked);
        object_attr_setlong(box(), gensym("lockeddragscroll"), c.lockedDragScroll);
        set_offset(0, 0);
        jboxview_mousedown(&b->box, v(), t_pt{10, 10}, c.modifiers);
        jboxview_mousedrag(&b->box, v(), t_pt{25, 17}, c.modifiers);
        jboxview_mouseup(&b->box, v(), t_pt{25, 17}, c.modifiers);
        const auto o = offset();
        EXPECT_EQ(o.first, c.scrolls ? 15 : 0);
        EXPECT_EQ(o.second, c.scrolls ? 7 : 0);
    }
}

TEST_F(ContainedView, TheContainedViewFollowsTheZoomAndKeepsItsOffset)
{
    object* inner = jboxview_find_containedview(&b->box, v());
    ASSERT_NE(inner, nullptr);
    set_offset(-30, -12);
    object_attr_setfloat(v(), gensym("zoomfactor"), 2.0);
    EXPECT_EQ(object_attr_getfloat(inner, gensym("zoomfactor")), 2.0);
    EXPECT_EQ(offset(), std::make_pair(-30.0, -12.0));
    // The contents are still scrolled by the offset: the canvas point at the view's corner.
    PatcherComponent* pc = shown(b);
    ASSERT_NE(pc, nullptr);
    const auto corner = pc->componentPositionToCanvas(pc, 0, 0);
    EXPECT_NEAR(corner.x, 30, 1);
    EXPECT_NEAR(corner.y, 12, 1);
}

TEST_F(ContainedView, AttributesThatFollowOneAnother)
{
    // "bgcolor" is editable only with "bgmode" 2.
    for (t_atom_long mode : {0, 1, 2, 0}) {
        SCOPED_TRACE(mode);
        object_attr_setlong(box(), gensym("bgmode"), mode);
        EXPECT_EQ(object_attr_getdisabled(box(), gensym("bgcolor")), mode == 2 ? 0 : 1);
    }
    // "lockedsize" is the box's "nogrow".
    for (t_atom_long on : {1, 0}) {
        object_attr_setlong(box(), gensym("lockedsize"), on);
        EXPECT_EQ(b->box.b_nogrow, on);
        EXPECT_EQ(object_attr_getlong(box(), gensym("lockedsize")), on);
    }
}

// The background of the embedded patcher by the box's "bgmode": in the view inside the box only.
TEST_F(ContainedView, TheBackgroundModeColoursTheViewInsideTheBox)
{
    auto* inner = reinterpret_cast<t_jpatcher*>(b->patcher);
    ASSERT_NE(inner, nullptr);
    const t_jrgba blue{0, 0, 1, 1}, red{1, 0, 0, 1};
    jpatcher_set_bgcolor(reinterpret_cast<object*>(inner), const_cast<t_jrgba*>(&blue));
    object_attr_setcolor(box(), gensym("bgcolor"), &red);
    EXPECT_EQ(object_attr_getlong(box(), gensym("bgmode")), 0);  // a bpatcher's default
    PatcherComponent* pc = shown(b);
    ASSERT_NE(pc, nullptr);
    struct Case {
        t_atom_long mode;
        t_jrgba expected;
    };
    const Case cases[] = {{0, {0, 0, 1, 0}}, {1, blue}, {2, red}, {0, {0, 0, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        object_attr_setlong(box(), gensym("bgmode"), c.mode);
        t_jrgba got = blue;
        ASSERT_EQ(jpatcher_bgcolor_override(inner, &got), 0);
        EXPECT_EQ(got.red, c.expected.red);
        EXPECT_EQ(got.blue, c.expected.blue);
        EXPECT_EQ(got.alpha, c.expected.alpha);
        // The canvas inside the box, away from the inner boxes.
        juce::Component& canvas = pc->getCanvas();
        const juce::Colour pixel = canvas.createComponentSnapshot(canvas.getLocalBounds()).getPixelAt(200, 120);
        EXPECT_EQ(pixel.getAlpha(), c.expected.alpha ? 255 : 0);
        if (c.expected.alpha) {
            EXPECT_EQ(pixel.getRed(), c.expected.red ? 255 : 0);
            EXPECT_EQ(pixel.getBlue(), c.expected.blue ? 255 : 0);
        }
    }
    // Not shown in the box, or not in a box at all: the colour stays.
    object_attr_setlong(box(), gensym("viewvisibility"), 0);
    t_jrgba kept = blue;
    jpatcher_bgcolor_override(inner, &kept);
    EXPECT_EQ(kept.alpha, 1);
    object_attr_setlong(box(), gensym("viewvisibility"), 1);
    jpatcher_bgcolor_override(patcher, &kept);
    EXPECT_EQ(kept.alpha, 1);
    EXPECT_EQ(jpatcher_bgcolor_override(nullptr, &kept), -1);
}

TEST_F(ContainedView, CachedAttributesAreAppliedOnceAndSavedAsTheyWere)
{
    t_dictionary* saved = dictionary_new();
    dictionary_appendlong(saved, gensym("clickthrough"), 1);
    dictionary_appendlong(saved, gensym("border"), 1);
    dictionary_appendlong(saved, gensym("bgmode"), 2);
    atom offset_atoms[2];
    atom_setfloat(offset_atoms, 12.5);
    atom_setfloat(offset_atoms + 1, -4);
    dictionary_appendatoms(saved, gensym("offset"), 2, offset_atoms);
    dictionary_appendlong(saved, gensym("unrelated"), 7);
    jboxview_cachejboxviewattributes(&b->box, saved);
    object_free(saved);
    void* cache = nullptr;
    ASSERT_EQ(object_obex_lookup(box(), gensym("cached_jboxview_attributes"), &cache), 0);
    EXPECT_FALSE(dictionary_hasentry(static_cast<t_dictionary*>(cache), gensym("unrelated")));
    jboxview_restorejboxviewattributes(&b->box);
    EXPECT_NE(object_obex_lookup(box(), gensym("cached_jboxview_attributes"), &cache), 0);
    EXPECT_EQ(object_attr_getlong(box(), gensym("clickthrough")), 1);
    EXPECT_EQ(object_attr_getlong(box(), gensym("border")), 1);
    EXPECT_EQ(object_attr_getlong(box(), gensym("bgmode")), 2);
    EXPECT_EQ(offset(), std::make_pair(12.5, -4.0));
    // Written back, each flag is one value and the offset two.
    t_dictionary* out = dictionary_new();
    jboxview_dictionary_appendattributes(&b->box, out);
    for (const char* name : {"viewvisibility", "clickthrough", "lockeddragscroll", "enablehscroll", "enablevscroll",
                             "lockedsize", "bgmode", "border", "offset"}) {
        SCOPED_TRACE(name);
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(dictionary_getatoms(out, gensym(name), &ac, &av), 0);
        EXPECT_EQ(ac, std::string(name) == "offset" ? 2 : 1);
        EXPECT_FALSE(dictionary_entryisatomarray(out, gensym(name)) && ac == 1);
        if (ac == 1) {
            EXPECT_EQ(atom_gettype(av), atomtype_long);
        }
    }
    object_free(out);
}

// Points in the holder's own pixels, at zoom 1: the inner "loadbang" box sits at (10, 10).
TEST_F(ContainedView, ALockedClickThroughHolderLetsEmptySpotsFallThrough)
{
    auto* h = holder(b);
    ASSERT_NE(h, nullptr);
    const int m = h->getMarginForScreen();
    const juce::Point<int> onInnerBox{m + 20, m + 20};
    const juce::Point<int> empty{m + 200, m + 120};
    object_attr_setlong(v(), gensym("locked"), 1);
    object_attr_setlong(box(), gensym("clickthrough"), 1);
    EXPECT_TRUE(h->hitTest(onInnerBox.x, onInnerBox.y));
    EXPECT_FALSE(h->hitTest(empty.x, empty.y));
    // Without click-through the holder keeps the empty spot.
    object_attr_setlong(box(), gensym("clickthrough"), 0);
    EXPECT_TRUE(h->hitTest(empty.x, empty.y));
    // Command and Shift with "lockeddragscroll": the holder takes even an empty spot of a
    // click-through view, and the inner patcher component refuses the press.
    object_attr_setlong(box(), gensym("clickthrough"), 1);
    object_attr_setlong(box(), gensym("lockeddragscroll"), 1);
    const auto before = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers =
        juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(h->hitTest(empty.x, empty.y));
    EXPECT_EQ(h->getComponentAt(onInnerBox), h);
    object_attr_setlong(box(), gensym("lockeddragscroll"), 0);
    EXPECT_FALSE(h->hitTest(empty.x, empty.y));
    EXPECT_TRUE(h->hitTest(onInnerBox.x, onInnerBox.y));
    EXPECT_NE(h->getComponentAt(onInnerBox), h);
    juce::ModifierKeys::currentModifiers = before;
}

TEST_F(ContainedView, AnUnlockedHolderWithoutBorderIsOutlinedInLightBlue)
{
    auto* h = holder(b);
    ASSERT_NE(h, nullptr);
    const int m = h->getMarginForScreen();
    const juce::Colour lightBlue(173, 216, 230);
    struct Case {
        const char* name;
        bool locked;
        bool border;
        juce::Colour edge;
        bool expectEdge;
    };
    const Case cases[] = {
        {"unlocked", false, false, lightBlue, true},
        {"locked", true, false, lightBlue, false},
        {"border", true, true, juce::Colours::black, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object_attr_setlong(v(), gensym("locked"), c.locked);
        object_attr_setlong(box(), gensym("border"), c.border);
        const juce::Image image = h->createComponentSnapshot(h->getLocalBounds());
        const juce::Colour pixel = image.getPixelAt(m, h->getHeight() / 2);
        EXPECT_EQ((pixel.getARGB() & 0xFFFFFFu) == (c.edge.getARGB() & 0xFFFFFFu), c.expectEdge) << pixel.toDisplayString(true);
    }
}

}  // namespace
