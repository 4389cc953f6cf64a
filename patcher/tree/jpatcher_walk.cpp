// Walks over the boxes of a patcher and over its tree of subpatchers.
#include "jpatcher/jpatcher_internal.h"
#include "kiv/hashtab.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/patcher.h"
#include "kiv/symbol.h"
#include "tree/box_snapshot.h"
#include "tree/tree_depth.h"

namespace kiv::patcher {
namespace {

// Visits the boxes of a patcher and, through the objects in them, the subpatchers below. Two
// recursions share each_sub_of: iterate_boxes calls back for boxes or objects, traverse_one for
// whole patchers, before or after their contents. Callbacks may free boxes and patchers, so both
// go over a BoxSnapshot, ask it whether a box is still held, and use LivePatcher before touching a
// patcher again. A non-zero answer normally ends the walk and is returned to the caller, but some
// flags make it skip just one branch.
constexpr int kMaxDepth = kMaxTreeDepth;

// One BoxWalk is passed by reference through all levels, so a stopped_at set deep in the tree
// reaches the outermost call.
struct BoxWalk {
    t_jpatcher_iterate_fn fn;
    void* arg;
    t_atom_long flags;
    t_jbox* stopped_at = nullptr;
};

t_atom_long iterate_boxes(t_jpatcher* p, BoxWalk& w, int depth);

// The subpatchers of the object of a box of a snapshot, in index order; stops at the first
// non-zero answer, or when a visit freed the box.
template <class F>
t_atom_long each_sub_of(const BoxSnapshot& boxes, std::size_t k, object* o, F&& visit)
{
    t_atom_long index = 0;
    // The box is tested before each request, because the previous visit may have freed it and o
    // with it. The loop relies on object_subpatcher to advance index and to answer null after the
    // last one.
    while (void* sub = boxes.held(k) ? object_subpatcher(o, &index, nullptr) : nullptr) {
        if (!ispatcher(sub))
            continue;
        if (t_atom_long r = visit(static_cast<t_jpatcher*>(sub)))
            return r;
    }
    return 0;
}

t_atom_long descend(const BoxSnapshot& boxes, std::size_t k, object* o, BoxWalk& w, int depth)
{
    static symbol* s_box = gensym("box");
    return each_sub_of(boxes, k, o, [&](t_jpatcher* sub) -> t_atom_long {
        // A subpatcher of another namespace is left out together with everything inside it; one
        // with no namespace set counts as "box".
        if ((w.flags & JPATCHER_ITERATE_BOXNAMESPACE) && sub->classnamespace && sub->classnamespace != s_box)
            return 0;
        // Has to exist before the callback runs, since the callback may free sub. A non-zero
        // answer for a patcher only skips its contents: 0 is returned, so the walk goes on with
        // the next one.
        const LivePatcher live(sub);
        if ((w.flags & JPATCHER_ITERATE_PATCHERS) && w.fn(w.arg, sub))
            return 0;
        return live.alive() ? iterate_boxes(sub, w, depth + 1) : 0;
    });
}

t_atom_long iterate_boxes(t_jpatcher* p, BoxWalk& w, int depth)
{
    // The starting patcher has depth 0, so with a limit of 256 the boxes at depth 256 are still
    // visited and those at 257 are not.
    if (!p->boxes || depth > kMaxDepth)
        return 0;
    const BoxSnapshot boxes(p);
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        t_jbox* b = boxes.held(k);
        // An earlier callback freed this box.
        if (!b)
            continue;
        object* o = jbox_isbox(b) ? jbox_getobject(b) : nullptr;
        if ((w.flags & JPATCHER_ITERATE_OBJECTS) && !o)
            continue;
        // JPATCHER_ITERATE_BOXES decides what is handed over, JPATCHER_ITERATE_OBJECTS only
        // filters. With neither flag the callback gets the object, which is null for a box without
        // one, so it must cope with null.
        if (t_atom_long r = w.fn(w.arg, (w.flags & JPATCHER_ITERATE_BOXES) ? static_cast<void*>(b) : o)) {
            w.stopped_at = b;
            return r;
        }
        // Here o was read before the callback and may be gone by now; each_sub_of checks the box
        // first and does not use o when it was freed.
        if ((w.flags & JPATCHER_ITERATE_DESCEND) && o) {
            if (t_atom_long r = descend(boxes, k, o, w, depth))
                return r;
        }
    }
    return 0;
}

struct TreeWalk {
    t_jpatcher_traverse_fn fn;
    void* arg;
    t_atom_long flags;
    t_hashtab* visited;
    t_jpatcher* stopped_at = nullptr;
};

// Non-zero when the patcher was seen before by this walk's table (and enters it otherwise).
bool seen(TreeWalk& w, t_jpatcher* p)
{
    // Without a table, or for a patcher whose patcherid is 0, nothing is remembered and the
    // patcher is visited each time it is met.
    if (!w.visited || !p->patcherid)
        return false;
    void* held = nullptr;
    if (hashtab_lookup(w.visited, p->patcherid, &held) == 0)
        return true;
    hashtab_storeflags(w.visited, p->patcherid, p, HASHTAB_FLAG_REFERENCE);
    return false;
}

t_atom_long traverse_contents(t_jpatcher* p, TreeWalk& w, int depth);

t_atom_long traverse_one(t_jpatcher* p, TreeWalk& w, int depth)
{
    // The depth is tested first, so a patcher that lies too deep is not entered in the table and a
    // later walk can still visit it.
    if (depth > kMaxDepth || seen(w, p))
        return 0;
    const LivePatcher self(p);
    // Contents come first here, so a stop further down returns before fn is called for the
    // patchers around it.
    if (w.flags & JPATCHER_TRAVERSE_POSTORDER) {
        if (t_atom_long r = traverse_contents(p, w, depth))
            return r;
        // A callback may have freed the patcher.
        if (!self.alive())
            return 0;
        if (t_atom_long r = w.fn(p, w.arg)) {
            w.stopped_at = p;
            return r;
        }
        return 0;
    }
    if (t_atom_long r = w.fn(p, w.arg)) {
        // The contents of p are skipped but its neighbours are still visited, and stopped_at stays
        // null. The postorder branch does not look at this flag, as the contents are done by then.
        if (w.flags & JPATCHER_TRAVERSE_SKIPONLY)
            return 0;
        w.stopped_at = p;
        return r;
    }
    return self.alive() ? traverse_contents(p, w, depth) : 0;
}

t_atom_long traverse_contents(t_jpatcher* p, TreeWalk& w, int depth)
{
    if (!p->boxes)
        return 0;
    const BoxSnapshot boxes(p);
    for (std::size_t k = 0; k < boxes.size(); ++k) {
        t_jbox* b = boxes.held(k);
        object* o = jbox_isbox(b) ? jbox_getobject(b) : nullptr;
        if (!o)
            continue;
        t_atom_long r = each_sub_of(boxes, k, o, [&](t_jpatcher* sub) -> t_atom_long {
            // A subpatcher with a non-zero path is left out with all it contains. The patcher the
            // walk starts at is not tested.
            if ((w.flags & JPATCHER_TRAVERSE_NOFILES) && sub->path != 0)
                return 0;
            return traverse_one(sub, w, depth + 1);
        });
        if (r)
            return r;
    }
    return 0;
}

t_atom_long traverse(t_jpatcher* p, t_jpatcher_traverse_fn fn, void* arg, t_jpatcher** out, t_atom_long flags,
                     t_hashtab* visited)
{
    // Cleared before the arguments are checked, so the caller reads null and not an old value when
    // p or fn is null.
    if (out)
        *out = nullptr;
    if (!p || !fn)
        return 0;
    TreeWalk w{fn, arg, flags, visited};
    const t_atom_long r = traverse_one(p, w, 0);
    if (out)
        *out = w.stopped_at;
    return r;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_atom_long jpatcher_iterate(t_jpatcher* p, t_jpatcher_iterate_fn fn, void* arg, t_atom_long flags, t_jbox** out)
{
    using namespace kiv::patcher;
    if (out)
        *out = nullptr;
    if (!p || !fn)
        return 0;
    BoxWalk w{fn, arg, flags};
    const LivePatcher live(p);
    // A non-zero answer for the starting patcher skips all of its contents, yet the result is 0
    // and out stays null, just as in a walk that ran to its end.
    if ((flags & JPATCHER_ITERATE_PATCHERS) && fn(arg, p))
        return 0;
    const t_atom_long r = live.alive() ? iterate_boxes(p, w, 0) : 0;
    if (out)
        *out = w.stopped_at;
    return r;
}

t_atom_long jpatcher_traverse(t_jpatcher* p, t_jpatcher_traverse_fn fn, void* arg, t_jpatcher** out)
{
    return kiv::patcher::traverse(p, fn, arg, out, 0, nullptr);
}

t_atom_long jpatcher_traverse_flags(t_jpatcher* p, t_jpatcher_traverse_fn fn, void* arg, t_jpatcher** out,
                                    t_atom_long flags)
{
    return kiv::patcher::traverse(p, fn, arg, out, flags, nullptr);
}

// The table belongs to the caller and is not cleared here: passing the same one to several walks
// visits a patcher once across all of them.
t_atom_long jpatcher_traverseunique(t_jpatcher* p, t_jpatcher_traverse_fn fn, void* arg, t_hashtab* visited,
                                    t_jpatcher** out)
{
    return kiv::patcher::traverse(p, fn, arg, out, 0, visited);
}

void jpatcher_traverseclear(t_jpatcher* p)
{
    jpatcher_traverse(
        p,
        [](t_jpatcher* x, void*) -> t_atom_long {
            x->visited = 0;
            return 0;
        },
        nullptr, nullptr);
}

t_jpatcher* jpatcher_getparentpatcher(t_jpatcher* p)
{
    return jpatcher_get_parentpatcher(p);
}

t_jpatcher* jpatcher_gettoppatcher(t_jpatcher* p)
{
    return jpatcher_get_toppatcher(p);
}

// The number travels in the pointer itself, which is never followed: jpatcher_setclass passes 1
// and jpatcher_clearclass passes null, which reads as 0.
static t_atom_long set_abstraction(t_jpatcher* x, void* value)
{
    x->abstraction = static_cast<char>(reinterpret_cast<intptr_t>(value));
    return 0;
}

void jpatcher_setclass(t_jpatcher* p)
{
    jpatcher_traverse_flags(p, set_abstraction, reinterpret_cast<void*>(intptr_t{1}), nullptr,
                            JPATCHER_TRAVERSE_NOFILES);
}

void jpatcher_clearclass(t_jpatcher* p)
{
    jpatcher_traverse_flags(p, set_abstraction, nullptr, nullptr, JPATCHER_TRAVERSE_NOFILES);
}

}
