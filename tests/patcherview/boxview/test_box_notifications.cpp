// Box views follow the patcher: made in their layer and place in the stacking order, clickable
// by the lock state, repainted inside the margin, and ended cleanly when their box goes.
#include <string>
#include <utility>

#include "boxview_fixture.h"
#include "cords/patchline_component.h"
#include "kiv/fades.h"
#include "kiv/jstacking.h"

namespace kiv::test {
namespace {

using BoxNotifications = BoxViewTest;

std::vector<juce::Component*> children(juce::Component& layer)
{
    std::vector<juce::Component*> out;
    for (auto* child : layer.getChildren())
        out.push_back(child);
    return out;
}

// The boxes of a layer's box views, back to front.
std::vector<object*> box_objects_of(juce::Component& layer)
{
    std::vector<object*> out;
    for (auto* child : layer.getChildren())
        if (auto* b = dynamic_cast<BoxComponent*>(child))
            out.push_back(b->getObject());
    return out;
}

// Box views stack as the patcher lists its boxes (later is in front), each in its layer, and
// follow the patcher when it restacks a box or makes it a background box.
TEST_F(BoxNotifications, BoxesStackInThePatchersOrder)
{
    Spec bg;
    bg.cls = "tbox_bg";
    tbox* a = boxAt(10, 10);
    tbox* b1 = box(bg);
    tbox* c1 = boxAt(10, 60);
    tbox* b2 = box(bg);
    pump();
    auto listed = [this](bool background) {
        std::vector<juce::Component*> out;
        for (object* o = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); o; o = jbox_get_nextobject(o))
            if ((jbox_get_background(o) != 0) == background)
                out.push_back(viewOf(o));
        return out;
    };
    auto check = [&] {
        EXPECT_EQ(children(c->getBoxesLayer()), listed(false));
        EXPECT_EQ(children(c->getBackgroundBoxesLayer()), listed(true));
    };
    EXPECT_EQ(children(c->getBoxesLayer()).size(), 2u);
    EXPECT_EQ(children(c->getBackgroundBoxesLayer()).size(), 2u);
    check();
    for (tbox* moved : {a, c1, b1, b2}) {
        SCOPED_TRACE(moved == a ? "a" : moved == c1 ? "c1" : moved == b1 ? "b1" : "b2");
        ASSERT_EQ(jbox_bringtofront(&moved->b), 0);
        pump();
        check();
        ASSERT_EQ(jbox_sendtoback(&moved->b), 0);
        pump();
        check();
    }
    // A box that becomes a background box moves to the other layer.
    ASSERT_EQ(set(a, "background", {num(1)}), 0);
    pump();
    EXPECT_EQ(viewOf(a)->getParentComponent(), &c->getBackgroundBoxesLayer());
    EXPECT_TRUE(viewOf(a)->isVisible());
    check();
}

// A view opened on boxes already made stacks their views as the editor that saw them made and
// restacked one at a time does, for mixes of background boxes and a restacked patcher.
TEST_F(BoxNotifications, AnOpenedViewStacksAsViewsMadeOneByOne)
{
    Spec bg;
    bg.cls = "tbox_bg";
    struct Case {
        const char* kinds;  // f: a box, b: a background box
        int restacked;      // the box of this case sent to the back, or -1
    };
    for (const Case& k : {Case{"ffff", -1}, Case{"bbbb", -1}, Case{"fbfb", -1}, Case{"bffb", -1},
                          Case{"ffbb", 3}, Case{"bbff", 0}, Case{"fbbf", 3}}) {
        SCOPED_TRACE(k.kinds);
        std::vector<tbox*> made;
        for (const char* kind = k.kinds; *kind; ++kind)
            made.push_back(*kind == 'b' ? box(bg) : box({}));
        if (k.restacked >= 0)
            ASSERT_EQ(jbox_sendtoback(&made[static_cast<size_t>(k.restacked)]->b), 0);
        pump();
        t_patcherview* opened = box_view();
        ASSERT_NE(opened, nullptr);
        PatcherComponent* o = opened->component;
        EXPECT_EQ(box_objects_of(o->getBoxesLayer()), box_objects_of(c->getBoxesLayer()));
        EXPECT_EQ(box_objects_of(o->getBackgroundBoxesLayer()), box_objects_of(c->getBackgroundBoxesLayer()));
        object_free(opened);
    }
}

// "ignoreclick" decides the clicks of a box view only while the view is locked.
TEST_F(BoxNotifications, IgnoreClickMattersOnlyWhenLocked)
{
    struct Case {
        char locked;
        char ignore;
        bool intercepts;
    };
    const Case cases[] = {{0, 1, true}, {0, 0, true}, {1, 1, false}, {1, 0, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.locked) << " " << int(k.ignore));
        view->locked = k.locked;
        tbox* b = boxAt(10, 10);
        b->b.b_ignoreclick = k.ignore;
        pump();
        BoxComponent* bc = viewOf(b);
        bc->setInterceptsMouseClicks(!k.intercepts, !k.intercepts);
        c->boxnotify_ignoreclick(reinterpret_cast<object*>(b));
        bool self = false, kids = false;
        bc->getInterceptsMouseClicks(self, kids);
        // Unlocked, the notification leaves the component as it was.
        const bool want = k.locked ? k.intercepts : !k.intercepts;
        EXPECT_EQ(self, want);
        EXPECT_EQ(kids, want);
        object_free(b);
        pump();
    }
    view->locked = 0;
}

