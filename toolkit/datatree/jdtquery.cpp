// "jdtquery": a box whose tree other code fills ("add") and queries ("getselected"), and which
// tells its clients about selection and opening ("selected", "itemopened", "itemclosed").
#include "classes/method_call.h"
#include "datatree/datatree_box.h"
#include "kiv/class.h"
#include "kiv/jdatatree.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {
namespace {

using kiv::objects::as_method;

// The box part in base holds the tree that every query below goes through. It is null-tested
// before use, because the object can exist without a tree.
struct t_jdtquery {
    t_datatreebox base;
    // Set when a patcher view opens and cleared when it goes. Adding items reads the tree's own
    // root instead of this field.
    t_jdatatreeitem* root;
    void* outlet;
};

// Null until jdtquery_initclass has registered the class, and jdtquery_new gives null for as long
// as it is.
kivclass* s_jdtquery = nullptr;

// Does nothing with the notices that reach the box.
void jdtquery_notify(t_jdtquery*, symbol*, symbol*, void*, void*) {}

// Hands out the name's own characters, not a copy, so the caller must not free or change them. A
// null item or name gives an empty string.
void jdtquery_getitemtext(t_jdtquery*, t_jdatatreeitem* item, const char** text)
{
    if (text)
        *text = item && item->name ? item->name->name : "";
}

// Only selecting is told to the clients. A call with selected at 0 sends nothing.
void jdtquery_onselect(t_jdtquery* x, t_jdatatreeitem* item, t_atom_long selected)
{
    if (selected)
        object_notify(x, gensym("selected"), item);
}

void jdtquery_onopenclose(t_jdtquery* x, t_jdatatreeitem* item, t_atom_long open)
{
    object_notify(x, gensym(open ? "itemopened" : "itemclosed"), item);
}

// Filled triangles.
t_atom_long jdtquery_getdisclosurestyle(t_jdtquery*)
{
    return 1;
}

// A null parent means the tree's root, so nothing can be added while the tree has none.
t_jdatatreeitem* jdtquery_add(t_jdtquery* x, t_jdatatreeitem* parent, symbol* name, void* assoc)
{
    t_jdatatree* tree = x->base.tree;
    if (!tree || !tree->root)
        return nullptr;
    if (!parent)
        parent = tree->root;
    // Tested before the item is made, so that no new item is left without a place to hang.
    if (!parent->treeitem)
        return nullptr;
    t_jdatatreeitem* item = jdatatreeitem_new(name, assoc);
    if (item)
        parent->treeitem->addSubItem(item->treeitem);
    return item;
}

t_jdatatreeitem* jdtquery_getselected(t_jdtquery* x)
{
    t_jdatatree* tree = x->base.tree;
    if (!tree || !tree->tree)
        return nullptr;
    // The cast gives null both when nothing is selected and when the selected item is of another
    // type.
    auto* selected = dynamic_cast<DataTreeItemComponent*>(tree->tree->getSelectedItem(0));
    return selected ? selected->item() : nullptr;
}

void jdtquery_ensureselecteditemisvisible(t_jdtquery* x)
{
    t_jdatatree* tree = x->base.tree;
    if (tree && tree->tree)
        if (auto* selected = tree->tree->getSelectedItem(0))
            tree->tree->scrollToKeepItemVisible(selected);
}

// Each view gets a fresh root item. The "vis" notice goes out last, so a client that fills the
// tree on hearing it does so after the root has been handed over.
void jdtquery_newpatcherview(t_jdtquery* x, object* patcherview)
{
    if (!x->base.tree)
        return;
    x->root = jdatatreeitem_new(gensym("root"), gensym("xroot"));
    jdatatree_patchervis(x->base.tree, patcherview, x->root);
    object_notify(x, gensym("vis"), nullptr);
}

// The root pointer is dropped after the view is let go, so it does not outlast the view.
void jdtquery_freepatcherview(t_jdtquery* x, object* patcherview)
{
    datatreebox_freepatcherview(&x->base, patcherview);
    x->root = nullptr;
}

void* jdtquery_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = s_jdtquery ? static_cast<t_jdtquery*>(object_alloc(s_jdtquery)) : nullptr;
    if (!x)
        return nullptr;
    x->root = nullptr;
    // The object is returned whatever this call gives.
    datatreebox_init(&x->base, argc, argv, &x->outlet);
    return x;
}

void jdtquery_free(t_jdtquery* x)
{
    datatreebox_free(&x->base);
}

}  // namespace
}  // namespace kiv::toolkit

extern "C" void jdtquery_initclass(void)
{
    using namespace kiv::toolkit;
    // The registry is asked as well, so the class is made again if another one, or none, now
    // stands under that name.
    if (s_jdtquery && class_findbyname(gensym("box"), gensym("jdtquery")) == s_jdtquery)
        return;
    kivclass* c = class_new("jdtquery", as_method(&jdtquery_new), as_method(&jdtquery_free), sizeof(t_jdtquery),
                            nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    datatreebox_setup_class(c);
    // These methods take plain C arguments under atomtype_cant, so a caller must match each
    // signature exactly.
    class_addmethod(c, as_method(&jdtquery_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_getitemtext), "getitemtext", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_add), "add", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_getselected), "getselected", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_onselect), "onselect", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_onopenclose), "onopenclose", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_getdisclosurestyle), "getdisclosurestyle", atomtype_cant, 0);
    class_addmethod(c, as_method(&jdtquery_ensureselecteditemisvisible), "ensureselecteditemisvisible",
                    atomtype_cant, 0);
    // Kept only when registering gives 0. Otherwise the pointer stays null and a later call tries
    // again.
    s_jdtquery = datatreebox_register(c) == 0 ? c : nullptr;
}
