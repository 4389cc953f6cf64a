// The editor's overlays, box attachments and annotations in a patcher opened by the program:
// geometry of guides, the inspector button, tinges, the palette target, badges and screens; a
// contained component and a progress bar in a box; the clue text of a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <vector>

#include "assist/clue_text.h"
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "gestures/move_dragover.h"
#include "kiv/attr.h"
#include "kiv/jcordgeometry.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jviews.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "overlays/alignment_guide.h"
#include "overlays/box_hints.h"
#include "overlays/overlays.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "view/patcherview_internal.h"
#include "view_support.h"
#include "input_support.h"

namespace {

namespace tt = kiv::toolkit::test;
namespace pv = kiv::patcherview;

// A patcher of two object boxes opened in a view of the program.
class OverlaysInProgram : public kiv::test::TwoBoxView {
protected:
    void SetUp() override { openTwoBoxes("overlays.kivpat", kiv::test::kTwoObjectBoxes, 40); }
    pv::BoxComponent* viewOf(object* box) { return c->boxComponentFromBox(box); }
    // A cord from the left box's outlet 0 to the right box's inlet 0.
    object* connectLeftToRight()
    {
        return reinterpret_cast<object*>(jpatcher_doconnectobj(patcher, reinterpret_cast<t_jbox*>(left), 0,
                                                               reinterpret_cast<t_jbox*>(right), 0));
    }
    // A rectangle in canvas coordinates of a zoomable component.
    static juce::Rectangle<double> canvasBounds(pv::ZoomableComponent& z)
    {
        double x = 0, y = 0, w = 0, h = 0;
        z.getBoundsCanvasRelative(x, y, w, h);
        return {x, y, w, h};
    }
};

TEST_F(OverlaysInProgram, GuideBoundsSpanBothEndsWithAtLeastOneUnit)
{
    struct Case {
        double x1, y1, x2, y2;
        juce::Rectangle<double> bounds;
    };
    for (const Case& k : {Case{10, 50, 80, 50, {10, 50, 70, 1}}, Case{80, 50, 10, 50, {10, 50, 70, 1}},
                          Case{30, 90, 30, 20, {30, 20, 1, 70}}, Case{5, 5, 5, 5, {5, 5, 1, 1}}}) {
        pv::AlignmentGuideComponent guide(*c, k.x1, k.y1, k.x2, k.y2);
        EXPECT_EQ(canvasBounds(guide), k.bounds) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
        EXPECT_EQ(guide.getParentComponent(), c->getToolsLayer());
    }
}

// 18 pixels square at any zoom, beside the box; it follows the box and forgets it when its view goes.
TEST_F(OverlaysInProgram, InspectorButtonKeepsItsPixelSizeAndFollowsItsBox)
{
    c->ZoomTo(2.0, false, {});
    pv::BoxComponent* bc = viewOf(left);
    ASSERT_NE(bc, nullptr);
    auto button = std::make_unique<pv::InspectorButtonComponent>(*c, bc);
    c->getToolsLayer()->addAndMakeVisible(button.get());
    button->updateComponentBounds();
    EXPECT_TRUE(bc->hasInspectorButton);
    const auto r = canvasBounds(*button);
    EXPECT_DOUBLE_EQ(r.getWidth(), 9.0);
    EXPECT_DOUBLE_EQ(r.getHeight(), 9.0);
    EXPECT_DOUBLE_EQ(r.getX(), 40 + 7 - 0.8 * 9);
    EXPECT_DOUBLE_EQ(r.getY(), 150 + 11 - 4.5);
    EXPECT_EQ(button->getWidth(), 18);
    t_rect moved{100, 200, 80, 22};
    jbox_set_rect_for_sym(left, gensym("patching_rect"), &moved);
    EXPECT_TRUE(tt::run_until([&] { return std::abs(canvasBounds(*button).getX() - (100 + 7 - 0.8 * 9)) < 1e-9; }));
    EXPECT_DOUBLE_EQ(canvasBounds(*button).getX(), 100 + 7 - 0.8 * 9);
    button.reset();
    EXPECT_FALSE(bc->hasInspectorButton);
}

// Driven by its own timer steps: 0.5 less 0.05 a step, gone after ten steps.
TEST_F(OverlaysInProgram, TingeFadesByAStepPerTickAndGoes)
{
    pv::TingeComponent* t = pv::tinge(*c, t_rect{40, 150, 80, 22}, false, false, false, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(canvasBounds(*t), juce::Rectangle<double>(36, 146, 88, 30));
    EXPECT_DOUBLE_EQ(t->alpha, 0.5);
    juce::Component::SafePointer<juce::Component> alive(t);
    pv::fade_tinge_and_delete(*c, t, 0);
    EXPECT_TRUE(t->fading);
    EXPECT_EQ(t->getTimerInterval(), pv::TingeComponent::kFadeStepMs);
    t->timerCallback();
    EXPECT_NEAR(t->alpha, 0.45, 1e-9);
    int steps = 1;
    while (alive && steps < 20) {
        static_cast<pv::TingeComponent*>(alive.getComponent())->timerCallback();
        ++steps;
    }
    EXPECT_FALSE(alive);
    EXPECT_EQ(steps, 10);
    // A tinge that is not kept is left alone by a fade request; unkept ones start on their own.
    EXPECT_EQ(pv::tinge(*c, t_rect{0, 0, 10, 10}, true, false, false, false), nullptr);
    ASSERT_EQ(c->overlays().runningTinges.size(), 1u);
    EXPECT_EQ(c->overlays().runningTinges[0]->getTimerInterval(), 2500);
}

TEST_F(OverlaysInProgram, PaletteTargetPulsesBetweenPointThreeAndPointEight)
{
    object_method(view, gensym("showtarget"), reinterpret_cast<void*>(1), reinterpret_cast<void*>(30),
                  reinterpret_cast<void*>(60));
    auto& target = c->overlays().paletteTarget;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(canvasBounds(*target), juce::Rectangle<double>(30, 60, 20, 20));
    EXPECT_EQ(target->getTimerInterval(), pv::PaletteTargetComponent::kPeriodMs);
    double low = 1, high = 0;
    for (int i = 0; i < 30; ++i) {
        target->timerCallback();
        if (i >= 2) {
            low = std::min(low, target->alpha);
            high = std::max(high, target->alpha);
        }
    }
    EXPECT_NEAR(low, 0.3, 1e-9);
    EXPECT_NEAR(high, 0.8, 1e-9);
    object_method(view, gensym("showtarget"), nullptr, nullptr, nullptr);
    EXPECT_EQ(c->overlays().paletteTarget, nullptr);
}

// The object gives no picture: the badge paints nothing, not even its ring.
TEST_F(OverlaysInProgram, BadgeWithoutAPicturePaintsNothing)
{
    pv::DragoverFeedbackBadgeComponent badge(*c, left, jbox_get_object(left), 16.0f);
    c->getPatchingToolsLayer()->addAndMakeVisible(badge);
    badge.updateComponentBounds();
    EXPECT_EQ(canvasBounds(badge), juce::Rectangle<double>(40 + 80 - 16, 150, 16, 16));
    juce::Image image(juce::Image::ARGB, badge.getWidth(), badge.getHeight(), true);
    juce::Graphics g(image);
    badge.paintEntireComponent(g, false);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
}

TEST_F(OverlaysInProgram, ScreensCoverTheViewAfterAResize)
{
    object_method(view, gensym("disableui"), reinterpret_cast<void*>(1));
    object_method(view, gensym("devicestate"), reinterpret_cast<void*>(2), reinterpret_cast<void*>(1));
    auto& o = c->overlays();
    ASSERT_NE(o.disableScreen, nullptr);
    ASSERT_NE(o.freezeScreen, nullptr);
    EXPECT_EQ(o.disableScreen->colour, juce::Colour(245, 245, 245).withAlpha(0.7f));
    EXPECT_EQ(o.freezeScreen->colour.getAlpha(), 100);
    c->setSize(c->getWidth() + 37, c->getHeight() + 23);
    EXPECT_EQ(o.disableScreen->getBounds(), c->getLocalBounds());
    EXPECT_EQ(o.freezeScreen->getBounds(), c->getLocalBounds());
    EXPECT_TRUE(o.disableScreen->isAlwaysOnTop());
    object_method(view, gensym("disableui"), nullptr);
    EXPECT_FALSE(o.disableScreen->isVisible());
    EXPECT_TRUE(o.freezeScreen->isVisible());
}

// A non-zooming component keeps its pixel size when the view zooms; a zooming one scales. It
// takes clicks only while the view is locked.
TEST_F(OverlaysInProgram, ContainedComponentZoomsOnlyWhenAskedTo)
{
    juce::Component fixed, scaled;
    object_method(view, gensym("setcontainedcomponentnotransform"), left, &fixed);
    object_method(view, gensym("setcontainedcomponent"), right, &scaled);
    void* got = nullptr;
    object_method(view, gensym("getcontainedcomponent"), left, &got);
    EXPECT_EQ(got, &fixed);
    // The view is unlocked: the boxes are edited, so their components take no clicks.
    bool self = true, children = true;
    fixed.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    const auto before = fixed.getBounds();
    EXPECT_EQ(before.getWidth(), 80);
    c->ZoomTo(2.0, false, {});
    EXPECT_TRUE(tt::run_until([&] {
        return fixed.getBounds().getWidth() == viewOf(left)->getWidth() - 2 * viewOf(left)->getMarginForScreen();
    }));
    EXPECT_EQ(fixed.getBounds().getWidth(), viewOf(left)->getWidth() - 2 * viewOf(left)->getMarginForScreen());
    EXPECT_EQ(fixed.getTransform(), juce::AffineTransform());
    EXPECT_EQ(scaled.getBounds(), juce::Rectangle<int>(7, 7, 60, 22));
    EXPECT_EQ(scaled.getBoundsInParent().getWidth(), 120);
    const auto takes_clicks = [&] {
        fixed.getInterceptsMouseClicks(self, children);
        return self;
    };
    object_attr_setlong(view, gensym("locked"), 1);
    EXPECT_TRUE(tt::run_until(takes_clicks));
    object_attr_setlong(view, gensym("locked"), 0);
    EXPECT_TRUE(tt::run_until([&] { return !takes_clicks(); }));
    object_method(view, gensym("forgetcontainedcomponent"), left);
    object_method(view, gensym("forgetcontainedcomponent"), right);
    viewOf(left)->removeChildComponent(&fixed);
    viewOf(right)->removeChildComponent(&scaled);
}

// The view's lock reaches every box view: locked, a hidden box is not shown and a box that
// ignores clicks takes none; unlocked, both are back.
TEST_F(OverlaysInProgram, LockStateReachesEveryBoxView)
{
    object_attr_setlong(left, gensym("hidden"), 1);
    object_attr_setlong(right, gensym("ignoreclick"), 1);
    for (const bool locked : {true, false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        object_attr_setlong(view, gensym("locked"), locked ? 1 : 0);
        EXPECT_TRUE(tt::run_until([&] {
            bool s = false, ch = false;
            viewOf(right)->getInterceptsMouseClicks(s, ch);
            return viewOf(left)->isVisible() == !locked && s == !locked;
        }));
        EXPECT_EQ(viewOf(left)->isVisible(), !locked);
        bool self = false, children = false;
        viewOf(right)->getInterceptsMouseClicks(self, children);
        EXPECT_EQ(self, !locked);
    }
}

// The view's lock and presentation reach the cord views: presentation shows none, a locked view
// hides the hidden cord only, and each cord is back when the view is unlocked.
TEST_F(OverlaysInProgram, LockAndPresentationReachEveryCordView)
{
    auto connect = [&](object* from, long outlet, object* to) {
        return reinterpret_cast<object*>(jpatcher_doconnectobj(patcher, reinterpret_cast<t_jbox*>(from), outlet,
                                                               reinterpret_cast<t_jbox*>(to), 0));
    };
    object* hiddenCord = connect(left, 0, right);
    object* plainCord = connect(left, 1, right);
    ASSERT_TRUE(hiddenCord && plainCord);
    object_attr_setchar(hiddenCord, gensym("hidden"), 1);
    auto shown = [&](object* line) {
        juce::Component* v = c->getLineComponent(line);
        return v != nullptr && v->isVisible();
    };
    const struct {
        const char* state;
        long locked, presentation;
        bool hiddenShown, plainShown;
    } cases[] = {{"locked", 1, 0, false, true},
                 {"unlocked", 0, 0, true, true},
                 {"presentation", 0, 1, false, false},
                 {"locked presentation", 1, 1, false, false},
                 {"unlocked again", 0, 0, true, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.state);
        object_attr_setlong(view, gensym("presentation"), k.presentation);
        object_attr_setlong(view, gensym("locked"), k.locked);
        EXPECT_TRUE(tt::run_until([&] { return shown(hiddenCord) == k.hiddenShown && shown(plainCord) == k.plainShown; }));
    }
    // A cord made in presentation stays out of sight.
    object_attr_setlong(view, gensym("presentation"), 1);
    object* later = connect(right, 0, left);
    ASSERT_NE(later, nullptr);
    ASSERT_NE(c->getLineComponent(later), nullptr);
    EXPECT_FALSE(shown(later));
}

// A cord view hidden by the lock or presentation, at once or by a fade, is drawn opaque when it is
// shown again, whether by the view's state or by the cord's "hidden" attribute.
TEST_F(OverlaysInProgram, ACordShownAgainIsDrawnOpaque)
{
    object* cord = connectLeftToRight();
    ASSERT_NE(cord, nullptr);
    juce::Component* v = c->getLineComponent(cord);
    ASSERT_NE(v, nullptr);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    auto drawn = [&] { return v->isVisible() && v->getAlpha() == 1.0f && !animator.isAnimating(v); };
    auto gone = [&] { return !v->isVisible() && !animator.isAnimating(); };
    juce::Component* window = c->getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    const struct {
        const char* how;
        bool showing;  // a showing view fades a cord painted before; a hidden one hides it at once
    } cases[] = {{"at once", false}, {"by a fade", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.how);
        object_attr_setlong(view, gensym("locked"), 0);
        object_attr_setlong(view, gensym("presentation"), 0);
        object_attr_setchar(cord, gensym("hidden"), 0);
        window->setVisible(true);
        ASSERT_TRUE(tt::run_until(drawn));
        v->repaint();
        ASSERT_TRUE(tt::run_until([&] { return static_cast<pv::ZoomableComponent*>(v)->wasPainted(); }));
        window->setVisible(k.showing);
        // Hidden by the lock, then shown by clearing "hidden" in the locked view.
        object_attr_setchar(cord, gensym("hidden"), 1);
        object_attr_setlong(view, gensym("locked"), 1);
        ASSERT_TRUE(tt::run_until(gone));
        object_attr_setchar(cord, gensym("hidden"), 0);
        EXPECT_TRUE(tt::run_until(drawn)) << "shown by its attribute: alpha " << v->getAlpha();
        // Hidden by presentation, then shown by leaving it.
        object_attr_setlong(view, gensym("presentation"), 1);
        ASSERT_TRUE(tt::run_until(gone));
        object_attr_setlong(view, gensym("presentation"), 0);
        EXPECT_TRUE(tt::run_until(drawn)) << "shown by the view: alpha " << v->getAlpha();
    }
}

// A cord out of sight when the view fades into presentation stays out of sight: nothing of it is
// drawn in the cords layer during the fade.
TEST_F(OverlaysInProgram, ACordOutOfSightIsNotDrawnByTheFadeToPresentation)
{
    object* cord = connectLeftToRight();
    ASSERT_NE(cord, nullptr);
    auto* v = static_cast<pv::ZoomableComponent*>(c->getLineComponent(cord));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return c->isShowing() && v->wasPainted(); }));
    object_attr_setlong(patcher, gensym("boxanimatetime"), 2000);
    object_attr_setlong(view, gensym("locked"), 1);
    object_attr_setchar(cord, gensym("hidden"), 1);
    ASSERT_FALSE(v->isVisible());
    object_attr_setlong(view, gensym("presentation"), 1);
    // The first steps of the two-second animation.
    kiv::test::run_timers_due_within(100);
    for (juce::Component* child : c->getCordsLayer().getChildren())
        EXPECT_FALSE(child->isVisible() && child->getAlpha() > 0.0f) << "a cord drawn at alpha " << child->getAlpha();
}

