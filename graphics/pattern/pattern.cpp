/*
 * Creates the sources a context draws with, counts their references and turns each into a JUCE
 * fill when a drawing operation needs it. fill_for has the pattern's update_fill bring kept_fill
 * up to date, then hands out a copy carrying that operation's opacity. Solid fills are built once,
 * image fills again when their placement changes, and gradient fills at each call. The create
 * functions return a pattern with one reference, and the destroy call that takes the count to zero
 * deletes it.
 */
#include "pattern/pattern.h"

#include "common/juce_convert.h"
#include "surface/surface.h"

using namespace kiv::graphics;

juce::FillType _jpattern::fill_for(const juce::AffineTransform& transform, double alpha)
{
    // Every update_fill leaves kept_fill set, also for an invalid image or a gradient without
    // stops, so it can be dereferenced next.
    update_fill(transform);
    // The opacity goes onto a copy. Scaling kept_fill itself would add up: two operations at 0.5
    // would leave the second at 0.25.
    juce::FillType fill = *kept_fill;
    if (alpha < 1.0)
        fill.setOpacity(fill.getOpacity() * static_cast<float>(alpha));
    return fill;
}

namespace kiv::graphics {

void SolidPattern::update_fill(const juce::AffineTransform&)
{
    // One colour looks the same under every transform, so the first fill serves for good. Code
    // that changes the colour fields later must reset kept_fill.
    if (!kept_fill)
        kept_fill = std::make_unique<juce::FillType>(colour_from_rgba(red, green, blue, alpha));
}

// Copying a juce::Image shares its pixels, so the pattern holds the surface by its reference and
// the pixels by the image.
SurfacePattern::SurfacePattern(t_jsurface* s) : surface(jgraphics_surface_reference(s))
{
    if (surface != nullptr)
        image = surface->image;
}

SurfacePattern::~SurfacePattern()
{
    // The fill and the image let go of the pixels before the surface reference is dropped. Left to
    // themselves they would be released after it, because members and bases are destroyed after
    // the destructor's body.
    kept_fill.reset();
    image = juce::Image();
    jgraphics_surface_destroy(surface);
}

// The matrix leads from user to pattern coordinates, while a JUCE fill wants the way from the
// image to the target, hence the inverse. With a matrix that scales by 2, image point 20 lands at
// user point 10 and the image appears at half size. The offsets are added last, in target
// coordinates.
void SurfacePattern::update_fill(const juce::AffineTransform& transform)
{
    // Kept while the placement stays the same; a later use under another transform or matrix
    // places the image anew.
    const juce::AffineTransform placement =
        matrix.inverted().followedBy(transform).translated(static_cast<float>(offset_x), static_cast<float>(offset_y));
    if (!image.isValid())
        kept_fill = std::make_unique<juce::FillType>(juce::Colours::transparentBlack);
    else if (!kept_fill || kept_fill->transform != placement)
        kept_fill = std::make_unique<juce::FillType>(image, placement);
}

// The gradient starts without stops and paints nothing until one is added.
GradientPattern::GradientPattern(float x1, float y1, float x2, float y2, bool radial)
{
    gradient.point1 = {x1, y1};
    gradient.point2 = {x2, y2};
    gradient.isRadial = radial;
    extend = JGRAPHICS_EXTEND_PAD;
}

void GradientPattern::update_fill(const juce::AffineTransform& transform)
{
    // JUCE needs two stops: one paints its colour, none paints nothing.
    const int stops = gradient.getNumColours();
    if (stops == 0)
        kept_fill = std::make_unique<juce::FillType>(juce::Colours::transparentBlack);
    else if (stops == 1)
        kept_fill = std::make_unique<juce::FillType>(gradient.getColour(0));
    else {
        // Built anew each time, because the stops, the matrix and the transform may all have
        // changed since the last call. The single-colour cases above need no transform.
        kept_fill = std::make_unique<juce::FillType>(gradient);
        kept_fill->transform = matrix.inverted().followedBy(transform);
    }
}

}  // namespace kiv::graphics

