/*
 * Places a native X window inside a patcher view on behalf of a box. When a view appears, the
 * jglbox object builds one component for it and hands it to the view. That component watches the
 * view and reports moving, showing and hiding to the box by calling its methods by name, and it
 * passes mouse events on to the box's own component. It lives until the view goes or the jglbox is
 * freed, whichever comes first, so the calls that use it test for null.
 */
#include "shell/jglbox.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

#include <juce_gui_extra/juce_gui_extra.h>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

using kiv::objects::as_method;
using kiv::objects::method_as;

namespace kiv::app {
namespace {

class GLBoxComponent;

// ob must stay first, as pointers to this struct are used as object pointers. component is null
// whenever no view is attached.
struct t_jglbox {
    object ob;
    void* obex;
    object* box;
    GLBoxComponent* component;
};

kivclass* s_jglbox_class = nullptr;

// Calls the box's method of that name with the view, when the box has one.
void tell_box(object* box, const char* name, object* view)
{
    if (!box)
        return;
    if (method m = zgetfn(box, gensym(name)))
        method_as<void* (*)(object*, object*)>(m)(box, view);
}

// Declared ahead because the constructor below hands it to qelem_new, while its body needs the
// complete class.
void screenrect_qfn(void* x);

// The native view stands in an X embedding host window, made only where there is a display.
std::unique_ptr<juce::XEmbedComponent> make_native_view()
{
    // An empty DISPLAY counts as no display, the same as an unset one.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return nullptr;
    // The flags keep the host from taking the keyboard focus and the embedded window from resizing
    // it.
    return std::make_unique<juce::XEmbedComponent>(false, false);
}

// A component in one place and a watcher of another: it sits in the box's view but listens to the
// movements of viewComponent.
class GLBoxComponent : public juce::Component, public juce::ComponentMovementWatcher {
public:
    GLBoxComponent(t_jglbox* owner, object* view, juce::Component* viewComponent, juce::Component* boxComponent)
        : juce::ComponentMovementWatcher(viewComponent),
          owner_(owner),
          view_(view),
          boxComponent_(boxComponent),
          native_(make_native_view()),
          notify_(qelem_new(this, &screenrect_qfn))
    {
        setOpaque(true);
        // Gives the window a real size until setrect brings the box's own.
        setSize(100, 100);
        if (native_) {
            native_->setBounds(getLocalBounds());
            // Added without being shown; visibilityChanged shows it together with this component.
            // native_ keeps the ownership.
            addChildComponent(native_.get());
        }
    }

    ~GLBoxComponent() override
    {
        // Freed first, so that no queued call can reach a component that is being destroyed.
        qelem_free(notify_);
        if (auto* parent = getParentComponent())
            parent->removeChildComponent(this);
    }

    // The native view's window, 0 without a display.
    unsigned long nativeView() const { return native_ ? native_->getHostWindowID() : 0; }
    void cancelNotification() { qelem_unset(notify_); }
    void notifyScreenRect() { tell_box(owner_->box, "boxscreenrectchanged", view_); }

    void resized() override
    {
        // The host window fills the component, so its bounds are local and start at 0, 0.
        if (native_)
            native_->setBounds(getLocalBounds());
    }
    void visibilityChanged() override
    {
        if (native_)
            native_->setVisible(isVisible());
    }

    // These handlers all go through pass, which sends the event to the same handler of the box
    // component.
    void mouseMove(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseMove); }
    void mouseEnter(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseEnter); }
    void mouseExit(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseExit); }
    void mouseDown(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseDown); }
    void mouseDrag(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseDrag); }
    void mouseUp(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseUp); }
    void mouseDoubleClick(const juce::MouseEvent& e) override { pass(e, &juce::Component::mouseDoubleClick); }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized(bool, bool) override
    {
        // The owner's pointer is set only after the constructor returns, so a movement heard
        // during construction is not reported.
        if (owner_->component)
            notifyScreenRect();
    }
    // Reported later through the qelem, so several peer changes before it runs give a single call.
    void componentPeerChanged() override { qelem_set(notify_); }
    void componentVisibilityChanged() override
    {
        // The watched component may be gone already, and that counts as hidden. isShowing also
        // takes the parents into account, so hiding an enclosing component is reported too.
        juce::Component* watched = getComponent();
        tell_box(owner_->box, watched && watched->isShowing() ? "patcherview_vis" : "patcherview_invis", view_);
    }

private:
    // A mouse event that the box component itself produced is not passed back to it.
    void pass(const juce::MouseEvent& e, void (juce::Component::*handler)(const juce::MouseEvent&))
    {
        // Null once the box component has been deleted; the event is then dropped.
        juce::Component* target = boxComponent_.getComponent();
        if (!target || e.originalComponent == target)
            return;
        (target->*handler)(e.getEventRelativeTo(target));
    }

    // Not owned: the jglbox deletes this component, never the other way round.
    t_jglbox* owner_;
    object* view_;
    // A safe pointer, as the box component can be deleted before this one.
    juce::Component::SafePointer<juce::Component> boxComponent_;
    std::unique_ptr<juce::XEmbedComponent> native_;
    t_qelem* notify_;
};

void screenrect_qfn(void* x)
{
    static_cast<GLBoxComponent*>(x)->notifyScreenRect();
}

