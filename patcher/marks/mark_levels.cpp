// Mark levels: one bit of each box's mark word per nested level.
#include "box/jbox_internal.h"
#include "kiv/linklist.h"
#include "kiv/post.h"
#include "marks/marks_internal.h"
#include "names/names_internal.h"

namespace kiv::patcher {
namespace {

// The bit of the 64th level, the last one the mark word can hold.
constexpr t_atom_ulong kTopBit = t_atom_ulong{1} << 63;

}  // namespace

// A result of 0 turns clearing, setting and checking into operations without effect, so calls made
// inside a refused level leave the marks of the outer levels alone.
t_atom_ulong current_markbit(t_jpatcher* p)
{
    return p && p->markoverflow == 0 ? p->markbit : 0;
}

}  // namespace kiv::patcher

extern "C" {

void jpatcher_box_pushtemp(t_jpatcher* p)
{
    if (!p)
        return;
    if (p->markoverflow > 0 || p->markbit == kiv::patcher::kTopBit) {
        // A 65th level would shift the bit out and look like no level at all.
        bug("jpatcher_box_pushtemp: more than 64 nested levels");
        // Refused levels are counted so that their pops still pair up. After 66 pushes the count
        // is 2: the next two pops bring it to 0, and only the third leaves level 64.
        ++p->markoverflow;
        return;
    }
    // The bit goes 0, 1, 2, 4 and so on; 0 means that no level is open.
    p->markbit = p->markbit ? p->markbit << 1 : 1;
}

// Leaves the boxes' bits as they are, so whoever opens this level next has to clear it first.
// Popping with no level open keeps the bit at 0.
void jpatcher_box_poptemp(t_jpatcher* p)
{
    if (!p)
        return;
    if (p->markoverflow > 0)
        --p->markoverflow;
    else
        p->markbit >>= 1;
}

void jpatcher_box_cleartemp(t_jpatcher* p)
{
    const t_atom_ulong bit = kiv::patcher::current_markbit(p);
    kiv::patcher::each_box(p, [bit](t_jbox* b) { b->b_temp &= ~bit; });
}

void jpatcher_box_marktemp(t_jpatcher* p, t_atom_long argc, atom* argv)
{
    const t_atom_ulong bit = kiv::patcher::current_markbit(p);
    // A null patcher also gives a bit of 0, so it ends here as well.
    if (!bit) {
        bug("jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!");
        return;
    }
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (t_jbox* b = kiv::patcher::box_for_atom(p, argv + i))
            b->b_temp |= bit;
}

// Returns the bit itself and not 1: a box marked at the third level gives 4. Compare the result
// with zero only.
t_atom_ulong jpatcher_box_checktemp(t_jpatcher* p, t_jbox* b)
{
    return b ? b->b_temp & kiv::patcher::current_markbit(p) : 0;
}

void jpatcher_box_settemp(t_jpatcher* p, t_jbox* b, t_atom_long flag)
{
    const t_atom_ulong bit = kiv::patcher::current_markbit(p);
    if (!b)
        return;
    if (flag)
        b->b_temp |= bit;
    else
        b->b_temp &= ~bit;
}

void jpatchline_cleartemp(t_jpatchline* l)
{
    if (l)
        l->temp = 0;
}

void jpatchline_counttemp(t_jpatchline* l, t_atom_long* counter)
{
    if (l && counter && l->temp)
        ++*counter;
}

}