// The patcher, its view and its cord views go while the cords fade out: the fade ends without them.
TEST_F(OverlaysInProgram, CordsFadingOutOutliveNothing)
{
    object* cord = connectLeftToRight();
    ASSERT_NE(cord, nullptr);
    auto* v = static_cast<pv::ZoomableComponent*>(c->getLineComponent(cord));
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(tt::run_until([&] { return c->isShowing() && v->wasPainted(); }));
    object_attr_setlong(patcher, gensym("boxanimatetime"), 2000);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    object_attr_setlong(view, gensym("presentation"), 1);
    ASSERT_TRUE(animator.isAnimating());
    object_free(patcher);
    patcher = nullptr;
    EXPECT_TRUE(tt::run_until([&] { return !animator.isAnimating(); }));
}

TEST_F(OverlaysInProgram, SecondStartProgressKeepsTheFirstBar)
{
    double progress = 0.25, other = 0.75;
    object_method(view, gensym("startprogress"), left, &progress);
    juce::ProgressBar* bar = viewOf(left)->getProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getParentComponent(), viewOf(left));
    object_method(view, gensym("startprogress"), left, &other);
    EXPECT_EQ(viewOf(left)->getProgressBar(), bar);
    object_method(view, gensym("stopprogress"), left);
    EXPECT_EQ(viewOf(left)->getProgressBar(), nullptr);
}

