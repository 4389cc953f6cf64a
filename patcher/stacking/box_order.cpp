// Stacking order of boxes: front, back, one step, and before or after another box. The list
// is never changed while it is being walked: such a request runs again later.
#include "kiv/dictionary.h"
#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "stacking/stacking_internal.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

using kiv::objects::as_method;
using Op = t_kiv_err (*)(t_jbox*);

// The patcher must not be null. The callers make sure of this by checking box_index first or by
// testing p themselves.
bool walking(t_jpatcher* p)
{
    return p->boxes && linklist_isiterating(p->boxes) > 0;
}

// A deferred request carries its operation in the selector slot's place: one thunk each.
template <Op op>
void again(t_jbox* b, symbol*, short, atom*)
{
    op(b);
}

// True means the request has been queued and the caller must return without touching the list. The
// caller checks box_index(b) first, because the patcher is dereferenced here.
template <Op op>
bool deferred(t_jbox* b)
{
    if (!walking(patcher_of(b)))
        return false;
    // The whole operation runs again later and works out index and layer afresh, so nothing
    // computed before the deferral is reused.
    defer_low(b, as_method(&again<op>), nullptr, 0, nullptr);
    return true;
}

// The index counts positions after b has been taken out. In A B C D, moving C from 2 to 3 first
// leaves A B D, and inserting at 3 gives A B D C.
void move_to(t_jpatcher* p, t_jbox* b, t_atom_long at)
{
    linklist_chuckobject(p->boxes, b);
    linklist_insertindex(p->boxes, b, at);
}

void zorder(t_jbox* b)
{
    box_notify(b, "zorder");
}

// The limit of forward moves: the end of the box's layer.
t_atom_long layer_end(t_jpatcher* p, t_jbox* b)
{
    // Background boxes are kept at the low indexes. With 3 of them among 8 boxes the limit is 3
    // for a background box and 8 for any other.
    return b->b_background ? background_count(p) : linklist_getsize(p->boxes);
}

// The neighbour in plain list order, whichever layer it belongs to. Null when b is not listed or
// already stands at that end.
t_jbox* sibling(t_jbox* b, bool next)
{
    t_jpatcher* p = patcher_of(b);
    const t_atom_long i = box_index(b);
    if (i < 0)
        return nullptr;
    const t_atom_long j = next ? i + 1 : i - 1;
    if (j < 0 || j >= linklist_getsize(p->boxes))
        return nullptr;
    return box_in(p, linklist_getindex(p->boxes, j));
}

// Moves b next to other (after or before) in their shared patcher; -1 when nothing moved.
t_kiv_err place_beside(t_jbox* b, t_jbox* other, bool after);

// Deferred form of the relative moves: the other box travels by id.
template <bool after>
void beside_again(t_jbox* b, symbol* otherid, short, atom*)
{
    // The id is looked up when the deferred call runs, so a box that has gone by then simply drops
    // the request instead of leaving a stale pointer.
    if (t_jbox* other = box_from_id(patcher_of(b), otherid))
        place_beside(b, other, after);
}

t_kiv_err place_beside(t_jbox* b, t_jbox* other, bool after)
{
    t_jpatcher* p = patcher_of(b);
    // Both boxes must stand in the same patcher's list, and a box cannot be placed beside itself.
    if (!p || !p->boxes || other == b || box_in(p, other) != other || box_index(b) < 0 || box_index(other) < 0)
        return -1;
    if (walking(p)) {
        // The 0 returned here means queued. The outcome of the later move is not reported to
        // anyone.
        defer_low(b, after ? as_method(&beside_again<true>) : as_method(&beside_again<false>), other->b_id, 0, nullptr);
        return 0;
    }
    linklist_chuckobject(p->boxes, b);
    // The index of other is read only after b is out, since the removal may shift it. Placing A
    // after C in A B C leaves B C, finds C at 1 and inserts at 2, giving B C A.
    const t_atom_long at = linklist_objptr2index(p->boxes, other);
    linklist_insertindex(p->boxes, b, after ? at + 1 : at);
    zorder(b);
    return 0;
}

}  // namespace

t_atom_long box_index(t_jbox* b)
{
    t_jpatcher* p = patcher_of(b);
    return p && p->boxes ? linklist_objptr2index(p->boxes, b) : -1;
}

