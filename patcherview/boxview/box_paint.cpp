// The two paint passes of a box view: the cached background and the object's own drawing
// before the children; the selection outline, the frame and the rings after them.
#include <algorithm>
#include <cstring>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxlayer.h"
#include "kiv/jcolor.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatcherview.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

constexpr t_jrgba kDragOver{0, 0, 205.0 / 255.0, 0.25};
constexpr t_jrgba kCurrentUse{0.03, 0.86, 0.24, 0.15};
constexpr t_jrgba kAnnotation{238.0 / 255.0, 232.0 / 255.0, 170.0 / 255.0, 0.7};

// Exact comparison is intended: the cached colours are plain copies of earlier parameters, so an
// unchanged colour compares equal.
bool same_colour(const t_jrgba& a, const t_jrgba& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A context for one pass, published as the view's for the time of the pass.
class PassContext {
public:
    PassContext(juce::Graphics& g, const juce::AffineTransform& transform, int margin, t_patcherview* view, double w,
                double h)
        : view_(reinterpret_cast<object*>(view))
    {
        // Shifts the origin by the margin, so that drawing code can use (0, 0) for the corner of
        // the box itself and negative coordinates for what lies outside it.
        const auto t = transform.translated(static_cast<float>(margin), static_cast<float>(margin));
        g_ = jgraphics_create_internal(g, t, w + 2 * BoxComponent::kMargin, h + 2 * BoxComponent::kMargin);
        patcherview_set_jgraphics(view_, g_);
    }
    ~PassContext()
    {
        // The view's pointer is cleared before the context is destroyed, so nobody can fetch a
        // dead context through the view between passes.
        patcherview_set_jgraphics(view_, nullptr);
        if (g_)
            jgraphics_destroy(g_);
    }
    PassContext(const PassContext&) = delete;
    PassContext& operator=(const PassContext&) = delete;
    t_jgraphics* get() const { return g_; }

private:
    object* view_;
    t_jgraphics* g_ = nullptr;
};

}  // namespace

// Only adds to the current path; the caller starts the path and fills or strokes it. A zero or
// negative radius gives square corners.
void rounded(t_jgraphics* g, double x, double y, double w, double h, double radius)
{
    if (radius > 0)
        jgraphics_rectangle_rounded(g, x, y, w, h, radius, radius);
    else
        jgraphics_rectangle(g, x, y, w, h);
}

void stroke_rounded(t_jgraphics* g, double x, double y, double w, double h, double radius, double width,
                    const t_jrgba& colour)
{
    jgraphics_new_path(g);
    rounded(g, x, y, w, h, radius);
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_set_line_width(g, width);
    jgraphics_stroke(g);
}

// Sends a paint message to the object, which draws through the context published on the view. It
// therefore works only while a PassContext is alive, and does nothing if the object lacks the
// method.
void BoxComponent::callPaintMethod(juce::Graphics& g, symbol* name)
{
    auto* ctx = static_cast<t_jgraphics*>(patcherview_get_jgraphics(reinterpret_cast<object*>(getView())));
    method m = object_getmethod(box, name);
    if (!m || !ctx)
        return;
    const int m2 = getMarginForScreen();
    // Both the context and the JUCE graphics are saved, since the object may change either. The
    // restores run in reverse order, and the fresh paths keep leftovers from leaking into or out
    // of the object's drawing.
    jgraphics_save(ctx);
    g.saveState();
    // Keeps the object out of the margin but leaves one extra pixel to the right and below. With a
    // width of 110 and a margin of 5, the clip starts at 5 and is 101 wide.
    g.reduceClipRegion(m2, m2, getWidth() + 1 - 2 * m2, getHeight() + 1 - 2 * m2);
    jgraphics_new_path(ctx);
    object_method(box, name, getView());
    jgraphics_new_path(ctx);
    g.restoreState();
    jgraphics_restore(ctx);
}

