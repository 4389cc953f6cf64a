// The hypertext component: how appended runs are joined, where links lie in the text, its size
// in a viewport, and clicks on links in a window on the X display, sent through the X server's
// test extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/hypertext.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"

namespace kiv::toolkit {
namespace {

using test::run_until;

const juce::Font& font()
{
    static const juce::Font f(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    return f;
}

TEST(Hypertext, RunsAreJoinedByOneBlankUnlessPunctuationOrABlankSeparatesThem)
{
    struct Case {
        std::vector<const char*> runs;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{"Hello", "world"}, "Hello world"},
        {{"Hello", ",x"}, "Hello,x"},
        {{"Hello", "  ,x"}, "Hello,x"},
        {{"Hello ", "world"}, "Hello world"},
        {{"Hello", " world"}, "Hello world"},
        {{"Hello\n", "world"}, "Hello\nworld"},
        {{"  lead", "on"}, "lead on"},
        {{"Hello", "(x)", "."}, "Hello (x)."},
        {{"a", "b", "c"}, "a b c"},
    };
    for (const Case& c : cases) {
        HypertextComponent h;
        for (const char* run : c.runs)
            h.appendText(run, font(), juce::Colours::black);
        EXPECT_EQ(h.getText().getText().toStdString(), c.text) << c.runs.size() << " runs: " << c.runs[0];
    }
}

TEST(Hypertext, LinksOfTheSameTextGetRangesOneAfterAnother)
{
    HypertextComponent h;
    h.appendText("see", font(), juce::Colours::black);
    h.appendLink("here", "first", "", font(), juce::Colours::blue);
    h.appendText("or", font(), juce::Colours::black);
    h.appendLink("here", "second", "tip", font(), juce::Colours::blue);
    ASSERT_EQ(h.getText().getText(), "see here or here");
    ASSERT_EQ(h.getLinks().size(), 2u);
    EXPECT_EQ(h.getLinks()[0]->first, 4);
    EXPECT_EQ(h.getLinks()[0]->last, 7);
    EXPECT_EQ(h.getLinks()[1]->first, 12);
    EXPECT_EQ(h.getLinks()[1]->last, 15);

    // After clearing, the first run starts the text again without a blank.
    h.clear();
    EXPECT_TRUE(h.getLinks().empty());
    h.appendLink("here", "again", "", font(), juce::Colours::blue);
    EXPECT_EQ(h.getText().getText(), "here");
    EXPECT_EQ(h.getLinks()[0]->first, 0);

    // The same words in plain text between two links are not the second link.
    h.appendText("and here", font(), juce::Colours::black);
    h.appendLink("here", "later", "", font(), juce::Colours::blue);
    ASSERT_EQ(h.getText().getText(), "here and here here");
    EXPECT_EQ(h.getLinks()[1]->first, 14);
    EXPECT_EQ(h.getLinks()[1]->last, 17);
}

TEST(Hypertext, InAViewportATallTextLeavesRoomForTheScrollBar)
{
    juce::Viewport viewport;
    viewport.setBounds(0, 0, 200, 200);
    HypertextComponent h(&viewport);
    viewport.setViewedComponent(&h, false);
    const int bar = viewport.getScrollBarThickness();

    h.appendText("A short line.", font(), juce::Colours::black);
    h.setBorder(4, 3);
    EXPECT_EQ(h.getWidth(), 200);
    EXPECT_EQ(h.getHeight(), 6 + static_cast<int>(std::ceil(h.getLayout().getHeight())));

    juce::String words;
    for (int i = 0; i < 120; ++i)
        words << "word" << i << " ";
    h.appendText(words, font(), juce::Colours::black);
    h.relayout();
    juce::TextLayout expected;
    expected.createLayout(h.getText(), static_cast<float>(200 - 8 - bar));
    ASSERT_GT(expected.getHeight(), 200.0f);
    EXPECT_EQ(h.getWidth(), 200 - bar);
    EXPECT_EQ(h.getHeight(), 6 + static_cast<int>(std::ceil(expected.getHeight())));
}

// A link takes the clicks over its whole width, the blanks between its words included, and
// only there: links of the same look side by side each keep their own.
TEST(Hypertext, ALinkIsHitAcrossItsWordsAndBlanks)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> pieces;  // text, target (null: plain)
    };
    const std::vector<Case> cases = {
        {{{"list 2 4", "a"}}},
        {{{"setcell 10 0 5.", "a"}}},
        {{{"Go", nullptr}, {"to here", "a"}, {"or", nullptr}, {"there now", "b"}}},
        {{{"one two", "a"}, {"three four", "b"}}},
    };
    for (const Case& c : cases) {
        HypertextComponent h;
        std::vector<std::string> owner;  // the target of each character, "" for plain text
        for (const auto& [text, target] : c.pieces) {
            const int before = h.getText().getText().length();
            if (target)
                h.appendLink(text, target, "", font(), juce::Colours::blue);
            else
                h.appendText(text, font(), juce::Colours::black);
            owner.resize(static_cast<size_t>(h.getText().getText().length()), "");
            for (size_t i = static_cast<size_t>(before); i < owner.size(); ++i)
                owner[i] = target && h.getText().getText()[static_cast<int>(i)] != ' ' ? target : "";
        }
        h.setSize(400, 40);
        const juce::String all = h.getText().getText();
        const auto& line = h.getLayout().getLine(0);
        // Each character's glyph, and each blank between two glyphs of the same link.
        std::vector<std::pair<float, std::string>> probes;
        for (const auto* run : line.runs) {
            int glyph = 0;
            for (int ch = run->stringRange.getStart(); ch < run->stringRange.getEnd(); ++ch) {
                if (all[ch] == ' ')
                    continue;
                const auto& g = run->glyphs.getReference(glyph++);
                probes.emplace_back(g.anchor.x + g.width / 2, owner[static_cast<size_t>(ch)]);
                if (ch + 2 < all.length() && all[ch + 1] == ' ' && owner[static_cast<size_t>(ch)] != "" &&
                    owner[static_cast<size_t>(ch)] == owner[static_cast<size_t>(ch + 2)])
                    probes.emplace_back(g.anchor.x + g.width + 1, owner[static_cast<size_t>(ch)]);
            }
        }
        for (const auto& [x, expected] : probes) {
            const auto* link = h.linkAt({line.lineOrigin.x + x, line.lineOrigin.y - 3});
            EXPECT_EQ(link ? link->target.toStdString() : "", expected) << all << " at x " << x;
        }
    }
}

