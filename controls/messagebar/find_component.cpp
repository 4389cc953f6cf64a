/*
 * Shows a search bar and turns what the user does in it into named messages for a master object.
 * Key presses, edits and button clicks go through send, while clicks on a result label also carry
 * a screen position. In the other direction, the setters put the search text and results into the
 * bar without reporting them back as user input. Widths follow the texts, so a changed result text
 * leads to a new layout.
 */
#include "kiv/find_component.h"

#include "classes/method_call.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "widgets/widget_theme.h"

namespace kiv::controls {
namespace {

juce::String tr(const char* text)
{
    return widgets::translated(text);
}

juce::Font system_font(int style)
{
    return widgets::system_font(14.0f, style);
}

}  // namespace

FindComponentLabel::FindComponentLabel(const juce::String& name, const juce::String& text, FindComponent* owner)
    : juce::Label(name, text)
    , owner_(owner)
{
    setFont(system_font(juce::Font::plain));
    setColour(juce::Label::textColourId, widgets::theme_colour("kivwindow_posttext"));
}

void FindComponentLabel::mouseDown(const juce::MouseEvent&)
{
    if (owner_)
        owner_->findComponentLabelClicked(this);
}

// A negative height keeps the present one. The height is set first because the width includes it:
// text 80 wide in a label 20 high gives 80 + 20 + 6 = 106.
void FindComponentLabel::changeWidthToFitText(int newHeight)
{
    if (newHeight >= 0)
        setSize(juce::jmax(getWidth(), 1), newHeight);
    setSize(getFont().getStringWidth(getText()) + getHeight() + 6, getHeight());
}

// The labels receive a pointer to this bar while it is still being built; their constructor only
// stores it.
FindComponent::FindComponent(bool showSelectAll)
    : selectAll_(tr("Select All"))
    , prev_(tr("Prev"))
    , next_(tr("Next"))
    , done_(tr("Done"))
    , results1_(tr("TopResults"), {}, this)
    , results2_(tr("SubpatcherResults"), {}, this)
    , selectAllShown_(showSelectAll)
{
    const juce::Colour text = widgets::theme_colour("toolbar_searchbar_text");
    field_.setBackgroundColour(widgets::theme_colour("toolbar_searchbar_background"));
    field_.setTextColour(text);
    field_.setMagnifyingGlassColour(text);
    field_.setHighlightBackgroundColour(widgets::theme_colour("toolbar_searchbar_hilite"));
    field_.setEmptyTextColour(widgets::theme_colour("toolbar_searchbar_emptytext"));
    field_.setEmptyText({});
    field_.setHasClearButton(true);
    field_.setHasMagnifyingGlass(false);
    field_.getEditor()->addListener(this);
    field_.addClearableTextEditorListener(this);
    field_.getEditor()->setIndents(5, 1);

    for (UnderlinedButton* b : {&selectAll_, &prev_, &next_}) {
        b->setColour(juce::HyperlinkButton::textColourId, text);
        b->addListener(this);
    }
    done_.addListener(this);

    // Only the second results label is underlined. The font is copied from the label, changed and
    // set again, so its size and face stay the same.
    juce::Font underlined = results2_.getFont();
    underlined.setUnderline(true);
    results2_.setFont(underlined);

    addAndMakeVisible(results1_);
    addAndMakeVisible(results2_);
    addAndMakeVisible(field_);
    if (selectAllShown_)
        addAndMakeVisible(selectAll_);
    addAndMakeVisible(prev_);
    addAndMakeVisible(next_);
    addAndMakeVisible(done_);
    setBounds(0, 0, 0, barHeight);
}

FindComponent::~FindComponent()
{
    field_.getEditor()->removeListener(this);
}

// Acts only when the state changes, so the button is not added or removed twice.
void FindComponent::setSelectAllVisible(bool visible)
{
    if (visible && !selectAllShown_)
        addAndMakeVisible(selectAll_);
    else if (!visible && selectAllShown_)
        removeChildComponent(&selectAll_);
    selectAllShown_ = visible;
}

// Selects the whole text, so that typing replaces the previous search. Passing false does nothing.
void FindComponent::activateFind(bool activate)
{
    if (!activate)
        return;
    juce::TextEditor& editor = *field_.getEditor();
    editor.setHighlightedRegion({0, juce::jmax(0, editor.getTotalNumChars())});
    editor.grabKeyboardFocus();
}

void FindComponent::setFindText(const juce::String& text)
{
    // While this flag is set, textEditorTextChanged sends nothing, so text set by the program is
    // not reported as typed. The old value returns when the function ends.
    const juce::ScopedValueSetter<bool> quiet(settingText_, true);
    field_.getEditor()->setText(text, false);
}

void FindComponent::setFindResult1Text(const juce::String& text)
{
    results1_.setText(text, juce::dontSendNotification);
    // The label's width depends on its text, so the bar has to be laid out again although its size
    // is the same.
    resized();
}

void FindComponent::setFindResult2Text(const juce::String& text)
{
    results2_.setText(text, juce::dontSendNotification);
    resized();
}

void FindComponent::setFindEnablement(bool enabled)
{
    selectAll_.setEnabled(enabled);
    next_.setEnabled(enabled);
    prev_.setEnabled(enabled);
}

// The master is looked up for each message; without one the message is dropped.
void FindComponent::send(const char* message)
{
    if (object* m = master_.get())
        object_method(m, gensym(message));
}

void FindComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Escape sends the same message as the Done button.
    send("finddoneclicked");
}

void FindComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    send("findreturnkeypressed");
}

void FindComponent::textEditorTextChanged(juce::TextEditor&)
{
    if (!settingText_)
        send("findtextchanged");
}

void FindComponent::buttonClicked(juce::Button* b)
{
    if (b == &done_)
        send("finddoneclicked");
    else if (b == &selectAll_)
        send("findselectallclicked");
    else if (b == &next_)
        send("findnextclicked");
    else if (b == &prev_)
        send("findprevclicked");
}

void FindComponent::findComponentLabelClicked(FindComponentLabel* label)
{
    object* m = master_.get();
    if (!m || (label != &results1_ && label != &results2_))
        return;
    // The label's screen bottom-left, where the master opens a menu of results.
    const auto r = label->getScreenBounds();
    const char* selector = label == &results1_ ? "findresults1clicked" : "findresults2clicked";
    // The handler is called through a typed pointer so that the coordinates arrive as doubles. A
    // master's handler must have exactly this signature; a master without one is skipped.
    if (method fn = zgetfn(m, gensym(selector)))
        kiv::objects::method_as<void (*)(object*, double, double)>(fn)(m, r.getX(), r.getBottom());
}

// Sizes come first, since the positions below are sums of the measured widths.
void FindComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    for (UnderlinedButton* b : {&selectAll_, &next_, &prev_}) {
        b->setFont(system_font(juce::Font::bold), false, juce::Justification::centredLeft);
        b->setSize(6, h - 6);
        b->changeWidthToFitText();
    }
    done_.setSize(13, 13);
    const int rest = w - (selectAll_.getWidth() + next_.getWidth() + prev_.getWidth() + done_.getWidth());
    // The field gets a third of the spare room, between 100 and 250. With 193 taken by buttons, a
    // bar 600 wide leaves 407 and gives (407 - 40) / 3 = 122, while one 1000 wide leaves 807 and
    // gives 250. At 792 the formula also yields 250, so the width does not jump there.
    const int fieldWidth = rest > 792 ? 250 : juce::jmax(100, (rest - 40) / 3);
    field_.setSize(fieldWidth, h - 6);
    results1_.changeWidthToFitText(h - 6);
    results2_.changeWidthToFitText(h - 6);

    // Centres the button vertically: in a bar 25 high, 12.5 - 6.5 = 6.
    done_.setTopLeftPosition(w - 5 - done_.getWidth(), int(h * 0.5 - done_.getHeight() * 0.5));
    field_.setTopLeftPosition(5, 3);
    // Select All keeps its place while hidden.
    const int sa = selectAll_.getWidth();
    selectAll_.setTopLeftPosition(fieldWidth + 10, 3);
    prev_.setTopLeftPosition(fieldWidth + sa + 15, 3);
    next_.setTopLeftPosition(fieldWidth + sa + prev_.getWidth() + 20, 3);
    results2_.setTopLeftPosition(w - 5 - results2_.getWidth(), 2);
    results1_.setTopLeftPosition(w - 5 - results2_.getWidth() - results1_.getWidth(), 2);
}

void FindComponent::paint(juce::Graphics& g)
{
    // The background is drawn by a replaceable function; while none is set, nothing is painted
    // here.
    if (!paintBarBackground)
        return;
    auto* top = findParentComponentOfClass<juce::TopLevelWindow>();
    // A bar outside any top-level window counts as inactive.
    const bool active = top && top->isActiveWindow();
    g.reduceClipRegion(getLocalBounds());
    paintBarBackground(*this, g, active);
}

}  // namespace kiv::controls
