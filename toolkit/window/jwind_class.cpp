// The "jwind" class: creation, freeing, notifications and the messages that act on one window.
#include <cstddef>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "window/jwind_internal.h"
#include "window/jwind_watch.h"
#include "window/window_list.h"

using kiv::objects::as_method;
using namespace kiv::toolkit::window;

namespace {

// Implements the window object's life and the messages it answers. jwind_initclass builds and
// registers the class, and this pointer then serves jwind_new, which ties a new object to its
// owner and creates the window component. Messages mostly act on that component and do little or
// nothing when it is null. Notifications from the owner refresh the window's look, and a freed
// owner or command target is let go before its pointer can be used again. jwind_free undoes the
// construction: deferred work first, then attachments, then the component.
kivclass* s_class = nullptr;

void* as_result(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

void repaint_task(t_jwind* x)
{
    // This runs later than the request made in jwind_repaint, so the component is tested at this
    // point and not when the request is queued.
    if (x->component)
        x->component->repaint();
}

void detach(t_jwind* x, object* server)
{
    if (server)
        object_detach_byptr(x, server);
}

void jwind_notify(t_jwind* x, symbol*, symbol* msg, void* sender, void* data)
{
    // Handled before the component test below, because pointers to a dying object must be dropped
    // even when there is no window.
    if (msg == sym("free")) {
        if (sender == x->owner) {
            // The target is compared while the owner pointer is still set. A target that is the
            // owner dies with it and becomes null; a separate target stays in use.
            if (x->commandtarget == x->owner)
                x->commandtarget = nullptr;
            detach(x, x->owner);
            x->owner = nullptr;
        } else if (sender == x->commandtarget) {
            // Commands go back to the window's own view.
            detach(x, x->commandtarget);
            // If the owner went first, this assigns null, and commands then have no target.
            x->commandtarget = x->owner;
        }
        return;
    }
    // From here on only the owner matters: a separate command target is attached too, but its
    // changes don't affect the window's look.
    if (sender != x->owner || !x->component)
        return;
    if (msg == sym("attr_modified")) {
        // The data is the attribute that changed. Without it the name is null, none of the
        // comparisons match, and the message is ignored.
        auto* name = data ? static_cast<symbol*>(object_method(data, sym("getname"))) : nullptr;
        if (name == sym("dirty"))
            x->component->updateDirty();
        else if (name == sym("title"))
            x->component->updateTitle();
        else if (name == sym("bgcolor"))
            x->component->updateBackgroundColor();
    } else if (msg == sym("activetabviewchanged")) {
        // The newly shown tab may have another background, so this takes the same path as a
        // changed "bgcolor".
        x->component->updateBackgroundColor();
    }
}

// A Window-menu index given with "minimize", "restore" or "zoomwindow".
void pass_menu_index(t_atom_long ac, atom* av)
{
    if (ac > 0 && av)
        menubar_process(static_cast<long>(atom_getlong(av)));
}

void* jwind_minimize(t_jwind* x, symbol*, t_atom_long ac, atom* av)
{
    // Hidden and floating windows are left as they are.
    if (x->component && x->component->isVisible() && !(style_flags(x) & kiv::toolkit::TopLevelWindow::floatingStyle))
        x->component->setMinimised(true);
    // Runs even when the window wasn't minimised or doesn't exist, so the menu index is handled in
    // either case.
    pass_menu_index(ac, av);
    return nullptr;
}

void* jwind_restore(t_jwind* x, symbol*, t_atom_long ac, atom* av)
{
    if (x->component)
        x->component->setMinimised(false);
    pass_menu_index(ac, av);
    return nullptr;
}

// The native zoom: the window manager's maximise, toggled.
void* jwind_zoomwindow(t_jwind* x, symbol*, t_atom_long ac, atom* av)
{
    if (auto* peer = x->component ? x->component->getPeer() : nullptr)
        peer->setMaximised(!peer->isMaximised());
    pass_menu_index(ac, av);
    return nullptr;
}

void* jwind_refresh(t_jwind* x, symbol*, t_atom_long, atom*)
{
    if (x->component)
        x->component->sendLookAndFeelChange();
    return nullptr;
}

void* jwind_selectwindow(t_jwind* x, symbol*, t_atom_long, atom*)
{
    if (x->component)
        x->component->toFront(true);
    return nullptr;
}

void* jwind_close_method(t_jwind* x, symbol*, t_atom_long, atom*)
{
    // Closing can free x, so only the result is used after the call. The number travels in the
    // pointer's bits: -1 comes back as -1 when cast to an integer again.
    return as_result(jwind_close(x));
}

void jwind_vis(t_jwind* x)
{
    if (x->component)
        x->component->makeVisible();
}

void jwind_invis(t_jwind* x)
{
    if (x->component)
        x->component->makeInvisible();
}

void jwind_updatecomponent(t_jwind* x)
{
    if (x->component)
        x->component->updateComponent();
}

// -1 when done, 0 when there is no window or no rectangle.
void* jwind_getrect(t_jwind* x, double* r)
{
    if (!x->component || !r)
        return as_result(0);
    const juce::Rectangle<int> b = content_screen_rect(*x->component);
    // The caller supplies room for four doubles: left, top, width, height. On the 0 answer they
    // are left unwritten.
    r[0] = b.getX();
    r[1] = b.getY();
    r[2] = b.getWidth();
    r[3] = b.getHeight();
    return as_result(-1);
}

void* jwind_setrect(t_jwind* x, double* r)
{
    if (!x->component || !r)
        return as_result(0);
    set_content_screen_rect(*x->component, r[0], r[1], r[2], r[3]);
    return as_result(-1);
}

void jwind_retain(t_jwind* x)
{
    // While the count isn't zero, jwind_close hides the window instead of closing it, unless the
    // owner answers "refcountoverride" with a nonzero value. Each retain therefore needs its
    // release.
    ++x->refcount;
}

void jwind_release(t_jwind* x)
{
    // Only lowers the count: reaching zero doesn't close or free anything, it lets a later
    // jwind_close go ahead.
    --x->refcount;
}

void* jwind_externaleditor_enabled(t_jwind* x)
{
    return as_result(x->component && x->component->externalEditorEnabled() ? 1 : 0);
}

void jwind_fullscreen(t_jwind* x, void*, t_atom_long flag)
{
    // Goes through the attribute, not straight to the component, so that the preparing and
    // restoring steps in its setter run as well.
    object_attr_setchar(x, sym("fullscreen"), flag != 0 ? 1 : 0);
}

void* jwind_getassoc(t_jwind* x)
{
    // Answers the command target, whereas the "assoc" attribute answers the owner. The two agree
    // until another target is set.
    return x->commandtarget;
}

void* jwind_getowner_method(t_jwind* x)
{
    return x->owner;
}

void* jwind_getwind(t_jwind* x)
{
    return x;
}

void* jwind_getsyswind_method(t_jwind* x)
{
    return jwind_getsyswind(x);
}

void jwind_getcomponentpeer(t_jwind* x, juce::ComponentPeer** peer)
{
    // A given pointer is always written, with null when there is no component or no peer, so the
    // caller can test the result.
    if (peer)
        *peer = x->component ? x->component->getPeer() : nullptr;
}

void jwind_getcomponent(t_jwind* x, juce::Component** component)
{
    if (component)
        *component = x->component;
}

void jwind_repaint(t_jwind* x)
{
    // Only queues the work; repaint_task does the painting request when the queue element runs.
    // The element exists from jwind_new until jwind_free.
    qelem_set(x->repaint);
}

void jwind_screentocanvas(t_jwind* x, t_atom_long sx, t_atom_long sy, double* cx, double* cy)
{
    // Without a window the outputs aren't written, so callers should give them starting values.
    if (!x->component)
        return;
    // A null source component means screen coordinates. For an unscaled window whose top left is
    // at 200, 100 on screen, the point 250, 130 becomes 50, 30.
    const auto p = x->component->getLocalPoint(nullptr, juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)));
    if (cx)
        *cx = p.x;
    if (cy)
        *cy = p.y;
}

