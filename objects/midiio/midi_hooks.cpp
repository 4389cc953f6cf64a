// The scheduler's MIDI input hooks: each received message goes, as "input", to the relay of
// the classes that take it; and the set-up of the whole family.
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>
#include <set>

#include "kiv/midi_mapping.h"
#include "midiboxes/midiboxes.h"
#include "midiio/midiio_internal.h"
#include "midiports/sysmidi_internal.h"

namespace kiv::midi {
namespace {

// Carries received MIDI from the scheduler's callbacks to the objects, and port changes to those
// in the live set. stdin_sendinput packs a channel message as atoms with the port first and the
// channel last; midiin_sendinput sends a copy of raw bytes. Both go through a relay hub, whose
// listeners get them as the "input" message. kiv_internals_midi_init registers the classes, makes
// the hubs and installs the callbacks last, so input finds its receivers ready.
std::mutex g_live_lock;
std::set<t_midiobj*>& live()
{
    static auto* s = new std::set<t_midiobj*>;  // lives to the end of the process
    return *s;
}

void notify_live(const char* selector, t_midiportinfo* port, long isinput)
{
    // The targets are copied under the lock and called after it is released: a handler that
    // creates or frees a MIDI object takes the same non-recursive mutex and would deadlock.
    std::vector<t_midiobj*> targets;
    {
        std::lock_guard hold(g_live_lock);
        for (t_midiobj* x : live())
            if (x->direction == isinput)
                targets.push_back(x);
    }
    for (t_midiobj* x : targets)
        object_method(x, gensym(selector), port);
}

void send_input(const char* relay, t_scheduler* s, long ac, atom* av)
{
    t_through* hub = relay_hub(relay);
    if (!hub)
        return;
    eventcontext_begin(EVENTCONTEXT_KIND_MIDI, 0, 0, nullptr);
    through_scheduler_sendit(hub, s, nullptr, 0, gensym("input"), ac, av);
    eventcontext_end();
}

void free_block(void* block)
{
    sysmem_freeptr(block);
}

}  // namespace

void live_add(t_midiobj* x)
{
    std::lock_guard hold(g_live_lock);
    live().insert(x);
}

void live_remove(t_midiobj* x)
{
    std::lock_guard hold(g_live_lock);
    live().erase(x);
}

void stdin_sendinput(t_scheduler* s, t_midi_status* status, t_midiin_port* port, unsigned char* data)
{
    // Indexed by kind, which follows the order of the MIDI status bytes from note-off (0) to pitch
    // bend (6); note-off and note-on share a hub.
    static const char* const relays[] = {"##stdin_notein##", "##stdin_notein##", "##stdin_polyin##", "##stdin_ctlin##",
                                         "##stdin_pgmin##",  "##stdin_touchin##", "##stdin_bendin##"};
    const t_atom_long kind = status->kind;
    if (kind < 0 || kind > 6 || !data)
        return;
    atom av[4];
    atom_setobj(av, port);
    const t_atom_long channel = status->channel + 1;
    long ac = 0;
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
        atom_setlong(av + 1, data[0]);
        // A note-off is sent as velocity 0 whatever its release velocity: kind 0 with bytes 60, 64
        // on channel index 2 gives 60, 0, 3.
        atom_setlong(av + 2, kind == 0 ? 0 : data[1]);
        atom_setlong(av + 3, channel);
        ac = 4;
        break;
    case 4:
    case 5:
        atom_setlong(av + 1, data[0]);
        atom_setlong(av + 2, channel);
        ac = 3;
        break;
    case 6:
        // Only the high seven bits of the bend go out; the low byte data[0] is dropped, so a
        // centred bend (0, 64) gives 64.
        atom_setlong(av + 1, data[1]);
        atom_setlong(av + 2, channel);
        ac = 3;
        break;
    }
    send_input(relays[kind], s, ac, av);
}

