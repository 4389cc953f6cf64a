// The layer's object: one "nobox" instance bound to "#SM", made at start-up and freed at quit.
#include <atomic>
#include <mutex>

#include "common/method_cast.h"
#include "midiports/sysmidi_internal.h"
#include "sched/scheduler.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::midi {

// Owns the one layer object from creation to quit. sysmidi_createinstance registers the class,
// makes the object, publishes it in g_instance and only then gives the scheduler its MIDI source;
// sysmidi_free withdraws these in the reverse order before it frees what the layer holds. Code
// elsewhere gets at the shared state through instance and layer, which return null outside that
// span. Port changes go from notify_objects to the instance as messages, and from there to the
// function stored in g_notifier.
long fifo_haspacket();
long fifo_rcvpacket(midi_packet_header* header, midi_packet_buffer* buffer);

namespace {

std::atomic<t_sysmidi*> g_instance{nullptr};

long source_usingdriver()
{
    return sysmidi_hasdriver();
}

const t_sysmidi_source kSource{&source_usingdriver, &fifo_haspacket, &fifo_rcvpacket, &sysmidi_layer_stop};

void sysmidi_free(t_sysmidi* x)
{
    Layer* l = x->layer;
    // Only the published instance is unhooked. An object that never became the instance leaves the
    // scheduler and "#SM" as they are.
    if (g_instance.load() == x) {
        sched_set_midi_source(nullptr);
        t_scheduler* g = scheduler_getglobal();
        // The pointer is cleared under the global scheduler's list_mutex, so code that holds this
        // mutex can't see the instance vanish halfway through its work.
        if (g)
            systhread_mutex_lock(g->list_mutex);
        g_instance.store(nullptr);
        if (g)
            systhread_mutex_unlock(g->list_mutex);
        symbol* sm = gensym("#SM");
        if (sm->binding == x)
            sm->binding = nullptr;
    }
    x->layer = nullptr;
    if (!l)
        return;
    // Drivers are freed first, while the port records still exist. The retired records go last,
    // just before the layer itself.
    for (t_sysmididriver* d : l->drivers)
        object_free(d);
    for (PortList* list : {&l->in, &l->out, &l->missing_in, &l->missing_out})
        for (t_midiportinfo* p : list->ports)
            port_free(p);
    for (t_midiportinfo* p : l->retired)
        port_free(p);
    delete l;
    object_method(x, gensym("uninit"));
}

void* sysmidi_new()
{
    auto* x = static_cast<t_sysmidi*>(object_alloc(sysmidi_class()));
    if (x)
        x->layer = new Layer;
    return x;
}

void quit_free(void* x)
{
    object_free(x);
}

void nothing(t_sysmidi*) {}

// While this is null, port changes are dropped without notice.
std::atomic<t_objects_notifier> g_notifier{nullptr};

// Until the user-interface side replaces them: tell the MIDI objects themselves.
void updateobjects(t_sysmidi*, t_midiportinfo* port, void* isinput)
{
    // The flag travels as a pointer: notify_objects casts the number to one, so null means output
    // and anything else input.
    if (t_objects_notifier fn = g_notifier.load())
        fn(isinput ? "inportupdate" : "outportupdate", port, isinput != nullptr);
}

void reassignobjects(t_sysmidi*, t_midiportinfo* port, void* isinput)
{
    if (t_objects_notifier fn = g_notifier.load())
        fn(isinput ? "inportdeleted" : "outportdeleted", port, isinput != nullptr);
}

void autosetup(t_sysmidi* x)
{
    for (long dir : {1L, 0L}) {
        PortList& list = ports(*x->layer, dir);
        std::unique_lock hold(list.lock);
        // Each direction counts from 0 on its own: the first port gets letter 1 and offset 0, the
        // third letter 3 and offset 32. Letters already set are overwritten.
        short i = 0;
        for (t_midiportinfo* p : list.ports) {
            p->abbrev = static_cast<short>(i + 1);
            p->in.channel_offset = 16 * i;
            ++i;
        }
    }
    object_method(x, gensym("midisetup_invalidate"));
}

void revert(t_sysmidi*)
{
    post("sysmidi: revert");
}

void notify(t_sysmidi* x, symbol* s, symbol* msg, void* sender, void* data)
{
    // Only "driverchanged" is passed on, renamed to "sysmidi_changed" for those who watch this
    // object.
    if (msg == gensym("driverchanged"))
        object_notify(x, gensym("sysmidi_changed"), nullptr);
}

void* getinports(t_sysmidi* x)
{
    // The caller gets the address of the live vector, not a copy, so it is valid only as long as
    // the layer.
    return &x->layer->in.ports;
}

void* getoutports(t_sysmidi* x)
{
    return &x->layer->out.ports;
}

}  // namespace

void set_objects_notifier(t_objects_notifier fn)
{
    g_notifier.store(fn);
}

t_sysmidi* instance()
{
    // The acquire pairs with the release store in sysmidi_createinstance: a thread that sees the
    // pointer also sees the layer already set in it.
    return g_instance.load(std::memory_order_acquire);
}

Layer* layer()
{
    t_sysmidi* x = instance();
    return x ? x->layer : nullptr;
}

PortList& ports(Layer& l, long isinput)
{
    return isinput ? l.in : l.out;
}

PortList& missing(Layer& l, long isinput)
{
    return isinput ? l.missing_in : l.missing_out;
}

symbol* sym_innum()
{
    static symbol* const s = gensym("innum");
    return s;
}

void notify_objects(const char* selector, t_midiportinfo* port, long isinput)
{
    if (t_sysmidi* x = instance())
        object_method(x, gensym(selector), port, reinterpret_cast<void*>(static_cast<t_ptr_int>(isinput)));
}

kivclass* sysmidi_class()
{
    // The class is built and registered on the first call, and later calls return the same one.
    static kivclass* const c = [] {
        kivclass* k = class_new("sysmidi", as_method(&sysmidi_new), as_method(&sysmidi_free), sizeof(t_sysmidi), nullptr, 0);
        class_addmethod(k, as_method(&notify), "notify", atomtype_cant, 0);
        add_method(k, &autosetup, "autosetup");
        add_method(k, &revert, "revert");
        add_method(k, &nothing, "pclose");
        // Empty methods give these messages a receiver; autosetup and sysmidi_free send two of
        // them.
        for (const char* ui : {"init", "uninit", "open", "midisetup_invalidate"})
            add_method(k, &nothing, ui);
        class_addmethod(k, as_method(&updateobjects), "updateobjects", atomtype_cant, 0);
        class_addmethod(k, as_method(&reassignobjects), "reassignobjects", atomtype_cant, 0);
        class_addmethod(k, as_method(&getinports), "getinports", atomtype_cant, 0);
        class_addmethod(k, as_method(&getoutports), "getoutports", atomtype_cant, 0);
        add_port_messages(k);
        add_driver_messages(k);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace kiv::midi

using namespace kiv::midi;

extern "C" {

KIV_EXPORT object* sysmidi_getinstance(void)
{
    return reinterpret_cast<object*>(instance());
}

KIV_EXPORT void sysmidi_createinstance(void)
{
    if (instance())
        return;
    // The class must be registered before object_new can find it by name.
    if (!sysmidi_class())
        return;
    auto* x = static_cast<t_sysmidi*>(object_new(gensym("nobox"), gensym("sysmidi")));
    if (!x)
        return;
    quittask_install(&quit_free, x);
    gensym("#SM")->binding = x;
    g_instance.store(x, std::memory_order_release);
    // This comes last because the source's functions look the layer up through g_instance.
    sched_set_midi_source(&kSource);
}

}  // extern "C"
