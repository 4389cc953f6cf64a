// Events that reach a map off the main thread are applied on the main thread. Setting a
// parameter there sends notifications that retain the patcher for a moment; a patcher freed
// on the main thread meanwhile would then be torn down on the event's thread, in the middle
// of the set. On the main thread an event never meets a box or patcher being freed.
#include <list>
#include <mutex>
#include <utility>

#include "classes/method_call.h"
#include "kiv/qelem.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

// Events that count each (presses, relative steps) wait at most this many at a time: a source
// that outruns the main thread loses the excess instead of growing the queue without end.
constexpr size_t kMostWaiting = 4096;

// Runs on the main thread; a freed map purges it. A value set may free the map's own
// patcher, so each event first checks that the map is still listed.
void drain(t_parameter_map* map, symbol*, short, atom*)
{
    std::list<DeferredEvent> events;
    {
        std::lock_guard<std::mutex> g(map->store->deferred_lock);
        events.swap(map->store->deferred);
        map->store->waiting.clear();
        map->store->drain_set = false;
    }
    for (DeferredEvent& d : events) {
        if (!map_listed(map))
            return;
        if (d.event.midi)
            d.event.midi = &d.note;
        map_apply(map, d.event);
    }
}

}  // namespace

void map_defer_apply(t_parameter_map* map, const SourceEvent& e)
{
    const Waiting waiting = map_waiting(map, e);
    if (waiting == Waiting::kNone)
        return;
    MapStore& s = *map->store;
    std::lock_guard<std::mutex> g(s.deferred_lock);
    // The newer position goes after the events that came since the older one.
    if (waiting == Waiting::kLatest) {
        const auto [it, fresh] = s.waiting.try_emplace({e.srctype, e.srcname});
        if (!fresh)
            s.deferred.erase(it->second);
        it->second = s.deferred.insert(s.deferred.end(), {e, e.midi ? *e.midi : MidiNote{}});
    } else if (s.deferred.size() < kMostWaiting) {
        s.deferred.push_back({e, e.midi ? *e.midi : MidiNote{}});
    }
    if (!s.drain_set)
        s.drain_set = defer_low(map, kiv::objects::as_method(&drain), nullptr, 0, nullptr) != nullptr;
}

}  // namespace kiv::params
