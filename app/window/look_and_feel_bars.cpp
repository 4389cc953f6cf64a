// The look and feel of tabs, bars, table headers, toolbars, window borders and slider text boxes.
#include <algorithm>

#include "window/kiv_look_and_feel.h"

namespace kiv::app {

// Paints tabs, the tab bar, toolbars, table headers and the window border, and builds the text box
// of a slider. A tab is drawn in a fixed order: its shape is made, filled and lined, and its text
// comes last because that step may rotate the graphics context and does not restore it. The bar
// background uses the inactive tab's fill and the tabs' line colours, so empty bar space matches
// the tabs beside it. Table header colours set on the header itself win over the theme's.
juce::String system_font_name();

namespace {

bool on_side(const juce::TabBarButton& button)
{
    const auto o = button.getTabbedButtonBar().getOrientation();
    return o == juce::TabbedButtonBar::TabsAtLeft || o == juce::TabbedButtonBar::TabsAtRight;
}

}  // namespace

int KivLookAndFeel::getTabButtonBestWidth(juce::TabBarButton& button, int depth)
{
    const juce::String name = button.getButtonText().trim();
    // Slightly larger than the 12.6 used in drawTabButtonText, which leaves the drawn text some
    // slack.
    const juce::Font font("Lucida Grande", 13.6f, juce::Font::bold);
    const int width = font.getStringWidth(name) + 2 * getTabButtonOverlap(depth) + 30;
    // Names of two or more characters get at least 60 pixels. With an overlap of 0, a text 20 wide
    // gives 50 and is raised to 60, while a single character 10 wide keeps its 40.
    return name.length() >= 2 ? std::max(width, 60) : width;
}

void KivLookAndFeel::createTabButtonShape(juce::TabBarButton& button, juce::Path& path, bool, bool)
{
    path.addRectangle(0.0f, 0.0f, static_cast<float>(button.getWidth()), static_cast<float>(button.getHeight()));
}

void KivLookAndFeel::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool mouseOver, bool mouseDown)
{
    juce::Path shape;
    createTabButtonShape(button, shape, mouseOver, mouseDown);
    fillTabButtonShape(button, g, shape, mouseOver, mouseDown);
    drawTabButtonText(button, g, mouseOver, mouseDown);
}

void KivLookAndFeel::fillTabButtonShape(juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path, bool,
                                        bool)
{
    const bool front = button.isFrontTab();
    g.setColour(theme_colour(front ? "patcher_active_tab" : "patcher_inactive_tab"));
    g.fillPath(path);
    // The lines follow the bounds of the path rather than the button, so they still fit if
    // createTabButtonShape is changed.
    const auto b = path.getBounds();
    g.setColour(theme_colour("patcher_tab_top_line"));
    g.drawLine(b.getX(), b.getY() + 1.0f, b.getRight(), b.getY() + 1.0f, 1.0f);
    // Separates neighbouring tabs that are not in front; it stops 3 pixels short of the top and
    // bottom.
    if (!front)
        g.drawLine(b.getRight(), b.getY() + 3.0f, b.getRight(), b.getBottom() - 3.0f, 1.0f);
    g.setColour(theme_colour("patcher_tab_bottom_line"));
    g.drawLine(b.getX(), b.getBottom() - 1.0f, b.getRight(), b.getBottom() - 1.0f, 1.0f);
}

void KivLookAndFeel::drawTabButtonText(juce::TabBarButton& button, juce::Graphics& g, bool mouseOver, bool mouseDown)
{
    juce::Font font(system_font_name(), 12.6f, juce::Font::bold);
    // False means that focus on a child component does not count.
    font.setUnderline(button.hasKeyboardFocus(false));
    juce::Colour c;
    if (button.isFrontTab()) {
        c = theme_colour("patcher_tab_text_active");
    } else {
        c = theme_colour("patcher_tab_text_inactive");
        // Hovering moves the text away from the tab's own colour: text at least as bright as the
        // tab gets brighter, darker text gets darker, so contrast grows in light and dark themes
        // alike.
        if (mouseOver || mouseDown)
            c = theme_colour("patcher_inactive_tab").getPerceivedBrightness() <= c.getPerceivedBrightness()
                    ? c.brighter(0.37f)
                    : c.darker(0.37f);
    }
    int w = button.getWidth(), h = button.getHeight();
    const auto side = button.getTabbedButtonBar().getOrientation();
    // Turns the text to run along the height. For a button 20 by 80 on the left, the text's origin
    // lands at (0, 80) and it reads upwards; on the right it starts at (20, 0) and reads
    // downwards.
    if (on_side(button)) {
        constexpr float quarter = juce::MathConstants<float>::halfPi;
        g.addTransform(side == juce::TabbedButtonBar::TabsAtLeft
                           ? juce::AffineTransform::rotation(-quarter).translated(0.0f, static_cast<float>(h))
                           : juce::AffineTransform::rotation(quarter).translated(static_cast<float>(w), 0.0f));
        // Comes after the transform, whose shift needs the button's real width and height; the
        // text is then laid out in the turned space, 80 by 20 in that example.
        std::swap(w, h);
    }
    g.setColour(c);
    g.setFont(font);
    // One line is allowed for each full 12 pixels of height: 30 gives two lines, anything below 24
    // gives one.
    g.drawFittedText(button.getButtonText().trim(), 0, 0, w, h, juce::Justification::centred, std::max(1, h / 12));
}

void KivLookAndFeel::paintBarBackground(juce::Graphics& g, int width, int height, bool, bool)
{
    g.fillAll(theme_colour("patcher_inactive_tab"));
    g.setColour(theme_colour("patcher_tab_top_line"));
    g.fillRect(0, 1, width, 1);
    g.setColour(theme_colour("patcher_tab_bottom_line"));
    g.fillRect(0, height - 1, width, 1);
}

