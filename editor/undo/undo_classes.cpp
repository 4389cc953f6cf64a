// Registration of "invocation", "undoable_command" and "undomanager" in "nobox".
#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "undo/undo_internal.h"

namespace kiv::editor::undo {
namespace {

// Each slot stays null until finish() has registered its class, and undomanager_initclass reads
// that null as "still to be made".
kivclass* s_invocation = nullptr;
kivclass* s_command = nullptr;
kivclass* s_manager = nullptr;

// The classes are made by their own _new functions, which take plain arguments.
kivclass* make(const char* name, method mnew, method mfree, t_atom_long size)
{
    return class_new(name, mnew, mfree, size, nullptr, atomtype_cant, 0);
}

// Fills the slot only after registration succeeds. On failure the class is freed and the slot
// stays null, so no accessor hands out a class that is gone. A null class, from a class_new that
// failed, also counts as failure.
bool finish(kivclass* c, kivclass*& slot)
{
    if (!c)
        return false;
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return false;
    }
    slot = c;
    return true;
}

}  // namespace

kivclass* invocation_class()
{
    return s_invocation;
}

kivclass* command_class()
{
    return s_command;
}

kivclass* manager_class()
{
    return s_manager;
}

}  // namespace kiv::editor::undo

// Stops with -1 at the first class that fails. Each class is guarded by its own slot, so a later
// call goes on from there: with "invocation" registered and "undoable_command" not, the first
// block is skipped and the second tried again.
extern "C" t_kiv_err undomanager_initclass(void)
{
    using namespace kiv::editor::undo;
    using kiv::objects::as_method;
    if (!s_invocation) {
        kivclass* c = make("invocation", as_method(&invocation_new), as_method(&invocation_free), sizeof(t_invocation));
        if (c) {
            class_addmethod(c, as_method(&invocation_invoke), "invoke", atomtype_cant, 0);
            class_addmethod(c, as_method(&invocation_clone), "object_clone", atomtype_cant, 0);
        }
        if (!finish(c, s_invocation))
            return -1;
    }
    if (!s_command && !finish(make("undoable_command", as_method(&undoable_command_new),
                                   as_method(&undoable_command_free), sizeof(t_undoable_command)),
                              s_command))
        return -1;
    if (!s_manager && !finish(make("undomanager", as_method(&undomanager_new), as_method(&undomanager_free),
                                   sizeof(t_undomanager)),
                              s_manager))
        return -1;
    gensym("nosave");
    return 0;
}
