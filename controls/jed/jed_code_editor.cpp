/*
 * Extends the toolkit's code editor with theme colours, automatic indentation and hooks for its
 * surroundings. Key presses are sorted first: paste goes to the owner and evaluate to the
 * listeners, while other keys reach the base class and may then announce a caret move. Scrolling
 * and font changes are noticed during paint by comparing with the values last seen, so listeners
 * hear of them just before the text is drawn.
 */
#include "kiv/jed_code_editor.h"

#include <cstring>

#include "kiv/jed_text_rules.h"

#include "codetokenisers/theme_colour_scheme.h"
#include "kiv/atom.h"
#include "kiv/compression.h"
#include "kiv/juce_text.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::controls {

using Position = juce::CodeDocument::Position;

namespace {

// The clipboard's text as a handle of NUL-terminated bytes, compressed patcher text expanded;
// null when there is no clipboard object.
t_handle clipboard_text_handle()
{
    // The clipboard object is made for this one read and freed as soon as the data is in the
    // handle.
    object* clipboard = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr));
    if (!clipboard)
        return nullptr;
    t_handle text = sysmem_newhandle(0);
    object_method(clipboard, gensym("getdata"), text, reinterpret_cast<void*>(1));
    object_free(clipboard);
    // Terminated whatever the clipboard gave.
    const t_atom_long size = sysmem_handlesize(text);
    if (sysmem_resizehandle(text, size + 1) == 0)
        (*text)[size] = 0;
    // The search stops at the first NUL or at the original size, so it stays within the data even
    // if the resize failed.
    const t_atom_long length = (t_atom_long)strnlen(*text, (size_t)size);
    if (compression_istextcompressedjson(*text, length)) {
        // Two handles exist from here on. One is freed and the other returned, and the caller has
        // to free that one.
        t_handle expanded = sysmem_newhandle(0);
        // Malformed text expands to nothing: then it goes in as it is.
        if (compression_decompressjson(*text, length, expanded) == 0 && **expanded) {
            sysmem_freehandle(text);
            return expanded;
        }
        sysmem_freehandle(expanded);
    }
    return text;
}

bool is_blank(juce::juce_wchar c) { return juce::CharacterFunctions::isWhitespace(c); }

}  // namespace

JedCodeEditorComponent::JedCodeEditorComponent(juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser)
    : kiv::toolkit::CodeEditorBase(doc, tokeniser)
{
    setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
    // The false keeps real tab characters in the text instead of spaces, matching the tabs that
    // insert_new_line() adds.
    setTabSize(4, false);
    update_colors();
}

void JedCodeEditorComponent::update_colors()
{
    setColour(backgroundColourId, theme_colour("jed_background"));
    setColour(defaultTextColourId, theme_colour("jed_defaulttext"));
    setColour(lineNumberBackgroundId, theme_colour("toolbar_background_active"));
    setColour(lineNumberTextId, theme_colour("jed_linenumber_text"));
    setColour(highlightColourId, theme_colour("jed_hilite"));
    // On the shared look and feel: every editor's caret takes it.
    getLookAndFeel().setColour(juce::CaretComponent::caretColourId, theme_colour("jed_defaulttext"));
    // The scheme belongs to the tokeniser; without one the text keeps the default colour set
    // above.
    if (tokeniser())
        setColourScheme(tokeniser()->getDefaultColourScheme());
}

void JedCodeEditorComponent::handle_paste()
{
    t_handle text = clipboard_text_handle();
    if (!text)
        return;
    // Outside text: repaired before the toolkit reads it.
    insertTextAtCaret(kiv::utf8_string(*text));
    sysmem_freehandle(text);
}

bool JedCodeEditorComponent::whitespace_until_end() const
{
    const Position caret = getCaretPos();
    const juce::String line = getDocument().getLine(caret.getLineNumber());
    // The line comes with its line break, which counts as blank. In "foo;  " a caret at index 4
    // gives true, while one at index 2 meets a letter and gives false. At the end of the line the
    // loop has nothing to object to, so the answer is true.
    for (int i = caret.getIndexInLine(); i < line.length(); ++i)
        if (!is_blank(line[i]))
            return false;
    return true;
}

bool JedCodeEditorComponent::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress('v', juce::ModifierKeys::commandModifier, 0) ||
        key == juce::KeyPress(juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0)) {
        // The owner decides what a paste does and is told which editor asked. The key counts as
        // handled even without an owner, so the base class never pastes on its own here.
        if (owner_) {
            atom component, result;
            atom_setobj(&component, this);
            object_method_typed(owner_, gensym("paste"), 1, &component, &result);
        }
        return true;
    }
    if (key == juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0)) {
        // Caught before the base class sees the key, so evaluating does not also break the line.
        listeners_.call([](JedListener& l) { l.evaluate(); });
        return true;
    }
    // Remembered before the base class acts, so that a message goes out only for keys that really
    // moved the caret, whether by typing or by navigation.
    const int caret = getCaretPos().getPosition();
    const bool handled = kiv::toolkit::CodeEditorBase::keyPressed(key);
    // The base class has had the key by now; the owner is told in addition, whatever the base
    // class answered.
    if (key == juce::KeyPress(juce::KeyPress::escapeKey) && owner_)
        object_method(owner_, gensym("finddoneclicked"));
    if (getCaretPos().getPosition() != caret)
        caret_broadcaster_.sendChangeMessage();
    return handled;
}

void JedCodeEditorComponent::paint(juce::Graphics& g)
{
    if (getFirstLineOnScreen() != last_first_line_) {
        // Stored before the call, so a listener that causes another paint does not set off the
        // same notice again.
        last_first_line_ = getFirstLineOnScreen();
        listeners_.call([](JedListener& l) { l.codeEditorFirstLineChanged(); });
    }
    if (getFont() != last_font_) {
        last_font_ = getFont();
        listeners_.call([](JedListener& l) { l.codeEditorFontChanged(); });
    }
    kiv::toolkit::CodeEditorBase::paint(g);
}

void JedCodeEditorComponent::insert_new_line(const juce::String& new_line)
{
    // Without a tokeniser the text is treated as plain and gets no indentation.
    if (!tokeniser()) {
        insertTextAtCaret(new_line);
        return;
    }
    // A break inside a line gets no indentation, also before the last character of a last line
    // that has no line break.
    if (!whitespace_until_end()) {
        insertTextAtCaret(new_line);
        return;
    }
    // Counted before the break goes in: afterwards the caret stands on the new line and the line
    // to measure is no longer the caret's.
    const int tabs = new_line_tabs(getDocument().getLine(getCaretPos().getLineNumber()));
    insertTextAtCaret(new_line);
    for (int i = 0; i < tabs; ++i)
        insertTextAtCaret("\t");
}

void JedCodeEditorComponent::detect_token(Position& start, Position& end)
{
    // Both positions are input and output: they come in as a place in the text and are widened
    // there.
    widen_to_token(getDocument(), start, end);
}

}  // namespace kiv::controls
