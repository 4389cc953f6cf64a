/*
 * Carries bytes both ways over a pair of FIFOs, "_in" and "_out". The creator reads "_in" and
 * writes "_out", and the side that opens an existing pair does the reverse. The read end is opened
 * at once, the write end by the first write. Reads and writes hold io_ shared while opening and
 * closing take it exclusively, so close() first raises stopping_ and signals wake_ to get waiting
 * calls to let go.
 */
#include "connections/fifo_pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kiv::connections {
namespace {

using Clock = std::chrono::steady_clock;

bool make_fifo(const std::string& path, bool must_not_exist, bool& created)
{
    created = false;
    if (::mkfifo(path.c_str(), 0600) == 0) {
        created = true;
        return true;
    }
    if (errno != EEXIST || must_not_exist)
        return false;
    struct stat st{};
    // An existing path is accepted only when it is itself a FIFO of this user; lstat does not
    // follow a symbolic link.
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == geteuid();
}

int remaining_ms(Clock::time_point end, int timeout_ms)
{
    // Poll takes -1 as no time limit, so a negative timeout passes through. Otherwise whole
    // milliseconds are left, and 0 once the end is reached.
    if (timeout_ms < 0)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A write to a FIFO whose reader has gone raises SIGPIPE: block it on this thread and take
// a pending one away afterwards.
class NoSigpipe {
public:
    NoSigpipe()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    ~NoSigpipe()
    {
        const timespec zero{0, 0};
        // A pending signal has to be taken before the old mask returns, or it would be delivered
        // as soon as it is unblocked.
        while (sigtimedwait(&set_, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t set_{};
    sigset_t old_{};
};

}  // namespace

// Non-blocking, so the draining read in close() cannot hang. If creation fails, wake_ is negative
// and both open methods refuse.
FifoPipe::FifoPipe() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FifoPipe::~FifoPipe()
{
    close();
    if (wake_ >= 0)
        ::close(wake_);
}

std::string FifoPipe::base_path(const std::string& name)
{
    if (!name.empty() && name[0] == '/')
        return name;
    // A relative name becomes one file name in /tmp: "a/b" gives "/tmp/a_b".
    std::string legal = name;
    for (char& c : legal)
        if (c == '/')
            c = '_';
    return "/tmp/" + legal;
}

bool FifoPipe::open_read_end(const std::string& path)
{
    // With O_NONBLOCK the read end opens even when no writer is there yet.
    in_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return in_ >= 0;
}

bool FifoPipe::create_new(const std::string& name, bool must_not_exist)
{
    // Comes before the lock because close() locks io_ itself.
    close();
    if (name.empty() || wake_ < 0)
        return false;
    std::unique_lock hold(io_);
    base_ = base_path(name);
    bool made_in = false;
    bool made_out = false;
    if (!make_fifo(base_ + "_in", must_not_exist, made_in) || !make_fifo(base_ + "_out", must_not_exist, made_out) ||
        !open_read_end(base_ + "_in")) {
        // Only files made by this call are removed; a FIFO that was already there stays.
        if (made_in)
            ::unlink((base_ + "_in").c_str());
        if (made_out)
            ::unlink((base_ + "_out").c_str());
        return false;
    }
    created_files_ = made_in || made_out;
    creator_ = true;
    stopping_ = false;
    open_ = true;
    return true;
}

bool FifoPipe::open_existing(const std::string& name)
{
    close();
    if (name.empty() || wake_ < 0)
        return false;
    std::unique_lock hold(io_);
    base_ = base_path(name);
    struct stat st{};
    if (::lstat((base_ + "_out").c_str(), &st) != 0 || !S_ISFIFO(st.st_mode) || !open_read_end(base_ + "_out"))
        return false;
    creator_ = false;
    stopping_ = false;
    open_ = true;
    return true;
}

// Passes the duty of removing the files to the caller when it answers true; close() then leaves
// them in place. It waits for reads and writes in progress.
bool FifoPipe::release_files()
{
    std::unique_lock hold(io_);
    const bool had = created_files_;
    created_files_ = false;
    return had;
}

void FifoPipe::close()
{
    // The exchange lets one caller do the closing; a further call returns at once.
    if (!open_.exchange(false))
        return;
    stopping_ = true;
    const uint64_t one = 1;
    // Signalled before io_ is locked: a read without time limit holds the lock shared, and waiting
    // for it first would never end.
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    std::unique_lock hold(io_);
    uint64_t drained = 0;
    // Resets the counter, or the next pipe opened on this object would find wake_ readable in
    // every poll.
    [[maybe_unused]] const auto m = ::read(wake_, &drained, sizeof drained);
    for (int* fd : {&in_, &out_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    if (created_files_) {
        ::unlink((base_ + "_in").c_str());
        ::unlink((base_ + "_out").c_str());
        created_files_ = false;
    }
}

// Tries to fill the whole count within one time limit that spans all its polls.
int FifoPipe::read(void* buffer, int count, int timeout_ms)
{
    std::shared_lock hold(io_);
    if (!open_ || in_ < 0 || count <= 0)
        return count == 0 && open_ ? 0 : -1;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    int done = 0;
    while (done < count) {
        pollfd p[2] = {{in_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int n = ::poll(p, 2, remaining_ms(end, timeout_ms));
        if (n < 0 && errno == EINTR)
            continue;
        if (stopping_ || n < 0)
            return -1;
        // On timeout the bytes so far count: 4 of 10 answers 4, and none answers -1.
        if (n == 0)
            return done > 0 ? done : -1;
        const ssize_t got = ::read(in_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        if (got > 0) {
            done += static_cast<int>(got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return done > 0 ? done : -1;  // the writer left
    }
    return done;
}

int FifoPipe::write(const void* buffer, int count, int timeout_ms)
{
    std::shared_lock hold(io_);
    if (!open_ || count < 0)
        return -1;
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    // io_ is held only shared here, so without this lock two writers could both open out_ or mix
    // their bytes.
    std::lock_guard one_writer(write_open_);
    const std::string path = base_ + (creator_ ? "_out" : "_in");
    while (out_ < 0) {
        // A non-blocking open for writing fails with ENXIO while the FIFO has no reader, so it is
        // tried again every 2 ms until the time is up. A timeout of 0 gives a single try.
        out_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (out_ >= 0)
            break;
        if (errno != ENXIO || stopping_ || remaining_ms(end, timeout_ms) == 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    NoSigpipe guard;
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(out_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        // A failed write answers -1 even after some bytes went out, whereas a timeout answers
        // their number.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
        pollfd p[2] = {{out_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        if (::poll(p, 2, remaining_ms(end, timeout_ms)) <= 0 || stopping_)
            return done > 0 ? done : -1;
    }
    return done;
}

}  // namespace kiv::connections
