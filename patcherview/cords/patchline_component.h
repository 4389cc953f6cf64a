// The view of one cord in one view: paints the cord through its "paint" method, answers hit
// tests against its segments, and shows end handles while selected.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "component/zoom_controller.h"
#include "cords/cord_repaint_area.h"
#include "kiv/jpatchline.h"

namespace kiv::patcherview {

class PatcherComponent;
class PatchlineHandleComponent;
class PatchlineBadgeComponent;
class PatchlineMessageAnimation;

class PatchlineComponent : public ZoomableComponent, public juce::ChangeBroadcaster {
public:
    static const juce::Identifier PROP_PATCHLINECOMPONENT;

    PatchlineComponent(PatcherComponent* owner, object* line);
    ~PatchlineComponent() override;

    bool hitTest(int x, int y) override;
    void resized() override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;

    object* getObject() const { return line; }
    symbol* getType() const;
    bool canSelect() const { return true; }
    void selectionStatusChanged(bool selected);
    // Whether the rectangle (canvas pixels) crosses the cord; the crossed segment through segment.
    bool intersects(juce::Rectangle<int> r, int* segment);
    void setMouseIsOver(bool over);
    void movePatchlineHandleComponentToThisLine(PatchlineHandleComponent* handle);
    const std::vector<std::unique_ptr<PatchlineHandleComponent>>& getHandles() const { return handles; }
    PatcherComponent* getOwner() const { return owner; }
    // The side of the square around the pointer that hits a cord at the zoom.
    static int hitSquare(double zoom);

    bool mouseIsOver = false;

    // Badges, the watchpoint bubble and the message animation.
    // The disc badge while the cord has a watchpoint or is disabled.
    void updateBadge();
    // The channel-count badge of a multichannel cord.
    void showTemporaryBadge();
    void hideTemporaryBadge();
    // A message the cord's watchpoint caught; the debugger stopping at the cord or going on.
    void watchpointGotMessage();
    void updatePulsation();
    std::unique_ptr<PatchlineBadgeComponent> badge;
    std::unique_ptr<PatchlineBadgeComponent> infoBadge;
    juce::Component::SafePointer<juce::Component> watchpointDisplay;
    std::unique_ptr<PatchlineMessageAnimation> messageAnimation;
    // What a change of the cord marks for repainting.
    CordRepaintArea repaintArea;

private:
    PatcherComponent* owner;
    object* line;
    std::vector<std::unique_ptr<PatchlineHandleComponent>> handles;
};

// The topmost shown cord view under the canvas pixel, its segment through segment; null when none.
PatchlineComponent* cord_view_at(PatcherComponent& owner, juce::Point<int> canvasPixel, int* segment);

class PatchlineHandleComponent : public ZoomableComponent {
public:
    PatchlineHandleComponent(PatcherComponent* owner, PatchlineComponent* cordView, int pointIndex);
    ~PatchlineHandleComponent() override;

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    bool hitTest(int x, int y) override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;

    void updateMouseCursor();
    void updatePath();

    PatcherComponent* owner;
    PatchlineComponent* cordView;
    int pointIndex;
    juce::Point<float> centre, p1, p2;
    std::unique_ptr<juce::Path> hitPath;
    juce::Colour outlineColour, fillColour;
    bool mouseOver = false;
    bool mouseIsDown = false;
    juce::Time mouseDownTime;
    double inset = 0;  // d of the last placement
};

}  // namespace kiv::patcherview