// Draws the fill through a cached layer, which is invalidated when the fill colour or corner size
// differs from the last one drawn. A box that wants no background or has a fully transparent fill
// gets none.
void BoxComponent::paintBackground(const t_jboxdrawparams& params, double w, double h)
{
    auto* b = reinterpret_cast<t_jbox*>(box);
    if (!b->b_drawbackground || params.d_boxfillcolor.alpha <= 0)
        return;
    object* view = reinterpret_cast<object*>(getView());
    symbol* name = gensym("#bglayer");
    if (!same_colour(params.d_boxfillcolor, bgLayerParams.d_boxfillcolor) ||
        params.d_cornersize != bgLayerParams.d_cornersize) {
        jbox_invalidate_layer(box, view, name);
        bgLayerParams.d_boxfillcolor = params.d_boxfillcolor;
        bgLayerParams.d_cornersize = params.d_cornersize;
    }
    // The layer is redrawn only when a context is handed out; the cached picture is painted in
    // either case. Its size includes kMargin on every side, so the translation here and the
    // -kMargin offset at painting cancel out.
    if (t_jgraphics* lg = jbox_start_layer(box, view, name, w + 2 * kMargin, h + 2 * kMargin)) {
        const double bw = params.d_borderthickness;
        jgraphics_translate(lg, kMargin, kMargin);
        // Inset by half the border, so the fill ends under the middle of the border line. With w =
        // 100 and a border of 2, it runs from 1 to 99.
        rounded(lg, bw / 2, bw / 2, w - bw, h - bw, params.d_cornersize);
        jgraphics_set_source_jrgba(lg, &params.d_boxfillcolor);
        jgraphics_fill(lg);
        jbox_end_layer(box, view, name);
    }
    jbox_paint_layer(box, view, name, -kMargin, -kMargin);
}

// First pass, before the children. The context must exist before callPaintMethod, which gets it
// from the view rather than as an argument.
void BoxComponent::paint(juce::Graphics& g, const juce::AffineTransform& transform)
{
    const t_rect r = boxRect();
    t_jboxdrawparams params{};
    jbox_getdrawparams(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(getView()), &params);
    PassContext ctx(g, transform, getMarginForScreen(), getView(), r.width, r.height);
    if (!ctx.get())
        return;
    paintBackground(params, r.width, r.height);
    callPaintMethod(g, gensym("paint"));
}

// Draws the outline for a selected box, or a fainter and wider one for a hovered box under
// auto-lock. Nothing is drawn while boxes are being moved or sized, or if the object answers that
// it handles selection itself, unless the view reports this box as the format palette's target.
void BoxComponent::paintSelection(t_jgraphics* g, double w, double h, double corner)
{
    object* o = jbox_get_object(box);
    object* view = reinterpret_cast<object*>(getView());
    const bool selectionAware = o && zgetfn(o, gensym("selection_aware")) &&
                                object_method(o, gensym("selection_aware")) &&
                                !(zgetfn(view, gensym("formatpalette_istarget")) &&
                                  object_method(view, gensym("formatpalette_istarget"), box));
    const bool busy = patcherComponent->movingBoxesActive || patcherComponent->sizingBoxesActive;
    const bool autolock = auto_lock_unselected(patcherComponent, nullptr);
    if (selectionAware || busy || !(isSelected() || (autolock && (frameHover || hasInspectorButton))))
        return;
    // Black is the starting value for the colour lookup. Its alpha does not matter, as it is
    // overwritten just below.
    t_jrgba colour{0, 0, 0, 1};
    jcolor_getcolor(gensym("patcher_box_selection"), &colour, nullptr);
    const bool hover = autolock && frameHover;
    colour.alpha = hover ? 0.4 : 0.8;
    const double d = hover ? 4 : 2;
    // The path is kept between paints and rebuilt when the width, corner or box size changes. The
    // width is stored negated, so it must be compared negated as well.
    if (selectionPath && (selectionPathWidth != -d || selectionPathCorner != corner || selectionPathSize[0] != w ||
                          selectionPathSize[1] != h)) {
        jgraphics_path_destroy(selectionPath);
        selectionPath = nullptr;
    }
    jgraphics_new_path(g);
    if (!selectionPath) {
        // Half the line width outside the box, so the stroke just touches its edge: with d = 4 the
        // path starts at -2 and the line covers -4 to 0. Rounded corners grow by 3 to follow the
        // larger rectangle, while square ones stay square.
        rounded(g, -d / 2, -d / 2, w + d, h + d, corner != 0 ? corner + 3 : 0);
        // The copy belongs to this view and outlives the pass, so it must be destroyed before it
        // is replaced.
        selectionPath = jgraphics_copy_path(g);
        selectionPathWidth = -d;
        selectionPathCorner = corner;
        selectionPathSize[0] = w;
        selectionPathSize[1] = h;
    } else {
        jgraphics_append_path(g, selectionPath);
    }
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_set_line_width(g, d);
    jgraphics_stroke(g);
}

