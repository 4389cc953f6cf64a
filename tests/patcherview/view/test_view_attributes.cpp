/*
 * Sets attributes of a patcher view by name and checks the returned code, the value read back and,
 * for some, the effect on the viewport or the owner. An accepted set answers 0 and a refused one
 * -1, and where a refusal is tested with a readable value, that value must have stayed as it was.
 * Views are built by the fixture on its patcher p, so what a view takes from the patcher is
 * compared with the same attribute read from p. Notifications are read from the events() journal.
 */
#include <cmath>

#include "support/view_doubles.h"

namespace kiv::test {
namespace {

using Attributes = ViewTest;

TEST_F(Attributes, LockedStoresOneForAnyNonzeroValueAndTellsTheClients)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    probe(v);
    struct Case {
        t_atom_long value;
        t_atom_long stored;
    };
    // The cases run on one view, so the last one sets 1 where -3 has already stored 1: a set that
    // changes nothing still sends its notification. Clearing the journal each time makes the check
    // demand exactly one event.
    for (Case c : {Case{5, 1}, Case{0, 0}, Case{-3, 1}, Case{1, 1}}) {
        events().clear();
        EXPECT_EQ(set(v, "locked", {num(c.value)}), 0);
        EXPECT_EQ(object_attr_getlong(v, sym("locked")), c.stored) << c.value;
        EXPECT_EQ(events(), std::vector<std::string>{"attr_modified locked"}) << c.value;
    }
}

TEST_F(Attributes, SettersOfFlagsTakeOnlyAnIntegerAtom)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    for (const char* name :
         {"enablehscroll", "enablevscroll", "hashorizscroll", "hasvertscroll", "inhibitosboundsconstraints"}) {
        SCOPED_TRACE(name);
        // Starting from 0 makes a wrongly accepted value visible: the symbol and the empty list
        // must leave 0 behind, and then 7 is stored as 1.
        ASSERT_EQ(set(v, name, {num(0)}), 0);
        EXPECT_EQ(set(v, name, {word("on")}), -1);
        EXPECT_EQ(set(v, name, {}), -1);
        EXPECT_EQ(object_attr_getlong(v, sym(name)), 0);
        EXPECT_EQ(set(v, name, {num(7)}), 0);
        EXPECT_EQ(object_attr_getlong(v, sym(name)), 1);
    }
}

TEST_F(Attributes, ScrollFlagsSetTheViewportsBarsAndDragScrolling)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    // The reference belongs to the view's component, so it is good for as long as v lives.
    auto& viewport = *v->component->getViewport();
    using Mode = juce::Viewport::ScrollOnDragMode;
    struct Case {
        t_atom_long h, vert;
        Mode drag;
    };
    // Dragging scrolls as soon as either bar is enabled and is off when both are 0. Each flag is
    // set under one name and read under its other one (enablehscroll and hashorizscroll,
    // hasvertscroll and enablevscroll), which shows that both names reach the same flag.
    for (Case c : {Case{0, 0, Mode::never}, Case{1, 0, Mode::all}, Case{0, 1, Mode::all}, Case{1, 1, Mode::all}}) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.vert);
        set(v, "enablehscroll", {num(c.h)});
        set(v, "hasvertscroll", {num(c.vert)});
        EXPECT_EQ(viewport.isHorizontalScrollBarShown(), c.h == 1);
        EXPECT_EQ(viewport.isVerticalScrollBarShown(), c.vert == 1);
        EXPECT_EQ(viewport.getScrollOnDragMode(), c.drag);
        EXPECT_EQ(object_attr_getlong(v, sym("hashorizscroll")), c.h);
        EXPECT_EQ(object_attr_getlong(v, sym("enablevscroll")), c.vert);
    }
}

TEST_F(Attributes, RectanglesNeedFourValues)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    for (const char* name : {"rect", "windowrect", "visiblecanvasrect"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(set(v, name, {num(1), num(2), num(3)}), -1);
        EXPECT_EQ(set(v, name, {}), -1);
    }
    // For this view nothing is clipped away, so the two rectangles agree.
    EXPECT_EQ(attr_numbers(v, "unclippedcanvasrect"), attr_numbers(v, "visiblecanvasrect"));
}

TEST_F(Attributes, TheBackgroundColourFollowsTheLockAndRefusesEverySet)
{
    set(p, "locked_bgcolor", numbers({0.1, 0.2, 0.3, 1}));
    set(p, "editing_bgcolor", numbers({0.9, 0.8, 0.7, 1}));
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    set(v, "locked", {num(0)});
    // Both sides are read back through attributes, so the check does not depend on how a value
    // such as 0.9 is rounded when stored.
    EXPECT_EQ(attr_numbers(v, "bgcolor"), attr_numbers(p, "editing_bgcolor"));
    set(v, "locked", {num(1)});
    EXPECT_EQ(attr_numbers(v, "bgcolor"), attr_numbers(p, "locked_bgcolor"));
    // A well-formed colour of four numbers is refused just like the short list after it.
    EXPECT_EQ(set(v, "bgcolor", numbers({1, 0, 0, 1})), -1);
    EXPECT_EQ(set(v, "bgcolor", {num(1)}), -1);
    EXPECT_EQ(attr_numbers(v, "bgcolor"), attr_numbers(p, "locked_bgcolor"));
}

