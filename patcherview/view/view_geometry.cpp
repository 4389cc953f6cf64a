// The view's rectangles (of its component, its window, the canvas it spans and shows), its
// coordinate conversions, scrolling and the zoom table.
#include "view/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "classes/method_call.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jwind_window.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "view/view_methods.h"

namespace kiv::patcherview {
namespace {

using kiv::objects::method_as;

// Reads and sets a view's rectangles and converts between screen, window pixels and canvas
// coordinates. The rectangle calls for the view and its window first offer the work to the view's
// owner, and only when it declines do they measure the component or native window, or pass the
// request to the holder. Canvas rectangles are worked out in component pixels and turned into
// canvas units by the zoom controller. The save rectangle builds on the view rectangle, and
// keepaskedsaverect, askedsaverect and shownsaverect let a requested rectangle stand in for the
// measured one until the two part. The C functions at the end forward to these.
object* as_object(void* o)
{
    return static_cast<object*>(o);
}

// The owner's method of that name, called with the owner, the view and the rectangle; true
// when the owner has done the work.
bool owner_takes(t_patcherview* x, const char* selector, t_rect* r)
{
    if (!x->owner || object_isnogood(x->owner))
        return false;
    // An owner without this method, or one whose method answers null, leaves the work to the view.
    method m = zgetfn(x->owner, gensym(selector));
    if (!m)
        return false;
    return method_as<void* (*)(object*, t_patcherview*, t_rect*)>(m)(x->owner, x, r) != nullptr;
}

// The frame when there is one, else the view's component.
juce::Component* frame_or_component(t_patcherview* x)
{
    if (x->patcherframe)
        return x->patcherframe;
    return x->component;
}

// Converting an out-of-range double to int is undefined, so the value is clamped first: 3e9 gives
// 2147483647. NaN would pass through the clamp and is made 0. A fraction is cut off, so callers
// that want rounding do it beforehand.
int clamp_to_int(double v)
{
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, lo, hi));
}

