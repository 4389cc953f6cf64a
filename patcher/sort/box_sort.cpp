// Sorting boxes by position, cords by their leftmost end, and objects of the file list.
#include <algorithm>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/jsort.h"
#include "kiv/symbol.h"

namespace {

// Takes an untyped pointer because the comparators below receive their list items that way; the
// item must be a box.
const t_rect& patching(void* b)
{
    return static_cast<t_jbox*>(b)->b_patching_rect;
}

const t_rect& presentation(void* b)
{
    return static_cast<t_jbox*>(b)->b_presentation_rect;
}

// Sorts the objects of the atoms with cmp; objects go first, null atoms fill the tail.
t_kiv_err sort_atoms(t_atom_long argc, atom* argv, t_cmpfn cmp)
{
    t_linklist* list = linklist_new();
    if (!list)
        return -1;
    // Null atoms stay out of the list, so the comparators never have to deal with a null item.
    for (t_atom_long i = 0; i < argc; ++i)
        if (void* o = atom_getobj(argv + i))
            linklist_append(list, o);
    linklist_sort(list, cmp);
    const t_atom_long n = linklist_getsize(list);
    // All argc atoms are rewritten: A, null, B becomes the two objects in sorted order and then a
    // null.
    for (t_atom_long i = 0; i < argc; ++i)
        atom_setobj(argv + i, i < n ? linklist_getindex(list, i) : nullptr);
    // The objects are still referenced from argv, so the list has to go without freeing them.
    linklist_chuck(list);
    return 0;
}

// The smaller x of the two ends, so a cord sorts the same whichever way it runs. It is worked out
// anew for every comparison.
double cord_key(void* line)
{
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_get_startpoint(static_cast<object*>(line), &sx, &sy);
    jpatchline_get_endpoint(static_cast<object*>(line), &ex, &ey);
    return std::min(sx, ex);
}

// The comparator on x or y of the named rectangle, ascending or descending.
t_cmpfn position_cmp(symbol* rectname, t_atom_long ascending, bool xaxis)
{
    static const t_cmpfn table[2][2][2] = {
        // [patching][xaxis][ascending]
        {{jbox_cmpfn_presentation_rect_bottomtop, jbox_cmpfn_presentation_rect_topbottom},
         {jbox_cmpfn_presentation_rect_rightleft, jbox_cmpfn_presentation_rect_leftright}},
        {{jbox_cmpfn_patching_rect_bottomtop, jbox_cmpfn_patching_rect_topbottom},
         {jbox_cmpfn_patching_rect_rightleft, jbox_cmpfn_patching_rect_leftright}},
    };
    // Any name other than patching_rect, null included, selects the presentation rectangle. For
    // patching_rect on the x axis, ascending, this is table[1][1][1], the left-to-right patching
    // comparator; a nonzero ascending is reduced to 1 to stay inside the table.
    return table[rectname == gensym("patching_rect")][xaxis][ascending ? 1 : 0];
}

}  // namespace

extern "C" {

// In this family a nonzero answer means that A may stand before B. Each descending comparator is
// the opposite of its ascending partner, so on equal positions the ascending one answers 1 and the
// descending one 0.
t_atom_long jbox_cmpfn_patching_rect_leftright(void* a, void* b) { return patching(a).x <= patching(b).x; }
t_atom_long jbox_cmpfn_patching_rect_rightleft(void* a, void* b) { return patching(a).x > patching(b).x; }
t_atom_long jbox_cmpfn_presentation_rect_leftright(void* a, void* b) { return presentation(a).x <= presentation(b).x; }
t_atom_long jbox_cmpfn_presentation_rect_rightleft(void* a, void* b) { return presentation(a).x > presentation(b).x; }
t_atom_long jbox_cmpfn_patching_rect_topbottom(void* a, void* b) { return patching(a).y <= patching(b).y; }
t_atom_long jbox_cmpfn_patching_rect_bottomtop(void* a, void* b) { return patching(a).y > patching(b).y; }
t_atom_long jbox_cmpfn_presentation_rect_topbottom(void* a, void* b) { return presentation(a).y <= presentation(b).y; }
t_atom_long jbox_cmpfn_presentation_rect_bottomtop(void* a, void* b) { return presentation(a).y > presentation(b).y; }

t_kiv_err jpatcher_sortboxes(t_jpatcher* p, t_atom_long argc, atom* argv, t_cmpfn cmp)
{
    if (!p || !argv || !cmp)
        return -1;
    // Fewer than two atoms are left untouched and count as success.
    if (argc < 2)
        return 0;
    return sort_atoms(argc, argv, cmp);
}

// The null checks are left to jpatcher_sortboxes; choosing the comparator first needs neither the
// patcher nor the atoms.
t_kiv_err jpatcher_sortboxes_byxpos_sym(t_jpatcher* p, symbol* rectname, t_atom_long ascending, t_atom_long argc,
                                        atom* argv)
{
    return jpatcher_sortboxes(p, argc, argv, position_cmp(rectname, ascending, true));
}

t_kiv_err jpatcher_sortboxes_byypos_sym(t_jpatcher* p, symbol* rectname, t_atom_long ascending, t_atom_long argc,
                                        atom* argv)
{
    return jpatcher_sortboxes(p, argc, argv, position_cmp(rectname, ascending, false));
}

t_atom_long jpatcher_sortlines_cmpfun(void* a, void* b)
{
    // Strict, so two cords with the same leftmost x answer 0 in either order.
    return cord_key(a) < cord_key(b);
}

t_kiv_err jpatcher_sortlines(t_jpatcher*, t_atom_long argc, atom* argv)
{
    // Missing atoms or a single cord are simply nothing to do, unlike in jpatcher_sortboxes, where
    // a null array is an error.
    if (argv && argc > 1)
        sort_atoms(argc, argv, jpatcher_sortlines_cmpfun);
    return 0;
}

// Orders the file list in two groups: patchers come before all other objects, and inside each
// group the text decides.
t_atom_long jpatcher_sortbyobjectname_cb(void* a, void* b)
{
    symbol* jp = gensym("jpatcher");
    const bool pa = object_classname(a) == jp;
    const bool pb = object_classname(b) == jp;
    // Exactly one of the two is a patcher here, so A goes first just when it is that one.
    if (pa != pb)
        return pa;
    // A patcher sorts by its own name and any other object by its class name. Past the test above
    // both are of the same kind, so like is compared with like.
    symbol* na = pa ? static_cast<t_jpatcher*>(a)->name : object_classname(a);
    symbol* nb = pb ? static_cast<t_jpatcher*>(b)->name : object_classname(b);
    // A missing name counts as empty text and so sorts to the front of its group.
    const char* ta = na ? na->name : "";
    const char* tb = nb ? nb->name : "";
    return std::strcmp(ta, tb) <= 0;
}

}  // extern "C"
