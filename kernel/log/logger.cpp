#include "log/logger.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kiv/post.h"

namespace kiv::log {
namespace {

constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%f %l] [%t] %v";

// One distributing sink: sinks come and go while the logger stays.
struct DefaultLogger {
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("kiv", sinks);

    DefaultLogger()
    {
        logger->set_level(spdlog::level::trace);
        logger->set_pattern(kPattern);
    }
};

DefaultLogger& instance()
{
    static DefaultLogger* d = new DefaultLogger;  // lives to the end of the process
    return *d;
}

}  // namespace

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink)
{
    sink->set_pattern(kPattern);
    instance().sinks->add_sink(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink)
{
    instance().sinks->remove_sink(sink);
}

void write(int level, const char* text)
{
    if (level < 0 || level > 6)
        level = 0;
    instance().logger->log(static_cast<spdlog::level::level_enum>(level), "{}", text);
}

}  // namespace kiv::log

extern "C" {

KIV_EXPORT void kivlogger_log(void* logger, long level, const char* fmt, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    size_t n = strlen(buf);
    if (n && buf[n - 1] == '\n')
        buf[n - 1] = 0;
    (void)logger;
    kiv::log::write(int(level), buf);
}

void logging_init(void)
{
    kiv::log::instance();
}

void logging_shutdown(void)
{
    kiv::log::instance().logger->flush();
}

}
