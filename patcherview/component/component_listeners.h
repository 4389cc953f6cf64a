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

class SignalProbePatcherComponentListener : public EditorTimerListener {
public:
    using EditorTimerListener::EditorTimerListener;
};

class PatchlinePatcherComponentListener : public EditorTimerListener {
public:
    using EditorTimerListener::EditorTimerListener;
};

class BoxIOComponentListener : public PatcherComponentListener {};

class EventProbePatcherComponentListener : public EditorTimerListener {
public:
    EventProbePatcherComponentListener(PatcherComponent* owner, symbol* classNamespace)
        : EditorTimerListener(owner), classNamespace_(classNamespace)
    {
    }
    symbol* classNamespace() const { return classNamespace_; }

private:
    symbol* classNamespace_;
};

}  // namespace kiv::patcherview
