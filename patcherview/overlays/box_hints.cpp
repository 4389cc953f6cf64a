// Tooltips of boxes with a hint: shown only in locked views (or over the content of an
// autolocked box), placed centred under the box inside the parent area.
#include <algorithm>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jhittest.h"
#include "kiv/object.h"
#include "kiv/placed_tooltip.h"
#include "overlays/box_hints.h"
#include "view/patcherview_internal.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

bool has_hint(object* box)
{
    symbol* hint = jbox_get_hint(box);
    return hint && hint->name && hint->name[0];
}

}  // namespace

// Searches the normal boxes before the background ones, and in both layers from the last child,
// which is drawn on top, down to the first.
BoxComponent* hint_box_at(PatcherComponent& pc, juce::Point<int> screen)
{
    if (!pc.getLocked())
        return nullptr;
    for (juce::Component* layer : {&pc.getBoxesLayer(), &pc.getBackgroundBoxesLayer()}) {
        // The point in the layer once: an untransformed child holds it when its bounds do.
        const juce::Point<int> inLayer = layer->getLocalPoint(nullptr, screen);
        for (int i = layer->getNumChildComponents(); --i >= 0;) {
            juce::Component* child = layer->getChildComponent(i);
            const bool under = child->isTransformed()
                                   ? child->getLocalBounds().contains(child->getLocalPoint(nullptr, screen))
                                   : child->getBounds().contains(inLayer);
            if (!under)
                continue;
            auto* bc = as_box_component(child);
            if (!bc)
                continue;
            object* box = bc->getObject();
            // A box without a hint does not block the search, so one underneath can still answer.
            if (!has_hint(box))
                continue;
            // A hidden box gives no hint and leaves the one beneath to give its own.
            static symbol* const s_hidden = gensym("hidden");
            static symbol* const s_presentation = gensym("presentation");
            if (object_attr_getlong(box, s_hidden))
                continue;
            // In presentation, boxes that are not part of it are not on show and are skipped.
            if (pc.getPresentation() && !object_attr_getlong(box, s_presentation))
                continue;
            return bc;
        }
    }
    return nullptr;
}

BoxComponent* tooltip_client_for_hint_object_under_mouse(PatcherComponent& pc)
{
    if (!pc.getLocked())
        return nullptr;
    const juce::Point<float> mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return hint_box_at(pc, mouse.roundToInt());
}

// Centres the tip under the box with a gap of half the tip's height. For a box at (100, 100) of 60
// by 20 and a tip of 40 by 16, that is (110, 128).
juce::Rectangle<int> place_tooltip(juce::Rectangle<int> box, juce::Point<int> tipSize, juce::Rectangle<int> area)
{
    const int tw = tipSize.x, th = tipSize.y;
    int x = box.getX() + box.getWidth() / 2 - tw / 2;
    int y = box.getY() + box.getHeight() + th / 2;
    const int w = std::min(tw, area.getWidth());
    const int h = std::min(th, area.getHeight());
    // The inner maximum keeps the upper limit from falling below the lower one when the tip is
    // larger than the area, which std::clamp requires. In an area 600 high starting at 0, a tip 16
    // high stops at y 584.
    x = std::clamp(x, area.getX(), area.getX() + std::max(area.getWidth() - tw, 0));
    y = std::clamp(y, area.getY(), area.getY() + std::max(area.getHeight() - th, 0));
    return {x, y, w, h};
}

// Answers with this box, with another box under the mouse, or with null for no tip. The tooltip
// methods below all start from this choice.
juce::TooltipClient* BoxComponent::getTooltipClientUnderMouse()
{
    t_patcherview* view = getView();
    // An autolocked box in an unlocked view gives its hint just over its content, so the mouse is
    // converted to canvas coordinates and hit-tested. Over its frame, inlets or outlets there is
    // no tip.
    if (patcherComponent->getAutoLockUnselected(this)) {
        const juce::Point<float> mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        const auto c = patcherComponent->screenToCanvas(mouse.roundToInt().x, mouse.roundToInt().y);
        t_hittestresult hit = HitTestNone;
        jbox_hittest(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(view), 0, &hit, nullptr, c.x, c.y);
        if (hit != HitTestContent)
            return nullptr;
    } else if (!patcherComponent->getLocked()) {
        return nullptr;
    }
    // A disabled or hidden box ends the search here and does not pass the question on to a box
    // beneath it.
    if (object_attr_getlong(box, gensym("hint_disabled")) || object_attr_getlong(box, gensym("hidden")))
        return nullptr;
    const char* hint = jbox_get_hintstring(box);
    if (hint && hint[0])
        return this;
    if (object_classname(box) == gensym("hint"))
        return nullptr;
    // Reached when this box has no hint text. The search needs a locked view, so an autolocked box
    // in an unlocked one gets null here.
    return tooltip_client_for_hint_object_under_mouse(*patcherComponent);
}

juce::String BoxComponent::getTooltip()
{
    juce::TooltipClient* client = getTooltipClientUnderMouse();
    if (!client)
        return {};
    if (client != this)
        return client->getTooltip();
    const char* hint = jbox_get_hintstring(box);
    return kiv::utf8_string(hint ? hint : "");
}