void forget_component(t_jglbox* x)
{
    if (!x->component)
        return;
    // Any queued report is cancelled before the component it points to is deleted.
    x->component->cancelNotification();
    // The box view does not own what it contains: the component goes here.
    delete x->component;
    // Cleared so that a second call, as when the view goes and the jglbox is freed after it, does
    // nothing.
    x->component = nullptr;
}

void* jglbox_new(object* box)
{
    if (!box)
        return nullptr;
    auto* x = static_cast<t_jglbox*>(object_alloc(s_jglbox_class));
    if (!x)
        return nullptr;
    x->box = box;
    x->component = nullptr;
    // Attached as a client of the box; jglbox_free must undo it.
    object_attach_byptr(x, box);
    return x;
}

void jglbox_free(t_jglbox* x)
{
    // The component goes first, because its callbacks still read the box through its owner.
    forget_component(x);
    if (x->box)
        object_detach_byptr(x, x->box);
}

// Being attached to the box brings its notifications here; none of them matters, so the answer is
// 0.
t_kiv_err jglbox_notify(t_jglbox*, symbol*, symbol*, void*, void*)
{
    return 0;
}

juce::Component* asked_component(object* view, const char* selector, object* box = nullptr)
{
    // The view answers by writing through a pointer; out starts null, so a view that writes
    // nothing gives no component.
    void* out = nullptr;
    if (box)
        object_method(view, gensym(selector), box, &out);
    else
        object_method(view, gensym(selector), &out);
    return static_cast<juce::Component*>(out);
}

// Asks the view for its own component and the box's, then builds the watcher between them. A
// missing box component is accepted: mouse events are then dropped.
void jglbox_newpatcherview(t_jglbox* x, object* view)
{
    if (!view)
        return;
    juce::Component* viewComponent = asked_component(view, "getcomponent");
    // Nothing to watch: no component.
    if (!viewComponent)
        return;
    juce::Component* boxComponent = asked_component(view, "boxcomponent", x->box);
    // There is one component per jglbox, so a leftover from an earlier view is reported and
    // deleted before its pointer is overwritten.
    if (x->component) {
        object_error(&x->ob, "ERROR GLBoxComponent should be NULL");
        forget_component(x);
    }
    x->component = new GLBoxComponent(x, view, viewComponent, boxComponent);
    x->component->setVisible(false);
    object_method(view, gensym("setcontainedcomponentnotransform"), x->box, static_cast<juce::Component*>(x->component));
    // Hidden again in case being placed in the view made it visible; showing it is left to
    // setvisible.
    x->component->setVisible(false);
}

// The view argument is not looked at, as at most one component exists.
void jglbox_freepatcherview(t_jglbox* x, object*)
{
    forget_component(x);
}

void jglbox_patcherview_notify_locked(t_jglbox*, object*) {}

void jglbox_nativewindow(t_jglbox* x, void** out)
{
    // Without a component the caller's value stays as it was; with one but no display it becomes
    // 0.
    if (x->component && out)
        *out = reinterpret_cast<void*>(x->component->nativeView());
}

void jglbox_setvisible(t_jglbox* x, t_atom_long visible)
{
    if (x->component)
        x->component->setVisible(visible != 0);
}

void jglbox_setrect(t_jglbox* x, const t_rect* r)
{
    // Position and size are rounded separately: 10.4, 20.6, 100.2, 50.7 becomes 10, 21, 100, 51.
    if (x->component && r)
        x->component->setBounds(juce::Rectangle<double>(r->x, r->y, r->width, r->height).toNearestInt());
}

}  // namespace

// The result is null while no view is attached, and it must not be kept past the view's end, when
// the component is deleted.
juce::Component* jglbox_component(object* jglbox)
{
    return jglbox ? reinterpret_cast<t_jglbox*>(jglbox)->component : nullptr;
}

void jglbox_initclass()
{
    // Once per kernel run: a kernel started again has no classes.
    if (s_jglbox_class && class_getifloaded(gensym("nobox"), gensym("jglbox")) == s_jglbox_class)
        return;
    kivclass* c = class_new("jglbox", as_method(&jglbox_new), as_method(&jglbox_free), sizeof(t_jglbox), nullptr,
                            atomtype_cant, 0);
    // Tells the class where in the struct the obex pointer lies, so the offset has to follow the
    // field.
    class_obexoffset_set(c, offsetof(t_jglbox, obex));
    class_addmethod(c, as_method(&jglbox_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, as_method(&jglbox_newpatcherview), "newpatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jglbox_freepatcherview), "freepatcherview", atomtype_cant, 0);
    class_addmethod(c, as_method(&jglbox_patcherview_notify_locked), "patcherview_notify_locked", atomtype_cant, 0);
    class_addmethod(c, as_method(&jglbox_nativewindow), "nativewindow", atomtype_cant, 0);
    class_addmethod(c, as_method(&jglbox_setvisible), "setvisible", atomtype_cant, 0);
    class_addmethod(c, as_method(&jglbox_setrect), "setrect", atomtype_cant, 0);
    // The name space and name must match the check above, or each call would make the class again.
    class_register(gensym("nobox"), c);
    s_jglbox_class = c;
}

}  // namespace kiv::app
