// The six editing listeners every editor installs. What each one shows (assistance, layout
// feedback, probes, cord hover, inlet and outlet highlights) comes with its own feature; here
// they hold what the editor gives them.
#pragma once

#include "assist/assistance_listener.h"
#include "component/patcher_component_listener.h"
#include "kiv/symbol.h"
#include "probes/cord_hover.h"
#include "probes/event_probe.h"
#include "probes/signal_probe.h"

namespace kiv::patcherview {

class PatcherComponent;

// A listener of one editor, with a timer of its own.
class EditorTimerListener : public PatcherComponentListener, public juce::Timer {
public:
    explicit EditorTimerListener(PatcherComponent* owner) : owner_(owner) {}
    void timerCallback() override {}
    PatcherComponent* owner() const { return owner_; }

private:
    PatcherComponent* owner_;
};

class SizingPatcherComponentListener : public EditorTimerListener {
public:
    SizingPatcherComponentListener(PatcherComponent* owner, int hideDelayMs)
        : EditorTimerListener(owner), hideDelay_(hideDelayMs)
    {
    }
    int hideDelay() const { return hideDelay_; }

private:
    int hideDelay_;
};

}  // namespace kiv::patcherview
