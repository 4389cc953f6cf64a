// The project window: a locked patcher showing a project view of the project above the details
// of the selected item, with the project toolbar, opened when the editing environment loads a
// project (unless the project hides it) and closed by "unvis". The project keeps the window's
// rectangle in viewrect when the window goes.
#include <cstdio>
#include <string>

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
#include "projects/project_items.h"
#include "projects/project_window.h"
#include "window/window_setup.h"

using kiv::objects::as_method;

namespace {

// Builds a patcher window with a view box and a details box, and keeps the project's links to it
// in step. Opening attaches the project to the patcher, shows it, then lays it out and clears the
// details. The window ends in three ways: project_window_close asks the patcher to close,
// project_window_free frees it, and project_window_freed only records that it is going. All three
// clear the project's pointers, so a later open builds a new window.
void* m_unvis(t_project* x)
{
    project_window_close(x);
    return nullptr;
}

// A null box is skipped, which lets the layout run before a view box is known.
void place_box(object* box, double x, double y, double w, double h)
{
    const double r[4] = {x, y, w, h};
    if (box)
        object_attr_setdouble_array(box, gensym("patching_rect"), 4, r);
}

object* window_box(object* p, const char* text)
{
    // Passed through "%s" so that percent signs in the text are not read as formats.
    return static_cast<object*>(newobject_sprintf(p, "%s", text));
}

// The box does the escaping. If it returns nothing, the text is used unchanged; the result is
// copied before the box's buffer is freed.
std::string escape_with_box(const char* text, void* box)
{
    char* escaped = nullptr;
    object_method(static_cast<object*>(box), gensym("escapedtext"), text, &escaped);
    std::string out = escaped ? escaped : text;
    sysmem_freeptr(escaped);
    return out;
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
    // Only a missing size gets a default: a viewrect of 50, 60, 0, 0 opens at 50, 60 with size 300
    // by 500.
    const double w = x->viewrect[2] > 0 ? x->viewrect[2] : 300, h = x->viewrect[3] > 0 ? x->viewrect[3] : 500;
    t_dictionary* d = dictionary_sprintf("@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid projectwindow",
                                         x->viewrect[0], x->viewrect[1], w, h);
    object* p = kiv::app::patcher_from_dictionary(d);
    if (!p)
        return nullptr;
    atom title;
    atom_setsym(&title, x->name);
    object_attr_setvalueof(p, gensym("title"), 1, &title);
    object_attr_setlong(p, gensym("locked"), 1);
    object_attr_setlong(p, gensym("enablehscroll"), 0);
    object_attr_setlong(p, gensym("enablevscroll"), 0);
    char text[256];
    std::snprintf(text, sizeof text, "@kivclass projectview @patching_rect 0. 1. %.6f %.6f", w, h);
    if (object* box = window_box(p, text))
        object_attr_setobj(box, gensym("model"), &x->ob);
    x->detailsbox = window_box(p, "@kivclass markup @fontsize 12 @border 6 @patching_rect 0. 0. 10. 10.");
    // Must be set before project_resized, which does nothing without a window.
    x->window = p;
    // Paired with object_detach_byptr in project_window_close and project_window_free.
    object_attach_byptr_register(x, p, gensym("nobox"));
    object_method(p, gensym("vis"));
    // The toolbar's commands and search field go to the window's owner: the project.
    if (object* view = jpatcher_get_firstview(p))
        object_attr_setobj(view, gensym("owner"), &x->ob);
    // Replaces the placeholder 10 by 10 rectangle that the details box was created with.
    project_resized(x);
    project_setdetails(x, nullptr, nullptr);
    return p;
}

void project_resized(t_project* x)
{
    if (!x || !x->window)
        return;
    // The rectangle last kept stands while the window has no view.
    if (object* view = jpatcher_get_firstview(x->window)) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(view, gensym("rect"), &ac, &av) == 0 && ac >= 4)
            for (int i = 0; i < 4; ++i)
                x->viewrect[i] = atom_getfloat(av + i);
        // The attribute call hands over an array of atoms, which is released here.
        sysmem_freeptr(av);
    }
    const double w = x->viewrect[2], h = x->viewrect[3];
    const bool details = x->detailsvisible != 0;
    // With details shown and a height of 500, the view box is 380 high and ends at 381, and the
    // details start at 383.
    place_box(x->viewbox, 0, 1, w, details ? h - 120 : h);
    if (x->detailsbox) {
        object_attr_setlong(x->detailsbox, gensym("hidden"), details ? 0 : 1);
        if (details)
            place_box(x->detailsbox, 0, h - 117, w + 1, 119);
    }
}

// An item takes precedence over the text; with neither, the box is left empty.
void project_setdetails(t_project* x, t_dataspec* item, const char* text)
{
    object* box = x ? x->detailsbox : nullptr;
    if (!box)
        return;
    // Points the box's "linkaction" messages at the project.
    object_attr_setobj(box, gensym("listener"), &x->ob);
    object_attr_setsym(box, gensym("listenermessage"), gensym("linkaction"));
    // The old text is cleared first because the new text is added with "prepend2".
    object_attr_setsym(box, gensym("text"), gensym(""));
    std::string shown;
    if (item)
        shown = kiv::app::project_details_text(x, item, &escape_with_box, box);
    else if (text)
        shown = escape_with_box(text, box);
    if (!shown.empty())
        object_method(box, gensym("prepend2"), shown.c_str());
}

// The window's view outlives the project when the window is freed later: it forgets its owner.
static void forget_owner(object* p)
{
    if (object* view = jpatcher_get_firstview(p))
        object_attr_setobj(view, gensym("owner"), nullptr);
}

void project_window_close(t_project* x)
{
    if (!x || !x->window)
        return;
    object* p = x->window;
    // All links are cut before "wclose" is sent, so whatever runs while the window closes finds a
    // project without a window. The patcher is kept in p for that last call.
    forget_owner(p);
    object_detach_byptr(x, p);
    x->window = nullptr;
    x->viewbox = x->detailsbox = nullptr;
    object_method(p, gensym("wclose"));
}

// Does not detach, close or free the patcher, which is already being freed.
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
    x->viewbox = x->detailsbox = nullptr;
}

void project_window_free(t_project* x)
{
    if (!x)
        return;
    // Boxes that outlive the project forget it.
    if (x->viewbox)
        object_attr_setobj(x->viewbox, gensym("model"), nullptr);
    if (x->detailsbox)
        object_attr_setobj(x->detailsbox, gensym("listener"), nullptr);
    object* p = x->window;
    if (!p)
        return;
    forget_owner(p);
    object_detach_byptr(x, p);
    x->window = nullptr;
    x->viewbox = x->detailsbox = nullptr;
    object_free(p);
}

void project_window_onload(t_project* x)
{
    // The editing environment is recognised by the runtime flag being absent.
    const bool editing = (kiv_target_flags_get() & KIV_TARGET_RUNTIME) == 0;
    if (x && editing && !kiv::app::is_headless() && !x->hideprojectwindow)
        project_window_open(x);
}

void project_window_addmethods(kivclass* c)
{
    class_addmethod(c, as_method(&m_unvis), "unvis", atomtype_cant, 0);
}
