/*
 * Draws the mapping overlay and places it in the viewport's overlay layer. enableMapping stores
 * colour and type and shows or hides the component; paint then walks the patcher's boxes, sorts
 * the visible ones into rectangle lists and draws list after list, with the veil over them and the
 * top view's frame last. No box state is kept between paints, so a changed mapping or focus needs
 * only a repaint. add_mapping_overlay has to run before mapping_overlay can find anything, and the
 * lookup relies on the overlay being the layer's first child.
 */
#include "component/mapping_overlay.h"

#include <cmath>

#include "boxview/box_component.h"
#include "component/mapping_mode.h"
#include "component/patcher_component.h"
#include "component/patcher_viewport.h"
#include "kiv/jaccess.h"
#include "kiv/jboxview.h"
#include "kiv/jdevicefile.h"
#include "kiv/params.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// A box whose view shows an embedded patcher, but for the device boxes.
bool holds_embedded_patcher(PatcherComponent& pc, object* box)
{
    object* o = jbox_get_object(box);
    if (!o || object_classname(o) == gensym("kiv~") || object_classname(o) == gensym("aqvd~"))
        return false;
    return jboxview_find_containedview(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(pc.getPatcherView())) !=
           nullptr;
}

// Whether the box shows in the view's current mode.
bool shown(const juce::Component* view)
{
    return view && view->isVisible();
}

}  // namespace

ParameterMappingOverlay::ParameterMappingOverlay(PatcherComponent& o)
    : owner(o), type(gensym("")), colour(juce::Colours::red)
{
    setOpaque(false);
    setVisible(false);
}

void ParameterMappingOverlay::updateVisibility(bool show)
{
    if (show && !isVisible()) {
        juce::Desktop::getInstance().getAnimator().fadeIn(this, kFadeInMilliseconds);
        setVisible(true);
    } else if (!show && isVisible()) {
        // Stops a fade that is still running; false keeps it from jumping to its end state. An
        // alpha left part-way does not matter, since fadeIn starts again from zero.
        juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
        setVisible(false);
    } else {
        repaint();
    }
}

void ParameterMappingOverlay::enableMapping(bool on, symbol* t, juce::Colour c)
{
    // The focus frame and the top view's frame use this colour's alpha unchanged, so it has to be
    // opaque; the other layers set their own.
    colour = c.withAlpha(1.0f);
    type = on && t ? t : gensym("");
    updateVisibility(on);
}

bool ParameterMappingOverlay::isDrawingEnabled()
{
    if (!drawingEnabled)
        drawingEnabled = !owner.getPatcher() || !jpatcher_is_in_kivtilde(owner.getPatcher());
    return *drawingEnabled;
}

