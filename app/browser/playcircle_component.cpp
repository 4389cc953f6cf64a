// The play circle control: its ring, its glyph and its clicks.
#include <cmath>

#include "browser/playcircle.h"
#include "kiv/jcolor.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app::browser {

// Draws the control from two values, playing_ and progress_, and changes them through setters that
// repaint on a real change. A click flips playing_ by itself and then tells the owner, so the
// owner's code finds the new state already in place. The progress comes from outside; nothing here
// advances it.
PlayCircleComponent::PlayCircleComponent(object* owner) : owner_(owner)
{
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
}

void PlayCircleComponent::setProgress(double progress)
{
    if (progress == progress_)
        return;
    progress_ = progress;
    repaint();
}

void PlayCircleComponent::reset()
{
    playing_ = false;
    progress_ = 0;
    repaint();
}

void PlayCircleComponent::setPlaying(bool playing)
{
    if (playing == playing_)
        return;
    playing_ = playing;
    repaint();
}

void PlayCircleComponent::initializePreview()
{
    setPlaying(false);
    setProgress(0);
}

void PlayCircleComponent::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // The 3 pixel stroke reaches 1.5 pixels beyond the path, so the radii shrink to keep it
    // inside. At a width of 22, rx is 9.5 and the centre 11, and the stroke ends right at the
    // edge.
    const float rx = (w - 3) * 0.5f;
    const float ry = (h - 3) * 0.5f;
    const float cx = rx + 1.5f;
    const float cy = ry + 1.5f;
    const juce::PathStrokeType stroke(3.0f);
    juce::Path ring;
    ring.addEllipse(cx - rx, cy - ry, 2 * rx, 2 * ry);
    g.setColour(juce::Colour(160, 160, 160));
    g.strokePath(ring, stroke);
    juce::Colour colour = juce::Colours::black;
    jcolor_getjucecolor(gensym("toolbar_enabled_off"), colour);
    g.setColour(colour);
    // The arc runs clockwise from the top, so 0.25 ends at three o'clock. At 0 and at 1 the whole
    // ring takes the colour.
    if (progress_ > 0 && progress_ < 1) {
        juce::Path arc;
        arc.addCentredArc(cx, cy, rx, ry, 0, 0, static_cast<float>(progress_ * 2 * juce::MathConstants<double>::pi),
                          true);
        g.strokePath(arc, stroke);
    } else {
        g.strokePath(ring, stroke);
    }
    const float gx = w * 0.28f;
    const float gy = h * 0.25f;
    // Kept from going negative in a tiny control: the width term is below zero under about 6.8
    // pixels.
    const float iw = std::max(0.0f, (w - 3) - 2 * gx);
    const float ih = std::max(0.0f, (h - 3) - 2 * gy);
    const float ox = gx + 1.5f;
    const float oy = gy + 1.5f;
    // Two bars of 40% each, with a 20% gap.
    if (playing_) {
        g.fillRect(ox, oy, 0.4f * iw, ih);
        g.fillRect(ox + 0.6f * iw, oy, 0.4f * iw, ih);
        return;
    }
    juce::Path triangle;
    triangle.addTriangle(ox + 0.1f * iw, oy, ox + iw, oy + 0.5f * ih, ox + 0.1f * iw, oy + ih);
    g.fillPath(triangle);
}

void PlayCircleComponent::mouseDown(const juce::MouseEvent&)
{
    pressed_ = true;
    playing_ = !playing_;
    repaint();
    if (!owner_)
        return;
    // Chosen by the state after the flip. The component ID must hold the file name by now, as it
    // is sent along.
    if (playing_)
        object_method(owner_, gensym("resume"), gensym(getComponentID().toRawUTF8()), this);
    else
        object_method(owner_, gensym("pause"));
}

void PlayCircleComponent::mouseUp(const juce::MouseEvent&)
{
    pressed_ = false;
    repaint();
}

}  // namespace kiv::app::browser
