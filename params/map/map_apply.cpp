// One map's answer to a source event: learning while the patcher is in mapping mode, then
// driving every parameter mapped from the source (pickup, relative encoders, value mapping).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "kiv/atom.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/jaccess.h"
#include "kiv/jdevicefile.h"
#include "kiv/jtree.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "kiv/sysmidi_layer.h"
#include "kiv/systhread.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

// apply_one opens its event context with this kind and one of the two codes below, chosen by
// whether the source is midi.
constexpr t_atom_long kMappingContextKind = 16;
constexpr t_atom_long kMidiMappingCode = 2817;
constexpr t_atom_long kOtherMappingCode = 2818;

double clamp01(double v)
{
    return v <= 0 ? 0.0 : v > 1 ? 1.0 : v;
}

// ---- learning

struct FocusSearch {
    // Stays null until a view in the patcher tree answers with a box.
    object* box = nullptr;
};

// Sends "getlearningfocusbox" to the patcher's first view. The first box found is kept: once it is
// set, further calls return at once and ask no other view.
t_atom_long ask_focus(t_jpatcher* p, void* arg)
{
    auto* search = static_cast<FocusSearch*>(arg);
    if (search->box)
        return 1;
    if (object* view = jpatcher_get_firstview(reinterpret_cast<object*>(p)))
        search->box = static_cast<object*>(object_method(view, gensym("getlearningfocusbox")));
    return search->box ? 1 : 0;
}

// Searches the views of the whole patcher tree. Null when no view has a focused box or when that
// box is not a usable parameter. learning_focus calls this only on the main thread; other threads
// read the copy kept by map_refresh_focus.
symbol* focused_parameter(t_parameter_map* map)
{
    FocusSearch search;
    jpatcher_traverse(reinterpret_cast<t_jpatcher*>(map->patcher), &ask_focus, &search, nullptr);
    return search.box ? parameter_api_getparamname(map->patcher, search.box) : nullptr;
}

// Completes a learned record from the parameter's range and creates it undoably.
t_kiv_err create_learned(t_parameter_map* map, MapRecord r)
{
    t_parameter_api_info info{};
    if (!source_registered(r.srctype) || !r.srcname || !*r.srcname->name || !r.dstname || !*r.dstname->name ||
        !parameter_api_verify_paramname(map->patcher, r.dstname) ||
        parameter_api_getinfo(map->patcher, r.dstname, &info) != 0)
        return -1;
    // A new mapping starts out covering the parameter's full range.
    r.min = info.minimum;
    r.raz = info.maximum;
    return map_docreate(map, r);
}

// Off the main thread, the range read with the focus; the main thread drops the mapping should
// the parameter be gone by the time it records the edit.
t_kiv_err create_learned_elsewhere(t_parameter_map* map, MapRecord r, const LearningFocus& focus)
{
    if (!source_registered(r.srctype) || !r.srcname || !*r.srcname->name || !r.dstname || !*r.dstname->name)
        return -1;
    // Nothing here looks into the patcher tree, so the range has to come from the focus copy.
    r.min = focus.minimum;
    r.raz = focus.maximum;
    return map_docreate(map, r);
}

// On the main thread only dstname is filled in, because create_learned reads the range itself. On
// other threads the stored copy is returned whole, taken under focus_lock so that name and range
// belong together.
LearningFocus learning_focus(t_parameter_map* map)
{
    if (systhread_ismainthread()) {
        LearningFocus focus;
        focus.dstname = focused_parameter(map);
        return focus;
    }
    std::lock_guard<std::mutex> g(map->store->focus_lock);
    return map->store->focus;
}

