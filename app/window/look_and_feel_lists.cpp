// The look and feel of sectioned lists (rows, section headers, disclosure triangles) and the
// patcher canvases' scroll bars.
#include "kiv/patcherview_neighbours.h"
#include "kiv/sectioned_list_box.h"
#include "window/kiv_look_and_feel.h"

namespace kiv::app {
namespace {

// Paints the rows and headers of sectioned lists and decides whether the patcher canvases' scroll
// bars fade. Rows and headers are laid out from the left, with later text dropped when no room
// remains. For scroll bars, a stored mode either decides directly or defers to a system preference
// supplied as a callback; the fade time follows from it, and the bar width from the fade time.
// This pointer holds the shared PatcherLookAndFeel, made on first request and cleared by its
// destructor.
PatcherLookAndFeel* s_patcher_look = nullptr;

// A static inside the function is built on first use, so the callback can be set even while other
// static objects are being initialised.
std::function<long()>& scrollbar_preference()
{
    static std::function<long()> f;
    return f;
}

}  // namespace

void KivLookAndFeel::paintRowItem(juce::Graphics& g, int width, int height, bool, bool, const juce::Font& font,
                                  const juce::Image& icon, const juce::Image* secondIcon, const juce::String& text,
                                  const juce::String& extraText, bool dash)
{
    // Fills with whatever colour the caller has already set on g, so the row's background must be
    // chosen before this call.
    g.fillRect(0, 0, width, height);
    g.setColour(theme_colour("kivwindow_posttext"));
    // Text keeps to this column even without an icon, so rows line up; a valid second icon
    // occupies it and pushes the text to 54.
    int x = 36;
    if (icon.isValid())
        g.drawImageAt(icon, 18, 4, true);
    if (secondIcon && secondIcon->isValid()) {
        g.drawImageAt(*secondIcon, 36, 4, true);
        x = 54;
    }
    if (x >= width)
        return;
    const juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(text, x, 0, width - x, height, juce::Justification::centredLeft, true);
    // The extra text follows the bold width. In a row 200 wide, a text of 100 starting at 36
    // leaves 64 pixels from 136 on.
    const int after = x + bold.getStringWidth(text);
    if (extraText.isEmpty() || after >= width)
        return;
    g.setFont(font);
    g.drawText((dash ? " - " : " ") + extraText, after, 0, width - after, height, juce::Justification::centredLeft,
               true);
}

void KivLookAndFeel::fillHeaderBackground(juce::Graphics& g, int width, int height, bool darker, bool bottomLine)
{
    const auto shade = [darker](juce::Colour c) { return darker ? c.darker(0.4f) : c; };
    juce::ColourGradient gradient(shade(juce::Colour(236, 237, 250)), 0.0f, 0.0f,
                                  shade(juce::Colour(189, 192, 212)), 0.0f, static_cast<float>(height - 1), false);
    gradient.addColour(0.5, shade(juce::Colour(225, 228, 243)));
    // The stop just after the middle turns the smooth gradient into a near step, which gives the
    // glossy two-part look.
    gradient.addColour(0.51, shade(juce::Colour(219, 221, 239)));
    g.setGradientFill(gradient);
    g.fillRect(0, 0, width, height);
    g.setColour(shade(juce::Colour(153, 153, 153)));
    g.fillRect(0, 0, width, 1);
    if (bottomLine)
        g.fillRect(0, height - 1, width, 1);
}

void KivLookAndFeel::paintSectionHeader(juce::Graphics& g, int width, int height, bool active,
                                        const juce::String& title, bool hasTriangle, bool open,
                                        const juce::Font& font, const juce::String& rightText, bool bottomLine)
{
    fillHeaderBackground(g, width, height, active, bottomLine);
    const juce::Colour colour = theme_colour(active ? "toolbar_enabled_off" : "toolbar_disabled_active");
    int x = 4;
    if (hasTriangle) {
        drawDisclosureTriangle(g, colour, width, height, open, false);
        x = 23;
    }
    g.setColour(colour);
    g.setFont(font);
    g.drawText(title, x, 0, width - x, height, juce::Justification::centredLeft, true);
    if (!open || rightText.isEmpty())
        return;
    // Right text 40 wide in a header of 300 starts at 255, leaving 5 pixels at the edge. It is
    // left out altogether if the title reaches that point.
    const int rightX = width - (font.getStringWidth(rightText) + 5);
    if (x + font.getStringWidth(title) < rightX)
        g.drawText(rightText, rightX, 0, width - rightX, height, juce::Justification::centredLeft, true);
}

void KivLookAndFeel::drawDisclosureTriangle(juce::Graphics& g, juce::Colour colour, int, int height, bool open, bool)
{
    g.setColour(colour);
    toolkit::sectioned::fill_disclosure_triangle(g, height, open);
}

void set_system_scrollbar_preference(std::function<long()> preference)
{
    scrollbar_preference() = std::move(preference);
}

long system_scrollbar_preference()
{
    // Without a callback the answer is 1, which getScrollbarFadeOutTime treats as not fading.
    return scrollbar_preference() ? scrollbar_preference()() : 1;
}

PatcherLookAndFeel::~PatcherLookAndFeel()
{
    // Only the shared object clears the pointer; after that, instance() builds a new one instead
    // of returning a dead one.
    if (s_patcher_look == this)
        s_patcher_look = nullptr;
}

PatcherLookAndFeel* PatcherLookAndFeel::instance()
{
    if (!s_patcher_look)
        s_patcher_look = new PatcherLookAndFeel();
    return s_patcher_look;
}

int PatcherLookAndFeel::getScrollbarFadeOutTime()
{
    long mode = static_cast<long>(patcherview::preference_long("setscrollbarmode"));
    // Mode 2 defers to the system. Whichever value results, 0 alone means fading: a system answer
    // of 2 is not looked up again and gives no fade.
    if (mode == 2)
        mode = system_scrollbar_preference();
    return mode == 0 ? 700 : 0;
}

int PatcherLookAndFeel::getDefaultScrollbarWidth()
{
    // Derived from the fade time so the two cannot disagree: 11 pixels when fading, 15 when not.
    return getScrollbarFadeOutTime() < 1 ? 15 : 11;
}

}  // namespace kiv::app
