#include "support/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <string_view>

#include "log/logger.h"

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
    bool mark_lost = false;  // a logger shut down drops the marks: wait for none until one comes
    std::condition_variable_any mark_came;

    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const std::string_view text(msg.payload.data(), msg.payload.size());
        if (text.starts_with(kMarkPrefix)) {
            const unsigned long mark = std::strtoul(std::string(text.substr(kMarkPrefix.size())).c_str(), nullptr, 10);
            seen_mark = std::max(seen_mark, mark);
            mark_lost = false;
            mark_came.notify_all();
            return;
        }
        records.emplace_back(text);
    }
    void flush_() override {}

    // Waits (a while at most: a logger shut down writes nothing) for the records logged so far.
    void catch_up()
    {
        const unsigned long mark = ++s_last_mark;
        kiv::log::write(0, (std::string(kMarkPrefix) + std::to_string(mark)).c_str());
        std::unique_lock<std::mutex> lock(mutex_);
        if (!mark_lost)
            mark_lost = !mark_came.wait_for(lock, std::chrono::seconds(10), [&] { return seen_mark >= mark; });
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

}  // namespace kiv::test
