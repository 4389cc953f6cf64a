// Plugging cords into the kernel's outlets and out again, disabling, and the connection
// notifications to the boxes' objects.
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "patchline/jpatchline_internal.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

// Makes and breaks the kernel connection behind a cord and tells both boxes about it.
// jpatchline_plugin turns the port numbers into outlet and inlet pointers, and the other functions
// work from those: jpatchline_unplug clears them, set_disabled keeps them while removing or
// restoring the connection, and the two update functions search for them to renumber the cord. A
// disabled cord can therefore still count as connected. jpatchline_patchlineupdate is the shared
// notifier: kind 0 is disconnected, 1 connected, 2 a possible change of order.
bool in_wusk(const t_jpatchline* x)
{
    return x->patcher && x->patcher->classnamespace == lit<"wusk">();
}

// The serial of the outlet's cached message: a cord reports only messages sent after it.
t_atom_ulong cache_serial(void* outlet)
{
    // Only the serial is kept; the message name and up to ten atoms land in local scratch space.
    symbol* s = nullptr;
    atom room[10];
    t_atom_long ac = 10;
    atom* av = room;
    t_atom_long serial = 0;
    outlet_cache_getdata(outlet, &s, &ac, &av, &serial);
    return static_cast<t_atom_ulong>(serial);
}

}  // namespace

t_kiv_err complete_connection(t_jpatchline* x)
{
    static symbol* s_complete = gensym("completeconnection");
    // The cord's own method replaces all that follows, inlet check included. Its pointer result is
    // read as an error number, so null means plugged.
    if (method m = zgetfn(&x->ob, s_complete); m)
        return static_cast<t_kiv_err>(reinterpret_cast<t_atom_long>(object_method(x, s_complete, nullptr, nullptr)));
    // Inlets count from zero: a box with two takes 0 and 1 and refuses 2. Placeholders are exempt
    // because jpatchline_plugin grows the inlet they lack.
    if (x->box2 && !x->box2->b_bogus && x->inletnum >= jbox_numinlets(x->box2)) {
        object_error(reinterpret_cast<object*>(x->box2), "%s",
                     gensym_tr("patchcord inlet out of range: deleting patchcord")->name);
        return -1;
    }
    return jpatchline_plugin(x);
}

void init_paint(t_jpatchline* x)
{
    static symbol* s_init = gensym("initpaintmethod");
    if (zgetfn(&x->ob, s_init))
        object_method(x, s_init);
}

t_kiv_err set_disabled(t_jpatchline* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    const char on = atom_getlong(av) ? 1 : 0;
    // Setting the same state twice must not add or remove the kernel connection twice. The value
    // was reduced to 0 or 1 above, so 5 on a disabled cord changes nothing.
    if (on == x->disabled)
        return 0;
    // Set before the branches because jpatchline_plugin reads it to decide whether to call
    // outlet_add.
    x->disabled = on;
    if (on) {
        if (x->outlet && x->inlet)
            outlet_rm(x->outlet, x->inlet);
        jpatchline_patchlineupdate(x, 0);
    } else if (x->outlet && x->inlet) {
        outlet_add(x->outlet, x->inlet);
        // A connection just added stands first in the outlet's list, whatever its position, so the
        // firing order has to be worked out again.
        jbox_sort_outlet(x->box1, x->outlet);
        jpatchline_patchlineupdate(x, 1);
    } else {
        jpatchline_plugin(x);
    }
    jpatchline_notifychanged(x);
    return 0;
}

}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatchline_plugin(t_jpatchline* x)
{
    using namespace kiv::patcher;
    if (!x || !x->box1 || !x->box2)
        return -1;
    // Cleared first, so a failed attempt leaves no old pointers for jpatchline_unplug or
    // set_disabled to act on.
    x->outlet = nullptr;
    x->inlet = nullptr;
    // Placeholders grow the ports their cords name.
    if (x->box1->b_bogus)
        jbogus_makeoutlet(x->box1, x->outletnum);
    if (x->box2->b_bogus)
        jbogus_makeinlet(x->box2, x->inletnum);
    void* outlet = jbox_getoutlet(x->box1, x->outletnum);
    void* inlet = jbox_getinlet(x->box2, x->inletnum);
    if (!outlet || !inlet)
        return -1;
    // A disabled cord skips outlet_add but still gets its pointers, which set_disabled uses later
    // to connect it. The message counts ports from one: outletnum 0 reads as outlet 1.
    if (!x->disabled && outlet_add(outlet, inlet) != 0) {
        object* src = jbox_getobject(x->box1);
        symbol* dstclass = jbox_getclassname(x->box2);
        object_error(src, gensym_tr("error connecting outlet %d to %s inlet %d")->name,
                     static_cast<int>(x->outletnum + 1), dstclass ? dstclass->name : "",
                     static_cast<int>(x->inletnum + 1));
        return -1;
    }
    x->connected = 1;
    x->outlet = outlet;
    x->inlet = inlet;
    x->outletcachemark = cache_serial(outlet);
    init_paint(x);
    if (in_wusk(x))
        outlet_enable(outlet, 0);
    jbox_sort_outlet(x->box1, outlet);
    jpatchline_straightenends(x);
    jpatchline_notifychanged(x);
    jpatchline_patchlineupdate(x, 1);
    return 0;
}

