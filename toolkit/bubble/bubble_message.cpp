// A bubble showing a text, on one line or in balanced lines, with an optional activity light.
#include <cmath>

#include "kiv/bubble.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

namespace {

// Lays out a text, sizes the bubble to it and paints it, with a dot in front that lights up
// briefly when the bubble is shown. Each showAt calls updateTextLayout first, because
// getContentSize and paintContent read the text, width and layout it stores. The two also have to
// agree on the left indent, which grows from 8 to 19 when there is an indicator. The indicator
// runs on its own timer and repaints its owner when it goes on and off.
constexpr int kOneLineWidth = 250;
constexpr int kTextIndent = 8;
constexpr int kIndicatorIndent = 19;
constexpr int kLitMilliseconds = 175;

}  // namespace

ActivityIndicator::ActivityIndicator(juce::Component& o, juce::Colour litC, juce::Colour unlitC, bool outlineMode)
    : owner(o), litColour(litC), unlitColour(unlitC), outline(outlineMode)
{
}

void ActivityIndicator::light()
{
    lit = true;
    owner.repaint();
    // Starting a running timer begins the interval again, so a second light() within 175 ms keeps
    // the dot lit longer.
    startTimer(kLitMilliseconds);
}

void ActivityIndicator::timerCallback()
{
    // The timer would repeat, so stopping it makes each light() end once.
    stopTimer();
    lit = false;
    owner.repaint();
}

void ActivityIndicator::paint(juce::Graphics& g, int height)
{
    // The halving is done in integers: a height of 20 or 21 puts the top of the dot at 6.5. It
    // spans x 4 to 13, inside the 19 kept free for it.
    const juce::Rectangle<float> dot(4.0f, static_cast<float>(height / 2) - 3.5f, 9.0f, 9.0f);
    if (outline) {
        g.setColour(litColour);
        g.fillEllipse(dot);
        g.setColour(unlitColour);
        g.drawEllipse(dot, 2.5f);
    } else {
        g.setColour(lit ? litColour : unlitColour);
        g.fillEllipse(dot);
    }
}

MyBubbleMessageComponent::MyBubbleMessageComponent()
    : font(kiv::utf8_string(systemfontsym()->name), 13.0f, juce::Font::bold)
{
    jcolor_getjucecolor(gensym("kivwindow_posttext"), textColour);
}

MyBubbleMessageComponent::~MyBubbleMessageComponent()
{
    indicator.reset();
}

int MyBubbleMessageComponent::measureText(const juce::String& s) const
{
    return font.getStringWidth(s);
}

void MyBubbleMessageComponent::updateTextLayout(const juce::String& given)
{
    // Line breaks count as spaces for the one-line form, so a short "a\nb" is measured and drawn
    // as "a b". A width of 250 still stays on one line, 251 does not.
    text = given.replaceCharacter('\n', ' ');
    textWidth = measureText(text);
    multiLine = textWidth > kOneLineWidth;
    if (!multiLine)
        return;
    juce::AttributedString s;
    // The multi-line form takes the given text, so its own line breaks are kept.
    s.append(given, font, textColour);
    s.setJustification(juce::Justification::centredLeft);
    layout.createLayoutWithBalancedLineLengths(s, static_cast<float>(kOneLineWidth));
}

void MyBubbleMessageComponent::getContentSize(int& width, int& height)
{
    // Must match the indent in paintContent: a text 100 wide with an indicator asks for 119, and
    // 119 - 19 leaves the 100 it needs.
    const int extra = indicator ? kIndicatorIndent : kTextIndent;
    if (multiLine) {
        width = static_cast<int>(std::ceil(layout.getWidth())) + extra;
        height = static_cast<int>(std::ceil(layout.getHeight()));
    } else {
        width = textWidth + extra;
        height = static_cast<int>(std::ceil(font.getHeight()));
    }
}

void MyBubbleMessageComponent::paintContent(juce::Graphics& g, int width, int height)
{
    int x = kTextIndent;
    if (indicator) {
        indicator->paint(g, height);
        x = kIndicatorIndent;
    }
    const juce::Rectangle<int> area(x, 0, width - x, height);
    if (multiLine) {
        layout.draw(g, area.toFloat());
        return;
    }
    g.setFont(font);
    g.setColour(textColour);
    g.drawText(text, area, juce::Justification::centredLeft, true);
}

void MyBubbleMessageComponent::showAt(juce::Component* component, const juce::String& t)
{
    updateTextLayout(t);
    toFront(false);
    repaint();
    if (indicator)
        indicator->light();
    showContentAt(component);
}

void MyBubbleMessageComponent::showAt(const juce::Rectangle<int>& target, const juce::String& t)
{
    updateTextLayout(t);
    setPosition(target);
    appear();
    if (indicator)
        indicator->light();
}

void MyBubbleMessageComponent::showAt(int x, int y, const juce::Rectangle<int>& target, const juce::String& t)
{
    updateTextLayout(t);
    setPosition(x, y, target);
    appear();
    if (indicator)
        indicator->light();
}

}  // namespace kiv::toolkit
