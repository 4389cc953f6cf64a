// The six editing listeners every editor installs. What each one shows (assistance, layout
// feedback, probes, cord hover, inlet and outlet highlights) comes with its own feature; here
// they hold what the editor gives them.
#pragma once

#include "component/patcher_component_listener.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

class PatcherComponent;

class AssistancePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    void timerCallback() override {}
};

class SizingPatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    SizingPatcherComponentListener(PatcherComponent* owner, int hideDelayMs) : owner_(owner), hideDelay_(hideDelayMs) {}
    void timerCallback() override {}
    PatcherComponent* owner() const { return owner_; }
    int hideDelay() const { return hideDelay_; }

private:
    PatcherComponent* owner_;
    int hideDelay_;
};

class SignalProbePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    explicit SignalProbePatcherComponentListener(PatcherComponent* owner) : owner_(owner) {}
    void timerCallback() override {}
    PatcherComponent* owner() const { return owner_; }

private:
    PatcherComponent* owner_;
};

class PatchlinePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    explicit PatchlinePatcherComponentListener(PatcherComponent* owner) : owner_(owner) {}
    void timerCallback() override {}
    PatcherComponent* owner() const { return owner_; }

private:
    PatcherComponent* owner_;
};

class BoxIOComponentListener : public PatcherComponentListener {};

class EventProbePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    EventProbePatcherComponentListener(PatcherComponent* owner, symbol* classNamespace)
        : owner_(owner), classNamespace_(classNamespace)
    {
    }
    void timerCallback() override {}
    PatcherComponent* owner() const { return owner_; }
    symbol* classNamespace() const { return classNamespace_; }

private:
    PatcherComponent* owner_;
    symbol* classNamespace_;
};

}  // namespace kiv::patcherview
