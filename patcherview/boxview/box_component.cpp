// The box view's life, geometry, image buffering, selection hooks and lock-state updates.
#include "boxview/box_component.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxlayer.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

const juce::Identifier BoxComponent::PROP_BOXCOMPONENT("BoxComponent");

// Null for a null pointer as well as for a component of another kind.
BoxComponent* as_box_component(juce::Component* component)
{
    return dynamic_cast<BoxComponent*>(component);
}

// Reads the box's attributes once, at creation, and sets up the text field only if the box has
// one; the other methods therefore check textfieldComponent for null.
BoxComponent::BoxComponent(PatcherComponent* pc, object* b)
    : SelectableComponent(pc->getZoomController()), DragRecipient(this), patcherComponent(pc), box(b)
{
    static symbol* const s_opaque = gensym("opaque");
    static symbol* const s_useimagebuffer = gensym("useimagebuffer");
    static symbol* const s_editwhenunlocked = gensym("editwhenunlocked");
    if (object_attr_getlong(box, s_opaque))
        setOpaque(true);
    if (object_attr_getlong(box, s_useimagebuffer)) {
        wantsImageBuffer = true;
        // The component has no size yet, so resized decides again once the real bounds are known.
        applyImageBuffer();
    }
    setViewportIgnoreDragFlag(true);
    getProperties().set(PatcherComponent::PROP_SELECTED, false);
    getProperties().set(PROP_BOXCOMPONENT, true);
    if (object* tf = jbox_get_textfield(box)) {
        textfieldComponent = std::make_unique<TextfieldComponent>(this);
        textfieldComponent->editThroughController = object_attr_getlong(tf, s_editwhenunlocked) != 0;
        addAndMakeVisible(textfieldComponent.get());
        textfieldComponent->updateComponentBounds();
    }
    // Comes last because it also updates the text field, which must exist by then. A patcher
    // component without a view counts as unlocked.
    notify_locked(patcherComponent->getPatcherView() && patcherComponent->getPatcherView()->locked);
}

BoxComponent::~BoxComponent()
{
    // No text is entered into a box or a patcher that is going.
    if (isEditing() && !boxBeingFreed && !patcher_is_going(box))
        endEdit();
    // The editor may hand the focus away as it goes: the box hears nothing more.
    sentFocusGained = false;
    // Destroyed by hand, while the other members are still alive, because its end can call back
    // into this component.
    textfieldComponent.reset();
    invalidateFrame();
    if (layers)
        object_free(layers);
    layers = nullptr;
    if (selectionPath)
        jgraphics_path_destroy(selectionPath);
    selectionPath = nullptr;
    static symbol* const s_freepatcherview = gensym("freepatcherview");
    // The box is told only if there is a view to name, and before the patcher component is told
    // that this component is going.
    if (t_patcherview* view = getView())
        call_with_view(box, view, s_freepatcherview);
    patcherComponent->notifyBoxComponentIsAboutToDie(this, box);
}

t_patcherview* BoxComponent::getView() const
{
    return patcherComponent->getPatcherView();
}

symbol* BoxComponent::getType() const
{
    return gensym("box");
}

// While its text is being edited, a box can be selected only if it displays a patcher view.
bool BoxComponent::canSelect() const
{
    return doesDisplayPatcherView() || !isEditing();
}

// With auto lock, an unselected box behaves as if locked, so losing the selection while holding
// the keyboard focus counts as gaining focus for the box. Selecting it again sends the opposite
// message, but only if the first one was sent.
void BoxComponent::selectionStatusChanged(bool selected)
{
    object* view = reinterpret_cast<object*>(getView());
    if (selected) {
        if (sentFocusGained)
            object_method(box, gensym("focuslost"), view);
        return;
    }
    if (auto_lock_unselected(patcherComponent, this) && hasKeyboardFocus(false)) {
        sentFocusGained = true;
        object_method(box, gensym("focusgained"), view);
    }
}

void BoxComponent::itemDropped(const SourceDetails& details)
{
    setRecipientComponent(this);
    DragRecipient::itemDropped(details);
}

object* BoxComponent::getDragReceiver()
{
    return box;
}

void* BoxComponent::getDragReference()
{
    return getView();
}

// A box in presentation gets its rectangle for this view, others their patching rectangle. The
// zeroed start value is what callers see if neither call fills it in.
t_rect BoxComponent::boxRect() const
{
    static symbol* const s_presentation = gensym("presentation");
    static symbol* const s_patching_rect = gensym("patching_rect");
    t_rect r{};
    if (object_attr_getlong(box, s_presentation))
        jbox_get_rect_for_view(box, reinterpret_cast<object*>(getView()), &r);
    else
        object_attr_getdouble_array(box, s_patching_rect, 4, &r.x);
    return r;
}

// The component is larger than the box by kMargin on each side, hence one margin off the position
// and two on the size.
void BoxComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    const t_rect r = boxRect();
    x = r.x - kMargin;
    y = r.y - kMargin;
    width = r.width + 2 * kMargin;
    height = r.height + 2 * kMargin;
}

int BoxComponent::getMarginForScreen() const
{
    // Rounds to the nearest pixel: a scaled margin of 7.4 gives 7 and one of 7.5 gives 8.
    return static_cast<int>(std::floor(zoomController->zoom * kMargin + 0.5));
}

