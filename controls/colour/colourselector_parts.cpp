// The selector's parts: component sliders, text buttons, the colour space with its hue strip,
// the colour display and the swatch buttons.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kiv/jcolourselector.h"
#include "kiv/jdrag.h"
#include "kiv/symbol.h"
#include "kiv/juce_text.h"

namespace kiv::controls {
namespace {

const juce::Colour kCheckerGrey(221, 221, 221);

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Integers above 255 give 255, below 1 give 0.
double clamp_byte(long v)
{
    return v > 255 ? 255.0 : (v < 1 ? 0.0 : static_cast<double>(v));
}

// Draws each square in grey or white and then `over` on top, so a translucent colour lets the
// pattern through and an opaque one hides it. Squares at the right and bottom edges are cut to
// `area`.
void checkerboard(juce::Graphics& g, juce::Rectangle<int> area, int cell, juce::Colour over)
{
    for (int y = area.getY(), row = 0; y < area.getBottom(); y += cell, ++row)
        for (int x = area.getX(), col = 0; x < area.getRight(); x += cell, ++col) {
            const juce::Rectangle<int> r =
                juce::Rectangle<int>(x, y, cell, cell).getIntersection(area);
            g.setColour(((row + col) % 2) ? juce::Colours::white : kCheckerGrey);
            g.fillRect(r);
            g.setColour(over);
            g.fillRect(r);
        }
}

class ColourSpaceMarker : public juce::Component {
public:
    // Mouse presses go through the marker to the view below. Otherwise a press on the marker would
    // not start a drag there.
    ColourSpaceMarker() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override
    {
        // A dark ring with a light one inside it: at least one of them stands out against light
        // and dark colours alike.
        g.setColour(juce::Colour::greyLevel(0.1f));
        g.drawEllipse(getLocalBounds().toFloat().reduced(1.0f), 1.0f);
        g.setColour(juce::Colour::greyLevel(0.9f));
        g.drawEllipse(getLocalBounds().toFloat().reduced(2.0f), 1.0f);
    }
};

class HueSelectorMarker : public juce::Component {
public:
    HueSelectorMarker() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override
    {
        const float w = static_cast<float>(getWidth());
        const float h = static_cast<float>(getHeight());
        juce::Path p;
        // Two triangles point inwards from the left and right edges. Their tips, at 30% and 70% of
        // the width, mark the row of the current hue and leave the middle of the strip open.
        p.addTriangle(1.0f, 1.0f, w * 0.3f, h * 0.5f, 1.0f, h - 1.0f);
        p.addTriangle(w - 1.0f, 1.0f, w * 0.7f, h * 0.5f, w - 1.0f, h - 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.75f));
        g.fillPath(p);
        g.setColour(juce::Colours::black.withAlpha(0.75f));
        g.strokePath(p, juce::PathStrokeType(1.2f));
    }
};

}  // namespace

juce::Image colour_box_image(juce::Colour c)
{
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    juce::Graphics g(image);
    g.fillAll(c);
    g.setColour(juce::Colours::black);
    g.drawRect(0, 0, 16, 16, 1);
    return image;
}

JColourComponentSlider::JColourComponentSlider(JColourSelector& owner, const juce::String& name)
    : juce::Slider(name), owner_(owner)
{
    // Whole steps from 0 to 255 match the 8-bit channels, so the selector can cast a value to a
    // byte without losing anything.
    setRange(0.0, 255.0, 1.0);
}

// Reads the text in the selector's current format and gives a value from 0 to 255. Text without a
// leading number gives 0, as strtol and strtod do.
double JColourComponentSlider::getValueFromText(const juce::String& text)
{
    const std::string t = text.trim().toStdString();
    switch (owner_.getDisplayMode()) {
    case JColourSelector::mode255:
        return clamp_byte(std::strtol(t.c_str(), nullptr, 10));
    case JColourSelector::modeUnit:
        // Input is limited to 0 to 1 before scaling. "0.5" gives 127.5, which the slider's step of
        // 1 turns into a whole value.
        return std::clamp(std::strtod(t.c_str(), nullptr), 0.0, 1.0) * 255.0;
    case JColourSelector::modeHex:
        // "ff" gives 255. "1ff" is 511 and is limited to 255.
        return clamp_byte(std::strtol(t.c_str(), nullptr, 16));
    default:
        return 0.0;
    }
}

