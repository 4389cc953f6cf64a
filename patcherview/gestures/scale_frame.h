// The frame with eight handles that the scale commands put around boxes: dragging a handle
// scales the boxes (or only their spacing), dragging inside moves them, and mode 2 marks a
// point and moves everything below and to the right of it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "component/zoom_controller.h"
#include "kiv/jtypes.h"

namespace kiv::patcherview {

class MyBubbleMessageComponent;
class PatcherComponent;

class BoxScalingComponent : public ZoomableComponent {
public:
    enum Mode { ScaleModeObjects = 0, ScaleModeSpacing = 1, ScaleModeFromPoint = 2 };
    static constexpr int HandlePositions[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    static constexpr int kInside = 8;
    static constexpr int kNothing = 9;

    // Without boxes, the view's selection; mode 2 marks the last press and selects below it.
    BoxScalingComponent(PatcherComponent& pc, int mode, const std::vector<object*>* boxes, bool addToLayer);
    ~BoxScalingComponent() override;

    int getScaleMode() const { return mode; }
    void selectObjectsBelowAndToTheRight();
    void updateBoxes(const std::vector<object*>& boxes);
    // A box or cord being freed leaves the frame.
    void forget(object* boxOrLine);
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    // The position code (0-7 handles, 8 inside, 9 nothing) of a component pixel.
    int sizingModeForPosition(int px, int py) const;
    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void setAllowMoveSizingMode(bool allow) { allowsMove = allow; }
    void setWantsRectangles(bool show);

    // One drag step from the press, the distance in canvas units (dx, dy) and whether Command
    // and Shift are held; the mouse handlers call it.
    void dragBy(double dx, double dy, bool command, bool shift);
    // The readout's text and its title for the present frame.
    juce::String readoutText() const;
    juce::String readoutTitle(bool command) const;

    const std::vector<object*>& getBoxes() const { return boxes; }
    juce::Rectangle<double> frame;
    juce::Rectangle<double> startFrame;
    double margin = 6.0;
    float handleSize = 6.0f;
    bool dragging = false;
    int handle = kNothing;
    bool useCustomColour = false;
    juce::Colour customColour;
    bool showsHandles = true;
    bool allowsMove = true;

private:
    void initMidpoints();
    void freeMidpoints();
    void scaleStep(double dx, double dy, bool command, bool shift);
    void moveStep(double dx, double dy);
    void beginGesture(const char* name);
    void updateReadout();
    juce::Rectangle<float> handleSquare(int code) const;

    PatcherComponent& patcherComponent;
    int mode;
    std::vector<object*> boxes;
    std::vector<object*> lines;
    std::vector<std::vector<atom>> startMidpoints;
    bool midpointsRead = false;
    bool commandAtReadout = false;
    juce::Component::SafePointer<MyBubbleMessageComponent> bubble;
};

// The scale command of the mode: the same mode again removes the frame; otherwise, with boxes
// selected, a new frame around them replaces any other.
void handle_scale_menu(PatcherComponent& pc, int mode);
BoxScalingComponent* scaling_component(PatcherComponent& pc);
// Tells the frame, if any, that a box or cord is being freed.
void scaling_forget(PatcherComponent& pc, object* boxOrLine);

}  // namespace kiv::patcherview
