// The loadbang pass of one patcher, its phases, the parameter step of a tree, and closebang.
#include "jpatcher/jpatcher_internal.h"
#include "kiv/class.h"
#include "kiv/eventcontext.h"
#include "kiv/jloadbang.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/patcher.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "tree/box_snapshot.h"

namespace kiv::patcher {
namespace {

// Runs a patcher's loadbang as three passes over its boxes, one for each phase, then sends
// "aftersnapshotrestore" unless the snapshot hook answers that it has taken over. Objects that
// hold a subpatcher are passed over, so a call covers one patcher and not its tree; the parameter
// step walks the tree on its own. The methods called may free boxes or the patcher, so each pass
// works from a snapshot of the list, and its answer tells whether the patcher may still be
// touched. A serial number kept in the patcher stops a second pass under the same global serial.
struct LoadbangSyms {
    symbol* loadbang = gensym("loadbang");
    symbol* preset = gensym("preset");
    symbol* loadmess = gensym("loadmess");
    symbol* patcherargs = gensym("patcherargs");
    symbol* aftersnapshotrestore = gensym("aftersnapshotrestore");
    symbol* closebang = gensym("closebang");
    symbol* plugdevice = gensym("##plugdevice##");
    symbol* has_gathered = gensym("has_gathered");
    symbol* quicksetup = gensym("quicksetup");
};

// Built at the first call and shared afterwards, so the names are looked up once.
const LoadbangSyms& syms()
{
    static const LoadbangSyms k;
    return k;
}

// Null and no-good objects answer nothing, so callers may pass a pointer they have not tested.
bool answers(void* o, symbol* s)
{
    return o && !object_isnogood(o) && zgetfn(static_cast<object*>(o), s);
}

bool holds_subpatcher(object* o)
{
    t_atom_long index = 0;
    return o && object_subpatcher(o, &index, nullptr) != nullptr;
}

// The result is matched against the pass number of jpatcher_loadbang. A "loadmess" gives 2 and an
// ordinary object 1, so the ordinary objects of the patcher have had their loadbang before the
// "loadmess" sends.
int phase_of(symbol* classname)
{
    const LoadbangSyms& k = syms();
    if (classname == k.preset)
        return 0;
    if (classname == k.loadbang || classname == k.loadmess || classname == k.patcherargs)
        return 2;
    return 1;
}

// The boxes in list order; a visit may free boxes or the patcher. False when the patcher
// was freed.
template <class F>
bool each_box(t_jpatcher* p, F&& visit)
{
    const BoxSnapshot boxes(p);
    // An earlier visit may have freed this box, so it is tested just before its own visit.
    for (std::size_t k = 0; k < boxes.size(); ++k)
        if (t_jbox* b = boxes.held(k); jbox_isbox(b))
            visit(b);
    return boxes.alive();
}

void after_snapshot_restore(t_jpatcher* p)
{
    symbol* s = syms().aftersnapshotrestore;
    notify(p, s->name);
    // The box is asked first and its object only when the box has no such method, so one box never
    // gets the message twice.
    each_box(p, [s](t_jbox* b) {
        if (answers(b, s))
            object_method(b, s);
        else if (object* o = jbox_getobject(b); o != reinterpret_cast<object*>(b) && answers(o, s))
            object_method(o, s);
    });
}

// A plug-in device holds its own parameters; its patcher is set up by the device.
bool held_by_plugdevice(t_jpatcher* p)
{
    void* device = nullptr;
    // A failed lookup, a null entry and a no-good device all count as no device.
    if (object_obex_lookup(p, syms().plugdevice, &device) != 0 || !device || object_isnogood(device))
        return false;
    symbol* c = object_classname(device);
    return c == gensym("kivtilde_plugdevice") || c == gensym("arvoowner") || c == gensym("jqv_device");
}

t_atom_long prepare_fn(t_jpatcher* p, void*)
{
    jpatcher_loadbang_parameter_prepare(p);
    return 0;
}

void jpatcher_closebang_method(t_jpatcher* p)
{
    jpatcher_closebang(p);
}

}  // namespace

void add_loadbang_messages(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jpatcher_loadbang), "loadbang", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_getnextloadbang), "getnextloadbang", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_setnextloadbang), "setnextloadbang", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_closebang_method), "closebang", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_gethub), "gethub", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_preparetofree), "preparetofree", 0);
}

}  // namespace kiv::patcher

