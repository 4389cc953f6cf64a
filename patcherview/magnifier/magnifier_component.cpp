/*
 * Shows an enlarged view of the patcher under the mouse, or under the window itself, in a round
 * floating window. Mouse events and toggle lead to updateWithScreenPosition, which finds the
 * component at a screen point, accepts or refuses its patcher, has createPatcherview make a second
 * view of it and centres that view on the point. views[0] is the magnified view, not owned;
 * views[1] is the magnifier's own, freed in forgetViews. Both are also set as attributes of the
 * magnifier object, whose notifications come back through synchronizeAttr and viewFreed.
 */
#include "magnifier/magnifier_component.h"

#include <cmath>

#include "component/patcher_component.h"
#include "component/patcher_viewport.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jpopupmenu.h"
#include "kiv/juce_bridges.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// The magnifier's last position, kept while it is hidden.
juce::Point<double> s_magnifier_lastrect{0, 0};

juce::Colour theme_colour(const char* name, juce::Colour fallback)
{
    juce::Colour c = fallback;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

const char* tr(const char* text)
{
    symbol* s = gensym_tr(text);
    return s ? s->name : text;
}

void set_object_attr(object* x, const char* name, object* value)
{
    atom a;
    atom_setobj(&a, value);
    object_attr_setvalueof(x, gensym(name), 1, &a);
}

}  // namespace

ClippedToPathComponent::ClippedToPathComponent()
{
    setComponentEffect(this);
}

ClippedToPathComponent::~ClippedToPathComponent()
{
    // The effect pointer refers to this object's own filter base, which is destroyed before the
    // Component base, so it is taken back first.
    setComponentEffect(nullptr);
}

void ClippedToPathComponent::setClipPath(const juce::Path& p)
{
    path_ = p;
    repaint();
}

void ClippedToPathComponent::setContent(juce::Component* c)
{
    // The content is not owned and content_ is a bare pointer: the caller must set another
    // content, or null, before the old one is freed.
    if (content_)
        removeChildComponent(content_);
    content_ = c;
    if (content_) {
        addAndMakeVisible(content_);
        content_->setBounds(getLocalBounds());
    }
}

bool ClippedToPathComponent::hitTest(int x, int y)
{
    return path_.contains(static_cast<float>(x), static_cast<float>(y));
}

void ClippedToPathComponent::resized()
{
    if (content_)
        content_->setBounds(getLocalBounds());
}

void ClippedToPathComponent::applyEffect(juce::Image& image, juce::Graphics& g, float scale, float alpha)
{
    g.saveState();
    g.reduceClipRegion(path_);
    g.setOpacity(alpha);
    g.drawImage(image, juce::Rectangle<float>(0, 0, image.getWidth() / scale, image.getHeight() / scale));
    g.restoreState();
}

void SettingsButtonComponent::mouseDown(const juce::MouseEvent&)
{
    if (listener)
        listener->settingsButtonClicked();
}

void SettingsButtonComponent::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    juce::Path arrow;
    arrow.addTriangle(0.2f * w, 0.3f * h, 0.8f * w, 0.3f * h, 0.5f * w, 0.7f * h);
    g.setColour(theme_colour("toolbar_enabled_off", juce::Colours::darkgrey));
    g.fillPath(arrow);
}

PatcherMagnifierComponent::PatcherMagnifierComponent(object* owner) : magnifier(owner)
{
    for (const char* name : {"presentation", "locked", "selectedboxes", "selectedlines"})
        watchedAttributes.add(gensym(name));
    addAndMakeVisible(content);
    addAndMakeVisible(settingsButton);
    setAlwaysOnTop(true);
    setOpaque(false);
    setBounds(100, 100, 200, 200);
}

PatcherMagnifierComponent::~PatcherMagnifierComponent()
{
    // On a shown window toggle() also stores the position and removes the global mouse listener;
    // the desktop would otherwise keep a pointer to a deleted component.
    if (isOnDesktop())
        toggle();
    releaseTarget();
}

PatcherComponent* PatcherMagnifierComponent::getTarget() const
{
    return dynamic_cast<PatcherComponent*>(target.getComponent());
}

