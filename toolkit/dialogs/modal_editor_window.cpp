// The modal window for editing a long text beside the component it belongs to.
#include "kiv/modal_editor_window.h"

#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::toolkit {

namespace {

constexpr int kOffset = 25;

juce::Colour editor_theme(const char* name)
{
    // The result of the lookup is ignored; if it leaves c alone, the colour is JUCE's default,
    // transparent black.
    juce::Colour c;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

juce::String translated(const char* text)
{
    return kiv::utf8_string(str_tr(text));
}

}  // namespace

ModalEditorComponent::ModalEditorComponent(juce::Component* w, const juce::String& text,
                                           const juce::String& descriptionText, bool returnKeyIsOK)
    : window(w)
{
    textEditor.setFont(juce::Font(kiv::utf8_string(systemfontsym()->name), 14.0f, juce::Font::plain));
    textEditor.setColour(juce::TextEditor::backgroundColourId, editor_theme("jed_background"));
    const juce::Colour defaultText = editor_theme("jed_defaulttext");
    textEditor.setColour(juce::TextEditor::textColourId, defaultText);
    textEditor.setColour(juce::TextEditor::highlightedTextColourId, defaultText);
    textEditor.setColour(juce::TextEditor::highlightColourId, editor_theme("jed_hilite"));
    setColour(juce::CaretComponent::caretColourId, defaultText);
    textEditor.setMultiLine(true, true);
    textEditor.setText(text, false);
    // With returnKeyIsOK the editor reports Return to its listener, which clicks OK, instead of
    // inserting a line break.
    textEditor.setReturnKeyStartsNewLine(!returnKeyIsOK);
    textEditor.setBorder(juce::BorderSize<int>(1));
    textEditor.setScrollbarsShown(true);
    textEditor.addListener(this);
    addAndMakeVisible(textEditor);

    // The names matter as well as the captions: buttonClicked tells the two buttons apart by their
    // translated names.
    for (auto [button, label] : {std::pair{&ok, "OK"}, std::pair{&cancel, "Cancel"}}) {
        button->setButtonText(translated(label));
        button->setName(translated(label));
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    description.setText(descriptionText, juce::dontSendNotification);
    description.setColour(juce::Label::textColourId, editor_theme("toolbar_enabled_off"));
    addAndMakeVisible(description);
}

ModalEditorComponent::~ModalEditorComponent()
{
    textEditor.removeListener(this);
    ok.removeListener(this);
    cancel.removeListener(this);
}

// The editor takes the space left by fixed margins and the buttons hang from the lower right
// corner. At 400 by 300 the editor is 357 by 209 and ends at y 253, the buttons start at y 264,
// Cancel covers x 267 to 318 and OK 326 to 377.
void ModalEditorComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    textEditor.setBounds(21, 44, w - 43, h - 91);
    ok.setBounds(w - 74, h - 36, 51, 18);
    cancel.setBounds(w - 133, h - 36, 51, 18);
    description.setBounds(21, 17, description.getFont().getStringWidth(description.getText()) + 7, 18);
}

void ModalEditorComponent::paint(juce::Graphics& g)
{
    g.fillAll(editor_theme("projectwindow_background"));
}

void ModalEditorComponent::mouseDown(const juce::MouseEvent&)
{
    // The start position is kept because the drag offset counts from the mouse-down point. From
    // (100, 80), offsets of (5, 0) and then (12, 3) end at (112, 83); adding them to the current
    // position would count the first one twice.
    windowAtDown = window->getPosition();
}

void ModalEditorComponent::mouseDrag(const juce::MouseEvent& e)
{
    window->setTopLeftPosition(windowAtDown + e.getOffsetFromDragStart());
}

void ModalEditorComponent::buttonClicked(juce::Button* b)
{
    // The result code 1 means accept and 0 means cancel. The names are compared in translated
    // form, as they were set, so both places must use the same words.
    if (b->getName() == translated("OK"))
        window->exitModalState(1);
    else if (b->getName() == translated("Cancel"))
        window->exitModalState(0);
}

void ModalEditorComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Goes through the button, so the key and the mouse share the one exit path in buttonClicked.
    ok.triggerClick();
}

void ModalEditorComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    cancel.triggerClick();
}

// The body gets a pointer to a window that is still being built, so its constructor may store the
// pointer but not call through it.
ModalEditorWindow::ModalEditorWindow(juce::Component* o, const juce::String& text, const juce::String& description,
                                     bool returnKeyIsOK)
    : juce::ResizableWindow({}, juce::Colours::white, true), juce::ComponentMovementWatcher(o), owner(o),
      body(new ModalEditorComponent(this, text, description, returnKeyIsOK))
{
    setWantsKeyboardFocus(false);
    setResizable(true, true);
    setBackgroundColour(editor_theme("projectwindow_background"));
    // The window now owns the body and deletes it; body stays as a plain pointer for reading the
    // text. The false keeps the window from resizing to fit its content, as placeBesideOwner sets
    // the size.
    setContentOwned(body, false);
    placeBesideOwner();
}

ModalEditorWindow::~ModalEditorWindow() = default;

void ModalEditorWindow::placeBesideOwner()
{
    const juce::Point<int> p = owner->getScreenPosition();
    const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p);
    // Without a display for that point, a 65536-pixel square stands in, so the limits below hardly
    // take effect.
    const juce::Rectangle<int> area = display ? display->userArea : juce::Rectangle<int>(0, 0, 1 << 16, 1 << 16);
    int x = p.x + kOffset, y = p.y + kOffset;
    // An owner 10 pixels left of the right edge gives x 15 pixels past it, so x moves back until
    // the window ends at the edge.
    if (x + kWidth > area.getRight())
        x = area.getRight() - kWidth;
    if (y + kHeight > area.getBottom())
        y = area.getBottom() - kHeight;
    setBounds(x, y, kWidth, kHeight);
}

void ModalEditorWindow::componentMovedOrResized(bool, bool)
{
    // Keeps the starting offset of 25 pixels as the owner, or a parent that carries it, moves.
    setTopLeftPosition(owner->getScreenPosition() + juce::Point<int>(kOffset, kOffset));
    toFront(true);
}

void ModalEditorWindow::getEditorText(juce::String& out)
{
    // Reads the live editor, so call it before the window is destroyed, whichever button ended the
    // loop.
    out = body->editor().getText();
}

}  // namespace kiv::toolkit
