/*
 * Draws a cord, hit tests it and, while it is selected, puts a draggable handle at each end. The
 * cord view lets mouse clicks through, and cord_view_at finds the cord under a point by testing a
 * small square against its path. Handles sit in a layer of their own, so the cord view places them
 * when it resizes, and they pass their mouse events on to the owning PatcherComponent. That
 * component's handleUnderMouse is shared by both: it keeps a hovered handle alive through a
 * deselection and must be cleared before the handle dies. Positions move between canvas units and
 * pixels through the zoom controller.
 */
#include "cords/patchline_component.h"

#include <cmath>

#include "component/patcher_component.h"
#include "cords/cord_badges.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatcherview.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {
namespace {

t_jpatchline* cord(object* line)
{
    return reinterpret_cast<t_jpatchline*>(line);
}

// The number of points of the cord's "allpoints".
long point_count(object* line)
{
    // Starting from zero and null makes the attribute call allocate the atoms, which are freed
    // below. Each point is an x and a y, so 8 atoms are 4 points; a failed call counts as 0.
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(line, gensym("allpoints"), &ac, &av) != 0)
        return 0;
    sysmem_freeptr(av);
    return static_cast<long>(ac / 2);
}

}  // namespace

const juce::Identifier PatchlineComponent::PROP_PATCHLINECOMPONENT("PatchlineComponent");

PatchlineComponent::PatchlineComponent(PatcherComponent* o, object* l)
    : ZoomableComponent(o->getZoomController()), owner(o), line(l)
{
    getProperties().set(PROP_PATCHLINECOMPONENT, true);
    getProperties().set(PatcherComponent::PROP_SELECTED, false);
    setInterceptsMouseClicks(false, false);
}

PatchlineComponent::~PatchlineComponent()
{
    // The pointer reads null if the display is already gone, and deleting null does nothing.
    delete watchpointDisplay.getComponent();
    // Reset in place, last first, so the vector keeps its size while a handle's destructor sends
    // mouse events to the owner.
    for (size_t i = handles.size(); i-- > 0;)
        handles[i].reset();
}

symbol* PatchlineComponent::getType() const
{
    return gensym("patchline");
}

void PatchlineComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    t_rect r{};
    jpatchline_getbounds(cord(line), &r);
    x = r.x, y = r.y, width = r.width, height = r.height;
}

void PatchlineComponent::paint(juce::Graphics& g, const juce::AffineTransform& transform)
{
    if (!repaintArea.reaches(*this, g))
        return;
    // Moves the origin from the view's corner to the world's, where the transform expects it:
    // world offset 100, 50 and a view at 130, 70 give -30, -20.
    const auto offset = zoomController->worldOffset - getPosition();
    g.setOrigin(offset);
    if (mouseIsOver)
        if (t_jpath* outline = jpatchline_getstrokedpath(cord(line))) {
            juce::Path p = jgraphics_juce_path_from_path(outline);
            p.applyTransform(transform);
            // margin_of in cord_repaint_area.cpp allows for this same radius plus a pixel; a
            // larger shadow here would be left behind on partial repaints unless that grows too.
            const int radius = static_cast<int>(std::lround(2 * zoomController->zoom));
            juce::DropShadow(juce::Colours::black, radius, {0, 0}).drawForPath(g, p);
        }
    double x, y, w, h;
    getBoundsCanvasRelative(x, y, w, h);
    t_jgraphics* ctx = jgraphics_create_internal(g, transform, w, h);
    auto* view = reinterpret_cast<object*>(owner->getPatcherView());
    // The view holds the context only during the paint call and is given null before the context
    // is destroyed, so it never keeps a dead one.
    patcherview_set_jgraphics(view, ctx);
    const bool highlighted = static_cast<bool>(getProperties()[PatcherComponent::PROP_SELECTED]) &&
                             !owner->movingBoxesActive;
    static symbol* s_paint = gensym("paint");
    if (method m = object_getmethod(line, s_paint))
        m(line, view, static_cast<t_atom_long>(highlighted), static_cast<t_atom_long>(mouseIsOver));
    // Comes after the paint method, which may have built a new path; the area is then marked
    // unknown.
    repaintArea.painted(*this);
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(ctx);
}

