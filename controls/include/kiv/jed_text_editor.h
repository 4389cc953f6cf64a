// What one piece of edited text needs: its code document, the tokeniser its owner's syntax
// chooses and the annotated editor view, with the owner's "dirty" attribute kept equal to whether
// the document changed since its save point. Main thread only.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "kiv/jed_annotations.h"
#include "kiv/object.h"

namespace kiv::controls {

class JedTextEditor : public juce::CodeDocument::Listener {
public:
    // owner: the kernel object whose "syntax" attribute chooses the tokeniser; not owned.
    explicit JedTextEditor(object* owner);
    ~JedTextEditor() override;

    // ".cpp", ".js", ".womexpr" and ".lua" have a tokeniser; any other syntax none (plain text).
    static std::unique_ptr<juce::CodeTokeniser> create_tokeniser_from_type(object* owner);

    juce::CodeDocument& document() { return document_; }
    JedCodeAnnotationComponent& view() { return *view_; }
    juce::CodeTokeniser* tokeniser() const { return tokeniser_.get(); }

    // Replaces the text as one undoable step; with clear_history nothing is left to undo and the
    // owner is clean. The caret goes to the start.
    void set_text(const juce::String& text, bool clear_history);
    // Every line ending (CR LF, CR) becomes LF, as one undoable step; the caret goes to the start.
    void normalize();

    void codeDocumentTextInserted(const juce::String&, int) override { document_changed(); }
    void codeDocumentTextDeleted(int, int) override { document_changed(); }

private:
    // Replaces the whole text as one undo step.
    void replace_all(const juce::String& text);
    void document_changed();

    object* owner_;
    juce::CodeDocument document_;
    std::unique_ptr<juce::CodeTokeniser> tokeniser_;
    std::unique_ptr<JedCodeAnnotationComponent> view_;
};

}  // namespace kiv::controls
