// The signal probe: over an audio cord, a bubble at the mouse in which the visualizer provider
// draws the channels of the signal, sixteen at a time, with keys to page and to switch
// visualizers. Other cords get a plain probe without a bubble.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "assist/bubble.h"
#include "component/patcher_component_listener.h"

namespace kiv::patcherview {

class PatcherComponent;
class PatchlineComponent;

class SignalBubbleComponent : public MyBubbleContentComponent, public juce::KeyListener {
public:
    static constexpr int maxChannelsPerPage = 16;

    SignalBubbleComponent();
    ~SignalBubbleComponent() override;

    bool keyPressed(const juce::KeyPress& key) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component*) override { return keyPressed(key); }
    void getBubbleContentSize(int& width, int& height) override;
    void paintBubbleContent(juce::Graphics& g, int width, int height) override;

    // The text lines below the channel rows: the paging line, the hint, the name line.
    juce::StringArray textLines();
    // Channels shown on the current page.
    int shownChannels() const;
    // Tells the provider what is shown.
    void activate() const;
    void setChannels(int count);

    int contentWidth = 100;
    int lineHeight = 0;
    int channelsPerPage = 1;
    int channelCount = 1;
    int firstChannel = 0;
    juce::Font font;
    int visualizerCount = 0;

    // The visualizer in use, shared by all bubbles; -1 until the first bubble loads it.
    static inline int m_visualizer = -1;

private:
    juce::String visualizerName(int index) const;
    void storeVisualizer() const;
};

class SignalProbePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    static constexpr int repaintMs = 100;

    explicit SignalProbePatcherComponentListener(PatcherComponent* owner) : owner(owner) {}
    ~SignalProbePatcherComponentListener() override;

    void mouseEnterLine(Component* component) override;
    void mouseExitLine(Component* component) override;
    void mouseEnterLineLocked(Component* component) override { mouseEnterLine(component); }
    void mouseExitLineLocked(Component* component) override { mouseExitLine(component); }
    void freeingLine(Component* component, Component* cordView) override;
    void timerCallback() override;

    SignalBubbleComponent* getBubble() const { return bubble.get(); }
    PatcherComponent* getOwner() const { return owner; }
    PatchlineComponent* getProbedLine() const { return probedLine; }

private:
    void lockedChannelBadge();
    void dropBubble();

    std::unique_ptr<SignalBubbleComponent> bubble;
    FadingBubbles fading;
    PatchlineComponent* probedLine = nullptr;
    PatcherComponent* owner;
    juce::Component::SafePointer<juce::Component> keyTarget;
};

}  // namespace kiv::patcherview
