// The drag list: builds the list (and grid) components for each patcher view of its owner and
// relays size, colour, refresh and view switches to the last view's components. A patcher view
// only holds what it is given: the drag list deletes a view's components when the view goes,
// and relayed requests after that touch nothing.
#include "kiv/draglist.h"

#include <map>
#include <memory>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jbox.h"
#include "kiv/jboxgeometry.h"
#include "kiv/symbol.h"

namespace kiv::controls {
namespace {

using kiv::objects::as_method;

// Set by draglist_setviewmakers. Without a list maker a new patcher view gets no components at
// all; without a grid maker it gets the list alone.
DragListViewMaker s_list_maker = nullptr;
DragGridViewMaker s_grid_maker = nullptr;
kivclass* s_draglist_class = nullptr;

// Holds the list and the grid, each filling it; it deletes them.
class DoubleHolderComponent : public juce::Component {
public:
    DoubleHolderComponent(DragListView* list, DragGridView* grid) : list(list), grid(grid)
    {
        // addChildComponent leaves visibility as it was, so the list stays shown and the grid
        // hidden, as draglist_newpatcherview set them.
        addChildComponent(list);
        addChildComponent(grid);
    }
    void resized() override
    {
        list->setBounds(getLocalBounds());
        grid->setBounds(getLocalBounds());
    }

private:
    std::unique_ptr<DragListView> list;
    std::unique_ptr<DragGridView> grid;
};

// Allocated by object_alloc as plain storage, so the C++ members are pointers, made in
// draglist_construct and deleted in draglist_free. built owns the components; the SafePointers
// only refer to them and turn null when they are deleted.
struct t_draglist {
    object ob;
    object* owner;
    object* patcherview;
    char withgrid;
    juce::Component::SafePointer<DragListView>* list;
    juce::Component::SafePointer<juce::Component>* holder;
    juce::Component::SafePointer<DragGridView>* grid;
    std::map<object*, std::unique_ptr<juce::Component>>* built;  // per view: the list or the holder
    double rowsize;
};

DragListView* list_of(t_draglist* x)
{
    return x->list ? x->list->getComponent() : nullptr;
}

DragGridView* grid_of(t_draglist* x)
{
    return x->grid ? x->grid->getComponent() : nullptr;
}

void redraw_owner(t_draglist* x)
{
    if (x->owner)
        jbox_redraw(reinterpret_cast<t_jbox*>(x->owner));
}

void draglist_newpatcherview(t_draglist* x, object* view)
{
    x->patcherview = view;
    if (!s_list_maker)
        return;
    DragListView* list = s_list_maker(view, &x->ob, x->owner);
    if (!list)
        return;
    // Uses the stored size, so a size set while no list existed still applies to this one.
    list->setRowHeight(x->rowsize);
    list->setVisible(true);
    juce::Component* contained = list;
    DragGridView* grid = nullptr;
    juce::Component* holder = nullptr;
    // A zero flag, a missing maker and a null grid all end the same way: the list itself is the
    // contained component and holder stays null.
    if (x->withgrid && s_grid_maker && (grid = s_grid_maker(&x->ob, x->owner, view))) {
        grid->setVisible(false);
        holder = new DoubleHolderComponent(list, grid);
        holder->setVisible(true);
        contained = holder;
    }
    (*x->built)[view].reset(contained);
    // The view gets the outermost component, the holder if there is one; built keeps the
    // ownership.
    object_method(view, gensym("setcontainedcomponent"), x->owner, contained);
    *x->list = list;
    *x->grid = grid;
    *x->holder = holder;
}

void draglist_freepatcherview(t_draglist* x, object* view)
{
    // Deletes the view's components, with a holder both list and grid; an unknown view changes
    // nothing. When a view other than the last one goes, the pointers below stay, so relayed
    // requests still arrive.
    x->built->erase(view);
    if (view != x->patcherview)
        return;
    *x->list = nullptr;
    *x->grid = nullptr;
    *x->holder = nullptr;
    x->patcherview = nullptr;
}

// The size is stored even without a list, for the next one built. The same size again returns
// early and causes no redraw.
void draglist_size(t_draglist* x, double size)
{
    if (size == x->rowsize)
        return;
    x->rowsize = size;
    if (DragListView* list = list_of(x)) {
        if (juce::TreeViewItem* root = list->getRoot())
            root->treeHasChanged();
        list->setRowHeight(size);
    }
    redraw_owner(x);
}

void draglist_refresh(t_draglist* x)
{
    if (DragListView* list = list_of(x))
        list->regenerateTree();
    if (DragGridView* grid = grid_of(x))
        grid->regenerateContent();
    redraw_owner(x);
}

// Nothing is stored: the colour goes to the current list, and a null colour is ignored.
void draglist_bgcolor(t_draglist* x, t_jrgba* colour)
{
    if (DragListView* list = list_of(x); list && colour)
        list->setBackgroundColour(*colour);
}

void draglist_showview(t_draglist* x, char grid_shown)
{
    DragListView* list = list_of(x);
    DragGridView* grid = grid_of(x);
    // Switching needs both components; without a grid, hiding the list would leave nothing in its
    // place.
    if (!x->withgrid || !list || !grid)
        return;
    list->setVisible(grid_shown == 0);
    grid->setVisible(grid_shown != 0);
}

void draglist_repaintitem(t_draglist* x, long index)
{
    if (DragListView* list = list_of(x))
        list->repaintItem(static_cast<int>(index));
}

void* draglist_construct(object* owner, char withgrid)
{
    auto* x = static_cast<t_draglist*>(object_alloc(s_draglist_class));
    if (!x)
        return nullptr;
    x->owner = owner;
    x->patcherview = nullptr;
    x->withgrid = withgrid;
    x->list = new juce::Component::SafePointer<DragListView>();
    x->holder = new juce::Component::SafePointer<juce::Component>();
    x->grid = new juce::Component::SafePointer<DragGridView>();
    x->built = new std::map<object*, std::unique_ptr<juce::Component>>();
    x->rowsize = 30.0;
    return x;
}

void draglist_free(t_draglist* x)
{
    // built goes first, which deletes the components of every remaining view; the SafePointers own
    // nothing, so deleting them frees no component.
    delete x->built;
    x->built = nullptr;
    delete x->list;
    delete x->holder;
    delete x->grid;
    x->list = nullptr;
    x->holder = nullptr;
    x->grid = nullptr;
}

}  // namespace

// Takes effect for views created afterwards; components already built stay as they are.
void draglist_setviewmakers(DragListViewMaker list, DragGridViewMaker grid)
{
    s_list_maker = list;
    s_grid_maker = grid;
}

}  // namespace kiv::controls

