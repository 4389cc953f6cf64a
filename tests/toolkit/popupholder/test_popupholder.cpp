// The popup holder over a patcher-view double: creation and attributes, placement at a toolbar
// button, showing and hiding on the display, dismissal by a real click outside, and following the
// owner's window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/jpopupholder.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "popup_view_double.h"
#include "popupholder/jpopupholder_internal.h"
#include "support/gui_window.h"
#include "support/toolkit_kernel.h"
#include "support/xtest_input.h"

namespace {

using namespace kiv::toolkit::test;
using kiv::toolkit::popupholder::JPopupHolderComponent;
using kiv::toolkit::popupholder::t_jpopupholder;
using R = juce::Rectangle<int>;

class PopupHolder : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        jpopupholder_initclass();
        view = static_cast<t_viewdouble*>(object_alloc(viewdouble_class()));
        ASSERT_NE(view, nullptr);
        view->log = &log;
        patcher.addAndMakeVisible(content);
        patcher.setBounds(0, 0, 150, 100);
        content.setBounds(patcher.getLocalBounds());
        view->patcher = &patcher;
        const double rect[4] = {300, 320, 150, 100};
        std::copy(rect, rect + 4, view->rect);
        const double bg[4] = {0.2, 0.4, 0.6, 1};
        std::copy(bg, bg + 4, view->bgcolor);
    }
    void TearDown() override
    {
        if (holder)
            object_free(holder);
        owner.reset();
        if (view)
            object_free(view);
        KernelTest::TearDown();
    }

    // A holder of the view with attributes from text; the view double also stands for the
    // patcher, as the real view stores it.
    object* make(const char* attributes, bool withOwner = true)
    {
        t_dictionary* d = dictionary_new();
        long ac = 0;
        atom* av = nullptr;
        atom_setparse(&ac, &av, attributes);
        attr_args_dictionary(d, static_cast<short>(ac), av);
        if (av)
            sysmem_freeptr(av);
        if (withOwner)
            dictionary_appendobject_flags(d, gensym("ownerview"), &view->ob, DICTIONARY_FLAG_REFERENCE);
        atom args[2];
        atom_setobj(args, view);
        atom_setobj(args + 1, d);
        holder = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpopupholder"), 2, args));
        if (withOwner)
            dictionary_chuckentry(d, gensym("ownerview"));
        object_free(d);
        view->holder = holder;
        object_obex_store(holder, gensym("#P"), view);
        return holder;
    }
    JPopupHolderComponent& component() { return *reinterpret_cast<t_jpopupholder*>(holder)->component; }
    std::vector<double> numbers(const char* attr)
    {
        double v[4] = {0, 0, 0, 0};
        const long n = object_attr_getdouble_array(holder, gensym(attr), 4, v);
        return std::vector<double>(v, v + n);
    }
    void open_owner(R bounds)
    {
        owner = std::make_unique<TestWindow>(bounds);
        view->window = owner.get();
    }

    t_viewdouble* view = nullptr;
    object* holder = nullptr;
    juce::Component patcher;
    juce::Component content;
    std::unique_ptr<TestWindow> owner;
    std::vector<std::string> log;
};

