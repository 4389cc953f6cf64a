// The window object's attributes: stored ones, ones forwarded to the owner, and ones that read
// and set the window.
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/registry.h"
#include "window/jwind_internal.h"

using kiv::objects::as_method;
using kiv::toolkit::TopLevelWindow;
using namespace kiv::toolkit::window;

namespace {

// Connects the window object's attributes to the places their values live: fields of the object,
// the owner, or the window component. add_attributes registers them at class setup; later reads
// and writes arrive at callbacks, several of which are shared and learn from the attribute's own
// name which value is meant. Getters reserve atoms through answer_room, fill them and set the
// count last. Getters and setters answer 0 or -1, and those that need the component or the owner
// check for it first, because either pointer can be null.
symbol* attr_name(void* attr)
{
    return attr ? static_cast<symbol*>(object_method(attr, sym("getname"))) : nullptr;
}

t_kiv_err forward_get(t_jwind* x, void* attr, t_atom_long* ac, atom** av)
{
    symbol* name = attr_name(attr);
    // One getter serves all the forwarded attributes, so a missing name leaves nothing to ask the
    // owner for. After the owner is freed, jwind_notify nulls the pointer and reads fail here.
    if (!x || !x->owner || !name)
        return -1;
    return object_attr_getvalueof(x->owner, name, ac, av);
}

t_kiv_err forward_set(t_jwind* x, void* attr, t_atom_long ac, atom* av)
{
    symbol* name = attr_name(attr);
    if (!x || !x->owner || !name || ac < 1 || !av)
        return -1;
    return object_attr_setvalueof(x->owner, name, ac, av);
}

// Window flags read and set through the window: one entry per attribute.
struct WindowFlag {
    // Used both to register the attribute and to find this entry again, so one string keeps the
    // two in step.
    const char* name;
    bool (*get)(t_jwind* x, TopLevelWindow& w);
    void (*set)(t_jwind* x, TopLevelWindow& w, bool on);
};

bool style_bit(TopLevelWindow& w, int bit)
{
    return (w.getDesktopWindowStyleFlags() & bit) != 0;
}

void rebuild(TopLevelWindow& w)
{
    // Callers store the new flag before calling this, so that the recreated native window is built
    // with it. Recreation replaces the peer: a ComponentPeer pointer or native handle fetched
    // earlier must not be used afterwards.
    w.recreateDesktopWindow();
}

// An entry added here is both registered and dispatched, since add_attributes and window_flag walk
// this same table. The getters and setters may assume a live component, because flag_get and
// flag_set test for it before calling them.
const WindowFlag kWindowFlags[] = {
    {"hasgrow", [](t_jwind*, TopLevelWindow& w) { return style_bit(w, juce::ComponentPeer::windowIsResizable); },
     [](t_jwind*, TopLevelWindow& w, bool on) { w.setResizable(on, false); }},
    {"hastitlebar", [](t_jwind*, TopLevelWindow& w) { return style_bit(w, juce::ComponentPeer::windowHasTitleBar); },
     [](t_jwind* x, TopLevelWindow& w, bool on) {
         // The sense is inverted: a title bar switched on means a plain border switched off.
         w.setPlainBorder(!on);
         auto* app = static_cast<object*>(sym("kiv")->binding);
         auto* active = app ? static_cast<object*>(object_attr_getobj(app, sym("activewindow"))) : nullptr;
         // After the title bar change the active window is raised again, unless it is this one.
         // With no application object bound, or no active window, this step is skipped.
         if (active && active != &x->ob)
             object_method(active, sym("bringtofront"));
     }},
    {"haszoom", [](t_jwind*, TopLevelWindow& w) { return w.hasZoomButton; },
     [](t_jwind*, TopLevelWindow& w, bool on) {
         w.hasZoomButton = on;
         rebuild(w);
     }},
    {"hasminimize", [](t_jwind*, TopLevelWindow& w) { return w.hasMinimiseButton; },
     [](t_jwind*, TopLevelWindow& w, bool on) {
         w.hasMinimiseButton = on;
         rebuild(w);
     }},
    {"hasclose", [](t_jwind*, TopLevelWindow& w) { return w.hasCloseButton; },
     [](t_jwind*, TopLevelWindow& w, bool on) {
         w.hasCloseButton = on;
         rebuild(w);
     }},
    {"floating", [](t_jwind*, TopLevelWindow& w) { return style_bit(w, TopLevelWindow::floatingStyle); },
     [](t_jwind*, TopLevelWindow& w, bool on) { w.setFloating(on); }},
    {"fullscreen", [](t_jwind*, TopLevelWindow& w) { return w.isFullScreen(); },
     [](t_jwind* x, TopLevelWindow& w, bool on) {
         if (on) {
             // The order mirrors the branch below: preparation happens before the window enters
             // full screen, and restoring waits until it has left.
             prepare_fullscreen(x);
             w.setReallyFullScreen(true);
         } else {
             w.setReallyFullScreen(false);
             restore_after_fullscreen(x);
         }
     }},
    {"zoomed", [](t_jwind*, TopLevelWindow& w) { return w.isFullScreen(); },
     [](t_jwind*, TopLevelWindow& w, bool on) {
         // Without a native peer there is nothing to maximise; the request is dropped, yet
         // flag_set still answers 0.
         if (auto* peer = w.getPeer())
             peer->setMaximised(on);
     }},
    {"minimized", [](t_jwind*, TopLevelWindow& w) { return w.isMinimised(); },
     [](t_jwind*, TopLevelWindow& w, bool on) { w.setMinimised(on); }},
    {"ishud", [](t_jwind*, TopLevelWindow& w) { return style_bit(w, TopLevelWindow::headsUpStyle); },
     [](t_jwind*, TopLevelWindow& w, bool on) {
         w.headsUp = on;
         rebuild(w);
     }},
    {"hasmenu", [](t_jwind* x, TopLevelWindow&) { return x->userwantsmenu != 0; },
     [](t_jwind* x, TopLevelWindow& w, bool on) {
         // This is the field behind the stored "userwantsmenu" attribute. It is written before the
         // window is told to update, so the update can see the new choice.
         x->userwantsmenu = on ? 1 : 0;
         w.updateUserWantsMenu();
     }},
};

const WindowFlag* window_flag(void* attr)
{
    symbol* name = attr_name(attr);
    // Symbols are compared by pointer, which works because gensym gives one symbol per spelling. A
    // null name matches no entry and ends in the null result.
    for (const WindowFlag& f : kWindowFlags)
        if (name == gensym(f.name))
            return &f;
    return nullptr;
}

t_kiv_err flag_get(t_jwind* x, void* attr, t_atom_long* ac, atom** av)
{
    const WindowFlag* f = window_flag(attr);
    // answer_room comes last in the chain, so no atoms are reserved for a read that is going to
    // fail anyway.
    if (!x || !x->component || !f || answer_room(1, ac, av) != 0)
        return -1;
    atom_setlong(*av, f->get(x, *x->component) ? 1 : 0);
    *ac = 1;
    return 0;
}

t_kiv_err flag_set(t_jwind* x, void* attr, t_atom_long ac, atom* av)
{
    const WindowFlag* f = window_flag(attr);
    if (!x || !x->component || !f || ac < 1 || !av)
        return -1;
    // Any nonzero number counts as on, so 2 has the same effect as 1.
    f->set(x, *x->component, atom_getlong(av) != 0);
    return 0;
}

t_kiv_err answer_numbers(const double* values, long n, t_atom_long* ac, atom** av)
{
    // On failure the caller's count stays as it was; it is set to n only after the values are in
    // place.
    if (answer_room(n, ac, av) != 0)
        return -1;
    for (long i = 0; i < n; ++i)
        atom_setfloat(*av + i, values[i]);
    *ac = n;
    return 0;
}

// Without a window: zeros.
t_kiv_err size_get(t_jwind* x, void*, t_atom_long* ac, atom** av)
{
    if (!x)
        return -1;
    const juce::Rectangle<int> r = x->component ? content_screen_rect(*x->component) : juce::Rectangle<int>();
    const double values[] = {double(r.getWidth()), double(r.getHeight())};
    return answer_numbers(values, 2, ac, av);
}

t_kiv_err size_set(t_jwind* x, void*, t_atom_long ac, atom* av)
{
    if (!x || !x->component || ac < 2 || !av)
        return -1;
    const juce::Rectangle<int> r = content_screen_rect(*x->component);
    // Only the size changes. With the content at 100, 50 and atoms 640 and 480, the call receives
    // 100, 50, 640, 480, so the top left corner is kept.
    set_content_screen_rect(*x->component, r.getX(), r.getY(), atom_getfloat(av), atom_getfloat(av + 1));
    return 0;
}

t_kiv_err rect_get(t_jwind* x, void*, t_atom_long* ac, atom** av)
{
    if (!x)
        return -1;
    const juce::Rectangle<int> r = x->component ? content_screen_rect(*x->component) : juce::Rectangle<int>();
    // The order is left, top, width, height, not two corners: content from 100, 50 to 500, 350
    // reads as 100 50 400 300. rect_set takes the same order, so a value read can be written back.
    const double values[] = {double(r.getX()), double(r.getY()), double(r.getWidth()), double(r.getHeight())};
    return answer_numbers(values, 4, ac, av);
}

t_kiv_err rect_set(t_jwind* x, void*, t_atom_long ac, atom* av)
{
    // Fewer than four atoms are refused as a whole; no partial rectangle is applied. Extra atoms
    // are ignored.
    if (!x || !x->component || ac < 4 || !av)
        return -1;
    set_content_screen_rect(*x->component, atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                            atom_getfloat(av + 3));
    return 0;
}

t_kiv_err assoc_get(t_jwind* x, void*, t_atom_long* ac, atom** av)
{
    if (!x || answer_room(1, ac, av) != 0)
        return -1;
    // Once the owner has been freed, this answers a null object and still succeeds.
    atom_setobj(*av, x->owner);
    *ac = 1;
    return 0;
}

t_kiv_err commandtarget_set(t_jwind* x, void*, t_atom_long ac, atom* av)
{
    if (!x)
        return -1;
    // The attachment to the owner is made in jwind_new and must outlast target changes, since
    // jwind_notify depends on it; only a separate target is detached here. This has to precede the
    // assignment, which overwrites the old pointer.
    if (x->commandtarget && x->commandtarget != x->owner)
        object_detach_byptr(x, x->commandtarget);
    // No atoms, or a first atom that isn't an object, clears the target to null. It doesn't fall
    // back to the owner, as jwind_notify does when a separate target is freed.
    x->commandtarget = ac > 0 && av && atom_gettype(av) == atomtype_object ? static_cast<object*>(atom_getobj(av)) : nullptr;
    if (x->commandtarget && x->commandtarget != x->owner)
        object_attach_byptr(x, x->commandtarget);
    return 0;
}

void add(kivclass* c, const char* name, const char* type, t_atom_long flags, method get, method set)
{
    class_addattr(c, attribute_new(name, gensym(type), flags, get, set));
}

void add_stored(kivclass* c, const char* name, const char* type, std::size_t offset, method set = nullptr)
{
    // The offset is in bytes from the start of t_jwind, and the type name must suit the field
    // found there, because the compiler can't check the pair. A null setter leaves writes to the
    // attribute's default handling.
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, set, static_cast<t_atom_long>(offset)));
}

}  // namespace

