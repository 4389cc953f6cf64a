// The finder's classes, its life, the search and the path.
#include <cstdlib>
#include <new>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"
#include "routing/astar_sets.h"

namespace {

using kiv::editor::routing::cell_key;
using kiv::editor::routing::Sets;

kivclass* s_finder = nullptr;
kivclass* s_node = nullptr;

// The index of a step is the direction number that a node keeps and the movement cost receives;
// odd indices are the straight steps, which is why kStraight lists 1, 3, 5 and 7.
constexpr int kStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
constexpr int kAll[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kStraight[4] = {1, 3, 5, 7};

Sets* sets_of(t_astar* a)
{
    return static_cast<Sets*>(a->sets);
}

kivclass* make_class(const char* name, t_atom_long size)
{
    kivclass* c = class_new(name, nullptr, nullptr, size, nullptr, atomtype_cant, 0);
    if (c && class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return nullptr;
    }
    return c;
}

t_astarnode* new_node(Sets* s)
{
    // The node is recorded as soon as it exists, so astar_free releases it whether it ended up
    // open, closed or in neither set.
    auto* n = static_cast<t_astarnode*>(object_alloc(s_node));
    if (n)
        s->nodes.push_back(n);
    return n;
}

}  // namespace

extern "C" {

t_kiv_err astar_initclass(void)
{
    if (!s_finder)
        s_finder = make_class("astar", sizeof(t_astar));
    if (!s_node)
        s_node = make_class("astarnode", sizeof(t_astarnode));
    return s_finder && s_node ? 0 : -1;
}

t_astar* astar_new(object* owner, t_atom_long timelimit)
{
    if (astar_initclass() != 0)
        return nullptr;
    auto* a = static_cast<t_astar*>(object_alloc(s_finder));
    if (!a)
        return nullptr;
    a->sets = new (std::nothrow) Sets;
    if (!a->sets) {
        object_free(a);
        return nullptr;
    }
    a->owner = owner;
    a->timelimit = timelimit;
    return a;
}

void astar_free(t_astar* a)
{
    if (!a)
        return;
    if (Sets* s = sets_of(a)) {
        // The nodes go first because the list of them lives in the sets; the parent links go with
        // them, so a path has to be read before this call.
        for (t_astarnode* n : s->nodes)
            object_free(n);
        delete s;
    }
    a->sets = nullptr;
    object_free(a);
}

t_atom_long astar_movementcost(t_astar*, t_astarnode* from, t_atom_long x, t_atom_long y, t_atom_long)
{
    const t_atom_long dx = std::llabs(from->x - x);
    const t_atom_long dy = std::llabs(from->y - y);
    // Equal distances on both axes count as diagonal: (2,3) to (3,4) costs 14, while (2,3) to
    // (3,3) costs 10.
    return dx == dy ? 14 * dx : 10 * (dx + dy);
}

t_atom_long astar_heuristiccost(t_astar* a, t_atom_long x, t_atom_long y)
{
    return 10 * (std::llabs(x - a->goalx) + std::llabs(y - a->goaly));
}

t_atom_long astarnode_cmpfun(t_astarnode* fresh, t_astarnode* listed)
{
    return fresh->F <= listed->F ? 1 : 0;
}

// Returns 0 once the goal cell is closed, and -1 when the open list runs dry, time is up, a node
// cannot be made or the finder has already searched. The sets are not reset, so a second search
// needs a new finder.
t_kiv_err astar_process(t_astar* a, t_atom_long startx, t_atom_long starty, t_atom_long goalx, t_atom_long goaly)
{
    using kiv::objects::method_as;
    Sets* s = a ? sets_of(a) : nullptr;
    if (!s || s->searched)
        return -1;
    s->searched = true;
    const double started = systimer_gettime();
    astar_movementcost_fn move = &astar_movementcost;
    astar_heuristiccost_fn guess = &astar_heuristiccost;
    if (a->owner) {
        if (method m = zgetfn(a->owner, gensym("movementcost")))
            move = method_as<astar_movementcost_fn>(m);
        if (method m = zgetfn(a->owner, gensym("heuristiccost")))
            guess = method_as<astar_heuristiccost_fn>(m);
    }
    a->startx = startx;
    a->starty = starty;
    a->goalx = goalx;
    a->goaly = goaly;
    const t_atom_long goalkey = cell_key(goalx, goaly);

    t_astarnode* start = new_node(s);
    if (!start)
        return -1;
    start->x = startx;
    start->y = starty;
    s->push(start, cell_key(startx, starty));

    const int* dirs = a->orthogonal ? kStraight : kAll;
    const int ndirs = a->orthogonal ? 4 : 8;
    while (t_astarnode* n = s->pop()) {
        if (systimer_gettime() > started + static_cast<double>(a->timelimit))
            return -1;
        const t_atom_long key = cell_key(n->x, n->y);
        s->closed[key] = n;
        if (key == goalkey)
            return 0;
        for (int i = 0; i < ndirs; ++i) {
            const int d = dirs[i];
            const t_atom_long x = n->x + kStep[d][0];
            const t_atom_long y = n->y + kStep[d][1];
            const t_atom_long k = cell_key(x, y);
            if (s->closed.count(k))
                continue;
            // The step onto the goal is free, so a goal cell that the owner prices highly, such as
            // one beside a box, adds no penalty.
            const t_atom_long g = n->G + (k == goalkey ? 0 : move(a, n, x, y, d));
            t_astarnode* m = nullptr;
            auto open = s->open.find(k);
            if (open != s->open.end()) {
                // Only a strictly cheaper way replaces the known one: with n->G at 20 and a step
                // of 10, an open cell at 30 stays as it is. A cheaper cell is taken out and pushed
                // again, because its heap entry holds its own copy of F.
                if (g >= open->second->G)
                    continue;
                m = open->second;
                s->remove_open(k);
            } else if (!(m = new_node(s))) {
                return -1;
            }
            m->G = g;
            m->H = guess(a, x, y);
            m->F = m->G + m->H;
            m->parent = n;
            m->direction = d;
            m->x = x;
            m->y = y;
            s->push(m, k);
        }
    }
    return -1;
}

t_kiv_err astar_getpath(t_astar* a, t_atom_long* count, t_atom_long** cells)
{
    if (!count || !cells)
        return -1;
    *count = 0;
    *cells = nullptr;
    Sets* s = a ? sets_of(a) : nullptr;
    if (!s)
        return -1;
    auto goal = s->closed.find(cell_key(a->goalx, a->goaly));
    // A goal that was not closed gives success with a count of 0 and null cells, so callers must
    // test the count as well.
    if (goal == s->closed.end())
        return 0;
    t_atom_long n = 0;
    for (t_astarnode* p = goal->second; p; p = p->parent)
        ++n;
    // The caller owns this block and frees it with sysmem_freeptr; it holds plain copies, so the
    // finder may be freed first.
    auto* out = reinterpret_cast<t_atom_long*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * 2 * sizeof(t_atom_long)));
    if (!out)
        return -1;
    // Parents lead from goal to start, so the array is filled from its end: with n = 3 the goal
    // lands in out[4] and out[5], the start in out[0] and out[1].
    t_atom_long i = n;
    for (t_astarnode* p = goal->second; p; p = p->parent) {
        --i;
        out[2 * i] = p->x;
        out[2 * i + 1] = p->y;
    }
    *count = n;
    *cells = out;
    return 0;
}

}
