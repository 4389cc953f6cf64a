// Matrix arithmetic; every operation but init_rotate goes through JUCE's single-precision
// transform and composes on the output side.
#include <cmath>

#include "common/juce_convert.h"
#include "kiv/jgraphics.h"

using namespace kiv::graphics;

namespace {

// Builds and changes affine matrices in the caller's storage. The init functions write all six
// coefficients as doubles, so they may be given uninitialised memory; the others read an existing
// matrix and round its coefficients to float, even ones they leave unchanged.
template <typename Op>
void update(t_jgraphics_matrix* x, Op op)
{
    *x = matrix_from_transform(op(transform_from_matrix(*x)));
}

}  // namespace

void jgraphics_matrix_init(t_jgraphics_matrix* x, double xx, double yx, double xy, double yy, double x0, double y0)
{
    *x = {xx, yx, xy, yy, x0, y0};
}

void jgraphics_matrix_init_identity(t_jgraphics_matrix* x)
{
    *x = {1, 0, 0, 1, 0, 0};
}

void jgraphics_matrix_init_translate(t_jgraphics_matrix* x, double tx, double ty)
{
    *x = {1, 0, 0, 1, tx, ty};
}

void jgraphics_matrix_init_scale(t_jgraphics_matrix* x, double sx, double sy)
{
    *x = {sx, 0, 0, sy, 0, 0};
}

void jgraphics_matrix_init_rotate(t_jgraphics_matrix* x, double radians)
{
    // At pi/2, (1, 0) maps to (0, 1).
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    *x = {c, s, -s, c, 0, 0};
}

void jgraphics_matrix_translate(t_jgraphics_matrix* x, double tx, double ty)
{
    update(x, [&](const juce::AffineTransform& t) { return t.translated(static_cast<float>(tx), static_cast<float>(ty)); });
}

// Scales the existing offset too: x0 = 10 scaled by 2 becomes 20.
void jgraphics_matrix_scale(t_jgraphics_matrix* x, double sx, double sy)
{
    update(x, [&](const juce::AffineTransform& t) { return t.scaled(static_cast<float>(sx), static_cast<float>(sy)); });
}

void jgraphics_matrix_rotate(t_jgraphics_matrix* x, double radians)
{
    update(x, [&](const juce::AffineTransform& t) { return t.rotated(static_cast<float>(radians)); });
}

void jgraphics_matrix_invert(t_jgraphics_matrix* x)
{
    // JUCE returns a singular transform (determinant 0) unchanged, with no error to the caller.
    update(x, [](const juce::AffineTransform& t) { return t.inverted(); });
}

// x1 acts first: scale 2, then translate 10, takes x = 3 to 16. result may be x1 or x2, since both
// are read before the write.
void jgraphics_matrix_multiply(t_jgraphics_matrix* result, const t_jgraphics_matrix* x1, const t_jgraphics_matrix* x2)
{
    *result = matrix_from_transform(transform_from_matrix(*x1).followedBy(transform_from_matrix(*x2)));
}

void jgraphics_matrix_transform_point(const t_jgraphics_matrix* matrix, double* x, double* y)
{
    // Overwrites both coordinates in place.
    transform_from_matrix(*matrix).transformPoint(*x, *y);
}
