// Mouse on a box view: the editor decides first (mouse_boxes.cpp); what belongs to the box goes
// to its object as "mousedown", "mousedrag" ... with the view, a box-relative canvas point and
// the kernel's modifier bits, or to a multitouch object as "mt_..." with a pointer event.
#include <algorithm>

#include "boxview/box_component.h"
#include "classes/method_call.h"
#include "component/mouse_modifiers.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jhittest.h"
#include "kiv/jpointerevent.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

using MouseMethod = t_atom_long (*)(object*, t_patcherview*, t_pt, t_atom_long);
using WheelMethod = void (*)(object*, t_patcherview*, t_pt, t_atom_long, double, double);
using PointerMethod = void (*)(object*, t_patcherview*, t_pointerevent*);
using DirectWheelMethod = void (*)(object*, t_patcherview*, const juce::MouseEvent*, const juce::MouseWheelDetails*);

// Routes JUCE mouse events on a box view to the editor and, when it lets them through, to the
// box's object. Most handlers ask the PatcherComponent first and then call sendMouseMessage, which
// filters by input source, converts the point and picks the plain or the multitouch method. A
// press can instead go to a child of the contained component; unlockedTarget then receives the
// drags and the release. activeSources ties drags and releases to the press that began them. Calls
// into the editor or the object may delete the box view, so handlers that continue afterwards
// check a SafePointer.
std::pair<int, int> source_of(const juce::MouseEvent& e)
{
    return {static_cast<int>(e.source.getType()), e.source.getIndex()};
}

// Selectors outside the table, such as "mousedoubleclick", give null, and sendMouseMessage then
// sends the plain message even to a multitouch object.
symbol* multitouch_selector(symbol* s)
{
    static const std::pair<symbol*, symbol*> kMap[] = {
        {gensym("mouseenter"), gensym("mt_mouseenter")}, {gensym("mousemove"), gensym("mt_mousemove")},
        {gensym("mousedown"), gensym("mt_mousedown")},   {gensym("mousedrag"), gensym("mt_mousedrag")},
        {gensym("mouseup"), gensym("mt_mouseup")},       {gensym("mouseleave"), gensym("mt_mouseleave")},
    };
    for (const auto& [plain, mt] : kMap)
        if (plain == s)
            return mt;
    return nullptr;
}

// A box without the method answers 0, which the callers read as "no" for questions such as
// "wantsunlockedinteraction".
t_atom_long call_mouse(object* box, t_patcherview* view, symbol* selector, juce::Point<double> p, t_atom_long mods)
{
    auto fn = kiv::objects::method_as<MouseMethod>(zgetfn(box, selector));
    return fn ? fn(box, view, t_pt{p.x, p.y}, mods) : 0;
}

t_atom_long modifiers_of(const juce::MouseEvent& e)
{
    return kiv_modifiers_from_juce_modifier_keys(full_modifiers(e), 0);
}

}  // namespace

bool BoxComponent::hitTest(int x, int y)
{
    if (!juce::Component::hitTest(x, y) || !patcherComponent)
        return false;
    // JUCE passes a point local to this component; adding its position gives the parent's
    // coordinates, which worldToCanvas expects. No event is at hand here, so Alt is read from the
    // current modifier state.
    const juce::Point<double> p = patcherComponent->worldToCanvas(x + getX(), y + getY());
    const t_atom_long flags = juce::ModifierKeys::currentModifiers.isAltDown() ? 8 : 0;
    t_hittestresult code = HitTestNone;
    t_atom_long index = 0;
    jbox_hittest(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(getView()), flags, &code, &index, p.x, p.y);
    // Where the box reports no part, as it may in the margin, the answer is false and JUCE offers
    // the point to what lies beneath.
    return code != HitTestNone;
}

juce::Point<double> BoxComponent::boxPoint(const juce::MouseEvent& e) const
{
    const juce::MouseEvent c = patcherComponent->relativeToCanvas(e);
    const juce::Point<double> p = patcherComponent->worldToCanvas(c.x, c.y);
    t_rect r{};
    jbox_get_rect_for_view(box, reinterpret_cast<object*>(getView()), &r);
    // An event at canvas (130, 55) on a box at (100, 40) gives (30, 15). Points in the margin left
    // of or above the box come out negative.
    return {p.x - r.x, p.y - r.y};
}

void BoxComponent::beginMouseDown(const juce::MouseEvent& e)
{
    const auto source = source_of(e);
    // A source is listed once, however often its press is reported.
    if (std::find(activeSources.begin(), activeSources.end(), source) == activeSources.end())
        activeSources.push_back(source);
}

