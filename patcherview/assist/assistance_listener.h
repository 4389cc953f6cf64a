// Inlet and outlet feedback of an editing view: the highlight of the port under the mouse, the
// connect hint in the clue window, and after a short delay a bubble with the port's assistance.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

#include "assist/bubble.h"
#include "component/patcher_component_listener.h"

namespace kiv::patcherview {

class PatcherComponent;

// Holds the assistance bubble of one port; deleting it takes the bubble away.
class AssistanceComponent : public juce::Component {
public:
    explicit AssistanceComponent(PatcherComponent* owner) : owner(owner) {}
    ~AssistanceComponent() override;
    void show();
    MyBubbleMessageComponent* getBubble() const { return bubble.getComponent(); }

private:
    PatcherComponent* owner;
    juce::Component::SafePointer<MyBubbleMessageComponent> bubble;
};

class AssistancePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    static constexpr int firstDelayMs = 750;
    static constexpr int repeatDelayMs = 200;
    static constexpr uint32_t outletWindowMs = 1000;
    static constexpr uint32_t inletWindowMs = 2000;

    void mouseEnterOutletArea(Component* component) override;
    void mouseExitOutletArea(Component* component) override;
    void mouseEnterInletArea(Component* component) override;
    void mouseExitInletArea(Component* component) override;
    void mouseConnectBegin(Component* component) override;
    void mouseConnectEnd(Component* component) override;
    ~AssistancePatcherComponentListener() override;
    void timerCallback() override;
    void makeAssistanceComponent(PatcherComponent* component);

    AssistanceComponent* getAssistanceComponent() const { return assistanceComponent.get(); }
    // The delay of the last scheduling, in milliseconds.
    int lastDelay() const { return scheduledDelay; }

private:
    void schedule(Component* component, uint32_t windowMs);
    void writeHint(const char* connectingButtonDown, const char* connectingButtonUp, const char* notConnecting);
    void exitArea();

    std::unique_ptr<AssistanceComponent> assistanceComponent;
    bool connecting = false;
    PatcherComponent* pendingComponent = nullptr;
    const juce::Component* lastBox = nullptr;
    uint32_t lastEnterTime = 0;
    int scheduledDelay = 0;
};

class BoxIOComponentListener : public PatcherComponentListener {
public:
    void mouseEnterOutletArea(Component* component) override;
    void mouseExitOutletArea(Component* component) override;
    void mouseEnterInletArea(Component* component) override;
    void mouseExitInletArea(Component* component) override;
};

// The Command modifier is down now.
bool command_held();

}  // namespace kiv::patcherview
