// The canvas: background, device area, grid tile, rubber band and drop frame; focus traversal
// in locked views; snapshots of the canvas.
#include <algorithm>
#include <cmath>

#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jsnapping.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Tiles hold about this many pixels per axis.
constexpr double kTileSize = 512;
// Cells narrower than this draw no grid: a tiny grid size would draw millions of lines.
constexpr double kMinimumCell = 2;
// Nor do cells wider than this: a tile holds at least one cell, of that many pixels squared.
constexpr double kMaximumCell = 4096;

// The small addition lifts values that arithmetic left just under a half: 2.49999999 gives 3, not
// 2. It also sends negative halves upward, so -2.5 gives -2.
int rounded(double v)
{
    return static_cast<int>(std::lround(v + 1.5e-8));
}

object* as_object(void* o)
{
    return static_cast<object*>(o);
}

juce::Colour to_colour(const t_jrgba& c)
{
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// White stands in when the patcher's colour can't be read.
juce::Colour editing_colour(t_jpatcher* p)
{
    t_jrgba c{};
    if (jpatcher_get_editing_bgcolor(as_object(p), &c) != 0)
        return juce::Colours::white;
    return to_colour(c);
}

// Tile size and error on one axis for a cell of that many pixels.
void tile_axis(double cell, int& size, double& error)
{
    // A tile holds a whole number of cells so that the pattern continues across its seams. A cell
    // of 15.3 pixels gives 33 cells, 504.9 pixels, so the size is 505 and the error 0.1.
    if (cell < kTileSize) {
        const int n = rounded(kTileSize / cell);
        size = rounded(n * cell);
        error = size - n * cell;
    } else {
        size = rounded(cell);
        error = size - cell;
    }
}

}  // namespace

// Rebuilds the tile when the cell size, the line mode or the colour has changed. A cell size of 0
// afterwards tells paintGridWithTiledImage to draw no grid.
void PatcherContentComponent::makeGridBrushImageCurrent()
{
    t_jpatcher* p = owner.getPatcher();
    const juce::Colour colour = editing_colour(p);
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(as_object(p), &gx, &gy);
    const double zoom = owner.getZoomFactor();
    const double cw = gx * zoom, ch = gy * zoom;
    // The range test is negated so that a NaN is refused as well. A grid size of 15 at zoom 0.1
    // gives 1.5 pixels and no grid.
    if (gx == 0 || gy == 0 || !(cw >= kMinimumCell && cw <= kMaximumCell && ch >= kMinimumCell && ch <= kMaximumCell)) {
        // Zero can't equal an accepted cell size, so the tile is built afresh once the grid is
        // drawable again.
        cellWidth = cellHeight = 0;
        return;
    }
    const t_patcherview* view = owner.getPatcherView();
    const bool lines = view && view->grid;
    if (gridImage.isValid() && cw == cellWidth && ch == cellHeight && lines == gridLines && colour == gridColour)
        return;

    int tw = 0, th = 0;
    tile_axis(cw, tw, tileErrorX);
    tile_axis(ch, th, tileErrorY);
    // The tile is cleared to transparent, which lets the background and the device shading show
    // between the marks.
    gridImage = juce::Image(juce::Image::ARGB, tw, th, true);
    cellWidth = cw, cellHeight = ch, gridLines = lines, gridColour = colour;
    ++tileBuilds;

    juce::Graphics g(gridImage);
    if (lines) {
        g.setColour(colour.contrasting(0.1f));
        // Multiplying anew for each line keeps rounding from adding up: cells of 15.3 put lines at
        // 0, 15, 31 and 46. The line that would fall on the tile's far edge is left to the next
        // tile's first line.
        for (int k = 0, x = 0; (x = rounded(k * cw)) < tw; ++k)
            g.fillRect(x, 0, 1, th);
        for (int k = 0, y = 0; (y = rounded(k * ch)) < th; ++k)
            g.fillRect(0, y, tw, 1);
        return;
    }
    // Single dots at the crossings get a stronger contrast than full lines.
    g.setColour(colour.contrasting(0.2f));
    for (int i = 0, x = 0; (x = rounded(i * cw)) < tw; ++i)
        for (int j = 0, y = 0; (y = rounded(j * ch)) < th; ++j)
            g.fillRect(x, y, 1, 1);
}

