// A map listens to the parameter objects of its mapped destinations: a renamed parameter keeps
// its mappings under the new name, a deleted one loses them, and a narrowed range pulls the
// mapping bounds back inside it.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "api/param_byname.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/registry.h"
#include "map/map_internal.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

// Goes from the name to the owning object and from there to its parameter object; null when no
// owner has that name, which attach accepts.
t_param_object* parameter_named(t_parameter_map* map, symbol* name)
{
    object* owner = parameter_owner_named(map->patcher, name);
    return owner ? param_of(owner) : nullptr;
}

// The attached list mirrors the registrations made, so a parameter mapped from two source types is
// registered once. It grows only when registering succeeds, which lets a later call try again
// after a failure.
void attach(t_parameter_map* map, object* p)
{
    std::vector<object*>& attached = map->store->attached;
    if (!p || std::find(attached.begin(), attached.end(), p) != attached.end())
        return;
    if (object_attach_byptr_register(map, p, gensym("nobox")) == 0)
        attached.push_back(p);
}

void detach(t_parameter_map* map, object* p)
{
    std::vector<object*>& attached = map->store->attached;
    if (std::find(attached.begin(), attached.end(), p) == attached.end())
        return;
    object_detach_byptr(map, p);
    std::erase(attached, p);
}

// The parameter is gone: its mappings of every type go with it.
void forget(t_parameter_map* map, symbol* name)
{
    bool changed = false;
    {
        // One write lock covers every type, so a reader sees all of the parameter's mappings or
        // none. The loop walks the registered types rather than the store's own list, because
        // remove_record may erase a type from that list.
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        for (const SourceType* t : source_types())
            changed |= remove_record(map, t->name, name);
    }
    if (changed)
        map_changed(map);
}

void rename(t_parameter_map* map, symbol* old_name, symbol* new_name)
{
    if (!old_name || !new_name || old_name == new_name)
        return;
    bool changed = false;
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        for (const SourceType* t : source_types()) {
            MapRecord* r = find_record(map, t->name, old_name);
            if (!r)
                continue;
            // A copy is needed here: remove_record erases the record r points to, and store_record
            // then appends the copy, replacing a mapping of this type already held under the new
            // name.
            MapRecord moved = *r;
            moved.dstname = new_name;
            remove_record(map, t->name, old_name);
            changed |= store_record(map, moved);
        }
    }
    if (changed)
        map_changed(map);
}

// Bounds outside the new range become the range, in the mapping's direction.
void clamp_to_range(t_parameter_map* map, const t_param_object* p)
{
    // The parameter's range may run downwards, so its ends are sorted before comparing.
    const double pmin = std::fmin(p->parameter_mmin, p->parameter_mmax);
    const double pmax = std::fmax(p->parameter_mmin, p->parameter_mmax);
    bool changed = false;
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        for (const SourceType* t : source_types()) {
            MapRecord* r = find_record(map, t->name, p->parameter_longname);
            // One bound outside is enough to replace both. With a range of 0 to 100, a mapping
            // from 120 down to 20 becomes 100 down to 0, while one from 80 to 20 stays as it is.
            if (!r || (std::fmin(r->min, r->raz) >= pmin && std::fmax(r->min, r->raz) <= pmax))
                continue;
            const bool inverted = r->min > r->raz;
            r->min = inverted ? pmax : pmin;
            r->raz = inverted ? pmin : pmax;
            changed = true;
        }
    }
    if (changed)
        map_changed(map);
}

symbol* attr_name(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, param_syms().getname)) : nullptr;
}

}  // namespace

void follow_parameter(t_parameter_map* map, symbol* dstname)
{
    if (map && map->store)
        attach(map, reinterpret_cast<object*>(parameter_named(map, dstname)));
}

void unfollow_all(t_parameter_map* map)
{
    // Walks a copy, so that a change to the list during detaching cannot upset the loop.
    for (object* p : std::vector<object*>(map->store->attached))
        object_detach_byptr(map, p);
    map->store->attached.clear();
}

void parameter_map_notify(t_parameter_map* x, symbol*, symbol* message, void* sender, void* data)
{
    static symbol* const s_free = gensym("free");
    // Must come before the class test below, which would turn the patcher away as a sender that is
    // no parameter object.
    if (x && sender && sender == x->patcher && message == s_free) {
        map_withdraw(x);
        return;
    }
    kivclass* pc = param_object_class();
    if (!x || !x->store || !sender || !pc || object_class(sender) != pc)
        return;
    auto* p = static_cast<t_param_object*>(sender);
    static symbol* const s_rename = gensym("rename");
    // While the patcher itself is being freed, its parameters go too. Only the registration is
    // dropped then; the mappings stay stored and no change is announced.
    if (jpatcher_getfreed(reinterpret_cast<t_jpatcher*>(x->patcher))) {
        if (message == s_free)
            detach(x, &p->ob);
        return;
    }
    if (message == s_free) {
        detach(x, &p->ob);
        // A replaced owner leaves its name to another object: the map listens to that one and the
        // mappings stay. Without a successor they are forgotten.
        t_param_object* successor =
            p->parameter_bogus == kOwnerReplaced ? parameter_named(x, p->parameter_longname) : nullptr;
        if (successor && successor != p)
            attach(x, &successor->ob);
        else
            forget(x, p->parameter_longname);
    } else if (message == param_syms().attr_modified) {
        symbol* name = attr_name(data);
        // A parameter can drop out while its object lives on, and is then treated as deleted. The
        // replaced state is left to the "free" message, where the successor is looked up.
        if (name == param_syms().parameter_bogus && p->parameter_bogus != kActive &&
            p->parameter_bogus != kOwnerReplaced) {
            detach(x, &p->ob);
            forget(x, p->parameter_longname);
        } else if (name == param_syms().parameter_range) {
            clamp_to_range(x, p);
        }
    } else if (message == s_rename) {
        // The message carries the old name; the new one is already in the parameter object.
        rename(x, static_cast<symbol*>(data), p->parameter_longname);
    }
}

}  // namespace kiv::params
