// Rate-limited jobs on the main thread that any thread can ask for: a burst of requests costs
// one run, runs are at least one interval apart (end of one to start of the next) and never
// overlap.
#pragma once

#include <juce_events/juce_events.h>

namespace kiv::app {

class MainThreadEventHandler : public juce::Timer, public juce::MessageListener {
public:
    explicit MainThreadEventHandler(double interval_ms);
    ~MainThreadEventHandler() override;
    MainThreadEventHandler(const MainThreadEventHandler&) = delete;
    MainThreadEventHandler& operator=(const MainThreadEventHandler&) = delete;

    // Any thread: asks for a run (a timer when the next run is more than 1 ms away, else a
    // posted message).
    void triggerEvent();
    // Takes effect for the next scheduling.
    void setInterval(double ms);
    double interval() const;
    // No request waits, no run is scheduled or running.
    bool idle() const;

    void timerCallback() override;
    void handleMessage(const juce::Message&) override;

protected:
    // The job, on the main thread.
    virtual void handleEvent() = 0;

private:
    void run();
    void schedule_locked();

    juce::CriticalSection lock_;
    bool pending_ = false;
    bool scheduled_ = false;
    bool running_ = false;
    double interval_;
    double last_run_ = 0;
};

// The deferred queue; on its first run it also installs the menu bar and refreshes the font panel.
class QueueHandler : public MainThreadEventHandler {
public:
    QueueHandler() : MainThreadEventHandler(2) {}

protected:
    void handleEvent() override;

private:
    bool ran_ = false;
};

// The redraw queue, at the kernel's flush rate.
class SysqueueHandler : public MainThreadEventHandler {
public:
    SysqueueHandler();

protected:
    void handleEvent() override;
};

// Polls the scheduler unless it runs in its own thread.
class SchedPollHandler : public MainThreadEventHandler {
public:
    SchedPollHandler() : MainThreadEventHandler(2) {}

protected:
    void handleEvent() override;
};

}  // namespace kiv::app