void jwind_canvastoscreen(t_jwind* x, double cx, double cy, t_atom_long* sx, t_atom_long* sy)
{
    if (!x->component)
        return;
    // Coordinates are made whole before the conversion, since the point is an integer one; the
    // inverse above works in whole pixels too.
    const auto p = x->component->localPointToGlobal(juce::Point<int>(round_coordinate(cx), round_coordinate(cy)));
    if (sx)
        *sx = p.x;
    if (sy)
        *sy = p.y;
}

void jwind_moveifoffdisplay(t_jwind* x)
{
    if (x->component)
        x->component->moveIfOffDisplay();
}

void* jwind_always_one(t_jwind*)
{
    // Shared by "focusonvis" and "paintsbackground"; changing the answer for one of them needs a
    // separate function.
    return as_result(1);
}

void jwind_topmost(t_jwind* x, void*, t_atom_long flag)
{
    if (x->component)
        x->component->setTopmost(flag != 0);
}

void* jwind_canclose(t_jwind* x)
{
    // Callers should test for nonzero, which means the window's style includes a close button.
    return as_result(style_flags(x) & juce::ComponentPeer::windowHasCloseButton ? 128 : 0);
}

void jwind_reference(t_jwind* x)
{
    // The target is asked whether it has the method before it is sent the message; if it has none,
    // or there is no target, the application gets its own message instead.
    if (x->commandtarget && answers(x->commandtarget, sym("reference")))
        object_method(x->commandtarget, sym("reference"));
    else if (auto* app = static_cast<object*>(sym("kiv")->binding))
        object_method(app, sym("showunibrowser"));
}

