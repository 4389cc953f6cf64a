// Child windows of a host's native window on X11: a transient-for hint keeps the child above
// its host, and the host takes the keyboard focus back with XSetInputFocus.
#include "devicewindow/device_components.h"

#include <X11/Xlib.h>

#include "kiv/x11_window.h"

namespace kiv::app::device {
namespace {

// The program's own connection for these calls; window ids are the same on every connection.
Display* display()
{
    static Display* const d = XOpenDisplay(nullptr);
    return d;
}

}  // namespace

void AddAsChildWindow(juce::Component& component, unsigned long hostWindow)
{
    const juce::Rectangle<int> bounds = component.getBounds();
    if (!component.isOnDesktop())
        component.addToDesktop(0);
    component.setVisible(true);
    auto* peer = component.getPeer();
    if (Display* d = display(); d && peer && hostWindow) {
        const auto window = reinterpret_cast<Window>(peer->getNativeHandle());
        kiv_x11_set_transient_for(d, window, static_cast<Window>(hostWindow));
        XRaiseWindow(d, window);
        XFlush(d);
    }
    component.setBounds(bounds);
}

juce::Point<int> HostOrigin(unsigned long hostWindow)
{
    Display* d = display();
    if (!d || !hostWindow)
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, static_cast<Window>(hostWindow), DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return {};
    return {x, y};
}

void MakeParentKeyWindow(unsigned long hostWindow)
{
    Display* d = display();
    if (!d || !hostWindow)
        return;
    XSetInputFocus(d, static_cast<Window>(hostWindow), RevertToParent, CurrentTime);
    XFlush(d);
}

}  // namespace kiv::app::device