// True when the event was taken by learning and is not to be applied.
bool learn(t_parameter_map* map, SourceEvent& e)
{
    symbol* learned = map->type.load();
    if (!map->mapping || !learned)
        return false;
    // This one key name asks for deletion and is accepted whatever source type is being learned;
    // other events must be of the learned type.
    const bool delete_request = e.srctype == gensym("key") && e.srcname == gensym("0.modifiers.-7.code.key");
    if (!delete_request && e.srctype != learned)
        return false;
    const LearningFocus focus = learning_focus(map);
    symbol* dst = focus.dstname;
    // Without a focused parameter the event is not taken, so it still drives existing mappings.
    if (!dst)
        return false;
    MapRecord existing;
    // The delete key arrives as a "key" event, so the record to delete is looked up under the
    // learned type instead of the event's own.
    const bool exists = copy_record(map, delete_request ? learned : e.srctype, dst, &existing);
    if (delete_request) {
        if (exists && map_delete(map, existing, true) == 0)
            e.handled |= 1;
        // The delete key is taken even when there was nothing to delete, but it is marked handled
        // only after a successful deletion.
        return true;
    }
    if (exists) {
        const bool equal = e.source && e.source->equal ? e.source->equal(existing.srcname, e.srcname)
                                                       : existing.srcname == e.srcname;
        // The parameter is already mapped from this very source, so the event goes on to move it.
        if (equal)
            return false;
        // Relearning replaces only the source and its flags; the copied range and pickup settings
        // stay. Setting fresh makes pick_up disregard the last input, which came from the old
        // source.
        existing.srcname = e.srcname;
        existing.flags = e.flags;
        existing.fresh = 1;
        map_docreate(map, existing);
        e.handled |= 1;
        return true;
    }
    MapRecord fresh;
    fresh.patcher = map->patcher;
    fresh.srctype = e.srctype;
    fresh.srcname = e.srcname;
    fresh.dstname = dst;
    fresh.flags = e.flags;
    if (systhread_ismainthread())
        create_learned(map, fresh);
    else
        create_learned_elsewhere(map, fresh, focus);
    e.handled |= 1;
    return true;
}

// ---- application

// Writes back what the mapping saw last.
void record_input(t_parameter_map* map, const MapRecord& r, double x)
{
    // The caller works on a copy, so the stored record is looked up again under the exclusive
    // lock. The source name is compared because the parameter may have been mapped to another
    // source since the copy was made.
    std::unique_lock<std::shared_mutex> g(map->store->lock);
    if (MapRecord* stored = find_record(map, r.srctype, r.dstname); stored && stored->srcname == r.srcname) {
        stored->last = x;
        stored->fresh = 0;
    }
}

// The span must not be zero; pick_up returns before calling this for a fixed range. With lo -20
// and span 40, the value -10 gives 0.25.
double normalised(double v, double lo, double span)
{
    return clamp01((v - lo) / span);
}

// Pickup: true with the input to apply in *x, false to skip the mapping.
bool pick_up(t_parameter_map* map, const MapRecord& r, double resolution, double* x)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    t_parameter_api_info info{};
    const bool read = parameter_api_getnormalizedvalue(r.patcher, r.dstname, &ac, &av) == 0 && ac > 0 && av &&
                      parameter_api_getinfo(r.patcher, r.dstname, &info) == 0;
    const double current = read ? atom_getfloat(av) : 0.0;
    if (av)
        sysmem_freeptr(av);
    const double input = *x;
    // The input is stored before any of the returns below, so skipped events also move the stored
    // position. r is a copy and still holds the previous input and fresh flag, which the tests
    // below rely on.
    record_input(map, r, input);
    if (!read)
        return false;
    const double span = info.maximum - info.minimum;
    if (span == 0)
        return true;  // nothing to pick up on a fixed range
    const double lo = normalised(r.min, info.minimum, span);
    const double hi = normalised(r.raz, info.minimum, span);
    if (hi == lo)
        return true;
    // The control position that would produce the parameter's current value, as a fraction of the
    // mapped range.
    const double E = clamp01((current - lo) / (hi - lo));
    // The tolerance is two control steps: 2 / 128 = 0.015625 for a mapping over the full range at
    // resolution 128.
    const double T = std::fabs(2 * (hi - lo) / resolution);
    const double L = r.last;
    if (r.fresh) {
        if (std::fabs(input - E) <= T)
            return true;
        return r.pickup != 1 && r.pickup != 2;
    }
    // The control has reached the value when the old or new input lies within the tolerance, or
    // when the two lie on opposite sides of it, which catches a fast move that jumps over it.
    const bool crossed = std::fabs(L - E) <= T || std::fabs(input - E) <= T || (L - E) * (input - E) < 0;
    if (crossed || (r.pickup != 1 && r.pickup != 2))
        return true;
    // Mode 1 waits for the crossing. Mode 2 goes on to scale, unless the control has hardly moved.
    if (r.pickup == 1 || std::fabs(input - L) <= kEpsilon)
        return false;
    // Scale: move proportionally toward the end the control moves to.
    if (L > input) {
        // With lo 0, hi 1, E 0.5, a last input of 0.8 and a new one of 0.6, the result is 0.5 -
        // 0.5 * 0.2 / 0.8 = 0.375. The check avoids dividing by zero.
        if (L - lo == 0)
            return true;
        *x = E - std::fabs((E - lo) * (L - input) / (L - lo));
    } else {
        if (hi - L == 0)
            return true;
        *x = E + std::fabs((hi - E) * (input - L) / (hi - L));
    }
    return true;
}

