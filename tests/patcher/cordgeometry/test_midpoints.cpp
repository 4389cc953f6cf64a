// Cord midpoints: line-up routing, snapping, storage growth and saving every point.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

using Points = std::vector<t_pt>;

// A cord without midpoints may hold no block: no points, capacity 0.
Points midpoints(t_jpatchline* c)
{
    auto block = static_cast<t_atom_long*>(c->midpoints);
    if (!block)
        return {};
    auto p = reinterpret_cast<t_pt*>(block + 2);
    return Points(p, p + block[0]);
}

t_atom_long capacity(t_jpatchline* c)
{
    return c->midpoints ? static_cast<t_atom_long*>(c->midpoints)[1] : 0;
}

void expect_points(const Points& got, const Points& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << "point " << i;
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << "point " << i;
    }
}

class Midpoints : public BoxTest {
protected:
    // A box 22 high whose single outlet is centred at (x, y): the port centre sits 9.5 right of
    // the box's corner and on its bottom edge.
    tbox* source_at(double x, double y)
    {
        Spec s;
        s.x = x - 9.5;
        s.y = y - 22;
        return box(s);
    }
    // A box whose first inlet is centred at (x, y): the inlet end sits one unit above the top.
    tbox* destination_at(double x, double y)
    {
        Spec s;
        s.x = x - 9.5;
        s.y = y + 1;
        s.outlets = 0;
        return box(s);
    }
    void set_trail(t_jpatchline* c, std::initializer_list<double> xy)
    {
        auto av = numbers(xy);
        ASSERT_EQ(jpatchline_settrail(c, nullptr, static_cast<t_atom_long>(av.size()), av.data()), 0);
    }
};

TEST_F(Midpoints, LineupRoutesAtRightAngles)
{
    struct Case {
        t_pt start;
        t_pt end;
        Points want;
    };
    const Case cases[] = {
        // Inlet below the outlet: down, across, down.
        {{100, 54}, {160, 204}, {{100, 129}, {160, 129}}},
        // Inlet above the outlet: 10-unit stubs, across to the middle and up.
        {{100, 204}, {160, 54}, {{100, 214}, {130, 214}, {130, 44}, {160, 44}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.start.y);
        t_jpatchline* c = cord(source_at(k.start.x, k.start.y), 0, destination_at(k.end.x, k.end.y), 0);
        ASSERT_NE(c, nullptr);
        t_pt s{}, e{};
        ASSERT_EQ(jpatchline_getstartpoint(c, &s.x, &s.y), 0);
        ASSERT_EQ(jpatchline_getendpoint(c, &e.x, &e.y), 0);
        ASSERT_DOUBLE_EQ(s.y, k.start.y);
        ASSERT_DOUBLE_EQ(e.y, k.end.y);
        object_method(c, sym("lineup"));
        expect_points(midpoints(c), k.want);
        EXPECT_EQ(c->straightstart, 1);
        EXPECT_EQ(c->straightend, 1);
    }
}

TEST_F(Midpoints, NearlyVerticalSegmentsSnapWithinTheThreshold)
{
    struct Case {
        double x;
        double thresh;
        double want_x;
    };
    const Case cases[] = {
        {204, 6, 200},  // 4 right, 40 below: made vertical
        {206, 6, 200},  // at the threshold
        {208, 6, 208},  // beyond it
        {204, 0, 204},  // snapping off
    };
    t_jpatchline* c = cord(source_at(20, 40), 0, destination_at(500, 600), 0);
    ASSERT_NE(c, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        c->straightthresh = 6;
        set_trail(c, {200, 100, 300, 300});
        c->straightthresh = k.thresh;
        ASSERT_EQ(jpatchline_setmidpoint(c, 1, k.x, 140), 0);
        expect_points(midpoints(c), {{200, 100}, {k.want_x, 140}});
    }
    // Nearly horizontal: the y is pulled level, except for the first point after the outlet.
    c->straightthresh = 6;
    ASSERT_EQ(jpatchline_setmidpoint(c, 1, 260, 104), 0);
    EXPECT_DOUBLE_EQ(midpoints(c)[1].y, 100);
    ASSERT_EQ(jpatchline_setmidpoint(c, 0, 120, 44), 0);
    EXPECT_DOUBLE_EQ(midpoints(c)[0].y, 44);
}

TEST_F(Midpoints, StorageGrowsByTwentyAndEveryPointIsSaved)
{
    t_jpatchline* c = cord(source_at(20, 40), 0, destination_at(900, 900), 0);
    ASSERT_NE(c, nullptr);
    c->straightthresh = 0;
    // A cord made without midpoints holds no storage for them until its first point.
    EXPECT_EQ(c->midpoints, nullptr);
    ASSERT_EQ(jpatchline_removesegment(c, 0), 0);
    EXPECT_TRUE(midpoints(c).empty());
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(jpatchline_insertsegment(c, -1, 100 + 10 * i, 100 + 10 * i), 0);
    EXPECT_EQ(capacity(c), 10);
    ASSERT_EQ(jpatchline_insertsegment(c, 0, 50, 50), 0);
    EXPECT_EQ(capacity(c), 30);
    ASSERT_EQ(midpoints(c).size(), 11u);
    EXPECT_DOUBLE_EQ(midpoints(c)[0].x, 50);
    EXPECT_DOUBLE_EQ(midpoints(c)[10].x, 190);
    ASSERT_EQ(jpatchline_removesegment(c, 99), 0);
    EXPECT_DOUBLE_EQ(midpoints(c).back().x, 180);
    ASSERT_EQ(jpatchline_insertsegment(c, -1, 190, 190), 0);

    t_dictionary* d = dictionary_new();
    jpatchline_appendtodictionary(c, d);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, sym("midpoints"), &ac, &av), 0);
    ASSERT_EQ(ac, 22);
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 21), 190);
    object_free(d);
}

