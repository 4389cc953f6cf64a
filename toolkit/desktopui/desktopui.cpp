// Desktop windows and display areas.
#include <cmath>
#include <cstdio>

#include "desktopui/desktop_component.h"
#include "kiv/symbol.h"
#include "screen_coordinate.h"

namespace {

// Converts position and size separately, so the size doesn't depend on where the rectangle lies.
juce::Rectangle<int> rounded(const t_rect& r)
{
    using kiv::toolkit::screen_int;
    return {screen_int(r.x), screen_int(r.y), screen_int(r.width), screen_int(r.height)};
}

// The display holding the point, else the one whose centre is nearest.
const juce::Displays::Display* display_for(juce::Point<int> p)
{
    const juce::Displays::Display* nearest = nullptr;
    double best = 0;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays) {
        if (d.totalArea.contains(p))
            return &d;
        const auto c = d.totalArea.getCentre();
        const double distance = std::hypot(static_cast<double>(c.x) - p.x, static_cast<double>(c.y) - p.y);
        // The null test lets the first display in whatever its distance. On a tie the later one
        // wins: for x = 1500 between displays centred at 500 and 2500 on the same row, both 1000
        // away, the second is taken.
        if (nearest == nullptr || distance <= best) {
            nearest = &d;
            best = distance;
        }
    }
    return nearest;
}

}  // namespace

// The caller owns the result and frees it with jdesktopui_destroy. The window starts hidden, as
// JUCE components do, until jdesktopui_setvisible shows it; without a rectangle its bounds stay
// empty.
t_jdesktopui* jdesktopui_new(object* owner, t_jdesktopui_flags flags, t_rect* rect)
{
    auto* x = new _jdesktopui(owner, flags);
    if (rect != nullptr)
        x->component.setBounds(rounded(*rect));
    // The bounds are set first, so the native window is created in its place rather than moved
    // there.
    x->component.addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    return x;
}

void jdesktopui_destroy(t_jdesktopui* x)
{
    delete x;
}

void jdesktopui_setvisible(t_jdesktopui* x, long way)
{
    if (x != nullptr)
        x->component.show(way != 0);
}

void jdesktopui_setalwaysontop(t_jdesktopui* x, long way)
{
    if (x != nullptr)
        x->component.setAlwaysOnTop(way != 0);
}

void jdesktopui_setrect(t_jdesktopui* x, t_rect* rect)
{
    if (x != nullptr && rect != nullptr)
        x->component.setBounds(rounded(*rect));
}

void jdesktopui_getrect(t_jdesktopui* x, t_rect* rect)
{
    if (rect == nullptr)
        return;
    if (x == nullptr) {
        *rect = t_rect{0, 0, 0, 0};
        return;
    }
    const auto b = x->component.getBounds();
    *rect = t_rect{static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
                   static_cast<double>(b.getHeight())};
}

void jdesktopui_setposition(t_jdesktopui* x, long left, long top)
{
    if (x != nullptr)
        x->component.setTopLeftPosition(static_cast<int>(left), static_cast<int>(top));
}

void jdesktopui_setfadetimes(t_jdesktopui* x, long fade_in_ms, long fade_out_ms)
{
    if (x != nullptr)
        x->component.set_fade_times(fade_in_ms, fade_out_ms);
}

// Non-null only while the owner's paint method is being served; a caller must not keep the
// pointer, since the context is destroyed when painting ends.
t_jgraphics* jdesktopui_get_jgraphics(t_jdesktopui* x)
{
    return x != nullptr ? x->component.graphics() : nullptr;
}

void jdesktopui_redraw(t_jdesktopui* x)
{
    if (x != nullptr)
        x->component.repaint();
}

// Takes the component's own coordinates, with 0, 0 at its top left, unlike jdesktopui_setrect,
// which takes screen ones.
void jdesktopui_redrawrect(t_jdesktopui* x, t_rect* rect)
{
    if (x != nullptr && rect != nullptr)
        x->component.repaint(rounded(*rect));
}

void jmonitor_getdisplayrect_forpoint(long userarea, t_pt pt, t_rect* rect)
{
    if (rect == nullptr)
        return;
    const auto* display = display_for({kiv::toolkit::truncated_int32(pt.x), kiv::toolkit::truncated_int32(pt.y)});
    if (display == nullptr) {
        *rect = t_rect{0, 0, 0, 0};
        return;
    }
    // The display was chosen by its total area, so a point over a taskbar or menu bar still finds
    // its display; userArea then leaves those strips out of the answer.
    const auto a = userarea != 0 ? display->userArea : display->totalArea;
    *rect = t_rect{static_cast<double>(a.getX()), static_cast<double>(a.getY()), static_cast<double>(a.getWidth()),
                   static_cast<double>(a.getHeight())};
}
