// The map of a top-level patcher: its mapping mode and its stored mappings.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kiv/sched.h"
#include "kiv/dictionary.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/param_map.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

namespace kiv::params {

// A name a mapping can use: present and not empty.
inline bool usable_name(symbol* s)
{
    return s && s->name && *s->name;
}

constexpr double kEpsilon = 2.220446049250313e-16;

// Flags of a source event and of a learned mapping.
enum MapFlags : int32_t { kSwitchLike = 1, kMidiSource = 2 };

// One mapping: a source event of a type drives one parameter.
struct MapRecord {
    object* patcher = nullptr;
    symbol* srctype = nullptr;
    symbol* srcname = nullptr;
    symbol* dstname = nullptr;
    double min = 0.0;
    double raz = 1.0;
    double scale = 1.0;
    long steps = 0;
    int32_t flags = 0;
    char active = 1;
    uint32_t relative = 0;
    uint32_t trigger = 0;
    uint32_t pickup = 0;
    double last = 0.0;
    char fresh = 1;
};

struct SourceEvent;

// A registered source type: its names, equality and value mapping.
struct SourceType {
    symbol* name;
    int32_t flags;
    t_jrgba colour;
    symbol* (*readable)(symbol* srcname);
    symbol* (*from_readable)(symbol* readable);
    bool (*equal)(symbol* existing, symbol* fresh);
    // 0 with the parameter value in *out; non-zero declines.
    t_kiv_err (*custommap)(const MapRecord& r, const SourceEvent& e, double x, double* out);
};

// An event of a source, as every map sees it.
struct SourceEvent {
    symbol* srctype = nullptr;
    symbol* srcname = nullptr;
    const struct MidiNote* midi = nullptr;
    long raw = 0;
    double value = 0.0;
    const SourceType* source = nullptr;
    int32_t flags = 0;
    int32_t handled = 0;
};

// The MIDI data behind an event: bytes and channel, for feedback.
struct MidiNote {
    int type;
    int data1;
    int data2;
    long channel;
};

// An event waiting for the main thread, with its own copy of the MIDI data.
struct DeferredEvent {
    SourceEvent event;
    MidiNote note;
};

// What a mapped parameter sends back out as MIDI, after changes settle.
struct Outgoing {
    t_clock* clock = nullptr;
    std::mutex* lock = nullptr;  // the store's outgoing lock
    MapRecord record;
    int data1 = 0;
    int data2 = 0;
    long channel = 0;
    bool filled = false;
};

// The focused parameter and its range, read on the main thread for learning elsewhere: the
// MIDI thread never looks at views or boxes, which the main thread may be deleting.
struct LearningFocus {
    symbol* dstname = nullptr;
    double minimum = 0.0;
    double maximum = 1.0;
};

// Per source type, the mappings in the order they were stored.
struct MapStore {
    std::shared_mutex lock;
    std::vector<std::pair<symbol*, std::vector<MapRecord>>> types;
    std::mutex outgoing_lock;
    std::unordered_map<symbol*, std::unique_ptr<Outgoing>> outgoing;
    std::vector<object*> attached;  // parameter objects the map listens to
    bool withdrawn = false;         // no feedback any more; under outgoing_lock
    // Events that came on another thread, applied on the main thread in their order. A
    // position (a controller, a bend) waits once per source: a newer one replaces it.
    std::mutex deferred_lock;
    std::list<DeferredEvent> deferred;
    std::map<std::pair<symbol*, symbol*>, std::list<DeferredEvent>::iterator> waiting;
    bool drain_set = false;
    std::mutex focus_lock;
    LearningFocus focus;
};

struct t_parameter_map {
    object ob;
    object* patcher;
    std::atomic<char> mapping;
    std::atomic<symbol*> type;  // the type being learned; null while not mapping
    MapStore* store;
    t_qelem* refresh;
};

// The map of the patcher's top-level patcher; made on request.
t_parameter_map* map_of(object* patcher, bool make);
// Every live map; each map in turn, none freed meanwhile (an event reaching the maps from the
// MIDI thread while the main thread frees a patcher).
std::vector<t_parameter_map*> all_maps();
void for_each_map(const std::function<void(t_parameter_map*)>& fn);
// Takes the map out of the events before its patcher frees its boxes: waits for an event
// going through the maps on another thread, and stops the feedback for good.
void map_withdraw(t_parameter_map* map);
// The registered source type of that name, or null.
const SourceType* source_type(symbol* type);
inline bool source_registered(symbol* type)
{
    return source_type(type) != nullptr;
}
// The registered types in registration order.
std::vector<const SourceType*> source_types();
// After any change: the windows update and the views repaint on the main thread.
void map_changed(t_parameter_map* map);

// The mappings of a type; the record of a destination. The caller holds the lock.
std::vector<MapRecord>* records_of(t_parameter_map* map, symbol* type, bool make);
MapRecord* find_record(t_parameter_map* map, symbol* type, symbol* dst);
// Stores a record (replacing the destination's mapping of its type) and removes one; the
// caller holds the write lock. False for an unregistered type or a missing mapping.
bool store_record(t_parameter_map* map, const MapRecord& r);
bool remove_record(t_parameter_map* map, symbol* type, symbol* dst);
// A copy of the stored record under the read lock.
bool copy_record(t_parameter_map* map, symbol* type, symbol* dst, MapRecord* out);

// The dictionary forms: the full form names the type and destination as well.
bool record_from(t_dictionary* d, symbol* srctype, symbol* dstname, MapRecord& r);
t_dictionary* record_to(const MapRecord& r, bool full);

// Each mapping of a "parameter_map" entry (type, then destination), skipping unreadable ones.
void read_entry(t_dictionary* entry, const std::function<void(const MapRecord&)>& take);
// Replaces every mapping with those of a "parameter_map" entry.
void replace_all(t_parameter_map* map, t_dictionary* entry, bool check);
// Writes the "parameter_map" entry; nothing without mappings.
void append_entry(t_parameter_map* map, t_dictionary* d);

// The map follows the parameter objects of its mapped destinations.
void follow_parameter(t_parameter_map* map, symbol* dstname);
void unfollow_all(t_parameter_map* map);

// Undoable edits through the patcher's controller.
t_kiv_err map_docreate(t_parameter_map* map, const MapRecord& r);
t_kiv_err map_delete(t_parameter_map* map, const MapRecord& r, bool refresh);

// Notifications of the parameter objects the map follows.
void parameter_map_notify(t_parameter_map* x, symbol* sender_name, symbol* message, void* sender, void* data);

// Learning and application of one event by one map. Off the main thread the event is
// learned at once and applied later on the main thread, where boxes and patchers are freed.
void map_event(t_parameter_map* map, SourceEvent& e);
// Reads the learning focus again from the views (main thread); learning off the main thread
// uses what was read last.
void map_refresh_focus(t_parameter_map* map);
// Drives every parameter mapped from the event's source (main thread).
void map_apply(t_parameter_map* map, SourceEvent& e);
// How an event of the source waits for the main thread: not at all when nothing is mapped from
// it, each one when it counts (a switch pressed, a relative encoder's step), or only the latest
// when every mapping takes it as a position.
enum class Waiting { kNone, kEach, kLatest };
Waiting map_waiting(t_parameter_map* map, const SourceEvent& e);
// Queues the event for the main thread.
void map_defer_apply(t_parameter_map* map, const SourceEvent& e);
// Whether the map is still among the live maps (it leaves them when its patcher goes).
bool map_listed(t_parameter_map* map);
// Value arithmetic.
double default_mapping(const MapRecord& r, double x);
t_kiv_err default_trigger(const MapRecord& r, double x, double* out);

// MIDI feedback of a parameter change; the feedback records go with the map.
void schedule_feedback(t_parameter_map* map, symbol* dstname, const SourceEvent* from);
void free_feedback(t_parameter_map* map);

// The "mappings" box class.
void mappings_box_initclass();

// The controller and dialog hooks the program installed.
const t_parameter_map_hooks& map_hooks();

}  // namespace kiv::params
