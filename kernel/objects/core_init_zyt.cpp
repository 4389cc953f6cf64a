// obex_zyt_init: binds the video family's functions when it has been loaded.
#include "objects/core_init_zyt.h"

#include <atomic>
#include <iterator>
#include <mutex>

#include "kiv/core.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::objects {
namespace {

// Written only under s_bind_mutex. Callers read it without the lock, which is why they must first
// see obex_zyt_init return 1.
ZytBridge s_bridge{};
std::atomic<bool> s_all_bound{false};
std::mutex s_bind_mutex;

struct Binding {
    const char* selector;
    // A pointer to member, so one loop can fill every field of the bridge.
    method ZytBridge::*slot;
};

constexpr Binding kBindings[] = {
    {"exp_zyt_object_getmethod", &ZytBridge::object_getmethod},
    {"exp_zyt_object_findregistered", &ZytBridge::object_findregistered},
    {"exp_kiv_zyt_obex_zytob_get", &ZytBridge::obex_zytob_get},
    {"exp_kiv_zyt_method_is_attr", &ZytBridge::method_is_attr},
    {"exp_kiv_zyt_method_is_undocumented", &ZytBridge::method_is_undocumented},
    {"exp_kiv_zyt_method_is_groupreference", &ZytBridge::method_is_groupreference},
    {"exp_kiv_zyt_obex_attrlist_get", &ZytBridge::obex_attrlist_get},
    {"exp_zyt_mop_ioproc_tosym", &ZytBridge::mop_ioproc_tosym},
    {"exp_kiv_zyt_classex_get", &ZytBridge::classex_get},
    {"exp_kiv_defer_method", &ZytBridge::defer_method},
    {"exp_kiv_zyt_usurp_method", &ZytBridge::usurp_method},
};
// Catches a field added to ZytBridge without a row in the table, or the reverse. It compares
// counts only, so a row that names the wrong field still compiles.
static_assert(std::size(kBindings) == sizeof(ZytBridge) / sizeof(method), "one binding per function");

}  // namespace

const ZytBridge& zyt_bridge()
{
    return s_bridge;
}

}  // namespace kiv::objects

extern "C" long obex_zyt_init(void)
{
    using namespace kiv::objects;
    // Fast path without the lock. The acquire pairs with the release store below, so a caller that
    // sees true also sees the filled slots.
    if (s_all_bound.load(std::memory_order_acquire))
        return 1;
    std::lock_guard<std::mutex> hold(s_bind_mutex);
    // Checked again because another thread may have finished the binding while this one waited for
    // the lock.
    if (s_all_bound.load(std::memory_order_relaxed))
        return 1;
    auto* family = static_cast<object*>(gensym("vexlin")->binding);
    if (!family)
        return 0;
    bool all = true;
    for (const Binding& b : kBindings) {
        method fn = zgetfn(family, gensym(b.selector));
        // Stored even when null, and the loop goes on after a miss. With one function missing the
        // other slots are filled, the result is 0, and the next call looks them all up again.
        s_bridge.*b.slot = fn;
        all = all && fn;
    }
    s_all_bound.store(all, std::memory_order_release);
    return all ? 1 : 0;
}
