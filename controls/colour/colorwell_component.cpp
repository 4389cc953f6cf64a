// The colour well's component in a patcher view: paints the swatch (a disc, or an icon
// recoloured with the colour), drags the box out and asks the box for its popup.
#include <cstdio>

#include "colour/colorwell_internal.h"
#include "kiv/attr.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jrgba_juce.h"
#include "kiv/jstylefill.h"
#include "kiv/jsvg_juce.h"
#include "kiv/juce_text.h"

namespace kiv::controls::colour {
namespace {

// A press that makes the popup close is followed by a release on the well, which would open it
// again. If the popup closed at 1000 ms and the release comes at 1200 ms, the 200 ms between them
// are too few.
constexpr double kReopenGuardMs = 500;

symbol* sym(const char* s)
{
    return gensym(s);
}

// Lays the colour over an opaque grey whose three channels are all bottom: 0 gives black, 1 gives
// white.
t_jrgba over(const t_jrgba& c, double bottom)
{
    const t_jrgba b{bottom, bottom, bottom, 1};
    t_jrgba r{};
    jgraphics_jrgba_overlay(&r, &b, &c);
    return r;
}

// The toolkit draws a gradient whose ends are less than a pixel apart in one colour; the same
// gradient with its ends moved out to the shape's extent, and its colours held up to the old
// ends, draws the sharp edge it describes.
juce::ColourGradient spread(const juce::ColourGradient& g, const juce::Rectangle<float>& bounds)
{
    const juce::Point<float> p1 = g.point1, p2 = g.point2;
    const float distance = p1.getDistanceFrom(p2);
    // Leaves alone what needs no help: radial gradients, those 4 pixels or longer and those with a
    // single colour. The test for zero distance also protects the division below.
    if (g.isRadial || distance <= 0 || distance >= 4 || g.getNumColours() < 2)
        return g;
    const juce::Point<float> direction = (p2 - p1) / distance;
    // Longer than the shape's larger side, so the new ends lie outside it on both sides of the
    // middle.
    const float reach = juce::jmax(bounds.getWidth(), bounds.getHeight()) + distance;
    const juce::Point<float> mid = (p1 + p2) * 0.5f;
    const juce::Point<float> a = mid - direction * reach, b = mid + direction * reach;
    juce::ColourGradient wide(g.getColour(0), a.x, a.y, g.getColour(g.getNumColours() - 1), b.x, b.y, false);
    for (int i = 0; i < g.getNumColours(); ++i) {
        // Puts each stop back at its old place on the longer line. For a 20 by 20 shape and ends
        // 0.4 apart, reach is 20.4, and the stops at 0 and 1 land at 20.2 / 40.8 = 0.495 and 20.6
        // / 40.8 = 0.505.
        const double along = (reach - distance * 0.5 + distance * g.getColourPosition(i)) / (2.0 * reach);
        wide.addColour(along, g.getColour(i));
    }
    return wide;
}

// Returns true only if it replaced the fill, so the caller leaves other shapes untouched. Only
// exact opaque black and white count; gradients and other colours keep their look.
bool recolour(juce::FillType& fill, const juce::Rectangle<float>& bounds, t_dictionary* black, juce::Colour white)
{
    if (!fill.isColour())
        return false;
    if (fill.colour == juce::Colours::black) {
        jgraphics_filltype_from_dictionary(black, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                           fill);
        if (fill.isGradient())
            fill.setGradient(spread(*fill.gradient, bounds));
        // Returning here keeps a black that has just become white from being taken for the icon's
        // own white below.
        return true;
    }
    if (fill.colour == juce::Colours::white) {
        fill = juce::FillType(white);
        return true;
    }
    return false;
}

// Changes the drawable in place and descends through its children, since a drawable's parts are
// child components. Fill and stroke are handled separately but use the same bounds.
void remap_component(juce::Component& c, t_dictionary* black, juce::Colour white)
{
    if (auto* shape = dynamic_cast<juce::DrawableShape*>(&c)) {
        const auto bounds = shape->getDrawableBounds();
        juce::FillType fill = shape->getFill();
        if (recolour(fill, bounds, black, white))
            shape->setFill(fill);
        juce::FillType stroke = shape->getStrokeFill();
        if (recolour(stroke, bounds, black, white))
            shape->setStrokeFill(stroke);
    }
    for (juce::Component* child : c.getChildren())
        remap_component(*child, black, white);
}

t_dictionary* solid(const t_jrgba& c)
{
    return dictionary_sprintf("@type color @color %f %f %f %f", c.red, c.green, c.blue, c.alpha);
}

}  // namespace

std::unique_ptr<juce::Drawable> colorwell_remap(const juce::Drawable* source, t_dictionary* black, juce::Colour white)
{
    if (!source)
        return nullptr;
    // Works on a copy because the loaded icon is kept and recoloured afresh at every paint;
    // changing it would leave no black or white to find next time. Without a dictionary the copy
    // comes back as it is, its white included.
    std::unique_ptr<juce::Drawable> copy = source->createCopy();
    if (copy && black)
        remap_component(*copy, black, white);
    return copy;
}

t_dictionary* colorwell_blackfill(const t_jrgba& colour, const t_fillspec& fill, bool isfill)
{
    // Tested before isfill, so a translucent colour shows the split even when the well holds a
    // gradient.
    if (colour.alpha < 1) {
        const t_jrgba b = over(colour, 0), w = over(colour, 1);
        // The two points are 2% of the shape apart: on a 20 pixel shape that is 0.4 pixels, short
        // enough for spread to turn it into a sharp edge.
        return dictionary_sprintf("@type gradient @color1 %.2f %.2f %.2f 1. @color2 %.2f %.2f %.2f 1. @angle 270 "
                                  "@proportion 0.5 @pt1 0.5 0.49 @pt2 0.5 0.51",
                                  b.red, b.green, b.blue, w.red, w.green, w.blue);
    }
    if (!isfill)
        return solid(colour);
    t_dictionary* d = dictionary_new();
    fillspec_setdictionary(&fill, d);
    return d;
}

// The owner must not be null here. Icon and background are read once, so a later change of either
// needs a new component, while paint reads colour and enable from the box each time.
ColorWellComponent::ColorWellComponent(t_colorwell* owner) : owner_(owner)
{
    loadPreview();
    background_ = kiv::graphics::to_juce_colour(owner_->bgcolor);
    fill_ = owner_->fill;
}

ColorWellComponent::~ColorWellComponent()
{
    // Another view's component may have taken the field since; only a pointer to this one is
    // cleared.
    if (owner_ && owner_->component == this)
        owner_->component = nullptr;
}

void ColorWellComponent::loadPreview()
{
    // Without a name, or if the icon can't be loaded, preview_ stays null and paint draws the
    // disc. A preview called "wheel" is looked up as "cp_wheel.svg".
    if (!owner_->preview || !owner_->preview->name[0])
        return;
    char name[512];
    std::snprintf(name, sizeof name, "cp_%s.svg", owner_->preview->name);
    std::shared_ptr<juce::Drawable> found;
    jsvg_load_drawable(sym(name), &found);
    if (found)
        preview_ = std::move(found);
}

void ColorWellComponent::setPopupShowing(bool showing, bool repaintNow)
{
    if (popup_showing_ == showing)
        return;
    popup_showing_ = showing;
    if (repaintNow)
        repaint();
}

// Keeps its own copy, so the box can show a fill that it has not stored.
void ColorWellComponent::setFill(const t_fillspec& fill)
{
    fill_ = fill;
    repaint();
}

void ColorWellComponent::paint(juce::Graphics& g)
{
    if (!owner_)
        return;
    // Leaves 3 pixels at the top and bottom, and the height sets both sides: a well 24 high gets
    // an 18 by 18 swatch.
    const auto size = static_cast<float>(getHeight() - 6);
    t_jrgba colour = owner_->fill.color;
    t_jrgba c = colour;
    if (!owner_->enable)
        jcolor_getcolor(sym("toolbar_disabled_inactive"), &c, nullptr);
    juce::Colour shown = kiv::graphics::to_juce_colour(c);
    // Darkens only if the press began in the left 67% of the well: at a width of 60 that is up to
    // x 40.
    if (isMouseButtonDown() && mouse_down_x_ <= 0.67 * getWidth())
        shown = shown.darker(0.5f);
    if (!preview_) {
        if (owner_->isfillattr) {
            juce::FillType fill;
            jgraphics_filltype_from_fillspec(&fill_, 0, 0, size, size, fill);
            g.setFillType(fill);
        } else {
            g.setColour(shown);
        }
        g.fillEllipse(3, 3, size, size);
        return;
    }
    if (popup_showing_) {
        g.setColour(background_.darker(0.4f));
        g.fillRect(0, 0, getHeight(), getHeight());
    }
    const t_jrgba painted = kiv::graphics::from_juce_colour(shown);
    // A translucent colour is passed with its alpha so that the split can be built; an opaque one
    // is passed as shown, with its disabled or pressed look.
    t_dictionary* black = colorwell_blackfill(colour.alpha < 1 ? colour : painted, fill_, owner_->isfillattr != 0);
    std::unique_ptr<juce::Drawable> copy = colorwell_remap(preview_.get(), black, background_.contrasting(0.6f));
    object_free(black);
    if (copy)
        copy->drawWithin(g, juce::Rectangle<float>(3, 3, size, size), juce::RectanglePlacement(36), 1.0f);
}

void ColorWellComponent::mouseEnter(const juce::MouseEvent&)
{
    if (!owner_)
        return;
    object_method(owner_, sym("showcaption"));
    repaint();
}

void ColorWellComponent::mouseExit(const juce::MouseEvent&)
{
    if (!owner_)
        return;
    object_method(owner_, sym("hidecaption"));
    repaint();
}

void ColorWellComponent::mouseDown(const juce::MouseEvent& e)
{
    // Kept for paint, which uses it to decide on the pressed look.
    mouse_down_x_ = e.x;
    if (!owner_)
        return;
    object_method(owner_, sym("hidecaption"));
    repaint();
}

// An empty text means there is nothing to drag, and mouseDrag then starts no drag.
juce::String ColorWellComponent::dragDescription() const
{
    if (!owner_ || !owner_->draggable)
        return {};
    t_jdrag* drag = jdrag_new();
    jdrag_addsource(drag, &owner_->b.b_ob, nullptr);
    return kiv::utf8_string(jdrag_tostring(drag));
}

juce::Image ColorWellComponent::dragImage()
{
    // At least 1, since an image needs a size even when the well has no height yet.
    const int side = juce::jmax(1, getHeight());
    juce::Image image(juce::Image::ARGB, side, side, true);
    {
        // The inner block ends the drawing context before the alpha of the finished pixels is
        // changed.
        juce::Graphics g(image);
        g.fillAll(juce::Colour::fromRGB(83, 88, 95));
        paintEntireComponent(g, false);
    }
    image.multiplyAllAlphas(0.9f);
    return image;
}

void ColorWellComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (!e.mouseWasDraggedSinceMouseDown())
        return;
    const juce::String description = dragDescription();
    if (description.isEmpty())
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // Drag events keep coming while the mouse moves, so a drag already under way must not be
    // started again.
    if (!container || container->getCurrentDragDescription().toString().isNotEmpty())
        return;
    if (isMouseOver())
        repaint();
    const juce::Point<int> offset(0, 0);
    container->startDragging(description, this, juce::ScaledImage(dragImage()), true, &offset);
}

void ColorWellComponent::mouseUp(const juce::MouseEvent& e)
{
    repaint();
    // A press that turned into a drag must not open the popup when the button is released.
    if (!e.mouseWasDraggedSinceMouseDown())
        showColorPopup();
}

void ColorWellComponent::showColorPopup()
{
    if (!owner_)
        return;
    object_method(owner_, sym("hidecaption"));
    // The box's "showpopup" is itself a toggle, so a click with the popup still open closes it.
    if (colorwell_now() - owner_->popupclosetime > kReopenGuardMs)
        object_method(owner_, sym("showpopup"));
}

}  // namespace kiv::controls::colour
