/*
 * Places a patcher view's component in a host's native window, in two forms that share painting,
 * focus reporting and access to the view. The window object's state is read through pointers, so
 * updateDeviceRects works on the current attribute values. Showing a form stores the view's
 * component in view_, applies scale and rectangles, then tells the view which window it sits in.
 * The child-window form drops view_ when hidden and asks again on the next show, while the
 * embedded form keeps it.
 */
#include "devicewindow/device_components.h"

#include "kiv/attr.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app::device {

ArvoDeviceComponent::ArvoDeviceComponent(const DeviceState& state) : state_(state)
{
    setOpaque(true);
    setBroughtToFrontOnMouseClick(true);
}

void ArvoDeviceComponent::paint(juce::Graphics& g)
{
    // An opaque component must cover its whole area, so the alpha is fixed at 1. Fewer than three
    // colour values fall back to white.
    double rgba[4] = {1.0, 1.0, 1.0, 1.0};
    if (!state_.assoc || object_attr_getdouble_array(state_.assoc, gensym("bgcolor"), 4, rgba) < 3)
        rgba[0] = rgba[1] = rgba[2] = 1.0;
    g.fillAll(juce::Colour::fromFloatRGBA(float(rgba[0]), float(rgba[1]), float(rgba[2]), 1.0f));
}

void ArvoDeviceComponent::focusOfChildComponentChanged(FocusChangeType)
{
    // Asking with true counts focus in any child, so moving between two controls of the view still
    // reports -1.
    if (state_.assoc)
        object_method(state_.assoc, gensym("activate"),
                      reinterpret_cast<void*>(t_atom_long(hasKeyboardFocus(true) ? -1 : 0)));
}

juce::Component* ArvoDeviceComponent::askComponent() const
{
    juce::Component* c = nullptr;
    if (state_.assoc)
        object_method(state_.assoc, gensym("getcomponent"), &c);
    return c;
}

bool ArvoDeviceComponent::applyScale() const
{
    // The zoom is sent even when the rectangles are incomplete. Callers check assoc before
    // calling.
    object_attr_setfloat(state_.assoc, gensym("zoomfactor"), *state_.scalefactor);
    return *state_.rectcount >= 8;
}

void ArvoDeviceComponent::sendEventContext()
{
    object_method(state_.assoc, gensym("seteventcontextparam"), state_.wind);
}

// The child-window form.

void ArvoDeviceWindowComponent::makeVisible(void* hostWindow)
{
    if (!state_.assoc)
        return;
    if (askComponent() && isVisible())
        makeInvisible();
    // Must be set before updateDeviceRects, which adds the host's screen origin to the position.
    host_ = reinterpret_cast<unsigned long>(hostWindow);
    if (juce::Component* view = askComponent()) {
        view->setBounds(0, 0, getWidth(), getHeight());
        // Added hidden, so the view first appears at its final size and offset.
        addChildComponent(view);
        view_ = view;
        updateDeviceRects();
        view->setVisible(true);
    }
    AddAsChildWindow(*this, host_);
    sendEventContext();
}

void ArvoDeviceWindowComponent::makeInvisible()
{
    setVisible(false);
    if (isOnDesktop())
        removeFromDesktop();
    if (view_)
        removeChildComponent(view_);
    view_ = nullptr;
}

void ArvoDeviceWindowComponent::updateDeviceRects()
{
    if (!state_.assoc || !applyScale())
        return;
    // The rectangles are in the host window's coordinates; this window sits on the screen.
    const t_atom_long* r = state_.rects;
    // With device (10, 20, 400, 300), visible part (50, 60, 200, 100) and host origin (1000, 500),
    // the window lands at (1060, 580), sized 200 by 100. The view is put at (-50, -60) in its full
    // 400 by 300, so the window shows just the visible part.
    setBounds(juce::Rectangle<double>(double(r[0] + r[4]), double(r[1] + r[5]), double(r[6]), double(r[7]))
                  .getSmallestIntegerContainer() +
              HostOrigin(host_));
    if (view_)
        view_->setBounds(
            juce::Rectangle<double>(double(-r[4]), double(-r[5]), double(r[2]), double(r[3])).getSmallestIntegerContainer());
}

void ArvoDeviceWindowComponent::setDeviceRects(int a, int b, int c, int d, int, int, int, int)
{
    setBounds(a, b, c, d);
}

void ArvoDeviceWindowComponent::UnselectDevice()
{
    // Focus goes back to the host only when it is held here, so focus elsewhere is not disturbed.
    if (hasKeyboardFocus(true))
        MakeParentKeyWindow(host_);
}

// The embedded form.

void ArvoDeviceViewComponent::makeVisible(void* nativeParent)
{
    // Taken off the desktop first, so a new parent replaces the old one and a null parent simply
    // leaves the view hidden.
    if (isOnDesktop())
        removeFromDesktop();
    if (!nativeParent || !state_.assoc)
        return;
    addToDesktop(0, nativeParent);
    setVisible(true);
    if (!view_) {
        juce::Component* view = askComponent();
        if (!view)
            return;
        view->setBounds(0, 0, getWidth(), getHeight());
        addAndMakeVisible(view);
        view_ = view;
    }
    updateDeviceRects();
    sendEventContext();
}

void ArvoDeviceViewComponent::makeInvisible()
{
    if (isOnDesktop())
        removeFromDesktop();
}

void ArvoDeviceViewComponent::updateDeviceRects()
{
    if (!state_.assoc || !applyScale())
        return;
    // Only the device's width and height count here; the position and the visible part are not
    // used.
    const int width = int(state_.rects[2]);
    const int height = int(state_.rects[3]);
    setSize(width, height);
    if (view_)
        view_->setBounds(0, 0, width, height);
}

void ArvoDeviceViewComponent::setDeviceRects(int, int, int c, int d, int, int, int, int)
{
    setBounds(0, 0, c, d);
}

}  // namespace kiv::app::device
