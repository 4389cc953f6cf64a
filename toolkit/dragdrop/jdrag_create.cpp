// Boxes made at the drop: placed at the drop location (or above a chosen box) and created
// through the patcher's controller as one undoable step.
#include <cmath>
#include <string>

#include "dragdrop/jdrag_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jnewobject.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace kiv::toolkit::drag {
namespace {

// Flags of new-object insertion.
enum : t_atom_long {
    // Bits passed to the controller's "createobject"; the path without a controller does not use
    // them.
    INSERT_FRONT = 0x1,
    INSERT_FIXWIDTH = 0x8,
    INSERT_SELECT = 0x10,
    INSERT_AVOID = 0x20,
    INSERT_RECENT = 0x800
};

object* view_patcher(object* view)
{
    return view ? patcherview_get_patcher(view) : nullptr;
}

// Places and makes one box, returning null when there is no drag, dictionary or patcher. The
// dictionary gains a position but remains the caller's to free. The index is both the step in the
// cascade and the number of the dragged item told about the box.
object* create(t_jdrag* x, object* view, t_dictionary* d, t_atom_long index, t_atom_long flags)
{
    if (!x || !d)
        return nullptr;
    // Shifts each further box by 25 both ways so that they do not cover each other: a drop at 100,
    // 80 puts index 2 at 150, 130.
    const double offset = static_cast<double>(index) * 25;
    t_pt at{x->drop_x + offset, x->drop_y + offset};
    t_rect r{};
    // A box location wins over the drop point if its rectangle can be had for this view. For a box
    // at 100, 200, index 1 lands at 125, 185, which is 25 across and 25 - 40 down.
    if (x->boxlocation && jbox_get_rect_for_view(x->boxlocation, view, &r) == 0) {
        at = {r.x + offset, r.y + offset - 40};
        flags |= INSERT_FRONT | INSERT_AVOID;
    } else {
        flags |= INSERT_FRONT;
    }
    // Good for one box only; the next goes to the drop point unless jdrag_setboxlocation is called
    // again.
    x->boxlocation = nullptr;
    object* patcher = view_patcher(view);
    object* controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (controller)
        object_method(controller, gensym("setpatcherview"), view);
    // A dictionary that brings its own rectangle keeps it, and the position worked out above is
    // not used.
    if (!dictionary_hasentry(d, gensym("patching_rect"))) {
        if (patcher && object_attr_getchar(patcher, gensym("integercoordinates"))) {
            at.x = std::round(at.x);
            at.y = std::round(at.y);
        }
        atom pos[2];
        atom_setfloat(pos, at.x);
        atom_setfloat(pos + 1, at.y);
        dictionary_appendatoms(d, gensym("patching_position"), 2, pos);
    }
    // dispatch sets this field before the receiver runs, and the first dragged object may have
    // changed it.
    if (x->selectdropped)
        flags |= INSERT_SELECT | INSERT_RECENT;
    object* box = nullptr;
    if (controller) {
        object_method(controller, gensym("begintransaction_localized"), gensym("insertobject"));
        box = static_cast<object*>(
            object_method(controller, gensym("createobject"), d, reinterpret_cast<void*>(flags)));
        // Undoes the view setting made above once the box has been attempted, whether or not one
        // was made.
        object_method(controller, gensym("setpatcherview"), nullptr);
    } else if (patcher) {
        // Without a controller the patcher makes the box itself, with no undo step.
        box = static_cast<object*>(newobject_fromdictionary(patcher, d));
    }
    // Sent before the transaction ends, so that what the dragged object does to its new box falls
    // within the same transaction.
    if (object* dragged = box ? jdrag_getobject(x, index) : nullptr)
        object_method(dragged, gensym("dragobjectcreated"), box);
    if (controller)
        object_method(controller, gensym("endtransaction"));
    return box;
}

object* create_with_text(t_jdrag* x, object* view, const char* cls, const std::string& text, t_atom_long index,
                         t_atom_long flags)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendsym(d, gensym("kivclass"), gensym(cls));
    dictionary_appendstring(d, gensym("text"), text.c_str());
    object* box = create(x, view, d, index, flags);
    // create leaves the dictionary to its caller, so it is freed here even when no box was made.
    object_free(d);
    return box;
}

// The class has "defaultvisibility" in the patcher's class namespace ("box" without one).
bool has_default_visibility(object* view, symbol* classname)
{
    symbol* ns = gensym("box");
    if (object* patcher = view_patcher(view))
        if (symbol* s = object_attr_getsym(patcher, gensym("classnamespace")); s && s->name[0])
            ns = s;
    // An unnamed or unknown class counts as having none; method_false is the lookup result that
    // stands for a missing method.
    kivclass* c = classname ? class_findbyname(ns, classname) : nullptr;
    return c && class_method(c, gensym("defaultvisibility")) != reinterpret_cast<method>(&method_false);
}

bool autofixwidth()
{
    void* app = gensym("kiv")->binding;
    return app && object_attr_getlong(app, gensym("autofixwidth")) != 0;
}

}  // namespace
}  // namespace kiv::toolkit::drag

using namespace kiv::toolkit::drag;

extern "C" {

object* jdrag_createobject(t_jdrag* x, object* view, t_dictionary* d, t_atom_long index)
{
    return create(x, view, d, index, 0);
}

object* jdrag_createnewobj(t_jdrag* x, object* view, symbol* classname, const char* argtext, t_atom_long index)
{
    // The fixed width is asked for only when the program's setting is on and the class has no
    // default visibility.
    t_atom_long flags = autofixwidth() ? t_atom_long{INSERT_FIXWIDTH} : 0;
    if (has_default_visibility(view, classname))
        flags = 0;
    // Class name and arguments are joined by one space: "abc" with "1 2" gives "abc 1 2".
    const std::string text = std::string(classname ? classname->name : "") + " " + (argtext ? argtext : "");
    return create_with_text(x, view, "newobj", text, index, flags);
}

object* jdrag_createmessage(t_jdrag* x, object* view, symbol* selector, t_atom_long argc, atom* argv,
                            t_atom_long index)
{
    long size = 0;
    char* args = nullptr;
    // Allocates the argument text, which is freed below once it has been copied into the string.
    // Without arguments args stays null and only the selector is written.
    if (argc > 0)
        atom_gettext(static_cast<long>(argc), argv, &size, &args, ATOM_GETTEXT_PRECISION_2);
    const std::string text = std::string(selector ? selector->name : "") + " " + (args ? args : "");
    sysmem_freeptr(args);
    return create_with_text(x, view, "message", text, index, 0);
}

}  // extern "C"