extern "C" {

object* jpatcher_gethub(t_jpatcher* p, t_atom_long create)
{
    const t_loadbang_hooks* h = loadbang_hooks();
    return p && h->parameter_hub ? h->parameter_hub(p, create) : nullptr;
}

void jpatcher_preparetofree(t_jpatcher* p)
{
    static symbol* const s_bogusify = gensym("bogusify");
    // The hub is asked for on the top patcher with create 0, so that freeing does not make one;
    // the patcher going away is passed as the argument.
    if (object* hub = p ? jpatcher_gethub(jpatcher_get_toppatcher(p), 0) : nullptr)
        object_method(hub, s_bogusify, p);
}

void jpatcher_loadbang(t_jpatcher* p)
{
    using namespace kiv::patcher;
    if (!p || p->loadbang_serial == g_kiv_serialno)
        return;
    // Set before anything is sent: a loadbang that calls back into this patcher returns at the
    // test above.
    p->loadbang_serial = g_kiv_serialno;
    notify(p, "loadbang_start");
    static const char* const kPhases[] = {"loadbang_pattr", "loadbang_internal", "loadbang_loadbang"};
    for (t_atom_long phase = 0; phase < 3; ++phase) {
        notify(p, kPhases[phase]);
        // When a box freed the patcher, the remaining phases and "loadbang_end" are given up, as
        // they would read freed memory.
        if (!each_box(p, [phase](t_jbox* b) { jpatcher_loadbangfun(b, phase); }))
            return;
    }
    notify(p, "loadbang_end");
    const t_loadbang_hooks* h = loadbang_hooks();
    if (h->snapshot_initial_restore && h->snapshot_initial_restore(p))
        return;
    after_snapshot_restore(p);
}

void jpatcher_aftersnapshotrestore(t_jpatcher* p)
{
    if (p)
        kiv::patcher::after_snapshot_restore(p);
}

t_atom_long jpatcher_loadbangfun(t_jbox* b, t_atom_long phase)
{
    using namespace kiv::patcher;
    object* o = jbox_isbox(b) ? jbox_getobject(b) : nullptr;
    // For a "preset" object phase_of gives 0, so the calls with 1 and 2 end here and it gets one
    // loadbang in the three passes.
    if (!o || holds_subpatcher(o) || phase_of(object_classname(o)) != phase)
        return 0;
    symbol* s = syms().loadbang;
    if (answers(b, s))
        object_method(b, s);
    else if (o != reinterpret_cast<object*>(b) && answers(o, s))
        object_method(o, s);
    return 0;
}

void jpatcher_getnextloadbang(t_jpatcher* p, t_jpatcher** next)
{
    // A null patcher still writes null, so the caller's variable is set either way.
    if (next)
        *next = p ? reinterpret_cast<t_jpatcher*>(p->nextloadbang) : nullptr;
}

void jpatcher_setnextloadbang(t_jpatcher* p, t_jpatcher* next)
{
    if (p)
        p->nextloadbang = reinterpret_cast<object*>(next);
}

t_atom_long jpatcher_loadbang_parameter_prepare(t_jpatcher* p)
{
    if (p)
        kiv::patcher::notify(p, "loadbang_parameter");
    return 0;
}

void jpatcher_loadbang_parameter(t_jpatcher* p)
{
    using namespace kiv::patcher;
    if (!p)
        return;
    // Postorder prepares subpatchers before the patcher that contains them.
    jpatcher_traverse_flags(p, prepare_fn, nullptr, nullptr, JPATCHER_TRAVERSE_POSTORDER);
    if (held_by_plugdevice(p) || !jpatcher_in_toplevel_load(p))
        return;
    const t_loadbang_hooks* h = loadbang_hooks();
    object* hub = h->parameter_hub ? h->parameter_hub(jpatcher_gettoppatcher(p), 0) : nullptr;
    // Quick setup is sent only while the hub answers zero to "has_gathered".
    if (hub && !object_isnogood(hub) && !object_method(hub, syms().has_gathered))
        object_method(hub, syms().quicksetup);
}

t_atom_long jpatcher_in_toplevel_load(t_jpatcher* p)
{
    if (!p)
        return 0;
    t_jpatcher* top = jpatcher_gettoppatcher(p);
    // The whole chain is searched, from the current context outwards, so a load of this top
    // patcher still counts while another one runs inside it.
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == EVENTCONTEXT_KIND_LOADING && ec->data == top)
            return 1;
    return 0;
}

void jpatcher_closebang(t_jpatcher* p)
{
    using namespace kiv::patcher;
    if (!p)
        return;
    // Unlike loadbang, this goes straight to the box's object, and objects holding a subpatcher
    // are not left out.
    each_box(p, [](t_jbox* b) {
        if (object* o = jbox_getobject(b))
            jpatcher_closebangfun(nullptr, o);
    });
}

t_atom_long jpatcher_closebangfun(void*, object* o)
{
    symbol* s = kiv::patcher::syms().closebang;
    if (kiv::patcher::answers(o, s))
        object_method(o, s, s);
    return 0;
}

}
