// Warnings shown in an alert with "OK". Off the main thread one warning waits for the main
// thread; later ones are dropped until it has been shown.
#include <atomic>
#include <cstring>

#include "alerts/alerts.h"
#include "kiv/qelem.h"
#include "kiv/systhread.h"

namespace kiv::app {
namespace {

constexpr size_t kWarningBytes = 256;

// Claimed by the thread that writes the text; released by the main thread once it is shown.
std::atomic<bool> s_claimed{false};
char s_pending[kWarningBytes];

void show(const char* text)
{
    wind_advise_impl(nullptr, text, "", "OK", nullptr, nullptr, true, true, true);
}

// Runs on the main thread, deferred by the thread that claimed the slot and wrote the text.
void warn_exec(void*, symbol*, short, atom*)
{
    if (!s_claimed.load(std::memory_order_acquire))
        return;
    char text[kWarningBytes];
    std::memcpy(text, s_pending, sizeof text);
    show(text);
    s_claimed.store(false, std::memory_order_release);
}

}  // namespace

}  // namespace kiv::app

void ouchstring_va(const char* format, va_list args)
{
    char text[kiv::app::kWarningBytes];
    kiv::app::format_alert_text(text, sizeof text, format, args);
    if (systhread_ismainthread()) {
        kiv::app::show(text);
        return;
    }
    bool expected = false;
    if (!kiv::app::s_claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        return;
    std::memcpy(kiv::app::s_pending, text, sizeof text);
    defer(nullptr, reinterpret_cast<method>(&kiv::app::warn_exec), nullptr, 0, nullptr);
}

void ouchstring(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ouchstring_va(format, args);
    va_end(args);
}
