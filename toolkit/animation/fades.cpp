/*
 * Fades, moves and places components with the toolkit's animator while at least one display
 * exists, and otherwise applies the end state at once.
 */
#include "kiv/fades.h"

namespace kiv::toolkit {

bool can_animate()
{
    return !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

void fade_out(juce::Component& c, int milliseconds)
{
    if (can_animate()) {
        juce::Desktop::getInstance().getAnimator().fadeOut(&c, milliseconds);
        return;
    }
    juce::Desktop::getInstance().getAnimator().cancelAnimation(&c, false);
    c.setVisible(false);
}

void animate(juce::Component& c, juce::Rectangle<int> bounds, float alpha, int milliseconds, bool proxy,
             double start_speed, double end_speed)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (can_animate()) {
        animator.animateComponent(&c, bounds, alpha, milliseconds, proxy, start_speed, end_speed);
        return;
    }
    // A running animation would overwrite the bounds set below; false stops it where it is.
    animator.cancelAnimation(&c, false);
    c.setBounds(bounds);
    c.setAlpha(alpha);
    // A proxy animation hides the real component, so the direct path hides it too.
    if (proxy)
        c.setVisible(false);
}

void place_bubble(juce::BubbleComponent& bubble, juce::Rectangle<int> target, int distance_from_target,
                  int arrow_length)
{
    // Without a display, a target at x 10, width 20 and distance 5 puts the bubble at x 35, with
    // the target's size.
    if (can_animate())
        bubble.setPosition(target, distance_from_target, arrow_length);
    else
        bubble.setBounds(target.translated(target.getWidth() + distance_from_target, 0));
}

}  // namespace kiv::toolkit
