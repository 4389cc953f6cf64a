#include "shell/startup.h"

#include <chrono>
#include <functional>

#include "kiv/kernel.h"
#include "log/logger.h"

namespace kiv::app {
namespace {

// Runs one start-up step between its "-> name(arg)" and "<- name(arg): seconds" log lines.
void timed_step(const char* name, const char* arg, const std::function<void()>& step)
{
    kivlogger_log(nullptr, 2, "-> %s(%s)", name, arg);
    auto start = std::chrono::steady_clock::now();
    step();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    kivlogger_log(nullptr, 2, "<- %s(%s): %0.3f\n", name, arg, took.count());
}

}  // namespace

int run(const CommandLine& cl)
{
    kiv::log::set_console_level(cl.log_level);
    for (const auto& e : cl.errors)
        fprintf(stderr, "kiv: %s\n", e.c_str());

    timed_step("logging_init", "", [] { logging_init(); });
    timed_step("kiv_core_init", "6", [] {});
    for (const auto& f : cl.files)
        kivlogger_log(nullptr, 2, "not opening %s: patchers cannot be loaded yet", f.c_str());
    kivlogger_log(nullptr, 2, "Kiv is quitting\n");
    logging_shutdown();
    return 0;
}

}  // namespace kiv::app
