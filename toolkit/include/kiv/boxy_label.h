#pragma once
// The widgets of the data view's text cell: a boxed label that edits on double-click and drags
// its number with the mouse, and the small bold button at the left of the text.
#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

class DataTableComponent;

// Where a number drag reads and puts the pointer (screen coordinates). An empty member uses the
// desktop's main mouse source.
struct PointerSource {
    std::function<juce::Point<int>()> position;
    std::function<void(juce::Point<int>)> moveTo;
    std::function<bool()> buttonDown;
};
void set_pointer_source(PointerSource source);

class BoxyLabelLookAndFeel : public juce::LookAndFeel_V1 {
public:
    // Boxed, and the text is never dimmed.
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
};

class BoxyLabel : public juce::Label, private juce::Timer {
public:
    // Removes the characters of its string from typed text.
    class DisallowedCharactersInputFilter : public juce::TextEditor::InputFilter {
    public:
        explicit DisallowedCharactersInputFilter(juce::String disallowed) : chars(std::move(disallowed)) {}
        juce::String filterNewText(juce::TextEditor&, const juce::String& newInput) override;

    private:
        juce::String chars;
    };

    BoxyLabel(const juce::String& name, const juce::String& text, DataTableComponent* cell,
              juce::Label::Listener* listener);
    ~BoxyLabel() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void inputAttemptWhenModal() override;

    // Opens the editor when the label is enabled and the client lets the cell be edited.
    void openEditor();
    // The step per pixel of a float drag that starts at x (label coordinates); also kept.
    double determineIncrement(int x);
    bool isDragging() const { return dragging; }

    bool draggable = false;
    bool isFloat = false;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown(juce::TextEditor* editor) override;
    void editorAboutToBeHidden(juce::TextEditor* editor) override;
    void textWasEdited() override;

private:
    void timerCallback() override;
    bool cellEditable();
    void beginDrag();
    void endDrag();
    // A drag whose mouse-up never came (focus went elsewhere) ends when no button is down.
    void watchDrag();
    void readBack();

    DataTableComponent* cell;
    juce::Label::Listener* listener;
    bool dragging = false;
    bool mouseUpSeen = false;
    int lastScreenY = 0;
    int intValue = 0;
    double floatValue = 0;
    double increment = 0.01;
    juce::Point<int> downScreen;
    int downX = 0;
    juce::MouseCursor savedCursor;
    BoxyLabelLookAndFeel look;
    struct DragWatch : juce::Timer {
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    } dragWatch;
};

class BoxyTextButton : public juce::TextButton {
public:
    class BoxyTextButtonLookAndFeel : public juce::LookAndFeel_V1 {
    public:
        juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    };

    BoxyTextButton(const juce::String& text, const juce::String& tooltip);
    ~BoxyTextButton() override;

private:
    BoxyTextButtonLookAndFeel look;
};

}  // namespace kiv::toolkit