PatchlineComponent* cord_view_at(PatcherComponent& owner, juce::Point<int> canvasPixel, int* segment)
{
    auto& layer = owner.getCordsLayer();
    const juce::Point<int> p = layer.getLocalPoint(&owner.getCanvas(), canvasPixel);
    // Runs from the last child to the first, so the cord in front wins where several cross.
    for (int i = layer.getNumChildComponents(); i-- > 0;) {
        auto* view = dynamic_cast<PatchlineComponent*>(layer.getChildComponent(i));
        if (!view || !view->isVisible())
            continue;
        const int s = PatchlineComponent::hitSquare(owner.getZoomFactor());
        if (view->intersects({p.x - s / 2, p.y - s / 2, s, s}, segment))
            return view;
    }
    return nullptr;
}

// The side of the test square in pixels, about 3.5 per unit of zoom: zoom 2 gives 7, 1 gives 4 and
// 0.25 gives 1. It is never below 1, as intersects rejects an empty square.
int PatchlineComponent::hitSquare(double zoom)
{
    const int s = static_cast<int>(std::nearbyint(static_cast<float>(zoom) * 3.5f));
    return s < 2 ? 1 : s;
}

bool PatchlineComponent::hitTest(int x, int y)
{
    const int s = hitSquare(zoomController->zoom);
    const int half = s / 2;
    // Adds the view's position because intersects expects pixels of the parent, not of the view.
    return intersects({x + getX() - half, y + getY() - half, s, s}, nullptr);
}

bool PatchlineComponent::intersects(juce::Rectangle<int> r, int* segment)
{
    const auto bounds = getBounds();
    if (r.isEmpty() || bounds.isEmpty() || !r.intersects(bounds))
        return false;
    // A square that covers the whole view is a hit without asking the cord, and *segment keeps the
    // caller's value.
    if (r.contains(bounds))
        return true;
    // Both corners are converted and the size taken as their difference, so the square reaches the
    // cord in canvas units at any zoom.
    const auto a = zoomController->pixelToCanvas(r.getX(), r.getY());
    const auto b = zoomController->pixelToCanvas(r.getRight(), r.getBottom());
    atom args[4], result;
    atom_setfloat(args, a.x);
    atom_setfloat(args + 1, a.y);
    atom_setfloat(args + 2, b.x - a.x);
    atom_setfloat(args + 3, b.y - a.y);
    // Preset to -1, which means no segment, so a test that leaves the result alone counts as a
    // miss.
    atom_setlong(&result, -1);
    if (jpatchline_hittest(cord(line), gensym("hittest"), 4, args, &result) != 0)
        return false;
    const auto n = static_cast<int>(atom_getlong(&result));
    if (segment)
        *segment = n;
    return n != -1;
}

void PatchlineComponent::selectionStatusChanged(bool selected)
{
    getProperties().set(PatcherComponent::PROP_SELECTED, selected);
    if (selected) {
        // A handle kept from a deselection or moved here by a re-connect does not stand in
        // for the two ends.
        const long n = point_count(line);
        handles.push_back(std::make_unique<PatchlineHandleComponent>(owner, this, 0));
        // Holds the index of the last point as it is now, 3 for a cord of 4 points. Placement
        // treats any index but 0 as the far end.
        handles.push_back(std::make_unique<PatchlineHandleComponent>(owner, this, static_cast<int>(n - 1)));
    } else {
        // The handle under the pointer outlives the deselection: destroying it would send the
        // owner a mouse-up or mouse-exit in the middle of a gesture.
        std::unique_ptr<PatchlineHandleComponent> kept;
        for (auto& h : handles)
            if (h && owner->handleUnderMouse == h.get())
                kept = std::move(h);
        handles.clear();
        if (kept)
            handles.push_back(std::move(kept));
    }
    repaint();
}

void PatchlineComponent::resized()
{
    // Handles are not children of this view and do not move with it. Hidden ones are skipped and
    // catch up in visibilityChanged.
    for (auto& h : handles)
        if (h && h->isShowing())
            h->updateComponentBounds();
}