t_atom_long BoxComponent::sendMouseMessage(const juce::MouseEvent& e, symbol* selector)
{
    const bool multitouch = class_is_multitouch(object_class(box)) != 0;
    const auto source = source_of(e);
    const bool active = std::find(activeSources.begin(), activeSources.end(), source) != activeSources.end();
    // A box that is not multitouch follows one pressing source at a time. While finger 0 holds it,
    // everything from finger 1 is dropped, its press included; with nobody pressing, moves and
    // enters pass, but a drag or a release without its own press does not.
    if (!multitouch) {
        if (!activeSources.empty() && !active)
            return 0;
        if ((selector == gensym("mousedrag") || selector == gensym("mouseup")) && !active)
            return 0;
    }
    // Listed before the object is called, so the source already counts as pressing while
    // "mousedown" runs.
    if (selector == gensym("mousedown"))
        beginMouseDown(e);
    if (symbol* mt = multitouch ? multitouch_selector(selector) : nullptr) {
        sendMultitouchMouseMessage(e, mt);
        if (mt == gensym("mt_mouseup"))
            std::erase(activeSources, source);
        return 0;
    }
    const juce::Point<double> p = boxPoint(e);
    const t_atom_long mods = modifiers_of(e);
    // The source is removed before the call, because the object may delete this box view while
    // handling the release. For the same reason the point and modifiers are computed first and
    // nothing of the view is used after the call.
    if (selector == gensym("mouseup"))
        std::erase(activeSources, source);
    return call_mouse(box, getView(), selector, p, mods);
}

void BoxComponent::sendMultitouchMouseMessage(const juce::MouseEvent& e, symbol* selector)
{
    auto fn = kiv::objects::method_as<PointerMethod>(zgetfn(box, selector));
    if (!fn)
        return;
    // The event lives on the stack, so the pointer the object receives is valid only during the
    // call.
    t_pointerevent pe{};
    switch (e.source.getType()) {
        case juce::MouseInputSource::InputSourceType::mouse: pe.kind = POINTERKIND_MOUSE; break;
        case juce::MouseInputSource::InputSourceType::touch: pe.kind = POINTERKIND_TOUCH; break;
        default: pe.kind = POINTERKIND_OTHER; break;
    }
    pe.index = e.source.getIndex();
    const juce::Point<double> p = boxPoint(e);
    pe.x = p.x;
    pe.y = p.y;
    pe.modifiers = static_cast<int32_t>(modifiers_of(e));
    pe.pressure = e.pressure;
    pe.orientation = e.orientation;
    pe.rotation = e.rotation;
    pe.tiltx = e.tiltX;
    pe.tilty = e.tiltY;
    fn(box, getView(), &pe);
}

void BoxComponent::sendMouseWheelMessage(const juce::MouseEvent& e, double dx, double dy)
{
    if (auto fn = kiv::objects::method_as<WheelMethod>(zgetfn(box, gensym("mousewheel")))) {
        const juce::Point<double> p = boxPoint(e);
        fn(box, getView(), t_pt{p.x, p.y}, modifiers_of(e), dx, dy);
    }
}

void BoxComponent::mouseEnter(const juce::MouseEvent& e)
{
    showAnnotation();
    if (patcherComponent->mouseEnter(e, this))
        sendMouseMessage(e, gensym("mouseenter"));
}

void BoxComponent::mouseMove(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    if (patcherComponent->mouseMove(e, this))
        sendMouseMessage(e, gensym("mousemove"));
    if (!self || patcherComponent->getLocked())
        return;
    // A hovered frame makes paintFrame show the ports in autolock-unselected mode. Shift counts as
    // hovering anywhere on the box, and a running unlocked interaction suppresses it. The box
    // repaints only when the state changes.
    const bool hover = unlockedTarget ? false
                                      : patcherComponent->nearPart == HitTestFrame || full_modifiers(e).isShiftDown();
    if (hover != frameHover) {
        frameHover = hover;
        repaint();
    }
}

// The clue text is cleared whatever the editor decides; only "mouseleave" depends on its answer.
void BoxComponent::mouseExit(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    clearAnnotation();
    if (patcherComponent->mouseExit(e, this) && self)
        sendMouseMessage(e, gensym("mouseleave"));
    if (self && frameHover) {
        frameHover = false;
        repaint();
    }
}

void BoxComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (patcherComponent->mouseDoubleClick(e, this))
        sendMouseMessage(e, gensym("mousedoubleclick"));
}

