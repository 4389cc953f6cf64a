// What a patcher window frame arranges: positioners that keep one component against an
// edge of another, the bar slots below the top toolbar, the drawer and its divider.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kiv::app {

class PatcherFrameComponent;

// Keeps a component against an edge of its reference whenever the reference moves or resizes.
class ComponentPositioner : public juce::ComponentListener {
public:
    enum Kind { leftOf = 0, rightOf = 1, above = 2, below = 3 };

    ComponentPositioner(juce::Component* reference, juce::Component* positioned, int kind, bool keepSize);
    ~ComponentPositioner() override;

    void componentMovedOrResized(juce::Component&, bool, bool) override { updateBounds(); }
    void updateBounds();

    int offset = 0;

private:
    juce::WeakReference<juce::Component> reference_;
    juce::Component* positioned_;
    int kind_;
    bool keepSize_;
};

// One bar slot: between the side toolbars, below its reference, slid up under it while hidden.
class PatcherFrameBarContainerComponent : public juce::Component {
public:
    PatcherFrameBarContainerComponent(PatcherFrameComponent& frame, juce::Component* reference, juce::Component* bar);
    ~PatcherFrameBarContainerComponent() override;

    void setBarComponent(juce::Component* bar);
    juce::Component* getBar() const { return bar_; }
    ComponentPositioner& belowPositioner() { return *below_; }
    void updatePositioners();
    // Shows or hides the slot; true when the state changed (and the slot was placed anew).
    bool slide(bool show, int milliseconds);

    void paint(juce::Graphics& g) override;
    void resized() override;

    bool shown = false;

private:
    PatcherFrameComponent& frame_;
    juce::Component* bar_ = nullptr;
    std::unique_ptr<ComponentPositioner> rightOfLeft_, below_, leftOfRight_;
    juce::Image snapshot_;
};

class DividerComponentListener {
public:
    virtual ~DividerComponentListener() = default;
    virtual void dividerBarDragStart() = 0;
    virtual void dividerBarDragged(int delta) = 0;
    virtual void dividerBarDragStop() = 0;
};

// The strip between the canvas and the drawer; dragging it hands the change to its listener.
class DividerComponent : public juce::Component {
public:
    DividerComponent(juce::Component* target, DividerComponentListener* listener);
    juce::Component* getTarget() const { return target_; }
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    juce::Component* target_;
    DividerComponentListener* listener_;
    int lastX_ = 0;
};

// The side panel at the right of the frame; it shows one content component.
class DrawerComponent : public juce::Component {
public:
    static constexpr int defaultWidth = 300;

    void setContent(juce::Component* content);
    juce::Component* getContent() const { return content_; }
    void resized() override;

    // The width the drawer opens with, kept while it is closed.
    int rememberedWidth = defaultWidth;

private:
    juce::Component::SafePointer<juce::Component> content_;
};

}  // namespace kiv::app
