#include "support/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <string_view>

#include "kiv/post.h"
#include "log/logger.h"
#include "support/eventually.h"

namespace kiv::test {

namespace {

// A record that marks how far the logger has written: once the kernel has started, records
// reach the sinks on the logger's own thread, so a capture reads after its mark has come.
constexpr std::string_view kMarkPrefix = "\x01log-capture-mark ";
std::atomic<unsigned long> s_last_mark{0};

}  // namespace

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
    std::vector<std::string> records;
    unsigned long seen_mark = 0;
    std::condition_variable_any mark_came;

    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const std::string_view text(msg.payload.data(), msg.payload.size());
        if (text.starts_with(kMarkPrefix)) {
            const unsigned long mark = std::strtoul(std::string(text.substr(kMarkPrefix.size())).c_str(), nullptr, 10);
            seen_mark = std::max(seen_mark, mark);
            mark_came.notify_all();
            return;
        }
        records.emplace_back(text);
    }
    void flush_() override {}

    // Waits for the records logged so far. A stopped logger drops every record, the mark too:
    // then there is nothing to wait for. The logger is asked again while waiting, as it may
    // stop (and drop the mark) after the mark was written.
    void catch_up()
    {
        if (!kiv::log::running())
            return;
        const unsigned long mark = ++s_last_mark;
        kiv::log::write(0, (std::string(kMarkPrefix) + std::to_string(mark)).c_str());
        const auto limit = std::chrono::steady_clock::now() + kEventuallyLimit;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!mark_came.wait_for(lock, std::chrono::milliseconds(50), [&] { return seen_mark >= mark; })) {
            lock.unlock();  // the logger's shutdown writes out its queue into this sink
            const bool live = kiv::log::running();
            lock.lock();
            if (seen_mark >= mark || !live || std::chrono::steady_clock::now() > limit)
                return;
        }
    }

    std::vector<std::string> snapshot()
    {
        catch_up();
        std::lock_guard<std::mutex> lock(mutex_);
        return records;
    }
    void reset()
    {
        catch_up();
        std::lock_guard<std::mutex> lock(mutex_);
        records.clear();
    }
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>())
{
    kiv::log::add_sink(sink_);
}

LogCapture::~LogCapture()
{
    kiv::log::remove_sink(sink_);
}

std::vector<std::string> LogCapture::lines() const
{
    return sink_->snapshot();
}

bool LogCapture::contains(const std::string& text) const
{
    for (const auto& line : lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void LogCapture::clear()
{
    sink_->reset();
}

LoggerRunning::LoggerRunning()
{
    if (!kiv::log::running()) {
        logging_init();
        started_ = true;
    }
}

LoggerRunning::~LoggerRunning()
{
    if (started_)
        logging_shutdown();
}

}  // namespace kiv::test
