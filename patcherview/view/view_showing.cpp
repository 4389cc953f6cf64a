// Showing, hiding, activating and closing a view.
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jpatcher.h"
#include "kiv/jtree.h"
#include "kiv/jtraverse.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "view/patcherview_internal.h"
#include "view/view_find.h"
#include "view/view_geometry.h"
#include "view/view_methods.h"

// Shows, hides, activates and closes a view, keeping its holder, frame, component, patcher and
// boxes in step. Showing goes through view_dovisible, which lets the holder act first, then calls
// show_view, then settles layout and keyboard focus. Hiding goes through view_invis, which saves
// the position and sends its early notices before hide_view clears the visible flag. Closing sets
// the closing flag, hides the view, then frees either the patcher or the view alone; view_activate
// reads that flag to keep quiet, and the holder receives it with its "invis" message.
t_atom_long jpatcher_obtrusiveerror_count(t_jpatcher* p);

namespace kiv::patcherview {
namespace {

object* as_object(void* o)
{
    return static_cast<object*>(o);
}

// Null and no-good objects are ruled out before zgetfn looks up the method, so callers can pass an
// owner or holder as it stands.
bool answers(object* o, const char* selector)
{
    return o && !object_isnogood(o) && zgetfn(o, gensym(selector));
}

// Tells every box of the patcher about the view, when the box answers the message.
void tell_boxes(t_patcherview* x, const char* selector)
{
    symbol* s = gensym(selector);
    // The next box is read after the message returns, so a handler must leave its own box in the
    // patcher while the walk runs.
    for (object* b = jpatcher_get_firstobject(as_object(x->patcher)); b; b = jbox_get_nextobject(b))
        if (zgetfn(b, s))
            object_method(b, s, x);
}

// Without a patcher the count is 0, so tests such as "numviews < 2" treat such a view like one
// that has no siblings.
t_atom_long patcher_long(t_patcherview* x, const char* name)
{
    return x->patcher ? object_attr_getlong(x->patcher, gensym(name)) : 0;
}

bool is_arvowind(object* holder)
{
    // gensym gives one symbol per spelling, so comparing pointers is enough.
    static symbol* s_arvowind = gensym("arvowind");
    return holder && object_classname(holder) == s_arvowind;
}

// The component to focus when the view comes to the front; null: none.
juce::Component* focus_on_show(t_patcherview* x, juce::Component* fromHolder, bool& stop)
{
    juce::Component* focus = fromHolder;
    if (!focus) {
        // With no component from the holder, the holder is asked whether to focus at all. An
        // answer of 0 sets stop, and view_dovisible then returns at once, before its closing
        // notifications.
        if (!object_method(x->holder, gensym("focusonvis"))) {
            stop = true;
            return nullptr;
        }
        focus = x->component;
    }
    symbol* name = x->patcher->defaultfocusbox;
    if (name && name->name[0] && x->component) {
        // The name is tried as a box name first and as a box id second. A box without a component
        // in this view leaves the earlier choice in place.
        t_jbox* box = jpatcher_getnamedbox(x->patcher, name);
        if (!box)
            box = jpatcher_getboxfromid(x->patcher, name);
        if (juce::Component* bc = box ? x->component->getBoxComponent(as_object(box)) : nullptr)
            focus = bc;
    }
    return focus;
}

// Bit 1 left, 2 top, 4 right, 8 bottom: each toolbar that exists and is not pinned.
void store_unpinned_toolbars(t_patcherview* x)
{
    PatcherFrame* frame = x->patcherframe;
    if (!frame || !x->patcher)
        return;
    // With left and right unpinned and the other two pinned or absent, the loop gives 1 | 4 = 5.
    t_atom_long bits = 0;
    for (int side = 0; side < 4; ++side)
        if (frame->hasToolbar(side) && !frame->isToolbarPinned(side))
            bits |= t_atom_long(1) << side;
    object_attr_setlong(x->patcher, gensym("toolbars_unpinned_last_save"), bits);
}

void workspace_changed(t_patcherview* x)
{
    if (x->patcher)
        object_method(x->patcher, gensym("notifykivworkspacechange"));
}

}  // namespace

void view_dovisible(t_patcherview* x, t_atom_long front)
{
    if (!x)
        return;
    x->visible = 1;
    if (x->patcher) {
        // The patcher prepares its boxes and flushes pending redraws before the holder is told to
        // show anything.
        jpatcher_update_boxes_before_vis(x->patcher);
        jpatcher_redrawpendingnow(x->patcher);
    }
    juce::Component* fromHolder = nullptr;
    t_rect asked{};
    // The save rectangle is read before the holder's "vis" and the later bounds update, either of
    // which may move things; keep_asked_saverect gets it back once the layout is done. A failed
    // read leaves asked_known false and skips that step.
    const bool asked_known = x->holder && view_getsaverect(x, &asked) == 0;
    if (x->holder) {
        object_method(x->holder, gensym("vis"), reinterpret_cast<void*>(front));
        if (front && answers(x->holder, "getdefaultfocuscomponent"))
            object_method(x->holder, gensym("getdefaultfocuscomponent"), &fromHolder);
        // This waits until after "vis" because a JUCE component has no peer until it is on the
        // desktop.
        if (x->inhibitosboundsconstraints && x->patcherframe)
            if (auto* peer = x->patcherframe->getPeer())
                peer->setInhibitOsBoundsConstraints(true);
    }
    tell_boxes(x, "patcherview_vis");
    show_view(x);
    // The false argument raises the window without taking keyboard focus, which is settled further
    // down by focus_on_show.
    if (x->patcherframe && front)
        x->patcherframe->toFront(false);
    if (x->component)
        x->component->doUpdateBounds(true);
    if (asked_known)
        keep_asked_saverect(x, asked);

    if (front && x->holder) {
        bool stop = false;
        juce::Component* focus = focus_on_show(x, fromHolder, stop);
        if (stop)
            return;
        // JUCE expects a component to be on screen before it grabs focus, so a hidden choice is
        // passed over.
        if (focus && focus->isShowing())
            focus->grabKeyboardFocus();
    }
    if (x->patcherframe && x->patcher && jpatcher_obtrusiveerror_count(x->patcher))
        x->patcherframe->updateObtrusiveErrors();
    touch(x, "visible");
    workspace_changed(x);
    patcherview_commandupdate(as_object(x));
}

void view_vis(t_patcherview* x)
{
    view_dovisible(x, 1);
}

void view_makevisible(t_patcherview* x)
{
    view_dovisible(x, 0);
}

// Does nothing on a view that is already hidden, so view_close can call it whatever the state.
void view_invis(t_patcherview* x)
{
    if (!x || !x->visible)
        return;
    // The last window view hands its position to the patcher as the default rectangle. This comes
    // before the holder hides, while the rectangle still describes the shown window.
    if (x->patcher && patcher_long(x, "numwindowviews") == 1) {
        t_rect r{};
        if (view_getsaverect(x, &r) == 0)
            jpatcher_set_defrect(as_object(x->patcher), &r);
    }
    if (answers(x->owner, "patcherview_invis"))
        object_method(x->owner, gensym("patcherview_invis"), x);
    // No "closebang" goes out while view_window is running an "exec" message, nor when the holder
    // is an arvowind.
    if (!x->inwindowexec && !is_arvowind(x->holder) && x->patcher)
        object_method(x->patcher, gensym("closebang"));
    // Boxes hear from the view twice: here while x->visible is still set, and again with
    // "patcherview_invis" after hide_view has cleared it.
    tell_boxes(x, "patcherview_will_invis");
    if (x->ownsholder && x->holder) {
        juce::Component* top = x->component ? x->component->getTopLevelComponent() : nullptr;
        // The window's bounds are noted so that a holder that moves or resizes the window while
        // hiding it can be undone. Empty bounds afterwards, or an arvowind holder, are left as
        // they are.
        const auto before = top ? top->getScreenBounds() : juce::Rectangle<int>();
        object_method(x->holder, gensym("invis"), reinterpret_cast<void*>(t_atom_long(x->closing)));
        if (top && !is_arvowind(x->holder) && !top->getScreenBounds().isEmpty() && top->getScreenBounds() != before)
            top->setBounds(before);
    }
    hide_view(x);
    tell_boxes(x, "patcherview_invis");
    touch(x, "visible");
    if (x->tempwindows) {
        linklist_chuck(x->tempwindows);
        // Clearing the pointer keeps a later hide from passing the same list to linklist_chuck
        // again.
        x->tempwindows = nullptr;
    }
    store_unpinned_toolbars(x);
    workspace_changed(x);
}

void view_activate(t_patcherview* x, t_atom_long state)
{
    // Both values are reduced to true or false first, so a state of 2 on an active view counts as
    // no change.
    if (!x || (state != 0) == (x->active != 0))
        return;
    static symbol* s_commandtarget = gensym("commandtarget");
    // A holder has one command target at a time. The view that held the role is deactivated before
    // this one takes over, and the recursive call passes 0, so it skips this block and cannot
    // disturb the target. The class check comes before the cast because the target may be another
    // kind of object.
    if (state && x->holder && object_attr_get(x->holder, s_commandtarget)) {
        auto* other = as_object(object_attr_getobj(x->holder, s_commandtarget));
        if (other && other != as_object(x) && !object_isnogood(other) && object_class(other) == view_class())
            view_activate(reinterpret_cast<t_patcherview*>(other), 0);
        object_attr_setobj(x->holder, s_commandtarget, x);
    }
    x->active = state != 0;
    if (x->component) {
        x->component->repaint();
    }
    // A view that becomes active while its window shows the find bar searches there.
    if (state) {
        View* root = root_view(x);
        if (root && root->patcherframe && root->patcherframe->isFindShowing()) {
            patcherview_find(x);
            qelem_set(x->findqelem);
        }
    }
    // view_window sets skipnextactive before an "exec", and it swallows one round of messages to
    // the "active" objects in the boxes. A closing view sends none either.
    if (x->skipnextactive) {
        x->skipnextactive = 0;
    } else if (!x->closing && x->patcher) {
        static symbol* s_active = gensym("active");
        for (object* b = jpatcher_get_firstobject(as_object(x->patcher)); b; b = jbox_get_nextobject(b)) {
            object* o = jbox_get_object(b);
            if (o && object_classname(o) == s_active)
                object_method(o, gensym("int"), reinterpret_cast<void*>(state));
        }
    }
}

// A patcher is freed with its last view only when nothing else holds it: a subpatcher belongs
// to its box, which frees it.
void view_close(t_patcherview* x)
{
    if (!x)
        return;
    // The count is taken before anything is hidden or freed, since it decides who is freed.
    const t_atom_long views = patcher_long(x, "numviews");
    x->closing = 1;
    t_jpatcher* p = x->patcher;
    // With one view left, no box and no assoc, freeing the patcher takes the view with it, so x is
    // not freed here as well. With two views, or with a patcher inside a box, only x is freed.
    if (views == 1 && p && !p->box && !p->assoc) {
        if (auto remove = neighbours().workspace_removeclient)
            remove(as_object(p));
        view_invis(x);
        object_free(p);
        return;
    }
    view_invis(x);
    object_free(x);
}

// A sole view is hidden and stays alive for a later show; when the patcher has two or more, this
// one is freed instead.
void view_hidewindow(t_patcherview* x)
{
    if (!x || !x->visible)
        return;
    if (patcher_long(x, "numviews") < 2)
        view_invis(x);
    else
        object_free(x);
}

void* view_wclose(t_patcherview* x)
{
    // The window's "close" takes an argument list: an empty one.
    static symbol* const s_close = gensym("close");
    // A nested view returns null and leaves the window alone; the root view alone may close it.
    if (x && x->holder && root_view(x) == x)
        return object_method(x->holder, s_close, s_close, 0, nullptr);
    return nullptr;
}

// The owner's answer wins when it has an "okclose" method. Otherwise the result is 3 if the
// patcher has at least two window views, and 0 if not. The same value is returned and, when answer
// is given, stored there.
t_atom_long view_okclose(t_patcherview* x, char* text, short* answer)
{
    short result = 0;
    if (x && answers(x->owner, "okclose")) {
        short ownerAnswer = 0;
        object_method(x->owner, gensym("okclose"), text, &ownerAnswer);
        result = ownerAnswer;
    } else if (x && patcher_long(x, "numwindowviews") >= 2) {
        result = 3;
    }
    if (answer)
        *answer = result;
    return result;
}

void* view_forbidclose(t_patcherview* x)
{
    if (!x || !x->patcher)
        return nullptr;
    // The patcher is consulted when its last view is going; with two or more views another one
    // remains, so null is returned.
    if (patcher_long(x, "numviews") < 2)
        return reinterpret_cast<void*>(jpatcher_forbidclose(x->patcher));
    return nullptr;
}

void view_close_canceled(t_patcherview* x)
{
    if (x && x->patcher)
        jpatcher_close_canceled(x->patcher);
}

// Answers 1 for an edited abstraction whose path is negative, and 0 in every other case, a missing
// patcher included.
t_atom_long view_refcountoverride(t_patcherview* x)
{
    return x && x->patcher && x->patcher->editedabstraction && x->patcher->path < 0 ? 1 : 0;
}

void view_select(t_patcherview* x)
{
    if (!x || !x->component)
        return;
    juce::Component& canvas = x->component->getCanvas();
    if (canvas.isShowing())
        canvas.grabKeyboardFocus();
}

void view_recreate_vis(t_patcherview* x)
{
    tell_boxes(x, "recreate_vis");
}

void view_recreate_invis(t_patcherview* x)
{
    tell_boxes(x, "recreate_invis");
}

void show_view(t_patcherview* x)
{
    x->visible = 1;
    if (x->component)
        x->component->setVisible(true);
    if (x->patcherframe)
        x->patcherframe->setVisible(true);
}

// This is where view_invis gets x->visible cleared, so code that runs before it still sees the
// view as visible.
void hide_view(t_patcherview* x)
{
    x->visible = 0;
    if (x->component)
        x->component->setVisible(false);
    if (x->patcherframe)
        x->patcherframe->setVisible(false);
}

}  // namespace kiv::patcherview