void BoxComponent::mouseDown(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    PatcherComponent* pc = patcherComponent;
    const juce::MouseEvent canvas = pc->relativeToCanvas(e);
    const juce::Point<double> cp = pc->worldToCanvas(canvas.x, canvas.y);
    const t_atom_long mods = modifiers_of(e);
    t_hittestresult code = HitTestNone;
    t_atom_long index = 0;
    jbox_hittest(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(getView()), mods, &code, &index, cp.x, cp.y);

    bool boxWantsClick = false;
    const bool locked = pc->getLocked();
    // In an unlocked view the box may claim the press for itself, unless lines are pending or the
    // press is on an inlet or outlet, which stays with the editor. A claim clears the selection
    // and makes this the box in use before the editor hears of the press.
    if (!locked && !pc->gestures().hasPendingLines(*pc) &&
        call_mouse(box, getView(), gensym("wantsunlockedinteraction"), boxPoint(e), mods) != 0 &&
        code != HitTestInlet && code != HitTestOutlet) {
        pc->setSelectedBoxes(std::vector<object*>{});
        pc->setSelectedLines(std::vector<object*>{});
        pc->setCurrentUseBox(this);
        boxWantsClick = true;
    }
    // Checked on both sides of the editor's call: the question to the box or the changed selection
    // may have deleted this view, and so may the editor.
    if (!self || !pc->mouseDown(e, this, code, index, true, boxWantsClick) || !self)
        return;
    // JUCE sends no focusGained to a component that already has the focus, so the box is told by
    // hand.
    if (boxWantsClick && hasKeyboardFocus(true)) {
        handleFocusGained(juce::Component::focusChangedByMouseClick);
        if (!self)
            return;
    }
    // The press goes on by state: a locked view may show the box's context menu and stop, an
    // unlocked text field gets the press and the object hears it as well, and otherwise a
    // contained child may take it entirely.
    if (locked) {
        if (showLockedContextMenu(e) || !self)
            return;
    } else if (textfieldComponent) {
        textfieldComponent->mouseDown(e.getEventRelativeTo(textfieldComponent.get()));
        if (!self)
            return;
    } else if (passPressToContained(e, boxWantsClick)) {
        return;
    }
    savedCursor = getMouseCursor();
    sendMouseMessage(e, gensym("mousedown"));
    if (!self)
        return;
    const auto source = source_of(e);
    // Boxes that want drag deltas need movement that does not stop at the screen edge. This starts
    // only if sendMouseMessage really listed the source, so a press it dropped does not capture
    // the pointer.
    if (jbox_get_mousedragdelta(box) &&
        std::find(activeSources.begin(), activeSources.end(), source) != activeSources.end()) {
        e.source.enableUnboundedMouseMovement(true);
        lastDragPosition = e.getPosition();
    }
}

bool BoxComponent::passPressToContained(const juce::MouseEvent& e, bool focus)
{
    juce::Component* contained = containedComponent.get();
    const juce::ModifierKeys m = full_modifiers(e);
    // Nothing is passed on when the contained component accepts no clicks at all, or with Shift
    // and Command held together.
    if (!contained || !(containedAllowsClicks || containedAllowsClicksOnChildren) ||
        (m.isShiftDown() && m.isCommandDown()))
        return false;
    // Must come before getComponentAt, which skips components that do not intercept clicks.
    // mouseUp switches the interception off again when the interaction ends in an unlocked view.
    contained->setInterceptsMouseClicks(containedAllowsClicks, containedAllowsClicksOnChildren);
    juce::Component* target = getComponentAt(e.getPosition());
    if (!target || target == this)
        return false;
    juce::Component::SafePointer<BoxComponent> self(this);
    // Set before the child is called, so that handlers running during its press already see the
    // interaction. Being a SafePointer, it turns null if the child is deleted.
    unlockedTarget = target;
    if (focus)
        target->toFront(true);
    savedCursor = getMouseCursor();
    target->mouseDown(e.getEventRelativeTo(target));
    // JUCE keeps sending this gesture's events to the box view, so the child's cursor has to be
    // copied to it; savedCursor brings the old one back.
    if (self && unlockedTarget)
        setMouseCursor(unlockedTarget->getMouseCursor());
    return true;
}

bool BoxComponent::showLockedContextMenu(const juce::MouseEvent& e)
{
    if (!patcherComponent->getLocked())
        return false;
    const juce::ModifierKeys m = full_modifiers(e);
    // With the preference set, a popup click with the option key is kept from the box's menu.
    const bool helpInstead = preference_long("helpinlockedpatchers") != 0 && option_down(m);
    return m.isPopupMenu() && !helpInstead &&
           call_mouse(box, getView(), gensym("boxcontextmenu"), boxPoint(e), modifiers_of(e)) != 0;
}

