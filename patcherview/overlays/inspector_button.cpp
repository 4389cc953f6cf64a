// The inspector button beside the box under the mouse.
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "overlays/overlays.h"
#include "assist/clue_text.h"
#include "menus/circle_menu.h"

namespace kiv::patcherview {

// Listens to the box view so that the button can follow it and learn of its deletion. The flag on
// the view is raised here and lowered by the destructor, with a repaint each time.
InspectorButtonComponent::InspectorButtonComponent(PatcherComponent& o, BoxComponent* b)
    : ZoomableComponent(o.getZoomController()), owner(o), box(b)
{
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {}));
    setComponentEffect(&shadow);
    if (box) {
        box->addComponentListener(this);
        box->hasInspectorButton = true;
        box->repaint();
    }
}

InspectorButtonComponent::~InspectorButtonComponent()
{
    // The pointer is null when the box view was deleted first, and then there is nothing to undo.
    if (box) {
        box->removeComponentListener(this);
        box->hasInspectorButton = false;
        box->repaint();
    }
}

void InspectorButtonComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    // Once the box view is gone the button shrinks to nothing.
    if (!box) {
        x = y = width = height = 0;
        return;
    }
    double bx = 0, by = 0, bw = 0, bh = 0;
    box->getBoundsCanvasRelative(bx, by, bw, bh);
    const double m = BoxComponent::getMargin();
    // The box view's rectangle includes the margin: take the box's own.
    bx += m, by += m, bw -= 2 * m, bh -= 2 * m;
    // Dividing by the zoom cancels the scaling: at zoom 2 the button is 9 canvas units, which is
    // 18 pixels again.
    width = height = 18.0 / zoomController->zoom;
    // Here bx is already the box's own left edge. If that were 105 with a margin of 4 at zoom 1, x
    // would be 109 - 14.4 = 94.6 and the centre 103.6, which is 5.4 left of 109.
    x = bx + m - 0.8 * width;
    y = by + bh / 2 - height / 2;
}

void InspectorButtonComponent::paint(juce::Graphics& g, const juce::AffineTransform&)
{
    // Plain pixel sizes work without the transform, because the button has the same pixel size at
    // every zoom.
    PostCircularMenu::paintLogoCircle(g, 2.0f, 14.0f, isMouseOver(true), pressed);
}

void InspectorButtonComponent::mouseEnter(const juce::MouseEvent&)
{
    repaint();
    jclue_writemessage("jpatcher", "inspectorbutton");
}

void InspectorButtonComponent::mouseExit(const juce::MouseEvent&)
{
    repaint();
    jclue_clear();
}

void InspectorButtonComponent::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
    repaint();
    // The menu may free the box, and with it this button.
    juce::Component::SafePointer<InspectorButtonComponent> self(this);
    if (box)
        show_circle_menu_for(owner, box);
    // The menu took the release.
    if (self) {
        // No mouseUp can be counted on after the menu, so the pressed look is cleared here.
        pressed = false;
        repaint();
    }
}

void InspectorButtonComponent::mouseDrag(const juce::MouseEvent& e)
{
    // The pressed look follows the pointer on and off the button, and only a change causes a
    // repaint.
    const bool over = contains(e.getPosition());
    if (over != pressed) {
        pressed = over;
        repaint();
    }
}

void InspectorButtonComponent::mouseUp(const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void InspectorButtonComponent::componentMovedOrResized(juce::Component&, bool, bool)
{
    updateComponentBounds();
}

void InspectorButtonComponent::componentBeingDeleted(juce::Component& c)
{
    c.removeComponentListener(this);
    // Cleared so that neither the destructor nor the bounds reach into the deleted view.
    box = nullptr;
}

}  // namespace kiv::patcherview
