// Stacking order: saving and restoring each box's successor, and the six commands that bring
// boxes forward or back or move them in and out of the background.
#include "classes/method_call.h"
#include "controller/geometry_internal.h"
#include "kiv/class.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jtree.h"
#include "kiv/symbol.h"

using namespace kiv::editor::controller;

namespace {

// The box a "setzorder" atom names, or null.
object* zorder_box(t_jpatcher* p, const atom* a)
{
    const std::vector<atom> found = resolve_boxes(p, 1, const_cast<atom*>(a));
    return found.empty() ? nullptr : static_cast<object*>(atom_getobj(found.data()));
}

// One pass over the pairs: each box not yet in front of its recorded successor is put there.
bool restack_pass(t_jpatcher* p, t_atom_long argc, atom* argv)
{
    bool changed = false;
    for (t_atom_long i = 0; i + 1 < argc; i += 2) {
        object* box = zorder_box(p, argv + i);
        // A pair whose box cannot be found is skipped, so the remaining boxes are still put in
        // order.
        if (!box)
            continue;
        object* next = zorder_box(p, argv + i + 1);
        // A null next matches a box that already has no successor. Skipping matches is what lets a
        // pass report no change and the caller stop.
        if (jbox_get_nextobject(box) == next)
            continue;
        object_method(box, gensym("orderbefore"), next);
        changed = true;
    }
    return changed;
}

// A failed send returns its own error; otherwise the patcher's answer counts, and 0 if it gave
// none. The atoms' objects stay with the caller.
t_kiv_err send_patcher(t_jpatchercontroller* x, symbol* message, std::vector<atom> args)
{
    atom rv;
    atom_setlong(&rv, 0);
    const t_kiv_err err = object_method_typed(x->patcher, message, static_cast<t_atom_long>(args.size()),
                                              args.empty() ? nullptr : args.data(), &rv);
    return err ? err : static_cast<t_kiv_err>(atom_getlong(&rv));
}

void free_atoms(const std::vector<atom>& objects)
{
    for (const atom& a : objects)
        object_free(atom_getobj(&a));
}

}  // namespace

extern "C" {

// Stores pairs of box id and successor id, read from the present order, so it must run before the
// boxes move. An open command is required, and a list other than its do list is treated as the
// undo list.
t_kiv_err jpatchercontroller_savezorders(t_jpatchercontroller* x, t_linklist* list, t_atom_long count, atom* boxes)
{
    if (!x || !x->current || !list)
        return -1;
    std::vector<atom> pairs;
    for (const atom& a : resolve_boxes(x->patcher, count, boxes)) {
        auto* box = static_cast<object*>(atom_getobj(&a));
        object* next = jbox_get_nextobject(box);
        atom pair[2];
        atom_setsym(pair, jbox_get_id(box));
        atom_setsym(pair + 1, next ? jbox_get_id(next) : gensym(""));
        pairs.insert(pairs.end(), pair, pair + 2);
    }
    t_invocation* inv = make_invocation(x, "setzorder", pairs);
    if (!inv)
        return -1;
    if (list == x->current->dolist)
        record_do(x->current, inv);
    else
        record_undo(x->current, inv);
    return 0;
}

// Repeats passes until one changes nothing, since moving one box can break a pair already set. For
// A before B and B before C, starting from A, C, B: the first pass gives B, C, A, the second A, B,
// C, and the third finds nothing to do. Two pairs allow exactly these three passes.
t_kiv_err jpatchercontroller_setzorder_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc % 2 != 0)
        return -1;
    if (argc < 2 || !argv)
        return 0;
    // Pairs that contradict each other never settle: one pass per pair and one more is enough
    // for any consistent order.
    for (t_atom_long pass = 0; pass <= argc / 2; ++pass)
        if (!restack_pass(x->patcher, argc, argv))
            return 0;
    // Every allowed pass still moved a box, so the pairs have no common order.
    return -1;
}

// Undo restores the recorded successors instead of running an opposite command, while redo sends
// the same message again.
t_kiv_err jpatchercontroller_modifyzorder_imp(t_jpatchercontroller* x, symbol* command, symbol* message, symbol* attr,
                                              t_atom_long count, atom* boxes)
{
    if (!x || !message)
        return -1;
    // On replay the recorded monikers are passed straight on, with no new transaction.
    if (replaying(x))
        return send_patcher(x, message, std::vector<atom>(boxes, boxes + count));
    const std::vector<atom> found = resolve_boxes(x->patcher, count, boxes);
    begin_command(x, command ? command->name : message->name);
    jpatchercontroller_savezorders(x, x->current ? x->current->undolist : nullptr, count, boxes);
    record_do(x->current, make_invocation(x, message->name, monikers(x->patcher, found)));
    // Saved before the message is sent, while the boxes still hold their old values.
    if (attr)
        save_attr_values(x, false, attr, found);
    // A second set of monikers is needed because the recorded invocation owns the first. This set
    // is freed once the message has been sent.
    const std::vector<atom> names = monikers(x->patcher, found);
    send_patcher(x, message, names);
    free_atoms(names);
    return jpatchercontroller_endtransaction(x);
}

}

namespace kiv::editor::controller {
namespace {

// The six stacking commands: (menu command, patcher message, attribute saved).
t_kiv_err modify_zorder(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv)
{
    struct Command {
        const char* method;
        const char* command;
        const char* attr;
    };
    static const Command commands[] = {
        {"bringtofront", "bfront", nullptr},    {"sendtoback", "back", nullptr},
        {"bringforward", "forward", nullptr},   {"sendbackward", "backward", nullptr},
        {"includebg", "includebg", "background"}, {"excludebg", "excludebg", "background"},
    };
    // Symbols from gensym are unique per name, so comparing pointers is enough. A selector outside
    // the table returns -1.
    for (const Command& c : commands)
        if (s == gensym(c.method))
            return jpatchercontroller_modifyzorder_imp(x, gensym(c.command), s, c.attr ? gensym(c.attr) : nullptr, argc,
                                                       argv);
    return -1;
}

}  // namespace

void add_zorder_methods(kivclass* c)
{
    using kiv::objects::as_method;
    // The recorded "setzorder" invocations arrive through this method. Names in the loop below
    // must also be in modify_zorder's table.
    class_addmethod(c, as_method(&jpatchercontroller_setzorder_imp), "setzorder", atomtype_gimme, 0);
    for (const char* name : {"bringtofront", "sendtoback", "bringforward", "sendbackward", "includebg", "excludebg"})
        class_addmethod(c, as_method(&modify_zorder), name, atomtype_gimme, 0);
}

}  // namespace kiv::editor::controller
