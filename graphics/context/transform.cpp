// The user transform; each operation acts first on user coordinates.
#include "common/juce_convert.h"
#include "context/context.h"

using namespace kiv::graphics;

namespace {

// Puts op in front of the user transform. The inverse takes the undoing step at its far end,
// because inverting a chain reverses its order. With a scale of 2 in force, a translation by 10
// takes x = 1 to 11 and then 22; the inverse takes 22 to 11 and then 1.
void prepend(State& s, const juce::AffineTransform& op, const juce::AffineTransform& inverse_op)
{
    s.user = op.followedBy(s.user);
    s.inverse = s.inverse.followedBy(inverse_op);
}

// Replaces the transform and derives the inverse from it, for matrices whose inverse is not at
// hand. Both fields must change together, or device_to_user would no longer undo user_to_device.
void set_user(State& s, const juce::AffineTransform& user)
{
    s.user = user;
    s.inverse = user.inverted();
}

}  // namespace

void jgraphics_translate(t_jgraphics* g, double tx, double ty)
{
    const auto x = static_cast<float>(tx);
    const auto y = static_cast<float>(ty);
    prepend(*g->state, juce::AffineTransform::translation(x, y), juce::AffineTransform::translation(-x, -y));
}

void jgraphics_rotate(t_jgraphics* g, double angle)
{
    const auto a = static_cast<float>(angle);
    prepend(*g->state, juce::AffineTransform::rotation(a), juce::AffineTransform::rotation(-a));
}

void jgraphics_scale(t_jgraphics* g, double sx, double sy)
{
    // A scale by 2 is undone by one of 0.5; the reciprocals are taken in double and narrowed
    // afterwards.
    prepend(*g->state, juce::AffineTransform::scale(static_cast<float>(sx), static_cast<float>(sy)),
            juce::AffineTransform::scale(static_cast<float>(1.0 / sx), static_cast<float>(1.0 / sy)));
}

void jgraphics_transform(t_jgraphics* g, const t_jgraphics_matrix* matrix)
{
    set_user(*g->state, transform_from_matrix(*matrix).followedBy(g->state->user));
}

void jgraphics_set_matrix(t_jgraphics* g, const t_jgraphics_matrix* matrix)
{
    set_user(*g->state, transform_from_matrix(*matrix));
}

void jgraphics_get_matrix(t_jgraphics* g, t_jgraphics_matrix* matrix)
{
    *matrix = matrix_from_transform(g->state->user);
}

void jgraphics_identity_matrix(t_jgraphics* g)
{
    set_user(*g->state, {});
}

void jgraphics_user_to_device(t_jgraphics* g, double* x, double* y)
{
    g->state->user.transformPoint(*x, *y);
}

void jgraphics_device_to_user(t_jgraphics* g, double* x, double* y)
{
    g->state->inverse.transformPoint(*x, *y);
}
