// A desktop window's component: painted by its owner object, with timed fades.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jdesktopui.h"

namespace kiv::toolkit {

class DesktopUIComponent : public juce::Component, private juce::Timer {
public:
    DesktopUIComponent(object* owner, t_jdesktopui_flags flags);

    void show(bool visible);
    void set_fade_times(long in_ms, long out_ms);
    float opacity() const { return current_opacity; }
    bool is_fading() const { return isTimerRunning(); }
    // Milliseconds until the current fade ends (0 once past).
    juce::uint32 fade_remaining_ms() const;
    t_jgraphics* graphics() const { return paint_context; }
    // The millisecond counter the fades read (the toolkit's by default).
    using Clock = juce::uint32 (*)();
    void set_clock(Clock c) { clock = c; }
    // One step of a running fade: the timer's, every 33 ms.
    void fade_step();

    // What the owner's methods get as the window.
    void* handle = this;

    void paint(juce::Graphics& g) override;
    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void timerCallback() override;
    void send_mouse(const char* selector, const juce::MouseEvent& e);

    object* owner;
    t_jdesktopui_flags flags;
    long fade_in_ms = 0;
    long fade_out_ms = 0;
    float current_opacity = 1.0f;
    bool fading_in = false;
    juce::uint32 fade_end = 0;
    t_jgraphics* paint_context = nullptr;
    Clock clock = &juce::Time::getMillisecondCounter;
};

}  // namespace kiv::toolkit

struct _jdesktopui {
    _jdesktopui(object* owner, t_jdesktopui_flags flags) : component(owner, flags) { component.handle = this; }
    kiv::toolkit::DesktopUIComponent component;
};