// The counterpart of getValueFromText(). The value 128 reads "128", "0.50" or "80" depending on
// the format. Two decimals are coarser than the 256 steps: 127 also reads "0.50", so typing a
// shown text back in can move the value slightly.
juce::String JColourComponentSlider::getTextFromValue(double value)
{
    char text[32] = "";
    switch (owner_.getDisplayMode()) {
    case JColourSelector::mode255:
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        break;
    case JColourSelector::modeUnit:
        std::snprintf(text, sizeof text, "%.2f", value / 255.0);
        break;
    case JColourSelector::modeHex:
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(static_cast<int>(value)));
        break;
    default:
        break;
    }
    return text;
}

juce::Font ColourTextButton::ColourTextButtonLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return juce::Font(11.0f, juce::Font::bold);
}

// Each button owns its look-and-feel object. setLookAndFeel() keeps only a reference to it, so the
// object has to live as long as the button uses it.
ColourTextButton::ColourTextButton(int id, const juce::String& text)
    : juce::TextButton(text), id_(id), lookAndFeel_(std::make_unique<ColourTextButtonLookAndFeel>())
{
    setLookAndFeel(lookAndFeel_.get());
}

ColourTextButton::~ColourTextButton()
{
    // Detaches the object before the member that owns it is destroyed. The base class destructor
    // runs later and must not find it still attached.
    setLookAndFeel(nullptr);
}

JColourSpaceView::JColourSpaceView(JColourSelector& owner, int gap)
    : owner_(owner), marker_(std::make_unique<ColourSpaceMarker>()), gap_(gap)
{
    addAndMakeVisible(*marker_);
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
}

JColourSpaceView::~JColourSpaceView() = default;

// Saturation grows from left to right and brightness from bottom to top, for the current hue.
// Blocks of 2 by 2 pixels need a quarter of the fills that single pixels would.
void JColourSpaceView::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth() - 2 * gap_);
    const float h = static_cast<float>(getHeight() - 2 * gap_);
    if (w <= 0 || h <= 0)
        return;
    const juce::Rectangle<int> clip = g.getClipBounds().getIntersection(getLocalBounds().reduced(gap_));
    // Rounds the start down to an even coordinate, so a partial repaint hits the same blocks as a
    // full one: a clip starting at 7 starts at 6. The point may then lie just before the gap,
    // which clamp01() turns into 0 or 1.
    for (int y = clip.getY() & ~1; y < clip.getBottom(); y += 2)
        for (int x = clip.getX() & ~1; x < clip.getRight(); x += 2) {
            const float s = clamp01(static_cast<float>(x - gap_) / w);
            const float b = clamp01(1.0f - static_cast<float>(y - gap_) / h);
            g.setColour(juce::Colour(owner_.hue, s, b, 1.0f));
            g.fillRect(x, y, 2, 2);
        }
}

// Places only the marker. It is twice the gap wide, so its centre falls on the pixel that paint()
// gives this colour. With a gap of 7, a width of 214 and saturation 0.5, x is 100 and the centre
// is at 107, which is the gap plus half of 200.
void JColourSpaceView::resized()
{
    const int w = getWidth() - 2 * gap_;
    const int h = getHeight() - 2 * gap_;
    const int x = juce::roundToInt(static_cast<float>(w) * owner_.saturation);
    const int y = juce::roundToInt((1.0f - owner_.brightness) * static_cast<float>(h));
    marker_->setBounds(x, y, 2 * gap_, 2 * gap_);
}

// The picture depends on the hue alone, so it is redrawn only when the hue differs from the one
// last seen here. The marker moves at each call, because saturation or brightness may have
// changed.
void JColourSpaceView::updateIfNeeded()
{
    if (lastHue_ != owner_.hue) {
        lastHue_ = owner_.hue;
        repaint();
    }
    resized();
}

// A press already picks the colour under the mouse, without waiting for a movement.
void JColourSpaceView::mouseDown(const juce::MouseEvent& e)
{
    mouseDrag(e);
}

// Reverses the mapping of paint(). Positions outside the area are limited to its edge, so a drag
// may leave the view and still reach full saturation or black.
void JColourSpaceView::mouseDrag(const juce::MouseEvent& e)
{
    const float s = clamp01(static_cast<float>(e.x - gap_) / static_cast<float>(getWidth() - 2 * gap_));
    const float b = clamp01(1.0f - static_cast<float>(e.y - gap_) / static_cast<float>(getHeight() - 2 * gap_));
    // setHSB() makes no comparison of its own and sends a change message each time, so movements
    // that change nothing are stopped here.
    if (s != owner_.saturation || b != owner_.brightness)
        owner_.setHSB(owner_.hue, s, b);
}