t_rect to_rect(const juce::Rectangle<int>& b)
{
    return {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
}

// A window edge in pixels. The toolkit adds and subtracts window coordinates in ints, so edges
// near the int limits would overflow there: they stop at the pixel limit instead.
int window_edge(double v)
{
    return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// The smallest integer rectangle that contains r.
juce::Rectangle<int> enclosing(const t_rect& r)
{
    // Left and top round down, right and bottom round up. With x 10.4 and width 20.2 the edges are
    // 10 and 31, so the width is 21 and no part is cut off. The far edge is rounded from x +
    // width, not from the width alone.
    const int left = window_edge(std::floor(r.x));
    const int top = window_edge(std::floor(r.y));
    const int right = window_edge(std::ceil(r.x + r.width));
    const int bottom = window_edge(std::ceil(r.y + r.height));
    return juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom);
}

// Bounds for the window component, fitted to the screens when it is a window object's window.
juce::Rectangle<int> fitted_to_screens(juce::Component& window, juce::Rectangle<int> bounds)
{
    auto* w = dynamic_cast<kiv::toolkit::TopLevelWindow*>(&window);
    return w ? w->fitToScreens(bounds) : bounds;
}

// The height of the bars the frame shows above the patcher.
int bars_above(PatcherFrame& frame)
{
    // When toolbar 1 is shown unpinned in a non-zero toolbar mode, containers 0 and 1 are left out
    // and only container 2 adds height. Otherwise all three are summed.
    const bool floatingTop = frame.getToolbarMode() != 0 && frame.hasToolbar(1) && !frame.isToolbarPinned(1);
    int height = 0;
    for (int container = floatingTop ? 2 : 0; container < 3; ++container)
        height += frame.getShownBarHeight(container);
    return height;
}

// Compares exactly, with no tolerance, so a change of a single pixel counts as another rectangle.
bool same_rect(const t_rect& a, const t_rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Converts both corners and subtracts them, so width and height come out in canvas units as well.
// The component must exist.
void canvas_corners(t_patcherview* x, juce::Rectangle<int> area, t_rect* r)
{
    ZoomController* zc = x->component->getZoomController();
    const auto a = zc->pixelToCanvas(area.getX(), area.getY());
    const auto b = zc->pixelToCanvas(area.getRight(), area.getBottom());
    *r = {a.x, a.y, b.x - a.x, b.y - a.y};
}

}  // namespace

t_kiv_err get_view_rect(t_patcherview* x, t_rect* r)
{
    if (!x || !r)
        return -1;
    if (owner_takes(x, "getrect", r))
        return 0;
    // A view that has no component yet answers with the default rectangle of its patcher.
    if (!x->component) {
        if (!x->patcher)
            return -1;
        return jpatcher_get_defrect(as_object(x->patcher), r);
    }
    *r = to_rect(x->component->getScreenBounds());
    return 0;
}

t_kiv_err set_view_rect(t_patcherview* x, t_rect* r)
{
    if (!x || !r)
        return -1;
    if (owner_takes(x, "setrect", r))
        return 0;
    if (!x->holder)
        return 0;
    // A rectangle set on purpose replaces the one remembered by keep_asked_saverect. An owner that
    // takes the call returns before this.
    x->keepaskedsaverect = 0;
    t_rect out = *r;
    if (x->patcherframe) {
        // r describes the patcher component alone, but the holder places the whole frame, so the
        // frame works out the bounds it needs around that component.
        const juce::Rectangle<int> component(clamp_to_int(std::round(r->x)), clamp_to_int(std::round(r->y)),
                                             clamp_to_int(std::round(r->width)), clamp_to_int(std::round(r->height)));
        out = to_rect(x->patcherframe->getBoundsForPatcherComponentBounds(component));
    }
    object_method(x->holder, gensym("setrect"), &out);
    return 0;
}

t_kiv_err get_window_rect(t_patcherview* x, t_rect* r)
{
    if (!x || !r)
        return -1;
    if (owner_takes(x, "getwindowrect", r))
        return 0;
    juce::Component* measured = frame_or_component(x);
    if (!measured)
        return -1;
    // With a native window the origin is the screen position of its local 0,0 and the size comes
    // from its bounds. Without one the component's own screen bounds are used.
    if (auto* peer = measured->getPeer()) {
        const auto origin = peer->localToGlobal(juce::Point<int>());
        const auto size = peer->getBounds();
        *r = {double(origin.x), double(origin.y), double(size.getWidth()), double(size.getHeight())};
        return 0;
    }
    *r = to_rect(measured->getScreenBounds());
    return 0;
}

t_kiv_err set_window_rect(t_patcherview* x, t_rect* r)
{
    if (!x || !r)
        return -1;
    if (owner_takes(x, "setwindowrect", r))
        return 0;
    x->keepaskedsaverect = 0;
    // The holder is told before and after the change, so both messages must stay around every path
    // that moves the window.
    if (x->holder)
        object_method(x->holder, gensym("willsetwindowrect"));
    juce::Component* measured = frame_or_component(x);
    // The native window is moved directly, after rounding outwards and fitting to the screens.
    // Without one the holder gets the rectangle unrounded.
    if (auto* peer = measured ? measured->getPeer() : nullptr)
        peer->setBounds(fitted_to_screens(peer->getComponent(), enclosing(*r)), false);
    else if (x->holder)
        object_method(x->holder, gensym("setrect"), r);
    if (x->holder)
        object_method(x->holder, gensym("didsetwindowrect"));
    return 0;
}

t_kiv_err view_getsaverect(t_patcherview* x, t_rect* r)
{
    if (!x || !r)
        return -1;
    // The holder's window is asked about fullscreen; a view without a holder is asked itself.
    object* wind = x->holder ? as_object(object_method(x->holder, gensym("getwind"))) : as_object(x);
    const bool fullscreen = wind && !object_isnogood(wind) && object_attr_getlong(wind, gensym("fullscreen")) != 0;
    t_kiv_err err = 0;
    // In fullscreen the patcher's default rectangle is saved, so the screen-filling size does not
    // end up in the file.
    if (fullscreen)
        err = x->patcher ? jpatcher_get_defrect(as_object(x->patcher), r) : -1;
    else
        err = get_view_rect(x, r);
    if (err != 0)
        return err;
    // The saved rectangle includes the bars: with y 100, height 400 and 30 pixels of bars it
    // becomes y 70, height 430, and the bottom edge stays at 500.
    if (x->patcherframe) {
        const int bars = bars_above(*x->patcherframe);
        r->y -= bars;
        r->height += bars;
    }
    // As long as the measured rectangle is the one seen when the window came up, the asked one is
    // given out. The first difference drops the asked one for good, even if the window later
    // returns to its old place. In fullscreen the memory is neither used nor dropped.
    if (x->keepaskedsaverect && !fullscreen) {
        if (same_rect(*r, x->shownsaverect))
            *r = x->askedsaverect;
        else
            x->keepaskedsaverect = 0;
    }
    return 0;
}

void keep_asked_saverect(t_patcherview* x, const t_rect& asked)
{
    t_rect shown{};
    // The flag is tested first so that view_getsaverect returns the measured rectangle, not one
    // already replaced. An earlier memory is never overwritten, and nothing is kept when shown and
    // asked agree.
    if (x->keepaskedsaverect || view_getsaverect(x, &shown) != 0 || same_rect(shown, asked))
        return;
    x->askedsaverect = asked;
    x->shownsaverect = shown;
    x->keepaskedsaverect = 1;
}

t_kiv_err get_view_span(t_patcherview* x, t_rect* r)
{
    if (!x || !r || !x->component)
        return -1;
    juce::Component* content = x->component->getViewport()->getViewedComponent();
    juce::Component& canvas = x->component->getCanvas();
    if (!content)
        return -1;
    // The corners of the whole scrolled content, expressed in the canvas's own pixels, which is
    // what canvas_corners expects.
    const auto a = canvas.getLocalPoint(content, juce::Point<int>());
    const auto b = canvas.getLocalPoint(content, juce::Point<int>(content->getWidth(), content->getHeight()));
    canvas_corners(x, juce::Rectangle<int>::leftTopRightBottom(a.x, a.y, b.x, b.y), r);
    return 0;
}

t_kiv_err get_visible_canvas_rect(t_patcherview* x, t_rect* r)
{
    if (!x || !r)
        return -1;
    if (!x->component)
        return 0;
    juce::Component& canvas = x->component->getCanvas();
    juce::Component* space = canvas.getParentComponent();
    // The area starts in the coordinates of the canvas's parent. Each step moves it up one level
    // and clips it to the component just left. A canvas lying from -200 to 800 in a parent 300
    // wide at 0 is clipped to 0 to 300, which in canvas pixels is 200 to 500.
    juce::Rectangle<int> area = canvas.getBounds();
    for (; space && space->getParentComponent(); space = space->getParentComponent()) {
        juce::Component* parent = space->getParentComponent();
        area = parent->getLocalArea(space, area).getIntersection(space->getBounds());
        if (area.isEmpty())
            area = {};
    }
    // space is now the topmost component. A canvas without a parent has nothing to clip it and
    // counts as fully visible.
    const auto local = space ? canvas.getLocalArea(space, area) : canvas.getLocalBounds();
    canvas_corners(x, local, r);
    return 0;
}

t_kiv_err view_getvisiblecanvasrect(t_patcherview* x, t_rect* r)
{
    return get_visible_canvas_rect(x, r);
}

t_kiv_err set_visible_canvas_rect(t_patcherview* x, t_rect* r)
{
    // Width and height are divisors below, so zero is refused here.
    if (!x || !r || r->width == 0 || r->height == 0 || !x->component)
        return -1;
    if (!std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->width) || !std::isfinite(r->height))
        return -1;
    PatcherViewport& viewport = *x->component->getViewport();
    const double W = viewport.getWidth(), H = viewport.getHeight();
    const double t = viewport.getScrollBarThickness();
    t_rect span{};
    get_view_span(x, &span);
    const double fitNoBars = std::min(W / r->width, H / r->height);
    // True when the rectangle spans the whole content in that direction, so no scrolling is needed
    // there once it is shown.
    const bool coversX = !(r->x > span.x || span.x + span.width > r->x + r->width);
    const bool coversY = !(r->y > span.y || span.y + span.height > r->y + r->height);
    // A horizontal bar costs height and a vertical bar costs width. The thickness is taken off
    // only if the bar is shown now and will still be needed, which is why the height looks at
    // coversX and the width at coversY.
    const double h = viewport.isHorizontalScrollBarShown() && !coversX ? H - t : H;
    const double w = viewport.isVerticalScrollBarShown() && !coversY ? W - t : W;
    double zoom = std::min(w / r->width, h / r->height);
    // Keeps the bars alone from pushing the zoom just below 1. In a viewport 400 wide with a bar
    // of 10, a rectangle 395 wide gives 390 / 395, about 0.99, but 400 / 395 without the bar, so 1
    // is used when the height is not the tighter limit.
    if (zoom < 1 && fitNoBars > 1)
        zoom = 1;
    // A negative rectangle or a viewport without room gives no zoom: nothing moves.
    if (!(zoom > 0) || !std::isfinite(zoom) || object_attr_setfloat(x, gensym("zoomfactor"), zoom) != 0)
        return -1;
    // Must follow the zoom change, because the pixel position of a canvas point depends on the
    // zoom.
    const auto pixel = x->component->getZoomController()->canvasToPixel(r->x, r->y);
    if (juce::Component* content = viewport.getViewedComponent())
        viewport.setReferencePosition(content->getLocalPoint(&x->component->getCanvas(), pixel));
    return 0;
}

