// The box's rectangles and the position and size views of them.
#include "box/jbox_attr.h"
#include "boxgeometry/boxgeometry_internal.h"
#include "box/jbox_internal.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

// Accepts integers and floats alike. One atom of another type rejects the whole list.
bool numbers(t_atom_long ac, const atom* av)
{
    for (t_atom_long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) != atomtype_long && atom_gettype(av + i) != atomtype_float)
            return false;
    // An empty list passes even when av is null.
    return av || ac == 0;
}

// Answers a query with n floats; the rectangle, position and size getters end here.
t_kiv_err answer(t_atom_long* ac, atom** av, const double* v, long n)
{
    atom* a = answer_atoms(ac, av, n);
    if (!a)
        return -1;
    for (long i = 0; i < n; ++i)
        atom_setfloat(a + i, v[i]);
    return 0;
}

// Replaces `count` values of the rectangle from `first` on with up to `count` atoms, through
// the rectangle setter and its size rules.
t_kiv_err replace(t_jbox* b, symbol* kind, long first, long count, t_atom_long ac, atom* av)
{
    // Fewer atoms than count are allowed, more are not. Both tests come before anything is stored,
    // so a bad list leaves the rectangle as it was.
    if (ac > count || !numbers(ac, av))
        return -1;
    const t_rect& r = *rect_of(b, kind);
    // Starting from the present values keeps whatever the atoms do not cover.
    double v[4] = {r.x, r.y, r.width, r.height};
    // With a rectangle of 10, 20, 60, 22, the size atoms 80 30 (first is 2) give 10, 20, 80, 30.
    // The single position atom 5 (first is 0) gives 5, 20, 60, 22.
    for (t_atom_long i = 0; i < ac; ++i)
        v[first + i] = atom_getfloat(av + i);
    jbox_setrect(b, kind, v[0], v[1], v[2], v[3]);
    // Comes after the store, so anything that reads the attribute in response sees the new
    // rectangle.
    object_attr_touch(b, kind);
    return 0;
}

// The presentation getters read through this: a box that is not in the presentation answers with
// its patching values.
t_rect& shown_rect(t_jbox* b)
{
    return b->b_presentation ? b->b_presentation_rect : b->b_patching_rect;
}

}  // namespace

t_kiv_err set_rect(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // Both rectangles get the same atoms. A list that replace() rejects stops at this first call,
    // so the patching rectangle is not changed either.
    if (t_kiv_err e = replace(b, presentation_kind(), 0, 4, ac, av))
        return e;
    return replace(b, patching_kind(), 0, 4, ac, av);
}

t_kiv_err get_presentation_rect(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    const t_rect& r = shown_rect(b);
    const double v[4] = {r.x, r.y, r.width, r.height};
    return answer(ac, av, v, 4);
}

t_kiv_err set_presentation_rect(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // Values that are not given are taken from the rectangle rect_of returns for this kind, not
    // from shown_rect as in the getter.
    return replace(b, presentation_kind(), 0, 4, ac, av);
}

t_kiv_err get_patching_rect(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    const t_rect& r = b->b_patching_rect;
    const double v[4] = {r.x, r.y, r.width, r.height};
    return answer(ac, av, v, 4);
}

t_kiv_err set_patching_rect(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    return replace(b, patching_kind(), 0, 4, ac, av);
}

t_kiv_err set_position(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // A single atom is accepted and moves x alone in both rectangles.
    if (t_kiv_err e = replace(b, presentation_kind(), 0, 2, ac, av))
        return e;
    return replace(b, patching_kind(), 0, 2, ac, av);
}

t_kiv_err get_presentation_position(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    const t_rect& r = shown_rect(b);
    const double v[2] = {r.x, r.y};
    return answer(ac, av, v, 2);
}

t_kiv_err set_presentation_position(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    return replace(b, presentation_kind(), 0, 2, ac, av);
}

t_kiv_err get_patching_position(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    const double v[2] = {b->b_patching_rect.x, b->b_patching_rect.y};
    return answer(ac, av, v, 2);
}

t_kiv_err set_patching_position(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    return replace(b, patching_kind(), 0, 2, ac, av);
}

t_kiv_err set_size(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // Sizes need exactly two atoms, unlike positions, so a width cannot be set without a height.
    if (ac != 2)
        return -1;
    // Starting at index 2 leaves x and y untouched.
    if (t_kiv_err e = replace(b, presentation_kind(), 2, 2, ac, av))
        return e;
    // The atom count is tested again in there, which lets set_patching_size also serve as a setter
    // by itself.
    return set_patching_size(b, nullptr, ac, av);
}

t_kiv_err get_presentation_size(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    const t_rect& r = shown_rect(b);
    const double v[2] = {r.width, r.height};
    return answer(ac, av, v, 2);
}

t_kiv_err set_presentation_size(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    // The count is tested here because replace() would accept one atom and keep the old height.
    return ac == 2 ? replace(b, presentation_kind(), 2, 2, ac, av) : -1;
}

t_kiv_err get_patching_size(t_jbox* b, void*, t_atom_long* ac, atom** av)
{
    // Width and height come straight from the patching rectangle, whether or not the box is in the
    // presentation.
    const double v[2] = {b->b_patching_rect.width, b->b_patching_rect.height};
    return answer(ac, av, v, 2);
}

t_kiv_err set_patching_size(t_jbox* b, void*, t_atom_long ac, atom* av)
{
    return ac == 2 ? replace(b, patching_kind(), 2, 2, ac, av) : -1;
}

}  // namespace kiv::patcher
