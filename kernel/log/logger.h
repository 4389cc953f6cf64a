// The kernel's logger: spdlog sinks behind kivlogger_log.
#pragma once

#include <memory>

namespace spdlog::sinks {
class sink;
}

namespace kiv::log {

// Adds or removes a sink of the default logger (the console sink of "--log", test captures).
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// Writes one record at a spdlog level (0 trace .. 6 off).
void write(int level, const char* text);

}  // namespace kiv::log
