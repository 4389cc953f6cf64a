// The scaling frame: placement, handles, the pointer and its paint.
#include "gestures/scale_frame.h"

#include <algorithm>
#include <cmath>

#include "assist/bubble.h"
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "gestures/move_geometry.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {
namespace {

EditingGestures* editing(PatcherComponent& pc)
{
    // Null when the component's gestures are of another type, which is why callers test the
    // result.
    return dynamic_cast<EditingGestures*>(&pc.gestures());
}

}  // namespace

BoxScalingComponent::BoxScalingComponent(PatcherComponent& pc, int m, const std::vector<object*>* given,
                                         bool addToLayer)
    : ZoomableComponent(pc.getZoomController()), patcherComponent(pc), mode(m)
{
    juce::Component* layer = nullptr;
    if (mode == ScaleModeFromPoint) {
        layer = pc.getPatchingToolsLayer();
        const auto at = pc.worldToCanvas(pc.mouseDownPosition.x, pc.mouseDownPosition.y);
        // The frame has to be placed before the selection is made, because boxes are picked by
        // comparing them with its top-left corner.
        frame = {at.x, at.y, 20, 20};
        selectObjectsBelowAndToTheRight();
    } else {
        layer = pc.getHideWhenDraggingLayer();
        updateBoxes(given ? *given : pc.getSelectedBoxes());
    }
    if (addToLayer && layer) {
        layer->addAndMakeVisible(this);
        // updateBoxes skips placement while there is no parent, so the first placement happens
        // here, once the layer holds the frame.
        updateComponentBounds();
    }
}

BoxScalingComponent::~BoxScalingComponent()
{
    if (auto* b = bubble.getComponent())
        b->fadeOutAndDelete();
}

void BoxScalingComponent::selectObjectsBelowAndToTheRight()
{
    boxes.clear();
    auto* view = reinterpret_cast<object*>(patcherComponent.getPatcherView());
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcherComponent.getPatcher())); b;
         b = jbox_get_nextobject(b)) {
        t_rect r{};
        if (jbox_get_rect_for_view(b, view, &r) != 0)
            continue;
        // A box counts until the frame's corner is past 66% of its width or height. With the
        // corner at x 100, a box 100 wide at x 40 reaches 106 and is taken, while one at x 30
        // reaches 96 and is not.
        if (frame.getX() <= r.x + 0.66 * r.width && frame.getY() <= r.y + 0.66 * r.height)
            boxes.push_back(b);
    }
    // This replaces the user's selection, even with an empty list.
    patcherComponent.setSelectedBoxes(boxes);
}

void BoxScalingComponent::updateBoxes(const std::vector<object*>& given)
{
    if (mode == ScaleModeFromPoint)
        return;
    boxes = given;
    lines.clear();
    std::vector<atom> atoms = box_atoms(boxes);
    t_atom_long count = 0;
    atom* found = nullptr;
    // An empty box list makes no query. On success the array of found lines belongs to this
    // method, which frees it after copying the pointers out.
    if (t_jpatcher* p = patcherComponent.getPatcher();
        p && !atoms.empty() &&
        jpatcher_getfullyconnectedlines(p, static_cast<t_atom_long>(atoms.size()), atoms.data(), &count, &found) == 0) {
        for (t_atom_long i = 0; i < count; ++i)
            if (auto* line = static_cast<object*>(atom_getobj(found + i)))
                lines.push_back(line);
        sysmem_freeptr(found);
    }
    // Clears the old span; the next bounds request rebuilds it from the boxes, or leaves it empty
    // when there are none.
    frame = {};
    if (getParentComponent())
        updateComponentBounds();
}

