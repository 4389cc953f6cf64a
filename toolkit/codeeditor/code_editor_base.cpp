/*
 * Extends the JUCE code editor with line indenting, its own double-click selection and a brief
 * highlight of a matching bracket. Key presses reach keyPressed first; after an arrow key has
 * moved the caret over a bracket, the match is searched for and its screen cell is stored in the
 * highlight fields. paint draws that cell over the normal text until a timer clears it. A
 * highlight_row_ below zero means that there is no highlight, and the other highlight fields count
 * only while it is zero or more.
 */
#include "kiv/code_editor_base.h"

#include "kiv/code_document_lines.h"

#include "codeeditor/code_editor_commands.h"

namespace kiv::toolkit {

using Position = juce::CodeDocument::Position;

// A one-shot timer: the callback stops it before clearing the highlight. The editor owns it
// through highlight_timer_, so the reference it keeps doesn't outlive the editor.
class CodeEditorBase::HighlightTimer : public juce::Timer {
public:
    explicit HighlightTimer(CodeEditorBase& editor) : editor_(editor) {}
    void timerCallback() override
    {
        stopTimer();
        editor_.clear_highlight();
    }

private:
    CodeEditorBase& editor_;
};

CodeEditorBase::CodeEditorBase(juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser)
    : juce::CodeEditorComponent(doc, tokeniser), tokeniser_(tokeniser)
{
}

CodeEditorBase::~CodeEditorBase()
{
    // The list of editors with managers holds plain pointers, so the editor must leave it before
    // it is gone; otherwise take_back_command_manager would call into a destroyed editor.
    forget_code_editor_commands(this);
}

// Indent and unindent share this string, so one unindent takes at most what one indent adds.
juce::String CodeEditorBase::tab_string() const
{
    return areSpacesInsertedForTabs() ? juce::String::repeatedString(" ", getTabSize()) : juce::String("\t");
}

void CodeEditorBase::indent_selection()
{
    edit_selected_lines([this](const Position& start, const Position& end) {
        prepend_each_line(getDocument(), start, end, tab_string());
    });
}

void CodeEditorBase::unindent_selection()
{
    edit_selected_lines([this](const Position& start, const Position& end) {
        remove_from_each_line(getDocument(), start, end, tab_string());
    });
}

void CodeEditorBase::edit_selected_lines(const std::function<void(const Position&, const Position&)>& edit)
{
    if (isReadOnly())
        return;
    // The edits clear a selection they touch: it is kept in positions the document maintains.
    Position start(getSelectionStart()), end(getSelectionEnd());
    // A copied position stays at its old index when the text changes unless it is told to follow
    // the edits.
    start.setPositionMaintained(true);
    end.setPositionMaintained(true);
    indenting_ = true;
    edit(start, end);
    indenting_ = false;
    selectRegion(start, end);
}

// Turns an index in the line's text into a screen column. With a tab size of 4 and the line
// "a<tab>b", index 2 gives 4: the tab at 1 fills 3 cells, which adds 2. An index on a tab gives
// the tab's last cell, so index 1 gives 3. A line past the document's end has no tabs, and the
// index comes back unchanged.
int CodeEditorBase::index_in_line_with_tabs_for_spaces(const Position& position) const
{
    const int line = position.getLineNumber();
    juce::String text = line < getDocument().getNumLines() ? getDocument().getLine(line) : juce::String();
    // Keeps the remainder below from dividing by zero.
    const int size = std::max(1, getTabSize());
    int r = position.getIndexInLine();
    // Each tab up to and including the position's own index becomes the spaces it fills.
    for (int t = text.indexOfChar('\t'); t >= 0 && t <= r; t = text.indexOfChar('\t')) {
        const int cells = size - t % size;
        text = text.replaceSection(t, 1, juce::String::repeatedString(" ", cells));
        r += cells - 1;
    }
    return r;
}

void CodeEditorBase::start_character_highlight(const Position& position)
{
    // The old highlight goes first, so a match outside the screen leaves none showing. Its timer
    // may still fire then, and clear_highlight returns early.
    if (highlight_row_ >= 0) {
        highlight_row_ = -1;
        repaint();
    }
    const int row = position.getLineNumber() - getFirstLineOnScreen();
    if (row < 0 || row >= getNumLinesOnScreen())
        return;
    if (!highlight_timer_)
        highlight_timer_ = std::make_unique<HighlightTimer>(*this);
    // Starting a running timer again restarts its interval, so the new highlight gets its full
    // time.
    highlight_timer_->startTimer(highlight_milliseconds);
    highlight_row_ = row;
    // Two indexes are kept: the column with tabs widened places the cell, and the plain index
    // finds the token in paint.
    highlight_column_ = index_in_line_with_tabs_for_spaces(position);
    highlight_index_ = position.getIndexInLine();
    highlight_character_ = position.getCharacter();
    repaint();
}

void CodeEditorBase::clear_highlight()
{
    if (highlight_row_ < 0)
        return;
    highlight_row_ = -1;
    repaint();
}

void CodeEditorBase::insert_new_line(const juce::String& new_line)
{
    insertTextAtCaret(new_line);
}

// Widens to the run of letters and digits around end; the value start comes in with isn't used. In
// "foo bar", index 5 gives 4 to 7. Index 3, the space, gives 0 to 3: end stays, and start walks
// back over the word before it.
void CodeEditorBase::detect_token(Position& start, Position& end)
{
    const auto word = [](juce::juce_wchar c) { return juce::CharacterFunctions::isLetterOrDigit(c); };
    const int line = end.getLineNumber();
    while (end.getLineNumber() == line && word(end.getCharacter()) && end.getPosition() < getDocument().getNumCharacters())
        end.moveBy(1);
    start = end;
    while (start.getIndexInLine() > 0 && word(start.movedBy(-1).getCharacter()))
        start.moveBy(-1);
}

void CodeEditorBase::handleReturnKey()
{
    // Opens a new undo step, so undoing the new line leaves the typing before it in place.
    getDocument().newTransaction();
    insert_new_line(getDocument().getNewLineCharacters());
}

void CodeEditorBase::mouseDoubleClick(const juce::MouseEvent& e)
{
    juce::CodeEditorComponent::mouseDoubleClick(e);
    // From the third click on, the selection made by the base class stands; a plain double click
    // replaces it with the token.
    if (e.getNumberOfClicks() > 2)
        return;
    Position start(getPositionAt(e.x, e.y));
    Position end(start);
    detect_token(start, end);
    selectRegion(start, end);
}

bool CodeEditorBase::keyPressed(const juce::KeyPress& key)
{
    if (!isReadOnly()) {
        if (key == juce::KeyPress(']', juce::ModifierKeys::commandModifier, 0)) {
            indent_selection();
            return true;
        }
        if (key == juce::KeyPress('[', juce::ModifierKeys::commandModifier, 0)) {
            unindent_selection();
            return true;
        }
    }
    // These match the arrow keys without modifiers, so extending a selection with shift highlights
    // nothing.
    const bool left = key == juce::KeyPress(juce::KeyPress::leftKey);
    const bool right = key == juce::KeyPress(juce::KeyPress::rightKey);
    // Whether a bracket was passed is judged by the caret's position before and after the base
    // class handles the key, so at either end of the document nothing is highlighted.
    const Position before = getCaretPos();
    const bool handled = juce::CodeEditorComponent::keyPressed(key);
    const Position after = getCaretPos();
    // A one-character move: the character passed over is now at the caret (left) or was (right).
    if (left && after.getPosition() == before.getPosition() - 1)
        highlight_bracket_passed(after);
    else if (right && after.getPosition() == before.getPosition() + 1)
        highlight_bracket_passed(before);
    return handled;
}

void CodeEditorBase::highlight_bracket_passed(const Position& bracket)
{
    Position match(bracket);
    switch (bracket.getCharacter()) {
    case '(': match = find_next_matching_character(bracket, ')', '('); break;
    case '[': match = find_next_matching_character(bracket, ']', '['); break;
    case '{': match = find_next_matching_character(bracket, '}', '{'); break;
    case ')': match = find_previous_matching_character(bracket, '(', ')'); break;
    case ']': match = find_previous_matching_character(bracket, '[', ']'); break;
    case '}': match = find_previous_matching_character(bracket, '{', '}'); break;
    default: return;
    }
    // The search answers the bracket itself when nothing matches it.
    if (match.getPosition() != bracket.getPosition())
        start_character_highlight(match);
}

void CodeEditorBase::paint(juce::Graphics& g)
{
    juce::CodeEditorComponent::paint(g);
    if (highlight_row_ < 0)
        return;
    auto& doc = getDocument();
    const int line = getFirstLineOnScreen() + highlight_row_;
    // Starting from the bounds of column 0 takes in the gutter and the horizontal scroll.
    const float x = (float)getCharacterBounds(Position(doc, line, 0)).getX() + highlight_column_ * getCharWidth();
    const juce::Rectangle<float> cell(x, (float)(highlight_row_ * getLineHeight()), getCharWidth(), (float)getLineHeight());
    g.setColour(juce::Colour(244, 123, 41).withAlpha(0.7f));
    g.fillRect(cell);
    // The character again over the cell, in the colour of its token.
    juce::Colour colour = findColour(juce::CodeEditorComponent::defaultTextColourId);
    if (tokeniser_ && line < doc.getNumLines()) {
        juce::CodeDocument::Iterator it(Position(doc, line, 0));
        const Position at(doc, line, highlight_index_);
        // Reads tokens from the line's start until one ends beyond the character. With tokens
        // ending at 2 and 4, index 3 takes the colour of the second. If the line runs out first,
        // the default text colour stays.
        while (it.getLine() == line) {
            const int before = it.getPosition();
            const int type = tokeniser_->readNextToken(it);
            if (it.getPosition() == before)
                break;  // the document's end
            if (it.getPosition() > at.getPosition()) {
                colour = getColourForTokenType(type);
                break;
            }
        }
    }
    g.setColour(colour);
    g.setFont(getFont());
    g.drawText(juce::String::charToString(highlight_character_), cell, juce::Justification::centred, false);
}

}  // namespace kiv::toolkit