void PatcherMagnifierComponent::toggle()
{
    if (!isOnDesktop()) {
        setVisible(true);
        if (s_magnifier_lastrect.x != 0 && s_magnifier_lastrect.y != 0) {
            setTopLeftPosition(static_cast<int>(s_magnifier_lastrect.x), static_cast<int>(s_magnifier_lastrect.y));
        } else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) {
            const auto area = display->userArea;
            // With no position kept yet the window is centred: in a user area of 1440 by 900 at
            // the origin, a 200 by 200 window starts at 620, 350.
            setTopLeftPosition(area.getX() + area.getWidth() / 2 - getWidth() / 2,
                               area.getY() + area.getHeight() / 2 - getHeight() / 2);
        }
        addToDesktop(juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIsTemporary);
        // The mouse mostly moves over other windows, so the handlers must also get the events of
        // foreign components.
        juce::Desktop::getInstance().addGlobalMouseListener(this);
        if (mode == underMagnifier)
            updateWithScreenPosition(centreOnScreen());
        else
            updateWithScreenPosition(juce::Desktop::getMousePosition());
        return;
    }
    const auto at = getScreenBounds().getTopLeft();
    s_magnifier_lastrect = {static_cast<double>(at.x), static_cast<double>(at.y)};
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    removeFromDesktop();
    setVisible(false);
    releaseTarget();
}

bool PatcherMagnifierComponent::followsMouse(const juce::MouseEvent& e) const
{
    if (mode == underCursor)
        return true;
    if (mode != underCursorWithOption)
        return false;
    return e.mods.isAltDown() || kiv::toolkit::current_modifier_flags().isAltDown();
}

void PatcherMagnifierComponent::mouseMove(const juce::MouseEvent& e)
{
    if (followsMouse(e))
        updateWithScreenPosition(e.getScreenPosition());
}

void PatcherMagnifierComponent::mouseDown(const juce::MouseEvent& e)
{
    // The event may belong to another component, so its point is first turned into this window's
    // coordinates. The outcome stays in pressedElsewhere for the drag that follows.
    const auto p = e.getEventRelativeTo(this).position;
    if (e.eventComponent == this && (discPath.contains(p) || gripPath.contains(p))) {
        pressedElsewhere = false;
        dragStartPosition = getScreenBounds().getTopLeft();
    } else {
        pressedElsewhere = true;
    }
}

void PatcherMagnifierComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (menuShowing || pressedElsewhere)
        return;
    if (e.eventComponent == this) {
        setTopLeftPosition(dragStartPosition + e.getOffsetFromDragStart());
        if (mode == underMagnifier)
            updateWithScreenPosition(centreOnScreen());
    } else if (followsMouse(e)) {
        updateWithScreenPosition(e.getScreenPosition());
    }
}

juce::Component* PatcherMagnifierComponent::findComponentAt(juce::Point<int> screen) const
{
    auto& desktop = juce::Desktop::getInstance();
    // Front to back: a window brought to the front moves to the end of the desktop's list.
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component* c = desktop.getComponent(i);
        if (!c || c == this || c == &content || !c->isVisible())
            continue;
        const auto local = c->getLocalPoint(nullptr, screen);
        // The frontmost window that contains the point decides, even if it holds no patcher, so a
        // patcher covered by another window is not magnified.
        if (c->contains(local))
            return c->getComponentAt(local);
    }
    return nullptr;
}

