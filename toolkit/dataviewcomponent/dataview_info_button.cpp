// The "i" button at the end of a cell's text and the bubble with the cell's hint.
#include "kiv/dataview_cell_extras.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::toolkit {

namespace {

// Whether the section is still one of the data view's: sections go (a clear deletes all but the
// first) while the button waits or is shown.
bool has_section(t_jdataview* dv, void* section)
{
    // Compares addresses only and never reads through the section pointer, so the test also works
    // when that section has already been deleted.
    for (t_atom_long i = 0, n = jdataview_numsections(dv); i < n; ++i)
        if (jdataview_getnthsection(dv, i) == section)
            return true;
    return false;
}

}  // namespace

InfoButtonComponent::InfoButtonComponent(DataViewComponent* o, juce::Rectangle<int> bounds, juce::Colour& text,
                                         juce::Colour& rowC)
    : owner(o), rowColour(rowC), textColour(text)
{
    setOpaque(false);
    setBounds(bounds);
}

InfoButtonComponent::~InfoButtonComponent()
{
    // The timer stops first so that it cannot put a button on the desktop while it is being torn
    // down.
    stopTimer();
    bubble.reset();
}

void InfoButtonComponent::timerCallback()
{
    // Makes the timer one-shot: the button becomes a visible desktop window once per start. Mouse
    // clicks are not ignored as they are for the bubble, since the button depends on mouse events.
    stopTimer();
    addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    setVisible(true);
}

void InfoButtonComponent::paint(juce::Graphics& g)
{
    // The fill depends on the mouse being over the button, which is why mouseEnter and mouseExit
    // both repaint.
    g.setColour(textColour.darker(isMouseOver() ? 0.3f : 0.0f));
    g.fillEllipse(getLocalBounds().toFloat());
    // The letter takes the row's colour, so it looks cut out of the disc.
    g.setColour(rowColour);
    g.setFont(juce::Font(kiv::utf8_string(systemfontsym()->name), 11.5f, juce::Font::plain));
    g.drawText("i", juce::Rectangle<int>(0, 1, getWidth(), getHeight() - 1), juce::Justification::centred, false);
}

void InfoButtonComponent::mouseEnter(const juce::MouseEvent&)
{
    showBubble();
    repaint();
}

void InfoButtonComponent::mouseExit(const juce::MouseEvent&)
{
    bubble.reset();
    repaint();
}

void InfoButtonComponent::showBubble()
{
    t_jdataview* dv = owner->dataView;
    // Must come before the section is used: id2row below is handed the stored pointer.
    if (!has_section(dv, section))
        return;
    char* clue = nullptr;
    jdataview_getcellclue(dv, jdataview_id2colname(dv, columnId),
                          jdataview_id2row(dv, static_cast<t_jdataview_section*>(section), row), &clue);
    if (!clue)
        return;
    const juce::String text = kiv::utf8_string(clue);
    // The hint's buffer is released here, once the String holds its own copy; the bubble uses only
    // the String.
    sysmem_freeptr(clue);
    bubble = std::make_unique<MyBubbleMessageComponent>();
    bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                         juce::ComponentPeer::windowIgnoresKeyPresses);
    bubble->setAlwaysOnTop(true);
    bubble->setFadeTimes(0, 0);
    bubble->setShowArrow(true);
    bubble->placeAboveOrBelow = true;
    juce::Colour background, textC;
    jcolor_getjucecolor(gensym("assistance_background"), background);
    jcolor_getjucecolor(gensym("assistance_text"), textC);
    bubble->setColours(background, background, background.darker(0.15f).withAlpha(1.0f));
    bubble->setTextColour(textC);
    bubble->setRound(4);
    const juce::Rectangle<int> screen = getScreenBounds();
    // Points at the middle of the button's bottom edge: a button at x 200, 16 wide, with its
    // bottom at 340 gives the point (208, 340).
    bubble->showAt(screen.getX() + getWidth() / 2, screen.getBottom(), screen, text);
}

}  // namespace kiv::toolkit
