// The maps of top-level patchers and the registry of source types. Each top-level patcher keeps
// one map in its extension, which says whether the patcher is learning mappings and of which
// type, and holds its mappings. Switching the mode tells every view of the patcher tree. The
// registry hears the key events of the program and hands them to every map.
#include <algorithm>
#include <mutex>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/jaccess.h"
#include "kiv/jtree.h"
#include "kiv/jtypes.h"
#include "kiv/keyevents.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/param_colors.h"
#include "kiv/param_map.h"
#include "kiv/params.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmidi_layer.h"
#include "map/map_internal.h"
#include "map/source_names.h"
#include "param/param_internal.h"

namespace kiv::params {

// Keeps a shared list of live maps and a static table that gives each source type its name
// functions, its colour and its converter. Callers may pass a subpatcher: it is resolved to its
// top patcher, where the map is looked up under a key and, by some entry points, made. Making a
// map first runs the class setup, without which nothing could be allocated. One recursive lock
// guards the list for walks, queries and withdrawals. A mode change goes from the map's fields to
// the views and last to the map's own listeners.
t_kiv_err midi_custommap(const MapRecord& r, const SourceEvent& e, double x, double* out);
t_kiv_err key_custommap(const MapRecord& r, const SourceEvent& e, double x, double* out);
void key_event(const t_keyevent& k, bool down);

namespace {

using kiv::objects::as_method;

// Opaque red stands until arvo_default_color_rgba writes the entry's colour; the alpha is then
// forced to 1, whatever was written.
t_jrgba host_colour(long entry)
{
    t_jrgba c{1.0, 0.0, 0.0, 1.0};
    arvo_default_color_rgba(&c, entry);
    c.alpha = 1.0;
    return c;
}

// Built at the first call and kept from then on, so the pointers handed out by source_type and
// source_types stay valid. The host colours are read at that same moment and not again. Keys have
// no equality function, so parameter_map_source_isequal compares their symbols.
const std::vector<SourceType>& registry()
{
    static const std::vector<SourceType> types = {
        {gensym("midi"), kMidiSource, host_colour(15), &midi_readable_name, &midi_source_name, &midi_source_equal,
         &midi_custommap},
        {gensym("key"), kSwitchLike, host_colour(14), &key_readable_name, &key_source_name, nullptr, &key_custommap},
    };
    return types;
}

// The lock is recursive because a function run by for_each_map may itself withdraw or look up maps
// on the same thread.
struct MapList {
    std::recursive_mutex lock;  // held while an event goes through the maps
    std::vector<t_parameter_map*> maps;
};

MapList& map_list()
{
    static MapList* list = new MapList;  // maps may go while the program quits
    return *list;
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

// The withdrawal comes first: it waits for a walk on another thread to end, and later walks no
// longer meet the map. The checks on patcher, refresh and store cover a map whose fields were not
// filled yet.
void map_free(t_parameter_map* x)
{
    map_withdraw(x);
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    if (x->refresh)
        qelem_free(x->refresh);
    if (x->store) {
        // Both calls work on the map while its store still exists, so the delete has to come after
        // them.
        unfollow_all(x);
        free_feedback(x);
    }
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

// An object of another class under the key counts as no map. The class is looked up afresh, so
// after a kernel restart a map of the former class is passed over.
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
    // The fields are filled and the map is stored in its patcher before it enters the shared list,
    // so an event walk does not meet a half-made map.
    m->store = new MapStore;
    object_attach_byptr_register(m, top, gensym("nobox"));
    m->refresh = qelem_new(m, &refresh_fn);
    if (object_obex_store(top, maps_key(), m) != 0) {
        // Freeing runs map_free on a map that is not listed yet; erasing it from the list then
        // changes nothing.
        object_free(m);
        return nullptr;
    }
    MapList& l = map_list();
    std::lock_guard<std::recursive_mutex> g(l.lock);
    l.maps.push_back(m);
    return m;
}

struct ModeChange {
    t_atom_long enable;
    symbol* type;
    t_jrgba colour;
};

// The colour reaches the views as a pointer into the caller's local ModeChange, so a view that
// wants to keep it must copy it during the call.
t_atom_long tell_views(t_jpatcher* p, void* arg)
{
    auto* change = static_cast<ModeChange*>(arg);
    for (object* v = jpatcher_get_firstview(reinterpret_cast<object*>(p)); v; v = patcherview_get_nextview(v))
        object_method(v, gensym("mappingenabled"), reinterpret_cast<void*>(change->enable), change->type,
                      &change->colour);
    return 0;
}

struct Focus {
    object* box;
};

t_atom_long set_views_focus(t_jpatcher* p, void* arg)
{
    auto* focus = static_cast<Focus*>(arg);
    for (object* v = jpatcher_get_firstview(reinterpret_cast<object*>(p)); v; v = patcherview_get_nextview(v))
        object_method(v, gensym("setlearningfocusbox"), focus->box);
    return 0;
}

// The registry hears "key" and "keyup" of the program's event notifier.
struct t_map_registry {
    object ob;
};

// "key" is passed on as a press and "keyup" as a release. Other messages, and those without data,
// are dropped before the cast to t_keyevent.
void registry_notify(t_map_registry*, symbol*, symbol* message, void*, void* data)
{
    static symbol* const s_key = gensym("key");
    static symbol* const s_keyup = gensym("keyup");
    if ((message == s_key || message == s_keyup) && data)
        key_event(*static_cast<const t_keyevent*>(data), message == s_key);
}

// Made again after a restart of the kernel, whose classes and notifier are new then.
struct Registry {
    object* instance = nullptr;
    void* attached_to = nullptr;
};

Registry& registry_state()
{
    static Registry r;
    return r;
}

object* registry_object()
{
    Registry& r = registry_state();
    // A missing class means first use or a restarted kernel. Class and instance are then made
    // together, and attached_to is cleared so that listen_to_keys attaches the new instance.
    if (!class_findbyname(gensym("nobox"), gensym("parameter_map_global"))) {
        kivclass* c = class_new("parameter_map_global", nullptr, nullptr, sizeof(t_map_registry), nullptr, 0);
        class_addmethod(c, as_method(&registry_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        r.instance = static_cast<object*>(object_alloc(c));
        r.attached_to = nullptr;
    }
    return r.instance;
}

// Attached once the notifier exists; it may come after the parameter classes.
void listen_to_keys()
{
    object* r = registry_object();
    void* notifier = gensym("##eventnotifier##")->binding;
    Registry& state = registry_state();
    // Repeated calls are expected: nothing happens without a notifier or when this one is already
    // attached. A failed attach leaves attached_to as it was, so the next call tries again.
    if (!r || !notifier || notifier == state.attached_to || object_isnogood(notifier))
        return;
    if (object_attach_byptr_register(r, notifier, gensym("nobox")) == 0)
        state.attached_to = notifier;
}

}  // namespace

t_parameter_map* map_of(object* patcher, bool make)
{
    object* top = top_of(patcher);
    return make ? find_or_make_map(top) : lookup_map(top);
}

// The result is a copy. Once the lock is released a map in it may be freed, so ask map_listed
// before using a pointer that was kept.
std::vector<t_parameter_map*> all_maps()
{
    MapList& l = map_list();
    std::lock_guard<std::recursive_mutex> g(l.lock);
    return l.maps;
}

void for_each_map(const std::function<void(t_parameter_map*)>& fn)
{
    MapList& l = map_list();
    std::lock_guard<std::recursive_mutex> g(l.lock);
    // The walk uses a copy because fn may change the list and so invalidate iterators into it.
    // With maps A, B and C, if fn(A) withdraws B, the look into the live list skips B and goes on
    // to C; a map added meanwhile waits for the next walk. The lock is held throughout, so a
    // withdrawal on another thread waits for the end.
    for (t_parameter_map* m : std::vector<t_parameter_map*>(l.maps))
        if (std::find(l.maps.begin(), l.maps.end(), m) != l.maps.end())  // not withdrawn by an earlier one
            fn(m);
}

// Compares the address without reading through it, so the pointer may belong to a map that is
// already gone.
bool map_listed(t_parameter_map* map)
{
    MapList& l = map_list();
    std::lock_guard<std::recursive_mutex> g(l.lock);
    return std::find(l.maps.begin(), l.maps.end(), map) != l.maps.end();
}

// The map leaves the list before its feedback is freed, so a later walk cannot reach it in
// between. Withdrawing a map that is not listed erases nothing.
void map_withdraw(t_parameter_map* map)
{
    {
        MapList& l = map_list();
        std::lock_guard<std::recursive_mutex> g(l.lock);
        std::erase(l.maps, map);
    }
    if (map->store)
        free_feedback(map);
}

// Names are compared as symbols, not as text. Null and unknown types give null.
const SourceType* source_type(symbol* type)
{
    for (const SourceType& s : registry())
        if (type && type == s.name)
            return &s;
    return nullptr;
}

std::vector<const SourceType*> source_types()
{
    std::vector<const SourceType*> out;
    for (const SourceType& s : registry())
        out.push_back(&s);
    return out;
}

// The work is queued on the map's qelem, whose task is refresh_fn, and not done inside the caller.
// A null map is ignored.
void map_changed(t_parameter_map* map)
{
    if (map && map->refresh)
        qelem_set(map->refresh);
}

// Mapping files: the suffix ".kivmap", the type 'mMap'.
void register_file_type()
{
    if (fileformat_suffixtotype(gensym(".kivmap")))
        return;
    atom row[5];
    atom_setsym(row, gensym(".kivmap"));
    atom_setsym(row + 1, gensym("mMap"));
    atom_setlong(row + 2, 0);
    atom_setsym(row + 3, gensym("Kiv Mappings"));
    atom_setsym(row + 4, gensym("kivmappings"));
    fileformat_message(nullptr, gensym("fileformat"), 5, row);
}

// Runs again for each new map that find_or_make_map makes, so the class, the file type and the key
// listener are each set up only where they are still lacking.
void parameter_map_classes_init()
{
    if (!map_class()) {
        if (kivclass* c = class_new("_parameter_map", nullptr, as_method(&map_free), sizeof(t_parameter_map), nullptr, 0)) {
            class_addmethod(c, as_method(&parameter_map_notify), "notify", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
    }
    mappings_box_initclass();
    register_file_type();
    listen_to_keys();
    midi_set_mapping_handler(&parameter_map_global_midievent);
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_kiv_err parameter_map_initpatcher(object* patcher)
{
    return find_or_make_map(top_of(patcher)) ? 0 : -1;
}

t_kiv_err parameter_map_mappingenabled(object* patcher, symbol* type, t_atom_long enable)
{
    t_parameter_map* map = find_or_make_map(top_of(patcher));
    if (!map)
        return -1;
    // The type is checked before a field is written, so an unknown one leaves the current mode
    // untouched. Switching off accepts whatever type is given.
    const SourceType* source = source_type(type);
    if (enable && !source)
        return -1;
    map->mapping = enable ? 1 : 0;
    map->type = enable ? type : nullptr;
    if (enable && type == gensym("midi"))
        sysmidi_openports(nullptr);
    if (enable && type == gensym("key"))
        listen_to_keys();
    // When switching off, source may be null, so the views get plain red; the type's own colour is
    // taken only when switching on.
    ModeChange change{enable ? 1 : 0, type ? type : gensym(""), {1.0, 0.0, 0.0, 1.0}};
    if (enable)
        change.colour = source->colour;
    jpatcher_traverse(reinterpret_cast<t_jpatcher*>(map->patcher), &tell_views, &change, nullptr);
    map_refresh_focus(map);
    if (enable)
        object_notify(map, gensym("updatefilter"), type);
    return 0;
}

t_atom_long parameter_map_ismapping(object* patcher, symbol** type)
{
    const t_parameter_map* map = lookup_map(top_of(patcher));
    // The mode and its type are two separate writes in parameter_map_mappingenabled. A mode seen
    // as on while the type is still null is reported as off.
    symbol* learned = map && map->mapping ? map->type.load() : nullptr;
    if (type)
        *type = learned ? learned : gensym("");
    return learned ? 1 : 0;
}

void parameter_map_setlearning_forparameter(object* patcher, symbol* dstname)
{
    t_parameter_map* map = lookup_map(top_of(patcher));
    if (!map || !map->mapping)
        return;
    // A null or empty name puts a null box into every view's focus. Without a map in learning mode
    // the views are not told at all.
    Focus focus{dstname && *dstname->name ? parameter_api_box_fromparamname(map->patcher, dstname) : nullptr};
    jpatcher_traverse(reinterpret_cast<t_jpatcher*>(map->patcher), &set_views_focus, &focus, nullptr);
    map_refresh_focus(map);
}

void parameter_map_learningfocus_changed(object* patcher)
{
    // The patcher may have no map, so map_refresh_focus has to accept null.
    map_refresh_focus(lookup_map(top_of(patcher)));
}

symbol* parameter_map_readablesrcname_fromsrcname(symbol* srctype, symbol* srcname)
{
    const SourceType* s = source_type(srctype);
    return s ? s->readable(srcname) : srcname;
}

symbol* parameter_map_srcname_fromreadablename(symbol* srctype, symbol* readable)
{
    const SourceType* s = source_type(srctype);
    // Null stands for an unknown type, a type without a reverse function, or text that the
    // function cannot read.
    return s && s->from_readable ? s->from_readable(readable) : nullptr;
}

t_atom_long parameter_map_source_isequal(symbol* srctype, symbol* existing, symbol* fresh)
{
    const SourceType* s = source_type(srctype);
    // Without an equality function two sources are equal only when they are the same symbol.
    return s && s->equal ? s->equal(existing, fresh) : existing == fresh;
}

t_atom_long parameter_map_source_colour(symbol* srctype, t_jrgba* out)
{
    const SourceType* s = source_type(srctype);
    if (!s || !out)
        return 0;
    *out = s->colour;
    return 1;
}

}  // extern "C"