void PatcherMagnifierComponent::updateWithScreenPosition(juce::Point<int> screen)
{
    juce::Component* hit = findComponentAt(screen);
    if (!hit)
        return;
    bool isNew = false;
    if (hit != target.getComponent()) {
        PatcherComponent* p = nullptr;
        // There is no break: the last match up the chain wins, so a point inside an embedded
        // patcher magnifies the outermost PatcherComponent around it.
        for (juce::Component* c = hit; c; c = c->getParentComponent())
            if (auto* pc = dynamic_cast<PatcherComponent*>(c))
                p = pc;
        if (p != target.getComponent()) {
            // This and the refusals below return without releasing anything, so the last accepted
            // patcher stays in the magnifier.
            if (!p)
                return;
            auto* view = reinterpret_cast<object*>(p->getPatcherView());
            if (!view || view == views[1])
                return;
            // A view with an owner is accepted only if the owner has the method and writes a
            // non-zero value through the pointer; a view without an owner skips this question.
            if (object* owner = p->getPatcherView()->owner) {
                method allow = zgetfn(owner, gensym("allowmagnifier"));
                t_atom_long allowed = 0;
                if (!allow)
                    return;
                object_method(owner, gensym("allowmagnifier"), &allowed);
                if (!allowed)
                    return;
            }
            symbol* toolbar = object_attr_getsym(view, gensym("toolbarid"));
            if (!toolbar || toolbar == gensym(""))
                return;
            // Set before createPatcherview, which reads it through getTarget().
            target = p;
            isNew = true;
            createPatcherview();
        }
    }
    if (!getTarget())
        return;
    centerMagnifierOnPosition(screen);
    // The watched values are copied once from the target to the new view; later changes arrive as
    // notifications.
    if (isNew)
        for (symbol* name : watchedAttributes)
            synchronizeAttr(name, true);
}

void PatcherMagnifierComponent::forgetViews()
{
    // The order matters. Clearing the attributes detaches the magnifier, so freeing the own view
    // does not call back into viewFreed; the component leaves content before its view is freed,
    // and views[1] is already null should anything re-enter.
    set_object_attr(magnifier, "patcherview", nullptr);
    set_object_attr(magnifier, "floatingpatcherview", nullptr);
    if (object* own = views[1]) {
        content.setContent(nullptr);
        views[1] = nullptr;
        object_free(own);
    }
    views[0] = views[1] = nullptr;
}

void PatcherMagnifierComponent::releaseTarget()
{
    forgetViews();
    target = nullptr;
    repaint();
}

void PatcherMagnifierComponent::viewFreed(object* view)
{
    // The own view going on its own is only forgotten.
    if (view == views[1]) {
        // With views[1] null, the forgetViews call inside releaseTarget finds nothing to free,
        // which prevents a second free of this view. When the magnified view goes instead, the own
        // one is freed there.
        content.setContent(nullptr);
        views[1] = nullptr;
    }
    releaseTarget();
}

void PatcherMagnifierComponent::createPatcherview()
{
    forgetViews();
    PatcherComponent* t = getTarget();
    if (!t)
        return;
    atom args[2];
    atom_setobj(args, t->getPatcher());
    atom_setsym(args + 1, gensym(""));
    auto* own = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, args));
    views[1] = own;
    views[0] = reinterpret_cast<object*>(t->getPatcherView());
    if (own) {
        if (auto* pc = patcher_component_of(own)) {
            if (auto* viewport = pc->getViewport())
                viewport->stopConstraining();
            object_attr_setlong(own, gensym("enablehscroll"), 0);
            object_attr_setlong(own, gensym("enablevscroll"), 0);
            content.setContent(pc);
            pc->getCanvas().setWantsKeyboardFocus(false);
        }
        patcherview_set_visible(own, 1);
    }
    // Done last, since attaching lets notifications in and synchronizeAttr needs both views.
    set_object_attr(magnifier, "patcherview", views[0]);
    set_object_attr(magnifier, "floatingpatcherview", views[1]);
}

void PatcherMagnifierComponent::centerMagnifierOnPosition(juce::Point<int> screen)
{
    if (!getTarget() || !views[0] || !views[1])
        return;
    const int mw = getWidth(), mh = getHeight();
    t_rect r{};
    patcherview_get_rect(views[0], &r);
    atom span[4];
    // The span is the magnified view's size with half a window of margin on each side, so that its
    // corners can be centred too: 800 by 600 with a 200 by 200 window gives -100, -100, 1000, 800.
    atom_setfloat(span, -mw / 2.0);
    atom_setfloat(span + 1, -mh / 2.0);
    atom_setfloat(span + 2, r.width + mw);
    atom_setfloat(span + 3, r.height + mh);
    object_attr_setvalueof(views[1], gensym("minimumviewspan"), 4, span);
    double cx = 0, cy = 0;
    object_method(views[0], gensym("screentocanvas"), reinterpret_cast<void*>(static_cast<t_atom_long>(screen.x)),
                  reinterpret_cast<void*>(static_cast<t_atom_long>(screen.y)), &cx, &cy);
    // The area is half the window's width and height, which is where the enlargement comes from.
    // For a 200 by 200 window and a canvas point of 300, 250 it is 250, 200, 100, 100.
    const int hw = mw / 2, hh = mh / 2;
    atom area[4];
    atom_setfloat(area, cx - hw / 2.0);
    atom_setfloat(area + 1, cy - hh / 2.0);
    atom_setfloat(area + 2, hw);
    atom_setfloat(area + 3, hh);
    object_attr_setvalueof(views[1], gensym("visiblecanvasrect"), 4, area);
    repaint();
}

