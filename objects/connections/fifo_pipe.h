// A named pipe: a pair of FIFOs "<path>_in" and "<path>_out" (a name without a folder lies in
// /tmp). The side that creates the pipe reads "_in" and writes "_out"; the side that opens an
// existing one the other way round. close() from another thread ends a blocked read or write.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace kiv::connections {

class FifoPipe {
public:
    FifoPipe();
    ~FifoPipe();
    FifoPipe(const FifoPipe&) = delete;
    FifoPipe& operator=(const FifoPipe&) = delete;

    // Creates the FIFOs (mode 0600; existing ones of this user are reused unless
    // must_not_exist) and opens the reading end.
    bool create_new(const std::string& name, bool must_not_exist);
    bool open_existing(const std::string& name);
    void close();
    bool is_open() const { return open_.load(); }

    // Up to count bytes: the bytes read (count unless the time-out passed or the writer left
    // after some bytes), -1 at the end of the stream, on time-out with nothing read, on error
    // or close. A negative time-out waits without limit.
    int read(void* buffer, int count, int timeout_ms);
    // The bytes written, or -1 (no reader within the time-out, reader gone, closed).
    int write(const void* buffer, int count, int timeout_ms);

    // The FIFO files are no longer removed by close() (another object took them over).
    bool release_files();
    // The FIFO files of a name.
    static std::string base_path(const std::string& name);

private:
    bool open_read_end(const std::string& path);

    std::shared_mutex io_;  // shared by read and write, exclusive for close
    std::mutex write_open_;
    std::atomic<bool> open_{false};
    std::atomic<bool> stopping_{false};
    int wake_ = -1;  // eventfd signalled by close()
    int in_ = -1;
    int out_ = -1;
    bool creator_ = false;
    bool created_files_ = false;
    std::string base_;
};

}  // namespace kiv::connections
