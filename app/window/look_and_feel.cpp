// The look and feel: construction, fonts, buttons, toggles, the caret and scroll bars.
#include <algorithm>
#include <cmath>

#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/symbol.h"
#include "window/kiv_look_and_feel.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

// Paints buttons, toggles, tick boxes and scroll bars, and supplies fonts, the caret and the mouse
// cursor. Theme colours are looked up by name through theme_colour at each paint, so nothing here
// caches them. Button outlines come from createRoundedPath, and a toggle draws its box through
// drawTickBox before its label. Enabled buttons fade slightly in an inactive window; a component
// whose top level is not a TopLevelWindow counts as active. Cursor hiding is a single flag for the
// whole file, read whenever a cursor is asked for.
bool window_is_active(juce::Component& c)
{
    auto* window = dynamic_cast<juce::TopLevelWindow*>(c.getTopLevelComponent());
    return window == nullptr || window->isActiveWindow();
}

}  // namespace

// The result starts as opaque black, so that is what the caller gets if the lookup leaves it
// unwritten.
juce::Colour theme_colour(const char* name)
{
    juce::Colour c(0xff000000);
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

// A null symbol or an empty name both fall back to JUCE's default sans serif, so callers can build
// a font without a check.
juce::String system_font_name()
{
    symbol* s = systemfontsym();
    return s && s->name[0] ? kiv::utf8_string(s->name) : juce::Font::getDefaultSansSerifFontName();
}

// Goes clockwise from the top left; JUCE measures arc angles clockwise from twelve o'clock, so the
// first arc runs from nine to twelve. Only that arc starts a new sub-path: the later ones are
// joined to the current point by a straight line, which forms the sides. The corner must not
// exceed half the shorter side, or neighbouring arcs overlap.
void createRoundedPath(juce::Path& path, float x, float y, float width, float height, float corner, bool topLeft,
                       bool topRight, bool bottomLeft, bool bottomRight)
{
    constexpr float pi = juce::MathConstants<float>::pi;
    const float d = 2.0f * corner;
    const float r = x + width, b = y + height;
    if (topLeft)
        path.addArc(x, y, d, d, 1.5f * pi, 2.0f * pi, true);
    else
        path.startNewSubPath(x, y);
    if (topRight)
        path.addArc(r - d, y, d, d, 0.0f, 0.5f * pi);
    else
        path.lineTo(r, y);
    if (bottomRight)
        path.addArc(r - d, b - d, d, d, 0.5f * pi, pi);
    else
        path.lineTo(r, b);
    if (bottomLeft)
        path.addArc(x, b - d, d, d, pi, 1.5f * pi);
    else
        path.lineTo(x, b);
    path.closeSubPath();
}

KivLookAndFeel::KivLookAndFeel()
{
    setColour(juce::PopupMenu::headerTextColourId, juce::Colour(0xff808080));
    // JUCE makes a menu window opaque when this colour is opaque, which would spoil the rounded
    // corners and the 0.95 alpha. The visible fill therefore has its own colour id, read by
    // drawPopupMenuBackground.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0x00000000));
    setColour(popupMenuFillColourId, juce::Colour::fromRGBA(198, 198, 198, 255).withAlpha(0.95f));
}

KivLookAndFeel::~KivLookAndFeel() = default;

juce::Font KivLookAndFeel::getPopupMenuFont()
{
    return juce::Font(system_font_name(), 14.0f, juce::Font::bold);
}

juce::Font KivLookAndFeel::getTooltipFont()
{
    return juce::Font(system_font_name(), 13.0f, juce::Font::plain);
}

juce::Typeface::Ptr KivLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    // The toolkit asks the default look and feel for each typeface it makes, so this is the first
    // look at its font list: that list is set up from the system's fonts first.
    kiv::graphics::init_system_fonts();
    // Generic and desktop-specific names the fonts here lack stand for the default sans serif.
    const juce::String name = font.getTypefaceName();
    // Only the typeface name changes on the copy, so height and style survive. The tab width
    // measurement and the slider text box ask for two of these names.
    if (name == "Sans Serif" || name == "Lucida Grande" || name == "Arial") {
        juce::Font replaced(font);
        replaced.setTypefaceName(juce::Font::getDefaultSansSerifFontName());
        return kiv::graphics::guarded_typeface(juce::LookAndFeel_V1::getTypefaceForFont(replaced));
    }
    return kiv::graphics::guarded_typeface(juce::LookAndFeel_V1::getTypefaceForFont(font));
}

namespace {
bool s_cursor_hidden = false;
}  // namespace

void KivLookAndFeel::setCursorHidden(bool hidden)
{
    // This just stores the flag; the pointer changes when JUCE next calls getMouseCursorFor.
    s_cursor_hidden = hidden;
}

juce::MouseCursor KivLookAndFeel::getMouseCursorFor(juce::Component& c)
{
    return s_cursor_hidden ? juce::MouseCursor(juce::MouseCursor::NoCursor) : juce::LookAndFeel_V1::getMouseCursorFor(c);
}

int KivLookAndFeel::getMenuWindowFlags()
{
    return menuStyle == 2 ? 0x40000000 : 0x40000100;
}

juce::CaretComponent* KivLookAndFeel::createCaretComponent(juce::Component* owner)
{
    // Ownership passes to the caller.
    return new KivCaretComponent(owner);
}

KivCaretComponent::~KivCaretComponent() = default;

void KivCaretComponent::setCaretPosition(const juce::Rectangle<int>& area)
{
    juce::CaretComponent::setCaretPosition(area);
    // Must follow the base call, which sets bounds of its own; in the other order the caret would
    // lose its one pixel width.
    setBounds(area.getX(), area.getY(), 1, area.getHeight());
}

void KivLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    // Highlighting pulls the outline in by half a pixel on its free sides.
    const float d = highlighted ? 0.5f : 0.0f;
    const float inset = 2.5f + d;
    const bool right = button.isConnectedOnRight(), left = button.isConnectedOnLeft();
    // A side joined to another button runs past the edge, so the neighbour's left line serves as
    // the shared border. At a button width of 100 without highlight, the right edge is at 99.5
    // when free and at 100.5, clipped away, when connected.
    const float width = static_cast<float>(button.getWidth()) - 2.0f * d - (right ? 0.0f : 1.0f);
    const float height = static_cast<float>(button.getHeight()) - 2.0f * inset;
    juce::Path outline;
    // The corner stays below half the height: a button 25 high gives an outline of 20 and a corner
    // of 8.6, leaving 2.8 of straight side. Connected sides keep square corners.
    createRoundedPath(outline, 0.5f + d, inset, width, height, 0.43f * height, !left, !right, !left, !right);
    juce::Colour c = theme_colour("kivwindow_posttext");
    if (!button.isEnabled())
        c = c.withAlpha(0.5f);
    else if (!window_is_active(button))
        c = c.withAlpha(0.85f);
    g.setColour(c);
    g.strokePath(outline, juce::PathStrokeType(down ? 2.0f : 1.0f));
}

void KivLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    juce::Colour c = theme_colour("kivwindow_posttext");
    if (highlighted && button.isEnabled())
        c = c.brighter(0.1f);
    // The base class reads the text colour from the button, so it is written there first and
    // replaces any colour the button was given. JUCE reports a colour change only when the value
    // differs, so repainting with the same colour does not cause another repaint.
    button.setColour(juce::TextButton::textColourOffId, c);
    button.setColour(juce::TextButton::textColourOnId, c);
    juce::LookAndFeel_V1::drawButtonText(g, button, highlighted, down);
}

void KivLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float h = static_cast<float>(button.getHeight());
    // Also the font height of the label. A button 16 high gives s = 12 and a box of 13.2; from a
    // height of 20 upwards s stays at 15 and the box at 16.5.
    const float s = std::min(0.75f * h, 15.0f);
    const float t = 1.1f * s;
    drawTickBox(g, button, 4.0f, (h - t) / 2.0f, t, t, button.getToggleState(), button.isEnabled(), highlighted,
                down);
    g.setColour(button.findColour(juce::ToggleButton::textColourId)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.setFont(s);
    // The box starts at 4, so with a box of 13.2 it ends at 17.2 and the label begins at 13 + 10 =
    // 23.
    const auto area = button.getLocalBounds().withTrimmedLeft(juce::roundToInt(t) + 10).withTrimmedRight(2);
    g.drawFittedText(button.getButtonText(), area, juce::Justification::centredLeft, 10);
}

void KivLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool, bool, bool)
{
    // The outline uses this colour in every state, and the enabled flag is ignored: disabling a
    // toggle fades its label but not its box.
    g.setColour(component.findColour(juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle(x, y, w, h, 4.0f, 1.0f);
    if (!ticked)
        return;
    const juce::Path tick = getTickShape(0.75f);
    g.setColour(component.findColour(juce::ToggleButton::tickColourId));
    // The tick is stretched to fill this inner box, 8.5 by 6.5 for a box of 16.5. The clamps keep
    // a very small box from giving a negative size.
    const juce::Rectangle<float> box(x + 4.0f, y + 5.0f, std::max(0.0f, w - 8.0f), std::max(0.0f, h - 10.0f));
    g.fillPath(tick, tick.getTransformToScaleToFit(box, false));
}

void KivLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int, int, bool vertical,
                                   int thumbStart, int thumbSize, bool mouseOver, bool mouseDown)
{
    const bool fades = scrollbarFades();
    // A bar that does not fade draws nothing while the whole range is in view; a fading bar skips
    // this test.
    if (!fades && bar.getRangeLimit().getLength() <= bar.getCurrentRange().getLength())
        return;
    if (thumbSize <= 0)
        return;
    // Margin and thickness suit the widths PatcherLookAndFeel returns: 2 + 7 leaves 2 of 11
    // pixels, and 4 + 8 leaves 3 of 15.
    const float i = fades ? 2.0f : 4.0f, k = fades ? 7.0f : 8.0f;
    // The thumb is drawn 4 pixels short at both ends, so one of size 40 at 10 covers 14 to 46.
    const juce::Rectangle<float> thumb =
        vertical ? juce::Rectangle<float>(static_cast<float>(x) + i, static_cast<float>(thumbStart) + 4.0f, k,
                                          static_cast<float>(thumbSize) - 8.0f)
                 : juce::Rectangle<float>(static_cast<float>(thumbStart) + 4.0f, static_cast<float>(y) + i,
                                          static_cast<float>(thumbSize) - 8.0f, k);
    const bool hot = mouseOver || mouseDown;
    if (fades) {
        g.setColour(theme_colour(hot ? "scrollbar_fading_mouseover" : "scrollbar_fading_nonmouseover"));
        g.fillRoundedRectangle(thumb, 4.0f);
        g.setColour(juce::Colours::white.withAlpha(0.92f));
        g.drawRoundedRectangle(thumb, 4.0f, 0.4f);
    } else {
        g.setColour(theme_colour(hot ? "scrollbar_nonfading_mouseover" : "scrollbar_nonfading_nonmouseover"));
        g.fillRoundedRectangle(thumb, 4.0f);
    }
}

}  // namespace kiv::app
