// The text of a box in its box view: drawn by the box's text field object while idle, edited
// in a toolkit text editor with the program's key handling while the box is being edited.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "component/zoom_controller.h"
#include "kiv/object.h"

namespace kiv::patcherview {

class BoxComponent;
class TextfieldComponent;

// A tooltip client that hands every question to another one (none: an empty tip after a
// second).
class TooltipClientDelegating : public juce::TooltipClient {
public:
    juce::String getTooltip() override { return delegate ? delegate->getTooltip() : juce::String(); }
    virtual int getDelayBeforeTipAppears() { return 1000; }
    virtual void updateTooltipBounds(const juce::String&, juce::Point<int>, juce::Rectangle<int>, juce::Rectangle<int>&) {}

    juce::TooltipClient* delegate = nullptr;
};

// The completion popup of an edit, as the editor drives it. The completion feature installs a
// maker; without one, or when the box's object offers no completion, edits have none.
class TextfieldAutoCompletion {
public:
    virtual ~TextfieldAutoCompletion() = default;
    // Whether the popup took the space bar.
    virtual bool handleSpaceBar() = 0;
    virtual bool isOnDesktop() const = 0;
    virtual bool isListVisible() const = 0;
    virtual void notifyKeyPressed(const juce::KeyPress& key) = 0;
    virtual void notifyMouseDown() = 0;
    virtual void notifyTextChanged() = 0;
    virtual void tryToComplete(bool force) = 0;

    // Makes the popup of an edit (box view, editor, provider, bottom text margin).
    using Maker = std::unique_ptr<TextfieldAutoCompletion> (*)(BoxComponent* box, juce::TextEditor* editor,
                                                                 object* provider, int bottomMargin);
    static inline Maker maker = nullptr;
};

// The editor over a box's text: the object's key filter, Return and Tab ending the edit, keys
// routed to the completion popup, typed text replayed as key presses, clicks reported by
// character.
class TextfieldTextEditor : public juce::TextEditor {
public:
    TextfieldTextEditor(BoxComponent* box, TextfieldComponent* owner);

    bool keyPressed(const juce::KeyPress& key) override;
    void insertTextAtCaret(const juce::String& text) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void setHighlightedRegion(const juce::Range<int>& region) override;

    // Replaces the text and reports the change at once.
    void setTextSynchronous(const juce::String& text);
    // The run of letters and digits that holds the character at index, else the one ending just
    // before it.
    juce::String getWordAtIndex(int index) const;
    // Reports a text or selection change made since the last report (the toolkit posts its own
    // change messages later, or not at all for the selection).
    void reportChanges();

    BoxComponent* box;
    TextfieldComponent* owner;
    int keyPressDepth = 0;

private:
    // Ends the edit for Return or Tab; original is the key press before the filter.
    bool endEditFromKey(const juce::KeyPress& original, bool isReturn);

    juce::String reportedText;
    juce::Range<int> reportedSelection;
    int reportedCaret = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE(TextfieldTextEditor)
};

class TextfieldComponent : public ZoomableComponent, public juce::TextEditor::Listener, public TooltipClientDelegating {
public:
    explicit TextfieldComponent(BoxComponent* box);
    ~TextfieldComponent() override;

    void beginEdit(const juce::KeyPress* key);
    void endEdit();
    bool isEditing() const { return editor != nullptr; }
    TextfieldTextEditor* getEditor() const { return editor.get(); }

    void somethingChanged();
    void updateMouseInterception();
    bool canCutOrCopy() const;

    void editorKeyPressed(const juce::KeyPress& key);
    void editorMouseDown();
    void showAutocompletion();
    void createAutoCompletion();
    TextfieldAutoCompletion* getAutoCompletion() const { return autoCompletion.get(); }

    void createTextEditor();
    void initTextEditorParams();
    void initTextEditorFont();
    void initTextEditorColors();
    void updateTextEditorText(bool forView);
    void textEditorTextChangedSync(juce::TextEditor& editor);

    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void getBoundsCanvasRelative(double& x, double& y, double& w, double& h) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorFocusLost(juce::TextEditor&) override;
    void textEditorSelectionChanged(juce::TextEditor&);

    juce::String getTooltip() override { return TooltipClientDelegating::getTooltip(); }

    BoxComponent* const box;
    object* const textfield;
    bool ignoreTextChanges = false;
    bool textWasChanged = false;
    bool editThroughController = false;
    bool editBeganWithClick = false;

private:
    std::unique_ptr<TextfieldTextEditor> editor;
    std::unique_ptr<TextfieldAutoCompletion> autoCompletion;
};

// The text of a box as the editor holds it; ill-formed UTF-8 becomes U+FFFD.
juce::String text_from_utf8(const char* utf8);

// The toolkit justification of the text field's "justification" bits: right over centred,
// bottom over centred, else left and top.
juce::Justification textfield_justification(long bits);
// The canvas rectangle of the text inside a box view's canvas rectangle (margin m), with the
// text margins; a right margin of 3 or more gives 3 units back to the text.
juce::Rectangle<double> textfield_area(juce::Rectangle<double> boxView, double margin, const double textMargins[4]);

}  // namespace kiv::patcherview
