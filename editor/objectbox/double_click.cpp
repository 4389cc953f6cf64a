// "mousedoubleclick": the box passes a double click on to its object, which opens its window
// ("p" shows its subpatcher) or reacts as the object chooses.
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "objectbox/objectbox_internal.h"

namespace kiv::editor {
namespace {

using ObjectDoubleClick = void (*)(object*, object*, t_pt, t_atom_long);

void jnewobj_mousedoubleclick(t_jnewobj* x, object* view, t_pt pt, t_atom_long modifiers)
{
    object* o = jbox_get_object(reinterpret_cast<object*>(x));
    if (!o)
        return;
    if (zgetfn(o, gensym("dblclick"))) {
        object_method(o, gensym("dblclick"));
        return;
    }
    if (auto fn = kiv::objects::method_as<ObjectDoubleClick>(zgetfn(o, gensym("mousedoubleclick"))))
        fn(o, view, pt, modifiers);
}

}  // namespace

void add_double_click_method(kivclass* c)
{
    class_addmethod(c, kiv::objects::as_method(&jnewobj_mousedoubleclick), "mousedoubleclick", atomtype_cant, 0);
}

}  // namespace kiv::editor