// Records the areas a component asks to repaint.
class RepaintRecorder : public juce::CachedComponentImage {
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back({});
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}
    std::vector<juce::Rectangle<int>> areas;
};

// "redraw" repaints the box inset by its corner size, never the margin around it; "color"
// repaints all of it.
TEST_F(BoxNotifications, RedrawRepaintsOnlyTheInside)
{
    struct Case {
        double zoom;
        double corner;
        int inset;  // pixels: the margin and the corner size, truncated
    };
    const Case cases[] = {{1, 0, 7}, {1, 4, 11}, {2, 3, 20}, {1.5, 3, 15}};
    tpaint* b = paintBox(40, 30, 60, 20);
    BoxComponent* bc = viewOf(b);
    auto* box = reinterpret_cast<object*>(b);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.zoom << " " << k.corner);
        zoom(k.zoom);
        reinterpret_cast<t_jpatcher*>(p)->cornersize = k.corner;
        auto* recorder = new RepaintRecorder;
        bc->setCachedComponentImage(recorder);
        recorder->areas.clear();
        c->boxnotify_redraw(box);
        c->boxnotify_redrawcontents(box);
        c->boxnotify_color(box);
        const int inset = k.inset;
        const juce::Rectangle<int> inside(inset, inset, bc->getWidth() - 2 * inset, bc->getHeight() - 2 * inset);
        EXPECT_EQ(recorder->areas, (std::vector<juce::Rectangle<int>>{inside, inside, {}}));
        bc->setCachedComponentImage(nullptr);
    }
}

// Freeing a box in the middle of a press on it ends the press first.
TEST_F(BoxNotifications, FreeingAPressedBoxEndsThePress)
{
    std::vector<std::string> log;
    class UpListener : public PatcherComponentListener {
    public:
        explicit UpListener(std::vector<std::string>& l) : log(l) {}
        void mouseUpOverBox(juce::Component* pc) override
        {
            auto* editor = static_cast<PatcherComponent*>(pc);
            log.push_back(editor->mouseDownComponent ? "up, pressed" : "up, released");
        }
        std::vector<std::string>& log;
    };
    c->addListener(std::make_unique<UpListener>(log));
    tbox* b = boxAt(10, 10);
    tbox* other = boxAt(10, 60);
    pump();
    c->mouseDownComponent = viewOf(b);
    c->mouseIsDown = true;
    c->mouseSourceIndex = 0;
    c->mouseDownPosition = {20, 25};
    c->interactionInProgress = true;
    object_free(other);
    pump();
    EXPECT_TRUE(log.empty());
    object_free(b);
    pump();
    EXPECT_EQ(log, (std::vector<std::string>{"up, pressed"}));
    EXPECT_EQ(c->mouseDownComponent.getComponent(), nullptr);
    EXPECT_FALSE(c->mouseIsDown);
    EXPECT_FALSE(c->interactionInProgress);
    EXPECT_EQ(c->getBoxComponent(reinterpret_cast<object*>(b)), nullptr);
}