void PatchlineComponent::setMouseIsOver(bool over)
{
    mouseIsOver = over;
    updateBadge();
    if (jpatchline_ismultichannelsignal(cord(line))) {
        if (over && !infoBadge)
            showTemporaryBadge();
        else if (!over)
            hideTemporaryBadge();
    }
    repaint();
}

// Moves ownership of the handle to this view during a re-connect, keeping its point index. The
// move leaves a null entry in the old list, which is erased. A null handle or one already here is
// left alone.
void PatchlineComponent::movePatchlineHandleComponentToThisLine(PatchlineHandleComponent* handle)
{
    if (!handle || handle->cordView == this)
        return;
    auto& from = handle->cordView->handles;
    for (auto& h : from)
        if (h.get() == handle) {
            handles.push_back(std::move(h));
            break;
        }
    std::erase(from, nullptr);
    handle->cordView = this;
}

PatchlineHandleComponent::PatchlineHandleComponent(PatcherComponent* o, PatchlineComponent* view, int index)
    : ZoomableComponent(o->getZoomController()), owner(o), cordView(view), pointIndex(index)
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    if (auto* layer = owner->getHideWhenDraggingLayer())
        layer->addChildComponent(this);
    setVisible(true);
    updateComponentBounds();
}

PatchlineHandleComponent::~PatchlineHandleComponent()
{
    // Cleared before the events below, so the owner's handlers do not find a handle that is being
    // destroyed.
    if (owner->handleUnderMouse == this)
        owner->handleUnderMouse = nullptr;
    // A handle destroyed while pressed or hovered gets no more real events, so the owner is sent a
    // made-up mouse-up, then a mouse-exit, at the handle's centre. Without them it would still
    // believe the drag or hover was going on.
    if (mouseIsDown || mouseOver) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto pos = getLocalBounds().getCentre().toFloat();
        const auto mods = juce::ModifierKeys::getCurrentModifiers();
        const auto time = mouseIsDown ? mouseDownTime : juce::Time::getCurrentTime();
        const juce::MouseEvent e(source, pos, mods, 0, 0, 0, 0, 0, this, this, time, pos, time, 1, false);
        const auto relative = e.getEventRelativeTo(owner);
        if (mouseIsDown)
            owner->mouseUp(relative);
        if (mouseOver)
            owner->mouseExit(relative);
    }
}

void PatchlineHandleComponent::getBoundsCanvasRelative(double& x, double& y, double& width, double& height)
{
    // A cord with fewer than 2 points, no path or no such point leaves an empty rectangle.
    x = y = width = height = 0;
    auto* line = reinterpret_cast<t_jpatchline*>(cordView ? cordView->getObject() : nullptr);
    const long n = line ? point_count(cordView->getObject()) : 0;
    t_jpath* path = line ? jpatchline_getpath(line) : nullptr;
    if (n < 2 || pointIndex >= n || !path)
        return;
    const double L = jgraphics_path_getlength(path);
    // How far the 6-unit handle sits from its end. At length 20 it is 3.6. Below 17.4 the two
    // handles share the path: length 14 gives 1, so they cover 1 to 7 and 7 to 13. Under 12 it
    // turns negative, down to -3 at most.
    const double d = L >= 17.4 ? 3.6 : std::max((L - 12) * 0.5, -3.0);
    inset = d;
    if (pointIndex == 0) {
        fillColour = juce::Colour(144, 238, 144).withAlpha(0.3f);
        outlineColour = juce::Colour(0, 100, 0);
    } else {
        fillColour = juce::Colour(255, 0, 0).withAlpha(0.3f);
        outlineColour = juce::Colour(139, 0, 0);
    }
    auto at = [path](double s) {
        double px = 0, py = 0;
        jgraphics_path_getpointalongpath(path, s, &px, &py);
        return juce::Point<float>(static_cast<float>(px), static_cast<float>(py));
    };
    if (d >= 0) {
        const double s = pointIndex == 0 ? d : L - d - 6;
        p1 = at(s);
        p2 = at(s + 6);
    } else if (pointIndex == 0) {
        // Too short for both handles, so they stand upright and stick out past the ends: at length
        // 10 the first starts 1 unit above the cord's start and the second ends 1 unit below its
        // end.
        p1 = at(0) - juce::Point<float>(0, static_cast<float>(-d));
        p2 = p1 + juce::Point<float>(0, 6);
    } else {
        p2 = at(L) + juce::Point<float>(0, static_cast<float>(-d));
        p1 = p2 - juce::Point<float>(0, 6);
    }
    // The centre lies 3 units from p1 towards p2; equal points are taken as they are, which avoids
    // dividing by a distance of 0.
    centre = p1 == p2 ? p1 : p1 + (p2 - p1) * (3.0f / p1.getDistanceFrom(p2));
    x = centre.x - 6, y = centre.y - 6, width = 12, height = 12;
    // The circle was built around the old centre; hitTest or paint makes it again when needed.
    hitPath.reset();
}