// Reference information for the classes of the test: each asked name is recorded; what else
// the kernel asks meanwhile goes to the program's interface.
class RefpageProbe : public kiv::CoreInterface {
public:
    explicit RefpageProbe(kiv::CoreInterface* app) : app(app) {}
    void object_poststring(object* source, long kind, long flags, const char* text) override
    {
        app->object_poststring(source, kind, flags, text);
    }
    object* jbox_get_object(object* box) override { return app->jbox_get_object(box); }
    short isnewex(object* x) override { return app->isnewex(x); }
    t_dictionary* object_refpage_get_class_info_fromclassname(symbol* name) override
    {
        asked.push_back(name->name);
        if (name != gensym("trigger"))
            return nullptr;
        if (!info) {
            info = dictionary_new();
            dictionary_appendsym(info, gensym("q52object"), gensym("trigger"));
            dictionary_appendstring(info, gensym("digest"), "Send input to many places");
        }
        return info;
    }
    ~RefpageProbe()
    {
        if (info)
            object_free(info);
    }
    kiv::CoreInterface* app;
    std::vector<std::string> asked;
    t_dictionary* info = nullptr;
};

TEST_F(OverlaysInProgram, AnnotationNamesTheClassOfTheFirstWordAndKeepsTextWithoutReference)
{
    kiv::CoreInterface* app = kiv::core_interface();
    ASSERT_NE(app, nullptr);
    RefpageProbe probe(app);
    kiv::set_core_interface(&probe);
    viewOf(left)->showAnnotation();
    pv::jclue_writetext(true, "before", "kept");
    viewOf(right)->showAnnotation();  // "t": no reference information
    kiv::set_core_interface(app);
    ASSERT_EQ(probe.asked.size(), 2u);
    EXPECT_EQ(probe.asked[0], "trigger");
    EXPECT_EQ(probe.asked[1], "t");
    EXPECT_EQ(pv::jclue_current().headline, "before");
    EXPECT_EQ(pv::jclue_current().text, "kept");

    kiv::set_core_interface(&probe);
    viewOf(left)->showAnnotation();
    kiv::set_core_interface(app);
    EXPECT_EQ(pv::jclue_current().headline, "trigger: Send input to many places");
    EXPECT_FALSE(pv::jclue_current().systemText);

    // An annotation wins, under the box's scripting name.
    object_attr_setsym(left, gensym("annotation"), gensym("splits a bang"));
    object_attr_setsym(left, gensym("varname"), gensym("splitter"));
    viewOf(left)->showAnnotation();
    EXPECT_EQ(pv::jclue_current().text, "splits a bang");
    EXPECT_EQ(pv::jclue_current().headline.rfind("(splitter)"), pv::jclue_current().headline.size() - 10);
    viewOf(left)->clearAnnotation();
    EXPECT_FALSE(viewOf(left)->annotationShown);
}