// Counts the mouse events that reach a component, so that a test waits until its input arrived.
struct MouseCounter : juce::MouseListener {
    void mouseEnter(const juce::MouseEvent&) override { ++events; }
    void mouseMove(const juce::MouseEvent&) override { ++events; }
    void mouseDown(const juce::MouseEvent&) override { ++events; }
    void mouseUp(const juce::MouseEvent&) override { ++events; }
    void mouseDrag(const juce::MouseEvent&) override { ++events; }
    int events = 0;
};

// A window showing two links, "alpha" and "beta", on one line.
class HypertextClicks : public ::testing::Test, public HypertextComponent::Listener {
protected:
    void SetUp() override
    {
        if (!display)
            GTEST_SKIP() << "needs an X display";
        // Away from the window, so that every move onto it is a move.
        test::warp_pointer(display.get(), 0, 0);
        text.appendText("Go to", font(), juce::Colours::black);
        text.appendLink("alpha", "target-a", "", font(), juce::Colours::blue);
        text.appendText("or", font(), juce::Colours::black);
        text.appendLink("beta", "target-b", "Beta tip", font(), juce::Colours::blue);
        text.setBounds(320, 200, 300, 40);
        text.addLinkListener(this);
        text.addMouseListener(&counter, false);
        text.addToDesktop(0);
        text.setVisible(true);
        const auto window = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(text.getWindowHandle()));
        ASSERT_TRUE(test::run_until_viewable(display.get(), window));
        ASSERT_TRUE(test::settle_window(text));
    }
    void TearDown() override
    {
        text.removeMouseListener(&counter);
        text.removeFromDesktop();
    }

    void linkClicked(HypertextComponent* from, const juce::String& target) override
    {
        EXPECT_EQ(from, &text);
        clicked.push_back(target.toStdString());
    }

    // The screen point in the middle of the first glyph of the link.
    juce::Point<int> link_point(int index) const
    {
        const auto& link = *text.getLinks()[static_cast<size_t>(index)];
        const auto& line = text.getLayout().getLine(0);
        for (const auto* run : line.runs)
            if (run->stringRange.contains(link.first)) {
                const auto& glyph = run->glyphs.getReference(link.first - run->stringRange.getStart());
                const juce::Point<float> p(line.lineOrigin.x + glyph.anchor.x + glyph.width / 2, line.lineOrigin.y - 3);
                return text.localPointToGlobal(p.toInt());
            }
        ADD_FAILURE() << "link " << index << " not on the first line";
        return {};
    }

    void move_to(juce::Point<int> p)
    {
        if (p == pointer)
            return;
        pointer = p;
        const int before = counter.events;
        test::warp_pointer(display.get(), p.x, p.y);
        ASSERT_TRUE(run_until([&] { return counter.events > before; }));
    }
    // Moves onto the point from one pixel away, as a pointer does (entering a window alone is
    // not a move over it).
    void hover(juce::Point<int> p)
    {
        move_to(p.translated(1, 0));
        move_to(p);
    }
    void button(bool down)
    {
        const int before = counter.events;
        test::set_button(display.get(), 1, down);
        ASSERT_TRUE(run_until([&] { return counter.events > before; }));
    }

    test::TestDisplay display = test::open_test_display();
    HypertextComponent text;
    std::vector<std::string> clicked;
    MouseCounter counter;
    juce::Point<int> pointer{-1, -1};
};

TEST_F(HypertextClicks, AClickOnALinkSendsItsTargetAndAPressMovedToAnotherSendsNothing)
{
    ASSERT_EQ(text.linkAt((text.getLocalPoint(nullptr, link_point(1))).toFloat()), text.getLinks()[1].get());
    move_to(link_point(0));
    button(true);
    button(false);
    EXPECT_EQ(clicked, std::vector<std::string>{"target-a"});

    clicked.clear();
    move_to(link_point(0));
    button(true);
    move_to(link_point(1));
    button(false);
    EXPECT_TRUE(clicked.empty());

    move_to(link_point(1));
    button(true);
    button(false);
    EXPECT_EQ(clicked, std::vector<std::string>{"target-b"});
}

TEST_F(HypertextClicks, PointingAtALinkShowsAHandAndItsTooltip)
{
    hover(link_point(1));
    EXPECT_EQ(text.getTooltip(), "Beta tip");
    EXPECT_TRUE(text.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    // A link without a tooltip clears the one shown.
    hover(link_point(0));
    EXPECT_EQ(text.getTooltip(), "");
    EXPECT_TRUE(text.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    hover(link_point(1));
    hover(text.localPointToGlobal(juce::Point<int>(2, 2)));
    EXPECT_EQ(text.getTooltip(), "");
    EXPECT_TRUE(text.getMouseCursor() == juce::MouseCursor::NormalCursor);
}

}  // namespace
}  // namespace kiv::toolkit
