/*
 * Puts small square handles on a box view and turns mouse gestures on them into sizing gestures of
 * the editor. update_box_sizing_components rebuilds a box's handles from its sizingHandles list:
 * the old ones are freed, and an unlocked editor gets one new handle per entry. The editor owns
 * the handles in boxSizingComponents, while each handle listens to its box view and works out its
 * own bounds again when the view moves or changes size. A handle can outlive its box view, so its
 * pointer to the view is checked before each use.
 */
#include "gestures/size_handle.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jhittest.h"

namespace kiv::patcherview {
namespace {

constexpr double kHandleSize = 8.0;

// Keeps a handle at least 2 pixels wide on screen. At zoom 0.2, 8 units would be 1.6 pixels, so
// the result is 2 / 0.2 = 10 units; at 0.25 it is exactly 2 pixels and stays 8. A zoom of 0 also
// gives 8 and is never divided by.
double handle_size(double zoom)
{
    return zoom * kHandleSize < 2 && zoom > 0 ? 2 / zoom : kHandleSize;
}

// Opposite handles share a cursor, since they resize along the same line. Codes 0 and 4, the two
// ends of the other diagonal, take the default.
juce::MouseCursor cursor_for(int mode)
{
    switch (mode) {
    case 1:
    case 5:
        return juce::MouseCursor::UpDownResizeCursor;
    case 2:
    case 6:
        return juce::MouseCursor::BottomLeftCornerResizeCursor;
    case 3:
    case 7:
        return juce::MouseCursor::LeftRightResizeCursor;
    default:
        return juce::MouseCursor::BottomRightCornerResizeCursor;
    }
}

}  // namespace

// The box view must not be null, as it is used at once, but it may be without an editor. The
// handle then has no zoom controller and is not added to any layer.
BoxSizingComponent::BoxSizingComponent(BoxComponent* box, int mode, int place)
    : ZoomableComponent(box->getPatcherComponent() ? box->getPatcherComponent()->getZoomController() : nullptr),
      boxComponent(box), cursorMode(mode), placement(place)
{
    setWantsKeyboardFocus(false);
    box->addComponentListener(this);
    // Codes above 7 name no edge or corner, so such a handle keeps the ordinary cursor.
    if (cursorMode <= 7)
        setMouseCursor(cursor_for(cursorMode));
    PatcherComponent* pc = box->getPatcherComponent();
    // Added hidden, given its bounds and shown last, so the handle does not appear at a wrong
    // place first.
    if (juce::Component* layer = pc ? pc->getHideWhenDraggingLayer() : nullptr) {
        layer->addChildComponent(this);
        updateComponentBounds();
        setVisible(true);
    }
}

BoxSizingComponent::~BoxSizingComponent()
{
    // The pointer is null if the box view was deleted first; its list of listeners went with it,
    // so there is nothing to unregister.
    if (boxComponent)
        boxComponent->removeComponentListener(this);
}

// One unit less than the handle's full side, 7 for 8 or 9 for 10. Painted at an offset of 0.5, the
// square leaves half a unit free on each side of the bounds. The tests must match those of
// handle_size.
double BoxSizingComponent::squareSide(double zoom)
{
    return zoom * kHandleSize < 2 && zoom > 0 ? 2 / zoom - 1 : kHandleSize - 1;
}

void BoxSizingComponent::getBoundsCanvasRelativeForBox(BoxComponent* box, int place, double& x, double& y,
                                                       double& width, double& height)
{
    PatcherComponent* pc = box ? box->getPatcherComponent() : nullptr;
    // Without a box view or an editor the rectangle is empty, at the origin.
    if (!pc) {
        x = y = width = height = 0;
        return;
    }
    const double s = handle_size(pc->getZoomFactor());
    const auto topLeft = pc->componentPositionToCanvas(box, 0, 0);
    const auto bottomRight = pc->componentPositionToCanvas(box, box->getWidth(), box->getHeight());
    const double m = BoxComponent::kMargin;
    // The view is larger than the box by kMargin on each side, so the margin is taken off to get
    // the box's own rectangle.
    const double X = topLeft.x + m, Y = topLeft.y + m;
    const double W = bottomRight.x - topLeft.x - 2 * m, H = bottomRight.y - topLeft.y - 2 * m;
    t_jboxdrawparams params{};
    jbox_getdrawparams(reinterpret_cast<t_jbox*>(box->getObject()), reinterpret_cast<object*>(box->getView()),
                       &params);
    // Handles are centred on the middle of the border line. With a border of 2, a side of 8 and a
    // width of 100, f is 1 and h is 4: the left handle starts at -3 with its centre at 1, the
    // middle one at 46, the right one at 95 with its centre at 99.
    const double f = params.d_borderthickness / 2, h = s / 2;
    const double xo = (place == 0 || place == 6 || place == 7) ? f - h : (place == 1 || place == 5) ? W / 2 - h : W - f - h;
    // The same rule downwards: codes 0 to 2 sit on the top border, 3 and 7 halfway down, and 4 to
    // 6 on the bottom border.
    const double yo = (place == 0 || place == 1 || place == 2) ? f - h : (place == 3 || place == 7) ? H / 2 - h : H - f - h;
    x = X + xo, y = Y + yo, width = s, height = s;
}

void BoxSizingComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    getBoundsCanvasRelativeForBox(boxComponent, placement, x, y, width, height);
}

