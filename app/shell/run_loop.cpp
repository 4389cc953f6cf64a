#include "shell/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "filelookup/filewatcher_internal.h"
#include "kiv/ipcwrapper.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "sched/midi_seam.h"

namespace kiv::app {
namespace {

// Waits while nothing is asked for; a bound, not a poll: every request wakes the loop.
constexpr int kIdleWaitMs = 1000;
// The pause before the next round when a pass asked for another at once, so that a queue that
// keeps asking (a disabled one does) cannot spin.
constexpr int kBusyWaitMs = 1;

// What the kernel and the signal handlers ask for; set from any thread.
std::atomic<bool> s_want_dequeue{false};
std::atomic<bool> s_want_sysdequeue{false};
std::atomic<bool> s_want_poll{false};
std::atomic<bool> s_quit{false};
std::atomic<int> s_signal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free flags");

// Made once and never closed: a trigger may still fire on another thread while a loop goes.
std::atomic<int> s_wake_fd{-1};

int wake_fd()
{
    int fd = s_wake_fd.load(std::memory_order_acquire);
    if (fd >= 0)
        return fd;
    const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (made < 0)
        return -1;
    if (!s_wake_fd.compare_exchange_strong(fd, made, std::memory_order_acq_rel)) {
        ::close(made);
        return fd;
    }
    return made;
}

// Async-signal-safe: one write to the event counter.
void wake()
{
    const int fd = s_wake_fd.load(std::memory_order_acquire);
    if (fd < 0)
        return;
    const int saved = errno;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    errno = saved;
}

void drain()
{
    uint64_t count = 0;
    const int fd = s_wake_fd.load(std::memory_order_acquire);
    while (fd >= 0 && ::read(fd, &count, sizeof count) > 0) {
    }
}

// Waits for a wake or for the toolkit's message loop (its message queue and any other file
// it watches), and runs the toolkit's callbacks of the files that are ready.
void wait_for_wake(int timeout_ms)
{
    std::vector<pollfd> fds{{s_wake_fd.load(std::memory_order_acquire), POLLIN, 0}};
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeout_ms) <= 0)
        return;  // EINTR: a signal, seen by the caller
    for (size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents != 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fds[i].fd);
}

void trigger_dequeue()
{
    s_want_dequeue.store(true, std::memory_order_release);
    wake();
}

void trigger_sysdequeue()
{
    s_want_sysdequeue.store(true, std::memory_order_release);
    wake();
}

void trigger_poll()
{
    s_want_poll.store(true, std::memory_order_release);
    wake();
}

void on_signal(int sig)
{
    s_signal.store(sig, std::memory_order_release);
    wake();
}

struct sigaction s_old_int {};
struct sigaction s_old_term {};

void install_signals()
{
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait ends on the signal
    sigaction(SIGINT, &sa, &s_old_int);
    sigaction(SIGTERM, &sa, &s_old_term);
}

void restore_signals()
{
    sigaction(SIGINT, &s_old_int, nullptr);
    sigaction(SIGTERM, &s_old_term, nullptr);
}

bool ending()
{
    return s_quit.load(std::memory_order_acquire) || s_signal.load(std::memory_order_acquire) != 0;
}

bool passes_wanted()
{
    return s_want_dequeue.load(std::memory_order_acquire) || s_want_sysdequeue.load(std::memory_order_acquire) ||
           s_want_poll.load(std::memory_order_acquire);
}

// One round of whatever was asked for since the last; each handler runs in an event context of
// its own, as a posted message does.
void run_passes()
{
    using Context = juce::MessageManager::ScopedEventContext;
    if (s_want_poll.exchange(false, std::memory_order_acq_rel)) {
        const Context context(juce::EventContextListener::asyncMessage);
        sched_poll(1);
    }
    if (s_want_dequeue.exchange(false, std::memory_order_acq_rel)) {
        const Context context(juce::EventContextListener::asyncMessage);
        sched_dequeue();
    }
    if (s_want_sysdequeue.exchange(false, std::memory_order_acq_rel)) {
        const Context context(juce::EventContextListener::asyncMessage);
        sysqelem_dequeue();
    }
}

// A clock is set that the run waits for: the path cache's settle clocks are not (another
// instance writing in a watched folder, the shared log among them, must not hold a run).
bool clocks_set()
{
    t_scheduler* g = scheduler_getglobal();
    if (!g)
        return false;
    systhread_mutex_lock(g->list_mutex);
    bool set = false;
    for (const t_clock* c = g->first; c && !set; c = c->next)
        set = !kiv::files::clock_is_background_watch(c);
    systhread_mutex_unlock(g->list_mutex);
    return set;
}

}  // namespace

MainLoop::MainLoop()
{
    // The main thread is the toolkit's message thread; its queue is served by the loop.
    juce::MessageManager::getInstance();
    wake_fd();
    s_signal.store(0, std::memory_order_release);
    install_signals();
    sched_set_triggerscheddequeuemethod(trigger_dequeue);
    sysqelem_set_triggersysqelemdequeuemethod(trigger_sysdequeue);
    sched_set_triggerschedpollmethod(trigger_poll);
    // Work queued before the triggers were there.
    s_want_dequeue.store(true, std::memory_order_release);
    s_want_sysdequeue.store(true, std::memory_order_release);
    s_want_poll.store(true, std::memory_order_release);
}

MainLoop::~MainLoop()
{
    sched_set_triggerschedpollmethod(nullptr);
    sysqelem_set_triggersysqelemdequeuemethod(nullptr);
    sched_set_triggerscheddequeuemethod(nullptr);
    restore_signals();
}

LoopEnd MainLoop::run(bool until_idle)
{
    for (;;) {
        if (!ending())
            run_passes();
        if (s_signal.load(std::memory_order_acquire) != 0)
            return LoopEnd::signal;
        if (s_quit.load(std::memory_order_acquire))
            return LoopEnd::quit;
        drain();
        const bool wanted = passes_wanted();
        if (!wanted && until_idle && !clocks_set() && ipc_work_pending() == 0 && sysmidi_haspacket() == 0)
            return LoopEnd::idle;
        wait_for_wake(wanted ? kBusyWaitMs : kIdleWaitMs);
    }
}

void request_quit()
{
    s_quit.store(true, std::memory_order_release);
    wake();
}

void clear_quit_request()
{
    s_quit.store(false, std::memory_order_release);
}

bool quit_requested()
{
    return s_quit.load(std::memory_order_acquire);
}

}  // namespace kiv::app
