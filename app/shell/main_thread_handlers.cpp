/*
 * Turns requests into spaced runs on the message thread. triggerEvent records a request and,
 * unless a run is already scheduled or under way, has schedule_locked start a timer or post a
 * message. Either callback ends in run, which calls the subclass's handleEvent. The flags, the
 * interval and the end time of the last run are shared under lock_, which is not held during the
 * job, so other threads can ask for a run meanwhile.
 */
#include "shell/main_thread_handlers.h"

#include <algorithm>
#include <cmath>

#include "appobject/kivapplication.h"
#include "kiv/jfontpanel.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/systimer.h"
#include "messages/msg_debug_hooks.h"

namespace kiv::app {
namespace {

bool debugger_holds()
{
    return kiv::objects::g_msg_debug_intraceloop.load(std::memory_order_acquire) != 0;
}

}  // namespace

MainThreadEventHandler::MainThreadEventHandler(double interval_ms) : interval_(interval_ms) {}

MainThreadEventHandler::~MainThreadEventHandler()
{
    stopTimer();
}

void MainThreadEventHandler::setInterval(double ms)
{
    const juce::ScopedLock hold(lock_);
    interval_ = ms;
}

double MainThreadEventHandler::interval() const
{
    const juce::ScopedLock hold(lock_);
    return interval_;
}

bool MainThreadEventHandler::idle() const
{
    const juce::ScopedLock hold(lock_);
    return !pending_ && !scheduled_ && !running_;
}

void MainThreadEventHandler::schedule_locked()
{
    // With an interval of 2 ms and a last run that ended 0.5 ms ago, the delay is 1.5 and a 1 ms
    // timer starts; 1.2 ms ago leaves 0.8, so a message is posted. A negative difference counts as
    // zero, which keeps the delay within the interval.
    const double since = systimer_gettime() - last_run_;
    const double delay = std::max(0.0, interval_ - std::max(since, 0.0));
    scheduled_ = true;
    if (delay > 1.0)
        startTimer(static_cast<int>(delay));
    else
        postMessage(new juce::Message());
}

void MainThreadEventHandler::triggerEvent()
{
    const juce::ScopedLock hold(lock_);
    if (pending_)
        return;
    pending_ = true;
    // A scheduled or running run serves the request (a running one reschedules when it ends).
    if (scheduled_ || running_)
        return;
    schedule_locked();
}

void MainThreadEventHandler::timerCallback()
{
    stopTimer();
    {
        // The toolkit's timers may fire early (by up to the timer thread's own wait, 100 ms or
        // more): the rest of the interval is waited out first.
        const juce::ScopedLock hold(lock_);
        const double left = interval_ - (systimer_gettime() - last_run_);
        if (left > 1.0) {
            // Rounded up, where schedule_locked truncates, so that this wait covers the rest.
            // scheduled_ stays set, so requests made meanwhile start no second run.
            startTimer(static_cast<int>(std::ceil(left)));
            return;
        }
    }
    run();
}

void MainThreadEventHandler::handleMessage(const juce::Message&)
{
    run();
}

void MainThreadEventHandler::run()
{
    const juce::MessageManager::ScopedEventContext context(juce::EventContextListener::asyncMessage);
    {
        const juce::ScopedLock hold(lock_);
        running_ = true;
        // Cleared before the job: a request made while it runs sets this again, and EndRun then
        // schedules one more run.
        pending_ = false;
        scheduled_ = false;
    }
    struct EndRun {
        MainThreadEventHandler& h;
        ~EndRun()
        {
            const juce::ScopedLock hold(h.lock_);
            h.last_run_ = systimer_gettime();
            h.running_ = false;
            if (h.pending_ && !h.scheduled_)
                h.schedule_locked();
        }
    } end{*this};
    handleEvent();
}

void QueueHandler::handleEvent()
{
    if (!ran_) {
        jmenu_startup();
        fontpanel_refresh();
        ran_ = true;
    }
    if (!debugger_holds())
        sched_dequeue();
}

// Runs per second become milliseconds: a rate of 50 gives 20 ms. The rate is read once, here.
SysqueueHandler::SysqueueHandler() : MainThreadEventHandler(1000.0 / g_kiv_flushrate) {}

void SysqueueHandler::handleEvent()
{
    sysqelem_dequeue();
}

void SchedPollHandler::handleEvent()
{
    if (!__atomic_load_n(&g_kiv_preempt, __ATOMIC_ACQUIRE) && !debugger_holds())
        sched_poll(1);
}

}  // namespace kiv::app
