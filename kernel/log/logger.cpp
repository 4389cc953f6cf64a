/*
 * Sends log lines through two spdlog loggers, one for ordinary records and one for lines the
 * console has shown, which share a single distributing sink. Writers load the logger from an
 * atomic pointer, and null means the line is dropped. Initialising stops whatever ran before, then
 * adds the file and terminal sinks and publishes asynchronous loggers on a new worker pool.
 * Stopping withdraws the loggers, drains the pool and only then removes those two sinks, while
 * sinks added through add_sink stay attached.
 */
#include "log/logger.h"

#include <pwd.h>
#include <unistd.h>

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kiv/post.h"
#include "text/charset.h"

namespace kiv::log {
namespace {

spdlog::level::level_enum to_level(long level)
{
    return static_cast<spdlog::level::level_enum>(level >= 1 && level <= 6 ? level : 0);
}

// The logger of the lines the console shows: they reach the log file, but not the terminal,
// where the console itself has printed them.
constexpr const char* kConsoleLinesLogger = "console";

std::shared_ptr<spdlog::logger> make_sync_logger(std::shared_ptr<spdlog::sinks::sink> sinks, const char* name)
{
    auto logger = std::make_shared<spdlog::logger>(name, std::move(sinks));
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    return logger;
}

// The terminal's sink for "--log LEVEL": every record but the console's own lines.
class TerminalSink final : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg& msg) override
    {
        // The threshold chosen in start() sits on this outer sink, where the distributing sink
        // checks it before calling log(); inner_ is called directly, so its own level plays no
        // part.
        if (msg.logger_name != kConsoleLinesLogger)
            inner_->log(msg);
    }
    void flush() override { inner_->flush(); }
    void set_pattern(const std::string& pattern) override { inner_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override
    {
        inner_->set_formatter(std::move(formatter));
    }

private:
    std::shared_ptr<spdlog::sinks::sink> inner_ = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
};

// Every sink hangs off one distributing sink, so captures come and go while the logger stays.
struct Logger {
    std::mutex lifecycle;  // guards init and shutdown
    // Declared before the two loggers because their initialisers use it; members are initialised
    // in declaration order.
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::atomic<std::shared_ptr<spdlog::logger>> current{make_sync_logger(sinks, "kiv")};
    std::atomic<std::shared_ptr<spdlog::logger>> console_lines{make_sync_logger(sinks, kConsoleLinesLogger)};
    std::shared_ptr<spdlog::details::thread_pool> pool;
    std::shared_ptr<spdlog::sinks::sink> file;
    std::shared_ptr<spdlog::sinks::sink> console;
    std::optional<int> console_level;
};

Logger& instance()
{
    static Logger* l = new Logger;  // lives to the end of the process
    return *l;
}

void add_with_pattern(Logger& l, std::shared_ptr<spdlog::sinks::sink> sink)
{
    sink->set_pattern(kPattern);
    l.sinks->add_sink(std::move(sink));
}

std::string data_home()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            h = pw->pw_dir;
    }
    return h + "/.local/share";
}

std::shared_ptr<spdlog::logger> make_async_logger(Logger& l, const char* name)
{
    // With the block policy a thread that logs into a full queue waits for room, so no record is
    // discarded or overwritten.
    auto logger = std::make_shared<spdlog::async_logger>(name, l.sinks, l.pool, spdlog::async_overflow_policy::block);
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    return logger;
}

void start(Logger& l)
{
    int level = l.console_level.value_or(0);
    // stop() has already cleared both logger pointers, so returning here leaves every write
    // without a logger.
    if (l.console_level && level == 6)
        return;  // "--log off": no logger for the run, the file included
    try {
        // The last argument rotates at opening: a log left by an earlier run is moved aside, and
        // this run begins with an empty file.
        l.file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(log_folder() + log_file_name(), kMaxFileSize,
                                                                        kMaxFiles, true);
        l.file->set_level(spdlog::level::trace);
        add_with_pattern(l, l.file);
    } catch (const spdlog::spdlog_ex&) {
        l.file.reset();  // no folder or file: log on without it
    }
    if (l.console_level) {
        l.console = std::make_shared<TerminalSink>();
        l.console->set_level(to_level(level));
        add_with_pattern(l, l.console);
    }
    // Must exist before the loggers, which are built on it; its single worker keeps records in
    // queue order.
    l.pool = std::make_shared<spdlog::details::thread_pool>(kQueueSize, 1);
    l.current.store(make_async_logger(l, "kiv"));
    l.console_lines.store(make_async_logger(l, kConsoleLinesLogger));
}

