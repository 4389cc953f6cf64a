// Cords in and out ("newlines", "removelines", "completeconnection"), cord layout, and the box
// switches recorded as attribute edits (hide, show, click, presentation).
#include "controller/edits_internal.h"
#include "controller/geometry_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jnames.h"
#include "kiv/jpatchline.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

// "lineup" / "route": the cords' midpoints are recorded as attribute values around the change.
t_kiv_err lay_out_lines(t_jpatchercontroller* x, const char* command, const char* message, t_atom_long argc, atom* argv)
{
    // Values are saved before and after the cords are laid out, giving undo and redo their own
    // midpoints. A replay only sends the message to the cords.
    const bool R = replaying(x);
    const std::vector<atom> cords = resolve_lines(x->patcher, argc, argv);
    auto record = [&](bool after) { save_attr_values(x, after, gensym("midpoints"), cords); };
    if (!R) {
        begin_command(x, command);
        record(false);
    }
    for (const atom& a : cords)
        object_method(atom_getobj(&a), gensym(message));
    if (!R) {
        record(true);
        jpatchercontroller_endtransaction(x);
    }
    return 0;
}

// A box switch through "setattr" with one value, in a transaction named after the command.
t_kiv_err set_box_switch(t_jpatchercontroller* x, const char* command, const char* attr, t_atom_long value,
                         t_atom_long argc, atom* argv)
{
    begin_command(x, command);
    // The boxes follow four leading atoms: attribute name, -1, 1 and the value.
    std::vector<atom> args(4);
    atom_setsym(&args[0], gensym(attr));
    atom_setlong(&args[1], -1);
    atom_setlong(&args[2], 1);
    atom_setlong(&args[3], value);
    args.insert(args.end(), argv, argv + argc);
    atom rv;
    atom_setlong(&rv, 0);
    const t_kiv_err err = object_method_typed(x, gensym("setattr"), static_cast<t_atom_long>(args.size()), args.data(), &rv);
    jpatchercontroller_endtransaction(x);
    // A failed dispatch takes precedence; otherwise the answer is the one that "setattr" left in
    // rv, which starts at 0.
    return err ? err : static_cast<t_kiv_err>(atom_getlong(&rv));
}

}  // namespace
}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

// Makes one cord from each argument and carries on after a failure. The answer is the result for
// the last cord.
t_kiv_err jpatchercontroller_newlines_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 1 || !argv)
        return -1;
    const bool R = replaying(x);
    if (!R)
        begin_localized(x, argc == 1 ? "insertline" : "insertlines");
    t_kiv_err result = -1;
    std::vector<atom> made;
    // This list has one slot for each argument, null where no cord was made, because
    // restore_line_places pairs it with argv by index. made holds just the successes, for
    // selecting and recording.
    std::vector<atom> each(static_cast<size_t>(argc));
    for (t_atom_long i = 0; i < argc; ++i) {
        atom rv;
        atom_setobj(&rv, nullptr);
        result = object_method_typed(x->patcher, gensym("newpatchline"), 1, argv + i, &rv);
        atom_setobj(&each[static_cast<size_t>(i)], nullptr);
        if (result == 0 && atom_gettype(&rv) == atomtype_object && atom_getobj(&rv)) {
            made.push_back(rv);
            each[static_cast<size_t>(i)] = rv;
        }
    }
    // The cords must be in their final places before recording, because newlines_invocation reads
    // each index from the patcher's list.
    restore_line_places(x->patcher, argc, argv, each);
    if (x->view && !recovering(x) && !made.empty())
        add_to_selection(x->view, "selectedlines", made);
    if (!R && x->current) {
        record_undo(x->current, remove_invocation(x, "removelines", made));
        record_do(x->current, newlines_invocation(x, made));
    }
    if (!R)
        jpatchercontroller_endtransaction(x);
    return result;
}

// Arguments that don't resolve to cords are ignored, and the transaction's name depends on how
// many did. The answer is 0 even if none did.
t_kiv_err jpatchercontroller_removelines_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 1 || !argv)
        return -1;
    const std::vector<atom> cords = resolve_lines(x->patcher, argc, argv);
    const bool R = replaying(x);
    if (!R) {
        begin_localized(x, cords.size() == 1 ? "removeline" : "removelines");
        // Both records are built before the cords are freed below: monikers and dictionaries can
        // be taken only from living cords.
        record_do(x->current, remove_invocation(x, "removelines", cords));
        record_undo(x->current, newlines_invocation(x, cords));
    }
    for (const atom& a : cords)
        object_free(atom_getobj(&a));
    if (!R)
        jpatchercontroller_endtransaction(x);
    return 0;
}