void BoxSizingComponent::paint(juce::Graphics& g, const juce::AffineTransform& transform)
{
    PatcherComponent* pc = boxComponent ? boxComponent->getPatcherComponent() : nullptr;
    const double a = squareSide(zoomController ? zoomController->zoom : 1.0);
    g.addTransform(transform);
    const juce::Rectangle<float> square(0.5f, 0.5f, float(a), float(a));
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.fillRect(square);
    // The outline is fully black in presentation and half transparent when patching or without an
    // editor.
    g.setColour(juce::Colours::black.withAlpha(pc && pc->getPresentation() ? 1.0f : 0.5f));
    g.drawRect(square, 1.0f);
}

void BoxSizingComponent::componentMovedOrResized(juce::Component&, bool, bool)
{
    updateComponentBounds();
}

// The editor gets the box view as the pressed component and a sizing hit with the handle's mode,
// so it need not do its own hit test. The event is passed on unchanged, with its position still
// relative to the handle.
void BoxSizingComponent::mouseDown(const juce::MouseEvent& e)
{
    if (boxComponent)
        if (PatcherComponent* pc = boxComponent->getPatcherComponent())
            pc->mouseDown(e, boxComponent, HitTestSizing, cursorMode, false, false);
}

// No mode is passed here or on release: the editor goes by what the press told it. If the box view
// goes away during the drag, the events are dropped.
void BoxSizingComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (boxComponent)
        if (PatcherComponent* pc = boxComponent->getPatcherComponent())
            pc->mouseDrag(e, boxComponent);
}

void BoxSizingComponent::mouseUp(const juce::MouseEvent& e)
{
    if (boxComponent)
        if (PatcherComponent* pc = boxComponent->getPatcherComponent())
            pc->mouseUp(e, boxComponent);
}

// The editor's list takes ownership of the new handle, which lives until it is erased from there.
void create_box_sizing_component(BoxComponent* box, int mode, int placement)
{
    if (PatcherComponent* pc = box ? box->getPatcherComponent() : nullptr)
        pc->boxSizingComponents.push_back(std::make_unique<BoxSizingComponent>(box, mode, placement));
}

void free_box_sizing_components(PatcherComponent& pc, BoxComponent* box)
{
    auto& all = pc.boxSizingComponents;
    // Runs from the end, so that erasing an entry does not move those still to be looked at.
    // Entries that are null or of another type are erased as well.
    for (size_t i = all.size(); i-- > 0;) {
        auto* handle = dynamic_cast<BoxSizingComponent*>(all[i].get());
        if (!handle || handle->getBoxComponent() == box || !handle->getBoxComponent())
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void update_box_sizing_components(BoxComponent* box)
{
    PatcherComponent* pc = box ? box->getPatcherComponent() : nullptr;
    if (!pc)
        return;
    // Freeing first means that repeated calls do not pile up handles, and that a box in a locked
    // editor ends up with none.
    free_box_sizing_components(*pc, box);
    if (pc->getLocked())
        return;
    for (const SizingHandle& h : box->sizingHandles)
        create_box_sizing_component(box, h.mode, h.position);
}

}  // namespace kiv::patcherview
