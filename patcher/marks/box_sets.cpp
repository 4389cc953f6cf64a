// Cord queries over a set of boxes, connection counts, excluding boxes from a list and
// downstream marking; all built on the mark levels.
#include <unordered_map>
#include <utility>
#include <vector>

#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/linklist.h"
#include "kiv/sysmem.h"
#include "marks/marks_internal.h"

namespace kiv::patcher {
namespace {

using CordTest = bool (*)(bool source_marked, bool destination_marked);

// Opens a level marking the set for the duration of the object's life.
class MarkedSet {
public:
    // The order matters. Popping a level leaves its bit set in the boxes, so the fresh level must
    // be cleared before the set is marked, or boxes from an earlier use of that level would count
    // as members.
    MarkedSet(t_jpatcher* p, t_atom_long argc, atom* argv) : p_(p)
    {
        jpatcher_box_pushtemp(p_);
        jpatcher_box_cleartemp(p_);
        jpatcher_box_marktemp(p_, argc, argv);
    }
    // Closing the level here covers the early returns too, which keeps pushes and pops paired.
    ~MarkedSet() { jpatcher_box_poptemp(p_); }
    // A copy would pop the same level a second time, so copying is ruled out.
    MarkedSet(const MarkedSet&) = delete;
    MarkedSet& operator=(const MarkedSet&) = delete;

private:
    t_jpatcher* p_;
};

// A cord end without a box counts as unmarked.
bool marked(t_jpatcher* p, t_jbox* b)
{
    return b && jpatcher_box_checktemp(p, b) != 0;
}

// Marks the set, then keeps the cords whose two ends pass the test, in cord-list order. Take boxes
// A and B as the set and cords A to B, B to C and C to A: both ends marked gives only the first, a
// marked destination gives the first and third, a marked source gives the first and second, and
// either end gives all three. No match is a success with a count of 0 and a null array.
t_kiv_err cords_of_set(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc, atom** outv, CordTest test)
{
    if (!outc || !outv)
        return -1;
    *outc = 0;
    *outv = nullptr;
    if (!p)
        return -1;
    MarkedSet set(p, argc, argv);
    std::vector<t_jpatchline*> found;
    each_cord(p, [&](t_jpatchline* l) {
        if (test(marked(p, l->box1), marked(p, l->box2)))
            found.push_back(l);
    });
    if (found.empty())
        return 0;
    // The result outlives this call, so it is copied from the vector into a sysmem block that goes
    // to the caller through outv.
    auto atoms = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_atom_long>(found.size() * sizeof(atom))));
    if (!atoms)
        return -1;
    for (size_t i = 0; i < found.size(); ++i)
        atom_setobj(atoms + i, found[i]);
    *outc = static_cast<t_atom_long>(found.size());
    *outv = atoms;
    return 0;
}

// Keeps the atoms whose box passes, in order.
template <class Keep>
void filter_boxes(t_atom_long* listc, atom* listv, Keep keep)
{
    // Filters in place: kept never runs ahead of i, so a write lands only on an entry already
    // read. Dropping B from A, B, C leaves A, C, C with a count of 2; entries past the new count
    // are stale.
    t_atom_long kept = 0;
    // An atom that holds no object reaches the test as null, so the test has to accept null.
    for (t_atom_long i = 0; i < *listc; ++i)
        if (keep(atom_gettype(listv + i) == atomtype_object ? atom_getobj(listv + i) : nullptr))
            listv[kept++] = listv[i];
    *listc = kept;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatcher_getfullyconnectedlines(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc,
                                          atom** outv)
{
    return kiv::patcher::cords_of_set(p, argc, argv, outc, outv, [](bool s, bool d) { return s && d; });
}

t_kiv_err jpatcher_getinletlines(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc, atom** outv)
{
    return kiv::patcher::cords_of_set(p, argc, argv, outc, outv, [](bool, bool d) { return d; });
}

t_kiv_err jpatcher_getoutletlines(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc, atom** outv)
{
    return kiv::patcher::cords_of_set(p, argc, argv, outc, outv, [](bool s, bool) { return s; });
}

t_kiv_err jpatcher_getsemiconnectedlines(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* outc,
                                         atom** outv)
{
    return kiv::patcher::cords_of_set(p, argc, argv, outc, outv, [](bool s, bool d) { return s || d; });
}

// A cord from the box to itself counts once on each side. A null patcher gives 0 for both, and
// either output may be null when the caller does not need it.
t_kiv_err jpatcher_getboxconnectioncounts(t_jpatcher* p, t_jbox* b, t_atom_long* inlets, t_atom_long* outlets)
{
    t_atom_long in = 0, out = 0;
    kiv::patcher::each_cord(p, [&](t_jpatchline* l) {
        in += l->box2 == b;
        out += l->box1 == b;
    });
    if (inlets)
        *inlets = in;
    if (outlets)
        *outlets = out;
    return 0;
}

// An empty set or an empty list leaves the list as it was and succeeds. Entries for which box_in
// gives no box are kept, since they can't be marked.
t_kiv_err jpatcher_excludeboxes(t_jpatcher* p, t_atom_long setc, atom* setv, t_atom_long* listc, atom* listv)
{
    if (!p || !setv || !listc || !listv)
        return -1;
    if (setc <= 0 || *listc <= 0)
        return 0;
    kiv::patcher::MarkedSet set(p, setc, setv);
    kiv::patcher::filter_boxes(listc, listv, [p](void* o) { return !kiv::patcher::marked(p, kiv::patcher::box_in(p, o)); });
    return 0;
}

// Opens no level of its own: it reads the marks of the level the caller has open. With none open
// every check gives 0 and the whole list stays.
t_kiv_err jpatcher_excludemarkedboxes(t_jpatcher* p, t_atom_long* listc, atom* listv)
{
    if (!p || !listc || !listv)
        return -1;
    kiv::patcher::filter_boxes(listc, listv, [p](void* o) { return !kiv::patcher::marked(p, kiv::patcher::box_in(p, o)); });
    return 0;
}

void jpatcher_markconnected(t_jpatcher* p, t_jbox* b)
{
    if (!p || !b)
        return;
    // Destinations of each box in cord-list order, then depth first over an explicit stack:
    // a long chain of boxes must not exhaust the C stack.
    std::unordered_map<t_jbox*, std::vector<t_jbox*>> downstream;
    // A cord lacking either end leads nowhere and is left out of the map.
    kiv::patcher::each_cord(p, [&](t_jpatchline* l) {
        if (l->box1 && l->box2)
            downstream[l->box1].push_back(l->box2);
    });
    // Each stack entry pairs a box with the index of its next destination to try. With cords A to
    // B, A to C and B to D, starting from A, the order of visits is B, D, C.
    std::vector<std::pair<t_jbox*, size_t>> stack{{b, 0}};
    while (!stack.empty()) {
        // Both names refer into the top entry, so advancing next is remembered when the walk comes
        // back to this box. They dangle after the pop or the emplace below and must not be used
        // past either.
        auto& [from, next] = stack.back();
        const std::vector<t_jbox*>& targets = downstream[from];
        t_jbox* to = nullptr;
        while (next < targets.size() && !to) {
            t_jbox* candidate = targets[next++];
            // A box whose mark word is already nonzero is not entered again, which is what ends
            // the walk when cords form a loop.
            if (candidate->b_temp == 0)
                to = candidate;
        }
        if (!to) {
            stack.pop_back();
            continue;
        }
        to->b_temp = 1;
        ++p->markbit;
        stack.emplace_back(to, 0);
    }
}

}