// The pointer entering a box shows its annotation, edits of the box's text while it shows keep
// the clue window current, and leaving clears it.
TEST_F(OverlaysInProgram, HoverShowsTheAnnotationFollowsTextEditsAndLeavingClears)
{
    pv::BoxComponent* bc = viewOf(left);
    ASSERT_NE(bc, nullptr);
    const juce::MouseEvent hover(juce::Desktop::getInstance().getMainMouseSource(), {3.0f, 3.0f}, {}, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, bc, bc, juce::Time(), {3.0f, 3.0f}, juce::Time(), 0, false);
    object_attr_setsym(left, gensym("annotation"), gensym("splits a bang"));
    pv::jclue_writetext(false, "before", "earlier");
    bc->mouseEnter(hover);
    EXPECT_TRUE(bc->annotationShown);
    EXPECT_EQ(pv::jclue_current().text, "splits a bang");
    EXPECT_FALSE(pv::jclue_current().systemText);

    object_attr_setsym(left, gensym("annotation"), gensym("splits it twice"));
    bc->textfieldComponentNotifyTextChanged("t b b b");
    EXPECT_EQ(pv::jclue_current().text, "splits it twice");

    bc->mouseExit(hover);
    EXPECT_FALSE(bc->annotationShown);
    EXPECT_EQ(pv::jclue_current().headline, "");
    EXPECT_EQ(pv::jclue_current().text, "");
    // Not shown: a text edit writes nothing.
    object_attr_setsym(left, gensym("annotation"), gensym("not shown"));
    bc->textfieldComponentNotifyTextChanged("t b b");
    EXPECT_EQ(pv::jclue_current().text, "");
}