void BoxScalingComponent::forget(object* o)
{
    std::erase(boxes, o);
    if (auto it = std::find(lines.begin(), lines.end(), o); it != lines.end()) {
        const auto i = static_cast<size_t>(it - lines.begin());
        lines.erase(it);
        // startMidpoints runs parallel to lines by index, so the same position is removed to keep
        // later lines paired with their own midpoints. The size test covers a line that has no
        // midpoint stored.
        if (i < startMidpoints.size())
            startMidpoints.erase(startMidpoints.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void BoxScalingComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    // Without boxes the frame keeps its last place.
    if (mode != ScaleModeFromPoint && !boxes.empty())
        frame = boxes_span(patcherComponent, boxes);
    // The component is larger than the frame by margin on each side, leaving room for handles that
    // straddle the edges. Painting and hit testing have to allow for the same offset.
    x = frame.getX() - margin;
    y = frame.getY() - margin;
    width = frame.getWidth() + 2 * margin;
    height = frame.getHeight() + 2 * margin;
    // A bounds request during a drag also refreshes the readout, after the frame has been brought
    // up to date above.
    if (dragging)
        updateReadout();
}

juce::Rectangle<float> BoxScalingComponent::handleSquare(int code) const
{
    // Squares are in canvas units measured from the frame's own top-left corner, without the
    // margin, and are centred on their point, so the corner at 0 starts at -e.
    const float s = handleSize, e = s / 2;
    const float W = static_cast<float>(frame.getWidth()), H = static_cast<float>(frame.getHeight());
    const float midW = static_cast<float>(std::nearbyint(frame.getWidth() / 2));
    const float midH = static_cast<float>(std::nearbyint(frame.getHeight() / 2));
    float x = 0, y = 0;
    switch (code) {
    case 0: x = -e, y = -e; break;
    case 1: x = W / 2 - e, y = -e; break;
    case 2: x = W - e, y = -e; break;
    case 3: x = W - e, y = midH - e; break;
    case 4: x = W - e, y = H - e; break;
    case 5: x = midW - e, y = H - e; break;
    case 6: x = -e, y = H - e; break;
    default: x = -e, y = H / 2 - e; break;
    }
    return {x, y, s, s};
}

int BoxScalingComponent::sizingModeForPosition(int px, int py) const
{
    const double zoom = zoomController->zoom;
    // Turns component pixels into the frame's canvas units: at zoom 2, pixel 30 becomes 15 less
    // the margin.
    const float x = static_cast<float>(px / zoom - margin), y = static_cast<float>(py / zoom - margin);
    // Handles are tested before the interior, so a press on one sizes rather than moves. Where
    // squares overlap on a small frame, the first in HandlePositions wins.
    for (int code : HandlePositions) {
        const auto r = handleSquare(code);
        if (x >= r.getX() && y >= r.getY() && x < r.getRight() && y < r.getBottom())
            return code;
    }
    // The cast turns a negative coordinate into a very large number, so one comparison checks both
    // ends of the range.
    const bool inside = static_cast<unsigned>(px) < static_cast<unsigned>(getWidth()) &&
                        static_cast<unsigned>(py) < static_cast<unsigned>(getHeight());
    return allowsMove && inside ? kInside : kNothing;
}

bool BoxScalingComponent::hitTest(int x, int y)
{
    // Points that are neither on a handle nor in a movable interior are refused, so the mouse
    // reaches whatever lies beneath.
    return sizingModeForPosition(x, y) != kNothing;
}

void BoxScalingComponent::mouseMove(const juce::MouseEvent& e)
{
    switch (sizingModeForPosition(e.x, e.y)) {
    case 0: case 4: setMouseCursor(juce::MouseCursor::TopLeftCornerResizeCursor); break;
    case 1: case 5: setMouseCursor(juce::MouseCursor::UpDownResizeCursor); break;
    case 2: case 6: setMouseCursor(juce::MouseCursor::TopRightCornerResizeCursor); break;
    case 3: case 7: setMouseCursor(juce::MouseCursor::LeftRightResizeCursor); break;
    case kInside: setMouseCursor(juce::MouseCursor::DraggingHandCursor); break;
    default: break;
    }
}

void BoxScalingComponent::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void BoxScalingComponent::mouseDown(const juce::MouseEvent& e)
{
    // The handle is fixed at the press, so a drag keeps its mode after the pointer leaves the
    // square.
    handle = sizingModeForPosition(e.x, e.y);
    startFrame = frame;
}

void BoxScalingComponent::mouseDrag(const juce::MouseEvent& e)
{
    // A plain click never starts a gesture, so it opens no move to be ended.
    if (!e.mouseWasDraggedSinceMouseDown() || handle == kNothing)
        return;
    const double zoom = zoomController->zoom;
    const auto d = e.getOffsetFromDragStart();
    const juce::ModifierKeys mods = e.mods;
    // The offsets are totals since the press, not steps since the last event, converted to canvas
    // units: 30 pixels at zoom 2 are 15 units.
    dragBy(d.x / zoom, d.y / zoom, mods.isCommandDown(), mods.isShiftDown());
}

void BoxScalingComponent::dragBy(double dx, double dy, bool command, bool shift)
{
    if (handle == kNothing)
        return;
    // Stored before the step runs, because moving the frame can refresh the readout.
    commandAtReadout = command;
    if (handle == kInside || mode == ScaleModeFromPoint)
        moveStep(dx, dy);
    else
        scaleStep(dx, dy, command, shift);
}

void BoxScalingComponent::beginGesture(const char* name)
{
    if (EditingGestures* g = editing(patcherComponent))
        g->beginMoveBoxes(patcherComponent, boxes, name, true);
    // Set even when no editing gestures were found, so beginGesture runs once per drag. The
    // repaint lets paint apply its dragging look.
    dragging = true;
    repaint();
}

void BoxScalingComponent::moveStep(double dx, double dy)
{
    if (!dragging)
        beginGesture(mode == ScaleModeFromPoint ? "Move" : "Scale");
    if (EditingGestures* g = editing(patcherComponent))
        g->moveBoxes(patcherComponent, dx, dy);
    // The frame is worked out from startFrame because dx and dy are totals; adding them to the
    // current frame would count earlier movement again. The interior moves it, while any handle
    // resizes it with the top-left corner fixed: 20 wide with dx 30 gives 50.
    if (mode == ScaleModeFromPoint) {
        if (handle == kInside)
            frame.setPosition(startFrame.getX() + dx, startFrame.getY() + dy);
        else
            frame.setSize(startFrame.getWidth() + dx, startFrame.getHeight() + dy);
    }
    updateComponentBounds();
}

void BoxScalingComponent::mouseUp(const juce::MouseEvent&)
{
    // Ends a move only if this drag began one.
    if (dragging)
        if (EditingGestures* g = editing(patcherComponent))
            g->endMoveBoxes(patcherComponent, false);
    dragging = false;
    if (auto* b = bubble.getComponent())
        b->fadeOutAndDelete();
    // Cleared so that the destructor does not dismiss the same bubble a second time.
    bubble = nullptr;
    freeMidpoints();
    repaint();
}

void BoxScalingComponent::setWantsRectangles(bool show)
{
    if (show == showsHandles)
        return;
    showsHandles = show;
    repaint();
}

void BoxScalingComponent::paint(juce::Graphics& g, const juce::AffineTransform& transform)
{
    // In the layer that hides during drags, only the held handle stays drawn and the outline goes.
    // A frame in another layer, as in the from-point mode, stays complete.
    const bool hidden = dragging && getParentComponent() == patcherComponent.getHideWhenDraggingLayer();
    // The transform is applied to the path before it is stroked and so does not thicken the line;
    // using the zoom as thickness keeps it one canvas unit wide, 2 pixels at zoom 2.
    const float thickness = static_cast<float>(zoomController->zoom);
    const auto t = juce::AffineTransform::translation(static_cast<float>(margin - 0.5), static_cast<float>(margin - 0.5))
                       .followedBy(transform);
    juce::Colour colour = customColour;
    if (!useCustomColour) {
        t_jrgba bg{1, 1, 1, 1};
        jpatcher_get_editing_bgcolor(reinterpret_cast<object*>(patcherComponent.getPatcher()), &bg);
        // The background's own alpha is replaced by 1, so the contrast is taken against its opaque
        // colour.
        colour = juce::Colour::fromFloatRGBA(static_cast<float>(bg.red), static_cast<float>(bg.green),
                                             static_cast<float>(bg.blue), 1.0f)
                     .contrasting(0.75f)
                     .withAlpha(0.75f);
    }
    g.setColour(colour);
    auto stroke = [&](juce::Rectangle<float> r) {
        juce::Path p;
        p.addRectangle(r);
        g.strokePath(p, juce::PathStrokeType(thickness), t);
    };
    if (showsHandles)
        for (int code : HandlePositions)
            if (!hidden || code == handle)
                stroke(handleSquare(code));
    if (!hidden)
        stroke({0, 0, static_cast<float>(frame.getWidth()), static_cast<float>(frame.getHeight())});
}

}  // namespace kiv::patcherview
