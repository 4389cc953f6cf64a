// Path objects: copies of a current path, stroked outlines, measuring and hit tests.
#include "common/juce_convert.h"
#include "context/context.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/sysmem.h"
#include "path/path.h"

using namespace kiv::graphics;

namespace {

// Wraps a JUCE path in a heap object that outlives the context's current path. Objects come from
// copying the current path or from stroking another object, and later drawing on the context does
// not change them. Their points stay in the coordinates they were stored with;
// jgraphics_append_path applies the user transform on the way back. Length, point-along and
// nearest-point calls flatten curves with this one tolerance, so a distance from one of them fits
// the others.
constexpr float kMeasuringTolerance = 0.6f;

}  // namespace

namespace kiv::graphics {

// The caller owns the result and ends it with jgraphics_path_destroy.
t_jpath* path_new(juce::Path path)
{
    auto* p = new _jpath;
    p->path = std::move(path);
    return p;
}

}  // namespace kiv::graphics

juce::Path& jgraphics_juce_path_from_path(t_jpath* path)
{
    // This is the object's own path, not a copy: changes reach the object, and the reference dies
    // with it.
    return path->path;
}

void jgraphics_append_path(t_jgraphics* g, t_jpath* path)
{
    // Adds to the current path without clearing it, and leaves the stored path as it was.
    g->path.addPath(path->path, g->state->user);
}

t_jpath* jgraphics_copy_path(t_jgraphics* g)
{
    return path_new(g->path);
}

void jgraphics_path_roundcorners(t_jgraphics* g, double cornerRadius)
{
    // Works on points already mapped, so a user scale does not enlarge the radius.
    g->path = g->path.createPathWithRoundedCorners(static_cast<float>(cornerRadius));
}

void jgraphics_path_destroy(t_jpath* path)
{
    // Deleting null does nothing, so a null path may be passed.
    delete path;
}

t_jpath* jgraphics_path_createstroked(t_jpath* p, double thickness, t_jgraphics_line_join join,
                                      t_jgraphics_line_cap cap)
{
    juce::Path outline;
    // The result is the outline of the stroke, to be filled rather than stroked; the source path
    // is unchanged.
    stroke_type(static_cast<float>(thickness), join, cap).createStrokedPath(outline, p->path, {}, 1.0f);
    return path_new(std::move(outline));
}

double jgraphics_path_getlength(t_jpath* path)
{
    return path->path.getLength({}, kMeasuringTolerance);
}

void jgraphics_path_getpointalongpath(t_jpath* path, double distancefromstart, double* x, double* y)
{
    // A distance beyond the end gives the path's last point.
    const juce::Point<float> p =
        path->path.getPointAlongPath(static_cast<float>(distancefromstart), {}, kMeasuringTolerance);
    if (x != nullptr)
        *x = p.x;
    if (y != nullptr)
        *y = p.y;
}

double jgraphics_path_getnearestpoint(t_jpath* path, double x, double y, double* path_x, double* path_y)
{
    juce::Point<float> nearest;
    // The result is how far along the path the nearest point lies, not how far it is from x, y.
    const float along = path->path.getNearestPoint({static_cast<float>(x), static_cast<float>(y)}, nearest, {},
                                                   kMeasuringTolerance);
    if (path_x != nullptr)
        *path_x = nearest.x;
    if (path_y != nullptr)
        *path_y = nearest.y;
    return along;
}

long jgraphics_path_intersectsline(t_jpath* path, double x1, double y1, double x2, double y2)
{
    const juce::Line<float> line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                 static_cast<float>(y2));
    return path->path.intersectsLine(line) ? 1 : 0;
}

long jgraphics_path_getpathelems(t_jpath* path, t_jgraphics_path_elem** elems)
{
    long count = 0;
    // The iterator cannot tell its length, so a first walk counts the elements. The second walk
    // visits the same ones, which keeps i below count.
    for (juce::Path::Iterator it(path->path); it.next();)
        ++count;
    // Passing null asks for the count alone, and nothing is allocated.
    if (elems == nullptr)
        return count;
    // The array passes to the caller and has to be released through the sysmem calls, not with
    // delete.
    auto* out = reinterpret_cast<t_jgraphics_path_elem*>(
        sysmem_newptrclear(static_cast<t_ptr_uint>(count) * sizeof(t_jgraphics_path_elem)));
    *elems = out;
    if (out == nullptr)
        return 0;  // empty, or no memory for the elements
    long i = 0;
    for (juce::Path::Iterator it(path->path); it.next(); ++i) {
        t_jgraphics_path_elem& e = out[i];
        // Coordinates that an element does not use are set to 0, so readers have to go by its
        // type.
        switch (it.elementType) {
        case juce::Path::Iterator::startNewSubPath:
            e = {it.x1, it.y1, 0, 0, 0, 0, JGRAPHICS_PATH_STARTNEWSUBPATH};
            break;
        case juce::Path::Iterator::lineTo:
            e = {it.x1, it.y1, 0, 0, 0, 0, JGRAPHICS_PATH_LINETO};
            break;
        case juce::Path::Iterator::quadraticTo:
            e = {it.x1, it.y1, it.x2, it.y2, 0, 0, JGRAPHICS_PATH_QUADRATICTO};
            break;
        case juce::Path::Iterator::cubicTo:
            e = {it.x1, it.y1, it.x2, it.y2, it.x3, it.y3, JGRAPHICS_PATH_CUBICTO};
            break;
        case juce::Path::Iterator::closePath:
            e = {0, 0, 0, 0, 0, 0, JGRAPHICS_PATH_CLOSEPATH};
            break;
        }
    }
    return count;
}