void BoxComponent::mouseDrag(const juce::MouseEvent& e)
{
    // Tiny movements during a click are not drags; JUCE reports true only once the pointer has
    // moved far enough.
    if (!e.mouseWasDraggedSinceMouseDown())
        return;
    // During an unlocked interaction the child gets the drag directly, and neither the editor nor
    // the object hears of it.
    if (auto* target = unlockedTarget.getComponent()) {
        target->mouseDrag(e.getEventRelativeTo(target));
        setMouseCursor(target->getMouseCursor());
        return;
    }
    juce::Component::SafePointer<BoxComponent> self(this);
    if (!patcherComponent->mouseDrag(e, this) || !self)
        return;
    if (!jbox_get_mousedragdelta(box)) {
        sendMouseMessage(e, gensym("mousedrag"));
        return;
    }
    // The step since the last drag event, in component pixels and not canvas units: from (10, 10)
    // to (13, 8) it is (3, -2). It travels in the point argument of "mousedragdelta".
    const juce::Point<int> delta = e.getPosition() - lastDragPosition;
    lastDragPosition = e.getPosition();
    if (delta.isOrigin())
        return;
    if (auto fn = kiv::objects::method_as<MouseMethod>(zgetfn(box, gensym("mousedragdelta"))))
        fn(box, getView(), t_pt{static_cast<double>(delta.x), static_cast<double>(delta.y)}, modifiers_of(e));
}

void BoxComponent::mouseUp(const juce::MouseEvent& e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    PatcherComponent* pc = patcherComponent;
    if (auto* target = unlockedTarget.getComponent()) {
        target->mouseUp(e.getEventRelativeTo(target));
        if (!self)
            return;
        auto keep = kiv::objects::method_as<t_atom_long (*)(object*)>(zgetfn(box, gensym("unlockedinteraction_continuousfocus")));
        // By default the interaction ends with the release. A box that answers nonzero keeps the
        // child as target, and the release then continues below like an ordinary one.
        if (!keep || keep(box) == 0) {
            unlockedTarget = nullptr;
            if (getView())
                object_attr_setchar(getView(), gensym("unlockedinteraction"), 0);
            // All state is reset before the editor hears the release, because that call may delete
            // this view and nothing is touched after it.
            pc->setCurrentUseBox(nullptr);
            if (juce::Component* contained = containedComponent.get(); contained && !pc->getLocked())
                contained->setInterceptsMouseClicks(false, false);
            setMouseCursor(savedCursor);
            pc->mouseUp(e, this);
            return;
        }
    }
    pc->mouseUp(e, this);
    if (!self)
        return;
    const auto source = source_of(e);
    // A source whose press was never sent to the object gets no "mouseup" either, for instance
    // when the editor kept the press.
    if (std::find(activeSources.begin(), activeSources.end(), source) == activeSources.end())
        return;
    if (!jbox_get_mousedragdelta(box)) {
        sendMouseMessage(e, gensym("mouseup"));
        return;
    }
    // Ends the unbounded movement begun in mouseDown and puts the pointer back where it was
    // pressed. The copy is needed because e is const and setScreenPosition is not; it steers the
    // same pointer.
    e.source.enableUnboundedMouseMovement(false);
    juce::MouseInputSource pointer = e.source;
    pointer.setScreenPosition(localPointToGlobal(e.mouseDownPosition));
    // The object hears the release at the press position, matching the restored pointer and not
    // the distance dragged.
    const juce::MouseEvent back = e.withNewPosition(e.mouseDownPosition);
    sendMouseMessage(back, gensym("mouseup"));
}

void BoxComponent::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    PatcherComponent* pc = patcherComponent;
    // When the editor leaves the wheel to the box, "mousewheel" takes it. Otherwise, in an
    // unlocked view without pending lines, a box that wants unlocked interaction may take the raw
    // JUCE event through "mousewheeldirect".
    if (pc->mouseWheelMoveOverBox(e, wheel, this)) {
        if (zgetfn(box, gensym("mousewheel"))) {
            sendMouseWheelMessage(e, wheel.deltaX, wheel.deltaY);
            return;
        }
    } else if (!pc->getLocked() && !pc->gestures().hasPendingLines(*pc) &&
               call_mouse(box, getView(), gensym("wantsunlockedinteraction"), boxPoint(e), modifiers_of(e)) != 0) {
        if (auto fn = kiv::objects::method_as<DirectWheelMethod>(zgetfn(box, gensym("mousewheeldirect")))) {
            fn(box, getView(), &e, &wheel);
            return;
        }
    }
    // Without a taker the default handler passes the wheel on to the parent component.
    juce::Component::mouseWheelMove(e, wheel);
}

bool BoxComponent::help(bool)
{
    return false;
}

}  // namespace kiv::patcherview