t_kiv_err jpatchline_unplug(t_jpatchline* x)
{
    using namespace kiv::patcher;
    if (!x)
        return 0;
    if (x->outlet && x->inlet) {
        x->connected = 0;
        // Sent while the pointers are still set, because the notifier needs the outlet for
        // outlet_notify.
        jpatchline_patchlineupdate(x, 0);
        // set_disabled has already removed a disabled cord's connection.
        if (!x->disabled)
            outlet_rm(x->outlet, x->inlet);
        outlet_clear_eventprobe(x->outlet, &x->ob);
        x->outlet = nullptr;
        x->inlet = nullptr;
    }
    jpatchline_notifychanged(x);
    return 0;
}

t_kiv_err jpatchline_patchlineupdate(t_jpatchline* x, t_atom_long kind)
{
    using namespace kiv::patcher;
    static symbol* s_update = gensym("patchlineupdate");
    if (!x || !x->box1 || !x->box2)
        return -1;
    // With order 1 stored, a new answer of 1 ends here and the boxes hear nothing; an answer of 0
    // is stored and passed on.
    if (kind == 2 && x->outlet) {
        const t_atom_long order = outlet_getorder(x->outlet, x->inlet);
        if (order == x->order)
            return 0;
        x->order = order;
    }
    object* src = jbox_getobject(x->box1);
    object* dst = jbox_getobject(x->box2);
    for (object* o : {src, dst})
        if (o && zgetfn(o, s_update))
            object_method(o, s_update, x, reinterpret_cast<void*>(kind), src, reinterpret_cast<void*>(x->outletnum),
                          dst, reinterpret_cast<void*>(x->inletnum));
    if (kind == 0 || kind == 1) {
        line_notify(x->patcher, x, kind ? lit<"lineconnected">() : lit<"linedisconnected">());
        // Unplugging clears the cord's event probe from the outlet, so a stored wiretap is put
        // back on each new connection.
        if (kind == 1 && x->wiretapflags && zgetfn(&x->ob, lit<"addwiretap">()))
            object_method(x, lit<"addwiretap">(), reinterpret_cast<void*>(x->wiretapid),
                          reinterpret_cast<void*>(x->wiretapflags));
        if (x->outlet)
            outlet_notify(x->outlet);
    }
    return 0;
}

void jpatchline_updateinletnum(t_jpatchline* x, t_atom_long notify)
{
    if (!x || !x->connected || !x->box2)
        return;
    // The pointer identifies the inlet and the number follows it: if a new inlet appears ahead of
    // inlet 1, the pointer is found at 2 and inletnum becomes 2. When it isn't found, the number
    // stays as it was.
    for (t_atom_long i = 0, n = jbox_numinlets(x->box2); i < n; ++i) {
        if (jbox_getinlet(x->box2, i) == x->inlet) {
            x->inletnum = i;
            if (notify)
                jpatchline_notifychanged(x);
            return;
        }
    }
    error("jpatchline_updateinletnum: inlet not found");
}

void jpatchline_updateoutletnum(t_jpatchline* x, t_atom_long notify)
{
    if (!x || !x->connected || !x->box1)
        return;
    // The same search on the source side, for when the box's outlets have shifted.
    for (t_atom_long i = 0, n = jbox_numoutlets(x->box1); i < n; ++i) {
        if (jbox_getoutlet(x->box1, i) == x->outlet) {
            x->outletnum = i;
            if (notify)
                jpatchline_notifychanged(x);
            return;
        }
    }
    error("jpatchline_updateoutletnum: outlet not found");
}

}
