// The kernel's logger: one logger ("kiv") writing to spdlog sinks behind kivlogger_log.
// Until logging_init it writes synchronously to the sinks added here (test captures);
// logging_init adds the rotating file sink (and the console sink when asked for) and
// makes it asynchronous; after logging_shutdown every line is dropped.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace spdlog::sinks {
class sink;
}

namespace kiv::log {

// The line pattern of every sink.
inline constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%f %l] [%t] %v";
// The rotating log file: its size limit and the number of files kept.
inline constexpr std::size_t kMaxFileSize = 104857600;
inline constexpr std::size_t kMaxFiles = 5;
// The asynchronous queue and its one worker thread.
inline constexpr std::size_t kQueueSize = 8192;

// Adds or removes a sink of the default logger (test captures).
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// Whether a record written now reaches the sinks: true until logging_shutdown (and again after
// logging_init). A start or shutdown in progress is waited for: once this answers false, every
// record written before has reached the sinks or been dropped.
bool running();

// Writes one ready-made record (never formatted again) at a level 0 trace .. 6 off;
// any other level is trace.
void write(int level, const char* text);

// Writes a line the console has shown: to the log file and captures, never to the terminal's
// "--log" output, which would show it a second time.
void write_console_line(int level, std::string_view text);

// Asks the next logging_init for the console sink of "--log LEVEL" at that level (0 trace ..
// 6 off, others trace), or for none. Level 6 also leaves out the log file: nothing is logged.
void set_console_level(std::optional<int> level);

// The folder of the log files, ending in "/": the XDG data folder ($XDG_DATA_HOME when
// it is an absolute path, else ~/.local/share) followed by "Norwend/Kiv 8/Logs/".
std::string log_folder();

// The log file's name: the executable's file name without extension, then ".log".
std::string log_file_name();

}  // namespace kiv::log