namespace kiv::toolkit::window {

t_kiv_err answer_room(long n, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    // Works on a copy, so the caller's count is untouched until the getter has written its values.
    // A null buffer has no room whatever the count says, hence the reset to zero below.
    long count = static_cast<long>(*ac);
    if (!*av)
        count = 0;
    char allocated = 0;
    return atom_alloc_array(n, &count, av, &allocated) == 0 ? 0 : -1;
}

void set_own_flag(t_jwind* x, const char* attr, long value)
{
    object_attr_setchar(x, gensym(attr), static_cast<char>(value));
}

void add_attributes(kivclass* c)
{
    add_stored(c, "component", "object", offsetof(t_jwind, component));
    add_stored(c, "refcount", "long", offsetof(t_jwind, refcount));
    add_stored(c, "active", "char", offsetof(t_jwind, active));
    add_stored(c, "userwantsmenu", "char", offsetof(t_jwind, userwantsmenu));
    // The one stored attribute with its own setter: replacing the pointer must also move the
    // attachment, or notifications would keep coming from the old target.
    add_stored(c, "commandtarget", "object", offsetof(t_jwind, commandtarget), as_method(&commandtarget_set));
    // These values belong to the owner and no copy is kept here, so a read reflects the owner's
    // current state.
    for (const char* name : {"hashorizscroll", "hasvertscroll", "visible", "dirty", "listwindow"})
        add(c, name, "char", 0, as_method(&forward_get), as_method(&forward_set));
    add(c, "title", "symbol", 0, as_method(&forward_get), as_method(&forward_set));
    add(c, "filepath", "symbol", attrflag_noset | attrflag_nouserset, as_method(&forward_get), nullptr);
    for (const WindowFlag& f : kWindowFlags)
        add(c, f.name, "char", 0, as_method(&flag_get), as_method(&flag_set));
    add(c, "size", "float64", 0, as_method(&size_get), as_method(&size_set));
    add(c, "rect", "float64", 0, as_method(&rect_get), as_method(&rect_set));
    add(c, "assoc", "object", attrflag_noset | attrflag_nouserset, as_method(&assoc_get), nullptr);
}

}  // namespace kiv::toolkit::window
