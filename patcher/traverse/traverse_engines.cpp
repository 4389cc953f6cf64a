// The two visiting engines: iterate over boxes (optionally into nested patchers) and traverse
// over nested patchers.
#include "kiv/hashtab.h"
#include "kiv/patcher.h"
#include "kiv/symbol.h"
#include "traverse/traverse_internal.h"

namespace kiv::patcher {
namespace {

// The patchers held by the box's object, in index order.
template <class F>
bool each_held_patcher(t_jbox* b, F&& visit)
{
    object* o = jbox_getobject(b);
    if (!o)
        return false;
    t_atom_long index = 0;
    // The loop never changes index itself: object_subpatcher gets its address and has to move it
    // on, and a null answer ends the loop.
    while (void* sub = object_subpatcher(o, &index, nullptr)) {
        if (ispatcher(sub) && visit(static_cast<t_jpatcher*>(sub)))
            return true;
    }
    return false;
}

// Answers 1 as soon as visit returns nonzero and 0 when the list runs out, so a callback stops the
// walk by its return value alone.
template <class F>
t_atom_long each_box(t_jpatcher* p, F&& visit)
{
    if (!p || !p->boxes)
        return 0;
    // By index, re-reading the size: a callback may remove boxes.
    for (t_atom_long i = 0; i < linklist_getsize(p->boxes); ++i) {
        auto b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
        if (b && visit(b))
            return 1;
    }
    return 0;
}

// With a visited table, true when the patcher was visited already; it is entered otherwise.
bool seen_before(t_hashtab* visited, t_jpatcher* p)
{
    // Without a table nothing is remembered, and a patcher reached twice is visited twice.
    if (!visited)
        return false;
    symbol* key = jpatcher_getpatcherid(p);
    void* held = nullptr;
    if (hashtab_lookup(visited, key, &held) == 0)
        return true;
    hashtab_storeflags(visited, key, p, HASHTAB_FLAG_REFERENCE);
    return false;
}

}  // namespace

t_jbox* iterate_boxes(t_jpatcher* p, t_jpatcher_iterate& r)
{
    t_jbox* stop = nullptr;
    // The lambda keeps the box in stop because each_box reports only that the walk ended, not
    // where.
    each_box(p, [&](t_jbox* b) { return (stop = jpatcher_iterate_iterfun(b, &r)) != nullptr; });
    return stop;
}

t_atom_long traverse_boxes(t_jpatcher* p, t_jpatcher_traverse& r)
{
    return each_box(p, [&](t_jbox* b) { return jpatcher_traverse_iterfun(b, &r) != 0; });
}

}  // namespace kiv::patcher

extern "C" {

t_jbox* jpatcher_iterate_iterfun(t_jbox* b, t_jpatcher_iterate* r)
{
    using namespace kiv::patcher;
    if (!b || !r || !r->fn)
        return nullptr;
    object* o = jbox_getobject(b);
    // With the OBJECTS flag a box without an object is passed over; without that flag the box
    // itself is handed out in the object's place. BOXES makes the item the box in either case, so
    // OBJECTS and BOXES together give boxes, but only those that have an object.
    if (o || !(r->flags & JPATCHER_ITERATE_OBJECTS)) {
        void* item = (r->flags & JPATCHER_ITERATE_BOXES) || !o ? static_cast<void*>(b) : static_cast<void*>(o);
        if (r->fn(r->data, item)) {
            r->result = b;
            return b;
        }
    }
    if (!(r->flags & JPATCHER_ITERATE_DESCEND))
        return nullptr;
    static symbol* const s_box = gensym("box");
    const bool stopped = each_held_patcher(b, [&](t_jpatcher* sub) {
        if ((r->flags & JPATCHER_ITERATE_BOXNAMESPACE) && sub->classnamespace != s_box)
            return false;
        // A nonzero answer for a patcher means "leave out its contents": the walk goes on with the
        // next held patcher instead of stopping.
        if ((r->flags & JPATCHER_ITERATE_PATCHERS) && r->fn(r->data, sub))
            return false;
        return iterate_boxes(sub, *r) != nullptr;
    });
    if (!stopped)
        return nullptr;
    // Each enclosing box overwrites the result as the recursion unwinds. If the callback stops at
    // box C in a patcher held by box B, the result is first C and then B, so the caller ends up
    // with a box of the patcher it started from.
    r->result = b;
    return b;
}

t_atom_long jpatcher_traverse_iterfun(t_jbox* b, t_jpatcher_traverse* r)
{
    using namespace kiv::patcher;
    if (!b || !r || !r->fn)
        return 0;
    const bool stopped = each_held_patcher(b, [&](t_jpatcher* sub) {
        if ((r->flags & JPATCHER_TRAVERSE_NOFILES) && sub->path)
            return false;
        // Tested after the file filter, so a patcher left out for its path is not entered in the
        // table.
        if (seen_before(r->visited, sub))
            return false;
        // In postorder the contents come first, so a nonzero answer cannot skip them and ends the
        // walk, whatever SKIPONLY says.
        if (r->flags & JPATCHER_TRAVERSE_POSTORDER)
            return traverse_boxes(sub, *r) != 0 || r->fn(sub, r->data) != 0;
        // In preorder a nonzero answer ends the walk; with SKIPONLY it only leaves out what lies
        // below this patcher.
        if (r->fn(sub, r->data))
            return !(r->flags & JPATCHER_TRAVERSE_SKIPONLY);
        return traverse_boxes(sub, *r) != 0;
    });
    return stopped ? 1 : 0;
}

// Has the shape of a traverse callback; the 0 it returns lets such a walk go on.
t_atom_long jpatcher_clearvisited(t_jpatcher* p, void*)
{
    if (p)
        p->visited = 0;
    return 0;
}

}  // extern "C"
