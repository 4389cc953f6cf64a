// The "projectview" box: its attributes (model, drag role, filter text), a tree component for
// each patcher view it is shown in, and the messages its model sends it.
#include <algorithm>
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/visible_view.h"
#include "projects/project.h"
#include "projects/projectview.h"

namespace kiv::app::projects {
namespace {

using kiv::objects::as_method;

// Implements the box side of the project view: it owns one tree component per patcher view and
// passes changes on to them. A new view adds a component to the list and a freed view deletes its
// own, while the component field points at one list member, or null, and serves the selection
// messages. Changes of model, filter text or row height end in refresh, which rebuilds every tree
// in the list. The box and its project point at each other, so link_model must make and break that
// link on both sides.
constexpr t_atom_ulong kProjectViewFlags = 67;
kivclass* s_projectview_class = nullptr;

std::vector<ProjectViewComponent*>& components_of(t_projectview* x)
{
    return *x->components;
}

void refresh(t_projectview* x)
{
    // There is no list before pv_new makes it or after pv_free deletes it, and then there is
    // nothing to rebuild.
    if (!x->components)
        return;
    for (auto* c : components_of(x))
        c->regenerateTree();
    jbox_redraw(&x->b);
}

t_kiv_err set_filtertext(t_projectview* x, void*, t_atom_long ac, atom* av)
{
    // Anything but a symbol, including no arguments, clears the filter. Symbols are compared by
    // pointer below, so setting the same text again does not rebuild the trees.
    symbol* s = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    if (!s)
        s = gensym("");
    if (s == x->filtertext)
        return 0;
    x->filtertext = s;
    refresh(x);
    return 0;
}

// Only an object atom names a model; an integer is never taken as an object's address.
void link_model(t_projectview* x, object* model)
{
    // Clears the old project's viewbox only if it still names this box. If a second box has since
    // taken the same project, its link must survive this one letting go.
    if (project_isproject(x->model) && reinterpret_cast<t_project*>(x->model)->viewbox == &x->b.b_ob)
        reinterpret_cast<t_project*>(x->model)->viewbox = nullptr;
    x->model = model;
    if (project_isproject(model))
        reinterpret_cast<t_project*>(model)->viewbox = &x->b.b_ob;
    refresh(x);
}

t_kiv_err set_model(t_projectview* x, void*, t_atom_long ac, atom* av)
{
    if (ac > 0 && av && atom_gettype(av) == atomtype_object) {
        link_model(x, static_cast<object*>(atom_getobj(av)));
        return 0;
    }
    // No arguments unlink the model, whereas an argument of the wrong type reports an error and
    // leaves the present model in place.
    if (ac <= 0 || !av) {
        link_model(x, nullptr);
        return 0;
    }
    object_error(&x->b.b_ob, "model: an object is needed");
    return -1;
}

void pv_patcherview_vis(t_projectview* x, object* view)
{
    kiv::controls::box_follow_visible_view(x, x->view, view);
}

void pv_patcherview_invis(t_projectview* x, object* view)
{
    kiv::controls::box_unfollow_view(x, x->view, view);
}

void pv_newpatcherview(t_projectview* x, object* view)
{
    if (!view)
        return;
    auto* c = new ProjectViewComponent(x, view);
    c->setVisible(true);
    components_of(x).push_back(c);
    // The newest component becomes the one that the selection messages act on.
    x->component = c;
    object_method(view, gensym("setcontainedcomponent"), x, c);
}

void forget_component(t_projectview* x, ProjectViewComponent* c)
{
    auto& list = components_of(x);
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    // If the current component goes, the oldest one left takes over, so the field does not point
    // at a deleted component.
    if (x->component == c)
        x->component = list.empty() ? nullptr : list.front();
}

// A view holds its box's component only weakly: the box deletes the one of a view that goes.
void pv_freepatcherview(t_projectview* x, object* view)
{
    for (auto* c : components_of(x))
        if (c->view == view) {
            // Erasing from the list invalidates the loop's iterators, so the method has to return
            // right after the delete.
            forget_component(x, c);
            delete c;
            return;
        }
}

void pv_size(t_projectview* x, double h)
{
    // The row height is one value shared by all project views, though only this box's trees are
    // rebuilt here.
    set_row_height(h);
    refresh(x);
}

void pv_refresh(t_projectview* x)
{
    refresh(x);
}

void pv_getname(t_projectview* x, symbol** out)
{
    if (out)
        *out = x->name;
}

void pv_setname(t_projectview* x, symbol* s)
{
    x->name = s ? s : gensym("");
}

void pv_getselection(t_projectview* x, symbol** category, symbol** name)
{
    // The cast fails for a category header as well as for no selection; in both cases the caller's
    // variables are left as they were.
    auto* item = x->component ? dynamic_cast<ProjectItem*>(x->component->tree().getSelectedItem(0)) : nullptr;
    if (!item)
        return;
    if (category)
        *category = item->category;
    if (name)
        *name = item->name;
}

void pv_restoreselection(t_projectview* x, symbol* category, symbol* name)
{
    if (!category || !name || !name->name[0] || !x->component)
        return;
    ProjectHeaderItem& root = x->component->root();
    // Searches only the direct children of the headers, so dependencies are not found. This
    // matches regenerateTree, which does not ask the model to cache a selected dependency.
    for (int i = 0; i < root.getNumSubItems(); ++i)
        for (int k = 0, n = root.getSubItem(i)->getNumSubItems(); k < n; ++k)
            if (auto* item = dynamic_cast<ProjectItem*>(root.getSubItem(i)->getSubItem(k));
                item && item->category == category && item->name == name) {
                item->setSelected(true, true);
                return;
            }
}

void pv_deselect(t_projectview* x)
{
    if (x->component)
        x->component->tree().clearSelectedItems();
}

t_kiv_err pv_notify(t_projectview* x, symbol* s, symbol* msg, object* sender, void* data)
{
    return jbox_notify(&x->b, s, msg, sender, data);
}

void* pv_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    if (!s_projectview_class || !d)
        return nullptr;
    auto* x = static_cast<t_projectview*>(object_alloc(s_projectview_class));
    if (!x)
        return nullptr;
    jbox_new(&x->b, kProjectViewFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    x->components = new std::vector<ProjectViewComponent*>;
    // Must be null before the attributes are processed, because setting the model makes link_model
    // look at the old one first.
    x->model = nullptr;
    attr_dictionary_process(x, d);
    // A filter text stored with the box does not survive a reload.
    x->name = x->dragrole = x->filtertext = gensym("");
    jbox_ready(&x->b);
    return x;
}

void pv_free(t_projectview* x)
{
    // Breaks the link first, so the project is not left with a viewbox that points at a freed box.
    link_model(x, nullptr);
    projectview_forget_drag(x);
    jbox_free(&x->b);
    while (!components_of(x).empty()) {
        ProjectViewComponent* c = components_of(x).back();
        // Each component leaves the list before it is deleted, so neither the list nor the
        // component field holds a dead pointer.
        forget_component(x, c);
        delete c;
    }
    delete x->components;
    x->components = nullptr;
}

}  // namespace

}  // namespace kiv::app::projects

