// Boxes by position (the nearest below a box) and by connection (downstream of given boxes).
#include <cmath>
#include <unordered_set>
#include <vector>

#include "kiv/atom.h"
#include "kiv/jpatchline.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/sysmem.h"

namespace {

// A kept box with its distance, stored so that later candidates can be compared without measuring
// it again.
struct Candidate {
    t_jbox* box;
    double distance;
};

bool excluded(symbol** exclude, symbol* classname)
{
    // A null entry or an empty name ends the list, so an empty name in the middle hides those
    // after it.
    for (symbol** s = exclude; s && *s && (*s)->name[0]; ++s)
        if (*s == classname)
            return true;
    return false;
}

// Leaves both outputs untouched when there are no boxes, so callers must have cleared them. The
// count is set only once the array exists.
t_kiv_err hand_out(const std::vector<t_jbox*>& boxes, t_atom_long* count, atom** out)
{
    if (boxes.empty())
        return 0;
    *out = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(atom) * boxes.size())));
    if (!*out)
        return -1;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        atom_setobj(*out + i, boxes[i]);
    *count = static_cast<t_atom_long>(boxes.size());
    return 0;
}

// Copies the patcher's list in its order, without entries that are not boxes; a null patcher gives
// an empty list.
std::vector<t_jbox*> boxes_of(t_jpatcher* p)
{
    std::vector<t_jbox*> out;
    for (t_atom_long i = 0, n = p && p->boxes ? linklist_getsize(p->boxes) : 0; i < n; ++i)
        if (auto b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i)); jbox_isbox(b))
            out.push_back(b);
    return out;
}

}  // namespace

extern "C" {

t_kiv_err jpatcher_getneighbors(t_jpatcher* p, t_jbox* b, t_atom_long flags, t_atom_long n, symbol** exclude,
                                t_atom_long* count, atom** boxes)
{
    if (!count || !boxes)
        return -1;
    *count = 0;
    *boxes = nullptr;
    if (!p || !b || n <= 0)
        return 0;
    const t_rect& r = b->b_patching_rect;
    // The reference is the middle of the bottom edge: x 40, y 10, width 20 and height 30 give (50,
    // 40).
    const double x = r.x + r.width / 2, y = r.y + r.height;
    std::vector<Candidate> kept;
    for (t_jbox* other : boxes_of(p)) {
        // Leaves out the box itself and, unless bit 1 of the flags is set, boxes without inlets.
        if (other == b || (!(flags & 1) && jbox_numinlets(other) < 1))
            continue;
        object* o = jbox_getobject(other);
        if (o && excluded(exclude, object_classname(o)))
            continue;
        const t_rect& q = other->b_patching_rect;
        // Vertical plus horizontal distance to the middle of the other box's top edge. From (50,
        // 40), a box at x 60, y 70 and 20 wide is 30 + 20 = 50 away.
        const Candidate c{other, std::fabs(q.y - y) + std::fabs(q.x + q.width / 2 - x)};
        if (static_cast<t_atom_long>(kept.size()) < n) {
            kept.push_back(c);
            continue;
        }
        // kept is not empty here: n is at least 1, so the first candidate was added above.
        auto farthest = kept.begin();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->distance > farthest->distance)
                farthest = it;
        // With n 2 and distances 50, 30 and 40, the third takes the place of the first and the
        // slots hold 40, 30. The result keeps this slot order and is not sorted by distance.
        if (c.distance < farthest->distance)
            *farthest = c;
    }
    std::vector<t_jbox*> out;
    for (const Candidate& c : kept)
        out.push_back(c.box);
    return hand_out(out, count, boxes);
}

t_kiv_err jpatcher_findconnected(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* count, atom** boxes)
{
    if (!count || !boxes)
        return -1;
    *count = 0;
    *boxes = nullptr;
    if (!p || !p->lines)
        return 0;
    std::unordered_set<t_jbox*> marked;
    std::vector<t_jbox*> todo;
    // Atoms that name no box, and repeated ones, are passed over.
    for (t_atom_long i = 0; i < argc && argv; ++i)
        if (t_jbox* b = jpatcher_boxfromatom(p, argv + i); b && marked.insert(b).second)
            todo.push_back(b);
    while (!todo.empty()) {
        t_jbox* from = todo.back();
        todo.pop_back();
        // Follows cords from box1 to box2 only, so boxes upstream are not reached. All cords are
        // scanned again for each box taken off the list.
        for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i) {
            auto cord = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i));
            if (cord && cord->box1 == from && cord->box2 && marked.insert(cord->box2).second)
                todo.push_back(cord->box2);
        }
    }
    std::vector<t_jbox*> out;
    // Going through the patcher's own list puts the result in list order, not in the order of
    // discovery. The given boxes are marked too, so they are part of the result.
    for (t_jbox* b : boxes_of(p))
        if (marked.count(b))
            out.push_back(b);
    return hand_out(out, count, boxes);
}

}
