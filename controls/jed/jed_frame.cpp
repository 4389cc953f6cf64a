/*
 * Stacks a find bar, a text editor and a status line, and keeps the status line current. The line
 * follows the mouse as a listener on the editor and the caret through the editor's change
 * broadcaster, while the error text is asked from the owner whenever it is needed. A click on an
 * error text that names a line asks the owner to select that line. The line component points into
 * the editor, so the frame creates it after the editor and destroys it before.
 */
#include "kiv/jed_frame.h"

#include <cstdio>
#include <string>

#include "kiv/symbol.h"
#include "widgets/widget_theme.h"

namespace kiv::controls {

JedLineComponent::JedLineComponent(object* owner, JedTextEditor* editor) : owner_(owner), editor_(editor) {}

juce::Font JedLineComponent::font() const
{
    return widgets::system_font(13.0f, juce::Font::plain);
}

juce::String JedLineComponent::errorStatus() const
{
    // Stays null when there is no owner or the owner sets nothing, and then the result is an empty
    // string.
    const char* status = nullptr;
    if (owner_)
        object_method(owner_, gensym("geterrorstatus"), &status);
    return status ? kiv::utf8_string(status) : juce::String();
}

int JedLineComponent::errorStatusWidth(const juce::String& text) const
{
    // The text gets 15 pixels of margin, and one that needs more than half the strip takes all of
    // it. In a strip 400 wide, a text of 150 gives 165, while a text of 190 gives 205 and so 400.
    const int s = font().getStringWidth(text) + 15;
    return s > getWidth() / 2.0 ? getWidth() : s;
}

juce::String JedLineComponent::leftText() const
{
    juce::String text;
    // Lines are held from 0 and shown from 1; -1 means there is none to show.
    if (hoverLine_ != -1)
        text << widgets::translated("Cursor Line") << ": " << (hoverLine_ + 1) << "   ";
    if (insertionLine_ != -1)
        text << widgets::translated("Insertion Point Line") << ": " << (insertionLine_ + 1);
    return text;
}

void JedLineComponent::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(widgets::theme_colour("toolbar_background_active"));
    g.setColour(widgets::theme_colour("jed_linenumber_text"));
    juce::Font f = font();
    g.setFont(f);
    if (const juce::String left = leftText(); left.isNotEmpty())
        g.drawText(left, 10, 0, f.getStringWidth(left) + 5, h, juce::Justification::centredLeft, true);
    const juce::String status = errorStatus();
    if (status.isEmpty())
        return;
    const int sw = errorStatusWidth(status);
    // Underlined like a link while the mouse is over it. The font is set again because the
    // graphics context holds the earlier, plain one.
    f.setUnderline(overError_);
    g.setFont(f);
    g.drawText(status, w - sw, 0, sw - 15, h, juce::Justification::centredRight, true);
}

bool JedLineComponent::mouseOverErrorStatus(const juce::MouseEvent& e) const
{
    const juce::String status = errorStatus();
    // The same width function as in paint() is used, so the area that reacts matches the area
    // reserved for the text.
    return status.containsIgnoreCase("line") && e.x > getWidth() - errorStatusWidth(status);
}

void JedLineComponent::selectErrorStatusLine()
{
    const std::string status = errorStatus().toStdString();
    const size_t at = status.find("line");
    // The number starts five characters after the word; a status ending in the word has none.
    if (at == std::string::npos || at + 5 > status.size())
        return;
    int line = 0;
    if (std::sscanf(status.c_str() + at + 5, "%d", &line) == 1)
        object_method(owner_, gensym("selectline"), static_cast<t_atom_long>(line));
}

void JedLineComponent::updateInsertionLine()
{
    if (!editor_)
        return;
    const int line = editor_->view().editor().getCaretPos().getLineNumber();
    // Repaints only on a real change, since this runs after each caret message and each click in
    // the editor.
    if (line != insertionLine_) {
        insertionLine_ = line;
        repaint();
    }
}

void JedLineComponent::mouseMove(const juce::MouseEvent& e)
{
    // Events come from two components: the strip itself, for the error text, and the editor, for
    // the line under the mouse.
    if (e.eventComponent == this) {
        const bool over = mouseOverErrorStatus(e);
        if (over != overError_) {
            overError_ = over;
            repaint();
        }
        setMouseCursor(over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        return;
    }
    if (!editor_)
        return;
    // The event's coordinates are relative to the editor it came from, so they can be passed on as
    // they are.
    const int line = editor_->view().editor().getPositionAt(e.x, e.y).getLineNumber();
    if (line != hoverLine_) {
        hoverLine_ = line;
        repaint();
    }
}

void JedLineComponent::mouseExit(const juce::MouseEvent&)
{
    // Leaving either component clears both states, because the mouse is then over neither the
    // error text nor a line.
    if (overError_ || hoverLine_ != -1) {
        overError_ = false;
        hoverLine_ = -1;
        repaint();
    }
}

void JedLineComponent::mouseUp(const juce::MouseEvent& e)
{
    // The editor's caret message is sent for key presses, so a caret placed by a click is picked
    // up here.
    if (e.eventComponent != this) {
        updateInsertionLine();
        return;
    }
    if (mouseOverErrorStatus(e))
        selectErrorStatusLine();
}

void JedLineComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateInsertionLine();
}

JedFrameComponent::~JedFrameComponent()
{
    // Listeners are dropped first, so no caret change can reach the line component after it is
    // gone. The line component then goes before the editor it points to.
    if (textEditor_)
        textEditor_->view().editor().caret_broadcaster().removeAllChangeListeners();
    lineComponent_.reset();
    findBar_.reset();
    textEditor_.reset();
}

void JedFrameComponent::makeEditorComponents()
{
    auto editor = std::make_unique<JedTextEditor>(owner_);
    textEditor_ = std::move(editor);
    auto bar = std::make_unique<FindComponent>(false);
    findBar_ = std::move(bar);
    findBar_->setFindMaster(owner_);
    addAndMakeVisible(textEditor_->view());
    // Added hidden, so the bar takes no room until something makes it visible.
    addChildComponent(*findBar_);
    auto line = std::make_unique<JedLineComponent>(owner_, textEditor_.get());
    JedCodeEditorComponent& code = textEditor_->view().editor();
    // The caret line is set by hand here, as the broadcaster reports only later moves.
    line->setInsertionLine(code.getCaretPos().getLineNumber());
    lineComponent_ = std::move(line);
    addAndMakeVisible(*lineComponent_);
    // The false leaves out events from the editor's child components, whose coordinates would not
    // be the editor's.
    code.addMouseListener(lineComponent_.get(), false);
    code.caret_broadcaster().addChangeListener(lineComponent_.get());
}

void JedFrameComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // A hidden find bar has height 0, so the editor starts at the top; the editor gets what the
    // bar and the status line leave.
    const int top = findBar_ && findBar_->isVisible() ? FindComponent::barHeight : 0;
    if (findBar_)
        findBar_->setBounds(0, 0, w, top);
    if (textEditor_)
        textEditor_->view().setBounds(0, top, w, h - top - JedLineComponent::lineHeight);
    if (lineComponent_)
        lineComponent_->setBounds(0, h - JedLineComponent::lineHeight, w, JedLineComponent::lineHeight);
}

}  // namespace kiv::controls
