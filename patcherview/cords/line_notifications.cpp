// The editor's side of the cord notifications: making, placing, showing and deleting cord
// views, and telling them when their selection changes.
#include <algorithm>
#include <mutex>

#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "gestures/scale_frame.h"
#include "kiv/jaccess.h"
#include "kiv/jpatchline_gui.h"
#include "overlays/cord_deleter.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Null gives null, so the result of getLineComponent can be passed straight in.
PatchlineComponent* as_cord_view(juce::Component* c)
{
    return dynamic_cast<PatchlineComponent*>(c);
}

// Shows the cord view unless the view's lock or presentation hides it; `placed` when its bounds
// were just taken.
void show_cord_view(PatchlineComponent& c, const t_patcherview* view, object* line, bool placed)
{
    // Presentation hides every cord, the lock only those flagged hidden: a hidden cord in an
    // unlocked view still shows. With no view the cord is shown.
    const bool visible = !(view && (view->presentation || (view->locked && jpatchline_get_hidden(line))));
    if (visible) {
        // A cord hidden by the view's lock or presentation was left transparent.
        juce::Desktop::getInstance().getAnimator().cancelAnimation(&c, false);
        // Set after the animation is cancelled, as a running fade would go on changing the alpha.
        c.setAlpha(1.0f);
        if (!placed)
            c.updateComponentBounds();
    }
    c.setVisible(visible);
}

}  // namespace

// The lock covers the lookup only; the view returned stays valid until linenotify_free destroys
// it.
juce::Component* PatcherComponent::getLineComponent(object* line) const
{
    if (!line)
        return nullptr;
    const std::lock_guard<std::mutex> lock(componentTablesMutex);
    const auto found = lineComponentTable.find(line);
    return found == lineComponentTable.end() ? nullptr : found->second;
}

// A second notice for the same cord is ignored, so a cord has one view.
void PatcherComponent::linenotify_newobject(object* line)
{
    if (!line || getLineComponent(line))
        return;
    auto owned = std::make_unique<PatchlineComponent>(this, line);
    PatchlineComponent* c = owned.get();
    {
        // Held for the table write alone: getLineComponent takes the same mutex, which is not
        // recursive, so a lookup under this lock would deadlock.
        const std::lock_guard<std::mutex> lock(componentTablesMutex);
        lineComponentTable[line] = c;
    }
    lineComponents.push_back(std::move(owned));
    track_cord_repaints(getCordsLayer());
    // Added still invisible; show_cord_view decides below whether it shows, once its bounds and
    // badge are set.
    getCordsLayer().addChildComponent(c);
    c->updateComponentBounds();
    c->updateBadge();
    show_cord_view(*c, patcherView, line, true);
}

void PatcherComponent::linenotify_linechanged(object* line)
{
    auto* c = as_cord_view(getLineComponent(line));
    if (!c)
        return;
    // This moves the view and marks both its old and new pixels, so no separate repaint is needed.
    // Change listeners hear last, when the bounds are already new.
    c->repaintArea.replace(*c);
    c->updateBadge();
    c->sendChangeMessage();
}

void PatcherComponent::linenotify_hidden(object* line)
{
    if (auto* c = as_cord_view(getLineComponent(line)))
        show_cord_view(*c, patcherView, line, false);
}

// A freed cord leaves the selection and loses its view.
void PatcherComponent::linenotify_free(object* line)
{
    // The selection, the gestures and the scaling forget the cord before the early return below,
    // so this happens for a cord without a view too.
    std::erase(selectedLines, line);
    gestures().forgetLine(*this, line);
    scaling_forget(*this, line);
    juce::Component* c = getLineComponent(line);
    if (!c)
        return;
    // Listeners and the cord deleter are told while the view is still alive. The table entry goes
    // next, so no lookup can return a view that is being destroyed.
    notifyListeners(&PatcherComponentListener::freeingLine, c);
    forget_cord_deleter_of(*this, c);
    {
        const std::lock_guard<std::mutex> lock(componentTablesMutex);
        lineComponentTable.erase(line);
    }
    // Destroys the view, and with it any handles it owns.
    std::erase_if(lineComponents, [c](const auto& owned) { return owned.get() == c; });
}

void PatcherComponent::linenotify_addwiretap(object* line)
{
    if (auto* c = as_cord_view(getLineComponent(line)))
        c->updateBadge();
}

void PatcherComponent::linenotify_removewiretap(object* line)
{
    linenotify_addwiretap(line);
}

void PatcherComponent::linenotify_pulsate(object* line)
{
    if (auto* c = as_cord_view(getLineComponent(line)))
        c->updatePulsation();
}

// Listeners are told even when the cord has no view, and then receive null.
void PatcherComponent::linenotify_watchpoint_gotmessage(object* line)
{
    auto* c = as_cord_view(getLineComponent(line));
    if (c)
        c->watchpointGotMessage();
    notifyListeners(&PatcherComponentListener::lineWatchpointGotMessage, static_cast<juce::Component*>(c));
}

// Tells only the cords whose state differs, deselected ones first: from A, B to B, C, A hears
// false, C hears true and B nothing. Telling B again would give it a second pair of end handles.
void update_line_selection(PatcherComponent& owner, const std::vector<object*>& before,
                           const std::vector<object*>& after)
{
    auto contains = [](const std::vector<object*>& v, object* l) { return std::ranges::find(v, l) != v.end(); };
    for (object* l : before)
        if (!contains(after, l))
            if (auto* c = as_cord_view(owner.getLineComponent(l)))
                c->selectionStatusChanged(false);
    for (object* l : after)
        if (!contains(before, l))
            if (auto* c = as_cord_view(owner.getLineComponent(l)))
                c->selectionStatusChanged(true);
}

}  // namespace kiv::patcherview