// The signed step of a relative encoder's raw value; 0 for a value the mode does not use.
long relative_delta(uint32_t mode, long n)
{
    struct Code {
        long up_first, up_last, up_base, down_first, down_last, down_base;
    };
    // Each mode yields steps of 1 to 6 up or down. In mode 1 the raw value 3 is +3 and 125 is -3;
    // in mode 2 these are 67 and 61, in mode 3 they are 19 and 13.
    static constexpr Code codes[] = {{1, 6, 0, 122, 127, 128}, {65, 70, 64, 58, 63, 64}, {17, 22, 16, 10, 15, 16}};
    if (mode < 1 || mode > 3)
        return 0;
    const Code& c = codes[mode - 1];
    if (n >= c.up_first && n <= c.up_last)
        return n - c.up_base;
    if (n >= c.down_first && n <= c.down_last)
        return n - c.down_base;
    return 0;
}

// Relative: true with the new input in *x, false to skip the mapping.
bool relative_input(const MapRecord& r, long raw, double* x)
{
    const long d = relative_delta(r.relative, raw);
    if (d == 0)
        return false;
    const double lo = std::fmin(r.min, r.raz);
    const double hi = std::fmax(r.min, r.raz);
    const double R = hi - lo;
    if (R == 0)
        return false;
    t_atom_long ac = 0;
    atom* av = nullptr;
    const bool read = parameter_api_getvalue(r.patcher, r.dstname, &ac, &av) == 0 && ac > 0 && av;
    const double c = read ? atom_getfloat(av) : 0.0;
    if (av)
        sysmem_freeptr(av);
    if (!read)
        return true;
    // Faster turns take larger steps: a delta of 1 moves by 1, 2 by 4, 3 by 8 and 6 by 20. On a
    // range of 0 to 127 at value 64, a delta of +3 gives (64 + 8) / 127, about 0.567. Small ranges
    // scale the step down below.
    const long size = (std::labs(d) - 1) * 4;
    double step = static_cast<double>(size ? size : 1) * (d < 0 ? -1 : 1);
    if (R <= 1)
        step *= 0.01;
    else if (R <= 20)
        step *= 0.1;
    *x = clamp01((std::clamp(c, lo, hi) - lo + step) / R);
    return true;
}