using namespace kiv::app::projects;

extern "C" t_kiv_err projectview_initclass(void)
{
    if (s_projectview_class)
        return 0;
    kivclass* c = class_new("projectview", as_method(&pv_new), as_method(&pv_free), sizeof(t_projectview), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return -1;
    c->flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, kProjectViewFlags);
    struct Row {
        const char* name;
        method fn;
    };
    const Row rows[] = {
        {"notify", as_method(&pv_notify)},
        {"patcherview_vis", as_method(&pv_patcherview_vis)},
        {"patcherview_invis", as_method(&pv_patcherview_invis)},
        {"newpatcherview", as_method(&pv_newpatcherview)},
        {"freepatcherview", as_method(&pv_freepatcherview)},
        {"refresh", as_method(&pv_refresh)},
        {"getname", as_method(&pv_getname)},
        {"setname", as_method(&pv_setname)},
        {"getselection", as_method(&pv_getselection)},
        {"restoreselection", as_method(&pv_restoreselection)},
        {"deselect", as_method(&pv_deselect)},
    };
    for (const Row& r : rows)
        class_addmethod(c, r.fn, r.name, atomtype_cant, 0);
    class_addmethod(c, as_method(&pv_size), "size", atomtype_float, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
    using X = t_projectview;
    // The filter text and the model have setters because a change must rebuild the trees, and the
    // model must also be linked; dragrole is simply stored at its offset.
    class_addattr(c, attr_offset_new("filtertext", gensym("symbol"), 0, nullptr, as_method(&set_filtertext),
                                     t_atom_long(offsetof(X, filtertext))));
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                     t_atom_long(offsetof(X, dragrole))));
    class_addattr(c, attr_offset_new("model", gensym("object"), 0, nullptr, as_method(&set_model),
                                     t_atom_long(offsetof(X, model))));
    class_attr_addattr_parse(c, "model", "invisible", gensym("long"), 0, "1");
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return -1;
    }
    // pv_new refuses to make a box while this is null, so it is set only once the class is
    // registered.
    s_projectview_class = c;
    return 0;
}