void PatcherMagnifierComponent::synchronizeAttr(symbol* name, bool fromTarget)
{
    static bool s_inside_synchronize = false;
    if (!watchedAttributes.contains(name) || !views[0] || !views[1] || s_inside_synchronize)
        return;
    object* source = fromTarget ? views[0] : views[1];
    object* destination = fromTarget ? views[1] : views[0];
    // Setting the destination can make it report the change, which would come back here in the
    // other direction; the flag stops that loop.
    s_inside_synchronize = true;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(source, name, &ac, &av) == 0)
        object_attr_setvalueof(destination, name, ac, av);
    sysmem_freeptr(av);
    s_inside_synchronize = false;
}

void PatcherMagnifierComponent::settingsButtonClicked()
{
    if (menuShowing)
        return;
    menuShowing = true;
    const auto below = settingsButton.getScreenBounds();
    int answer = 0;
    if (s_settingsMenu) {
        answer = s_settingsMenu(mode, below);
    } else {
        t_jpopupmenu* menu = jpopupmenu_create();
        jpopupmenu_setstandardstyle(menu, 1, 0, 0);
        const char* items[] = {"Magnify Under Cursor", "Magnify Under Cursor (Option Down)", "Magnify Under Magnifier"};
        // Item numbers 1 to 3 are the Mode values, so the answer can become the mode as it is; an
        // answer of 0 leaves the mode unchanged.
        for (int i = 0; i < 3; ++i)
            jpopupmenu_additem(menu, i + 1, tr(items[i]), nullptr, mode == i + 1, 0, nullptr);
        answer = jpopupmenu_popup_belowrect(
            menu, 0, t_rect{double(below.getX()), double(below.getY()), double(below.getWidth()), double(below.getHeight())});
        jpopupmenu_destroy(menu);
    }
    if (answer > 0 && answer != mode) {
        mode = answer;
        updateWithScreenPosition(mode == underMagnifier ? centreOnScreen() : juce::Desktop::getMousePosition());
    }
    menuShowing = false;
}

void PatcherMagnifierComponent::resized()
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    content.setBounds(getLocalBounds());
    discPath.clear();
    discPath.addEllipse(5, 5, w - 10, h - 10);
    content.setClipPath(discPath);
    gripPath.clear();
    // The arc runs from three to six o'clock; the line to the lower right and the closing line
    // make the corner piece outside the disc by which the window is dragged.
    gripPath.addCentredArc(w / 2, h / 2, (w - 10) / 2, (h - 10) / 2, 0, juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::pi, true);
    gripPath.lineTo(w - 5, h - 5);
    gripPath.closeSubPath();
    const double half = getWidth() / 2.0, halfH = getHeight() / 2.0;
    // d is the gap between the window's corner and the inscribed circle, and g the side of the
    // square with that diagonal. For 200 by 200, d is about 41.4 and g is 29, so the button lies
    // at 171, 171 with sides of 14.
    const double d = std::sqrt(half * half + halfH * halfH) - half;
    const int g = static_cast<int>(std::lround(std::sqrt(d * d / 2)));
    settingsButton.setBounds(getWidth() - g, getHeight() - g, g / 2, g / 2);
}

void PatcherMagnifierComponent::paint(juce::Graphics& g)
{
    const auto colour = theme_colour("formatpalette_background", juce::Colours::lightgrey);
    g.setColour(colour);
    g.strokePath(discPath, juce::PathStrokeType(strokeWidth));
    g.fillPath(gripPath);
    g.strokePath(gripPath, juce::PathStrokeType(strokeWidth));
    if (!getTarget()) {
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.fillPath(discPath);
    }
}

}  // namespace kiv::patcherview