void apply_one(t_parameter_map* map, SourceEvent& e, const MapRecord& r)
{
    const bool midi = (r.flags & kMidiSource) || e.srctype == gensym("midi");
    const char* name = e.srcname->name;
    const double resolution = midi && (std::strstr(name, "ctrl14") || std::strstr(name, "bend")) ? 16384 : 128;
    double x = e.value;
    if (r.pickup) {
        if (!pick_up(map, r, resolution, &x))
            return;
    } else {
        record_input(map, r, x);
    }
    // A relative encoder's input is computed from the raw value and replaces whatever x held.
    if ((r.flags & kMidiSource) && r.relative && !relative_input(r, e.raw, &x))
        return;
    double value = 0;
    eventcontext_begin(kMappingContextKind, midi ? kMidiMappingCode : kOtherMappingCode, 0, &e);
    // A source's own mapping declines with a nonzero result; the default mapping cannot decline.
    const t_kiv_err declined = e.source && e.source->custommap ? e.source->custommap(r, e, x, &value)
                                                               : (value = default_mapping(r, x), 0);
    eventcontext_end();
    // Set before the test for a declined value, so a declined event still counts as handled.
    e.handled |= 1;
    if (declined)
        return;
    atom a;
    atom_setfloat(&a, value);
    if (parameter_api_setvalue(map->patcher, r.dstname, nullptr, &a) != 0)
        return;
    if (e.midi && e.srctype == gensym("midi") && sysmidi_has_outgoing_mapping())
        schedule_feedback(map, r.dstname, &e);
}

// The active mappings of the event's source.
std::vector<MapRecord> mapped_from(t_parameter_map* map, const SourceEvent& e)
{
    // Copies are returned so that the shared lock is released before the records are applied;
    // record_input takes the same lock exclusively and would otherwise block.
    std::vector<MapRecord> mapped;
    std::shared_lock<std::shared_mutex> g(map->store->lock);
    if (const std::vector<MapRecord>* records = records_of(map, e.srctype, false))
        for (const MapRecord& r : *records)
            if (r.srcname == e.srcname && r.active)
                mapped.push_back(r);
    return mapped;
}

}  // namespace

// Renews the focus that learning reads off the main thread. The lookups run before focus_lock is
// taken, so other threads wait only for the assignment. Outside mapping mode a default focus
// replaces the old one.
void map_refresh_focus(t_parameter_map* map)
{
    if (!map || !map->store)
        return;
    LearningFocus focus;
    t_parameter_api_info info{};
    if (map->mapping && map->type.load()) {
        focus.dstname = focused_parameter(map);
        if (focus.dstname && parameter_api_getinfo(map->patcher, focus.dstname, &info) == 0) {
            focus.minimum = info.minimum;
            focus.maximum = info.maximum;
        } else {
            // A name without its range is dropped, since create_learned_elsewhere would take the
            // range from this record.
            focus.dstname = nullptr;
        }
    }
    std::lock_guard<std::mutex> g(map->store->focus_lock);
    map->store->focus = focus;
}

// Sorts an event by whether each one counts. Relative steps add up, so losing one would lose
// movement, while a newer absolute position replaces an older one.
Waiting map_waiting(t_parameter_map* map, const SourceEvent& e)
{
    const std::vector<MapRecord> mapped = mapped_from(map, e);
    if (mapped.empty())
        return Waiting::kNone;
    if (e.flags & kSwitchLike)
        return Waiting::kEach;
    for (const MapRecord& r : mapped)
        if ((r.flags & kMidiSource) && r.relative)
            return Waiting::kEach;
    return Waiting::kLatest;
}

// Expects a valid map and event; map_event checks them before calling.
void map_apply(t_parameter_map* map, SourceEvent& e)
{
    for (const MapRecord& r : mapped_from(map, e))
        apply_one(map, e, r);
}

// The entry for a source event. Learning comes first, so an event that creates or changes a
// mapping does not also move the parameter.
void map_event(t_parameter_map* map, SourceEvent& e)
{
    if (!map || !map->store || !e.srctype || !e.srcname)
        return;
    // In a plug-in target or a patcher inside kiv~, events neither learn nor drive parameters.
    if ((kiv_target_flags_get() & KIV_TARGET_PLUGIN) ||
        jpatcher_is_in_kivtilde(reinterpret_cast<t_jpatcher*>(map->patcher)))
        return;
    if (learn(map, e))
        return;
    // Learning has already run on the calling thread; only the application is deferred when that
    // is not the main thread.
    if (!systhread_ismainthread())
        map_defer_apply(map, e);
    else
        map_apply(map, e);
}

}  // namespace kiv::params
