// The transient components the editor shows over the canvas: tinges that flash a region, the
// pulsing target of the object palette, the inspector button beside a box, and the two screens
// that cover the whole view while it is disabled or its device frozen.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "component/zoom_controller.h"
#include "overlays/cord_deleter.h"
#include "kiv/jgraphics.h"

namespace kiv::patcherview {

class BoxComponent;
class PatcherComponent;

// A rounded rectangle over a canvas region that fades out: the first timer call restarts the
// timer at 100 ms, and each call takes 0.05 from alpha until it is gone.
class TingeComponent : public ZoomableComponent, public juce::Timer {
public:
    static constexpr int kFadeStepMs = 100;
    static constexpr double kFadeStep = 0.05;

    TingeComponent(PatcherComponent& owner, const t_rect& rect, juce::Colour colour);

    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    // One step of the fade; the tinge is deleted by the step that finds alpha at 0.05 or less.
    void timerCallback() override;

    t_rect rect;
    double alpha = 0.5;
    bool fading = false;
    juce::Colour colour;

private:
    PatcherComponent& owner;
};

// The red marker where the object palette will insert; alpha pulses between 0.3 and 0.8.
class PaletteTargetComponent : public ZoomableComponent, public juce::Timer {
public:
    static constexpr int kPeriodMs = 200;

    PaletteTargetComponent(PatcherComponent& owner, int x, int y);

    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void timerCallback() override;

    int size = 20;
    int x, y;
    double alpha = 0.2;
    double alphaStep = 0.1;
};

// The round button left of the box under the mouse that opens the box's circle menu.
class InspectorButtonComponent : public ZoomableComponent, public juce::ComponentListener {
public:
    InspectorButtonComponent(PatcherComponent& owner, BoxComponent* box);
    ~InspectorButtonComponent() override;

    // 18 pixels square at any zoom, its centre 0.3 of its width left of the box's margin line.
    void getBoundsCanvasRelative(double& x, double& y, double& width, double& height) override;
    using ZoomableComponent::paint;
    void paint(juce::Graphics& g, const juce::AffineTransform& transform) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted(juce::Component& c) override;

    BoxComponent* getBox() const { return box; }
    bool pressed = false;

private:
    PatcherComponent& owner;
    BoxComponent* box;
    juce::DropShadowEffect shadow;
};

// A screen over the whole editor that takes every click reaching it; it follows the editor's
// size.
class PatcherComponentDisableScreen : public juce::Component, public juce::ComponentListener {
public:
    PatcherComponentDisableScreen(PatcherComponent& owner, juce::Colour colour);
    ~PatcherComponentDisableScreen() override;

    void paint(juce::Graphics& g) override;
    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;

    juce::Colour colour;

private:
    PatcherComponent& owner;
};

// What an editor holds of its overlays.
struct OverlayState {
    std::unique_ptr<PatcherComponentDisableScreen> disableScreen;
    std::unique_ptr<PatcherComponentDisableScreen> freezeScreen;
    std::vector<std::unique_ptr<TingeComponent>> tingeComponents;  // kept until faded
    std::vector<std::unique_ptr<TingeComponent>> runningTinges;    // on their own timer
    std::unique_ptr<PaletteTargetComponent> paletteTarget;
    std::unique_ptr<PatchlineDeleterComponent> cordDeleter;
};

// The editor's overlay entry points.
void show_disable_screen(PatcherComponent& pc, bool show);
void show_freeze_screen(PatcherComponent& pc, bool show);
// The freeze screen takes the host's "freeze_color" anew.
void recolour_freeze_screen(PatcherComponent& pc);
// A tinge over the canvas rectangle grown by 4; with keep it is returned and stays until
// fade_tinge_and_delete, else it starts fading after 2500 ms (hilite) or 1000 ms and null is
// returned.
TingeComponent* tinge(PatcherComponent& pc, const t_rect& rect, bool hilite, bool scroll, bool animate, bool keep);
// A kept tinge: a negative time deletes it now, else it starts fading. Others are left alone.
void fade_tinge_and_delete(PatcherComponent& pc, TingeComponent* tinge, long time);
// Replaces the palette target with one at the canvas point.
void show_target(PatcherComponent& pc, int x, int y);
void hide_target(PatcherComponent& pc);
// Removes a tinge that finished fading.
void forget_tinge(PatcherComponent& pc, TingeComponent* tinge);

}  // namespace kiv::patcherview
