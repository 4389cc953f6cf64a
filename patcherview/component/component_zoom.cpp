// Zooming the editor and its coordinate conversions.
#include <cmath>

#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// Changes the zoom around an anchor in canvas coordinates. With aroundPoint the given point keeps
// its place in the viewport; otherwise the centre of the selected boxes, or the present view
// centre in mapping mode or with nothing selected, is brought to the middle.
void PatcherComponent::ZoomTo(double zoom, bool aroundPoint, juce::Point<double> point)
{
    if (!std::isfinite(zoom) || zoom <= 0)
        return;
    // A zoom close to 1 becomes exactly 1, so 1.004 requested at 1.0 turns into 1.0 and then
    // returns below as no change.
    if (zoom > 0.995 && zoom < 1.005)
        zoom = 1.0;
    if (std::abs(zoomController->zoom - zoom) < 0.001)
        return;

    const auto ref = viewport->getReferencePosition();
    const juce::Point<int> half(static_cast<int>(std::lround(viewport->getMaximumVisibleWidth() / 2.0)),
                                static_cast<int>(std::lround(viewport->getMaximumVisibleHeight() / 2.0)));
    juce::Point<double> anchor = point;
    juce::Point<int> oldPixel;
    if (aroundPoint) {
        // Must be measured before the zoom controller changes, since the conversion depends on the
        // current zoom.
        oldPixel = canvasToViewed(point.x, point.y);
    } else if ((patcherView && patcherView->ismappingenabled) || selectedBoxes.getNumSelected() == 0) {
        anchor = viewedToCanvas(ref + half);
    } else {
        const auto boxes = getSelectedBoxes();
        anchor = boxSpan(&boxes).getCentre();
    }

    zoomController->ZoomTo(zoom);
    viewport->setReferencePosition({0, 0});
    doUpdateBounds(true);

    const auto newPixel = canvasToViewed(anchor.x, anchor.y);
    // If the point moves from pixel 300 to 600 with the reference at 200, the new reference is 200
    // + 300 = 500, and the point stays 100 pixels from it.
    viewport->setReferencePosition(aroundPoint ? ref + (newPixel - oldPixel) : newPixel - half);
    viewport->constrainVisibleArea();
    repaint();
    if (patcherView) {
        touch(patcherView, "zoomfactor");
        object_method(patcherView, gensym("commandupdate"));
    }
}

// A null component means that x and y are already in the content's coordinates.
juce::Point<double> PatcherComponent::componentPositionToCanvas(juce::Component* component, int x, int y) const
{
    juce::Point<int> p(x, y);
    if (component)
        p = contentComponent->getLocalPoint(component, p);
    return viewedToCanvas(p);
}

juce::Point<double> PatcherComponent::worldToCanvas(int x, int y) const
{
    return viewedToCanvas({x, y});
}

juce::Point<double> PatcherComponent::screenToCanvas(int x, int y) const
{
    // A null source makes JUCE read the point as a screen position.
    return viewedToCanvas(boxesLayer->getLocalPoint(nullptr, juce::Point<int>(x, y)));
}

juce::Point<int> PatcherComponent::canvasToScreen(double x, double y) const
{
    return boxesLayer->localPointToGlobal(canvasToViewed(x, y));
}

}  // namespace kiv::patcherview
