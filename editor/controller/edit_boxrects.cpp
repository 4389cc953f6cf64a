// "setboxrect": one box rectangle set and recorded, and the recording of present rectangles
// that text edits and presentation changes restore on undo.
#include "controller/geometry_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jnames.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"

namespace kiv::editor::controller {

// Two recordings count as the same edit when selector, rectangle name and box agree. The flags at
// index 1 and the four numbers from index 3 on are left out of the comparison, so two different
// rectangles for one box still match. The box atoms are compared by the patcher of a's target.
t_atom_long match_setboxrect(t_invocation* a, t_invocation* b)
{
    if (a->selector != b->selector || a->count < 3 || b->count < 3 || atom_getsym(a->arguments) != atom_getsym(b->arguments))
        return 0;
    auto* pa = reinterpret_cast<t_jpatchercontroller*>(a->target);
    return jpatcher_compareboxatoms(pa->patcher, a->arguments + 2, b->arguments + 2);
}

// Fills seven atoms, so av must have room for them. The order has to stay in step with the indices
// read in setboxrect_method and match_setboxrect.
void setboxrect_atoms(atom* av, symbol* which, t_atom_long flags, const atom& box, const t_rect& r)
{
    atom_setsym(av, which);
    atom_setlong(av + 1, flags);
    av[2] = box;
    atom_setfloat(av + 3, r.x);
    atom_setfloat(av + 4, r.y);
    atom_setfloat(av + 5, r.width);
    atom_setfloat(av + 6, r.height);
}

// Names the box by its moniker instead of its pointer, and resolve_boxes turns that back into a
// box later. Answers null when the box has no moniker, so callers test the result.
t_invocation* setboxrect_invocation(t_jpatchercontroller* x, symbol* which, t_atom_long flags, object* box,
                                    const t_rect& r)
{
    t_dictionary* name = jpatcher_monikerforobject(x->patcher, box);
    if (!name)
        return nullptr;
    atom av[7], named;
    atom_setobj(&named, name);
    setboxrect_atoms(av, which, flags, named, r);
    return invocation_new(reinterpret_cast<object*>(x), gensym("setboxrect"), 7, av);
}

void set_recorded_rect(t_jpatchercontroller* x, symbol* which, object* box, const t_rect& r)
{
    atom av[7], b;
    atom_setobj(&b, box);
    setboxrect_atoms(av, which, SETBOXRECT_TRANSACTION, b, r);
    setboxrect_method(x, gensym("setboxrect"), 7, av);
}

// Reads each box's rectangle as it is now, so it has to run before the change it protects. Boxes
// without a moniker are skipped.
void save_boxrects(t_jpatchercontroller* x, t_undoable_command* c, t_linklist* list, symbol* which,
                   const std::vector<atom>& boxes)
{
    if (!c || !list)
        return;
    for (const atom& a : boxes) {
        auto* box = static_cast<object*>(atom_getobj(&a));
        if (t_invocation* inv = setboxrect_invocation(x, which, 1, box, box_rect(box, which)))
            undoable_command_add_invocation(c, list, UNDO_MERGE_NEWEST_IN_DOLIST, inv, &match_setboxrect, nullptr);
    }
}

t_kiv_err setboxrect_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    const bool R = replaying(x);
    if (argc < 7 || !argv)
        return -1;
    symbol* which = atom_getsym(argv);
    const t_atom_long flags = atom_getlong(argv + 1);
    std::vector<atom> box = resolve_boxes(x->patcher, 1, argv + 2);
    if (R && x->view && !recovering(x) && !box.empty())
        add_to_selection(x->view, "selectedboxes", {box.front()});
    // Bit 1 of the flags asks for a transaction of its own; without it the edit joins whatever
    // command is current. A replay neither opens nor records, even though the flags in the
    // replayed arguments may have the bit set.
    const bool opened = !R && (flags & 1);
    if (opened) {
        begin_localized(x, "setboxrect");
        // The old rectangle must be saved before the setter below overwrites it.
        save_boxrects(x, x->current, x->current ? x->current->undolist : nullptr, which, box);
    }
    t_kiv_err result = 0;
    if (!box.empty()) {
        auto* b = static_cast<object*>(atom_getobj(box.data()));
        object_deleteattr(b, gensym("boxtextinfo"));
        t_rect r{atom_getfloat(argv + 3), atom_getfloat(argv + 4), atom_getfloat(argv + 5), atom_getfloat(argv + 6)};
        if (!R && x->current)
            if (t_invocation* inv = setboxrect_invocation(x, which, flags, b, r))
                undoable_command_add_invocation(x->current, x->current->dolist, UNDO_MERGE_NEWEST, inv,
                                                &match_setboxrect, nullptr);
        if (flags & SETBOXRECT_SCALEFONT)
            jbox_setrect_scalefontsize(reinterpret_cast<t_jbox*>(b), which, &r);
        else
            result = jbox_set_rect_for_sym(b, which, &r);
    }
    if (opened)
        jpatchercontroller_endtransaction(x);
    return result;
}

}  // namespace kiv::editor::controller
