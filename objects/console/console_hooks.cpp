/*
 * Keeps one atomic pointer to the hook table in force and hands it out by reference. Tables are
 * not copied, so an installed one must outlive its use. Null restores the defaults, whose popups
 * are heap records counted in s_alive.
 */
#include "console/console_hooks.h"
#include "kiv/console_popups.h"

#include <atomic>

#include "objects/app_interfaces.h"

namespace kiv::console {
namespace {

std::atomic<long> s_alive{0};

void* record_new(object* owner)
{
    s_alive.fetch_add(1, std::memory_order_relaxed);
    return new PopupRecord{owner, {}, 0};
}

void record_free(void* popup)
{
    if (!popup)
        return;
    delete static_cast<PopupRecord*>(popup);
    s_alive.fetch_sub(1, std::memory_order_relaxed);
}

void record_show(void* popup, object*, const char* text)
{
    if (!popup)
        return;
    auto* p = static_cast<PopupRecord*>(popup);
    p->text = text ? text : "";
    ++p->shown;
}

void nothing() {}
void nothing_for(object*) {}

constexpr ConsoleHooks kDefaults{record_new, record_free, record_show, nothing, nothing_for};
std::atomic<const ConsoleHooks*> s_hooks{&kDefaults};

// Fits the table's signature; the core call takes no owner.
void* core_new(object*)
{
    return kivcore_popup_new();
}

constexpr ConsoleHooks kCorePopups{core_new, kivcore_popup_free, kivcore_popup_show, nothing, nothing_for};

}  // namespace

void use_core_popups(bool on)
{
    set_console_hooks(on ? &kCorePopups : nullptr);
}

void set_console_hooks(const ConsoleHooks* hooks)
{
    // Pairs with the acquire in console_hooks(): a thread that sees the new pointer also sees the
    // table's contents.
    s_hooks.store(hooks ? hooks : &kDefaults, std::memory_order_release);
}

const ConsoleHooks& console_hooks()
{
    return *s_hooks.load(std::memory_order_acquire);
}

long default_popups_alive()
{
    return s_alive.load(std::memory_order_relaxed);
}

}  // namespace kiv::console