TEST_F(Attributes, TheZoomFactorIsPositiveAndFinite)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(attr_numbers(v, "zoomfactor"), std::vector<double>{1.0});
    EXPECT_EQ(set(v, "zoomfactor", numbers({2.5})), 0);
    EXPECT_EQ(attr_numbers(v, "zoomfactor"), std::vector<double>{2.5});
    // NaN needs its own case because it compares false with everything, so a test for "zero or
    // less" alone would let it through. After each refusal the earlier 2.5 must still be there.
    for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        EXPECT_EQ(set(v, "zoomfactor", numbers({bad})), -1) << bad;
        EXPECT_EQ(attr_numbers(v, "zoomfactor"), std::vector<double>{2.5}) << bad;
    }
}

TEST_F(Attributes, NextViewFollowsThePatchersList)
{
    t_patcherview* first = box_view();
    t_patcherview* second = window_view();
    ASSERT_TRUE(first && second);
    // Views are listed in the order they were made, and the last one has no next view.
    EXPECT_EQ(object_attr_getobj(first, sym("nextview")), second);
    EXPECT_EQ(object_attr_getobj(second, sym("nextview")), nullptr);
}

TEST_F(Attributes, TheTopViewIsTheOutermostViewsComponent)
{
    t_patcherview* outer = window_view();
    t_patcherview* inner = box_view();
    ASSERT_TRUE(outer && inner);
    // A view that is not nested in another is its own top view.
    EXPECT_EQ(object_attr_getobj(inner, sym("topview")), inner);
    outer->component->addChildComponent(inner->component);
    EXPECT_EQ(object_attr_getobj(inner, sym("topview")), outer);
    // Undoes the nesting so that neither component is still inside the other when the views are
    // freed.
    outer->component->removeChildComponent(inner->component);
}

TEST_F(Attributes, DirtyAndNamesComeFromTheOwnerWhenItHasThem)
{
    auto owner = static_cast<fassoc*>(object_alloc(class_findbyname(sym("nobox"), sym("pvassoc"))));
    owner->name = sym("ownername");
    t_patcherview* plain = box_view();
    // An object as the second atom becomes the owner; the set of dirty below then lands in the
    // owner's own field.
    t_patcherview* owned = make({obj(p), obj(owner)});
    ASSERT_TRUE(plain && owned);
    EXPECT_EQ(set(owned, "dirty", {num(1)}), 0);
    EXPECT_EQ(owner->dirty, 1);
    EXPECT_EQ(object_attr_getlong(owned, sym("dirty")), 1);
    EXPECT_EQ(object_attr_getsym(owned, sym("name")), sym("ownername"));
    // What the owner lacks comes from the patcher.
    EXPECT_EQ(object_attr_getsym(owned, sym("filepath")), object_attr_getsym(p, sym("filepath")));
    EXPECT_EQ(object_attr_getsym(plain, sym("name")), object_attr_getsym(p, sym("name")));
    // The view goes before the owner it refers to.
    object_free(owned);
    object_free(owner);
}

TEST_F(Attributes, GridAndFitInWindowStoreZeroOrOne)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(set(v, "grid", {num(4)}), 0);
    EXPECT_EQ(object_attr_getlong(v, sym("grid")), 1);
    EXPECT_EQ(set(v, "fitinwindow", {num(9)}), 0);
    EXPECT_EQ(object_attr_getlong(v, sym("fitinwindow")), 1);
}

TEST_F(Attributes, TheFrameIsTheRootViewsWhenTheViewHasNone)
{
    t_patcherview* main = window_view();
    ASSERT_NE(main, nullptr);
    // This view shares the window of main and gets no frame of its own.
    t_patcherview* tab = make({obj(p), word("jwind"), obj(main->holder)});
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(object_attr_getobj(tab, sym("patcherframe")), nullptr);
    // The frame is found by way of the window: once its assoc names main, the lookup from tab goes
    // to the window, on to main and ends at main's frame. Before that, tab answers null.
    reinterpret_cast<fwind*>(main->holder)->assoc = reinterpret_cast<object*>(main);
    EXPECT_EQ(object_attr_getobj(tab, sym("patcherframe")), main->patcherframe);
    EXPECT_EQ(object_attr_getobj(main, sym("patcherframe")), main->patcherframe);
}

}  // namespace
}  // namespace kiv::test
