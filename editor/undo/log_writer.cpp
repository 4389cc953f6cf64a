// The undo log's writing thread: a queue of writes and deletions, served in order.
#include "undo/log_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace kiv::editor::undo {
namespace {

// Queues file writes and deletions and carries them out on one background thread, so callers do
// not wait for the disk. The log_ functions pass their work to a single Writer, whose queue and
// flags are guarded by one mutex. serve takes jobs from the front and releases the mutex while it
// touches the file; replace_file does the actual writing.
bool replace_file(const std::string& target, const std::string& text)
{
    // mkstemp fills in the X's in place, so temp holds the real name afterwards. Staying beside
    // the target keeps the rename within one file system.
    std::string temp = target + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = true;
    // write may take fewer bytes than asked: if 4096 of 10000 go out, the next round starts at
    // 4096.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = ok && fsync(fd) == 0;
    // close stands on the left of && so that the descriptor is released even after a failed write.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

class Writer {
public:
    // serve returns only once the queue is empty, so the join waits for the remaining jobs, held
    // or not.
    ~Writer()
    {
        {
            std::unique_lock<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void put(const std::string& path, std::string text, bool remove)
    {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // A write nobody will read before the next one is dropped; a deletion keeps its
            // place after the work before it.
            if (!remove)
                for (auto it = jobs_.begin(); it != jobs_.end();)
                    it = it->path == path && !it->remove ? jobs_.erase(it) : it + 1;
            jobs_.push_back(Job{path, std::move(text), remove});
            // The thread starts with the first job and blocks on lock_ until this scope ends.
            if (!thread_.joinable())
                thread_ = std::thread([this] { serve(); });
        }
        wake_.notify_all();
    }

    void flush()
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Work that waits under a hold keeps this blocked until the hold is lifted.
        idle_.wait(hold, [this] { return jobs_.empty() && !busy_; });
    }

    int pending(const std::string& path)
    {
        std::unique_lock<std::mutex> hold(lock_);
        // Searched from the back, because the newest job for a path decides what is left there;
        // the job under way is older than the queued ones.
        for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it)
            if (it->path == path)
                return it->remove ? 0 : 1;
        if (busy_ && current_.path == path)
            return current_.remove ? 0 : 1;
        return -1;
    }

    void hold(bool held)
    {
        {
            std::unique_lock<std::mutex> hold(lock_);
            held_ = held;
        }
        wake_.notify_all();
    }

private:
    struct Job {
        std::string path;
        std::string text;
        bool remove;
    };

    void serve()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            // stopping_ overrides held_, otherwise a held queue would block the destructor's join
            // forever.
            wake_.wait(hold, [this] { return stopping_ || (!jobs_.empty() && !held_); });
            if (jobs_.empty())
                return;
            current_ = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            // pending may read current_ while the mutex is free, so current_ is changed only with
            // the mutex held.
            hold.unlock();
            if (current_.remove)
                std::remove(current_.path.c_str());
            else
                replace_file(current_.path, current_.text);
            hold.lock();
            current_.text.clear();
            busy_ = false;
            if (jobs_.empty())
                idle_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    Job current_;
    bool busy_ = false;
    bool held_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

Writer& writer()
{
    // Built on first use and destroyed at program exit, which finishes the queue.
    static Writer w;
    return w;
}

}  // namespace

void log_write(const std::string& path, std::string text)
{
    if (!path.empty())
        writer().put(path, std::move(text), false);
}

void log_delete(const std::string& path)
{
    if (!path.empty())
        writer().put(path, {}, true);
}

void log_flush()
{
    writer().flush();
}

int log_pending(const std::string& path)
{
    return path.empty() ? -1 : writer().pending(path);
}

void log_hold(bool held)
{
    writer().hold(held);
}

}  // namespace kiv::editor::undo
