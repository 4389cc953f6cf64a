// The change-notification thread over inotify.
#include "platform/change_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

namespace kiv::platform {
namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                           IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Watches of one folder share a descriptor, since inotify returns the same number when a folder is
// added twice. It becomes -1 once the system has dropped the folder.
struct Watch {
    int wd;
    ChangeFn fn;
    void* target;
};

class ChangeThread {
public:
    ~ChangeThread() { shutdown(); }

    long add(const char* folder, ChangeFn fn, void* target)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!start_locked())
            return -1;
        const int wd = ::inotify_add_watch(fd_, folder, kMask);
        if (wd < 0)
            return -1;
        // Numbers are not reused, even after a shutdown, so an old token cannot remove a newer
        // watch.
        const long token = ++last_token_;
        watches_[token] = Watch{wd, fn, target};
        return token;
    }

    // Taking the mutex waits for a delivery in progress to finish, which is why the function is
    // not called after this returns.
    void remove(long token)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = watches_.find(token);
        if (it == watches_.end())
            return;
        const int wd = it->second.wd;
        watches_.erase(it);
        // The system's watch is shared, so it has to stay while another entry still uses the
        // descriptor.
        for (const auto& [t, w] : watches_)
            if (w.wd == wd)
                return;
        if (fd_ >= 0 && wd >= 0)
            ::inotify_rm_watch(fd_, wd);
    }

    void shutdown()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!thread_.joinable())
                return;
            const char byte = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
            ending = std::move(thread_);
        }
        // Joined with the mutex free, since run() may need it to finish a delivery, and before the
        // descriptors that run() polls are closed.
        ending.join();
        std::lock_guard<std::mutex> hold(mutex_);
        watches_.clear();
        for (int* fd : {&fd_, &wake_[0], &wake_[1]}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    // Called with mutex_ held. A joinable thread_ means already started; shutdown() moves it out,
    // so the next watch makes a new thread and new descriptors.
    bool start_locked()
    {
        if (thread_.joinable())
            return true;
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0)
            return false;
        if (::pipe2(wake_, O_CLOEXEC) != 0) {
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        thread_ = std::thread([this] { run(); });
        return true;
    }

    // Sleeps in poll without the mutex, so watches can be added and removed meanwhile; the mutex
    // is taken for each batch of events read.
    void run()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The wake byte wins over pending events, which are then left unread.
            if (fds[1].revents)
                return;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            std::lock_guard<std::mutex> hold(mutex_);
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                if (ev->mask & IN_Q_OVERFLOW)
                    deliver_all();  // events were lost: every watch may have changed
                else
                    deliver(ev->wd, (ev->mask & IN_IGNORED) != 0);
                // Events vary in length: with the 16-byte header and a name field of 16 bytes, the
                // next event starts 32 bytes further on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
    }

    // Every watch of the descriptor is told; a descriptor the system dropped (its folder is
    // gone) is forgotten after.
    void deliver(int wd, bool dropped)
    {
        for (auto& [token, w] : watches_) {
            if (w.wd != wd)
                continue;
            w.fn(w.target);
            // The entry stays in the table but no longer matches later events by descriptor;
            // deliver_all() still calls its function.
            if (dropped)
                w.wd = -1;
        }
    }

    void deliver_all()
    {
        for (auto& [token, w] : watches_)
            w.fn(w.target);
    }

    std::mutex mutex_;
    std::thread thread_;
    std::map<long, Watch> watches_;
    long last_token_ = 0;
    int fd_ = -1;
    int wake_[2] = {-1, -1};
};

ChangeThread& change_thread()
{
    static ChangeThread t;
    return t;
}

}  // namespace

long change_watch_add(const char* folder, ChangeFn fn, void* target)
{
    if (!folder || !*folder || !fn)
        return -1;
    return change_thread().add(folder, fn, target);
}

void change_watch_remove(long token)
{
    change_thread().remove(token);
}

void change_watch_shutdown()
{
    change_thread().shutdown();
}

}  // namespace kiv::platform
