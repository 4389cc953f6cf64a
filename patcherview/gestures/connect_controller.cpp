// The controller bridge of the cord gestures. A patcher without a controller is edited
// directly, without undo.
#include "gestures/connect_controller.h"

#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {
namespace {

// Carries out cord edits for one patcher, by message to its controller when there is one and on
// the cord object itself when there is none. Callers bracket a gesture with begin_transaction and
// then end_transaction or cancel_transaction, and the edits in between reach the same controller,
// which is looked up afresh rather than kept. The transaction and view functions do nothing
// without a controller.
t_jpatchline* cord(object* line)
{
    return reinterpret_cast<t_jpatchline*>(line);
}

}  // namespace

object* controller_of(PatcherComponent& pc)
{
    return jpatcher_get_controller(reinterpret_cast<object*>(pc.getPatcher()));
}

void begin_transaction(PatcherComponent& pc, const char* key)
{
    if (object* c = controller_of(pc))
        object_method(c, gensym("begintransaction_localized"), gensym(key));
}

void end_transaction(PatcherComponent& pc)
{
    if (object* c = controller_of(pc))
        object_method(c, gensym("endtransaction"));
}

void cancel_transaction(PatcherComponent& pc, bool runUndo)
{
    // The flag travels as a pointer-sized integer because object_method takes untyped pointer
    // arguments.
    if (object* c = controller_of(pc))
        object_method(c, gensym("canceltransaction"), reinterpret_cast<void*>(static_cast<t_atom_long>(runUndo)));
}

void rename_transaction(PatcherComponent& pc, const char* key)
{
    if (object* c = controller_of(pc))
        object_method(c, gensym("renametransaction_localized"), gensym(key));
}

void set_controller_view(PatcherComponent& pc, bool thisView)
{
    if (object* c = controller_of(pc))
        object_method(c, gensym("setpatcherview"), thisView ? reinterpret_cast<object*>(pc.getPatcherView()) : nullptr);
}

// Neither path's own result is used: success is read from the cord's connected field afterwards,
// so both paths report in the same way.
bool complete_connection(PatcherComponent& pc, object* line, object* box, long index)
{
    if (object* c = controller_of(pc)) {
        atom av[3];
        atom_setobj(av, line);
        atom_setobj(av + 1, box);
        atom_setlong(av + 2, index);
        object_method_typed(c, gensym("completeconnection"), 3, av, nullptr);
    } else {
        jpatchline_completeconnection(cord(line), box, index);
    }
    return cord(line)->connected != 0;
}

void remove_lines(PatcherComponent& pc, const std::vector<object*>& lines)
{
    if (lines.empty())
        return;
    object* c = controller_of(pc);
    if (!c) {
        // Without a controller the cords are freed right here, so the caller's pointers are dead
        // afterwards.
        for (object* l : lines)
            object_free(l);
        return;
    }
    std::vector<atom> av(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        atom_setobj(&av[i], lines[i]);
    object_method_typed(c, gensym("removelines"), static_cast<t_atom_long>(av.size()), av.data(), nullptr);
}

// The cord's own movesegment takes segment, dx and dy, while the controller's takes the cord and
// firstStep in front of them. firstStep therefore has no effect without a controller.
void move_segment(PatcherComponent& pc, object* line, bool firstStep, long segment, double dx, double dy)
{
    object* c = controller_of(pc);
    if (!c) {
        atom av[3];
        atom_setlong(av, segment);
        atom_setfloat(av + 1, dx);
        atom_setfloat(av + 2, dy);
        object_method_typed(line, gensym("movesegment"), 3, av, nullptr);
        return;
    }
    atom av[5];
    atom_setobj(av, line);
    atom_setlong(av + 1, firstStep);
    atom_setlong(av + 2, segment);
    atom_setfloat(av + 3, dx);
    atom_setfloat(av + 4, dy);
    object_method_typed(c, gensym("movesegment"), 5, av, nullptr);
}

void remove_segment(PatcherComponent& pc, object* line, long segment)
{
    object* c = controller_of(pc);
    if (!c) {
        jpatchline_removesegment(cord(line), segment);
        return;
    }
    atom av[2];
    atom_setobj(av, line);
    atom_setlong(av + 1, segment);
    object_method_typed(c, gensym("removesegment"), 2, av, nullptr);
}

}  // namespace kiv::patcherview