using namespace kiv::controls;

void draglist_initclass()
{
    if (s_draglist_class)
        return;
    kivclass* c = class_new("draglist", as_method(&draglist_construct), as_method(&draglist_free), sizeof(t_draglist),
                            nullptr, atomtype_cant, 0);
    if (!c)
        return;
    const struct {
        method m;
        const char* name;
        short type;
    } methods[] = {
        {as_method(&draglist_newpatcherview), "newpatcherview", atomtype_cant},
        {as_method(&draglist_freepatcherview), "freepatcherview", atomtype_cant},
        {as_method(&draglist_size), "size", atomtype_float},
        {as_method(&draglist_refresh), "refresh", 0},
        {as_method(&draglist_bgcolor), "bgcolor", atomtype_cant},
        {as_method(&draglist_showview), "showview", atomtype_cant},
        {as_method(&draglist_repaintitem), "repaintitem", atomtype_cant},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, m.type, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    // Set last, so a failed registration leaves it null and the next call tries again.
    s_draglist_class = c;
}

object* draglist_new(object* owner, char withgrid)
{
    // Registers the class on first use, so callers need no earlier set-up call; owner and withgrid
    // go on to draglist_construct.
    draglist_initclass();
    return static_cast<object*>(object_new(gensym("nobox"), gensym("draglist"), owner, withgrid));
}