void apply_saved_order(t_jbox* b, t_dictionary* d)
{
    symbol* before = nullptr;
    t_atom_long front = 0;
    if (dictionary_getsym(d, lit<"orderbefore">(), &before) == 0 && before) {
        // An id that is unknown or names the box itself falls through to "orderfront"; a usable
        // one decides the place alone.
        if (t_jbox* other = box_from_id(patcher_of(b), before); other && other != b) {
            jbox_orderbefore(b, other);
            return;
        }
    }
    if (dictionary_getlong(d, lit<"orderfront">(), &front) == 0 && front)
        jbox_bringtofront(b);
}

t_atom_long background_count(t_jpatcher* p)
{
    t_atom_long n = 0;
    for (t_atom_long i = 0, size = p && p->boxes ? linklist_getsize(p->boxes) : 0; i < size; ++i) {
        auto other = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
        if (jbox_isbox(other) && other->b_background)
            ++n;
    }
    return n;
}

}  // namespace kiv::patcher

extern "C" {

using namespace kiv::patcher;

// Front means the end of the box's own layer, so a background box never passes the foreground ones
// here.
t_kiv_err jbox_bringtofront(t_jbox* b)
{
    if (box_index(b) < 0)
        return -1;
    if (deferred<&jbox_bringtofront>(b))
        return 0;
    t_jpatcher* p = patcher_of(b);
    linklist_chuckobject(p->boxes, b);
    // b is already out of the list, so the count leaves it out. With 3 background boxes including
    // b it is 2, the last background place.
    if (b->b_background)
        linklist_insertindex(p->boxes, b, background_count(p));
    else
        linklist_append(p->boxes, b);
    zorder(b);
    return 0;
}

t_kiv_err jbox_sendtoback(t_jbox* b)
{
    if (box_index(b) < 0)
        return -1;
    if (deferred<&jbox_sendtoback>(b))
        return 0;
    t_jpatcher* p = patcher_of(b);
    linklist_chuckobject(p->boxes, b);
    // A foreground box goes just above the background layer: with 3 background boxes it lands at
    // index 3.
    linklist_insertindex(p->boxes, b, b->b_background ? 0 : background_count(p));
    zorder(b);
    return 0;
}

t_kiv_err jbox_bringforward(t_jbox* b)
{
    const t_atom_long i = box_index(b);
    if (i < 0)
        return -1;
    if (deferred<&jbox_bringforward>(b))
        return 0;
    t_jpatcher* p = patcher_of(b);
    // The last place in the layer is layer_end - 1. A box already there stays put, yet the
    // notification is still sent and 0 returned.
    if (i < layer_end(p, b) - 1)
        move_to(p, b, i + 1);
    zorder(b);
    return 0;
}

t_kiv_err jbox_sendbackward(t_jbox* b)
{
    const t_atom_long i = box_index(b);
    if (i <= 0)
        return -1;
    if (deferred<&jbox_sendbackward>(b))
        return 0;
    t_jpatcher* p = patcher_of(b);
    // A foreground box steps down only if another foreground box is below it. With 3 background
    // boxes, one at index 4 moves to 3, and one at 3 stays.
    if (b->b_background || background_count(p) < i)
        move_to(p, b, i - 1);
    zorder(b);
    return 0;
}

// Uses the same bound as jbox_bringforward, so a 1 means that call has room to move the box.
t_atom_long jbox_canmoveforward(t_jbox* b)
{
    const t_atom_long i = box_index(b);
    return i >= 0 && i < layer_end(patcher_of(b), b) - 1 ? 1 : 0;
}

t_atom_long jbox_canmovebackward(t_jbox* b)
{
    const t_atom_long i = box_index(b);
    return i > 0 && (b->b_background || background_count(patcher_of(b)) < i) ? 1 : 0;
}

// Without another box to refer to, "after nothing" means the back of the layer; jbox_orderbefore
// mirrors this with the front.
t_kiv_err jbox_orderafter(t_jbox* b, t_jbox* other)
{
    if (!other)
        return jbox_sendtoback(b);
    return place_beside(b, other, true);
}

t_kiv_err jbox_orderbefore(t_jbox* b, t_jbox* other)
{
    if (!other)
        return jbox_bringtofront(b);
    return place_beside(b, other, false);
}

// Trades places with the next box in the list, or returns -1 at the end of it.
t_kiv_err jbox_orderincrement(t_jbox* b)
{
    t_jbox* next = sibling(b, true);
    return next ? place_beside(b, next, true) : -1;
}

t_kiv_err jbox_orderdecrement(t_jbox* b)
{
    t_jbox* prev = sibling(b, false);
    return prev ? place_beside(b, prev, false) : -1;
}

}
