// The patcher view's "lock" (Ctrl-E: locks and unlocks its patcher) and "save" (Ctrl-S: the
// window's save), enabled in the editing environment only; and the view's side of a save: its
// window saves into the file the view names, and the view writes the patcher of that file there.
#include "menus/view_document_commands.h"

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/core.h"
#include "kiv/jaccess.h"
#include "kiv/jfileformat.h"
#include "kiv/jpatcher.h"
#include "kiv/jwind.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

using kiv::objects::as_method;

bool editing()
{
    return (kiv_target_flags_get() & KIV_TARGET_RUNTIME) == 0;
}

object* viewed_patcher(object* view)
{
    return static_cast<object*>(object_attr_getobj(view, gensym("patcher")));
}

// The window that shows the view, or null (a view without a window answers itself).
t_jwind* window_of(object* view)
{
    object* w = nullptr;
    object_method(view, gensym("getwind"), &w);
    return w && object_classname(w) == gensym("jwind") ? reinterpret_cast<t_jwind*>(w) : nullptr;
}

void* cmd_lock(object* view, symbol*, void*, void*, void*)
{
    if (object* patcher = viewed_patcher(view); patcher && editing())
        object_attr_setlong(patcher, gensym("locked"), object_attr_getlong(view, gensym("locked")) ? 0 : 1);
    return nullptr;
}

void* cmd_save(object* view, symbol*, void*, void*, void*)
{
    if (t_jwind* w = window_of(view); w && editing())
        jwind_save(w);
    return nullptr;
}

t_atom_long en_editing(object* view, symbol*)
{
    return editing() && viewed_patcher(view) ? 1 : 0;
}

// The patcher whose file holds the viewed one: the first with a file of its own on the way up
// (an abstraction is its own file, a subpatcher is saved in its parent's), else the top one.
t_jpatcher* file_owner(t_jpatcher* patcher)
{
    t_jpatcher* p = patcher;
    for (int depth = 0; depth < 4096; ++depth) {
        symbol* path = jpatcher_get_filepath(reinterpret_cast<object*>(p));
        t_jpatcher* up = jpatcher_get_parentpatcher(p);
        if ((path && path->name[0] != '\0') || !up || up == patcher)
            return p;
        p = up;
    }
    return p;
}

// The window's save hands the view a file name and folder: the patcher whose file that is goes
// there.
void* view_saveto(object* view, char* name, void* folder, void* flags)
{
    auto* patcher = reinterpret_cast<t_jpatcher*>(viewed_patcher(view));
    if (!patcher || !name)
        return reinterpret_cast<void*>(t_atom_long{-1});
    const t_kiv_err err = jpatcher_saveto(file_owner(patcher), view, name,
                                          static_cast<short>(reinterpret_cast<t_atom_long>(folder)),
                                          reinterpret_cast<t_atom_long>(flags));
    return reinterpret_cast<void*>(static_cast<t_atom_long>(err));
}

// The patcher's "write" and "writeas" save through the window of its first view.
void view_rawwindsave(object* view)
{
    if (t_jwind* w = window_of(view))
        jwind_save(w);
}

void view_rawwindsaveas(object* view)
{
    if (t_jwind* w = window_of(view))
        jwind_saveas(w);
}

}  // namespace

void add_view_document_commands(kivclass* view, method dispatch)
{
    class_addcommand(view, as_method(&cmd_lock), as_method(&en_editing), dispatch, "lock");
    class_addcommand(view, as_method(&cmd_save), as_method(&en_editing), dispatch, "save");
    class_addmethod(view, as_method(&view_saveto), "saveto", atomtype_cant, 0);
    class_addmethod(view, as_method(&view_rawwindsave), "rawwindsave", atomtype_cant, 0);
    class_addmethod(view, as_method(&view_rawwindsaveas), "rawwindsaveas", atomtype_cant, 0);
    class_addmethod(view, as_method(&view_rawwindsaveas), "windsaveas", atomtype_cant, 0);
}

}  // namespace kiv::app
