// The event probe: resting on a message cord shows the last message through it, updated with
// each new one while the mouse stays.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "assist/bubble.h"
#include "component/patcher_component_listener.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

class PatcherComponent;
class PatchlineComponent;

class EventProbePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    static constexpr int delayMs = 100;
    static constexpr long room = 10;

    EventProbePatcherComponentListener(PatcherComponent* owner, symbol* classNamespace)
        : owner(owner), classNamespace(classNamespace)
    {
    }
    ~EventProbePatcherComponentListener() override;

    void mouseEnterLine(Component* component) override;
    void mouseExitLine(Component* component) override;
    void mouseEnterLineLocked(Component* component) override { mouseEnterLine(component); }
    void mouseExitLineLocked(Component* component) override { mouseExitLine(component); }
    void freeingLine(Component* component, Component* cordView) override;
    void lineWatchpointGotMessage(Component* component, Component* cordView) override;
    void timerCallback() override;

    // Appends the cord's last message as text ("no data" when it has kept none).
    static void getProbeValues(object* line, juce::String& text);

    MyBubbleMessageComponent* getBubble() const { return bubble.getComponent(); }
    PatchlineComponent* getProbedLine() const { return probedLine; }
    PatcherComponent* getOwner() const { return owner; }
    symbol* getClassNamespace() const { return classNamespace; }

private:
    void post(object* line, const juce::String& text);
    void dropBubble();

    juce::Component::SafePointer<MyBubbleMessageComponent> bubble;
    FadingBubbles fading;
    PatchlineComponent* probedLine = nullptr;
    PatcherComponent* owner;
    symbol* classNamespace;
};

}  // namespace kiv::patcherview
