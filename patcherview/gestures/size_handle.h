// The sizing handles of a selected box: small squares on its corners and edges, in the
// editor's hide-when-dragging layer, that follow the box view and hand their presses, drags and
// releases to the editor as a press on the box's sizing zone.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "component/zoom_controller.h"

namespace kiv::patcherview {

class BoxComponent;
class PatcherComponent;

class BoxSizingComponent : public ZoomableComponent, public juce::ComponentListener {
public:
    // cursorMode: the edges the handle moves; placement: where on the box it sits (both
    // SizingMode values).
    BoxSizingComponent(BoxComponent* boxComponent, int cursorMode, int placement);
    ~BoxSizingComponent() override;

    BoxComponent* getBoxComponent() const { return boxComponent; }
    int getCursorMode() const { return cursorMode; }
    int getPlacement() const { return placement; }

    // The handle's square in canvas coordinates for a box view and a placement.
    static void getBoundsCanvasRelativeForBox(BoxComponent* box, int placement, double& x, double& y, double& width,
                                              double& height);
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    // The side of the painted square, in canvas units.
    static double squareSide(double zoom);

    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    juce::Component::SafePointer<BoxComponent> boxComponent;
    int cursorMode;
    int placement;
};

void create_box_sizing_component(BoxComponent* box, int mode, int placement);
// Deletes the handles of the box view, and those whose box view is gone.
void free_box_sizing_components(PatcherComponent& pc, BoxComponent* box);
// Makes the box view's handles match its list of sizing handles (none when it has none).
void update_box_sizing_components(BoxComponent* box);

}  // namespace kiv::patcherview
