// The code editor and its annotations in a real window, typed at and clicked through the X
// server: keys routed to the owner and the listeners, the caret broadcast, pasting, and the
// annotation marker.
#include <X11/keysym.h>

#include <initializer_list>
#include <memory>

#include "jed_fixture.h"
#include "kiv/code_tokenisers.h"
#include "kiv/compression.h"
#include "kiv/jed_text_editor.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"

namespace kiv::controls::test {
namespace {

namespace tt = kiv::toolkit::test;
using Position = juce::CodeDocument::Position;

// Adds its name to a log shared with other recorders, so one list shows both who was told and in
// which order.
struct EvaluateRecorder : JedCodeEditorComponent::JedListener {
    EvaluateRecorder(juce::StringArray& log, const char* name) : log(log), name(name) {}
    void evaluate() override { log.add(name); }
    juce::StringArray& log;
    juce::String name;
};

// Counts caret broadcasts. JUCE can merge change messages that are still pending, so the tests
// make one move and wait for its count before making the next.
struct CaretCounter : juce::ChangeListener {
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Puts a text editor with a JavaScript owner in a focused window and sends it keys and clicks
// through the X server. Input arrives later as events, so a test sends it, then waits with until()
// for the effect before checking the rest.
class JedRealInput : public JedTest {
protected:
    void SetUp() override
    {
        JedTest::SetUp();
        ASSERT_NE(display, nullptr);
        owner = make_owner(".js");
        text = std::make_unique<JedTextEditor>(&owner->ob);
        text->set_text("f(a)\n\tx = 1;\nline2\nline3", true);
        text->view().setBounds(0, 0, 400, 200);
        window = std::make_unique<tt::TestWindow>(juce::Rectangle<int>{60, 60, 400, 200});
        window->addAndMakeVisible(text->view());
        // Keys go to the window that has the X focus, so the window must hold it before the editor
        // asks for the keyboard focus inside it.
        ASSERT_TRUE(tt::focus_window(display.get(), *window));
        ASSERT_TRUE(tt::settle_window(*window));
        const auto centre = window->getScreenBounds().getCentre();
        tt::warp_pointer(display.get(), centre.x, centre.y);
        editor().grabKeyboardFocus();
        ASSERT_TRUE(tt::run_until([this] { return editor().hasKeyboardFocus(true); }));
        // Added last, once the window has settled and the editor has the focus, so that the count
        // starts from there.
        editor().caret_broadcaster().addChangeListener(&caret);
    }
    void TearDown() override
    {
        // Key state belongs to the X server and outlives the test; a modifier left down by a
        // failed case would change the keys of the next one.
        for (KeySym k : {XK_Control_L, XK_Shift_L})
            tt::set_key(display.get(), k, false);
        tt::warp_pointer(display.get(), 5, 5);
        // The listener goes while the editor still exists. After it the window goes before the
        // view it shows, and the text editor before the base class frees the owner it was built
        // with.
        editor().caret_broadcaster().removeChangeListener(&caret);
        window.reset();
        text.reset();
        JedTest::TearDown();
    }
    JedCodeEditorComponent& editor() { return text->view().editor(); }
    void press(KeySym key, std::initializer_list<KeySym> modifiers = {}) { tt::press_key(display.get(), key, modifiers); }
    bool until(const std::function<bool()>& done)
    {
        return tt::run_until_handled(display.get(), window->xwindow(), done);
    }
    void clip(const std::string& s) { systemclip_puttext(s.c_str(), s.size()); }

