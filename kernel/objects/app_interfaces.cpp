#include "objects/app_interfaces.h"
#include "objects/app_patcher_interface.h"

#include <atomic>
#include <cstring>
#include <string>

#include "kiv/errorsub.h"
#include "kiv/post.h"
#include "log/error_subscribers.h"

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

namespace {

void log_line(long kind, const char* text)
{
    if (!text)
        return;
    size_t n = strlen(text);
    while (n && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        --n;
    kivlogger_log(nullptr, kiv::log_level_of_kind(kind), "%.*s", int(n), text);
}

}  // namespace

void kivcore_object_poststring(object* source, long kind, long flags, const char* text)
{
    if (kiv::CoreInterface* core = kiv::core_interface())
        core->object_poststring(source, kind, flags, text);
    else
        log_line(kind, text);
    if (kind == POST_KIND_ERROR && error_subscribers_any()) {
        symbol* name = post_source_name(source);
        error_dispatch(source, name ? name->name : nullptr, text);
    }
}

namespace {

// Calls the slot on the installed core interface, or answers the fallback without one.
template <typename R, typename F>
R forward(R fallback, F&& call)
{
    if (kiv::CoreInterface* core = kiv::core_interface())
        return call(*core);
    return fallback;
}

template <typename F>
void forward(F&& call)
{
    if (kiv::CoreInterface* core = kiv::core_interface())
        call(*core);
}

}  // namespace

void kivcore_class_parameter_init(kivclass* c)
{
    forward([&](kiv::CoreInterface& core) { core.class_parameter_init(c); });
}

void kivcore_object_parameter_alloc(object* x)
{
    forward([&](kiv::CoreInterface& core) { core.object_parameter_alloc(x); });
}

void kivcore_parameter_free()
{
    forward([&](kiv::CoreInterface& core) { core.parameter_free(); });
}

// The boxes: the core interface's answer, else the patcher layer's.
short kivcore_isnewex(object* x)
{
    if (short v = forward<short>(0, [&](kiv::CoreInterface& core) { return core.isnewex(x); }))
        return v;
    kiv::PatcherInterface* p = kiv::patcher_interface();
    return p ? p->isbox(x) : 0;
}

object* kivcore_jbox_get_object(object* box)
{
    if (object* o = forward<object*>(nullptr, [&](kiv::CoreInterface& core) { return core.jbox_get_object(box); }))
        return o;
    kiv::PatcherInterface* p = kiv::patcher_interface();
    return p ? p->box_object(box) : nullptr;
}

void kivcore_object_dynamiccolor_postprocess(object* x, void* dictionary)
{
    forward([&](kiv::CoreInterface& core) { core.object_dynamiccolor_postprocess(x, dictionary); });
}

void kivcore_class_buildprototype(kivclass* c)
{
    forward([&](kiv::CoreInterface& core) { core.class_buildprototype(c); });
}

void* kivcore_class_cloneprototype(kivclass* c)
{
    return forward<void*>(nullptr, [&](kiv::CoreInterface& core) { return core.class_cloneprototype(c); });
}

void kivcore_dictionary_copyunique_defaults(void* dictionary, kivclass* c)
{
    forward([&](kiv::CoreInterface& core) { core.dictionary_copyunique_defaults(dictionary, c); });
}

long kivcore_attribute_isstyleattr(void* attr)
{
    return forward<long>(0, [&](kiv::CoreInterface& core) { return core.attribute_isstyleattr(attr); });
}

void kivcore_class_attr_dynamiccolor_init(kivclass* c, symbol* attrname, long flags)
{
    forward([&](kiv::CoreInterface& core) { core.class_attr_dynamiccolor_init(c, attrname, flags); });
}

void kivcore_object_reveal(object* x, long flag)
{
    forward([&](kiv::CoreInterface& core) { core.object_reveal(x, flag); });
}

void kivcore_wiretap_redraw()
{
    forward([&](kiv::CoreInterface& core) { core.wiretap_redraw(); });
}

void kivcore_kiv_unlockoverdrive()
{
    forward([&](kiv::CoreInterface& core) { core.kiv_unlockoverdrive(); });
}

void* kivcore_object_refpage_get_class_info_fromclassname(symbol* name)
{
    return forward<void*>(nullptr, [&](kiv::CoreInterface& core) {
        return core.object_refpage_get_class_info_fromclassname(name);
    });
}

object* kivcore_event_getproject()
{
    return forward<object*>(nullptr, [&](kiv::CoreInterface& core) { return core.event_getproject(); });
}

object* kivpatcher_jmouse_getobject()
{
    return forward<object*>(nullptr, [&](kiv::CoreInterface& core) { return core.jmouse_getobject(); });
}

short kivcore_packages_getpackagepath_caseinsensitive(symbol* name)
{
    return forward<short>(0, [&](kiv::CoreInterface& core) { return core.packages_getpackagepath_caseinsensitive(name); });
}

short kiv::CoreInterface::primload(const char* name, short path)
{
    return kiv_message_file_load(name, path);
}

const char* const* kivcore_packages_getsearchpaths()
{
    return forward<const char* const*>(nullptr, [](kiv::CoreInterface& core) { return core.packages_getsearchpaths(); });
}

void kivcore_packages_path_build()
{
    forward([](kiv::CoreInterface& core) { core.packages_path_build(); });
}

short kivcore_single_check()
{
    return forward<short>(0, [](kiv::CoreInterface& core) { return core.single_check(); });
}

short kivcore_primload(const char* name, short path)
{
    if (kiv::CoreInterface* core = kiv::core_interface())
        return core->primload(name, path);
    return kiv_message_file_load(name, path);
}

long kivcore_loader_setdisablesetoldreadatom(long flag)
{
    return forward<long>(0, [&](kiv::CoreInterface& core) { return core.loader_setdisablesetoldreadatom(flag); });
}

void kivcore_filepreferences_update()
{
    forward([](kiv::CoreInterface& core) { core.filepreferences_update(); });
}

void* kivcore_popup_new()
{
    return forward<void*>(nullptr, [](kiv::CoreInterface& core) { return core.popup_new(); });
}

void kivcore_popup_free(void* popper)
{
    forward([&](kiv::CoreInterface& core) { core.popup_free(popper); });
}

void kivcore_popup_show(void* popper, object* x, const char* text)
{
    forward([&](kiv::CoreInterface& core) { core.popup_show(popper, x, text); });
}
