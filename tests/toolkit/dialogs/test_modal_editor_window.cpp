// The modal long-text editor: its place beside the owner, how Return and Escape end it, and its
// layout when resized.
#include <gtest/gtest.h>

#include "kiv/modal_editor_window.h"
#include "support/toolkit_kernel.h"

// X's event name hides the toolkit's key class.
#undef KeyPress

namespace {

using kiv::toolkit::ModalEditorWindow;
using kiv::toolkit::test::when_modal;

class ModalEditor : public kiv::toolkit::test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        jcolor_initclass();
        area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }
    // An owner on the desktop with its top-left corner at p.
    juce::Component& ownerAt(juce::Point<int> p)
    {
        owner.setBounds(p.x, p.y, 20, 20);
        owner.addToDesktop(0);
        return owner;
    }
    // Runs the window's modal loop; keys are given to its editor once it is up.
    int run(ModalEditorWindow& w, std::function<void(ModalEditorWindow&)> act)
    {
        w.setVisible(true);
        when_modal([&w, act](juce::Component&) { act(w); });
        return w.runModalLoop();
    }

    juce::Rectangle<int> area;
    juce::Component owner;
};

TEST_F(ModalEditor, SitsBesideItsOwnerAndFlushWithTheScreensEdges)
{
    const struct {
        juce::Point<int> owner;
        juce::Point<int> window;
    } cases[] = {
        {{area.getX() + 100, area.getY() + 100}, {area.getX() + 125, area.getY() + 125}},
        {{area.getRight() - 30, area.getY() + 100}, {area.getRight() - 418, area.getY() + 125}},
        {{area.getX() + 100, area.getBottom() - 30}, {area.getX() + 125, area.getBottom() - 260}},
    };
    for (const auto& c : cases) {
        ModalEditorWindow w(&ownerAt(c.owner), "text", "about", false);
        EXPECT_EQ(w.getBounds(), juce::Rectangle<int>(c.window.x, c.window.y, 418, 260)) << c.owner.toString();
    }
}

TEST_F(ModalEditor, ReturnEndsWithOKOnlyWhenAskedAndEscapeAlwaysCancels)
{
    const struct {
        bool returnIsOK;
        juce::KeyPress key;
        int result;
        const char* text;
    } cases[] = {
        {true, juce::KeyPress(juce::KeyPress::returnKey), 1, "text"},
        {false, juce::KeyPress(juce::KeyPress::escapeKey), 0, "text"},
        {true, juce::KeyPress(juce::KeyPress::escapeKey), 0, "text"},
    };
    for (const auto& c : cases) {
        ModalEditorWindow w(&ownerAt({100, 100}), "text", "about", c.returnIsOK);
        const int result = run(w, [&c](ModalEditorWindow& win) { win.content().editor().keyPressed(c.key); });
        EXPECT_EQ(result, c.result) << c.key.getTextDescription();
        juce::String text;
        w.getEditorText(text);
        EXPECT_EQ(text, c.text);
    }
    // Without it Return starts a new line; only the OK button ends the loop with 1.
    ModalEditorWindow w(&ownerAt({100, 100}), "text", "about", false);
    const int result = run(w, [](ModalEditorWindow& win) {
        juce::TextEditor& editor = win.content().editor();
        editor.moveCaretToEnd();
        editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        win.content().okButton().triggerClick();
    });
    EXPECT_EQ(result, 1);
    juce::String text;
    w.getEditorText(text);
    EXPECT_EQ(text, "text\n");
}

TEST_F(ModalEditor, ResizedTheButtonsStayAboveTheBottomEdge)
{
    ModalEditorWindow w(&ownerAt({100, 100}), "text", "about", false);
    w.setSize(200, 150);
    auto& content = w.content();
    const int h = content.getHeight();
    EXPECT_EQ(content.okButton().getY(), h - 36);
    EXPECT_EQ(content.cancelButton().getY(), h - 36);
    EXPECT_EQ(content.okButton().getRight(), content.getWidth() - 23);
    EXPECT_EQ(content.editor().getBounds(), juce::Rectangle<int>(21, 44, content.getWidth() - 43, h - 91));
}

}  // namespace