void KivLookAndFeel::paintToolbarBackground(juce::Graphics& g, int width, int height, juce::Toolbar&)
{
    paintBarBackground(g, width, height, false, false);
}

juce::Button* KivLookAndFeel::createToolbarMissingItemsButton(juce::Toolbar&)
{
    // JUCE's Toolbar takes ownership and uses the button without testing it, so a placeholder is
    // returned, never null. It refuses keyboard focus so that tabbing does not stop on it.
    auto* b = new DummyButton("DummyToolbarMissingItemsButton");
    b->setWantsKeyboardFocus(false);
    return b;
}

namespace {

// A header given colours of its own (a data view's) is painted in them, else in the theme's.
juce::Colour header_colour(juce::TableHeaderComponent& header, int id, const char* theme)
{
    return header.isColourSpecified(id) ? header.findColour(id) : theme_colour(theme);
}

}  // namespace

void KivLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll(header_colour(header, juce::TableHeaderComponent::backgroundColourId, "toolbar_background_active"));
    // The fallback here is a translucent white instead of a theme colour, which is why
    // header_colour is not used.
    g.setColour(header.isColourSpecified(juce::TableHeaderComponent::outlineColourId)
                    ? header.findColour(juce::TableHeaderComponent::outlineColourId)
                    : juce::Colours::white.withAlpha(0.2f));
    g.fillRect(0, header.getHeight() - 1, header.getWidth(), 1);
    // Counts visible columns only, matching the indices getColumnPosition takes. The dividers stop
    // one pixel above the bottom line, since a translucent colour would show darker or lighter
    // where the two crossed.
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).getRight() - 1, 0, 1, header.getHeight() - 1);
}

void KivLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                           const juce::String& name, int, int width, int height, bool, bool mouseDown,
                                           int flags)
{
    if (mouseDown) {
        const bool own = header.isColourSpecified(juce::TableHeaderComponent::backgroundColourId);
        g.fillAll(own ? header.findColour(juce::TableHeaderComponent::backgroundColourId).darker(0.15f)
                      : theme_colour("toolbar_background_active"));
    }
    float textEnd = static_cast<float>(width - 6);
    const bool forwards = (flags & juce::TableHeaderComponent::sortedForwards) != 0;
    if (forwards || (flags & juce::TableHeaderComponent::sortedBackwards) != 0) {
        const float fh = static_cast<float>(height);
        // The arrow's direction comes from t alone. At height 20, forwards gives t = 8, with the
        // base at y = 12 and the tip at 8, pointing up; backwards gives t = 12 and swaps them,
        // pointing down.
        const float t = (forwards ? 0.4f : 0.6f) * fh, s = 0.3f * fh;
        const float x = textEnd - 1.25f * s;
        juce::Path triangle;
        triangle.addTriangle(x, fh - t, x + s / 2.0f, t, x + s, fh - t);
        g.setColour(theme_colour("toolbar_enabled_on"));
        g.fillPath(triangle);
        // The name now has to end where the arrow begins. With width 100 and height 20, s is 6, so
        // the limit moves from 94 to 86.5 and the text gets 78 pixels from x = 8.
        textEnd = x;
    }
    // Tested after the arrow, so a sorted column without a name still shows its direction.
    if (name.isEmpty())
        return;
    g.setColour(header_colour(header, juce::TableHeaderComponent::textColourId, "kivwindow_posttext"));
    g.setFont(juce::Font(system_font_name(), 14.0f, juce::Font::bold));
    g.drawFittedText(name, 8, 0, static_cast<int>(textEnd) - 8, height, juce::Justification::centredLeft, 1);
}

void KivLookAndFeel::drawResizableWindowBorder(juce::Graphics& g, int width, int height,
                                               const juce::BorderSize<int>& border, juce::ResizableWindow&)
{
    // The top thickness stands for all four sides. A stroke is centred on its line, so the
    // rectangle is inset by half of it: with 4, the line runs at 2 and the stroke covers 0 to 4.
    const float t = static_cast<float>(border.getTop());
    g.setColour(juce::Colour(0xff555555));
    g.drawRoundedRectangle(t / 2.0f, t / 2.0f, static_cast<float>(width) - t, static_cast<float>(height) - t, 15.0f,
                           t);
}

juce::Label* KivLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    auto* label = new juce::Label("n", {});
    label->setJustificationType(juce::Justification::centred);
    // In the bar styles the label lies over the bar itself, so its background is clear.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar ||
                     slider.getSliderStyle() == juce::Slider::LinearBarVertical;
    const juce::Colour text = slider.findColour(juce::Slider::textBoxTextColourId);
    const juce::Colour background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    const juce::Colour outline = slider.findColour(juce::Slider::textBoxOutlineColourId);
    label->setColour(juce::Label::textColourId, text);
    label->setColour(juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
    label->setColour(juce::Label::outlineColourId, outline);
    // The editor colours are set on the label because JUCE copies a label's explicit colours to
    // the text editor it opens.
    label->setColour(juce::TextEditor::textColourId, text);
    // While editing over a bar, the bar still shows faintly through; in other styles the editor is
    // made opaque even if the slider's background colour is not.
    label->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(bar ? 0.7f : 1.0f));
    label->setColour(juce::TextEditor::outlineColourId, outline);
    label->setFont(juce::Font("Arial", 14.0f, juce::Font::plain));
    // The caller takes ownership of the label.
    return label;
}

}  // namespace kiv::app
