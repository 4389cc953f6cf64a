// The popper behind popup_new, popup_free and popup_show: a text handed over from any thread,
// shown on the main thread in a bubble beside the object's box.
#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/bubble.h"
#include "kiv/types.h"

namespace kiv::controls {

// A text bubble with a flashing light that stays 1.5 s and fades out over 250 ms.
class PopupComponent : public toolkit::MyBubbleMessageComponent {
public:
    static constexpr int lifetime = 1500, fadeOutTime = 250;
    explicit PopupComponent(juce::Component* box);
    juce::Component* getBoxComponent() const { return box_.getComponent(); }
    bool isLit() const { return indicator && indicator->isLit(); }

private:
    juce::Component::SafePointer<juce::Component> box_;
};

class Popper : private juce::AsyncUpdater {
public:
    Popper() = default;
    ~Popper() override;

    // Any thread.
    void show(object* x, const juce::String& text);
    // Deletes the popper and its bubble; from another thread the main thread does it later.
    void release();
    PopupComponent* getPopup() const { return popup_.getComponent(); }
    // How many times the main thread has taken a text.
    int getUpdateCount() const { return updates_; }

private:
    void handleAsyncUpdate() override;

    juce::CriticalSection lock_;
    object* pendingObject_ = nullptr;
    juce::String pendingText_;
    juce::Component::SafePointer<PopupComponent> popup_;
    bool retired_ = false;
    int updates_ = 0;
};

// The box component of the object's box in the first view of its patcher, or null.
juce::Component* box_component_of(object* x, bool* boxFound);

}  // namespace kiv::controls