TEST_F(PopupHolder, MadeAroundTheViewsRectangleWithItsAttributes)
{
    atom notAnObject;
    atom_setlong(&notAnObject, 3);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jpopupholder"), 1, &notAnObject), nullptr);

    make("@borderthickness 4. @bordercolor 1.5 -0.2 0.5 1. @animationtime 12.9 @followedges 6");
    ASSERT_NE(holder, nullptr);
    // The border goes round the view's rectangle; the patcher component sits inside it.
    EXPECT_EQ(component().getBounds(), R(296, 316, 158, 108));
    EXPECT_EQ(patcher.getParentComponent(), &component());
    EXPECT_EQ(patcher.getBounds(), R(4, 4, 150, 100));
    t_rect r{};
    object_method(holder, gensym("getrect"), &r);
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}), (std::vector<double>{4, 4, 150, 100}));

    // The colour is clamped and kept in 8 bits; times are whole milliseconds.
    const std::vector<double> colour = numbers("bordercolor");
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_EQ(colour[0], 1);
    EXPECT_EQ(colour[1], 0);
    EXPECT_NEAR(colour[2], 128 / 255.0, 1e-6);
    EXPECT_EQ(numbers("animationtime"), std::vector<double>{12});
    EXPECT_EQ(object_attr_getlong(holder, gensym("followedges")), 6);
    EXPECT_EQ(object_attr_getobj(holder, gensym("ownerview")), &view->ob);
    EXPECT_EQ(object_attr_getlong(holder, gensym("autodismiss")), 0);

    // A thinner border moves each side in; the content keeps its place on the screen.
    object_attr_setfloat(holder, gensym("borderthickness"), 1);
    EXPECT_EQ(component().getBounds(), R(299, 319, 152, 102));
    EXPECT_EQ(patcher.getBounds(), R(1, 1, 150, 100));

    // "setrect" places the popover around a content rectangle given on the screen.
    t_rect content_rect{10.5, 20.2, 99.4, 50};
    object_method(holder, gensym("setrect"), &content_rect);
    EXPECT_EQ(component().getBounds(), R(9, 19, 102, 53));
    EXPECT_EQ(patcher.getBounds(), R(1, 1, 100, 51));

    // Setters given no value refuse.
    for (const char* name : {"borderthickness", "bordercolor", "ownerview", "autodismiss", "followedges"})
        EXPECT_EQ(object_attr_setvalueof(holder, gensym(name), 0, nullptr), -1) << name;

    // The holder never takes the focus and paints its own background.
    juce::Component* focus = &patcher;
    object_method(holder, gensym("getdefaultfocuscomponent"), &focus);
    EXPECT_EQ(focus, nullptr);
    EXPECT_EQ(object_method(holder, gensym("paintsbackground")), reinterpret_cast<void*>(1));
}

TEST_F(PopupHolder, WithoutAToolbarCommandItStaysWhereSetrectPutIt)
{
    view->button[0] = 500;
    view->button[1] = 10;
    view->button[2] = 30;
    view->button[3] = 20;
    make("@borderthickness 0.");
    EXPECT_EQ(component().getBounds(), R(300, 320, 150, 100));
}

TEST_F(PopupHolder, PointsItsArrowAtTheToolbarButton)
{
    const double button[4] = {500, 10, 30, 20};
    std::copy(button, button + 4, view->button);
    view->bar = 0;
    make("@toolbarcmd palette @drawarrow 1 @borderthickness 2.");
    // 154 x 104 with its border, and two arrows more in each direction while placing: too wide to
    // centre on the button, so centred on the owner view (x 282) and then pulled right to reach 15
    // past the button's right edge (x 359); the width across the arrow shrinks back by two arrows.
    EXPECT_EQ(component().getBounds(), R(375, 30, 154, 136));
    EXPECT_EQ(component().arrowTip(), juce::Point<int>(515, 30));
    EXPECT_EQ(component().arrowSide, 0);
    // The arrow's side holds the arrow: the content sits below it.
    EXPECT_EQ(patcher.getBounds(), R(2, 18, 150, 116));
}

TEST_F(PopupHolder, ShownAndHiddenOnTheDisplayStoringItsPlace)
{
    make("@borderthickness 0.");
    object_method(holder, gensym("vis"));
    ASSERT_TRUE(run_until([this] { return component().isShowing() && mapped_on_server(component()); }));
    EXPECT_FALSE(component().isCurrentlyModal());
    juce::ComponentPeer* peer = nullptr;
    object_method(holder, gensym("getcomponentpeer"), &peer);
    EXPECT_EQ(peer, component().getPeer());

    component().setTopLeftPosition(320, 340);
    object_method(holder, gensym("invis"));
    EXPECT_FALSE(component().isOnDesktop());
    EXPECT_EQ((std::vector<double>(view->defrect, view->defrect + 4)), (std::vector<double>{320, 340, 150, 100}));
    // The view hid itself: the holder does not tell it again.
    EXPECT_TRUE(log.empty());
}

TEST_F(PopupHolder, AModalPopoverClosesOnAClickOutside)
{
    open_owner({40, 40, 200, 150});
    ASSERT_TRUE(run_until([this] { return owner->painted && mapped_on_server(*owner); }));
    make("@autodismiss 1 @borderthickness 0.");
    object_method(holder, gensym("vis"));
    ASSERT_TRUE(run_until([this] { return component().isShowing() && mapped_on_server(component()); }));
    EXPECT_TRUE(component().isCurrentlyModal());

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    move_pointer(display, 100, 100);  // on the owner's window
    set_button(display, 1, true);
    set_button(display, 1, false);
    const bool closed = run_until([this] { return !component().isOnDesktop(); });
    XCloseDisplay(display);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(component().isCurrentlyModal());
    // The view went invisible with it, and its patcher keeps the last place.
    EXPECT_EQ(log, std::vector<std::string>{"visible 0"});
    EXPECT_EQ((std::vector<double>(view->defrect, view->defrect + 4)), (std::vector<double>{300, 320, 150, 100}));
}