t_jpattern* jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha)
{
    return new SolidPattern(red, green, blue, alpha);
}

t_jpattern* jgraphics_pattern_create_for_surface(t_jsurface* surface)
{
    return new SurfacePattern(surface);
}

t_jpattern* jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1)
{
    return new GradientPattern(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                               static_cast<float>(y1), false);
}

t_jpattern* jgraphics_pattern_create_radial(double x0, double y0, double radius0, double x1, double y1, double radius1)
{
    auto* p = new GradientPattern(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                                  static_cast<float>(y1), true);
    p->radius1 = static_cast<float>(radius0);
    p->radius2 = static_cast<float>(radius1);
    return p;
}

void jgraphics_pattern_add_color_stop_rgba(t_jpattern* pattern, double offset, double red, double green, double blue,
                                           double alpha)
{
    // The cast gives null for a null pattern and for other kinds, so the call is then ignored.
    auto* gradient = dynamic_cast<GradientPattern*>(pattern);
    if (gradient == nullptr)
        return;
    gradient->gradient.addColour(offset, colour_from_rgba(red, green, blue, alpha));
    // The kept fill has its own copy of the gradient, without the new stop.
    gradient->kept_fill.reset();
}

t_jpattern* jgraphics_pattern_reference(t_jpattern* pattern)
{
    // The count is a plain int, so two threads must not change it at the same time.
    if (pattern != nullptr)
        ++pattern->refcount;
    return pattern;
}

void jgraphics_pattern_destroy(t_jpattern* pattern)
{
    if (pattern != nullptr && --pattern->refcount <= 0)
        delete pattern;
}

t_jgraphics_pattern_type jgraphics_pattern_get_type(t_jpattern* pattern)
{
    return static_cast<t_jgraphics_pattern_type>(pattern->type());
}

void jgraphics_pattern_set_extend(t_jpattern* pattern, t_jgraphics_extend extend)
{
    pattern->extend = static_cast<int>(extend);
}

t_jgraphics_extend jgraphics_pattern_get_extend(t_jpattern* pattern)
{
    return static_cast<t_jgraphics_extend>(pattern->extend);
}

void jgraphics_pattern_set_matrix(t_jpattern* pattern, const t_jgraphics_matrix* matrix)
{
    // No reset of kept_fill is needed after a matrix change: image fills compare their placement
    // and gradient fills are rebuilt anyway.
    pattern->matrix = transform_from_matrix(*matrix);
}

void jgraphics_pattern_get_matrix(t_jpattern* pattern, t_jgraphics_matrix* matrix)
{
    *matrix = matrix_from_transform(pattern->matrix);
}

void jgraphics_pattern_translate(t_jpattern* pattern, double tx, double ty)
{
    // The move is applied after what the matrix already does, as are scaling and rotation below,
    // so the order of calls matters. Scale by 2 then translate by 10 takes 5 to 20; the other
    // order takes it to 30.
    if (pattern != nullptr)
        pattern->matrix = pattern->matrix.translated(static_cast<float>(tx), static_cast<float>(ty));
}

void jgraphics_pattern_scale(t_jpattern* pattern, double sx, double sy)
{
    if (pattern != nullptr)
        pattern->matrix = pattern->matrix.scaled(static_cast<float>(sx), static_cast<float>(sy));
}

// The angle is in radians and turns about the origin.
void jgraphics_pattern_rotate(t_jpattern* pattern, double angle)
{
    if (pattern != nullptr)
        pattern->matrix = pattern->matrix.rotated(static_cast<float>(angle));
}

void jgraphics_pattern_identity_matrix(t_jpattern* pattern)
{
    if (pattern != nullptr)
        pattern->matrix = juce::AffineTransform();
}

// The pointer is lent: the reference stays with the pattern, so a caller who needs the surface for
// longer must take one.
t_jsurface* jgraphics_pattern_get_surface(t_jpattern* pattern)
{
    auto* surface_pattern = dynamic_cast<SurfacePattern*>(pattern);
    return surface_pattern != nullptr ? surface_pattern->surface : nullptr;
}
