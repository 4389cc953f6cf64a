// The save-by-name strip of a patcher window opened by the program, driven with real keys and
// the real pointer: Return saves, Escape or a click elsewhere cancels, the outcome stays while
// hovered, the strip sits next to its command's button, and a client freed meanwhile is left
// alone.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "editor_keys_support.h"
#include "frame/patcher_frame_component.h"
#include "frame/save_by_name.h"
#include "kiv/class.h"
#include "menus/jmenu.h"
#include "toolbar_definitions.h"

// The file's own names stay apart from those of the sources it is compiled with.
namespace save_by_name {

namespace {

using kiv::app::PatcherFrameComponent;
using kiv::app::SaveByNameComponent;
using kiv::objects::as_method;
namespace tt = kiv::toolkit::test;

std::vector<std::string> g_calls;

struct Client {
    object ob;
    long count;
    symbol* cmd;
};

kivclass* client_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("savebynametest", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(k, as_method(+[](Client* x, long* out) { *out = x->count; }), "getcount", atomtype_cant, 0);
        class_addmethod(k, as_method(+[](Client*, const char** out) { *out = "first name"; }), "gettext",
                        atomtype_cant, 0);
        class_addmethod(k, as_method(+[](Client* x, symbol** out) { *out = x->cmd; }), "getcmd", atomtype_cant, 0);
        class_addmethod(k, as_method(+[](Client*) { return "Name:"; }), "savebynamedescriptionstring", atomtype_cant,
                        0);
        class_addmethod(k, as_method(+[](Client*) { return "Saved"; }), "savebynamesuccessstring", atomtype_cant, 0);
        class_addmethod(k, as_method(+[](Client*, const char* t) { g_calls.push_back(std::string("return:") + t); }),
                        "savebynamereturnkey", atomtype_cant, 0);
        class_addmethod(k, as_method(+[](Client*, const char* t) { g_calls.push_back(std::string("focuslost:") + t); }),
                        "savebynamefocuslost", atomtype_cant, 0);
        class_addmethod(k, as_method(+[](Client*) { g_calls.push_back("editclicked"); }), "editclicked",
                        atomtype_cant, 0);
        class_addmethod(k, as_method(+[](Client*, long) { g_calls.push_back("disappeartime"); }), "disappeartime",
                        atomtype_cant, 0);
        class_addmethod(k, as_method(+[](Client*) { g_calls.push_back("cleanup"); }), "cleanup", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The toolbar of the fixture's window: a button at its left end and one pushed to its right end.
void define_strip_toolbar()
{
    for (const char* name : {"sbnleft", "sbnright"})
        if (!jcommand_lookup(gensym(name)))
            jcommand_new(gensym(name), gensym(name), gensym("sbntarget"), nullptr, gensym(""), gensym(""), gensym(""),
                         gensym(""), 0, 0, gensym(""), nullptr, gensym(name), nullptr, nullptr, gensym(""), 0, nullptr);
    kiv::test::define_toolbars({{"sbntest", {"sbnleft", "--", "sbnright"}}});
}

class SaveByNameStrip : public kiv::test::EditorWindow {
protected:
    void SetUp() override
    {
        EditorWindow::SetUp();
        PatcherFrameComponent::s_noAnimation = true;
        g_calls.clear();
        using kiv::test::patch_box;
        open(kiv::test::patch_file({patch_box("a", "t b", 40, 40)}, {}));
        ASSERT_FALSE(HasFatalFailure());
        frame = dynamic_cast<PatcherFrameComponent*>(view->patcherframe);
        ASSERT_NE(frame, nullptr);
        object_attr_setlong(view, gensym("toolbarvisible"), 1);
        pump();
    }
    // Gives the window the fixture's toolbar.
    void useToolbar()
    {
        define_strip_toolbar();
        object_attr_setsym(view, gensym("toolbarid"), gensym("sbntest"));
        frame->rebuildToolbars();
        frame->setToolbarMode(2, false);
        frame->layout(0);
        juce::Rectangle<int> item;
        int bar = 0;
        ASSERT_TRUE(tt::run_until([&] { return frame->getToolbarItemScreenBounds(gensym("sbnright"), item, bar); }));
        focus();
    }
    // The toolbar in a window of 560 pixels.
    void useWideToolbar()
    {
        useToolbar();
        ASSERT_FALSE(HasFatalFailure());
        frame->getTopLevelComponent()->setSize(560, 420);
        ASSERT_TRUE(tt::run_until([&] { return frame->getTopLevelComponent()->getWidth() == 560; }));
        pump();
    }
    void TearDown() override
    {
        if (client)
            object_free(client);
        client = nullptr;
        PatcherFrameComponent::s_noAnimation = false;
        EditorWindow::TearDown();
    }
    SaveByNameComponent& strip() { return frame->getSaveByName(); }
    void show(long count, const char* cmd = "undo")
    {
        client = static_cast<Client*>(object_alloc(client_class()));
        client->count = count;
        client->cmd = gensym(cmd);
        frame->showSaveByName(reinterpret_cast<object*>(client));
        ASSERT_TRUE(tt::run_until([&] { return strip().getEditor().hasKeyboardFocus(false); }));
    }
    void type(const std::vector<KeySym>& keys)
    {
        for (KeySym k : keys)
            press(k);
    }
    void pointAt(juce::Point<int> p)
    {
        tt::move_pointer(display.get(), p.x, p.y);
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        tt::run_until([&] { return mouse.getScreenPosition().roundToInt() == p; });
    }
    bool called(const std::string& call) const
    {
        return std::find(g_calls.begin(), g_calls.end(), call) != g_calls.end();
    }

    PatcherFrameComponent* frame = nullptr;
    Client* client = nullptr;
};

// Escape and a click elsewhere end the input the same way: the client hears the text as lost
// focus, and the strip says "Save cancelled" for a second, without the link.
TEST_F(SaveByNameStrip, EscapeIsTheSameAsClickingElsewhere)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "click elsewhere");
        g_calls.clear();
        show(3);
        EXPECT_EQ(strip().getEditor().getText(), "first name");
        EXPECT_EQ(strip().textForPhase(), "Name:");
        if (escape) {
            press(XK_Escape);
        } else {
            pointAt(c->getScreenBounds().getCentre());
            EXPECT_TRUE(kiv::test::click_here(display.get()));
        }
        ASSERT_TRUE(tt::run_until([&] { return strip().isFinished(); }));
        EXPECT_TRUE(called("focuslost:first name"));
        EXPECT_FALSE(called("return:first name"));
        EXPECT_TRUE(strip().isCancelled());
        EXPECT_EQ(strip().textForPhase(), "Save cancelled");
        EXPECT_EQ(strip().getDisplayTime(), 1000);
        EXPECT_FALSE(strip().getLink().isVisible());
        ASSERT_TRUE(tt::run_until([&] { return called("cleanup"); }));
        EXPECT_FALSE(strip().isVisible());
        EXPECT_EQ(strip().getOwner(), nullptr);
        object_free(client);
        client = nullptr;
    }
}

// Return hands the typed name over; the success shows for three seconds, with the link only when
// the client counts more than one.
TEST_F(SaveByNameStrip, ReturnSavesAndOffersTheLinkOnlyForSeveral)
{
    for (const long count : {1L, 2L}) {
        SCOPED_TRACE(count);
        g_calls.clear();
        show(count);
        type({XK_a, XK_b, XK_Return});
        ASSERT_TRUE(tt::run_until([&] { return strip().isFinished(); }));
        EXPECT_EQ(g_calls.front(), "return:ab");
        EXPECT_FALSE(strip().isCancelled());
        EXPECT_EQ(strip().textForPhase(), "Saved");
        EXPECT_EQ(strip().getDisplayTime(), 3000);
        EXPECT_EQ(strip().getLink().isVisible(), count > 1);
        object_free(client);
        client = nullptr;
    }
}

// The pointer over the strip when its time runs out keeps it up until the pointer leaves.
TEST_F(SaveByNameStrip, HoveringKeepsTheOutcomeUntilThePointerLeaves)
{
    useToolbar();
    ASSERT_FALSE(HasFatalFailure());
    // Placed by a button of the toolbar, so that the pointer can reach it.
    show(1, "sbnleft");
    ASSERT_FALSE(strip().getBounds().isEmpty());
    press(XK_Escape);
    ASSERT_TRUE(tt::run_until([&] { return strip().isCancelled(); }));
    ASSERT_TRUE(strip().isShowing());
    pointAt(strip().getScreenBounds().getCentre());
    // The second of the outcome runs out under the pointer: the strip stays.
    ASSERT_TRUE(tt::run_until([&] { return strip().getDisplayTime() == 0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(strip().isVisible());
    EXPECT_FALSE(called("cleanup"));
    EXPECT_NE(strip().getOwner(), nullptr);
    pointAt(c->getScreenBounds().getCentre());
    ASSERT_TRUE(tt::run_until([&] { return called("cleanup"); }));
    EXPECT_FALSE(strip().isVisible());
    EXPECT_EQ(strip().getOwner(), nullptr);
}

// The strip starts at the right edge of its command's button, or sits flush with the frame's
// right edge when 310 pixels do not fit there.
TEST_F(SaveByNameStrip, StripSitsNextToItsButtonOrFlushRight)
{
    useWideToolbar();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char* cmd;
        bool flush;
    };
    for (const Case& k : {Case{"sbnleft", false}, Case{"sbnright", true}}) {
        SCOPED_TRACE(k.cmd);
        juce::Rectangle<int> item;
        int bar = 0;
        ASSERT_TRUE(frame->getToolbarItemScreenBounds(gensym(k.cmd), item, bar));
        const int right = frame->getLocalPoint(nullptr, item.getTopRight()).x;
        ASSERT_EQ(right + 310 > frame->getWidth(), k.flush);
        show(1, k.cmd);
        const auto b = strip().getBounds();
        EXPECT_EQ(b.getWidth(), 310);
        EXPECT_EQ(b.getHeight(), item.getHeight());
        EXPECT_EQ(b.getBottom(), frame->getHeight());
        if (k.flush)
            EXPECT_EQ(b.getRight(), frame->getWidth());
        else
            EXPECT_EQ(b.getX(), right);
        press(XK_Escape);
        object_free(client);
        client = nullptr;
    }
}

// Once its outcome shows, the strip over the toolbar (it shows the buttons under it) leaves their
// clicks to them; while the name is typed it takes them itself.
TEST_F(SaveByNameStrip, AFinishedStripLeavesTheButtonsUnderItTheirClicks)
{
    useWideToolbar();
    ASSERT_FALSE(HasFatalFailure());
    juce::Rectangle<int> item;
    int bar = 0;
    ASSERT_TRUE(frame->getToolbarItemScreenBounds(gensym("sbnright"), item, bar));
    // Flush right, the strip covers its own button, under the pointer that clicked it.
    pointAt(item.getCentre());
    show(1, "sbnright");
    auto hit = [&] {
        juce::Component* under = juce::Desktop::getInstance().findComponentAt(item.getCentre());
        return under == &strip() || strip().isParentOf(under);
    };
    EXPECT_TRUE(hit());
    press(XK_Escape);
    ASSERT_TRUE(tt::run_until([&] { return strip().isFinished(); }));
    EXPECT_TRUE(strip().isShowing());
    EXPECT_FALSE(hit());
    // The pointer gone from it, the outcome goes at its time.
    pointAt(c->getScreenBounds().getCentre());
    ASSERT_TRUE(tt::run_until([&] { return called("cleanup"); }));
    EXPECT_FALSE(strip().isVisible());
}

// A client freed while the strip shows is never called again; the strip still finishes.
TEST_F(SaveByNameStrip, ClientFreedWhileShownIsLeftAlone)
{
    show(2);
    object_free(client);
    client = nullptr;
    g_calls.clear();
    type({XK_x, XK_Return});
    ASSERT_TRUE(tt::run_until([&] { return strip().isFinished(); }));
    EXPECT_EQ(strip().getOwner(), nullptr);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(strip().textForPhase(), "");
}

}  // namespace

}  // namespace save_by_name
