// The magnifier of the program, toggled by the application's "magnifier" message: where it
// appears, its settings button, following the real pointer over a patcher window, which views
// it may magnify, and the mirroring of lock and selection between the two views.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "appobject/app_object.h"
#include "classes/method_call.h"
#include "editor_keys_support.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/sysmem.h"
#include "kiv/jmagnifier.h"
#include "magnifier/magnifier_component.h"

namespace {

using kiv::objects::as_method;
using kiv::patcherview::PatcherMagnifierComponent;
namespace tt = kiv::toolkit::test;

struct Owner {
    object ob;
    long answer;
};

// An owner that answers "allowmagnifier" with its answer.
kivclass* allowing_owner_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("magnifierowner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(k, as_method(+[](Owner* x, long* out) { *out = x->answer; }), "allowmagnifier",
                        atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// An owner without "allowmagnifier".
kivclass* silent_owner_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("magnifierowner0", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class MagnifierWindow : public kiv::test::EditorWindow {
protected:
    void TearDown() override
    {
        magnifier_shutdown();
        tt::set_key(display.get(), XK_Alt_L, false);
        EditorWindow::TearDown();
    }
    void toggle()
    {
        object_method(kiv::app::app_object(), gensym("magnifier"));
        pump();
    }
    PatcherMagnifierComponent* mag() const
    {
        return kiv::patcherview::magnifier_component(magnifier_instance());
    }
    void openMetros()
    {
        using kiv::test::patch_box;
        open(kiv::test::patch_file({patch_box("m1", "print metro 1", 40, 40), patch_box("m2", "t b", 40, 100)}, {}));
        // Only a view with a toolbar set is magnified; the program's patchers start without one.
        object_attr_setsym(view, gensym("toolbarid"), gensym("patchereditor"));
    }
    void pointAtCanvas()
    {
        const auto at = c->getScreenBounds().getCentre();
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), at - juce::Point<int>(30, 0)));
        ASSERT_TRUE(kiv::test::pointer_to(display.get(), at));
    }
};

// The message makes the magnifier; it first shows centred on the main display and later where
// it was hidden, except where that place had x or y 0.
TEST_F(MagnifierWindow, ShowsCentredThenWhereItWasLeft)
{
    toggle();
    ASSERT_NE(mag(), nullptr);
    ASSERT_TRUE(mag()->isOnDesktop());
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ(mag()->getScreenBounds().getTopLeft(),
              juce::Point<int>(area.getX() + area.getWidth() / 2 - 100, area.getY() + area.getHeight() / 2 - 100));
    EXPECT_EQ(mag()->getSettingsButton().getBounds(), juce::Rectangle<int>(171, 171, 14, 14));

    struct Case {
        juce::Point<int> left;
        bool restored;
    };
    for (const Case& k : {Case{{300, 250}, true}, Case{{0, 250}, false}, Case{{300, 0}, false}}) {
        SCOPED_TRACE(k.left.toString());
        mag()->setTopLeftPosition(k.left);
        toggle();
        EXPECT_FALSE(mag()->isOnDesktop());
        toggle();
        ASSERT_TRUE(mag()->isOnDesktop());
        const auto expected = k.restored ? k.left
                                         : juce::Point<int>(area.getX() + area.getWidth() / 2 - 100,
                                                            area.getY() + area.getHeight() / 2 - 100);
        EXPECT_EQ(mag()->getScreenBounds().getTopLeft(), expected);
    }
    // The class takes no creation arguments: the kernel makes one like any object.
    object* other = static_cast<object*>(object_new(gensym("nobox"), gensym("magnifier")));
    ASSERT_NE(other, nullptr);
    object_free(other);
}

// Over a patcher window the magnifier takes that patcher, with a view of its own; mode 2 follows
// only while Option is held.
TEST_F(MagnifierWindow, FollowsThePointerOverAPatcher)
{
    openMetros();
    toggle();
    ASSERT_NE(mag(), nullptr);
    pointAtCanvas();
    ASSERT_TRUE(tt::run_until([&] { return mag()->getTarget() == c; }));
    ASSERT_NE(mag()->getOwnView(), nullptr);
    EXPECT_EQ(mag()->getTargetView(), reinterpret_cast<object*>(view));
    EXPECT_EQ(reinterpret_cast<t_patcherview*>(mag()->getOwnView())->patcher, patcher);

    // Hidden, it lets go; in mode 2 the pointer alone does nothing.
    toggle();
    EXPECT_EQ(mag()->getTarget(), nullptr);
    mag()->setMode(PatcherMagnifierComponent::underCursorWithOption);
    mag()->setTopLeftPosition(600, 400);
    toggle();
    mag()->releaseTarget();
    pointAtCanvas();
    EXPECT_EQ(mag()->getTarget(), nullptr);
    tt::set_key(display.get(), XK_Alt_L, true);
    pointAtCanvas();
    ASSERT_TRUE(tt::run_until([&] { return mag()->getTarget() == c; }));
}

// An owner of the view decides: without "allowmagnifier", or answering 0, it is not magnified;
// nor is a view without a toolbar set.
TEST_F(MagnifierWindow, OwnerMustAllowTheMagnifier)
{
    openMetros();
    toggle();
    struct Case {
        const char* name;
        kivclass* cls;
        long answer;
        const char* toolbar;
        bool magnified;
    };
    for (const Case& k : {Case{"no method", silent_owner_class(), 0, "patchereditor", false},
                          Case{"answers 0", allowing_owner_class(), 0, "patchereditor", false},
                          Case{"answers 1", allowing_owner_class(), 1, "patchereditor", true},
                          Case{"answers 1, no toolbar set", allowing_owner_class(), 1, "", false}}) {
        SCOPED_TRACE(k.name);
        mag()->releaseTarget();
        object_attr_setsym(view, gensym("toolbarid"), gensym(k.toolbar));
        auto* owner = static_cast<Owner*>(object_alloc(k.cls));
        owner->answer = k.answer;
        view->owner = reinterpret_cast<object*>(owner);
        mag()->updateWithScreenPosition(c->getScreenBounds().getCentre());
        EXPECT_EQ(mag()->getTarget() == c, k.magnified);
        mag()->releaseTarget();
        view->owner = nullptr;
        object_free(owner);
    }
}

// Lock and selection show in the other view at once, both ways, and the write back does not loop.
TEST_F(MagnifierWindow, LockAndSelectionMirrorBothWays)
{
    openMetros();
    toggle();
    mag()->updateWithScreenPosition(c->getScreenBounds().getCentre());
    ASSERT_EQ(mag()->getTarget(), c);
    object* own = mag()->getOwnView();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(patcherview_get_locked(own), 0);

    object_attr_setlong(view, gensym("locked"), 1);
    EXPECT_EQ(patcherview_get_locked(own), 1);
    object_attr_setlong(own, gensym("locked"), 0);
    EXPECT_EQ(patcherview_get_locked(reinterpret_cast<object*>(view)), 0);

    select({"m2"});
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(own, gensym("selectedboxes"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getobj(av), box("m2"));
    sysmem_freeptr(av);
    atom a;
    atom_setobj(&a, box("m1"));
    object_attr_setvalueof(own, gensym("selectedboxes"), 1, &a);
    EXPECT_EQ(c->getSelectedBoxes(), std::vector<object*>{box("m1")});

    // The target's window closing empties the magnifier.
    object_attr_setlong(view, gensym("visible"), 0);
    pump();
    EXPECT_EQ(mag()->getTarget(), nullptr);
    EXPECT_EQ(mag()->getOwnView(), nullptr);
}

}  // namespace
