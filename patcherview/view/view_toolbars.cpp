// Which toolbar commands a view shows, and how the view drives its frame's toolbars.
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jdevicefile.h"
#include "kiv/jqueries.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "view/view_geometry.h"
#include "view/view_methods.h"
#include "view/view_toolbars.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

// If the neighbour function is not set, the answer is false for every group.
// view_toolbarcommandvisible then hides nothing by group, and just the patcher's inclusion and
// exclusion lists can matter.
bool in_group(const char* group, symbol* command)
{
    auto* contains = neighbours().commandgroup_contains;
    return contains && command && contains(gensym(group), command);
}

// A missing list counts as empty, and symbols are compared by pointer.
bool in_list(t_linklist* list, symbol* command)
{
    if (!list)
        return false;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        if (linklist_getindex(list, i) == command)
            return true;
    return false;
}

bool is_symbol_argument(t_atom_long ac, atom* av)
{
    return ac >= 1 && av && atom_gettype(av) == atomtype_symbol;
}

// Acts on the view's own frame and does nothing without one, whereas view_refreshtoolbars may fall
// back on the root's frame.
void for_each_toolbar_frame(View* x, void (PatcherFrame::*fn)())
{
    if (x->patcherframe)
        (x->patcherframe->*fn)();
}

// The item's screen rectangle; cleared when there is no frame or no item.
PatcherFrame* item_bounds(View* x, symbol* command, t_rect* rect, int& bar, juce::Rectangle<int>& r)
{
    // Clearing comes first so that each failure below leaves a zero rectangle for the caller. bar
    // and r are meaningful only when a frame is returned.
    if (rect)
        *rect = t_rect{0, 0, 0, 0};
    PatcherFrame* f = frame_or_root_frame(x);
    if (!f || !rect || !f->getToolbarItemScreenBounds(command, r, bar))
        return nullptr;
    return f;
}

void canvas_item_bounds(View* x, symbol* command, t_rect* rect, t_atom_long* barOut)
{
    juce::Rectangle<int> r;
    int bar = 0;
    if (!item_bounds(x, command, rect, bar, r) || !x->component)
        return;
    double left = 0, top = 0, right = 0, bottom = 0;
    // Both corners are converted and the size is taken from their difference, so any scaling in
    // the conversion reaches width and height as well as position.
    view_screentocanvas(x, r.getX(), r.getY(), &left, &top);
    view_screentocanvas(x, r.getRight(), r.getBottom(), &right, &bottom);
    *rect = t_rect{left, top, right - left, bottom - top};
    // On the early returns above, the caller's bar keeps its old value, while the rectangle has
    // been cleared.
    if (barOut)
        *barOut = bar;
}

void screen_item_bounds(View* x, symbol* command, t_rect* rect, t_atom_long* barOut)
{
    juce::Rectangle<int> r;
    int bar = 0;
    if (!item_bounds(x, command, rect, bar, r))
        return;
    *rect = t_rect{double(r.getX()), double(r.getY()), double(r.getWidth()), double(r.getHeight())};
    if (barOut)
        *barOut = bar;
}

}  // namespace

t_kiv_err view_set_toolbarid(View* x, void*, t_atom_long ac, atom* av)
{
    if (!x || !is_symbol_argument(ac, av))
        return -1;
    symbol* previous = x->toolbarid;
    x->toolbarid = atom_getsym(av);
    // The first id given to a view causes no rebuild; a change from one id to another does,
    // provided the toolbars are visible and the view has its own frame.
    if (previous && previous != x->toolbarid && x->toolbarvisible && x->patcherframe)
        x->patcherframe->rebuildToolbars();
    return 0;
}

t_kiv_err view_set_toolbarvisible(View* x, void*, t_atom_long ac, atom* av)
{
    if (!x || ac < 1 || !av)
        return -1;
    PatcherFrame* f = x->patcherframe;
    // Inside a kiosk the request is accepted but ignored: 0 is returned and toolbarvisible keeps
    // its value. Without a frame the static default check is used.
    if (x->component && (f ? f->insideKiosk(x->component) : PatcherFrame::insideKioskDefault(x->component)))
        return 0;
    const char shown = atom_getlong(av) != 0;
    if (shown == (x->toolbarvisible != 0))
        return 0;
    if (f) {
        // The toolbars are shown before they are rebuilt, and hiding needs no rebuild.
        f->showToolbars(shown);
        if (shown)
            f->rebuildToolbars();
    }
    x->toolbarvisible = shown;
    return 0;
}

void view_refreshtoolbars(View* x)
{
    // Hidden toolbars need no work here, because view_set_toolbarvisible rebuilds them when they
    // are shown again.
    if (!x->toolbarvisible)
        return;
    if (PatcherFrame* f = frame_or_root_frame(x))
        f->rebuildToolbars();
}

void view_invalidatetoolbar(View* x)
{
    for_each_toolbar_frame(x, &PatcherFrame::updateToolbars);
}