void* jwind_reference_enable(t_jwind* x)
{
    // Enabled by default, because jwind_reference falls back to the application when the target
    // can't handle the command.
    if (!x->commandtarget || !answers(x->commandtarget, sym("reference_enable")))
        return as_result(1);
    return object_method(x->commandtarget, sym("reference_enable"), sym("reference"));
}

void jwind_scrollto(t_jwind* x, void* a, void* b)
{
    // Both arguments are passed on uninterpreted; their meaning is settled between the sender and
    // the owner.
    if (x->owner)
        object_method(x->owner, sym("scrollto"), a, b);
}

void add_window_methods(kivclass* c)
{
    // as_method erases the signature, so the compiler can't check these rows. Functions registered
    // with atomtype_gimme take a symbol, a count and atoms; those with atomtype_cant take plain C
    // arguments, which callers must pass exactly as the function declares them.
    class_addmethod(c, as_method(&jwind_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_close_method), "close", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_minimize), "minimize", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_restore), "restore", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_zoomwindow), "zoomwindow", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_refresh), "refresh", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_selectwindow), "selectwindow", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_vis), "vis", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_invis), "invis", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_updatecomponent), "updatecomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_getrect), "getrect", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_setrect), "setrect", atomtype_cant, 0);
    // "imbed" and "retain" raise the same count, and "release" lowers it for both.
    class_addmethod(c, as_method(&jwind_retain), "imbed", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_retain), "retain", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_release), "release", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_externaleditor_enabled), "externaleditor_enabled", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_fullscreen), "fullscreen", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_getassoc), "getassoc", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_getowner_method), "getowner", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_getwind), "getwind", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_getsyswind_method), "getsyswind", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_getcomponentpeer), "getcomponentpeer", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_getcomponent), "getcomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_repaint), "repaint", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_screentocanvas), "screentocanvas", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_canvastoscreen), "canvastoscreen", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_moveifoffdisplay), "moveifoffdisplay", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_always_one), "focusonvis", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_always_one), "paintsbackground", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_topmost), "topmost", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_canclose), "canclose", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_reference), "reference", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_reference_enable), "reference_enable", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_scrollto), "scrollto", atomtype_cant, 0);
}

