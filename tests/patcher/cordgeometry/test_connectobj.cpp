// Cords made by code: colour numbers, duplicates, and the nearest inlet or outlet.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/jconvert.h"
#include "kiv/jcordgeometry.h"
#include "kiv/linklist.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

using ConnectObj = BoxTest;

// The colour number runs one ahead of the palette index, and each case compares the new cord's
// colour with the palette entry or, for 0, with the patcher's default.
TEST_F(ConnectObj, ColourNumberPicksThePaletteColourBelowIt)
{
    struct Case {
        short colour;
        t_atom_long palette;  // 0: the cord keeps the patcher's colour
    };
    // Numbers from 2 to 17 lose one (3 gives 2, 17 gives 16), 1 stays at 1, and 18 wraps round to
    // 1 again.
    const Case cases[] = {{3, 2}, {2, 1}, {1, 1}, {0, 0}, {17, 16}, {18, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.colour);
        // Each case needs new boxes: a second cord between the same outlet and inlet would be
        // refused.
        tbox* a = box({});
        tbox* b = box({});
        ASSERT_EQ(jpatcher_connectobj(p, &a->b, 0, &b->b, 0, 0, k.colour, 0), 0);
        auto c = reinterpret_cast<t_jpatchline*>(p->lastline);
        ASSERT_NE(c, nullptr);
        // Starts from the patcher's colour and is overwritten only for a palette index other than
        // 0.
        t_jrgba want = p->default_plcolor;
        if (k.palette)
            set_jrgba_from_boxcolor_index(k.palette, &want);
        t_jrgba got{};
        jpatchline_getcolor(c, &got);
        EXPECT_DOUBLE_EQ(got.red, want.red);
        EXPECT_DOUBLE_EQ(got.green, want.green);
        EXPECT_DOUBLE_EQ(got.blue, want.blue);
        EXPECT_EQ(c->hidden, 0);
    }
}

TEST_F(ConnectObj, DuplicatesAndNullBoxesMakeNoCord)
{
    tbox* a = box({});
    tbox* b = box({});
    ASSERT_EQ(jpatcher_connectobj(p, &a->b, 0, &b->b, 0, 0, 0, 1), 0);
    auto first = reinterpret_cast<t_jpatchline*>(p->lastline);
    EXPECT_EQ(first->hidden, 1);
    // The ports decide what counts as a duplicate: this call differs from the first only in its
    // hidden flag and still gets -1.
    EXPECT_EQ(jpatcher_connectobj(p, &a->b, 0, &b->b, 0, 0, 0, 0), -1);
    EXPECT_EQ(jpatcher_doconnectobj(p, &a->b, 0, nullptr, 0), nullptr);
    // Neither refused call may leave a trace: the list still holds one cord, and lastline still
    // points to the first.
    EXPECT_EQ(linklist_getsize(p->lines), 1);
    EXPECT_EQ(p->lastline, &first->ob);

    // The four atoms describe a cord as source box, outlet, destination box, inlet. All must
    // match: changing the inlet from 0 to 1 is enough to lose the cord.
    atom ends[4];
    atom_setobj(ends, a);
    atom_setlong(ends + 1, 0);
    atom_setobj(ends + 2, b);
    atom_setlong(ends + 3, 0);
    EXPECT_EQ(jpatcher_findline(first, ends), 1);
    atom_setlong(ends + 3, 1);
    EXPECT_EQ(jpatcher_findline(first, ends), 0);
}

TEST_F(ConnectObj, ConnectMessageColoursThroughThePalette)
{
    tbox* a = box({});
    tbox* b = box({});
    atom av[5];
    atom_setobj(av, a);
    atom_setlong(av + 1, 0);
    atom_setobj(av + 2, b);
    atom_setlong(av + 3, 0);
    // The optional fifth atom is the colour number, so 6 must give palette colour 5, by the same
    // step down as in jpatcher_connectobj.
    atom_setlong(av + 4, 6);
    ASSERT_EQ(jpatcher_connect(p, sym("connect"), 5, av), 0);
    t_jrgba got{}, want{};
    jpatchline_getcolor(reinterpret_cast<t_jpatchline*>(p->lastline), &got);
    set_jrgba_from_boxcolor_index(5, &want);
    EXPECT_DOUBLE_EQ(got.red, want.red);
    EXPECT_DOUBLE_EQ(got.blue, want.blue);
    EXPECT_EQ(jpatcher_connect(p, sym("connect"), 5, av), -1);
}