TEST_F(Midpoints, TheAttributeAnswersEveryPoint)
{
    t_jpatchline* c = cord(source_at(20, 40), 0, destination_at(900, 900), 0);
    ASSERT_NE(c, nullptr);
    c->straightthresh = 0;
    for (const size_t n : {size_t{3}, size_t{600}}) {
        SCOPED_TRACE(n);
        std::vector<double> xy;
        for (size_t i = 0; i < n; ++i) {
            xy.push_back(static_cast<double>(100 + i));
            xy.push_back(static_cast<double>(50 + 3 * i));
        }
        auto av = numbers({});
        for (double v : xy) {
            atom a;
            atom_setfloat(&a, v);
            av.push_back(a);
        }
        ASSERT_EQ(object_attr_setvalueof(c, sym("midpoints"), static_cast<t_atom_long>(av.size()), av.data()), 0);
        t_atom_long ac = 0;
        atom* got = nullptr;
        ASSERT_EQ(object_attr_getvalueof(c, sym("midpoints"), &ac, &got), 0);
        ASSERT_EQ(ac, static_cast<t_atom_long>(2 * n));
        EXPECT_DOUBLE_EQ(atom_getfloat(got + ac - 1), xy.back());
        sysmem_freeptr(got);
    }
}

TEST_F(Midpoints, ShiftingMovesEveryPointAndKeepsStraightEnds)
{
    t_jpatchline* c = cord(source_at(100, 54), 0, destination_at(160, 204), 0);
    ASSERT_NE(c, nullptr);
    object_method(c, sym("lineup"));
    ASSERT_EQ(jpatchline_offsetmidpoints(c, 5, 7), 0);
    // Both ends were straight, so their x follow the ports again.
    expect_points(midpoints(c), {{100, 136}, {160, 136}});
}

// A cord made without midpoints holds no storage for them: every reader and editor of its
// midpoints takes it as no points, only a change that adds points makes storage, and a copy
// made from its saved entry has none either.
TEST_F(Midpoints, ACordWithoutStorageTakesEveryMidpointOperation)
{
    using Op = std::function<void(t_jpatchline*)>;
    const auto set = [](std::vector<double> xy) {
        return [xy](t_jpatchline* c) {
            std::vector<atom> av(xy.size());
            for (size_t i = 0; i < xy.size(); ++i)
                atom_setfloat(&av[i], xy[i]);
            EXPECT_EQ(object_attr_setvalueof(c, sym("midpoints"), static_cast<t_atom_long>(av.size()), av.data()), 0);
        };
    };
    struct Case {
        const char* name;
        Op op;
        size_t points;  // after the operation; storage is made only for points
    };
    const Case cases[] = {
        {"midpoints read", [](t_jpatchline* c) { EXPECT_TRUE(attr_numbers(c, "midpoints").empty()); }, 0},
        {"all points read", [](t_jpatchline* c) { EXPECT_EQ(attr_numbers(c, "allpoints").size(), 4u); }, 0},
        {"count read", [](t_jpatchline* c) { EXPECT_EQ(attr_numbers(c, "nummidpoints"), std::vector<double>{0}); }, 0},
        {"set to no points", set({}), 0},
        {"set to an odd value", set({7}), 0},
        {"set to two points", set({200, 100, 300, 300}), 2},
        {"segment removed", [](t_jpatchline* c) { EXPECT_EQ(jpatchline_removesegment(c, 0), 0); }, 0},
        {"point moved", [](t_jpatchline* c) { EXPECT_NE(jpatchline_setmidpoint(c, 0, 5, 5), 0); }, 0},
        {"points shifted", [](t_jpatchline* c) { EXPECT_EQ(jpatchline_offsetmidpoints(c, 5, 5), 0); }, 0},
        {"straightened",
         [](t_jpatchline* c) {
             atom rv;
             EXPECT_EQ(object_method_typed(c, sym("straighten"), 0, nullptr, &rv), 0);
         },
         0},
        {"ends straightened", [](t_jpatchline* c) { jpatchline_straightenends(c); }, 0},
        {"lined up", [](t_jpatchline* c) { object_method(c, sym("lineup")); }, 2},
        {"segment inserted", [](t_jpatchline* c) { EXPECT_EQ(jpatchline_insertsegment(c, 0, 60, 70), 0); }, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t_jpatchline* c = cord(source_at(20, 40), 0, destination_at(500, 600), 0);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->midpoints, nullptr);
        k.op(c);
        EXPECT_EQ(midpoints(c).size(), k.points);
        EXPECT_EQ(c->midpoints != nullptr, k.points > 0);
        EXPECT_EQ(jpatchline_get_nummidpoints(&c->ob), static_cast<t_atom_long>(k.points));

        t_dictionary* d = dictionary_new();
        jpatchline_appendtodictionary(c, d);
        long ac = -1;
        atom* av = nullptr;
        ASSERT_EQ(dictionary_getatoms(d, sym("midpoints"), &ac, &av), 0);
        EXPECT_EQ(ac, static_cast<long>(2 * k.points));
        object_free(c);
        atom args[2];
        atom_setobj(args, p);
        atom_setobj(args + 1, d);
        t_jpatchline* copy = jpatchline_new(sym("jpatchline"), 2, args);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(midpoints(copy).size(), k.points) << "the copy";
        EXPECT_EQ(copy->midpoints != nullptr, k.points > 0) << "the copy";
        object_free(copy);
        object_free(d);
    }
}

}  // namespace
}  // namespace kiv::test