void PatchlineHandleComponent::updatePath()
{
    hitPath = std::make_unique<juce::Path>();
    hitPath->addEllipse(centre.x - 3, centre.y - 3, 6, 6);
}

bool PatchlineHandleComponent::hitTest(int x, int y)
{
    if (!hitPath)
        updatePath();
    const auto canvasPoint = owner->getCanvas().getLocalPoint(this, juce::Point<int>(x, y));
    const auto p = zoomController->pixelToCanvas(canvasPoint.x, canvasPoint.y).toFloat();
    // A line from the point to the centre crosses the circle's outline only when the point is
    // outside: 2 units away is a hit, 5 units away is a miss.
    return !hitPath->intersectsLine({p, centre}, 1.0f);
}

void PatchlineHandleComponent::paint(juce::Graphics& g, const juce::AffineTransform& transform)
{
    // A pressed handle draws nothing.
    if (mouseIsDown)
        return;
    if (!hitPath)
        updatePath();
    const auto offset = zoomController->worldOffset - getPosition();
    const auto t = transform.translated(static_cast<float>(offset.x), static_cast<float>(offset.y));
    juce::Path p = *hitPath;
    p.applyTransform(t);
    g.setColour(mouseOver ? fillColour.withAlpha(1.0f) : fillColour);
    g.fillPath(p);
    g.setColour(outlineColour);
    g.strokePath(p, juce::PathStrokeType(1.0f));
}

void PatchlineHandleComponent::updateMouseCursor()
{
    setMouseCursor(juce::ModifierKeys::getCurrentModifiers().isAltDown() ? juce::MouseCursor::CopyingCursor
                                                                          : juce::MouseCursor::NormalCursor);
}

void PatchlineHandleComponent::mouseEnter(const juce::MouseEvent&)
{
    mouseOver = true;
    updateMouseCursor();
    owner->handleUnderMouse = this;
}

void PatchlineHandleComponent::mouseExit(const juce::MouseEvent&)
{
    // Another handle may already have taken the pointer, so only this handle's own claim is
    // cleared.
    if (owner->handleUnderMouse == this)
        owner->handleUnderMouse = nullptr;
    mouseOver = false;
}

void PatchlineHandleComponent::mouseMove(const juce::MouseEvent& e)
{
    updateMouseCursor();
    owner->mouseMove(e.getEventRelativeTo(owner));
}

void PatchlineHandleComponent::mouseDown(const juce::MouseEvent& e)
{
    // Stored before the owner hears of the press: the destructor needs both to send a matching
    // mouse-up if the handle goes during the gesture.
    mouseIsDown = true;
    mouseDownTime = e.eventTime;
    owner->mouseDown(e.getEventRelativeTo(owner));
}

void PatchlineHandleComponent::mouseDrag(const juce::MouseEvent& e)
{
    owner->mouseDrag(e.getEventRelativeTo(owner));
}

void PatchlineHandleComponent::mouseUp(const juce::MouseEvent& e)
{
    owner->mouseUp(e.getEventRelativeTo(owner));
    mouseIsDown = false;
}

void PatchlineHandleComponent::visibilityChanged()
{
    // Takes the bounds that resized skipped while the handle was hidden.
    if (isShowing())
        updateComponentBounds();
}

}  // namespace kiv::patcherview
