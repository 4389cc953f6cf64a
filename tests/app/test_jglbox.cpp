// The GL view box as the program registers it: made by name for a box of an outside class, given
// a component in a patcher view (here a stand-in view and box that record what they are told),
// kept in step with the view's component, passing mouse events on to the box's component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "shell/console.h"
#include "shell/jglbox.h"
#include "started_app_fixture.h"

namespace jglbox_tests {

using kiv::objects::as_method;

// The stand-in patcher view: its component (inside a window so that it can move) and the box's
// component; what the view is asked to contain goes into the view's component.
struct t_glview {
    object ob;
    juce::Component* component;
    juce::Component* boxcomponent;
    juce::Component* contained;
    int containcount;
};

// The stand-in box of the outside class: the messages it hears, with the view each names.
struct t_glbox {
    object ob;
    std::vector<std::string>* heard;
    std::vector<object*>* views;
};

void glview_getcomponent(t_glview* x, void** out)
{
    *out = x->component;
}

void glview_boxcomponent(t_glview* x, object*, void** out)
{
    *out = x->boxcomponent;
}

void glview_setcontained(t_glview* x, object*, juce::Component* c)
{
    x->contained = c;
    ++x->containcount;
    if (x->component)
        x->component->addChildComponent(c);
}

void glbox_hear(t_glbox* x, const char* what, object* view)
{
    x->heard->push_back(what);
    x->views->push_back(view);
}

void glbox_screenrect(t_glbox* x, object* view)
{
    glbox_hear(x, "boxscreenrectchanged", view);
}

void glbox_vis(t_glbox* x, object* view)
{
    glbox_hear(x, "patcherview_vis", view);
}

void glbox_invis(t_glbox* x, object* view)
{
    glbox_hear(x, "patcherview_invis", view);
}

void glbox_free(t_glbox* x)
{
    delete x->heard;
    delete x->views;
}

// Counts the presses it receives and where they came from.
class PressCounter : public juce::Component {
public:
    void mouseDown(const juce::MouseEvent& e) override
    {
        ++presses;
        last = e.originalComponent;
    }
    int presses = 0;
    juce::Component* last = nullptr;
};

class JglBox : public kiv::test::StartedApp {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        if (!class_findbyname(gensym("nobox"), gensym("jglbox_test_view"))) {
            kivclass* v = class_new("jglbox_test_view", nullptr, nullptr, sizeof(t_glview), nullptr, 0);
            class_addmethod(v, as_method(&glview_getcomponent), "getcomponent", atomtype_cant, 0);
            class_addmethod(v, as_method(&glview_boxcomponent), "boxcomponent", atomtype_cant, 0);
            class_addmethod(v, as_method(&glview_setcontained), "setcontainedcomponentnotransform", atomtype_cant, 0);
            class_register(gensym("nobox"), v);
            kivclass* b = class_new("jglbox_test_box", nullptr, as_method(&glbox_free), sizeof(t_glbox), nullptr, 0);
            class_addmethod(b, as_method(&glbox_screenrect), "boxscreenrectchanged", atomtype_cant, 0);
            class_addmethod(b, as_method(&glbox_vis), "patcherview_vis", atomtype_cant, 0);
            class_addmethod(b, as_method(&glbox_invis), "patcherview_invis", atomtype_cant, 0);
            class_register(gensym("nobox"), b);
        }
        window_ = std::make_unique<juce::Component>();
        view_component_ = std::make_unique<juce::Component>();
        box_component_ = std::make_unique<PressCounter>();
        window_->setBounds(10, 10, 400, 300);
        window_->addAndMakeVisible(*view_component_);
        view_component_->setBounds(20, 20, 300, 200);
        view = static_cast<t_glview*>(object_alloc(class_findbyname(gensym("nobox"), gensym("jglbox_test_view"))));
        view->component = view_component_.get();
        view->boxcomponent = box_component_.get();
        view->contained = nullptr;
        view->containcount = 0;
        box = static_cast<t_glbox*>(object_alloc(class_findbyname(gensym("nobox"), gensym("jglbox_test_box"))));
        box->heard = new std::vector<std::string>;
        box->views = new std::vector<object*>;
        // A box of the patcher model is registered; the jglbox attaches to it.
        object_register(gensym("nobox"), symbol_unique(), box);
        gl = static_cast<object*>(object_new(gensym("nobox"), gensym("jglbox"), box));
        ASSERT_NE(gl, nullptr);
    }
    void TearDown() override
    {
        object_free(gl);
        object_free(box);
        object_free(view);
        view_component_.reset();
        box_component_.reset();
        window_.reset();
        StartedApp::TearDown();
    }
    void newview() { object_method(gl, gensym("newpatcherview"), view); }
    std::vector<std::string> heard() const { return *box->heard; }

