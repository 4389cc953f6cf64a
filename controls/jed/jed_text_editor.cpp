/*
 * Ties a code document to a tokeniser and an annotated view, and mirrors the document's unsaved
 * state in the owner's "dirty" attribute. Loading and line ending repair both replace the whole
 * text as one undo step and put the caret at the start.
 */
#include "kiv/jed_text_editor.h"

#include "kiv/attr.h"
#include "kiv/code_tokenisers.h"
#include "kiv/jed_text_rules.h"
#include "kiv/symbol.h"

namespace kiv::controls {

JedTextEditor::JedTextEditor(object* owner)
    : owner_(owner),
      tokeniser_(create_tokeniser_from_type(owner)),
      view_(std::make_unique<JedCodeAnnotationComponent>(document_, tokeniser_.get()))
{
    view_->editor().set_owner(owner);
    document_.addListener(this);
}

JedTextEditor::~JedTextEditor()
{
    // The view was built on the document and the tokeniser, so it is destroyed before them, once
    // this object has stopped listening.
    document_.removeListener(this);
    view_.reset();
    tokeniser_.reset();
}

std::unique_ptr<juce::CodeTokeniser> JedTextEditor::create_tokeniser_from_type(object* owner)
{
    symbol* syntax = owner ? object_attr_getsym(owner, gensym("syntax")) : nullptr;
    if (syntax == gensym(".cpp"))
        return std::make_unique<KivCPlusPlusCodeTokeniser>();
    if (syntax == gensym(".js"))
        return std::make_unique<JSCodeTokeniser>();
    if (syntax == gensym(".womexpr"))
        return std::make_unique<ExprCodeTokeniser>();
    if (syntax == gensym(".lua"))
        return std::make_unique<KivLuaCodeTokeniser>();
    // An unlisted syntax or no owner gives no tokeniser, which the editor accepts: it then shows
    // plain text without indentation.
    return nullptr;
}

void JedTextEditor::set_text(const juce::String& text, bool clear_history)
{
    replace_all(text);
    if (clear_history) {
        // The history goes after the replacement, so a load cannot be undone. The save point then
        // marks the new text as unchanged, and "dirty" is cleared because the replacement may have
        // set it.
        document_.clearUndoHistory();
        document_.setSavePoint();
        if (owner_)
            object_attr_setlong(owner_, gensym("dirty"), 0);
    }
    view_->editor().moveCaretTo(juce::CodeDocument::Position(document_, 0), false);
}

void JedTextEditor::normalize()
{
    const juce::String text = document_.getAllContent();
    const juce::String out = normalized_line_endings(text);
    // Text that is already normal is left alone, so it gains no undo step and does not become
    // dirty.
    if (out != text)
        replace_all(out);
    view_->editor().moveCaretTo(juce::CodeDocument::Position(document_, 0), false);
}

void JedTextEditor::replace_all(const juce::String& text)
{
    // An undo step of its own: never merged with typing before or after it.
    document_.newTransaction();
    document_.replaceAllContent(text);
    document_.newTransaction();
}

void JedTextEditor::document_changed()
{
    // Compared with the save point, not just set on an edit, so undoing back to that point clears
    // the attribute again.
    if (owner_)
        object_attr_setlong(owner_, gensym("dirty"), document_.hasChangedSinceSavePoint() ? 1 : 0);
}

}  // namespace kiv::controls
