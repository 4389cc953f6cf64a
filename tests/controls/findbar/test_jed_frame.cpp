// The text-window frame: its layout with and without the find bar, and the status line's texts
// and clickable error status under the real pointer.
#include "findbar_fixture.h"

namespace kiv::test::findbar {
namespace {

using kiv::controls::JedFrameComponent;
using kiv::controls::JedLineComponent;

TEST_F(FindbarTest, TheFindBarShownMovesTheEditorDown)
{
    Recorder owner;
    JedFrameComponent frame(owner.get());
    frame.makeEditorComponents();
    frame.setSize(400, 300);
    auto& view = frame.getTextEditor()->view();
    // The height of 300 less the status line's 20 leaves 280; the hidden find bar takes no room.
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 400, 280));
    EXPECT_EQ(frame.getLineComponent()->getBounds(), juce::Rectangle<int>(0, 280, 400, 20));
    EXPECT_FALSE(frame.getFindBar()->isVisible());
    EXPECT_EQ(frame.getFindBar()->getFindMaster(), owner.get());
    EXPECT_EQ(frame.getFindBar()->getSelectAllButton().getParentComponent(), nullptr);

    frame.getFindBar()->setVisible(true);
    // Showing a child does not resize the frame, so the layout is run by hand. Now 300 - 26 - 20
    // leaves 254 for the editor.
    frame.resized();
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 26, 400, 254));
    EXPECT_EQ(frame.getFindBar()->getBounds(), juce::Rectangle<int>(0, 0, 400, 26));

    // Rebuilt (a change of syntax), the frame holds new children only.
    auto* old_editor = frame.getTextEditor();
    // The old editor may be gone after this call, so its pointer is only compared and not
    // followed.
    frame.makeEditorComponents();
    EXPECT_NE(frame.getTextEditor(), old_editor);
    // These are the editor, the status line and the find bar; children left from the first build
    // would raise the count.
    EXPECT_EQ(frame.getNumChildComponents(), 3);
}

TEST_F(FindbarTest, TheErrorStatusTakesTheWholeLineWhenItNeedsMoreThanHalf)
{
    Recorder owner;
    JedFrameComponent frame(owner.get());
    frame.makeEditorComponents();
    frame.setSize(400, 300);
    const JedLineComponent& line = *frame.getLineComponent();
    EXPECT_EQ(line.errorStatus(), "");
    // The line is not told of the new answer. It must ask the owner again when errorStatus() is
    // called.
    error_status() = "line 12: unexpected end";
    EXPECT_EQ(line.errorStatus(), "line 12: unexpected end");
    const int narrow = line.errorStatusWidth("line 12: x");
    EXPECT_GT(narrow, 15);
    // Half of the 400 wide line is 200, and the short text stays below it. The 300 characters of
    // the long one need more, so it gets the full 400.
    EXPECT_LT(narrow, 200);
    EXPECT_EQ(line.errorStatusWidth(juce::String::repeatedString("wide ", 60)), 400);
}

class FrameWindow : public PointerTest {
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        // The editor and the status line have to exist before the text is set and before the
        // helpers below are used.
        frame.makeEditorComponents();
        frame.getTextEditor()->set_text("one\ntwo\nthree\nfour\nfive\n", true);
        frame.setBounds(0, 0, 400, 300);
        ASSERT_NO_FATAL_FAILURE(show(frame));
    }
    JedLineComponent& line() { return *frame.getLineComponent(); }
    juce::Component& code() { return frame.getTextEditor()->view().editor(); }
    int line_y(int n) { return int(frame.getTextEditor()->view().editor().getLineHeight() * (n + 0.5)); }

    Recorder owner;
    JedFrameComponent frame{owner.get()};
};

TEST_F(FrameWindow, TheStatusLineShowsTheLineUnderTheMouseAndTheCaretsLine)
{
    EXPECT_EQ(line().leftText(), "Insertion Point Line: 1");
    ASSERT_NO_FATAL_FAILURE(move(code(), {200, line_y(2)}, [&] { return line().getHoverLine() == 2; }));
    EXPECT_EQ(line().leftText(), "Cursor Line: 3   Insertion Point Line: 1");
    ASSERT_NO_FATAL_FAILURE(move(code(), {200, line_y(1)}, [&] { return line().getHoverLine() == 1; }));
    ASSERT_NO_FATAL_FAILURE(click());
    ASSERT_TRUE(tt::run_until([&] { return line().getInsertionLine() == 1; }));
    EXPECT_EQ(line().leftText(), "Cursor Line: 2   Insertion Point Line: 2");
    // A key that moves the caret updates it too.
    tt::press_key(display.get(), XK_Down);
    ASSERT_TRUE(tt::run_until_handled(display.get(), xwindow(), [&] { return line().getInsertionLine() == 2; }));
    // Out of the editor, the cursor line goes.
    ASSERT_NO_FATAL_FAILURE(move(line(), {20, 10}, [&] { return line().getHoverLine() == -1; }));
    EXPECT_EQ(line().leftText(), "Insertion Point Line: 3");
    EXPECT_TRUE(heard().empty());
}

TEST_F(FrameWindow, AClickOnAnErrorStatusNamingALineSelectsIt)
{
    // The underline depends only on the word being found, the message also on a number after it:
    // "line x" underlines but sends nothing. Several spaces before the number do no harm, as the
    // second case shows.
    const struct {
        const char* status;
        bool hover;  // the status underlines under the mouse
        std::vector<std::string> heard;
    } cases[] = {
        {"line 12: unexpected end", true, {"selectline 12"}},
        {"error at line   7", true, {"selectline 7"}},
        {"Line 3: unknown name", true, {}},  // found ignoring case, read only in lower case
        {"see the line", true, {}},          // the word ends the text: no number after it
        {"line x", true, {}},
        {"syntax error", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        heard().clear();
        error_status() = c.status;
        line().repaint();
        // Starting at the left end, off the error, keeps a state left by the case before from
        // satisfying the next wait.
        ASSERT_NO_FATAL_FAILURE(move(line(), {20, 10}, [&] { return line().isMouseOver() && !line().isOverError(); }));
        // The status sits against the right edge, so it starts at 400 less its width; 5 more is a
        // point inside it.
        const int x = 400 - line().errorStatusWidth(c.status) + 5;
        // For "syntax error" the state does not change, so this wait ends once the pointer has
        // arrived.
        ASSERT_NO_FATAL_FAILURE(move(line(), {x, 10}, [&] { return line().isOverError() == c.hover; }));
        EXPECT_EQ(line().isOverError(), c.hover);
        EXPECT_EQ(line().getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor), c.hover);
        ASSERT_NO_FATAL_FAILURE(click());
        // The click runs what is posted before it returns, so an empty log here means that no line
        // was selected.
        EXPECT_EQ(heard(), c.heard);
    }
}

}  // namespace
}  // namespace kiv::test::findbar