void stop(Logger& l)
{
    // Cleared first so that new writers find no logger. On the first logging_init this retires the
    // synchronous loggers, and the pool and both sinks are still null.
    std::shared_ptr<spdlog::logger> logger = l.current.exchange(nullptr);
    std::shared_ptr<spdlog::logger> console_lines = l.console_lines.exchange(nullptr);
    // The worker writes out the queue and stops before the loggers go, so that the queued
    // messages' hold on a logger is never its last and it is freed on this thread.
    l.pool.reset();
    logger.reset();
    console_lines.reset();
    // Detached only after the queue is written out; otherwise the last records would miss the file
    // and the terminal.
    if (l.file)
        l.sinks->remove_sink(l.file);
    if (l.console)
        l.sinks->remove_sink(l.console);
    l.file.reset();
    l.console.reset();
}

}  // namespace

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink)
{
    add_with_pattern(instance(), std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink)
{
    instance().sinks->remove_sink(sink);
}

bool running()
{
    Logger& l = instance();
    // Without the lock this could see the null pointer that exists briefly between stop() and
    // start() in logging_init.
    std::lock_guard<std::mutex> hold(l.lifecycle);
    return l.current.load() != nullptr;
}

void write(int level, const char* text)
{
    // The loaded shared_ptr keeps the logger alive through the call even if stop() withdraws it
    // meanwhile.
    if (std::shared_ptr<spdlog::logger> logger = instance().current.load())
        logger->log(to_level(level), spdlog::string_view_t(text));
}

void write_console_line(int level, std::string_view text)
{
    if (std::shared_ptr<spdlog::logger> logger = instance().console_lines.load())
        logger->log(to_level(level), spdlog::string_view_t(text.data(), text.size()));
}

void set_console_level(std::optional<int> level)
{
    Logger& l = instance();
    std::lock_guard<std::mutex> hold(l.lifecycle);
    l.console_level.reset();
    if (level)
        l.console_level = *level >= 1 && *level <= 6 ? *level : 0;
}

std::string log_folder()
{
    return data_home() + "/Norwend/Kiv 8/Logs/";
}

std::string log_file_name()
{
    char path[4096];
    // readlink adds no terminator, so the name is built from the returned length.
    // "/opt/app/kiv.bin" yields "kiv.log"; a name such as ".kiv" keeps its leading dot and yields
    // ".kiv.log".
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string name = n > 0 ? std::string(path, size_t(n)) : std::string("kiv");
    if (size_t slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name + ".log";
}

}  // namespace kiv::log

extern "C" {

KIV_EXPORT void kivlogger_log(void* logger, long level, const char* fmt, ...)
{
    (void)logger;  // only the default logger exists
    char buf[2048];
    buf[0] = 0;
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf returns the full length needed: 3000 means the text was cut to 2047 bytes, and the
    // cut is then moved back if it splits a character.
    int r = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (r < 0)
        buf[sizeof buf - 1] = 0;
    else if (static_cast<size_t>(r) >= sizeof buf)  // cut: never inside a UTF-8 character
        buf[kiv::charset::whole_utf8_prefix(buf, sizeof buf - 1)] = 0;
    size_t n = strlen(buf);
    // Just one trailing newline is removed, since the sinks end each line themselves.
    if (n && buf[n - 1] == '\n')
        buf[n - 1] = 0;
    kiv::log::write(int(level >= 1 && level <= 6 ? level : 0), buf);
}

void logging_init(void)
{
    kiv::log::Logger& l = kiv::log::instance();
    std::lock_guard<std::mutex> hold(l.lifecycle);
    kiv::log::stop(l);
    kiv::log::start(l);
}

void logging_shutdown(void)
{
    kiv::log::Logger& l = kiv::log::instance();
    std::lock_guard<std::mutex> hold(l.lifecycle);
    kiv::log::stop(l);
}

}