    // Made and gone while the toolkit runs.
    std::unique_ptr<juce::Component> window_;
    std::unique_ptr<juce::Component> view_component_;
    std::unique_ptr<PressCounter> box_component_;
    t_glview* view = nullptr;
    t_glbox* box = nullptr;
    object* gl = nullptr;
};

TEST_F(JglBox, MadeOnlyForABox)
{
    EXPECT_EQ(object_new(gensym("nobox"), gensym("jglbox"), nullptr), nullptr);
    EXPECT_EQ(kiv::app::jglbox_component(gl), nullptr);
}

// A view that has no component (yet) to watch: nothing is made, nothing fails.
TEST_F(JglBox, AViewWithoutAComponentGetsNone)
{
    view->component = nullptr;
    newview();
    EXPECT_EQ(kiv::app::jglbox_component(gl), nullptr);
    EXPECT_EQ(view->containcount, 0);
}

TEST_F(JglBox, ANewViewGetsAHiddenComponentContainedInIt)
{
    newview();
    juce::Component* c = kiv::app::jglbox_component(gl);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(view->contained, c);
    EXPECT_EQ(c->getParentComponent(), view_component_.get());
    EXPECT_FALSE(c->isVisible());
    // Shown and placed by the outside box, in the view's integer coordinates.
    object_method(gl, gensym("setvisible"), reinterpret_cast<void*>(1));
    const t_rect r{5.4, 6.6, 120.0, 80.0};
    object_method(gl, gensym("setrect"), &r);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(5, 7, 120, 80));
    object_method(gl, gensym("setvisible"), reinterpret_cast<void*>(0));
    EXPECT_FALSE(c->isVisible());
    // Freed with the view: the component goes.
    object_method(gl, gensym("freepatcherview"), view);
    EXPECT_EQ(kiv::app::jglbox_component(gl), nullptr);
    EXPECT_EQ(view_component_->getNumChildComponents(), 0);
}

TEST_F(JglBox, ASecondNewViewPostsTheErrorAndReplacesTheComponent)
{
    newview();
    kiv::app::ConsoleErrors errors;
    newview();
    EXPECT_EQ(errors.lines(), std::vector<std::string>{"ERROR GLBoxComponent should be NULL"});
    EXPECT_EQ(view->containcount, 2);
    EXPECT_EQ(kiv::app::jglbox_component(gl), view->contained);
    // The first component went: the view holds the new one alone.
    EXPECT_EQ(view_component_->getNumChildComponents(), 1);
}

TEST_F(JglBox, NativeWindowAnswersOnlyWithAComponent)
{
    void* const untouched = reinterpret_cast<void*>(0x1234);
    void* native = untouched;
    object_method(gl, gensym("nativewindow"), &native);
    EXPECT_EQ(native, untouched);
    newview();
    object_method(gl, gensym("nativewindow"), &native);
    EXPECT_NE(native, untouched);
}

TEST_F(JglBox, MovesResizesAndVisibilityOfTheViewReachTheBox)
{
    newview();
    box->heard->clear();
    box->views->clear();
    view_component_->setTopLeftPosition(30, 20);
    view_component_->setSize(310, 200);
    EXPECT_EQ(heard(), (std::vector<std::string>{"boxscreenrectchanged", "boxscreenrectchanged"}));
    // Only a change of whether the view's component shows is told.
    window_->addToDesktop(0);
    window_->setVisible(true);
    box->heard->clear();
    box->views->clear();
    view_component_->setVisible(false);
    view_component_->setVisible(true);
    std::vector<std::string> seen;
    for (const std::string& h : heard())
        if (h != "boxscreenrectchanged")
            seen.push_back(h);
    EXPECT_EQ(seen, (std::vector<std::string>{"patcherview_invis", "patcherview_vis"}));
    for (object* v : *box->views)
        EXPECT_EQ(v, &view->ob);
    window_->removeFromDesktop();
}

TEST_F(JglBox, MouseEventsReachTheBoxComponentUnlessItMadeThem)
{
    newview();
    juce::Component* c = kiv::app::jglbox_component(gl);
    ASSERT_NE(c, nullptr);
    auto press = [&](juce::Component* origin) {
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {4.0f, 4.0f}, {}, 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, c, origin, juce::Time::getCurrentTime(), {4.0f, 4.0f},
                                 juce::Time::getCurrentTime(), 1, false);
        c->mouseDown(e);
    };
    press(c);
    EXPECT_EQ(box_component_->presses, 1);
    EXPECT_EQ(box_component_->last, c);
    press(box_component_.get());
    EXPECT_EQ(box_component_->presses, 1);
}

}  // namespace jglbox_tests
