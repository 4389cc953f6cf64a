#include "shell/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "appobject/kivapplication.h"
#include "filelookup/filewatcher_internal.h"
#include "kiv/ipcwrapper.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "sched/midi_seam.h"

namespace juce {
// The toolkit's loop: input a registered file's owner already read into a buffer of its own
// (the X connection's events in Xlib's queue), which the file no longer shows to a wait.
bool juce_linuxFdHasBufferedInput(int fd);
}  // namespace juce

namespace kiv::app {
namespace {

// Waits while nothing is asked for; a bound, not a poll: every request wakes the loop.
constexpr int kIdleWaitMs = 1000;
// The pause before the next round when a pass asked for another at once, so that a queue that
// keeps asking (a disabled one does) cannot spin.
constexpr int kBusyWaitMs = 1;

// What the signal handlers and quit requests ask for; set from any thread.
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
// it watches), and runs the toolkit's callbacks of the files that are ready. A file with input
// already buffered (X events read during a round trip outside their callback) is ready without
// a wait.
void wait_for_wake(int timeout_ms)
{
    std::vector<pollfd> fds{{s_wake_fd.load(std::memory_order_acquire), POLLIN, 0}};
    std::vector<bool> buffered{false};
    bool any_buffered = false;
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds()) {
        if (fd == fds.front().fd)
            continue;  // the wake, polled first
        fds.push_back({fd, POLLIN, 0});
        buffered.push_back(juce::juce_linuxFdHasBufferedInput(fd));
        any_buffered = any_buffered || buffered.back();
    }
    if (::poll(fds.data(), fds.size(), any_buffered ? 0 : timeout_ms) < 0)
        return;  // EINTR: a signal, seen by the caller
    for (size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents != 0 || buffered[i])
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fds[i].fd);
}

void on_signal(int sig)
{
    s_signal.store(sig, std::memory_order_release);
    wake();
}

// A signal that comes while a modal loop runs (a panel, a dialog, a popup menu) ends that loop,
// and any shown after it, so that the run sees the signal.
void end_modal_loops()
{
    juce::PopupMenu::dismissAllActiveMenus();
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
}

class ModalLoopsEnder : public juce::Timer {
public:
    void timerCallback() override { end_modal_loops(); }
};

std::unique_ptr<ModalLoopsEnder> s_modal_loops_ender;

// The wake as the toolkit's own loops see it: they wait on its registered files only.
void wake_in_toolkit_loop(int)
{
    drain();
    if (s_signal.load(std::memory_order_acquire) == 0)
        return;
    end_modal_loops();
    if (!s_modal_loops_ender) {
        s_modal_loops_ender = std::make_unique<ModalLoopsEnder>();
        s_modal_loops_ender->startTimer(50);
    }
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

// A main-thread handler has a request waiting, a run scheduled or running.
bool passes_wanted()
{
    return !kivapplication_idle();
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
    s_signal.store(0, std::memory_order_release);
    if (const int fd = wake_fd(); fd >= 0)
        juce::LinuxEventLoop::registerFdCallback(fd, &wake_in_toolkit_loop);
    install_signals();
    // A clock due meanwhile is polled at once.
    kivapplication_triggerschedpoll();
}

MainLoop::~MainLoop()
{
    restore_signals();
    s_modal_loops_ender.reset();
    if (const int fd = s_wake_fd.load(std::memory_order_acquire); fd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(fd);
}

LoopEnd MainLoop::run(bool until_idle)
{
    for (;;) {
        if (s_signal.load(std::memory_order_acquire) != 0)
            return LoopEnd::signal;
        if (s_quit.load(std::memory_order_acquire))
            return LoopEnd::quit;
        drain();
        const bool wanted = passes_wanted();
        if (!wanted && until_idle && !clocks_set() && ipc_work_pending() == 0 && sysmidi_haspacket() == 0)
            return LoopEnd::idle;
        // The handlers' posted messages and timers wake the wait through the toolkit's queue.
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
