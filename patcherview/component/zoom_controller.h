// Canvas coordinates (doubles, patcher units) and canvas pixels (integers relative to the
// canvas component): the zoom factor, the world offset and the transform between them, and the
// base of every component placed in canvas coordinates.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

// Pixels stay within this bound, so that sums and differences of pixels, offsets and view
// positions fit an int however far the boxes lie or however high the zoom.
constexpr double kPixelLimit = 1 << 28;

// A transformed coordinate as a pixel: half-way values round up; beyond the bound it stops there.
int to_pixel(double v);

struct ZoomController {
    ZoomController(juce::Component* root, juce::Component* canvas);

    // Scales by the factor and moves every zoomable component under root; a factor that is not
    // positive and finite is ignored.
    void ZoomTo(double factor);
    // Moves every zoomable component when the offset changes.
    void setWorldOffset(juce::Point<int> offset);
    void updateBoundsRecursivelyOnAllChildren(juce::Component* component);

    // Canvas coordinates to canvas pixels and back.
    juce::Point<int> canvasToPixel(double x, double y) const;
    juce::Point<double> pixelToCanvas(double x, double y) const;
    // The transform applied in doubles, without rounding or offset.
    static juce::Point<double> apply(const juce::AffineTransform& t, double x, double y);

    juce::Component* root;
    juce::Component* canvas;
    double zoom = 1.0;
    juce::Point<int> worldOffset;
    juce::AffineTransform transform;
    juce::AffineTransform inverse;
    int animationTime = 0;  // milliseconds; bounds changes of showing components are animated
};

class ZoomableComponent : public juce::Component {
public:
    static const juce::Identifier PROP_ZOOMABLECOMPONENT;

    explicit ZoomableComponent(ZoomController* controller);

    virtual void paint(juce::Graphics&, const juce::AffineTransform&) {}
    virtual void paintOverChildren(juce::Graphics&, const juce::AffineTransform&) {}
    // The component's rectangle in canvas coordinates.
    virtual void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) = 0;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    // The canvas rectangle in pixels of this component's parent.
    juce::Rectangle<int> getComponentBounds();
    void updateComponentBounds();

    ZoomController* getZoomController() const { return zoomController; }
    bool wasPainted() const { return painted; }

protected:
    ZoomController* zoomController;
    bool painted = false;
};

}  // namespace kiv::patcherview
