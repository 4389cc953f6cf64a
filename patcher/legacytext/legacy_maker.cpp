// The object maker's messages of the older text form: new patchers, pictures, inlet and
// outlet assistance, tables.
#include <atomic>
#include <mutex>

#include "kiv/binbuf.h"
#include "kiv/class.h"
#include "kiv/jlegacypresets.h"
#include "kiv/jlegacytext.h"
#include "kiv/jloader.h"
#include "kiv/objectnew.h"
#include "classes/method_call.h"
#include "legacytext/legacytext_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher::legacy {
namespace {

std::mutex s_comlet_lock;
binbuf* s_comlet = nullptr;  // made on first use, kept for the whole run

// The container the last "#N vpreset" line made, while "#X" may still hold it for its preset box.
void* s_unclaimed_vpreset = nullptr;

// A container still bound to "#X" when the next line makes another was taken by no preset box,
// and nothing else holds it: it is freed.
void* vpreset_maker()
{
    void* const earlier = gensym("#X")->binding;
    if (earlier && earlier == s_unclaimed_vpreset && kiv::objects::live_object_usable(earlier))
        object_free(earlier);
    s_unclaimed_vpreset = vpreset_new();
    return s_unclaimed_vpreset;
}

}  // namespace
}  // namespace kiv::patcher::legacy

using namespace kiv::patcher::legacy;

extern "C" {

void* vpatcher_new(symbol*, t_atom_long argc, atom* argv)
{
    if (!may_open_patcher())
        return nullptr;
    symbol* s_po = gensym("#PO");
    if (void* into = s_po->binding) {
        s_po->binding = nullptr;
        note_made(into);
        opened_patcher(static_cast<t_jpatcher*>(into));
        return into;
    }
    const double left = number_at(argc, argv, 0);
    const double top = number_at(argc, argv, 1);
    atom av[6];
    atom_setfloat(av, left);
    atom_setfloat(av + 1, top);
    atom_setfloat(av + 2, number_at(argc, argv, 2) - left);
    atom_setfloat(av + 3, number_at(argc, argv, 3) - top);
    atom_setlong(av + 4, 1);
    atom_setlong(av + 5, 0);
    void* made = object_new_typed(gensym("nobox"), gensym("jpatcher"), 6, av);
    // The lines that follow go into the new patcher until its "pop", whether or not a patcher
    // made outside a document load gives back the earlier binding.
    note_made(made);
    if (made) {
        opened_patcher(static_cast<t_jpatcher*>(made));
        std::atomic_ref<void*>(gensym("#P")->binding).store(made, std::memory_order_release);
    }
    return made;
}

void* qpicture_new(symbol*, t_atom_long, atom*)
{
    return object_new_typed(gensym("nobox"), gensym("picture"), 0, nullptr);
}

binbuf* comlet_buffer(void)
{
    std::lock_guard<std::mutex> hold(s_comlet_lock);
    return s_comlet;
}

void* comlet_new(symbol*, t_atom_long argc, atom* argv)
{
    std::lock_guard<std::mutex> hold(s_comlet_lock);
    if (!s_comlet)
        s_comlet = binbuf_new();
    if (!s_comlet)
        return nullptr;
    binbuf_set(s_comlet, nullptr, static_cast<short>(argc > 0x7fff ? 0x7fff : argc), argv);
    gensym("g_inout_binlet")->binding = s_comlet;
    return nullptr;
}

void* vtable_new(symbol*, t_atom_long argc, atom* argv)
{
    return newload(gensym("table"), argc, argv);
}

void qnew_register_kivpatcher(kivclass* c)
{
    using kiv::objects::as_method;
    if (!c)
        return;
    class_addmethod(c, as_method(&vpatcher_new), "vpatcher", atomtype_gimme, 0);
    class_addmethod(c, as_method(&vpreset_maker), "vpreset", atomtype_long_or_zero, 0);
    class_addmethod(c, as_method(&qpicture_new), "picture", atomtype_gimme, 0);
    class_addmethod(c, as_method(&comlet_new), "comlet", atomtype_gimme, 0);
    class_addmethod(c, as_method(&vtable_new), "vtable", atomtype_gimme, 0);
}

}  // extern "C"
