/*
 * Shows, hides and fades a JUCE component whose drawing and mouse handling come from an owner
 * object, reached by sending it named messages. A fade is an end time plus a timer: each tick
 * works out the opacity from the time left, then repaints or, at zero, hides the component.
 * Painting applies that opacity before the owner draws. Mouse events go to the owner with the
 * window handle, the modifiers and the position.
 */
#include "desktopui/desktop_component.h"

#include "kiv/jgraphics_juce.h"
#include "kiv/juce_bridges.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

namespace {

// Sets only how smooth a fade looks: the opacity comes from the clock, so a late tick skips ahead
// and doesn't lengthen the fade.
constexpr int kFadeTickMs = 33;

// Whether the owner's class answers the selector itself (a default answer does not count).
bool has_method(object* owner, symbol* selector)
{
    return owner != nullptr && zgetfn(owner, selector) != nullptr;
}

}  // namespace

DesktopUIComponent::DesktopUIComponent(object* owner_, t_jdesktopui_flags flags_) : owner(owner_), flags(flags_)
{
    setOpaque(false);
    setWantsKeyboardFocus(false);
}

void DesktopUIComponent::set_fade_times(long in_ms, long out_ms)
{
    fade_in_ms = in_ms;
    fade_out_ms = out_ms;
}

void DesktopUIComponent::show(bool visible)
{
    const juce::uint32 now = clock();
    if (visible && fade_in_ms > 0) {
        fading_in = true;
        double share = 1.0;
        if (isVisible()) {
            if (current_opacity == 1.0f)
                return;
            repaint();
            // A fade-in that starts part-way takes only the share still missing, so the opacity
            // goes on without a jump: at 0.25 with a 400 ms fade-in, the end is 300 ms away, and a
            // step taken now gives 1 - 300/400 = 0.25.
            if (current_opacity > 0.0f && current_opacity < 1.0f)
                share = 1.0 - current_opacity;
        } else {
            // Zeroed before the component becomes visible, so its first paint doesn't flash at
            // full strength.
            current_opacity = 0.0f;
            setVisible(true);
        }
        fade_end = now + static_cast<juce::uint32>(static_cast<double>(fade_in_ms) * share);
        startTimer(kFadeTickMs);
    } else if (visible) {
        setVisible(true);
    } else if (fade_out_ms > 0) {
        fading_in = false;
        fade_end = now + static_cast<juce::uint32>(fade_out_ms);
        startTimer(kFadeTickMs);
        repaint();
    } else {
        stopTimer();
        setVisible(false);
    }
}

juce::uint32 DesktopUIComponent::fade_remaining_ms() const
{
    const juce::uint32 now = clock();
    // The times are unsigned, so a plain subtraction past the end would wrap to a huge number.
    return fade_end > now ? fade_end - now : 0;
}

void DesktopUIComponent::timerCallback()
{
    fade_step();
}

void DesktopUIComponent::fade_step()
{
    const juce::uint32 now = clock();
    const double duration = static_cast<double>(fading_in ? fade_in_ms : fade_out_ms);
    // A fade whose time was cleared meanwhile is over.
    const double remaining = fade_end > now && duration > 0 ? static_cast<double>(fade_end - now) : 0.0;
    // With 50 ms left of a 200 ms fade-out the share is 0.25, which is the opacity itself; in a
    // fade-in the same share gives 0.75.
    const double share = duration > 0 ? remaining / duration : 0.0;
    const double opacity = fading_in ? 1.0 - share : share;
    current_opacity = static_cast<float>(juce::jlimit(0.0, 1.0, opacity));
    if (current_opacity != 0.0f) {
        repaint();
    } else {
        setVisible(false);
        stopTimer();
    }
    // A finished fade-in has nothing left to do.
    if (fading_in && remaining == 0.0)
        stopTimer();
}

void DesktopUIComponent::paint(juce::Graphics& g)
{
    static symbol* const s_paint = gensym("paint");
    if (!has_method(owner, s_paint))
        return;
    g.setOpacity(current_opacity);
    // Lives only for this call: graphics() hands it out while the owner's paint method runs, and
    // the pointer is cleared once the context is destroyed.
    paint_context = jgraphics_create_internal(g, {}, getWidth(), getHeight());
    object_method(owner, s_paint, handle);
    jgraphics_destroy(paint_context);
    paint_context = nullptr;
}

bool DesktopUIComponent::hitTest(int x, int y)
{
    static symbol* const s_hittest = gensym("hittest");
    if (!has_method(owner, s_hittest))
        return Component::hitTest(x, y);
    double fx = x;
    double fy = y;
    // The owner gets the point by address, and any answer but null counts as a hit.
    return object_method(owner, s_hittest, handle, &fx, &fy) != nullptr;
}

void DesktopUIComponent::send_mouse(const char* selector, const juce::MouseEvent& e)
{
    if (owner == nullptr)
        return;
    double x = e.position.x;
    double y = e.position.y;
    object_method(owner, gensym(selector), handle, reinterpret_cast<void*>(event_modifiers(e)), &x, &y);
}

void DesktopUIComponent::mouseMove(const juce::MouseEvent& e)
{
    send_mouse("mousemove", e);
}
void DesktopUIComponent::mouseEnter(const juce::MouseEvent& e)
{
    send_mouse("mouseenter", e);
}
void DesktopUIComponent::mouseExit(const juce::MouseEvent& e)
{
    send_mouse("mouseleave", e);
}
void DesktopUIComponent::mouseDown(const juce::MouseEvent& e)
{
    send_mouse("mousedown", e);
}
void DesktopUIComponent::mouseDrag(const juce::MouseEvent& e)
{
    send_mouse("mousedrag", e);
}
void DesktopUIComponent::mouseUp(const juce::MouseEvent& e)
{
    send_mouse("mouseup", e);
}
void DesktopUIComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    send_mouse("mousedoubleclick", e);
}

void DesktopUIComponent::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (owner == nullptr)
        return;
    double x = e.position.x;
    double y = e.position.y;
    double dx = wheel.deltaX;
    double dy = wheel.deltaY;
    object_method(owner, gensym("mousewheel"), handle, reinterpret_cast<void*>(event_modifiers(e)), &x, &y, &dx,
                  &dy);
}

}  // namespace kiv::toolkit