    tt::TestDisplay display = tt::open_test_display();
    TestOwner* owner = nullptr;
    std::unique_ptr<JedTextEditor> text;
    std::unique_ptr<tt::TestWindow> window;
    CaretCounter caret;
};

// The key does not paste by itself: the editor sends "paste" to its owner, and the owner calls
// handle_paste on the component it was given. The single "paste" in told() shows that the text
// came by that route, and once.
TEST_F(JedRealInput, CtrlVAsksTheOwnerWhichPastesTheClipboardExpanded)
{
    editor().moveCaretTo(Position(text->document(), 2, 0), false);
    clip("plain ");
    press(XK_v, {XK_Control_L});
    ASSERT_TRUE(until([&] { return text->document().getLine(2) == "plain line2\n"; })) << text->document().getLine(2);
    EXPECT_EQ(told(), std::vector<std::string>{"paste"});

    // Compressed patcher text goes in expanded.
    const std::string json = R"({"patcher":{"boxes":[]}})";
    // Starts empty; the compressor fills the handle, which stays the test's to free.
    t_handle packed = sysmem_newhandle(0);
    ASSERT_EQ(compression_compressjson(json.data(), (t_atom_long)json.size(), packed), 0);
    // The string is built up to the first zero byte, so this relies on the compressed text being
    // terminated.
    clip(*packed);
    sysmem_freehandle(packed);
    editor().moveCaretTo(Position(text->document(), 3, 0), false);
    press(XK_v, {XK_Control_L});
    ASSERT_TRUE(until([&] { return text->document().getLine(3).startsWith(json); })) << text->document().getLine(3);

    // Text that only looks compressed goes in as it is.
    const std::string fake = "----------begin_kiv5_patcher----------\nnot base64 at all !!!\n"
                             "-----------end_kiv5_patcher-----------\n";
    // Makes sure the text passes the check for compressed text, as otherwise the paste below would
    // be an ordinary one and prove nothing about falling back.
    ASSERT_EQ(compression_istextcompressedjson(fake.c_str(), (t_atom_long)fake.size()), 1);
    // Removes the earlier pastes, so that the whole document can be compared with the clipboard
    // text.
    text->set_text("", true);
    clip(fake);
    press(XK_v, {XK_Control_L});
    ASSERT_TRUE(until([&] { return text->document().getAllContent() == juce::String(fake); }))
        << text->document().getAllContent();
}

TEST_F(JedRealInput, CtrlReturnEvaluatesEscapeEndsTheFindAndMovesAreBroadcast)
{
    juce::StringArray log;
    EvaluateRecorder first(log, "first"), second(log, "second");
    editor().add_listener(&first);
    editor().add_listener(&second);
    const juce::String before = text->document().getAllContent();
    press(XK_Return, {XK_Control_L});
    ASSERT_TRUE(until([&] { return log.size() == 2; }));
    EXPECT_EQ(log, juce::StringArray("second", "first")) << "the latest listener first";
    EXPECT_EQ(text->document().getAllContent(), before) << "the key is consumed";
    // Both recorders are locals, gone at the end of the test while the editor lives on until
    // TearDown.
    editor().remove_listener(&first);
    editor().remove_listener(&second);

    editor().moveCaretTo(Position(text->document(), 0, 0), false);
    press(XK_Escape);
    ASSERT_TRUE(until([&] { return !told().empty(); }));
    EXPECT_EQ(told(), std::vector<std::string>{"finddoneclicked"});
    // Runs what is still posted first; without this a late broadcast could be missed and the zero
    // would mean little.
    ASSERT_TRUE(tt::run_posted());
    EXPECT_EQ(caret.changes, 0) << "Escape leaves the caret where it is";

    press(XK_Right);
    ASSERT_TRUE(until([&] { return caret.changes == 1; }));
    press(XK_Down);
    ASSERT_TRUE(until([&] { return caret.changes == 2; }));
    EXPECT_EQ(editor().getCaretPos().getLineNumber(), 1);

    // Return after a brace-less line of one tab indents the new line by one tab.
    editor().moveCaretTo(Position(text->document(), 1, 7), false);
    press(XK_Return);
    ASSERT_TRUE(until([&] { return text->document().getLine(2) == "\t\n"; })) << text->document().getLine(2);
}

TEST_F(JedRealInput, ClickingTheMarkerHidesAndShowsTheBarAndClicksOnTheBarReachTheEditor)
{
    auto* a = text->view().add_annotation(JedCodeAnnotation::error, "bad", 2, 0);
    ASSERT_TRUE(a->marker().isVisible());
    // The bar draws its shading, or nothing at all while the message is hidden.
    const auto bar_drawn = [a] {
        // The snapshot is of the bar alone, so a pixel that is not transparent was painted by the
        // bar and not by the editor beneath it.
        const juce::Image image = a->message_bar().createComponentSnapshot(a->message_bar().getLocalBounds());
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() != 0)
                    return true;
        return false;
    };
    EXPECT_TRUE(bar_drawn());
    ASSERT_TRUE(tt::click_component(display.get(), a->marker()));
    EXPECT_FALSE(a->marker().message_shown());
    EXPECT_FALSE(bar_drawn());
    // Lets the double-click time pass, so that the next press counts as a new single click.
    ASSERT_TRUE(tt::run_until_no_double_click());
    ASSERT_TRUE(tt::click_component(display.get(), a->marker()));
    EXPECT_TRUE(a->marker().message_shown());
    EXPECT_TRUE(bar_drawn());

    // The bar lets clicks through: one on it puts the caret on its line.
    editor().moveCaretTo(Position(text->document(), 0, 0), false);
    ASSERT_TRUE(tt::run_until_no_double_click());
    const auto at = a->message_bar().getScreenBounds().getCentre();
    tt::warp_pointer(display.get(), at.x, at.y);
    tt::set_button(display.get(), 1, true);
    tt::set_button(display.get(), 1, false);
    ASSERT_TRUE(until([&] { return editor().getCaretPos().getLineNumber() == 1; }));
}

}  // namespace
}  // namespace kiv::controls::test