void* jwind_new(symbol*, t_atom_long ac, atom* av)
{
    // The owner is required and must come first as a non-null object; further atoms are ignored.
    if (ac < 1 || !av || atom_gettype(av) != atomtype_object || !atom_getobj(av))
        return nullptr;
    auto* owner = static_cast<object*>(atom_getobj(av));
    auto* x = static_cast<t_jwind*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    // Registration uses a fresh unique name, and the pointer it returns is the one used from here
    // on.
    x = static_cast<t_jwind*>(object_register(sym("nobox"), symbol_unique(), x));
    if (!x)
        return nullptr;
    x->owner = owner;
    // The owner starts as the command target. Since jwind_new attaches to it once, other code
    // compares the two before attaching or detaching.
    x->commandtarget = owner;
    x->userwantsmenu = 1;
    x->repaint = qelem_new(x, reinterpret_cast<t_qelem_fn>(&repaint_task));
    object_attach_byptr(x, owner);
    // Comes last because it is handed x, whose fields are then already filled in. release() gives
    // up the smart pointer's ownership; from then on jwind_free is responsible for the delete.
    x->component = kiv::toolkit::make_top_level_window(x, owner).release();
    return x;
}

void jwind_free(t_jwind* x)
{
    // Comes first so that a jwind_close still waiting for an answer learns that x is gone and
    // stops reading it.
    FreeWatch::freed(x);
    // Freed before the component is deleted, so a queued repaint_task can't run on an object being
    // torn down.
    if (x->repaint)
        qelem_free(x->repaint);
    x->repaint = nullptr;
    forget_target(x);
    // Needs the owner pointer still set, to tell a separate attachment from the owner's own, which
    // is detached just below.
    if (x->commandtarget && x->commandtarget != x->owner)
        detach(x, x->commandtarget);
    x->commandtarget = nullptr;
    detach(x, x->owner);
    x->owner = nullptr;
    // With owner and target already null, anything the component's destructor sets off can't reach
    // them through x.
    delete x->component;
    x->component = nullptr;
}

}  // namespace

namespace kiv::toolkit::window {

symbol* sym(const char* s)
{
    return gensym(s);
}

bool answers(object* x, symbol* message)
{
    // A null receiver answers false, so callers may pass an owner or target without testing it
    // first.
    return x && zgetfn(x, message) != nullptr;
}

}  // namespace kiv::toolkit::window

extern "C" {

void jwind_initclass(void)
{
    // Once per kernel run: a kernel started again has no classes.
    if (s_class && class_getifloaded(sym("nobox"), sym("jwind")) == s_class)
        return;
    // Reached on the first call, or when the class lookup no longer finds the one remembered; in
    // that case the old pointer is stale and gets replaced below.
    kivclass* c = class_new("jwind", as_method(&jwind_new), as_method(&jwind_free), sizeof(t_jwind), nullptr,
                            atomtype_gimme, 0);
    class_obexoffset_set(c, offsetof(t_jwind, obex));
    add_window_methods(c);
    add_attributes(c);
    add_script_methods(c);
    add_file_methods(c);
    add_order_methods(c);
    class_register(sym("nobox"), c);
    // Set only once the class is complete and registered, because both jwind_new and the early
    // return above rely on it.
    s_class = c;
    // The symbols are created for their spelling alone; the results aren't kept.
    for (const char* word : {"nogrow", "grow", "nofloat", "float", "notitle", "title", "nozoom", "zoom", "noclose",
                             "close", "minimize", "nominimize", "menu", "nomenu", "window", "maximize", "restore", "hud",
                             "nohud", "invalidatetoolbar", "processactive", "activetabviewchanged",
                             "inhibitosboundsconstraints"})
        gensym(word);
}

object* jwind_getowner(t_jwind* x)
{
    // Accepts null, unlike the message handlers above, which read x directly.
    return x ? x->owner : nullptr;
}

void* jwind_getsyswind(t_jwind* x)
{
    // A null object, a missing component and a component with no native peer all end in a null
    // handle.
    auto* peer = x && x->component ? x->component->getPeer() : nullptr;
    return peer ? peer->getNativeHandle() : nullptr;
}

}
