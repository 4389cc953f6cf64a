// The window's file messages: saving, and showing the owner's file outside the program.
#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "window/jwind_internal.h"

using kiv::objects::as_method;
using namespace kiv::toolkit::window;

namespace {

// The status of jwind_save crosses the message system as a pointer-sized value, so the sender of
// "save" reads the pointer back as an integer, for example -1 when the window has no owner.
void* jwind_save_method(t_jwind* x)
{
    return reinterpret_cast<void*>(jwind_save(x));
}

void* jwind_saveas_method(t_jwind* x)
{
    return reinterpret_cast<void*>(jwind_saveas(x));
}

// Sends a new workspace object the message with the owner's file, when the owner has one.
void with_owner_file(t_jwind* x, symbol* message, symbol* editor)
{
    symbol* path = owner_symbol(x->owner, "filepath");
    if (!has_text(path))
        return;
    object* workspace = static_cast<object*>(object_new(gensym("nobox"), gensym("workspace")));
    if (!workspace)
        return;
    short folder = 0;
    char name[MAX_FILENAME_CHARS] = {};
    // The message goes out only when the path splits into a folder and a name; after a failed
    // split the new object still has to reach object_free below.
    if (path_frompathname(path->name, &folder, name) == 0)
        object_method(workspace, message, reinterpret_cast<void*>(static_cast<t_atom_long>(folder)), name, editor);
    object_free(workspace);
}

void jwind_showinfinder(t_jwind* x)
{
    with_owner_file(x, sym("revealinfinder"), nullptr);
}

void jwind_openexternaleditor(t_jwind* x)
{
    // external_editor() is evaluated before the owner's path is looked at, so it runs even when
    // there is no file to open.
    with_owner_file(x, sym("open"), external_editor());
}

}  // namespace

namespace kiv::toolkit::window {

void add_file_methods(kivclass* c)
{
    // with_owner_file creates its object from the "workspace" class by name, so that class has to
    // be registered before these messages are used.
    workspace_initclass();
    class_addmethod(c, as_method(&jwind_save_method), "save", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_saveas_method), "saveas", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_showinfinder), "showinfinder", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_openexternaleditor), "openexternaleditor", atomtype_cant, 0);
}

}  // namespace kiv::toolkit::window
