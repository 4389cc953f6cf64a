#include "objects/app_interfaces.h"

#include <atomic>
#include <cstring>
#include <string>

#include "kiv/post.h"

namespace kiv {
namespace {

std::atomic<CoreInterface*> g_core{nullptr};

long log_level_of_kind(long kind)
{
    switch (kind) {
    case 1:
    case 3:
        return 4;  // error
    case 2:
        return 3;  // warn
    default:
        return 2;  // info
    }
}

}  // namespace

void set_core_interface(CoreInterface* core)
{
    g_core.store(core, std::memory_order_release);
}

CoreInterface* core_interface()
{
    return g_core.load(std::memory_order_acquire);
}

}  // namespace kiv

void kivcore_object_poststring(object* source, long kind, long flags, const char* text)
{
    if (kiv::CoreInterface* core = kiv::core_interface()) {
        core->object_poststring(source, kind, flags, text);
        return;
    }
    if (!text)
        return;
    size_t n = strlen(text);
    while (n && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        --n;
    kivlogger_log(nullptr, kiv::log_level_of_kind(kind), "%.*s", int(n), text);
}

void kivcore_class_parameter_init(kivclass* c)
{
    if (kiv::CoreInterface* core = kiv::core_interface())
        core->class_parameter_init(c);
}
