// Inserting a new object box at a canvas point: made through the patcher controller as one undo
// step, then opened for editing with its text and completion list.
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcherview.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

constexpr t_atom_long kInsertFlags = 0x859;
// With Shift under patching mechanics the new box is also connected to the selection.
constexpr t_atom_long kInsertConnectedFlags = 0xC59;
// A bit to test with &, so Shift counts even when other modifier keys are held with it.
constexpr long kShiftModifier = 2;

// A null result covers both a view without a patcher and a patcher without a controller, and the
// callers then work on the patcher directly.
object* controller_of(t_patcherview* x)
{
    return x->patcher ? jpatcher_get_controller(reinterpret_cast<object*>(x->patcher)) : nullptr;
}

}  // namespace

// The box dictionary stays the caller's on each path, so whoever calls this must still free it.
// Nothing is returned; a caller that needs the new box has to switch on the recording of new
// objects first, as view_inserttextobj_autocomplete does.
void view_doinsert(t_patcherview* x, t_dictionary* box)
{
    if (!x || !box || !x->patcher)
        return;
    object* controller = controller_of(x);
    if (!controller) {
        // A view without an editor makes the box directly.
        newobject_fromdictionary(reinterpret_cast<object*>(x->patcher), box);
        return;
    }
    // All three conditions must hold. Modifiers of 3, for example, give 3 & 2 = 2, so with the
    // preference on and outside presentation the flags become 0xC59, which is 0x859 plus the bit
    // 0x400.
    const bool connected = preference_long("patchingmechanics") && !x->presentation &&
                           (jkeyboard_getcurrentmodifiers() & kShiftModifier);
    t_dictionary* wrapper = dictionary_new();
    // The "newobjects" message takes one dictionary argument, so the box description travels
    // inside a wrapper under the key "box".
    dictionary_appenddictionary(wrapper, gensym("box"), reinterpret_cast<object*>(box));
    atom av[2];
    atom_setlong(av, connected ? kInsertConnectedFlags : kInsertFlags);
    atom_setobj(av + 1, wrapper);
    // Sent before "newobjects", because it concerns the next box the controller makes.
    object_method(controller, gensym("setautoeditnextbox"));
    // The controller knows this view only for the length of the insertion; the same message with
    // null withdraws it afterwards.
    object_method(controller, gensym("setpatcherview"), x);
    object_method_typed(controller, gensym("newobjects"), 2, av, nullptr);
    object_method(controller, gensym("setpatcherview"), nullptr);
    // The caller frees the box dictionary.
    dictionary_chuckentry(wrapper, gensym("box"));
    // The entry has been taken out by now, so freeing the wrapper does not take the caller's
    // dictionary with it.
    object_free(wrapper);
}

// Returns the new box, or null if none was made. Only the first atom is read, as the initial text,
// and a missing atom counts as empty text. The new box is found by recording what view_doinsert
// creates and then asking the patcher for that record.
object* view_inserttextobj_autocomplete(t_patcherview* x, t_atom_long argc, atom* argv, t_pt point,
                                        t_atom_long autocomplete)
{
    if (!x || !x->patcher)
        return nullptr;
    symbol* text = argc > 0 && argv ? atom_getsym(argv) : gensym("");
    PatcherComponent* c = x->component;
    // An edit still open in another box is finished before the new box is made and takes over the
    // editing.
    if (c)
        if (BoxComponent* editing = c->getCurrentEditBox())
            editing->endEdit();
    t_dictionary* d = dictionary_sprintf("@patching_position %.2f %.2f @kivclass newobj @orderfront 1", point.x, point.y);
    // Recording has not been switched on yet, so this exit has nothing to undo.
    if (!d)
        return nullptr;
    // Recording must start before the insertion, or jpatcher_getnewobjects has nothing to report.
    // With a controller it is the controller that keeps the new objects; otherwise the patcher
    // logs them itself.
    object* controller = controller_of(x);
    if (controller)
        object_method(controller, gensym("setkeepnewobjects"), reinterpret_cast<void*>(1));
    else
        jpatcher_beginlognewobjects(x->patcher);
    view_doinsert(x, d);
    object_free(d);
    object* made = nullptr;
    t_atom_long count = 0;
    atom* boxes = nullptr;
    // Only the first recorded box is used. An error, a zero count or a null array leaves the
    // result null.
    if (jpatcher_getnewobjects(x->patcher, &count, &boxes) == 0 && count > 0 && boxes) {
        made = static_cast<object*>(atom_getobj(boxes));
        if (c && c->getBoxComponent(made)) {
            c->beginEditBox(made, text->name[0] ? text->name : nullptr);
            // The completion list is asked for after editing has begun, since it works on the text
            // being edited.
            if (autocomplete)
                if (BoxComponent* b = c->boxComponentFromBox(made))
                    b->showAutocompletion();
        }
    }
    // The array is this function's to free, even when its count was zero.
    if (boxes)
        sysmem_freeptr(boxes);
    if (controller)
        object_method(controller, gensym("setkeepnewobjects"), nullptr);
    jpatcher_endlognewobjects(x->patcher);
    return made;
}

}  // namespace kiv::patcherview

extern "C" object* patcherview_inserttextobj_autocomplete(object* view, t_atom_long argc, atom* argv, t_pt point,
                                                          t_atom_long autocomplete)
{
    // The class name is checked before the cast, because callers pass a plain object pointer.
    if (!view || object_classname(view) != gensym("patcherview"))
        return nullptr;
    return kiv::patcherview::view_inserttextobj_autocomplete(reinterpret_cast<t_patcherview*>(view), argc, argv,
                                                             point, autocomplete);
}

extern "C" void patcherview_doinsert(object* view, t_dictionary* box)
{
    if (view && object_classname(view) == gensym("patcherview"))
        kiv::patcherview::view_doinsert(reinterpret_cast<t_patcherview*>(view), box);
}