int BoxComponent::getDelayBeforeTipAppears()
{
    juce::TooltipClient* client = getTooltipClientUnderMouse();
    if (!client)
        return 0;
    // The cast holds because a client other than this box comes from the hint search, which
    // returns box components. Another kind of client would break it here and in
    // updateTooltipBounds().
    if (client != this)
        return static_cast<BoxComponent*>(client)->getDelayBeforeTipAppears();
    // The object writes through this pointer, so the type must stay 32 bits wide. A result of 0
    // makes HintTooltipWindow use its default delay.
    t_int32 delay = 0;
    object* o = jbox_get_object(box);
    if (o && zgetfn(o, gensym("gethintdelay")))
        object_method(o, gensym("gethintdelay"), box, &delay);
    return static_cast<int>(delay);
}

void BoxComponent::updateTooltipBounds(const juce::String& tip, juce::Point<int> position,
                                       juce::Rectangle<int> parentArea, juce::Rectangle<int>& bounds)
{
    juce::TooltipClient* client = getTooltipClientUnderMouse();
    if (!client)
        return;
    if (client != this) {
        static_cast<BoxComponent*>(client)->updateTooltipBounds(tip, position, parentArea, bounds);
        return;
    }
    // Takes just the size from the incoming bounds and replaces the position. The mouse position
    // is not used, so the tip stays with the box.
    bounds = place_tooltip(getScreenBounds(), {bounds.getWidth(), bounds.getHeight()}, parentArea);
}

juce::String PatcherComponent::getTooltip()
{
    BoxComponent* client = tooltip_client_for_hint_object_under_mouse(*this);
    return client ? client->getTooltip() : juce::String();
}

int PatcherComponent::getDelayBeforeTipAppears()
{
    auto* client = tooltip_client_for_hint_object_under_mouse(*this);
    return client ? client->getDelayBeforeTipAppears() : 0;
}

void PatcherComponent::updateTooltipBounds(const juce::String& tip, juce::Point<int> position,
                                           juce::Rectangle<int> parentArea, juce::Rectangle<int>& bounds)
{
    if (auto* client = tooltip_client_for_hint_object_under_mouse(*this))
        client->updateTooltipBounds(tip, position, parentArea, bounds);
}

// The null parent makes the tip a desktop window of its own. The default delay is kept separately
// because getTipFor() overwrites the base class's delay.
HintTooltipWindow::HintTooltipWindow(int defaultDelayMs)
    : juce::TooltipWindow(nullptr, defaultDelayMs), defaultDelay(defaultDelayMs)
{
}

juce::String HintTooltipWindow::getTipFor(juce::Component& c)
{
    // The base class asks the component for its text first. The rest of this method settles the
    // delay and remembers who will place the window, starting from no one so that an old client is
    // not reused.
    tip = juce::TooltipWindow::getTipFor(c);
    int delay = 0;
    placing = nullptr;
    // As with the toolkit's own clients, nobody is asked while a mouse button is down.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()) {
        lastDelay = defaultDelay;
        setMillisecondsBeforeTipAppears(lastDelay);
        return tip;
    }
    // The order matters: a client that places its own tips comes first, then a box, then the
    // editor. Other tooltip clients match none of these and keep the base class's placement, while
    // a plain component is answered by its nearest enclosing editor.
    if (dynamic_cast<kiv::toolkit::PlacedTooltipClient*>(&c)) {
        placing = &c;
    } else if (auto* box = dynamic_cast<BoxComponent*>(&c)) {
        delay = box->getDelayBeforeTipAppears();
        placing = box;
    } else if (auto* pc = dynamic_cast<PatcherComponent*>(&c) ? dynamic_cast<PatcherComponent*>(&c)
                          : dynamic_cast<juce::TooltipClient*>(&c) ? nullptr
                                                                  : c.findParentComponentOfClass<PatcherComponent>()) {
        // The canvas and its layers are no tooltip clients: a background box with a hint under
        // them answers through the editor.
        if (tip.isEmpty())
            tip = pc->getTooltip();
        delay = pc->getDelayBeforeTipAppears();
        placing = pc;
    }
    // A delay of 0, whether from a client or from no match, becomes the default. It is set on each
    // call so that one box's long delay does not carry over to the next component.
    lastDelay = delay > 0 ? delay : defaultDelay;
    setMillisecondsBeforeTipAppears(lastDelay);
    return tip;
}

// The base class positions the window by its own rule when it shows a tip. Correcting it on both
// move and resize puts the tip back under its client.
void HintTooltipWindow::moved()
{
    place();
}

void HintTooltipWindow::resized()
{
    place();
}

void HintTooltipWindow::place()
{
    juce::Component* c = placing.getComponent();
    // The component is held weakly and may be gone by now. The flag stops re-entry, because
    // setBounds() below calls moved() and resized() before it returns.
    if (!c || inPlace || tip.isEmpty())
        return;
    juce::Rectangle<int> bounds = getBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(bounds);
    // If no display is found, the window's current bounds serve as the area.
    const juce::Rectangle<int> area = display ? display->userArea : bounds;
    const juce::Point<int> position = juce::Desktop::getMousePosition();
    // The tests follow the same order as in getTipFor(). A client that declines leaves the bounds
    // as they were, and setBounds() then changes nothing.
    if (auto* placed = dynamic_cast<kiv::toolkit::PlacedTooltipClient*>(c))
        placed->updateTooltipBounds(tip, position, area, bounds);
    else if (auto* box = dynamic_cast<BoxComponent*>(c))
        box->updateTooltipBounds(tip, position, area, bounds);
    else if (auto* pc = dynamic_cast<PatcherComponent*>(c))
        pc->updateTooltipBounds(tip, position, area, bounds);
    inPlace = true;
    setBounds(bounds);
    inPlace = false;
}

}  // namespace kiv::patcherview