// Combines the stored wish with the current zoom and size, so it must run again when one of them
// changes. Both sides must be strictly below the limit, so a limit of 0 turns buffering off for
// all boxes.
void BoxComponent::applyImageBuffer()
{
    const bool on = wantsImageBuffer && zoomController->zoom <= kMaxBufferedZoom &&
                    getWidth() < s_maxBufferToImageSize && getHeight() < s_maxBufferToImageSize;
    // The qualified call reaches JUCE's own setter; the one in this class would overwrite the wish
    // and come back here.
    juce::Component::setBufferedToImage(on);
}

// Records the wish only; a box that is too large or zoomed too far stays unbuffered until
// applyImageBuffer finds that it fits.
void BoxComponent::setBufferedToImage(bool on)
{
    if (on == wantsImageBuffer)
        return;
    wantsImageBuffer = on;
    applyImageBuffer();
}

void BoxComponent::resized()
{
    applyImageBuffer();
    invalidateFrame();
    if (textfieldComponent)
        textfieldComponent->updateComponentBounds();
    // JUCE calls moved only when the position changes, but attachments must also follow a change
    // of size.
    moved();
}

void BoxComponent::moved()
{
    placeAttachments();
}

void BoxComponent::repaintCanvasInset(double inset)
{
    // The inset is in canvas units and is scaled, while the margin is already in pixels: at zoom 2
    // an inset of 3 leaves out 6 pixels plus the margin on each edge.
    const int b = static_cast<int>(zoomController->zoom * inset) + getMarginForScreen();
    repaint(b, b, getWidth() - 2 * b, getHeight() - 2 * b);
}

// An unlocked box always accepts the keyboard focus; a locked one does so only if the box can be
// highlighted.
void BoxComponent::notify_canhilite(bool locked)
{
    const bool wants = !locked || jbox_get_canhilite(box);
    setWantsKeyboardFocus(wants);
    setMouseClickGrabsKeyboardFocus(wants);
}

void BoxComponent::applyFocusWish()
{
    t_patcherview* view = getView();
    notify_canhilite(view && view->locked);
}

// Brings the focus, the box object, the contained component and the text field in line with the
// lock state. The early return applies to boxes without a text field, so steps meant for every box
// belong above it.
void BoxComponent::notify_locked(bool locked)
{
    notify_canhilite(locked);
    invalidateFrame();
    static symbol* const s_notify_locked = gensym("patcherview_notify_locked");
    call_with_view(box, getView(), s_notify_locked);
    // The contained component gets the mouse only while locked; when unlocked, clicks go to the
    // box view itself. The two flags cover the component and its children separately.
    if (juce::Component* c = containedComponent.get())
        c->setInterceptsMouseClicks(locked && containedAllowsClicks, locked && containedAllowsClicksOnChildren);
    if (!textfieldComponent)
        return;
    // Locking ends an edit in progress before the mouse handling is worked out again.
    if (locked && textfieldComponent->isEditing())
        textfieldComponent->endEdit();
    textfieldComponent->updateMouseInterception();
}

void BoxComponent::notify_presentation_rect()
{
    invalidateFrame();
    updateComponentBounds();
}

void BoxComponent::notify_presentation()
{
    object* view = reinterpret_cast<object*>(getView());
    static symbol* const s_notify_presentation = gensym("patcherview_notify_presentation");
    call_with_view(box, getView(), s_notify_presentation);
    // Visibility is asked for per view, since the answer can depend on which view shows the box.
    setVisible(!jbox_hiddenforview(reinterpret_cast<t_jbox*>(box), view));
    setAlpha(1.0f);
    invalidateFrame();
    repaint();
}

// Looks the method up first, so boxes without it are skipped quietly. The result says whether the
// method exists, not what it returned.
bool call_with_view(object* box, t_patcherview* view, symbol* name)
{
    method m = box ? zgetfn(box, name) : nullptr;
    if (m)
        m(box, view);
    return m != nullptr;
}

// Without a box component the answer is the view's setting alone. With one, a box that ignores
// clicks is exempt, and so is an object whose "noautolockunselected" method returns nonzero.
bool auto_lock_unselected(PatcherComponent* pc, BoxComponent* boxComponent)
{
    t_patcherview* view = pc ? pc->getPatcherView() : nullptr;
    const bool on = view && view->autolockunselected;
    if (!boxComponent || !on)
        return on;
    object* b = boxComponent->getObject();
    if (jbox_get_ignoreclick(b))
        return false;
    object* o = jbox_get_object(b);
    // The method is looked up before it is called, so an object that lacks it counts as not
    // exempt.
    return !(o && zgetfn(o, gensym("noautolockunselected")) && object_method(o, gensym("noautolockunselected")));
}

}  // namespace kiv::patcherview

// The limit is shared by all box views. Those that already exist take it up the next time
// applyImageBuffer runs, for example when they are resized.
void kiv_set_maxbuffertoimagesize(object*, t_atom_long pixels)
{
    // Kept within an int: a larger limit is no limit, a negative one the same as 0.
    const t_atom_long limit = std::clamp<t_atom_long>(pixels, 0, std::numeric_limits<int>::max());
    kiv::patcherview::BoxComponent::s_maxBufferToImageSize = static_cast<int>(limit);
}