void ParameterMappingOverlay::paint(juce::Graphics& g)
{
    if (!isDrawingEnabled())
        return;
    auto* patcher = reinterpret_cast<object*>(owner.getPatcher());
    const double z = owner.getZoomFactor();
    const double margin = BoxComponent::getMargin();
    // The margin around a box in its component, in pixels at the current zoom: a margin of 8 at
    // zoom 1.5 gives m = 12 and v = 6.
    const int m = static_cast<int>(margin * z);
    const int v = static_cast<int>(margin * z * 0.5);
    juce::RectangleList<int> mappable;
    juce::RectangleList<int> candidates;
    juce::RectangleList<int> holders;
    juce::RectangleList<int> markers;
    juce::Rectangle<int> focus;
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        juce::Component* view = owner.getBoxComponent(b);
        if (!shown(view))
            continue;
        const juce::Rectangle<int> bounds = getLocalArea(view, view->getLocalBounds());
        // The inset stops at half the size, so a tiny box shrinks to its centre and not past it:
        // with m = 12, a view 20 wide is inset by 10.
        const juce::Rectangle<int> inner = bounds.reduced(std::min(m, bounds.getWidth() / 2),
                                                          std::min(m, bounds.getHeight() / 2));
        // With 0 the question is whether the box can be mapped as it stands, with 1 whether it
        // could be once made a parameter. Asking in this order puts a box into one list only.
        if (parameter_api_objectismappable(patcher, b, 0)) {
            if (view == owner.learningFocusBox.getComponent()) {
                // The learning box gets a larger clear area so that the veil does not cover its
                // frame. With a margin of 8 at zoom 1 the area grows by 4 pixels, while the frame
                // reaches 2 beyond the box.
                mappable.add(inner.expanded(v));
                focus = inner;
            } else {
                mappable.add(inner);
            }
            // A mark 5 wide placed 6 left of the right edge leaves one pixel free there, as at the
            // top. It does not grow with the zoom.
            if (isBoxMapped(owner, view, type))
                markers.add({inner.getRight() - 6, inner.getY() + 1, kMappedMarkSize, kMappedMarkSize});
        } else if (parameter_api_objectismappable(patcher, b, 1)) {
            candidates.add(inner);
        } else if (holds_embedded_patcher(owner, b)) {
            holders.add(inner);
        }
    }
    const juce::Colour tint = colour.withMultipliedSaturation(1.5f);
    if (!mappable.isEmpty()) {
        g.setColour(tint.withAlpha(0.2f));
        g.fillRectList(mappable);
    }
    if (!candidates.isEmpty()) {
        juce::Path path;
        for (const auto& r : candidates)
            path.addRectangle(r);
        juce::Path solid;
        juce::PathStrokeType(4.0f).createStrokedPath(solid, path);
        g.setColour(tint.withAlpha(0.45f));
        g.fillPath(solid);
        juce::Path dashed;
        const float dash[] = {static_cast<float>(5 * z), static_cast<float>(5 * z)};
        juce::PathStrokeType(4.0f).createDashedStroke(dashed, path, dash, 2);
        g.setColour(tint.withAlpha(0.7f));
        g.fillPath(dashed);
    }
    // The rectangle stays empty when the learning box is hidden or not in this patcher, and no
    // frame is drawn.
    if (focus.getWidth() > 0 && focus.getHeight() > 0) {
        const int e = static_cast<int>(0.25 * margin * z);
        g.setColour(colour.withMultipliedSaturation(0.6f));
        g.drawRect(focus.expanded(e), std::max(1, static_cast<int>(margin * z * 0.5)));
    }
    if (!markers.isEmpty()) {
        g.setColour(colour.darker(0.4f).withAlpha(0.8f));
        g.fillRectList(markers);
    }
    {
        // The veil: everything but mappable boxes and embedded patchers is dimmed.
        juce::Graphics::ScopedSaveState state(g);
        juce::RectangleList<int> clear = mappable;
        // Only the mappable areas are kept 3 pixels off the edge; the holders are added afterwards
        // and may reach it.
        clear.clipTo(getLocalBounds().reduced(3));
        clear.add(holders);
        // Candidates stay dimmed even inside a holder. The 2 pixels are the half of their 4 pixel
        // outline that lies outside the rectangle.
        for (const auto& r : candidates)
            clear.subtract(r.expanded(2));
        // The clear areas are cut out of the clip, so one fill dims the rest. The saved state
        // brings the full clip back for the frame below.
        for (const auto& r : clear)
            g.excludeClipRegion(r);
        g.setColour(juce::Colour(0xfff5f5f5).withAlpha(0.5f));
        g.fillRect(getLocalBounds());
    }
    t_patcherview* pv = owner.getPatcherView();
    if (pv && patcherview_get_topview(reinterpret_cast<object*>(pv)) == reinterpret_cast<object*>(pv)) {
        g.setColour(colour.withMultipliedSaturation(0.5f));
        g.drawRect(getLocalBounds(), 6);
    }
}

void add_mapping_overlay(PatcherViewport& viewport, PatcherComponent& owner)
{
    juce::Component& layer = viewport.getMappingOverlay();
    // The layer itself lets clicks through to the patch; its children, and so a visible overlay,
    // still receive them.
    layer.setInterceptsMouseClicks(false, true);
    auto* overlay = new ParameterMappingOverlay(owner);
    // Adding the child this way leaves it hidden, as its constructor set it, until mapping is
    // enabled.
    layer.addChildComponent(overlay);
    overlay->setBounds(layer.getLocalBounds());
}

ParameterMappingOverlay* mapping_overlay(PatcherViewport& viewport)
{
    juce::Component& layer = viewport.getMappingOverlay();
    return layer.getNumChildComponents() ? dynamic_cast<ParameterMappingOverlay*>(layer.getChildComponent(0)) : nullptr;
}

ParameterMappingOverlay* mapping_overlay(PatcherComponent& pc)
{
    return pc.getViewport() ? mapping_overlay(*pc.getViewport()) : nullptr;
}

}  // namespace kiv::patcherview
