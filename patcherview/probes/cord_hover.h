// The hover look of the cord under the mouse in an editing view, and the resize cursor over an
// inner segment that can be dragged.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "component/patcher_component_listener.h"

namespace kiv::patcherview {

class PatcherComponent;
class PatchlineComponent;

class PatchlinePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    explicit PatchlinePatcherComponentListener(PatcherComponent* owner) : owner(owner) {}
    ~PatchlinePatcherComponentListener() override { stopTimer(); }

    void mouseEnterOutletArea(Component*) override { handleMouseExitLine(); }
    void mouseEnterInletArea(Component*) override { handleMouseExitLine(); }
    void mouseEnterBox(Component*) override { handleMouseExitLine(); }
    void mouseEnterLine(Component* component) override;
    void mouseExitLine(Component* component) override;
    void freeingLine(Component* component, Component* cordView) override;
    void timerCallback() override { handleMouseExitLine(); }
    void handleMouseExitLine();

    PatchlineComponent* getHoveredLine() const;
    PatcherComponent* getOwner() const { return owner; }

private:
    PatcherComponent* owner;
    juce::Component::SafePointer<juce::Component> hoveredLine;
};

}  // namespace kiv::patcherview