void midiin_sendinput(long kind, t_scheduler* s, t_midi_status*, t_midiin_port* port, unsigned char* data, long length)
{
    static const char* const relays[] = {nullptr, "##midiin_rtin##", "##midiin_midiin##", "##midiin_sysexin##"};
    t_through* hub = kind >= 1 && kind <= 3 ? relay_hub(relays[kind]) : nullptr;
    if (!hub || !data || length <= 0)
        return;
    // The bytes are copied because the buffer belongs to the caller, and free_block travels with
    // the copy so that the relay can release it.
    auto* block = reinterpret_cast<unsigned char*>(sysmem_newptr(static_cast<t_ptr_uint>(length)));
    if (!block)
        return;
    std::memcpy(block, data, static_cast<size_t>(length));
    atom av[3];
    atom_setobj(av, port);
    atom_setobj(av + 1, block);
    atom_setlong(av + 2, length);
    eventcontext_begin(EVENTCONTEXT_KIND_MIDI, 0, 0, nullptr);
    through_scheduler_sendit_extended(hub, s, nullptr, 0, gensym("input"), 3, av, &free_block, block);
    eventcontext_end();
}

std::atomic<t_midi_mapping_handler> g_mapping_handler{nullptr};

// Channel messages of ports whose mapping is on go to the parameter mapping.
void stdin_handlemapping(t_midi_status* status, t_midiin_port* port, unsigned char* data)
{
    // Loaded once, so the test and the call use the same pointer even if the handler is cleared in
    // between; acquire pairs with the release store in midi_set_mapping_handler.
    const t_midi_mapping_handler fn = g_mapping_handler.load(std::memory_order_acquire);
    // The scheduler hands the port record by its first member.
    auto* info = reinterpret_cast<t_midiportinfo*>(port);
    if (!fn || !status || !info || !info->mapping || !data || status->kind < 0 || status->kind > 6)
        return;
    t_midi_eventnotification n{};
    n.type = static_cast<char>(status->kind);
    n.data1 = data[0] & 127;
    // Program change and channel pressure carry one data byte, so data[1] is not read for them.
    n.data2 = status->kind == 4 || status->kind == 5 ? 0 : data[1] & 127;
    // Counts from 0 here, unlike the channel atom of stdin_sendinput, which counts from 1.
    n.channel = static_cast<long>(status->channel);
    n.port = info;
    n.portindex = info->abbrev;
    fn(&n);
}

const MidiSetupStep* midi_setup_steps(int* count)
{
    // in_class_init and out_class_init look their class up by this name, so a name that matches no
    // table entry registers nothing.
    static const MidiSetupStep steps[] = {
        {"bendin", &in_class_init},
        {"bendout", &out_class_init},
        {"ctlin", &in_class_init},
        {"ctlout", &out_class_init},
        {"midiformat", [](const char*) { kiv::objects::midiformat_initclass(); }},
        {"midiin", &raw_class_init},
        {"notein", &in_class_init},
        {"noteout", &out_class_init},
        {"midiout", &raw_class_init},
        {"midiparse", [](const char*) { kiv::objects::midiparse_initclass(); }},
        {"pgmin", &in_class_init},
        {"pgmout", &out_class_init},
        {"polyin", &in_class_init},
        {"polyout", &out_class_init},
        {"rtin", &raw_class_init},
        {"sysexin", &raw_class_init},
        {"touchin", &in_class_init},
        {"touchout", &out_class_init},
    };
    *count = static_cast<int>(std::size(steps));
    return steps;
}

}  // namespace kiv::midi

extern "C" KIV_EXPORT void midi_set_mapping_handler(t_midi_mapping_handler fn)
{
    kiv::midi::g_mapping_handler.store(fn, std::memory_order_release);
}

extern "C" KIV_EXPORT void kiv_internals_midi_init(void)
{
    using namespace kiv::midi;
    int count = 0;
    const MidiSetupStep* steps = midi_setup_steps(&count);
    for (int i = 0; i < count; ++i)
        steps[i].setup(steps[i].name);
    // relay_hub would create these on first use; doing it now keeps that work out of the first
    // message.
    for (const char* relay : {"##stdin_notein##", "##stdin_polyin##", "##stdin_ctlin##", "##stdin_bendin##",
                              "##stdin_touchin##", "##stdin_pgmin##", "##midiin_midiin##", "##midiin_sysexin##",
                              "##midiin_rtin##"})
        relay_hub(relay);
    set_objects_notifier(&notify_live);
    sched_set_stdin_sendinput_method(&stdin_sendinput);
    sched_set_stdin_handlemapping_method(&stdin_handlemapping);
    sched_set_midiin_sendinput_method(&midiin_sendinput);
}
