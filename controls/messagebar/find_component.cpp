#include "kiv/message_bar.h"

#include "classes/method_call.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::controls {

FindComponent::ResultLabel::ResultLabel(FindComponent& owner, const juce::String& name, bool underlined)
    : juce::Label(name, {})
    , owner_(owner)
{
    juce::Font f(14.0f);
    f.setUnderline(underlined);
    setFont(f);
    setJustificationType(juce::Justification::centredRight);
}

void FindComponent::ResultLabel::mouseDown(const juce::MouseEvent&)
{
    owner_.labelClicked(*this);
}

void FindComponent::ResultLabel::fitWidth()
{
    const int h = juce::jmax(0, owner_.getHeight() - 6);
    setSize(getFont().getStringWidth(getText()) + h + 6, h);
}

FindComponent::FindComponent(bool withSelectAll)
{
    setSize(400, 28);
    field_.setTextToShowWhenEmpty("Find", juce::Colours::grey);
    field_.addListener(this);
    addAndMakeVisible(results1_);
    addAndMakeVisible(results2_);
    addAndMakeVisible(field_);
    addChildComponent(selectAll_);
    selectAll_.setVisible(withSelectAll);
    for (juce::Button* b : {static_cast<juce::Button*>(&selectAll_), static_cast<juce::Button*>(&prev_),
                            static_cast<juce::Button*>(&next_), static_cast<juce::Button*>(&done_)}) {
        b->addListener(this);
        if (b != &selectAll_)
            addAndMakeVisible(b);
    }
    done_.setWantsKeyboardFocus(false);
    done_.setMouseClickGrabsKeyboardFocus(false);
}

FindComponent::~FindComponent()
{
    field_.removeListener(this);
}

void FindComponent::setSelectAllVisible(bool visible)
{
    selectAll_.setVisible(visible);
    resized();
}

void FindComponent::activateFind(bool activate)
{
    if (!activate)
        return;
    if (field_.isShowing())
        field_.grabKeyboardFocus();
    field_.selectAll();
}

void FindComponent::setFindText(const juce::String& text)
{
    const juce::ScopedValueSetter<bool> quiet(settingText_, true);
    field_.setText(text, false);
}

void FindComponent::setFindResult1Text(const juce::String& text)
{
    results1_.setText(text, juce::dontSendNotification);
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
    prev_.setEnabled(enabled);
    next_.setEnabled(enabled);
}

void FindComponent::send(const char* message)
{
    if (object* m = master_.get())
        object_method(m, gensym(message));
}

void FindComponent::textEditorTextChanged(juce::TextEditor&)
{
    if (!settingText_)
        send("findtextchanged");
}

void FindComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    send("findreturnkeypressed");
}

void FindComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    send("finddoneclicked");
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

void FindComponent::labelClicked(ResultLabel& label)
{
    object* m = master_.get();
    if (!m)
        return;
    // The master gets the screen point below the label's left edge, to open a menu there.
    const auto r = label.getScreenBounds();
    const char* selector = &label == &results1_ ? "findresults1clicked" : "findresults2clicked";
    if (method fn = zgetfn(m, gensym(selector)))
        kiv::objects::method_as<void (*)(object*, double, double)>(fn)(m, r.getX(), r.getBottom());
}

void FindComponent::resized()
{
    auto area = getLocalBounds().reduced(3);
    done_.setBounds(area.removeFromRight(44));
    results1_.fitWidth();
    results2_.fitWidth();
    results2_.setTopLeftPosition(area.getRight() - results2_.getWidth(), 3);
    results1_.setTopLeftPosition(results2_.getX() - results1_.getWidth(), 3);
    area.setRight(juce::jmax(area.getX(), results1_.getX() - 3));
    const int fieldWidth = juce::jlimit(100, 250, area.getWidth() / 2);
    field_.setBounds(area.removeFromLeft(fieldWidth));
    area.removeFromLeft(5);
    if (selectAll_.isVisible())
        selectAll_.setBounds(area.removeFromLeft(80));
    prev_.setBounds(area.removeFromLeft(48));
    next_.setBounds(area.removeFromLeft(48));
}

void FindComponent::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId).darker(0.1f));
}

}  // namespace kiv::controls
