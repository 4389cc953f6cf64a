// MIDI feedback: a parameter with a MIDI mapping sends its value back out on every output port
// whose mapping is on, so that motorised and lit controllers follow. Changes driven by the
// controller itself wait until its stream has settled (each moves the same clock), so only the
// last value is sent.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/param_map.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "kiv/sysmidi.h"
#include "kiv/sysmidi_layer.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

constexpr double kSettleDelay = 200.0;

thread_local const Outgoing* t_ticking = nullptr;

struct Message {
    int status;
    int data1;
    int data2;
    long channel;
};

void send_to_port(t_midiportinfo* port, void* arg)
{
    const auto* m = static_cast<const Message*>(arg);
    if (!port || !port->mapping)
        return;
    // Only channels the port carries: another value would turn the status into a different
    // kind of message.
    const long channel = m->channel - port->in.channel_offset;
    if (channel < 0 || channel > 15)
        return;
    sysmidi_sendbytes(port, 3, m->status | channel, m->data1, m->data2);
}

void send(int status, int data1, int data2, long channel)
{
    Message m{status, data1 & 127, data2 & 127, channel};
    sysmidi_iterate(&send_to_port, &m, 0);
}

long nearest(double v)
{
    return std::lround(v);
}

void tick(Outgoing* shared)
{
    // A copy: the MIDI thread may refill the record meanwhile.
    Outgoing copy;
    {
        std::lock_guard<std::mutex> g(*shared->lock);
        copy.record = shared->record;
        copy.data1 = shared->data1;
        copy.data2 = shared->data2;
        copy.channel = shared->channel;
    }
    const Outgoing* out = &copy;
    const MapRecord& r = out->record;
    t_atom_long ac = 0;
    atom* av = nullptr;
    const bool read = parameter_api_getnormalizedvalue(r.patcher, r.dstname, &ac, &av) == 0 && ac > 0 && av;
    double n = read ? atom_getfloat(av) : 0.0;
    if (av)
        sysmem_freeptr(av);
    if (!read)
        return;
    t_ticking = shared;
    struct Done {
        ~Done() { t_ticking = nullptr; }
    } done;
    if (std::fabs(n) <= kEpsilon)
        n = 0;
    if (n != 0 && std::fabs(r.scale - 1.0) > kEpsilon)
        n = std::exp(std::log(n) / r.scale);
    const long k7 = nearest(n * 127);
    const long k14 = nearest(n * 16383);
    const char* name = r.srcname ? r.srcname->name : "";
    if (std::strstr(name, ".ctrl.")) {
        send(0xB0, out->data1, static_cast<int>(k7), out->channel);
    } else if (std::strstr(name, ".note.")) {
        send(0x90, out->data1, out->data2, out->channel);
    } else if (!std::strncmp(name, "bend.", 5)) {
        send(0xE0, static_cast<int>(k14 & 127), static_cast<int>((k14 >> 7) & 127), out->channel);
    } else if (std::strstr(name, ".ctrl14.")) {
        // A pair's first part is below 96 (its partner 32 higher); a name beyond has no bytes.
        const long number = std::strtol(name, nullptr, 10);
        if (number < 0 || number > 95)
            return;
        send(0xB0, static_cast<int>(number), static_cast<int>((k14 >> 7) & 127), out->channel);
        send(0xB0, static_cast<int>(number + 32), static_cast<int>(k14 & 127), out->channel);
    }
}

// The bytes and channel named by the source: number, kind and channel, or a pitch bend's channel.
void fill_from_name(Outgoing& out, symbol* srcname)
{
    long number = 0;
    long channel = 0;
    char kind[64] = {};
    const char* name = srcname ? srcname->name : "";
    if (std::sscanf(name, "bend.%ld.chan", &channel) == 1) {
        out.data1 = 0;
        out.data2 = 64;
    } else if (std::sscanf(name, "%ld.%63[^.].%ld.chan", &number, kind, &channel) == 3) {
        out.data1 = static_cast<int>(number & 127);
        out.data2 = !std::strcmp(kind, "note") ? 64 : 0;
    }
    out.channel = channel;
    out.filled = true;
}

// The parameter's feedback record, made on first need. The caller holds the outgoing lock.
Outgoing* outgoing_of(t_parameter_map* map, symbol* dstname)
{
    std::unique_ptr<Outgoing>& slot = map->store->outgoing[dstname];
    if (!slot) {
        slot = std::make_unique<Outgoing>();
        slot->lock = &map->store->outgoing_lock;
        slot->clock = clock_new_withscheduler(slot.get(), kiv::objects::as_method(&tick),
                                              scheduler_fromobject(map->patcher));
    }
    return slot.get();
}

}  // namespace

void schedule_feedback(t_parameter_map* map, symbol* dstname, const SourceEvent* from)
{
    MapRecord r;
    if (!map || !map->store || !copy_record(map, gensym("midi"), dstname, &r))
        return;
    std::lock_guard<std::mutex> g(map->store->outgoing_lock);
    if (map->store->withdrawn)
        return;
    Outgoing* out = outgoing_of(map, dstname);
    if (!out || !out->clock)
        return;
    // A mapping moved to another source sends as that source.
    if (out->record.srcname != r.srcname)
        out->filled = false;
    out->record = r;
    if (from && from->midi) {
        out->data1 = from->midi->data1;
        out->data2 = from->midi->data2;
        out->channel = from->midi->channel;
        out->filled = true;
        clock_fdelay(out->clock, kSettleDelay);
        return;
    }
    if (!out->filled)
        fill_from_name(*out, r.srcname);
    if (t_ticking != out)
        clock_fdelay(out->clock, 0);
}

void free_feedback(t_parameter_map* map)
{
    std::unordered_map<symbol*, std::unique_ptr<Outgoing>> gone;
    {
        std::lock_guard<std::mutex> g(map->store->outgoing_lock);
        map->store->withdrawn = true;
        gone.swap(map->store->outgoing);
    }
    // Outside the lock: a tick running meanwhile takes it.
    for (auto& [name, out] : gone)
        if (out && out->clock)
            freeobject(out->clock);
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

void parameter_map_valueof_set(object* patcher, symbol* dstname)
{
    t_parameter_map* map = patcher && dstname ? map_of(patcher, false) : nullptr;
    if (map && sysmidi_has_outgoing_mapping())
        schedule_feedback(map, dstname, nullptr);
}

}  // extern "C"
