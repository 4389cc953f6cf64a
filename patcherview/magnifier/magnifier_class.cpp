// The magnifier object: one for the program, made on first use. It ties the magnified view and
// its own view together and hears both, so that their attributes mirror each other.
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jmagnifier.h"
#include "kiv/object.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "magnifier/magnifier_component.h"

namespace {

using kiv::objects::as_method;
using kiv::patcherview::PatcherMagnifierComponent;

// The object header comes first, so a t_magnifier pointer can be cast to object* and back. The two
// view fields back the class's attributes, and their setters keep the attachments in step with
// them.
struct t_magnifier {
    object ob;
    PatcherMagnifierComponent* component;
    object* patcherview;
    object* floatingpatcherview;
};

kivclass* s_magnifier_class = nullptr;
t_magnifier* s_magnifier_instance = nullptr;

void* magnifier_new();
void magnifier_free(t_magnifier* x);

// Detaches from the view held in the field and attaches to the new one.
t_kiv_err set_view(t_magnifier* x, object*& field, t_atom_long ac, atom* av)
{
    // Whatever is not an object atom in first place counts as no view, so an empty or wrongly
    // typed value detaches the current view and leaves the field null.
    object* view = ac > 0 && av && atom_gettype(av) == atomtype_object ? static_cast<object*>(atom_getobj(av)) : nullptr;
    // Setting the same view twice would otherwise detach and attach it again.
    if (view == field)
        return 0;
    if (field)
        object_detach_byptr(x, field);
    field = view;
    if (field)
        object_attach_byptr_register(x, field, gensym("nobox"));
    return 0;
}

t_kiv_err set_patcherview(t_magnifier* x, void*, t_atom_long ac, atom* av)
{
    return set_view(x, x->patcherview, ac, av);
}

t_kiv_err set_floatingpatcherview(t_magnifier* x, void*, t_atom_long ac, atom* av)
{
    return set_view(x, x->floatingpatcherview, ac, av);
}

t_kiv_err magnifier_notify(t_magnifier* x, symbol*, symbol* msg, void* sender, void* data)
{
    // Drops messages from a view that is no longer in either field, and those that arrive while
    // component is null.
    if (!x->component || !sender || (sender != x->patcherview && sender != x->floatingpatcherview))
        return 0;
    static symbol* const s_modified = gensym("attr_modified");
    static symbol* const s_free = gensym("free");
    static symbol* const s_visible = gensym("visible");
    if (msg == s_modified && data) {
        auto* name = static_cast<symbol*>(object_method(data, gensym("getname")));
        // A change of the magnified view's visibility ends the magnifying at once. The same change
        // in the magnifier's own view goes to synchronizeAttr, which ignores it because "visible"
        // is not watched.
        if (name == s_visible && sender == x->patcherview)
            x->component->releaseTarget();
        else if (name)
            x->component->synchronizeAttr(name, sender == x->patcherview);
    } else if (msg == s_free) {
        x->component->viewFreed(static_cast<object*>(sender));
    }
    return 0;
}

void shutdown_task(void*)
{
    magnifier_shutdown();
}

void make_class()
{
    // If class_new fails the static stays null, so the next toggle tries again.
    if (s_magnifier_class)
        return;
    kivclass* c = class_new("magnifier", as_method(&magnifier_new), as_method(&magnifier_free), sizeof(t_magnifier),
                            nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&magnifier_notify), "notify", atomtype_cant, 0);
    class_addattr(c, attr_offset_new("patcherview", gensym("object"), 0, nullptr, as_method(&set_patcherview),
                                     offsetof(t_magnifier, patcherview)));
    class_addattr(c, attr_offset_new("floatingpatcherview", gensym("object"), 0, nullptr,
                                     as_method(&set_floatingpatcherview), offsetof(t_magnifier, floatingpatcherview)));
    class_register(gensym("nobox"), c);
    s_magnifier_class = c;
}

void* magnifier_new()
{
    auto* x = static_cast<t_magnifier*>(object_alloc(s_magnifier_class));
    if (!x)
        return nullptr;
    // set_view compares with the old value and detaches it, so both fields must be null before the
    // component can set them.
    x->patcherview = x->floatingpatcherview = nullptr;
    x->component = new PatcherMagnifierComponent(reinterpret_cast<object*>(x));
    return x;
}

void magnifier_free(t_magnifier* x)
{
    // The component's destructor sets both view attributes of x to null, which runs the setters
    // and detaches the views, so x must still be whole here.
    delete x->component;
    x->component = nullptr;
    if (x == s_magnifier_instance)
        s_magnifier_instance = nullptr;
}

}  // namespace

extern "C" {

object* magnifier_instance(void)
{
    return reinterpret_cast<object*>(s_magnifier_instance);
}

void magnifier_toggle(void)
{
    if (!s_magnifier_instance) {
        make_class();
        s_magnifier_instance = static_cast<t_magnifier*>(object_new(gensym("nobox"), gensym("magnifier")));
        // The program frees it as it quits.
        if (s_magnifier_instance)
            quittask_install(&shutdown_task, nullptr);
    }
    if (s_magnifier_instance && s_magnifier_instance->component)
        s_magnifier_instance->component->toggle();
}

void magnifier_shutdown(void)
{
    if (t_magnifier* x = s_magnifier_instance) {
        // Cleared before the free, so magnifier_instance already answers null while the component
        // is torn down, and a second shut-down does nothing.
        s_magnifier_instance = nullptr;
        object_free(x);
    }
}

}  // extern "C"

namespace kiv::patcherview {

PatcherMagnifierComponent* magnifier_component(object* magnifier)
{
    // The cast is unchecked: the caller must pass null or a real magnifier object.
    return magnifier ? reinterpret_cast<t_magnifier*>(magnifier)->component : nullptr;
}

}  // namespace kiv::patcherview