t_kiv_err jpatchercontroller_removelines(t_jpatchercontroller* x, t_atom_long argc, atom* argv)
{
    return jpatchercontroller_removelines_imp(x, gensym("removelines"), argc, argv);
}

t_kiv_err jpatchercontroller_completeconnection(t_jpatchercontroller* x, object* cord, object* box, t_atom_long inlet)
{
    if (!x || !cord || !box)
        return -1;
    const bool R = replaying(x);
    if (!R)
        begin_localized(x, "connect");
    const auto answer = reinterpret_cast<t_atom_long>(
        object_method(cord, gensym("completeconnection"), box, reinterpret_cast<void*>(inlet)));
    // An answer of 0 means the cord was connected. Recording waits until then, so that its
    // description covers the finished cord; a refused connection records nothing.
    if (!R && x->current && answer == 0) {
        atom a;
        atom_setobj(&a, cord);
        // The whole cord is recorded, not just the last step: redo makes it anew and undo removes
        // it.
        record_do(x->current, newlines_invocation(x, {a}));
        record_undo(x->current, remove_invocation(x, "removelines", {a}));
    }
    if (!R)
        jpatchercontroller_endtransaction(x);
    return static_cast<t_kiv_err>(answer);
}

// Passes straight through to the patcher without recording. Colour and f1 are narrowed to short,
// and the last argument is ignored.
t_kiv_err jpatchercontroller_doconnectobj(t_jpatcher* p, t_jbox* src, t_atom_long outlet, t_jbox* dst,
                                          t_atom_long inlet, t_atom_long colour, t_atom_long f1, t_atom_long)
{
    return jpatcher_connectobj(p, src, outlet, dst, inlet, 0, static_cast<short>(colour), static_cast<short>(f1));
}

}

namespace kiv::editor::controller {

// Checks count and atom types before unpacking, as the cord and box are used as pointers from here
// on.
t_kiv_err completeconnection_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 3 || atom_gettype(argv) != atomtype_object || atom_gettype(argv + 1) != atomtype_object ||
        atom_gettype(argv + 2) != atomtype_long)
        return -1;
    return jpatchercontroller_completeconnection(x, static_cast<object*>(atom_getobj(argv)),
                                                 static_cast<object*>(atom_getobj(argv + 1)), atom_getlong(argv + 2));
}

t_kiv_err alignlines_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return lay_out_lines(x, "lineup", "lineup", argc, argv);
}

t_kiv_err route_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    return lay_out_lines(x, "route", "route", argc, argv);
}

t_kiv_err box_switch_method(t_jpatchercontroller* x, symbol* s, t_atom_long argc, atom* argv)
{
    struct Switch {
        const char* method;
        const char* attr;
        t_atom_long value;
    };
    // Each pair of selectors sets one attribute to 1 or 0, so "hide" sets hidden to 1 and "show"
    // sets it back to 0.
    static const Switch switches[] = {
        {"hide", "hidden", 1},           {"show", "hidden", 0},
        {"ignoreclick", "ignoreclick", 1}, {"respondtoclick", "ignoreclick", 0},
        {"addtopresentation", "presentation", 1}, {"removefrompresentation", "presentation", 0},
    };
    for (const Switch& sw : switches) {
        if (s != gensym(sw.method))
            continue;
        // Leaving the presentation also saves the presentation rectangles, so that undo can bring
        // them back along with the attribute. The outer transaction encloses both the saving and
        // the switch.
        if (sw.value == 0 && s == gensym("removefrompresentation")) {
            begin_localized(x, "removefrompresentation");
            // An inner transaction just for the rectangles, closed before the switch opens its
            // own. The saving comes first, while the boxes are still in the presentation.
            begin_localized(x, "saveboxrects");
            save_boxrects(x, x->current, x->current ? x->current->undolist : nullptr, gensym("presentation_rect"),
                          resolve_boxes(x->patcher, argc, argv));
            jpatchercontroller_endtransaction(x);
            const t_kiv_err err = set_box_switch(x, sw.method, sw.attr, sw.value, argc, argv);
            jpatchercontroller_endtransaction(x);
            return err;
        }
        return set_box_switch(x, sw.method, sw.attr, sw.value, argc, argv);
    }
    // Reached only for a selector that isn't in the table.
    return -1;
}

}  // namespace kiv::editor::controller
