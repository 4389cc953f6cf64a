// Box rectangles from outside the method table: setting one, saving the present ones, a
// finished drag or resize, moving boxes and fitting widths to their text.
#include "controller/geometry_internal.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/symbol.h"

using namespace kiv::editor::controller;

namespace {

// Builds a "setattr" call with four leading atoms (attribute name, -1, 1, the size) followed by
// the box's moniker. Yields null when the box has no moniker, because the call could then not name
// its target.
t_invocation* fontsize_invocation(t_jpatchercontroller* x, object* box, double size)
{
    std::vector<atom> args(4);
    atom_setsym(&args[0], gensym("fontsize"));
    atom_setlong(&args[1], -1);
    atom_setlong(&args[2], 1);
    atom_setfloat(&args[3], size);
    atom b;
    atom_setobj(&b, box);
    const std::vector<atom> name = monikers(x->patcher, {b});
    if (name.empty())
        return nullptr;
    args.push_back(name.front());
    return make_invocation(x, "setattr", args);
}

}  // namespace

extern "C" {

t_kiv_err jpatchercontroller_setboxrect_imp(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv)
{
    return x ? setboxrect_method(x, s, argc, argv) : -1;
}

// Packs the arguments into seven atoms and calls setboxrect_method directly, so this C entry and
// the message entry above end in the same code.
t_kiv_err jpatchercontroller_setboxrect(t_jpatchercontroller* x, t_atom_long flags, atom* box, symbol* which, t_rect* r)
{
    if (!x || !box || !which || !r)
        return -1;
    atom av[7];
    setboxrect_atoms(av, which, flags, *box, *r);
    return setboxrect_method(x, gensym("setboxrect"), 7, av);
}

// Records the present rectangles of the boxes. With no list given they go to the undo list of the
// open command, so such a call belongs before the change. It fails when no command is open.
t_kiv_err jpatchercontroller_dosaveboxrects(t_jpatchercontroller* x, t_linklist* list, symbol* which, t_atom_long count,
                                            atom* boxes)
{
    if (!x || !x->current)
        return -1;
    save_boxrects(x, x->current, list ? list : x->current->undolist, which, resolve_boxes(x->patcher, count, boxes));
    return 0;
}

// Expects the box to have its final rectangle and font size already. The state before the drag
// comes in through start and startfontsize; the state after it is read from the box. A box dragged
// from x 10 to x 50 gives an undo entry with 10 and a do entry with 50.
t_kiv_err jpatchercontroller_finishmoveorsizebox(t_jpatchercontroller* x, object* box, symbol* which, t_rect* start,
                                                 double startfontsize)
{
    if (!x || !x->current || !box || !which || !start)
        return -1;
    t_undoable_command* c = x->current;
    const double fontsize = jbox_get_fontsize(box);
    const t_rect now = box_rect(box, which);
    if (t_invocation* inv = setboxrect_invocation(x, which, SETBOXRECT_TRANSACTION, box, *start))
        undoable_command_add_invocation(c, c->undolist, UNDO_MERGE_NEWEST_IN_DOLIST, inv, &match_setboxrect, nullptr);
    // A start size of 0 or less means there is no font size to restore. From 12 to 18, undo gets
    // 12 and redo gets 18; from 12 to 12 nothing is recorded.
    if (startfontsize > 0 && startfontsize != fontsize) {
        record_undo(c, fontsize_invocation(x, box, startfontsize));
        record_do(c, fontsize_invocation(x, box, fontsize));
    }
    if (t_invocation* inv = setboxrect_invocation(x, which, SETBOXRECT_TRANSACTION, box, now))
        undoable_command_add_invocation(c, c->dolist, UNDO_MERGE_NEWEST_IN_DOLIST, inv, &match_setboxrect, nullptr);
    return 0;
}

// Takes a symbol, two numbers that may be long or float, and at least one box, hence the minimum
// of four. The checked arguments go to the patcher unchanged.
t_kiv_err jpatchercontroller_moveboxes_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 4 || !argv || atom_gettype(argv) != atomtype_symbol ||
        (atom_gettype(argv + 1) != atomtype_float && atom_gettype(argv + 1) != atomtype_long) ||
        (atom_gettype(argv + 2) != atomtype_float && atom_gettype(argv + 2) != atomtype_long))
        return -1;
    // Preset to 0, so a patcher method that stores no result counts as success. A dispatch error
    // takes precedence over the stored result.
    atom rv;
    atom_setlong(&rv, 0);
    const t_kiv_err err = object_method_typed(x->patcher, gensym("moveboxes"), argc, argv, &rv);
    return err ? err : static_cast<t_kiv_err>(atom_getlong(&rv));
}

t_kiv_err jpatchercontroller_moveboxes(t_jpatchercontroller* x, t_atom_long count, atom* boxes, symbol* which,
                                       double dx, double dy)
{
    if (!x || count <= 0 || !boxes)
        return -1;
    // Symbol, dx and dy come first, then the boxes: two boxes make five atoms, the layout that the
    // message version checks.
    std::vector<atom> args(3);
    atom_setsym(&args[0], which);
    atom_setfloat(&args[1], dx);
    atom_setfloat(&args[2], dy);
    args.insert(args.end(), boxes, boxes + count);
    object_method_typed(x->patcher, gensym("moveboxes"), static_cast<t_atom_long>(args.size()), args.data(), nullptr);
    return 0;
}

t_kiv_err jpatchercontroller_sizeboxes_imp(t_jpatchercontroller*, symbol*, t_atom_long, atom*)
{
    return -1;
}

void jpatchercontroller_dofixwidth(object* box, object* view)
{
    fix_width(box, view);
}

// The first argument is either a view, which decides the rectangle attribute, or the attribute's
// symbol itself. In the second case fix_width runs with a null view.
t_kiv_err jpatchercontroller_fixwidth_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 2 || !argv)
        return 0;
    object* view = nullptr;
    symbol* which = atom_getsym(argv);
    if (atom_gettype(argv) == atomtype_object) {
        view = static_cast<object*>(atom_getobj(argv));
        which = rect_attr(view);
    }
    const std::vector<atom> boxes = resolve_boxes(x->patcher, argc - 1, argv + 1);
    const bool R = replaying(x);
    // The old rectangles must be saved before the loop below changes them. During a replay nothing
    // is recorded, because the command being replayed already holds both states.
    if (!R) {
        begin_command(x, "fixwidth");
        save_boxrects(x, x->current, x->current ? x->current->undolist : nullptr, which, boxes);
    }
    for (const atom& a : boxes)
        fix_width(static_cast<object*>(atom_getobj(&a)), view);
    if (R)
        return 0;
    // The same boxes are saved again, now with their new widths, as the redo state, and then the
    // transaction is closed.
    save_boxrects(x, x->current, x->current ? x->current->dolist : nullptr, which, boxes);
    return jpatchercontroller_endtransaction(x);
}

}