class NearestPort : public BoxTest {
protected:
    tbox* at(double x, double y, t_atom_long proxies = 0)
    {
        Spec s;
        s.x = x;
        s.y = y;
        s.proxies = proxies;
        return box(s);
    }
    // The starting values are ones no search here gives, so a test can tell a result that was
    // written from one left alone.
    struct Found {
        t_jbox* box = reinterpret_cast<t_jbox*>(1);
        t_atom_long index = 99;
        t_atom_long kind = 99;
    };
    // Expects 0 from every search, even one that finds no port; only the fields of Found tell the
    // two apart.
    Found nearest(std::vector<tbox*> boxes, t_jbox* ref, bool outlets, bool inlets, double x, double y)
    {
        std::vector<atom> av(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&av[i], boxes[i]);
        Found f;
        EXPECT_EQ(jpatcher_nearestconnectableio(p, nullptr, ref, 0, outlets, inlets, x, y,
                                                static_cast<t_atom_long>(av.size()), av.data(), &f.box, &f.index,
                                                &f.kind),
                  0);
        return f;
    }
};

TEST_F(NearestPort, TiesGoToTheBoxListedFirst)
{
    // First inlets centred at (9.5, 0) and (109.5, 0): the point lies halfway.
    tbox* a = at(0, 0);
    tbox* b = at(100, 0);
    // Both inlets are 50 away from x 59.5. Running the list in both orders shows that its order
    // breaks the tie, not the order in which the boxes were made.
    for (const auto& order : {std::vector<tbox*>{a, b}, std::vector<tbox*>{b, a}}) {
        std::vector<atom> av(2);
        atom_setobj(&av[0], order[0]);
        atom_setobj(&av[1], order[1]);
        t_jbox* found = nullptr;
        t_atom_long index = -5;
        ASSERT_EQ(jpatcher_nearestinlet(p, nullptr, 2, av.data(), &found, &index, 59.5, 0), 0);
        EXPECT_EQ(found, &order[0]->b);
        EXPECT_EQ(index, 0);
    }
    // Outlets before inlets of the same box at equal distance; the kind tells which.
    Found f = nearest({a}, nullptr, true, true, 9.5, 11);
    EXPECT_EQ(f.box, &a->b);
    EXPECT_EQ(f.kind, 0);
    // One unit higher the inlet at y 0 is 10 away and the outlet at y 22 is 12 away, so the inlet
    // wins without a tie.
    f = nearest({a}, nullptr, true, true, 9.5, 10);
    EXPECT_EQ(f.kind, 1);
}

TEST_F(NearestPort, WithAReferenceOnlyPortsThatCanConnect)
{
    tbox* ref = at(0, 200);
    tbox* two = at(300, 0, 1);
    tbox* one = at(600, 0);
    // These two cords use up the first inlet of two and the only inlet of one for ref's outlet 0.
    ASSERT_NE(cord(ref, 0, two, 0), nullptr);
    ASSERT_NE(cord(ref, 0, one, 0), nullptr);
    // Right at two's connected first inlet: its free second inlet is the answer.
    Found f = nearest({ref, two, one}, &ref->b, false, true, 309.5, 0);
    EXPECT_EQ(f.box, &two->b);
    EXPECT_EQ(f.index, 1);
    EXPECT_EQ(f.kind, 1);
    // Nothing can take another cord from ref's outlet: nothing found.
    f = nearest({ref, one}, &ref->b, false, true, 609.5, 0);
    // Box and index are reset to null and -1, while kind keeps the 99 it came with, so callers
    // must look at the box first. The inlet of ref itself, also in the list, is not offered
    // either.
    EXPECT_EQ(f.box, nullptr);
    EXPECT_EQ(f.index, -1);
    EXPECT_EQ(f.kind, 99);
    // Null patcher or list.
    EXPECT_EQ(jpatcher_nearestinlet(nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(jpatcher_nearestinlet(p, nullptr, 1, nullptr, nullptr, nullptr, 0, 0), -1);
}

}  // namespace
}  // namespace kiv::test
