#include "support/log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include "log/logger.h"

namespace kiv::test {

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
    std::vector<std::string> records;

    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        records.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records;
    }
    void reset()
    {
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
