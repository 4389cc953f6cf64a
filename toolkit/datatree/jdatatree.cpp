// The data tree objects: "jdatatreeitem" (a named item with its creator's pointer) and
// "jdatatree" (a tree of them shown in the patcher view of its owner).
#include <cstddef>

#include "classes/method_call.h"
#include "datatree/datatree_internal.h"
#include "kiv/class.h"
#include "kiv/jdatatree.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

void jdatatreetest_initclass();

namespace {

using kiv::objects::as_method;

// Both classes are registered and looked up under this name, and a tree attaches to its root under
// it too.
symbol* nobox()
{
    static symbol* const s = gensym("nobox");
    return s;
}

// Reached from the tree item's destructor. The class has no free function, so freeing an item in
// another way would leave its tree item pointing at freed memory.
void jdatatreeitem_free_cb(t_jdatatreeitem* x)
{
    object_free(x);
}

// Null for an item without a parent, such as the root, and for one whose tree item is being
// destroyed.
void* jdatatreeitem_getparent(t_jdatatreeitem* x)
{
    auto* parent = x->treeitem ? dynamic_cast<DataTreeItemComponent*>(x->treeitem->getParentItem()) : nullptr;
    return parent ? parent->item() : nullptr;
}

void* jdatatreeitem_getname(t_jdatatreeitem* x)
{
    return x->name;
}

void* jdatatreeitem_getassoc(t_jdatatreeitem* x)
{
    return x->assoc;
}

void jdatatreeitem_setopen(t_jdatatreeitem* x, t_atom_long open)
{
    if (x->treeitem)
        x->treeitem->setOpen(open != 0);
}

void jdatatreeitem_select(t_jdatatreeitem* x)
{
    if (!x->treeitem)
        return;
    // Deselects the other items first. If this changes the item's state, the owner gets "onselect"
    // just as for a user's click.
    x->treeitem->setSelected(true, true);
    if (auto* view = x->treeitem->getOwnerView())
        view->scrollToKeepItemVisible(x->treeitem);
}

// Stops listening to the root without freeing it; the tree item side still owns it.
void jdatatree_detach_root(t_jdatatree* x)
{
    if (x->root)
        object_detach_byptr(x, x->root);
    x->root = nullptr;
}

// Drops the root pointer when the root itself is freed. Comparing the sender keeps notices from
// other objects from clearing it.
void jdatatree_notify(t_jdatatree* x, symbol*, symbol* msg, void* sender, void*)
{
    if (msg == gensym("free") && sender && sender == x->root)
        jdatatree_detach_root(x);
}

// Cuts the link in both directions but doesn't delete the component. When that is deleted later,
// its destructor finds no tree and leaves x alone.
void jdatatree_forget_component(t_jdatatree* x)
{
    if (x->tree)
        x->tree->forget_tree();
    x->tree = nullptr;
}

void jdatatree_free(t_jdatatree* x)
{
    jdatatree_detach_root(x);
    jdatatree_forget_component(x);
}

kivclass* item_class()
{
    return class_findbyname(nobox(), gensym("jdatatreeitem"));
}

}  // namespace

t_jdatatreeitem* jdatatreeitem_new(symbol* name, void* assoc)
{
    kivclass* c = item_class();
    auto* x = c ? static_cast<t_jdatatreeitem*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->name = name;
    x->assoc = assoc;
    // The tree item takes x over, so from here on x is disposed of by deleting its tree item.
    x->treeitem = new DataTreeItemComponent(x, name, assoc);
    return x;
}

t_jdatatree* jdatatree_new(object* owner)
{
    kivclass* c = class_findbyname(nobox(), gensym("jdatatree"));
    auto* x = c ? static_cast<t_jdatatree*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->owner = owner;
    x->root = nullptr;
    x->tree = nullptr;
    x->showroot = 0;
    x->defaultopenness = 0;
    return x;
}

void jdatatree_patchervis(t_jdatatree* x, object* patcherview, t_jdatatreeitem* root)
{
    auto* tree = new DataTreeComponent(x, x->owner);
    // Must run before x->tree takes the new component, because it clears whichever one is stored
    // there.
    jdatatree_forget_component(x);
    x->tree = tree;
    object_method(patcherview, gensym("setcontainedcomponent"), x->owner, tree);
    // Works on the old x->root, so it has to come before the new root is stored.
    if (x->root && x->root != root)
        jdatatree_detach_root(x);
    if (root && root->treeitem) {
        tree->setRootItem(root->treeitem);
        x->root = root;
        // Attaching is what lets jdatatree_notify hear that the root is being freed, so that
        // x->root doesn't dangle.
        object_attach_byptr_register(x, root, nobox());
    } else {
        x->root = nullptr;
    }
    // A flag set while no component existed was only stored; it reaches the view here.
    tree->setRootItemVisible(x->showroot != 0);
    tree->setDefaultOpenness(x->defaultopenness != 0);
}

// The root item stays in the component, which deletes it later. Having detached, x no longer
// depends on either of them.
void jdatatree_patcherinvis(t_jdatatree* x)
{
    jdatatree_detach_root(x);
    jdatatree_forget_component(x);
}

void jdatatree_setshowroot(t_jdatatree* x, long flag)
{
    x->showroot = flag ? 1 : 0;
    if (x->tree)
        x->tree->setRootItemVisible(x->showroot != 0);
}

}  // namespace kiv::toolkit

// Looks each of the two classes up before making it, so calling this again doesn't register them
// twice. If a registration fails the class is freed, and jdatatreeitem_new or jdatatree_new then
// returns null.
extern "C" void jdatatree_initclass(void)
{
    using namespace kiv::toolkit;
    if (!item_class()) {
        // Made without a constructor: jdatatreeitem_new allocates the object and fills in its
        // fields.
        kivclass* c = class_new("jdatatreeitem", nullptr, nullptr, sizeof(t_jdatatreeitem), nullptr, 0);
        class_addmethod(c, as_method(&jdatatreeitem_free_cb), "free_cb", atomtype_cant, 0);
        class_addmethod(c, as_method(&jdatatreeitem_getparent), "getparent", atomtype_cant, 0);
        class_addmethod(c, as_method(&jdatatreeitem_getname), "getname", atomtype_cant, 0);
        class_addmethod(c, as_method(&jdatatreeitem_getassoc), "getassoc", atomtype_cant, 0);
        class_addmethod(c, as_method(&jdatatreeitem_setopen), "setopen", atomtype_long, 0);
        class_addmethod(c, as_method(&jdatatreeitem_select), "select", 0);
        if (class_register(nobox(), c) != 0)
            class_free(c);
    }
    if (!class_findbyname(nobox(), gensym("jdatatree"))) {
        kivclass* c = class_new("jdatatree", nullptr, as_method(&jdatatree_free), sizeof(t_jdatatree), nullptr, 0);
        class_addmethod(c, as_method(&jdatatree_notify), "notify", atomtype_cant, 0);
        if (class_register(nobox(), c) != 0)
            class_free(c);
    }
    jdatatreetest_initclass();
}