JHueSelectorComp::JHueSelectorComp(JColourSelector& owner, int gap)
    : owner_(owner), marker_(std::make_unique<HueSelectorMarker>()), gap_(gap)
{
    addAndMakeVisible(*marker_);
}

JHueSelectorComp::~JHueSelectorComp() = default;

// One line per pixel row, with the hue running from 0 at the top to 1 at the bottom. Both ends are
// red.
void JHueSelectorComp::paint(juce::Graphics& g)
{
    const float h = static_cast<float>(getHeight() - 2 * gap_);
    if (h <= 0)
        return;
    const juce::Rectangle<int> clip = g.getClipBounds().getIntersection(getLocalBounds().reduced(gap_));
    for (int y = clip.getY(); y < clip.getBottom(); ++y) {
        g.setColour(juce::Colour(clamp01(static_cast<float>(y - gap_) / h), 1.0f, 1.0f, 1.0f));
        g.fillRect(gap_, y, getWidth() - 2 * gap_, 1);
    }
}

// The marker is twice the gap high and starts at the scaled hue, so its centre lies on the row
// that paint() draws in this hue.
void JHueSelectorComp::resized()
{
    const int y = juce::roundToInt(static_cast<float>(getHeight() - 2 * gap_) * owner_.hue);
    marker_->setBounds(0, y, getWidth(), 2 * gap_);
}

void JHueSelectorComp::mouseDown(const juce::MouseEvent& e)
{
    mouseDrag(e);
}

void JHueSelectorComp::mouseDrag(const juce::MouseEvent& e)
{
    const float hue = clamp01(static_cast<float>(e.y - gap_) / static_cast<float>(getHeight() - 2 * gap_));
    // Hands saturation and brightness back unchanged, so turning the hue of a grey or black keeps
    // the marker in the colour space where it is.
    if (hue != owner_.hue)
        owner_.setHSB(hue, owner_.saturation, owner_.brightness);
}

void ColourDisplayComp::paint(juce::Graphics& g)
{
    checkerboard(g, getLocalBounds(), 10, owner_.getCurrentColour());
}

// Lets the user drag the current colour out of the display as a text payload with a small picture
// of it.
void ColourDisplayComp::mouseDrag(const juce::MouseEvent& e)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // This runs for every mouse movement, so a drag already under way must not be started again.
    // Without a container among the parents there is nothing to drag into.
    if (!container || container->isDragAndDropActive())
        return;
    const juce::Colour c = owner_.getCurrentColour();
    const char* payload = jdrag_color_tostring(gensym(""), 0, nullptr, 0, c.getFloatRed(), c.getFloatGreen(),
                                               c.getFloatBlue(), c.getFloatAlpha());
    juce::Image image = colour_box_image(c);
    image.multiplyAllAlphas(0.9f);
    // Keeps the 16-pixel picture under the mouse wherever the display was pressed. A press at (37,
    // 20) gives the offset (-5, -4).
    const juce::Point<int> offset(-e.getMouseDownX() % 16, -e.getMouseDownY() % 16);
    container->startDragging(kiv::utf8_string(payload ? payload : ""), this, juce::ScaledImage(image), true,
                             &offset);
}

SwatchComponent::SwatchComponent(JColourSelector& owner, int index) : owner_(owner), index_(index) {}

void SwatchComponent::paint(juce::Graphics& g)
{
    const juce::Colour c = owner_.getSwatchColour(index_);
    juce::Rectangle<int> area = getLocalBounds();
    // The outline appears only while a press would store into this swatch. The colour is drawn 2
    // pixels further in, so the line stays separate from it.
    if (owner_.isStoreMode() && hover_) {
        g.setColour(juce::Colours::black);
        g.drawRect(area, 1);
        area = area.reduced(2);
    }
    checkerboard(g, area, 6, c);
    if (hover_) {
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        // The number, counted from 1, is drawn in a colour that contrasts with the swatch, so it
        // can be read on light and dark ones.
        g.setColour(c.contrasting(1.0f));
        g.drawSingleLineText(juce::String(index_ + 1), 3, 9);
    }
}

void SwatchComponent::mouseEnter(const juce::MouseEvent&)
{
    hover_ = 1;
    repaint();
}

void SwatchComponent::mouseExit(const juce::MouseEvent&)
{
    hover_ = 0;
    repaint();
}

// Acts on the press, not on the release. The owner decides from its store mode whether this stores
// or picks.
void SwatchComponent::mouseDown(const juce::MouseEvent&)
{
    owner_.swatchPressed(index_);
}

}  // namespace kiv::controls
