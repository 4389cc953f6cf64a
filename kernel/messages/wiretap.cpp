// Watchpoints on patch cords: ids 1 to 1000, the connection they monitor, the last message.
#include "kiv/wiretap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/outlet.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "messages/msg_debug_hooks.h"

namespace kiv::objects {
namespace {

constexpr t_atom_long kMaxIds = 1000;
constexpr long kNotUserSettable = 512;

struct t_wiretap {
    object ob;
    void* outlet;
    object* source;
    object* destination;
    void* inlet;
    object* patcher;
    object* cord;
    t_atom_long id;
    t_atom_long flags;
    std::vector<atom>* lastmessage;  // guarded by lock()
    symbol* name;
};

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

std::array<bool, kMaxIds + 1>& used_ids()
{
    static std::array<bool, kMaxIds + 1> ids{};
    return ids;
}

t_atom_long take_id(t_atom_long wanted)
{
    auto& ids = used_ids();
    if (wanted >= 1 && wanted <= kMaxIds && !ids[static_cast<size_t>(wanted)]) {
        ids[static_cast<size_t>(wanted)] = true;
        return wanted;
    }
    for (t_atom_long i = 1; i <= kMaxIds; ++i)
        if (!ids[static_cast<size_t>(i)]) {
            ids[static_cast<size_t>(i)] = true;
            return i;
        }
    return 0;
}

kivclass* s_class = nullptr;

t_wiretap* as_tap(object* x)
{
    return x && s_class && object_classname(x) == gensym("wiretap") ? reinterpret_cast<t_wiretap*>(x) : nullptr;
}

symbol* monitor_key()
{
    return gensym("monitor");
}

void wiretap_free_imp(t_wiretap* x)
{
    std::lock_guard<std::mutex> guard(lock());
    if (x->id >= 1 && x->id <= kMaxIds)
        used_ids()[static_cast<size_t>(x->id)] = false;
    delete x->lastmessage;
    x->lastmessage = nullptr;
    if (x->name)
        object_unregister(x);
}

// One message through the connection; recorded only while messages are traced.
void wiretap_monitor(t_wiretap* x, symbol* s, t_atom_long ac, atom* av)
{
    if (!g_msg_debug_tracing.load())
        return;
    std::vector<atom> message;
    const bool numeric = ac > 0 && av && (atom_gettype(av) == atomtype_long || atom_gettype(av) == atomtype_float);
    if (s == gensym("bang")) {
        message.resize(1);
        atom_setsym(message.data(), s);
    } else if (!((s == gensym("int") || s == gensym("float") || s == gensym("list") || !s || s == gensym("")) &&
                 numeric)) {
        message.resize(1);
        atom_setsym(message.data(), s ? s : gensym(""));
    }
    if (ac > 0 && av)
        message.insert(message.end(), av, av + ac);
    {
        std::lock_guard<std::mutex> guard(lock());
        if (x->lastmessage)
            *x->lastmessage = std::move(message);
    }
    object_attr_touch(x, gensym("lastmessage"));
}

t_kiv_err get_lastmessage(t_wiretap* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    std::lock_guard<std::mutex> guard(lock());
    const t_atom_long n = x->lastmessage ? static_cast<t_atom_long>(x->lastmessage->size()) : 0;
    if (!*ac || !*av) {
        *av = n ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom))) : nullptr;
        *ac = *av ? n : 0;
    } else {
        *ac = std::min(*ac, n);
    }
    if (*ac)
        std::memcpy(*av, x->lastmessage->data(), static_cast<size_t>(*ac) * sizeof(atom));
    return 0;
}

t_kiv_err ignore_set(t_wiretap*, void*, t_atom_long, atom*)
{
    return 0;
}

t_kiv_err set_flags(t_wiretap* x, void*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return 0;
    const t_atom_long flags = atom_getlong(av);
    outlet_addmonitor(x->outlet, x, x->inlet, monitor_key(), static_cast<t_atom_ulong>(flags));
    x->flags = flags;
    return 0;
}

void make_class()
{
    if (s_class)
        return;
    kivclass* c = class_new("wiretap", nullptr, as_method(&wiretap_free_imp), sizeof(t_wiretap), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&wiretap_monitor), "monitor", atomtype_cant, 0);
    class_addmethod(c, as_method(&wiretap_remove), "remove", atomtype_cant, 0);
    class_addattr(c, attribute_new("lastmessage", gensym("atom"), kNotUserSettable, as_method(&get_lastmessage),
                                   as_method(&ignore_set)));
    class_addattr(c, attr_offset_new("id", gensym("long"), kNotUserSettable, nullptr, nullptr,
                                     offsetof(t_wiretap, id)));
    class_addattr(c, attr_offset_new("flags", gensym("long"), kNotUserSettable, nullptr, as_method(&set_flags),
                                     offsetof(t_wiretap, flags)));
    class_register(gensym("nobox"), c);
    s_class = c;
}

}  // namespace
}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT object* wiretap_new(void* outlet, object* source, object* destination, void* inlet, object* patcher,
                               object* cord, t_atom_long id, t_atom_long flags)
{
    make_class();
    auto* x = s_class ? static_cast<t_wiretap*>(object_alloc(s_class)) : nullptr;
    if (!x)
        return nullptr;
    x->outlet = outlet;
    x->source = source;
    x->destination = destination;
    x->inlet = inlet;
    x->patcher = patcher;
    x->cord = cord;
    x->lastmessage = new std::vector<atom>;
    {
        std::lock_guard<std::mutex> guard(lock());
        x->id = take_id(id);
    }
    x->flags = flags;
    outlet_addmonitor(outlet, x, inlet, monitor_key(), static_cast<t_atom_ulong>(flags));
    x->name = object_register_unique(gensym("nobox"), symbol_unique(), x);
    return &x->ob;
}

KIV_EXPORT void wiretap_remove(object* o)
{
    if (t_wiretap* x = as_tap(o))
        outlet_removemonitor(x->outlet, x->inlet, monitor_key(), static_cast<t_atom_ulong>(x->flags));
}

KIV_EXPORT t_atom_long wiretap_tracing(void)
{
    return g_msg_debug_tracing.load() ? 1 : 0;
}

}  // extern "C"
