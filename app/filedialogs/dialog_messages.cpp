/*
 * Connects three messages of the application object to the file-dialog layer, which holds the
 * state: two handlers pass their arguments on, and the third sends the current setting back to a
 * named receiver.
 */
#include "filedialogs/dialog_messages.h"

#include "appobject/app_object_record.h"
#include "filedialogs/file_dialogs.h"
#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

void app_setdialogpath(object*, symbol* key, symbol* path)
{
    fileutils_setdialogpath(key, path);
}

void app_setdlgtofilepath(object*, t_atom_long on)
{
    // Reduced to 0 or 1 before the narrowing to char, where a value such as 256 would turn into 0.
    fileutils_setsetdlgtofilepath(on != 0 ? 1 : 0);
}

// Replies "int" with the setting to the object bound to the receiver's name.
void app_getsetdlgtofilepath(object*, symbol* receiver)
{
    // A name with no object bound to it gets no reply.
    if (receiver == nullptr || receiver->binding == nullptr)
        return;
    atom a;
    atom_setlong(&a, fileutils_getsetdlgtofilepath());
    typedmess(receiver->binding, gensym("int"), 1, &a);
}

}  // namespace

void add_dialog_messages(kivclass* c)
{
    class_addmethod(c, app_method(&app_setdialogpath), "setdialogpath", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_setdlgtofilepath), "setdlgtofilepath", atomtype_long, 0);
    class_addmethod(c, app_method(&app_getsetdlgtofilepath), "getsetdlgtofilepath", atomtype_symbol, 0);
}

}  // namespace kiv::app