TEST_F(PopupHolder, FollowsTheRightAndTopEdgesOfItsOwnersWindow)
{
    open_owner({40, 40, 200, 150});
    ASSERT_TRUE(run_until([this] { return mapped_on_server(*owner); }));
    make("@followownerview 1 @followedges 6 @borderthickness 0.");
    object_method(holder, gensym("vis"));
    ASSERT_TRUE(run_until([this] { return component().isShowing(); }));
    ASSERT_NE(component().follower(), nullptr);
    // 300 - 240 right of the owner's right edge, 320 - 40 below its top.
    owner->setBounds(60, 80, 300, 150);
    EXPECT_EQ(component().getPosition(), juce::Point<int>(360 + 60, 80 + 280));
    // Hidden and shown with the owner's window.
    owner->setVisible(false);
    EXPECT_FALSE(component().isVisible());
    owner->setVisible(true);
    EXPECT_TRUE(component().isVisible());
    // Around a move of the window by the view, no follower.
    object_method(holder, gensym("willsetwindowrect"));
    EXPECT_EQ(component().follower(), nullptr);
    object_method(holder, gensym("didsetwindowrect"));
    EXPECT_NE(component().follower(), nullptr);
    // The owner's window goes first: the follower forgets it.
    owner.reset();
    view->window = nullptr;
    EXPECT_EQ(component().follower()->target(), nullptr);
    object_method(holder, gensym("invis"));
}

TEST_F(PopupHolder, AnimationsAreAnnouncedOnlyWithAnAnimationTime)
{
    make("@borderthickness 0.");
    object_attr_setobj(holder, gensym("animationlistener"), view);
    object_method(holder, gensym("vis"));
    ASSERT_TRUE(run_until([this] { return component().isShowing(); }));
    EXPECT_EQ(component().getBounds(), R(300, 320, 150, 100));
    object_method(holder, gensym("invis"));
    EXPECT_TRUE(log.empty());

    object_attr_setfloat(holder, gensym("animationtime"), 60);
    object_attr_setlong(holder, gensym("animationgrowpos"), 1);
    object_method(holder, gensym("vis"));
    // It grows from a strip along its top edge to its whole height.
    EXPECT_EQ(component().getHeight(), 1);
    ASSERT_TRUE(run_until([this] { return !log.empty() && log.back() == "animationended"; }));
    EXPECT_EQ(log.front(), "animationstarted");
    EXPECT_EQ(component().getBounds(), R(300, 320, 150, 100));
    object_method(holder, gensym("invis"));
    EXPECT_FALSE(component().isOnDesktop());
}

TEST_F(PopupHolder, AModalPopoverHiddenByItsViewLetsGoOfTheInput)
{
    make("@autodismiss 1 @borderthickness 0.");
    object_method(holder, gensym("vis"));
    ASSERT_TRUE(run_until([this] { return component().isShowing(); }));
    ASSERT_TRUE(component().isCurrentlyModal());
    object_method(holder, gensym("invis"));
    EXPECT_FALSE(component().isOnDesktop());
    EXPECT_FALSE(component().isCurrentlyModal());
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F(PopupHolder, AnOwnerViewFreedFirstIsForgotten)
{
    auto* other = static_cast<t_viewdouble*>(object_alloc(viewdouble_class()));
    ASSERT_NE(other, nullptr);
    other->log = &log;
    open_owner({40, 40, 200, 150});
    other->window = owner.get();
    make("@followownerview 1 @borderthickness 0.", false);
    object_attr_setobj(holder, gensym("ownerview"), other);
    object_method(holder, gensym("vis"));
    ASSERT_TRUE(run_until([this] { return component().isShowing(); }));
    ASSERT_NE(component().follower(), nullptr);
    object_free(other);
    EXPECT_EQ(object_attr_getobj(holder, gensym("ownerview")), nullptr);
    // The view moves its window: nothing asks the freed owner for its window.
    object_method(holder, gensym("willsetwindowrect"));
    object_method(holder, gensym("didsetwindowrect"));
    object_method(holder, gensym("invis"));
    object_method(holder, gensym("vis"));
    object_method(holder, gensym("invis"));
}

}  // namespace
