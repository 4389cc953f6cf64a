// The message bar's hyperlink button and the labelled check box.
#include "kiv/jcolor.h"
#include "kiv/jwind_window.h"
#include "kiv/small_widgets.h"

namespace kiv::controls {

KivHyperlinkButton::KivHyperlinkButton(const juce::String& text, const juce::URL& address)
    : juce::HyperlinkButton(text, address)
{
    if (address.toString(true).isEmpty())
        setURL(juce::URL(text));
}

bool KivHyperlinkButton::opensAddress(const juce::URL& address)
{
    // Addresses come from error reports of patchers and externals: only web pages are opened,
    // and through an argument vector, never a shell.
    const juce::String scheme = address.getScheme();
    return scheme.equalsIgnoreCase("http") || scheme.equalsIgnoreCase("https");
}

void KivHyperlinkButton::clicked()
{
    const juce::URL address = getURL();
    if (opensAddress(address))
        kiv::toolkit::launch_program({"xdg-open", address.toString(true).toStdString()});
}

void CheckBoxToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const float f = font.getHeight();
    const float s = f - 3.0f;
    const float h = static_cast<float>(getHeight());
    const float y = (h - s) * 0.5f;
    juce::Colour colour;
    jcolor_getjucecolor(colourName, colour);
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.5f);
    g.setColour(colour);
    g.drawRect(juce::Rectangle<float>(4.0f, y, s, s), 1.0f);
    if (getToggleState()) {
        g.drawLine(7.0f, y + 3.0f, s + 1.0f, y + s - 3.0f, 2.0f);
        g.drawLine(7.0f, y + s - 3.0f, s + 1.0f, y + 3.0f, 2.0f);
    }
    g.setFont(font);
    g.drawText(getButtonText(), juce::Rectangle<float>(f + 7.0f, 0.0f, static_cast<float>(getWidth()) - (s + 8.5f), h),
               juce::Justification::centredLeft, true);
}

}  // namespace kiv::controls
