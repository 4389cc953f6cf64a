// Compiler and script errors shown on the lines of a code editor: a round "!" marker in the line
// number gutter and a shaded bar with the message to the right of the code. The annotated view
// hosts the code editor together with its annotations. Main thread only.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "kiv/dictionary.h"
#include "kiv/jed_code_editor.h"

namespace kiv::controls {

class JedCodeAnnotationComponent;
class JedCodeAnnotationButtonComponent;
class JedCodeAnnotationLineComponent;

class JedCodeAnnotation : public JedCodeEditorComponent::JedListener {
public:
    enum AnnotationType { error = 0, warning = 1 };

    JedCodeAnnotation(JedCodeAnnotationComponent* view, AnnotationType type, const juce::String& message, int line,
                      int column);
    ~JedCodeAnnotation() override;

    // Shows the marker and the bar on the annotation's line when the editor shows it, else hides
    // them.
    void update_components();
    // A non-empty description is shown in place of the message.
    void set_description(const juce::String& description);

    void codeEditorFirstLineChanged() override { update_components(); }
    void codeEditorFontChanged() override { update_components(); }

    JedCodeAnnotationComponent& view() const { return *view_; }
    JedCodeAnnotationButtonComponent& marker() const { return *marker_; }
    JedCodeAnnotationLineComponent& message_bar() const { return *message_bar_; }
    AnnotationType type() const { return type_; }
    const juce::String& message() const { return message_; }
    const juce::String& description() const { return description_; }
    bool has_description() const { return has_description_; }
    // Counted from 1.
    int line() const { return line_; }
    int column() const { return column_; }

private:
    JedCodeAnnotationComponent* view_;
    std::unique_ptr<JedCodeAnnotationButtonComponent> marker_;
    std::unique_ptr<JedCodeAnnotationLineComponent> message_bar_;
    AnnotationType type_;
    juce::String message_;
    juce::String description_;
    bool has_description_ = false;
    int line_;
    int column_;
};

// The "!" marker; a click on it shows or hides the message bar.
class JedCodeAnnotationButtonComponent : public juce::Component {
public:
    explicit JedCodeAnnotationButtonComponent(JedCodeAnnotation& annotation);
    bool message_shown() const { return message_shown_; }
    void paint(juce::Graphics& g) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    JedCodeAnnotation& annotation_;
    bool message_shown_ = true;
};

// The shaded bar with the message, two cells after the end of the code; clicks go through it.
class JedCodeAnnotationLineComponent : public juce::Component {
public:
    explicit JedCodeAnnotationLineComponent(JedCodeAnnotation& annotation);
    // Where the text starts: two character cells after the line's code (tabs expanded), plus 4.
    int text_left() const;
    void paint(juce::Graphics& g) override;
    bool hitTest(int, int) override { return false; }

private:
    JedCodeAnnotation& annotation_;
};

class JedCodeAnnotationComponent : public juce::Component,
                                   public JedCodeEditorComponent::JedListener,
                                   private juce::AsyncUpdater {
public:
    JedCodeAnnotationComponent(juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser);
    ~JedCodeAnnotationComponent() override;

    JedCodeEditorComponent& editor() const { return *editor_; }
    JedCodeAnnotation* add_annotation(JedCodeAnnotation::AnnotationType type, const juce::String& message, int line,
                                      int column);
    // Deletes every annotation.
    void clear_annotations() { annotations_.clear(); }
    const juce::OwnedArray<JedCodeAnnotation>& annotations() const { return annotations_; }

    void resized() override;
    void codeEditorFontChanged() override;

    // Repaints the area once the current paint is over: annotations move while the editor paints,
    // and an image the view is buffered in drops the repaints asked for meanwhile.
    void repaint_after_paint(juce::Rectangle<int> area);

private:
    void handleAsyncUpdate() override;

    std::unique_ptr<JedCodeEditorComponent> editor_;
    juce::OwnedArray<JedCodeAnnotation> annotations_;
    juce::RectangleList<int> after_paint_;
};

// Adds the annotation a dictionary describes to the view and answers it: "type" ("warning" or
// an error), "line" (from 1; 1 when absent), "col" (-1), "msg" and "description", each optional.
JedCodeAnnotation* annotation_component_add_annotation_to_editor(JedCodeAnnotationComponent* view, t_dictionary* d);

// A copy of the error dictionary a "seterror" message gives as its first atom; null when it
// gives none.
t_dictionary* error_dictionary_copy(t_atom_long ac, atom* av);

}  // namespace kiv::controls
