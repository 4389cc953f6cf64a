// Paint, placement and timing of the tinge, the palette target and the screens.
#include "component/patcher_component.h"
#include "overlays/overlays.h"

namespace kiv::patcherview {

TingeComponent::TingeComponent(PatcherComponent& o, const t_rect& r, juce::Colour c)
    : ZoomableComponent(o.getZoomController()), rect(r), colour(c), owner(o)
{
    // Clicks go through to whatever lies beneath.
    setInterceptsMouseClicks(false, false);
}

void TingeComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    x = rect.x, y = rect.y, width = rect.width, height = rect.height;
}

void TingeComponent::paint(juce::Graphics& g, const juce::AffineTransform&)
{
    // The fading alpha replaces the one the colour came with, so only its hue and brightness
    // matter.
    g.setColour(colour.withAlpha(static_cast<float>(alpha)));
    // The radius is 9 canvas units, so at zoom 2 it is 18 pixels and the corners keep their shape.
    g.fillRoundedRectangle(getLocalBounds().toFloat(), static_cast<float>(9 * zoomController->zoom));
}

void TingeComponent::timerCallback()
{
    // The first call ends the initial wait and switches to the short fade interval. A tinge
    // already marked as fading was started at that interval.
    if (!fading) {
        fading = true;
        startTimer(kFadeStepMs);
    }
    repaint();
    // Starting from 0.5, nine calls bring alpha down to 0.05 and the tenth deletes the tinge. The
    // tiny allowance absorbs rounding, which could otherwise add a step.
    if (alpha <= kFadeStep + 1e-9) {
        stopTimer();
        forget_tinge(owner, this);  // deletes this
        return;
    }
    alpha -= kFadeStep;
}

PaletteTargetComponent::PaletteTargetComponent(PatcherComponent& o, int px, int py)
    : ZoomableComponent(o.getZoomController()), x(px), y(py)
{
    setInterceptsMouseClicks(false, false);
}

void PaletteTargetComponent::getBoundsCanvasRelative(double& bx, double& by, double& width, double& height)
{
    bx = x, by = y, width = size, height = size;
}

void PaletteTargetComponent::paint(juce::Graphics& g, const juce::AffineTransform&)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    g.setColour(juce::Colour(0xffff0000).withAlpha(static_cast<float>(alpha)));
    // A stroke 4 wide is centred on its path, so the inset of 2 puts its outer edge right on the
    // component's bounds.
    g.drawRoundedRectangle(2, 2, w - 4, h - 4, 6, 4);
    g.fillRoundedRectangle(static_cast<float>(getWidth() / 2 - 3), static_cast<float>(getHeight() / 2 - 3), 6, 6, 2);
}

void PaletteTargetComponent::timerCallback()
{
    // The turns sit half a step inside the range, so rounding cannot move the ends off 0.3 and 0.8.
    alpha += alphaStep;
    // Alpha climbs from 0.2 to 0.8, turns, falls to 0.3 and turns again. The starting 0.2 is not
    // reached a second time. Five steps each way at 200 ms make a pulse of two seconds.
    if (alpha > 0.75)
        alphaStep = -0.1;
    else if (alpha < 0.35)
        alphaStep = 0.1;
    repaint();
}

PatcherComponentDisableScreen::PatcherComponentDisableScreen(PatcherComponent& o, juce::Colour c)
    : colour(c), owner(o)
{
    setAlwaysOnTop(true);
    setInterceptsMouseClicks(true, true);
    setBounds(owner.getLocalBounds());
    // Listening to the editor is how the screen learns of a new size; the destructor must undo it,
    // or the editor would keep a dangling listener.
    owner.addComponentListener(this);
}

PatcherComponentDisableScreen::~PatcherComponentDisableScreen()
{
    owner.removeComponentListener(this);
}

void PatcherComponentDisableScreen::paint(juce::Graphics& g)
{
    g.fillAll(colour);
}

void PatcherComponentDisableScreen::componentMovedOrResized(juce::Component& c, bool, bool wasResized)
{
    // The screen is a child of the editor, so its origin stays at 0, 0 and a mere move needs
    // nothing.
    if (wasResized)
        setBounds(0, 0, c.getWidth(), c.getHeight());
}

}  // namespace kiv::patcherview
