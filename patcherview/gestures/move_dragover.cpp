/*
 * Marks overlapping boxes during a move or resize when the object in one accepts the other. An
 * update makes two passes: a moving box lying over an accepting box gets a badge for that box's
 * object, then boxes under an accepting moving box get a badge for the mover's object. Badges are
 * children of the patching-tools layer and are found again by an id made from the box pointer.
 * Badges from the second pass are also listed in the caller's vector, which has to come back
 * unchanged on the next call so that stale ones can be removed.
 */
#include "gestures/move_dragover.h"

#include <algorithm>
#include <cstdio>

#include "component/patcher_component.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"

namespace kiv::patcherview {
namespace {

constexpr float kBadgeSize = 16.0f;

juce::String badge_id(object* box)
{
    // The box's address makes the id, so a box has one id and a later update finds the same badge.
    char id[64];
    std::snprintf(id, sizeof id, "%p_dofbadge", static_cast<void*>(box));
    return id;
}

DragoverFeedbackBadgeComponent* find_badge(PatcherComponent& pc, object* box)
{
    juce::Component* layer = pc.getPatchingToolsLayer();
    if (!layer)
        return nullptr;
    return dynamic_cast<DragoverFeedbackBadgeComponent*>(layer->findChildWithID(badge_id(box)));
}

void delete_badge(PatcherComponent& pc, object* box)
{
    // A JUCE component leaves its parent when destroyed, and deleting null does nothing, so a box
    // without a badge needs no test.
    delete find_badge(pc, box);
}

void add_or_update_badge(PatcherComponent& pc, object* box, object* feedbackObject)
{
    if (auto* badge = find_badge(pc, box)) {
        // An existing badge is only moved; it keeps the feedback object it was built with.
        badge->updateComponentBounds();
        return;
    }
    auto* badge = new DragoverFeedbackBadgeComponent(pc, box, feedbackObject, kBadgeSize);
    badge->setComponentID(badge_id(box));
    if (juce::Component* layer = pc.getPatchingToolsLayer())
        layer->addAndMakeVisible(badge);
    badge->updateComponentBounds();
    badge->repaint();
}

bool rects_meet(PatcherComponent& pc, object* a, object* b)
{
    t_rect ra{}, rb{};
    auto* view = reinterpret_cast<object*>(pc.getPatcherView());
    if (jbox_get_rect_for_view(a, view, &ra) != 0 || jbox_get_rect_for_view(b, view, &rb) != 0)
        return false;
    // Touching edges do not count: a box from x 10 to 60 does not meet one that starts at 60.
    return juce::Rectangle<double>(ra.x, ra.y, ra.width, ra.height)
        .intersects(juce::Rectangle<double>(rb.x, rb.y, rb.width, rb.height));
}

// Whether the box's object accepts the other box dragged over it.
bool accepts(object* box, object* dragged)
{
    object* o = jbox_get_object(box);
    return o && object_method(o, gensym("testdragoverfeedback"), dragged) != nullptr;
}

}  // namespace

DragoverFeedbackBadgeComponent::DragoverFeedbackBadgeComponent(PatcherComponent& o, object* b, object* feedback,
                                                               float s)
    : ZoomableComponent(o.getZoomController()), owner(o), box(b), feedbackObject(feedback), size(s)
{
    setInterceptsMouseClicks(false, false);
    // The component does not own its effect, so the shadow is a member and lives as long as the
    // badge.
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 1, {}));
    setComponentEffect(&shadow);
}

void DragoverFeedbackBadgeComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    t_rect r{};
    jbox_get_rect_for_view(box, reinterpret_cast<object*>(owner.getPatcherView()), &r);
    // A box at x 100, 80 wide, with a 16 unit badge gives x = 164, flush with the right edge.
    x = r.x + r.width - size, y = r.y, width = size, height = size;
}

void update_dragover_feedback(PatcherComponent& pc, const std::vector<object*>& moving, bool ending,
                              std::vector<object*>& badged)
{
    // An ending call passes even when both flags are already off, since it has to remove the
    // badges.
    if (!ending && !pc.movingBoxesActive && !pc.sizingBoxesActive)
        return;
    std::vector<object*> acceptors;
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(pc.getPatcher())); b; b = jbox_get_nextobject(b))
        if (object* o = jbox_get_object(b); o && zgetfn(o, gensym("testdragoverfeedback")))
            acceptors.push_back(b);
    std::vector<object*> listed;
    if (!acceptors.empty()) {
        std::vector<object*> accepting;
        for (object* m : moving) {
            bool marked = false;
            for (object* a : acceptors) {
                if (!rects_meet(pc, a, m))
                    continue;
                if (a == m) {
                    accepting.push_back(m);
                    continue;
                }
                if (accepts(a, m)) {
                    add_or_update_badge(pc, m, jbox_get_object(a));
                    marked = true;
                }
            }
            // A moving box keeps its badge only while some other box it meets accepts it.
            if (ending || !marked)
                delete_badge(pc, m);
        }
        // An ending call skips this pass, so listed stays empty and the loop below deletes the
        // badge of each box in badged.
        if (!ending)
            for (object* m : accepting)
                for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(pc.getPatcher())); b;
                     b = jbox_get_nextobject(b))
                    if (b != m && rects_meet(pc, m, b) && accepts(m, b)) {
                        add_or_update_badge(pc, b, jbox_get_object(m));
                        listed.push_back(b);
                    }
    }
    for (object* b : badged)
        if (std::find(listed.begin(), listed.end(), b) == listed.end())
            delete_badge(pc, b);
    badged = listed;
}

}  // namespace kiv::patcherview
