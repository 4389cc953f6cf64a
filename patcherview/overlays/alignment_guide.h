// An alignment guide: a line between two canvas points, drawn over the canvas in the editor's
// tools layer while a snap holds.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "component/zoom_controller.h"

namespace kiv::patcherview {

class PatcherComponent;

class AlignmentGuideComponent : public ZoomableComponent {
public:
    AlignmentGuideComponent(PatcherComponent& owner, double x1, double y1, double x2, double y2);

    juce::Line<double> getLine() const { return line; }
    // The span of the two ends; an extent of 0 or less becomes 1.
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;

private:
    juce::Line<double> line;
};

}  // namespace kiv::patcherview