// The headline is cut at 1023 bytes.
TEST_F(OverlaysInProgram, LongAnnotationHeadlineIsBounded)
{
    const std::string longName(3000, 'n');
    object_attr_setsym(left, gensym("annotation"), gensym("text"));
    object_attr_setsym(left, gensym("varname"), gensym(longName.c_str()));
    viewOf(left)->showAnnotation();
    EXPECT_EQ(pv::jclue_current().headline.size(), 1023u);
}

// The box view under a screen point as found by asking every view for its own local point
// (not a hidden one).
pv::BoxComponent* hintBoxByEveryViewsPoint(pv::PatcherComponent& pc, juce::Point<int> screen)
{
    if (!pc.getLocked())
        return nullptr;
    for (juce::Component* layer : {&pc.getBoxesLayer(), &pc.getBackgroundBoxesLayer()})
        for (int i = layer->getNumChildComponents(); --i >= 0;) {
            auto* bc = pv::as_box_component(layer->getChildComponent(i));
            if (!bc || !bc->getLocalBounds().contains(bc->getLocalPoint(nullptr, screen)))
                continue;
            symbol* hint = jbox_get_hint(bc->getObject());
            if (!hint || !hint->name[0] || object_attr_getlong(bc->getObject(), gensym("hidden")))
                continue;
            if (pc.getPresentation() && !object_attr_getlong(bc->getObject(), gensym("presentation")))
                continue;
            return bc;
        }
    return nullptr;
}

