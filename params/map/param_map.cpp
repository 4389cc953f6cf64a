// Mapping mode of top-level patchers: each top-level patcher keeps one map in its extension,
// which says whether the patcher is learning mappings and of which source type. Switching the
// mode tells every view of the patcher tree.
#include <array>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jtree.h"
#include "kiv/jtypes.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/symbol.h"
#include "kiv/sysmidi_layer.h"
#include "map/map_internal.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

// A registered source type and its highlight colour.
struct Source {
    const char* name;
    t_jrgba colour;
};

const std::array<Source, 2>& sources()
{
    static const std::array<Source, 2> s{{
        {"midi", {64 / 255.0, 52 / 255.0, 239 / 255.0, 1.0}},
        {"key", {1.0, 100 / 255.0, 0.0, 1.0}},
    }};
    return s;
}

const Source* source_of(symbol* type)
{
    for (const Source& s : sources())
        if (type && type == gensym(s.name))
            return &s;
    return nullptr;
}

// Looked up each time: the kernel may have been restarted since the class was made.
kivclass* map_class()
{
    return class_findbyname(gensym("nobox"), gensym("_parameter_map"));
}

symbol* maps_key()
{
    static symbol* const s = gensym("##parameter_maps##");
    return s;
}

void map_free(t_parameter_map* x)
{
    if (x->refresh)
        qelem_free(x->refresh);
    delete x->store;
    x->store = nullptr;
}

t_atom_long repaint_views(t_jpatcher* p, void*)
{
    for (object* v = jpatcher_get_firstview(reinterpret_cast<object*>(p)); v; v = patcherview_get_nextview(v))
        object_method(v, gensym("repaintlearningfocusbox"));
    return 0;
}

void refresh_fn(void* arg)
{
    auto* map = static_cast<t_parameter_map*>(arg);
    object_notify(map, gensym("updatewindow"), nullptr);
    jpatcher_traverse(reinterpret_cast<t_jpatcher*>(map->patcher), &repaint_views, nullptr, nullptr);
}

object* top_of(object* patcher)
{
    return patcher ? reinterpret_cast<object*>(jpatcher_gettoppatcher(reinterpret_cast<t_jpatcher*>(patcher))) : nullptr;
}

t_parameter_map* lookup_map(object* top)
{
    void* m = nullptr;
    if (!top || object_obex_lookup(top, maps_key(), &m) != 0 || !m)
        return nullptr;
    return object_class(m) == map_class() ? static_cast<t_parameter_map*>(m) : nullptr;
}

t_parameter_map* find_or_make_map(object* top)
{
    if (!top)
        return nullptr;
    if (t_parameter_map* m = lookup_map(top))
        return m;
    parameter_map_classes_init();
    kivclass* mc = map_class();
    auto* m = mc ? static_cast<t_parameter_map*>(object_alloc(mc)) : nullptr;
    if (!m)
        return nullptr;
    m->patcher = top;
    m->store = new MapStore;
    m->refresh = qelem_new(m, &refresh_fn);
    if (object_obex_store(top, maps_key(), m) != 0) {
        object_free(m);
        return nullptr;
    }
    return m;
}

struct ModeChange {
    t_atom_long enable;
    symbol* type;
    t_jrgba colour;
};

t_atom_long tell_views(t_jpatcher* p, void* arg)
{
    auto* change = static_cast<ModeChange*>(arg);
    for (object* v = jpatcher_get_firstview(reinterpret_cast<object*>(p)); v; v = patcherview_get_nextview(v))
        object_method(v, gensym("mappingenabled"), reinterpret_cast<void*>(change->enable), change->type,
                      &change->colour);
    return 0;
}

t_kiv_err enable_mapping(t_parameter_map* map, symbol* type, t_atom_long enable)
{
    const Source* source = source_of(type);
    if (enable && !source)
        return -1;
    map->mapping = enable ? 1 : 0;
    map->type = enable ? type : nullptr;
    if (enable && type == gensym("midi"))
        sysmidi_openports(nullptr);
    ModeChange change{enable ? 1 : 0, type ? type : gensym(""), {1.0, 0.0, 0.0, 1.0}};
    if (enable)
        change.colour = source->colour;
    jpatcher_traverse(reinterpret_cast<t_jpatcher*>(map->patcher), &tell_views, &change, nullptr);
    if (enable)
        object_notify(map, gensym("updatefilter"), type);
    return 0;
}

}  // namespace

t_parameter_map* map_of(object* patcher, bool make)
{
    object* top = top_of(patcher);
    return make ? find_or_make_map(top) : lookup_map(top);
}

bool source_registered(symbol* type)
{
    return source_of(type) != nullptr;
}

void map_changed(t_parameter_map* map)
{
    if (map && map->refresh)
        qelem_set(map->refresh);
}

void parameter_map_classes_init()
{
    if (map_class())
        return;
    if (kivclass* c = class_new("_parameter_map", nullptr, as_method(&map_free), sizeof(t_parameter_map), nullptr, 0))
        class_register(gensym("nobox"), c);
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_kiv_err parameter_map_mappingenabled(object* patcher, symbol* type, t_atom_long enable)
{
    t_parameter_map* map = find_or_make_map(top_of(patcher));
    return map ? enable_mapping(map, type, enable) : -1;
}

t_atom_long parameter_map_ismapping(object* patcher, symbol** type)
{
    const t_parameter_map* map = lookup_map(top_of(patcher));
    const bool on = map && map->mapping && map->type;
    if (type)
        *type = on ? map->type : gensym("");
    return on ? 1 : 0;
}

}  // extern "C"