void PatcherContentComponent::paintGridWithTiledImage(juce::Graphics& g)
{
    PatcherViewport& viewport = *owner.getViewport();
    const auto ref = viewport.getReferencePosition();
    const int w = viewport.getMaximumVisibleWidth(), h = viewport.getMaximumVisibleHeight();
    makeGridBrushImageCurrent();
    if (cellWidth == 0 || cellHeight == 0 || !gridImage.isValid())
        return;
    const auto origin = owner.getZoomController()->canvasToPixel(0, 0);
    // The fraction of a cell by which the canvas origin is offset sets the grid's phase. An origin
    // at pixel 40 with cells of 15.3 gives about 0.614, or 9 pixels.
    const double fx = std::fmod(origin.x / cellWidth, 1.0);
    const double fy = std::fmod(origin.y / cellHeight, 1.0);
    const int nx = ref.x / gridImage.getWidth();
    const int ny = ref.y / gridImage.getHeight();
    // Each tile is off from its cells by the tile error, so the pattern drifts with distance. With
    // tiles of 505 and an error of 0.1, a view starting at 5050 lies 10 tiles in and is pulled
    // back by 1 pixel.
    const int ax = rounded(fx * cellWidth) - rounded(nx * tileErrorX);
    const int ay = rounded(fy * cellHeight) - rounded(ny * tileErrorY);
    g.setTiledImageFill(gridImage, ax, ay, 1.0f);
    g.fillRect(ref.x, ref.y, w, h);
}

void PatcherContentComponent::paint(juce::Graphics& g)
{
    t_patcherview* view = owner.getPatcherView();
    t_jpatcher* p = owner.getPatcher();
    auto* po = as_object(p);
    const bool locked = view && view->locked;
    const bool presentation = view && view->presentation;
    const bool openInPresentation = object_attr_getlong(p, gensym("openinpresentation")) != 0;

    bool opaque = false;
    // The background is forced opaque only if the window is opaque and the enclosing frame is the
    // one this view names as its own.
    if (auto* top = getTopLevelComponent(); top && top->isOpaque())
        if (auto* frame = findParentComponentOfClass<PatcherFrame>())
            opaque = view && frame == view->patcherframe;

    juce::Colour colour;
    if (locked) {
        t_jrgba c{};
        jpatcher_get_bgcolor(po, &c);
        // A view without a holder is the one shown inside the patcher's box.
        if (!view || !view->holder)
            jpatcher_bgcolor_override(p, &c);
        colour = to_colour(c);
    } else {
        colour = editing_colour(p);
    }
    if (opaque)
        colour = colour.withAlpha(1.0f);
    g.setColour(colour);
    g.fillAll();
    // A locked view ends with its background: no device area and no grid.
    if (locked)
        return;

    juce::Rectangle<int> device;
    // The device area belongs to the mode the patcher opens in, so it is left out while the other
    // mode is shown.
    const bool showDevice = presentation == openInPresentation;
    if (showDevice) {
        double dw = object_attr_getfloat(p, gensym("devicewidth"));
        double dh = object_attr_getfloat(p, gensym("deviceheight"));
        double openrect[4] = {};
        object_attr_getdouble_array(p, gensym("openrect"), 4, openrect);
        ZoomController* zc = owner.getZoomController();
        const auto topLeft = zc->canvasToPixel(0, 0);
        // With no device size and no opening size, the area runs from the origin to the canvas's
        // far edges, and only what lies left of or above the origin is shaded.
        if (dw == 0 && dh == 0 && openrect[2] <= 0 && openrect[3] <= 0) {
            device = juce::Rectangle<int>::leftTopRightBottom(topLeft.x, topLeft.y, getWidth(), getHeight());
        } else {
            // Each axis falls back by itself: a device width of 320 with no height takes the
            // height from "openrect".
            if (dw == 0)
                dw = openrect[2];
            if (dh == 0)
                dh = openrect[3];
            auto bottomRight = zc->canvasToPixel(dw, dh);
            // An edge that lands on pixel 0 counts as no limit and moves to the canvas's edge.
            if (bottomRight.x == 0)
                bottomRight.x = getWidth();
            if (bottomRight.y == 0)
                bottomRight.y = getHeight();
            device = juce::Rectangle<int>::leftTopRightBottom(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
        }
        juce::RectangleList<int> outside(getLocalBounds());
        outside.subtract(device);
        g.setColour(colour.contrasting(0.05f));
        g.fillRectList(outside);
    }
    // The grid goes over the shading but under the device frame, so this order matters.
    paintGridWithTiledImage(g);
    if (showDevice) {
        g.setColour(colour.contrasting(0.7f));
        // Expanded by one pixel, the frame lies just outside the device area and covers none of
        // it.
        g.drawRect(device.expanded(1), 1);
    }
}

void PatcherContentComponent::paintOverChildren(juce::Graphics& g)
{
    if (owner.dragRectActive) {
        g.setColour(juce::Colours::white);
        g.drawRect(owner.dragRect, 1);
        // The fill comes second and covers the outline's pixels too.
        g.setColour(PatcherComponent::s_box_activeselectioncolor);
        g.fillRect(owner.dragRect);
    }
    t_patcherview* view = owner.getPatcherView();
    if (!owner.dropHighlight || !view)
        return;
    t_rect r{};
    object_method(view, gensym("getvisiblecanvasrect"), &r);
    ZoomController* zc = owner.getZoomController();
    const auto a = zc->canvasToPixel(r.x, r.y);
    const auto b = zc->canvasToPixel(r.x + r.width, r.y + r.height);
    g.setColour(juce::Colour(0xff0000cd).withAlpha(0.25f));
    // The six-pixel frame is drawn inward from the rectangle, so it stays within the visible area.
    g.drawRect(juce::Rectangle<int>::leftTopRightBottom(a.x, a.y, b.x, b.y), 6);
}

std::unique_ptr<juce::ComponentTraverser> PatcherContentComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<PatcherKeyboardFocusTraverser>(owner);
}

