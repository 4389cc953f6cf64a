// The firing order of an outlet's connections, outlet types and the connection rules.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "box/jbox_internal.h"
#include "kiv/inlet.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "messages/inlet_internal.h"
#include "messages/outlet_internal.h"
#include "patchline/jpatchline_internal.h"

namespace kiv::patcher {
namespace {

struct Position {
    double x;
    double y;
};

// Where a receiver sits: its box's patching corner, plus the stored x of a proxy inlet.
Position position_of(t_jpatcher* p, void* receiver)
{
    Position at{0, 0};
    void* owner = receiver;
    if (kiv::objects::is_inlet(receiver)) {
        auto in = static_cast<kiv::objects::t_inlet*>(receiver);
        at.x = in->xpos;
        owner = in->owner;
    }
    if (t_jbox* b = box_of_object(p, owner)) {
        at.x += b->b_patching_rect.x;
        at.y = b->b_patching_rect.y;
    }
    return at;
}

// The firing rule: n fires before q when it stands at least one unit to the right of q (in
// another whole column), else at least one unit below it.
bool goes_before(const Position& n, const Position& q)
{
    if (std::trunc(n.x) != std::trunc(q.x))
        return n.x - q.x >= 1;
    return n.y - q.y >= 1;
}

// Firing order by key: the higher whole column first, then the lower row.
bool key_before(const Position& a, const Position& b)
{
    const double ca = std::trunc(a.x);
    const double cb = std::trunc(b.x);
    return ca != cb ? ca > cb : a.y > b.y;
}

// For positions in key order: true when goes_before agrees with the key on every pair, so that
// the key order is what inserting the connections one by one gives. Columns must be a unit
// apart (the nearest x of neighbouring columns) and so must different rows within a column.
bool key_order_holds(const std::vector<Position>& at, const std::vector<std::size_t>& seq)
{
    double column_min = 0;  // of the column before the current one
    double min_x = 0, max_x = 0;
    bool earlier_column = false;
    for (std::size_t i = 0; i < seq.size(); ++i) {
        const Position& q = at[seq[i]];
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            return false;
        const bool same_column = i > 0 && std::trunc(q.x) == std::trunc(at[seq[i - 1]].x);
        if (same_column) {
            const double above = at[seq[i - 1]].y;
            if (above != q.y && above - q.y < 1)
                return false;
            min_x = std::min(min_x, q.x);
            max_x = std::max(max_x, q.x);
            continue;
        }
        if (i > 0) {
            if (earlier_column && column_min - max_x < 1)
                return false;
            column_min = min_x;
            earlier_column = true;
        }
        min_x = max_x = q.x;
    }
    return !earlier_column || column_min - max_x >= 1;
}

// Places the connections as inserting each in turn does: before the first one already placed
// that it goes before, else last. The list is kept in key order whenever goes_before is that
// order; then a new connection (first in the list) goes in by one pass, ahead of its equals,
// else by a stable sort.
void order_by_position(void* const* receivers, std::size_t n, std::size_t* placed, void* arg)
{
    auto p = static_cast<t_jpatcher*>(arg);
    // Kept between calls: a fan-out of thousands of cords reorders once per cord, and blocks
    // this large would otherwise be mapped and unmapped each time.
    thread_local std::vector<Position> at;
    thread_local std::vector<std::size_t> seq;
    at.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        at[i] = position_of(p, receivers[i]);
    seq.assign(placed, placed + n);
    bool rest_in_order = true;
    for (std::size_t i = 2; i < n && rest_in_order; ++i)
        rest_in_order = !key_before(at[i], at[i - 1]);
    if (rest_in_order && n > 1) {
        std::size_t k = 1;
        while (k < n && key_before(at[k], at[0]))
            ++k;
        std::rotate(seq.begin(), seq.begin() + 1, seq.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
        std::stable_sort(seq.begin(), seq.end(),
                         [](std::size_t a, std::size_t b) { return key_before(at[a], at[b]); });
    }
    if (key_order_holds(at, seq)) {
        std::copy(seq.begin(), seq.end(), placed);
        return;
    }
    thread_local std::vector<std::size_t> order;
    order.clear();
    for (std::size_t i = 0; i < n; ++i) {
        auto it = order.begin();
        while (it != order.end() && !goes_before(at[i], at[*it]))
            ++it;
        order.insert(it, i);
    }
    std::copy(order.begin(), order.end(), placed);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jbox_sort_outlet(t_jbox* b, void* outlet)
{
    t_jpatcher* p = kiv::patcher::patcher_of(b);
    if (!p || !outlet)
        return;
    kiv::objects::outlet_order_connections(outlet, &kiv::patcher::order_by_position, p);
}

symbol* outlet_gets2(void* o, void** owner, t_atom_long* ordinal)
{
    auto x = static_cast<t_outlet*>(o);
    if (!x || !kiv::objects::is_outlet(x))
        return nullptr;
    if (ordinal)
        *ordinal = outlet_ordinal(x);
    if (owner)
        *owner = x->owner;
    // An outlet that forwards an inlet has no type of its own.
    return x->chain ? nullptr : x->type;
}

t_atom_long jbox_outletcanconnecttoinlet(t_jbox* dest, t_jbox* src, t_atom_long outlet, t_atom_long inlet)
{
    if (!dest || !src || dest == src)
        return 0;
    const t_atom_long nin = jbox_numinlets(dest);
    const t_atom_long nout = jbox_numoutlets(src);
    if (nin == 0 || nout == 0)
        return 0;
    if (outlet >= 0) {
        void* o = jbox_getoutlet(src, outlet);
        if (!o)
            return 0;
        if (inlet >= 0) {
            void* i = jbox_getinlet(dest, inlet);
            if (!i || !outlet_canadd(o, i))
                return 0;
            object* so = jbox_getobject(src);
            object* dobj = jbox_getobject(dest);
            static symbol* s_accept = gensym("connectionaccept");
            if (src->b_firstin && dest->b_firstin && zgetfn(so, s_accept))
                return object_method(so, s_accept, so, dobj, reinterpret_cast<void*>(outlet),
                                     reinterpret_cast<void*>(inlet), o, i) != nullptr ? 1 : 0;
            return 1;
        }
        for (t_atom_long k = 0; k < nin; ++k)
            if (outlet_canadd(o, jbox_getinlet(dest, k)))
                return 1;
        return 0;
    }
    if (inlet < 0)
        return 0;
    void* i = jbox_getinlet(dest, inlet);
    for (t_atom_long k = 0; i && k < nout; ++k)
        if (outlet_canadd(jbox_getoutlet(src, k), i))
            return 1;
    return 0;
}

}
