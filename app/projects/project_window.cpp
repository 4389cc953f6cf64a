// The project window: a locked patcher whose one box is a project view of the project, opened
// when the editing environment loads a project (unless the project hides it) and closed by
// "unvis". The project keeps the window's rectangle in viewrect when the window goes.
#include <cstdio>

#include "appobject/attribute_patcher.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "projects/project_class_internal.h"
#include "projects/project_window.h"
#include "window/window_setup.h"

using kiv::objects::as_method;

namespace {

void* m_unvis(t_project* x)
{
    project_window_close(x);
    return nullptr;
}

}  // namespace

object* project_window_open(t_project* x)
{
    if (!x)
        return nullptr;
    if (x->window) {
        object_method(x->window, gensym("front"));
        return x->window;
    }
    const double w = x->viewrect[2] > 0 ? x->viewrect[2] : 300, h = x->viewrect[3] > 0 ? x->viewrect[3] : 500;
    t_dictionary* d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"",
                                         x->viewrect[0], x->viewrect[1], w, h);
    object* p = kiv::app::patcher_from_dictionary(d);
    if (!p)
        return nullptr;
    atom title;
    atom_setsym(&title, x->name);
    object_attr_setvalueof(p, gensym("title"), 1, &title);
    object_attr_setlong(p, gensym("locked"), 1);
    char text[256];
    std::snprintf(text, sizeof text, "@kivclass projectview @patching_rect 0. 0. %.6f %.6f", w, h);
    auto* box = static_cast<object*>(newobject_sprintf(p, "%s", text));
    if (box)
        object_attr_setobj(box, gensym("model"), &x->ob);
    x->window = p;
    object_attach_byptr_register(x, p, gensym("nobox"));
    object_method(p, gensym("vis"));
    return p;
}

void project_window_close(t_project* x)
{
    if (!x || !x->window)
        return;
    object* p = x->window;
    object_detach_byptr(x, p);
    x->window = nullptr;
    x->viewbox = nullptr;
    object_method(p, gensym("wclose"));
}

void project_window_freed(t_project* x)
{
    if (object* view = x->window ? jpatcher_get_firstview(x->window) : nullptr) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(view, gensym("rect"), &ac, &av) == 0 && ac >= 4)
            for (int i = 0; i < 4; ++i)
                x->viewrect[i] = double(t_atom_long(atom_getfloat(av + i)));
        sysmem_freeptr(av);
    }
    x->window = nullptr;
    x->viewbox = nullptr;
}

void project_window_onload(t_project* x)
{
    const bool editing = (kiv_target_flags_get() & KIV_TARGET_RUNTIME) == 0;
    if (x && editing && !kiv::app::is_headless() && !x->hideprojectwindow)
        project_window_open(x);
}

void project_window_addmethods(kivclass* c)
{
    class_addmethod(c, as_method(&m_unvis), "unvis", atomtype_cant, 0);
}
