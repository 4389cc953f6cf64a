// The entry points the view layer reaches by message: connecting two boxes as one step,
// applying a named prototype to a box, and the flags of the next object creation.
#include "classes/method_call.h"
#include "controller/edits_internal.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_entry.h"
#include "kiv/object.h"

namespace kiv::editor::controller {

void add_prototype_query_method(kivclass* c);

namespace {

t_kiv_err connectobjects_method(t_jpatchercontroller* x, object* source, t_atom_long outlet, object* destination,
                                t_atom_long inlet, symbol* key)
{
    return jpatchercontroller_connectobjects(x, source, outlet, destination, inlet, key);
}

void applyboxprototype_method(t_jpatchercontroller* x, object* box, symbol* name, t_atom_long replace)
{
    jpatchercontroller_applyboxprototype(x, box, name, replace);
}

void setkeepnewobjects_method(t_jpatchercontroller* x, t_atom_long flag)
{
    jpatchercontroller_setkeepnewobjects(x, flag);
}

void setautoeditnextbox_method(t_jpatchercontroller* x)
{
    jpatchercontroller_setautoeditnextbox(x);
}

}  // namespace

void add_entry_point_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&connectobjects_method), "connectobjects", atomtype_cant, 0);
    class_addmethod(c, as_method(&applyboxprototype_method), "applyboxprototype", atomtype_cant, 0);
    class_addmethod(c, as_method(&setkeepnewobjects_method), "setkeepnewobjects", atomtype_cant, 0);
    class_addmethod(c, as_method(&setautoeditnextbox_method), "setautoeditnextbox", atomtype_cant, 0);
    add_prototype_query_method(c);
}

}  // namespace kiv::editor::controller

namespace kiv::editor::controller {
namespace {

// Whether the prototype source knows a prototype of that name for the class.
t_atom_long hasprototype_method(t_jpatchercontroller*, symbol* classname, symbol* name)
{
    const t_prototype_source source = jpatchercontroller_getprototypesource();
    t_dictionary* d = nullptr;
    if (source.getdictionary && source.getdictionary(classname, name, &d) == 0 && d) {
        object_free(d);
        return 1;
    }
    binbuf* messages = nullptr;
    if (source.getbinbuf && source.getbinbuf(classname, name, &messages) == 0 && messages) {
        freeobject(reinterpret_cast<object*>(messages));
        return 1;
    }
    return 0;
}

}  // namespace

void add_prototype_query_method(kivclass* c)
{
    class_addmethod(c, kiv::objects::as_method(&hasprototype_method), "hasprototype", atomtype_cant, 0);
}

}  // namespace kiv::editor::controller
