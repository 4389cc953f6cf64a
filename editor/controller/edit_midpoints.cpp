// Cord midpoints moved by a drag, one segment moved or removed: recorded as "midpoints"
// attribute values, the first saved in the undo list and the newest in the do list.
#include "controller/geometry_internal.h"
#include "kiv/atom.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jattrtools.h"
#include "kiv/jpatchline.h"
#include "kiv/symbol.h"

using namespace kiv::editor::controller;

namespace {

// Changes the midpoints of patch cords and records the attribute's values around the change. The
// exported calls resolve the given atoms to cords, save the old values for undo, make the change,
// then save the new values for do. In a drag, which arrives as many calls, only the one flagged as
// first saves undo values. A replay makes the change and records nothing.
t_kiv_err with_cord(t_jpatchercontroller* x, atom* a, std::vector<atom>& out)
{
    out = a ? resolve_lines(x->patcher, 1, a) : std::vector<atom>{};
    return out.empty() ? -1 : 0;
}

t_jpatchline* cord_of(const atom& a)
{
    return static_cast<t_jpatchline*>(atom_getobj(&a));
}

// "movesegment" (segment, x, y) to the cord; its views answer it.
t_kiv_err move_segment(const atom& cord, t_atom_long segment, double px, double py)
{
    atom av[3];
    atom_setlong(av, segment);
    atom_setfloat(av + 1, px);
    atom_setfloat(av + 2, py);
    atom rv;
    // The reply starts at 0, so a handler that leaves it alone counts as success. A failure of the
    // message call itself takes precedence over the reply.
    atom_setlong(&rv, 0);
    const t_kiv_err err = object_method_typed(atom_getobj(&cord), gensym("movesegment"), 3, av, &rv);
    return err ? err : static_cast<t_kiv_err>(atom_getlong(&rv));
}

}  // namespace

namespace kiv::editor::controller {

void save_attr_values(t_jpatchercontroller* x, bool dolist, symbol* attr, const std::vector<atom>& objects)
{
    if (objects.empty())
        return;
    // The save call takes a pointer to writable atoms, hence a copy of the const list.
    std::vector<atom> targets = objects;
    jpatchercontroller_saveattr(x, dolist ? 1 : 0, static_cast<t_atom_long>(targets.size()), targets.data(), attr);
}

}  // namespace kiv::editor::controller

extern "C" {

t_kiv_err jpatchercontroller_movelines(t_jpatchercontroller* x, t_atom_long firststep, t_atom_long count, atom* cords,
                                       double dx, double dy)
{
    if (!x)
        return -1;
    const std::vector<atom> found = resolve_lines(x->patcher, count, cords);
    const bool R = replaying(x);
    // The starting values get a short transaction that is closed before any cord moves. For a drag
    // of three calls flagged 1, 0, 0 the undo values are saved once and the do values three times,
    // so later steps do not save a halfway position for undo.
    if (!R && firststep) {
        begin_localized(x, "movelines");
        save_attr_values(x, false, gensym("midpoints"), found);
        jpatchercontroller_endtransaction(x);
    }
    for (const atom& a : found)
        jpatchline_offsetmidpoints(cord_of(a), dx, dy);
    if (R)
        return 0;
    begin_localized(x, "movelines");
    save_attr_values(x, true, gensym("midpoints"), found);
    return jpatchercontroller_endtransaction(x);
}

t_kiv_err jpatchercontroller_movesegment(t_jpatchercontroller* x, atom* cord, t_atom_long firststep, t_atom_long segment,
                                         double px, double py)
{
    std::vector<atom> found;
    if (!x || with_cord(x, cord, found) != 0)
        return -1;
    const bool R = replaying(x);
    if (!R && firststep) {
        begin_localized(x, "movesegment");
        save_attr_values(x, false, gensym("midpoints"), found);
        jpatchercontroller_endtransaction(x);
    }
    const t_kiv_err moved = move_segment(found.front(), segment, px, py);
    // The replay check comes after the move: the cord must still change, but the transaction below
    // would record the replay as a new edit.
    if (R)
        return moved;
    begin_localized(x, "movesegment");
    save_attr_values(x, true, gensym("midpoints"), found);
    jpatchercontroller_endtransaction(x);
    // The caller gets the outcome of the move, not that of closing the transaction.
    return moved;
}

t_kiv_err jpatchercontroller_removesegment(t_jpatchercontroller* x, atom* cord, t_atom_long segment)
{
    std::vector<atom> found;
    if (!x || with_cord(x, cord, found) != 0)
        return -1;
    if (replaying(x))
        return jpatchline_removesegment(cord_of(found.front()), segment);
    begin_localized(x, "removesegment");
    // A removal is a single action, so both saves share one transaction. This one must precede the
    // removal, since afterwards the old midpoints can no longer be read from the cord.
    save_attr_values(x, false, gensym("midpoints"), found);
    const t_kiv_err removed = jpatchline_removesegment(cord_of(found.front()), segment);
    save_attr_values(x, true, gensym("midpoints"), found);
    jpatchercontroller_endtransaction(x);
    return removed;
}

}

namespace kiv::editor::controller {

t_kiv_err movesegment_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    // The list is cord, first-step flag, segment, x, y: (cord, 1, 2, 40.0, 60.0) begins a drag of
    // segment 2 towards 40, 60. A shorter list, or one whose first atom is not an object, is
    // refused before anything is recorded.
    if (argc < 5 || !argv || atom_gettype(argv) != atomtype_object)
        return -1;
    return jpatchercontroller_movesegment(x, argv, atom_getlong(argv + 1), atom_getlong(argv + 2),
                                          atom_getfloat(argv + 3), atom_getfloat(argv + 4));
}

t_kiv_err removesegment_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    // Only the cord and the segment index are needed, as a removal has no first step.
    if (argc < 2 || !argv || atom_gettype(argv) != atomtype_object)
        return -1;
    return jpatchercontroller_removesegment(x, argv, atom_getlong(argv + 1));
}

}  // namespace kiv::editor::controller