void view_updatevisibletoolbarcommands(View* x)
{
    for_each_toolbar_frame(x, &PatcherFrame::layoutToolbarItems);
}

void view_toolbarclick(View*) {}

// Decides in stages: the owner's answer if it has one, then groups that hide a command, then
// groups that bring it back, and finally the patcher's own lists when customised is nonzero.
t_atom_long view_toolbarcommandvisible(View* x, symbol* command, t_atom_long customised)
{
    static symbol* s_ask = gensym("toolbarcommandvisible");
    if (x->owner && zgetfn(x->owner, s_ask))
        return reinterpret_cast<t_atom_long>(object_method(x->owner, s_ask, command, reinterpret_cast<void*>(customised)));
    t_jpatcher* p = x->patcher;
    if (!p)
        return 0;
    // An abstraction that is being edited is not read-only, so its commands escape the read-only
    // group.
    const bool readOnly = p->abstraction && !p->editedabstraction;
    const bool wom = jpatcher_is_wom_patcher(p) != 0;
    const bool wusk = jpatcher_is_wusk_patcher(p) != 0;

    // Each test runs only while the command is still shown, so one matching group is enough to
    // hide it.
    bool hidden = in_group("patchereditor_hidden", command);
    if (!hidden && readOnly)
        hidden = in_group("readonlypatcher_hidden", command);
    if (!hidden && wom)
        hidden = in_group("womeditor_hidden", command);
    if (!hidden && wusk)
        hidden = in_group("wuskpatcher_hidden", command);

    // From here on groups can only undo hiding. In a read-only patcher, a command in both
    // "readonlypatcher_hidden" and "readonlypatcher" is hidden above and shown again here.
    if (hidden && readOnly && in_group("readonlypatcher", command))
        hidden = false;
    bool shownByProject = false;
    if (hidden && p->project && in_group("projecteditor", command))
        hidden = false, shownByProject = true;
    if (hidden && !shownByProject) {
        if (jpatcher_is_in_arvo(p) && in_group("arvoeditor", command))
            hidden = false;
        if (hidden && wom) {
            // The group name depends on the patcher's class namespace: a namespace called "abc"
            // looks in "womeditor_abc".
            const juce::String group = "womeditor_" + kiv::utf8_string(p->classnamespace ? p->classnamespace->name : "");
            hidden = !in_group(group.toRawUTF8(), command);
        }
        if (hidden && wusk && in_group("wuskpatcher", command))
            hidden = false;
    }

    // Without customisation the group result is final, and neither the default exclusions nor the
    // patcher's lists are read.
    if (!customised)
        return hidden ? 0 : 1;
    // A default-excluded command is treated as hidden in an ordinary patcher, so it appears only
    // if toolbarinclusions names it. Patchers of the two special kinds skip this step.
    if (!hidden && !wom && !wusk && in_group("default_excluded", command))
        hidden = true;
    // The inclusion list can bring back a hidden command and the exclusion list can remove a shown
    // one. A command in both follows the list that matches its state at this point.
    if (hidden)
        return in_list(p->toolbarinclusions, command) ? 1 : 0;
    return in_list(p->toolbarexclusions, command) ? 0 : 1;
}

// Writes the same attribute that view_invis stores on hiding, without hiding anything. With top
// and bottom unpinned the value is 2 | 8 = 10, and the largest possible, 15, fits a char.
void view_update_toolbars_unpinned_last_save(View* x)
{
    PatcherFrame* f = x->patcherframe;
    if (!f || !x->patcher)
        return;
    // The seam's sides 0 left, 1 top, 2 right, 3 bottom give the bits 1, 2, 4 and 8.
    char unpinned = 0;
    for (int side = 0; side < 4; ++side)
        if (f->hasToolbar(side) && !f->isToolbarPinned(side))
            unpinned = static_cast<char>(unpinned | (1 << side));
    object_attr_setchar(reinterpret_cast<object*>(x->patcher), gensym("toolbars_unpinned_last_save"), unpinned);
}

// Passes null for the bar, which the helper accepts; the variant below also reports which toolbar
// holds the item.
void view_gettoolbaritemscreenbounds(View* x, symbol* command, t_rect* rect)
{
    screen_item_bounds(x, command, rect, nullptr);
}

void view_gettoolbaritemscreenboundsandbar(View* x, symbol* command, t_rect* rect, t_atom_long* bar)
{
    screen_item_bounds(x, command, rect, bar);
}

void view_gettoolbaritemcanvasbounds(View* x, symbol* command, t_rect* rect)
{
    canvas_item_bounds(x, command, rect, nullptr);
}

void view_gettoolbaritemcanvasboundsandbar(View* x, symbol* command, t_rect* rect, t_atom_long* bar)
{
    canvas_item_bounds(x, command, rect, bar);
}

}  // namespace kiv::patcherview