// Over every point of the view, the hint box found is the one every view's own point gives:
// overlapping boxes, a box without a hint over one with, a hidden box over a background one
// (which gives its hint), background and presented boxes, a crowd of boxes, at two zooms, in and out of presentation, and nothing while unlocked.
TEST_F(OverlaysInProgram, HintBoxUnderAPointIsTheTopmostWithAHint)
{
    struct Box {
        const char* hint;
        t_rect rect;
        const char* attr;  // set to 1, or null
    };
    const Box boxes[] = {
        {"a", {60, 60, 80, 22}, nullptr},     {"b", {100, 70, 80, 22}, nullptr},
        {"d", {70, 105, 80, 22}, nullptr},    {"", {60, 100, 80, 22}, nullptr},
        {"h", {265, 135, 30, 20}, "hidden"},   {"g", {200, 120, 100, 40}, "background"},
        {"k", {220, 130, 40, 22}, nullptr},   {"p", {60, 200, 60, 22}, "presentation"},
    };
    std::vector<object*> made;
    for (const Box& k : boxes) {
        auto* b = static_cast<object*>(newobject_sprintf(reinterpret_cast<object*>(patcher),
                                                         "@kivclass newobj @text \"t b\" @patching_rect %g %g %g %g",
                                                         k.rect.x, k.rect.y, k.rect.width, k.rect.height));
        ASSERT_NE(b, nullptr);
        if (k.hint[0])
            object_attr_setsym(b, gensym("hint"), gensym(k.hint));
        if (k.attr)
            object_attr_setlong(b, gensym(k.attr), 1);
        made.push_back(b);
    }
    // A crowd of overlapping boxes, every other one with a hint; each one's top left corner shows.
    constexpr int kCrowd = 24;
    for (int i = 0; i < kCrowd; ++i) {
        auto* b = static_cast<object*>(newobject_sprintf(reinterpret_cast<object*>(patcher),
                                                         "@kivclass newobj @text \"t b\" @patching_rect %d %d 30 15",
                                                         300 + 7 * (i % 12), 230 + 5 * (i / 12)));
        ASSERT_NE(b, nullptr);
        if (i % 2 == 0)
            object_attr_setsym(b, gensym("hint"), gensym("crowd"));
        made.insert(made.begin(), b);
    }
    t_rect shown{40, 220, 80, 22};
    object_attr_setdouble_array(made.back(), gensym("presentation_rect"), 4, &shown.x);
    ASSERT_TRUE(tt::run_until([&] {
        return std::all_of(made.begin(), made.end(), [&](object* b) { return viewOf(b) != nullptr; });
    }));
    const juce::Rectangle<int> area = c->getScreenBounds();
    auto compareOverTheView = [&]() -> std::size_t {
        // A coarse grid, and the pixels on and just outside each box view's edges.
        std::vector<juce::Point<int>> points;
        for (int y = area.getY(); y < area.getBottom(); y += 12)
            for (int x = area.getX(); x < area.getRight(); x += 12)
                points.emplace_back(x, y);
        for (juce::Component* layer : {&c->getBoxesLayer(), &c->getBackgroundBoxesLayer()})
            for (juce::Component* v : layer->getChildren()) {
                const juce::Rectangle<int> r = v->getScreenBounds();
                for (const int x : {r.getX() - 1, r.getX(), r.getCentreX(), r.getRight() - 1, r.getRight()})
                    for (const int y : {r.getY() - 1, r.getY(), r.getCentreY(), r.getBottom() - 1, r.getBottom()})
                        points.emplace_back(x, y);
            }
        std::set<pv::BoxComponent*> hit;
        for (const juce::Point<int> p : points) {
            pv::BoxComponent* found = pv::hint_box_at(*c, p);
            if (found != hintBoxByEveryViewsPoint(*c, p)) {
                ADD_FAILURE() << "another box at " << p.x << "," << p.y;
                return std::size_t{1000};
            }
            if (found)
                hit.insert(found);
        }
        return hit.size();
    };
    EXPECT_EQ(compareOverTheView(), 0u);
    for (const double zoom : {1.0, 1.5})
        for (const bool presentation : {false, true}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << (presentation ? ", presentation" : ""));
            object_attr_setfloat(view, gensym("zoomfactor"), zoom);
            object_attr_setlong(view, gensym("presentation"), presentation ? 1 : 0);
            object_attr_setlong(view, gensym("locked"), 1);
            ASSERT_TRUE(tt::run_until([&] { return c->getLocked() && c->getPresentation() == presentation; }));
            // Out of presentation: all but the hidden box and the one without a hint; in it, p alone.
            EXPECT_EQ(compareOverTheView(), presentation ? 1u : 6u + kCrowd / 2);
            const juce::Point<int> overHidden = c->canvasToScreen(280, 145);
            EXPECT_EQ(pv::hint_box_at(*c, overHidden), presentation ? nullptr : viewOf(made[kCrowd + 5]));
            object_attr_setlong(view, gensym("locked"), 0);
            ASSERT_TRUE(tt::run_until([&] { return !c->getLocked(); }));
        }
}

// The tip goes centred under the box, half its height below, inside the area.
TEST(HintTooltipPlacement, CentredUnderTheBoxAndClampedToTheArea)
{
    struct Case {
        const char* what;
        juce::Rectangle<int> box;
        juce::Point<int> tip;
        juce::Rectangle<int> area;
        juce::Rectangle<int> placed;
    };
    const Case cases[] = {
        {"centred", {100, 100, 80, 20}, {40, 10}, {0, 0, 1000, 800}, {120, 125, 40, 10}},
        {"at the right edge", {950, 100, 40, 20}, {100, 10}, {0, 0, 1000, 800}, {900, 125, 100, 10}},
        {"below the bottom", {100, 790, 40, 20}, {60, 10}, {0, 0, 1000, 800}, {90, 790, 60, 10}},
        {"wider than the area", {100, 100, 80, 20}, {1500, 10}, {20, 0, 1000, 800}, {20, 125, 1000, 10}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(pv::place_tooltip(k.box, k.tip, k.area), k.placed) << k.what;
}

}  // namespace