// A freed box fades out only when it was painted, is showing and no workspace is being restored.
TEST_F(BoxNotifications, FreedBoxesFadeOnlyWhenPaintedOutsideARestore)
{
    struct Case {
        const char* name;
        bool painted;
        bool restoring;
        int fadeTime;
        bool fades;
    };
    const Case cases[] = {
        {"painted", true, false, 200, true},
        {"never painted", false, false, 200, false},
        {"restoring", true, true, 200, false},
        {"fades off", true, false, 0, false},
    };
    show();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        static bool restoring = false;
        restoring = k.restoring;
        kiv::patcherview::neighbours().inside_workspace_restore = [] { return restoring; };
        PatcherComponent::s_currentboxfadetime = k.fadeTime;
        tbox* b = boxAt(10, 10);
        pump();
        BoxComponent* bc = viewOf(b);
        ASSERT_TRUE(bc->isShowing());
        if (k.painted)
            paintImage(bc);
        object_free(b);
        pump();
        // Without a display nothing fades: the view goes at once.
        EXPECT_EQ(animator.isAnimating(), k.fades && kiv::toolkit::can_animate());
        // The fade runs on a snapshot: the box view itself is gone.
        EXPECT_EQ(c->getBoxComponent(reinterpret_cast<object*>(b)), nullptr);
        for (auto* child : c->getBoxesLayer().getChildren())
            EXPECT_EQ(kiv::patcherview::as_box_component(child), nullptr);
        for (int i = 0; i < 1000 && animator.isAnimating(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    PatcherComponent::s_currentboxfadetime = PatcherComponent::s_boxfadetime;
}

// A box class that records the view calls it gets, with their argument, and may restack at one.
struct tviews {
    tbox t;
};

std::vector<std::pair<std::string, void*>>& view_calls()
{
    static std::vector<std::pair<std::string, void*>> calls;
    return calls;
}

// The boxes that got each view call, in the order of view_calls().
std::vector<void*>& view_call_boxes()
{
    static std::vector<void*> boxes;
    return boxes;
}

// The view call at which a box of the class sends itself to the back, once; empty for none.
std::string& tviews_restack_at()
{
    static std::string call;
    return call;
}

template <const char* Name>
void tviews_record(tviews* x, void* arg)
{
    view_calls().emplace_back(Name, arg);
    view_call_boxes().push_back(x);
    if (tviews_restack_at() == Name) {
        tviews_restack_at().clear();
        jbox_sendtoback(&x->t.b);
    }
}

constexpr char kNew[] = "newpatcherview", kVis[] = "patcherview_vis", kFree[] = "freepatcherview",
               kLocked[] = "patcherview_notify_locked", kPresentation[] = "patcherview_notify_presentation";

void register_tviews()
{
    using kiv::objects::as_method;
    if (class_findbyname(sym("box"), sym("tviews")))
        return;
    kivclass* k = class_new("tviews", as_method(&tbox_new), as_method(&tbox_free), sizeof(tviews), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(k, JBOX_DRAWFIRSTIN);
    class_addmethod(k, as_method(&tviews_record<kNew>), kNew, atomtype_cant, 0);
    class_addmethod(k, as_method(&tviews_record<kVis>), kVis, atomtype_cant, 0);
    class_addmethod(k, as_method(&tviews_record<kFree>), kFree, atomtype_cant, 0);
    class_addmethod(k, as_method(&tviews_record<kLocked>), kLocked, atomtype_cant, 0);
    class_addmethod(k, as_method(&tviews_record<kPresentation>), kPresentation, atomtype_cant, 0);
    class_register(sym("box"), k);
}

// A box that sends itself to the back while an opening view makes its box view (from the box
// view's constructor, or after its placing) stands where the patcher lists it, in that view as
// in the one already open.
TEST_F(BoxNotifications, ABoxRestackedWhileAViewOpensStandsInItsPlace)
{
    register_tviews();
    Spec restacks;
    restacks.cls = "tviews";
    // From either call, the restacking box first, in the middle, last.
    for (const char* call : {kLocked, kNew})
        for (const int at : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << call << " " << at);
            std::vector<tbox*> made;
            for (int i = 0; i < 3; ++i)
                made.push_back(i == at ? box(restacks) : box({}));
            pump();
            tviews_restack_at() = call;
            t_patcherview* opened = box_view();
            ASSERT_NE(opened, nullptr);
            pump();
            EXPECT_TRUE(tviews_restack_at().empty());
            std::vector<object*> listed;
            for (object* o = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); o; o = jbox_get_nextobject(o))
                listed.push_back(o);
            ASSERT_EQ(listed.front(), reinterpret_cast<object*>(made[static_cast<size_t>(at)]));
            EXPECT_EQ(box_objects_of(opened->component->getBoxesLayer()), listed);
            EXPECT_EQ(box_objects_of(c->getBoxesLayer()), listed);
            object_free(opened);
            for (tbox* b : made)
                object_free(b);
            pump();
        }
}

// The box's view methods get the view, from its box view's making to its end.
TEST_F(BoxNotifications, TheBoxsViewMethodsGetTheView)
{
    register_tviews();
    view_calls().clear();
    Spec s;
    s.cls = "tviews";
    tbox* b = box(s);
    pump();
    ASSERT_NE(viewOf(b), nullptr);
    object_free(b);
    pump();
    void* v = view;
    EXPECT_EQ(view_calls(), (std::vector<std::pair<std::string, void*>>{
                                {kLocked, v}, {kPresentation, v}, {kNew, v}, {kVis, v}, {kFree, v}}));
}

// Closing the view ends each of its box views, telling the box, also while a freed box still
// fades out.
TEST_F(BoxNotifications, ClosingTheViewEndsItsBoxViewsDuringAFade)
{
    register_tviews();
    show();
    Spec s;
    s.cls = "tviews";
    tbox* kept = box(s);
    tpaint* fading = paintBox();
    fading->t.b.b_drawbackground = 1;
    reinterpret_cast<t_jpatcher*>(p)->fillcolor = t_jrgba{0.2, 0.4, 0.6, 1};
    for (void* b : std::initializer_list<void*>{kept, fading})
        paintImage(viewOf(b));
    ASSERT_NE(viewOf(fading)->getLayer(sym("#bglayer"), false), nullptr);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    object_free(fading);
    pump();
    if (!kiv::toolkit::can_animate())
        GTEST_SKIP() << "without a display nothing fades";
    ASSERT_TRUE(animator.isAnimating());

    view_calls().clear();
    void* closed = view;
    object_free(view);
    view = nullptr;
    c = nullptr;
    EXPECT_EQ(view_calls(), (std::vector<std::pair<std::string, void*>>{{kFree, closed}}));
    for (int i = 0; i < 1000 && animator.isAnimating(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FALSE(animator.isAnimating());
}

// Many boxes and cords (more than a small table's slots): each box's and cord's view is found by
// it, a freed one's no more; closing the view, shown or never shown, tells every box once, in the
// patcher's order, and deletes every box and cord view.
TEST_F(BoxNotifications, ManyBoxViewsAreFoundAndEndInOrder)
{
    register_tviews();
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "never shown");
        if (!view) {
            view = box_view();
            ASSERT_NE(view, nullptr);
            c = view->component;
            c->setSize(400, 300);
        }
        if (shown)
            show();
        std::vector<tbox*> boxes;
        std::vector<t_jpatchline*> cords;
        for (int i = 0; i < 150; ++i) {
            Spec s;
            s.cls = "tviews";
            s.x = 10 + (i % 10) * 70, s.y = 10 + (i / 10) * 40;
            boxes.push_back(box(s));
            if (i > 0)
                cords.push_back(cord(boxes[i - 1], 0, boxes[i], 0));
        }
        pump();
        auto lineView = [&](t_jpatchline* l) {
            return dynamic_cast<kiv::patcherview::PatchlineComponent*>(c->getLineComponent(reinterpret_cast<object*>(l)));
        };
        for (size_t i = 0; i < boxes.size(); ++i) {
            ASSERT_NE(viewOf(boxes[i]), nullptr) << i;
            EXPECT_EQ(viewOf(boxes[i])->getObject(), reinterpret_cast<object*>(boxes[i])) << i;
        }
        for (size_t i = 0; i < cords.size(); ++i) {
            ASSERT_NE(lineView(cords[i]), nullptr) << i;
            EXPECT_EQ(lineView(cords[i])->getObject(), reinterpret_cast<object*>(cords[i])) << i;
        }
        // Every third box goes, and with it its cords.
        std::vector<void*> kept;
        std::vector<t_jpatchline*> keptCords;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (i % 3 == 0)
                object_free(boxes[i]);
            else
                kept.push_back(boxes[i]);
        for (size_t i = 0; i < cords.size(); ++i)
            if (i % 3 == 1)  // box i + 1 feeds box i + 2: both kept
                keptCords.push_back(cords[i]);
        pump();
        for (size_t i = 0; i < boxes.size(); i += 3)
            EXPECT_EQ(c->getBoxComponent(reinterpret_cast<object*>(boxes[i])), nullptr) << i;
        for (void* b : kept)
            EXPECT_EQ(viewOf(b)->getObject(), b);
        for (t_jpatchline* l : keptCords)
            EXPECT_EQ(lineView(l)->getObject(), reinterpret_cast<object*>(l));
        EXPECT_EQ(c->getCordsLayer().getNumChildComponents(), static_cast<int>(keptCords.size()));

        view_calls().clear();
        view_call_boxes().clear();
        void* closed = view;
        object_free(view);
        view = nullptr;
        c = nullptr;
        window.reset();
        EXPECT_EQ(view_call_boxes(), kept);
        EXPECT_EQ(view_calls(), (std::vector<std::pair<std::string, void*>>(kept.size(), {kFree, closed})));
        for (void* b : kept)
            object_free(b);
    }
}

// A box class that puts a component of its own into each of its box views and deletes it when
// the view ends, as a view-hosting box does; the component logs the changes of its parents.
struct tcontains {
    tbox t;
    juce::Component* held;
};

std::vector<std::string>& contained_log()
{
    static std::vector<std::string> log;
    return log;
}

struct ContainedProbeComponent : juce::Component {
    void parentHierarchyChanged() override { contained_log().push_back("parents changed"); }
};

void tcontains_newpatcherview(tcontains* x, object* view)
{
    x->held = new ContainedProbeComponent;
    object_method(view, sym("setcontainedcomponentnotransform"), x, x->held);
}

void tcontains_freepatcherview(tcontains* x, object*)
{
    contained_log().push_back("freepatcherview");
    delete x->held;
    x->held = nullptr;
}

void register_tcontains()
{
    using kiv::objects::as_method;
    if (class_findbyname(sym("box"), sym("tcontains")))
        return;
    kivclass* k = class_new("tcontains", as_method(&tbox_new), as_method(&tbox_free), sizeof(tcontains), nullptr,
                            atomtype_gimme, 0);
    jbox_initclass(k, JBOX_DRAWFIRSTIN);
    class_addmethod(k, as_method(&tcontains_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(k, as_method(&tcontains_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_register(sym("box"), k);
}

// Closing a view that is not shown: a component a box keeps in its box view hears of no change of
// its parents before the box hears that the view ends, among many box views or few.
TEST_F(BoxNotifications, ClosingAHiddenViewLeavesABoxsOwnComponentInPlaceUntilItsEnd)
{
    register_tcontains();
    register_tviews();
    for (int others : {0, 150}) {
        SCOPED_TRACE(others);
        if (!view) {
            view = box_view();
            ASSERT_NE(view, nullptr);
            c = view->component;
        }
        Spec s;
        s.cls = "tcontains";
        tbox* holder = box(s);
        std::vector<tbox*> plain;
        s.cls = "tviews";
        for (int i = 0; i < others; ++i)
            plain.push_back(box(s));
        pump();
        ASSERT_NE(reinterpret_cast<tcontains*>(holder)->held, nullptr);
        ASSERT_EQ(reinterpret_cast<tcontains*>(holder)->held->getParentComponent(), viewOf(holder));
        contained_log().clear();
        object_free(view);
        view = nullptr;
        c = nullptr;
        EXPECT_EQ(contained_log(), std::vector<std::string>{"freepatcherview"});
        object_free(holder);
        for (tbox* b : plain)
            object_free(b);
    }
}

// Hiding follows the box and the view; closing the view deletes every box view.
TEST_F(BoxNotifications, HiddenBoxesAndTheViewsEnd)
{
    tbox* b = boxAt(10, 10);
    pump();
    BoxComponent* bc = viewOf(b);
    EXPECT_TRUE(bc->isVisible());
    ASSERT_EQ(set(b, "hidden", {num(1)}), 0);
    pump();
    EXPECT_TRUE(bc->isVisible());  // unlocked: hidden boxes show
    view->locked = 1;
    c->boxnotify_hidden(reinterpret_cast<object*>(b));
    EXPECT_FALSE(bc->isVisible());
    view->locked = 0;
    c->boxnotify_hidden(reinterpret_cast<object*>(b));
    EXPECT_TRUE(bc->isVisible());
}

}  // namespace
}  // namespace kiv::test