// Either output may be null. Without a component neither is written, so the caller's values stay.
// view_canvastoscreen does the same.
void view_screentocanvas(t_patcherview* x, t_atom_long sx, t_atom_long sy, double* cx, double* cy)
{
    if (!x || !x->component)
        return;
    const auto p = x->component->screenToCanvas(clamp_to_int(double(sx)), clamp_to_int(double(sy)));
    if (cx)
        *cx = p.x;
    if (cy)
        *cy = p.y;
}

void view_canvastoscreen(t_patcherview* x, double cx, double cy, t_atom_long* sx, t_atom_long* sy)
{
    if (!x || !x->component)
        return;
    const auto p = x->component->canvasToScreen(cx, cy);
    if (sx)
        *sx = p.x;
    if (sy)
        *sy = p.y;
}

void view_quantizetozoom(t_patcherview* x, double* cx, double* cy)
{
    if (!x || !x->component || !cx || !cy)
        return;
    ZoomController* zc = x->component->getZoomController();
    // The point goes through the zoom transform to pixels, through to_pixel, and back through the
    // inverse. Both results are computed before either input is overwritten.
    const auto p = ZoomController::apply(zc->transform, *cx, *cy);
    const auto q = ZoomController::apply(zc->inverse, to_pixel(p.x), to_pixel(p.y));
    *cx = q.x;
    *cy = q.y;
}