// Uses a cached layer when there is a visible border, and calls paintFrame directly otherwise. The
// three compared values are the ones the layer was last drawn with, so a change invalidates it
// before it is reused.
void BoxComponent::paintFrameLayer(t_jgraphics* g, const t_jboxdrawparams& params)
{
    object* view = reinterpret_cast<object*>(getView());
    if (!same_colour(params.d_bordercolor, frameLayerParams.d_bordercolor) ||
        params.d_borderthickness != frameLayerParams.d_borderthickness ||
        params.d_cornersize != frameLayerParams.d_cornersize) {
        invalidateFrame();
        frameLayerParams.d_bordercolor = params.d_bordercolor;
        frameLayerParams.d_borderthickness = params.d_borderthickness;
        frameLayerParams.d_cornersize = params.d_cornersize;
    }
    if (params.d_borderthickness > 0 && params.d_bordercolor.alpha > 0) {
        const t_rect r = boxRect();
        symbol* name = gensym("#framelayer");
        if (t_jgraphics* lg = jbox_start_layer(box, view, name, r.width + 2 * kMargin, r.height + 2 * kMargin)) {
            jgraphics_translate(lg, kMargin, kMargin);
            paintFrame(lg, params);
            jbox_end_layer(box, view, name);
        }
        jbox_paint_layer(box, view, name, -kMargin, -kMargin);
    } else {
        paintFrame(g, params);
    }
}

// The drag-over ring is drawn in locked views too; the current-use ring and the annotation marker
// only while unlocked. A missing view counts as unlocked.
void BoxComponent::paintRings(t_jgraphics* g, double w, double h, double corner)
{
    if (reinterpret_cast<t_jbox*>(box)->b_draghover)
        stroke_rounded(g, 3, 3, w - 6, h - 6, corner, 6, kDragOver);
    t_patcherview* view = getView();
    if (view && view->locked)
        return;
    if (patcherComponent->currentUseBox == this)
        stroke_rounded(g, 0, 0, w, h, corner, 7, kCurrentUse);
    const char* annotation = jbox_get_annotation(box);
    if (annotation && *annotation) {
        jgraphics_set_source_jrgba(g, &kAnnotation);
        // A 6 by 6 square, 3 in from the top and right edges: in a box 100 wide it covers 91 to
        // 97.
        jgraphics_rectangle_fill_fast(g, w - 9, 3, 6, 6);
    }
}

// Second pass, after the children. The order sets what covers what: the object's own drawing lies
// under the selection outline, then come the frame and the rings.
void BoxComponent::paintOverChildren(juce::Graphics& g, const juce::AffineTransform& transform)
{
    const bool overChildren = object_attr_getlong(box, gensym("paintoverchildren")) != 0;
    t_jboxdrawparams params{};
    jbox_getdrawparams(reinterpret_cast<t_jbox*>(box), reinterpret_cast<object*>(getView()), &params);
    const double corner = object_attr_getfloat(box, gensym("cornersize"));
    const t_rect r = boxRect();
    PassContext ctx(g, transform, getMarginForScreen(), getView(), r.width, r.height);
    if (!ctx.get())
        return;
    if (overChildren)
        callPaintMethod(g, gensym("paintoverchildren"));
    paintSelection(ctx.get(), r.width, r.height, corner);
    paintFrameLayer(ctx.get(), params);
    paintRings(ctx.get(), r.width, r.height, corner);
}

}  // namespace kiv::patcherview

