// The components of a device window: the patcher view's component shown in a host's native
// window, either as a child window over it or embedded into it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/kernel.h"

namespace kiv::app::device {

// What a component reads of its window object.
struct DeviceState {
    object* wind = nullptr;
    object* assoc = nullptr;
    const t_atom_long* rects = nullptr;  // device x, y, width, height; visible x, y, width, height
    const t_atom_long* rectcount = nullptr;
    const double* scalefactor = nullptr;
};

class ArvoDeviceComponent : public juce::Component {
public:
    explicit ArvoDeviceComponent(const DeviceState& state);

    virtual void makeVisible(void* nativeParent) = 0;
    virtual void makeInvisible() = 0;
    virtual void updateDeviceRects() = 0;
    virtual void setDeviceRects(int a, int b, int c, int d, int e, int f, int g, int h) = 0;
    virtual void UnselectDevice() = 0;

    void paint(juce::Graphics& g) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    void forgetAssoc() { state_.assoc = nullptr; }
    juce::Component* patcherViewComponent() const { return view_; }

protected:
    // The patcher view's component, asked of the assoc.
    juce::Component* askComponent() const;
    // Sets the assoc's zoom to the scale; true when all eight device rectangle values are there.
    bool applyScale() const;
    void sendEventContext();

    DeviceState state_;
    juce::Component* view_ = nullptr;
};

class ArvoDeviceWindowComponent : public ArvoDeviceComponent {
public:
    using ArvoDeviceComponent::ArvoDeviceComponent;
    void makeVisible(void* hostWindow) override;
    void makeInvisible() override;
    void updateDeviceRects() override;
    void setDeviceRects(int a, int b, int c, int d, int e, int f, int g, int h) override;
    void UnselectDevice() override;

private:
    unsigned long host_ = 0;  // the native window this one is a child window of
};

class ArvoDeviceViewComponent : public ArvoDeviceComponent {
public:
    using ArvoDeviceComponent::ArvoDeviceComponent;
    void makeVisible(void* nativeParent) override;
    void makeInvisible() override;
    void updateDeviceRects() override;
    void setDeviceRects(int a, int b, int c, int d, int e, int f, int g, int h) override;
    void UnselectDevice() override {}
};

// The component on the desktop, shown, as a child window of the host's native window (kept
// above it), then placed again.
void AddAsChildWindow(juce::Component& component, unsigned long hostWindow);
// Gives the keyboard focus to the host's window.
void MakeParentKeyWindow(unsigned long hostWindow);
// The screen position of the host window's top-left corner; (0, 0) without a host.
juce::Point<int> HostOrigin(unsigned long hostWindow);

}  // namespace kiv::app::device