void view_scrollto(t_patcherview* x, t_pt* point, t_atom_long animate)
{
    if (x && point && x->component)
        x->component->scrollViewportTo({point->x, point->y}, animate != 0);
}

void view_scrollviewtoshow(t_patcherview* x, t_rect* r, t_atom_long animate)
{
    if (x && r && x->component)
        x->component->scrollViewportToShow({r->x, r->y, r->width, r->height}, animate != 0);
}

void view_scrollselectedobjectsintoview(t_patcherview* x, t_atom_long animate)
{
    if (x && x->component)
        x->component->scrollSelectedObjectsIntoView(animate != 0);
}

void view_resizenotify(t_patcherview* x)
{
    touch(x, "rect");
}

void view_visiblecanvasrectnotify(t_patcherview* x)
{
    touch(x, "visiblecanvasrect");
}

void view_refreshscrollbarmode(t_patcherview* x)
{
    if (x && x->component)
        x->component->getViewport()->lookAndFeelChanged();
}

void view_dragactive(t_patcherview* x, t_atom_long flag)
{
    if (!x || !x->component)
        return;
    // Repaints only when the highlight changes, so repeated calls during a drag cost nothing.
    // Comparing against flag != 0 makes every non-zero flag equal.
    if (x->component->dropHighlight != (flag != 0)) {
        x->component->dropHighlight = flag != 0;
        x->component->getCanvas().repaint();
    }
}

}  // namespace kiv::patcherview

namespace {

// In ascending order. Its length is taken with std::size, so an entry can be added without
// touching the count.
const t_int32 kZoomTable[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};

}  // namespace

extern "C" {

void patcherview_get_zoomtable(object*, t_int32* count, t_int32** table)
{
    if (count)
        *count = static_cast<t_int32>(std::size(kZoomTable));
    // The caller gets the static table itself, not a copy, and must neither write to it nor free
    // it.
    if (table)
        *table = const_cast<t_int32*>(kZoomTable);
}

// Like the wrappers below, this casts without checking the class: the argument has to be a
// patcherview or null, and null is dealt with by the function it calls.
t_kiv_err patcherview_getvisiblecanvasrect(object* view, t_rect* r)
{
    return kiv::patcherview::get_visible_canvas_rect(reinterpret_cast<t_patcherview*>(view), r);
}

t_kiv_err patcherview_setvisiblecanvasrect(object* view, t_rect* r)
{
    return kiv::patcherview::set_visible_canvas_rect(reinterpret_cast<t_patcherview*>(view), r);
}

t_kiv_err patcherview_getwindowrect(object* view, t_rect* r)
{
    return kiv::patcherview::get_window_rect(reinterpret_cast<t_patcherview*>(view), r);
}

t_kiv_err patcherview_setwindowrect(object* view, t_rect* r)
{
    return kiv::patcherview::set_window_rect(reinterpret_cast<t_patcherview*>(view), r);
}

t_kiv_err patcherview_getsaverect(object* view, t_rect* r)
{
    return kiv::patcherview::view_getsaverect(reinterpret_cast<t_patcherview*>(view), r);
}

void patcherview_quantizetozoom(object* view, double* cx, double* cy)
{
    kiv::patcherview::view_quantizetozoom(reinterpret_cast<t_patcherview*>(view), cx, cy);
}

void patcherview_screentocanvas(object* view, t_atom_long x, t_atom_long y, double* cx, double* cy)
{
    kiv::patcherview::view_screentocanvas(reinterpret_cast<t_patcherview*>(view), x, y, cx, cy);
}

void patcherview_canvastoscreen(object* view, double cx, double cy, t_atom_long* x, t_atom_long* y)
{
    kiv::patcherview::view_canvastoscreen(reinterpret_cast<t_patcherview*>(view), cx, cy, x, y);
}

}
