/*
 * Draws a toolbar check box in a named theme colour, white if none is set, and measures the width
 * its label needs.
 */
#include "toolbar/toolbar_widgets.h"

#include "toolbar/toolbar_control.h"

namespace kiv::controls::toolbar {

void CheckBoxToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const float h = float(getHeight());
    const float box = std::min(12.0f, h - 2);
    const juce::Colour text = textColourName.isEmpty() ? juce::Colours::white : theme(textColourName.toRawUTF8());
    juce::Rectangle<float> r(1, (h - box) / 2, box, box);
    g.setColour(text);
    g.drawRoundedRectangle(r, 2, 1);
    // The mark is inset by 3, so a box of 12 gets one of 6.
    if (getToggleState())
        g.fillRoundedRectangle(r.reduced(3), 1);
    g.setFont(font);
    g.drawText(getButtonText(), int(box) + 6, 0, getWidth() - int(box) - 6, getHeight(),
               juce::Justification::centredLeft, true);
}

int CheckBoxToggleButton::idealWidth()
{
    // At full box size the label starts at 12 + 6 = 18, which leaves 2 to spare.
    return int(font.getStringWidthFloat(getButtonText())) + 20;
}

}  // namespace kiv::controls::toolbar
