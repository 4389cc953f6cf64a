#include "kiv/message_bar.h"

namespace kiv::controls {

FindComponent::FindComponent(bool withSelectAll)
{
    setSize(400, 28);
    field_.setTextToShowWhenEmpty("Find", juce::Colours::grey);
    addAndMakeVisible(field_);
    addChildComponent(selectAll_);
    selectAll_.setVisible(withSelectAll);
}

FindComponent::~FindComponent() = default;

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

void FindComponent::resized()
{
    auto area = getLocalBounds().reduced(3);
    if (selectAll_.isVisible())
        selectAll_.setBounds(area.removeFromRight(90));
    field_.setBounds(area);
}

void FindComponent::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId).darker(0.1f));
}

}  // namespace kiv::controls
