#pragma once
// Watching a window object across a modal step (a question, a save panel) during which a patch
// or another window may free it.
#include <juce_gui_basics/juce_gui_basics.h>

typedef struct _jwind t_jwind;

namespace kiv::toolkit::window {

// Set gone when the window object is freed while it lives; watches nest (innermost first).
class FreeWatch {
public:
    explicit FreeWatch(t_jwind* x);
    ~FreeWatch();
    FreeWatch(const FreeWatch&) = delete;
    FreeWatch& operator=(const FreeWatch&) = delete;

    bool gone() const { return x_ == nullptr; }

    // The modal question shown for the window: it is dismissed (answer 3) when the window goes.
    void showing(juce::Component* question) { question_ = question; }

    // Tells every watch of x that it is being freed.
    static void freed(t_jwind* x);

private:
    t_jwind* x_;
    FreeWatch* outer_;
    juce::Component::SafePointer<juce::Component> question_;
};

}  // namespace kiv::toolkit::window