// Finds the box that the current one names in the given attribute. An unlocked view, an empty
// name, an unknown box or a component that doesn't want the keyboard all end at the fallback.
juce::Component* PatcherKeyboardFocusTraverser::follow(juce::Component* current, const char* attribute,
                                                       juce::Component* fallback)
{
    t_patcherview* view = owner.getPatcherView();
    object* box = current && view && view->locked ? owner.getBoxOfComponent(current) : nullptr;
    symbol* name = box ? object_attr_getsym(box, gensym(attribute)) : nullptr;
    if (!name || !name->name[0])
        return fallback;
    // Names are tried before ids, so a box with that name wins over one with that id.
    t_jbox* target = jpatcher_getnamedbox(owner.getPatcher(), name);
    if (!target)
        target = jpatcher_getboxfromid(owner.getPatcher(), name);
    juce::Component* component = target ? owner.getBoxComponent(as_object(target)) : nullptr;
    return component && component->getWantsKeyboardFocus() ? component : fallback;
}

juce::Component* PatcherKeyboardFocusTraverser::getNextComponent(juce::Component* current)
{
    return follow(current, "nextfocus", &owner.getCanvas());
}

juce::Component* PatcherKeyboardFocusTraverser::getPreviousComponent(juce::Component* current)
{
    return follow(current, "prevfocus", &owner);
}

// Changes the live patcher for the picture: hidden flags, selection and fade time. The undoing
// sits at the end, so an early return in between would leave boxes hidden or the selection quiet.
juce::Image PatcherComponent::createPatcherSnapshot(juce::Rectangle<int> area, bool onlySelected, bool noFade)
{
    auto* po = reinterpret_cast<object*>(patcher);
    // This copy must be taken before the deselection below, as it serves both the hiding and the
    // restoring.
    const auto selectedNow = getSelectedBoxes();
    auto selected = [&selectedNow](object* box) { return std::find(selectedNow.begin(), selectedNow.end(), box) != selectedNow.end(); };
    // Each box and cord hidden here, to be shown again afterwards.
    std::vector<object*> hiddenBoxes, hiddenLines;
    if (onlySelected) {
        // Boxes already hidden are passed over, so that restoring doesn't reveal them.
        for (object* b = jpatcher_get_firstobject(po); b; b = jbox_get_nextobject(b))
            if (!selected(b) && !jbox_get_hidden(b)) {
                jbox_set_hidden(b, 1);
                hiddenBoxes.push_back(b);
            }
        // A cord stays only if both its ends are selected: with A and B selected, A to B remains
        // and B to C is hidden.
        for (object* l = jpatcher_get_firstline(po); l; l = jpatchline_get_nextline(l))
            if (!(selected(jpatchline_get_box1(l)) && selected(jpatchline_get_box2(l))) && !jpatchline_get_hidden(l)) {
                jpatchline_set_hidden(l, 1);
                hiddenLines.push_back(l);
            }
    }
    // While mapping is enabled, the selection is neither saved here nor put back below.
    const bool mapping = patcherView && patcherView->ismappingenabled;
    const auto boxes = mapping ? std::vector<object*>() : selectedNow;
    const auto lines = mapping ? std::vector<object*>() : selectedLines;
    selectedBoxes.setQuiet(true);
    selectedBoxes.deselectAll();
    if (!(patcherView && patcherView->presentation))
        selectedLines.clear();

    const auto whole = contentComponent->getLocalBounds();
    // An area without width or height stands for the whole canvas.
    const auto region = area.getWidth() > 0 && area.getHeight() > 0 ? area : whole;
    const int fade = s_currentboxfadetime;
    if (noFade)
        s_currentboxfadetime = 0;
    juce::Image image = contentComponent->createComponentSnapshot(region, true, 1.0f);
    // Put back straight after the snapshot, so the zero fade time applies to this picture alone.
    s_currentboxfadetime = fade;

    if (!mapping) {
        setSelectedBoxes(boxes);
        selectedLines = lines;
    }
    // Quiet mode ends only after the selection is back, so it spans both the clearing and the
    // restoring.
    selectedBoxes.setQuiet(false);
    for (object* b : hiddenBoxes)
        jbox_set_hidden(b, 0);
    for (object* l : hiddenLines)
        jpatchline_set_hidden(l, 0);
    return image;
}

}  // namespace kiv::patcherview
