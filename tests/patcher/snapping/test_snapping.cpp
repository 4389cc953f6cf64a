// Snapping to box edges and straight cords, the nearest box, arrow-key navigation, the cord
// under a point, and the box filters, on a patcher of test boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchline.h"
#include "kiv/jsnapping.h"
#include "kiv/jstacking.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// Boxes live on the fixture's patcher p; the tests pass them about as t_jbox pointers and pack
// them into atom arrays, because the filters take their candidates as atoms and shrink that array
// in place.
class Snapping : public BoxTest {
protected:
    // Returns the t_jbox held inside the tbox that box() makes. The default size matters to the
    // numbers in the tests: at(100, 100) spans 100 to 150 across and 100 to 120 down.
    t_jbox* at(double x, double y, double w = 50, double h = 20)
    {
        Spec s;
        s.x = x;
        s.y = y;
        s.w = w;
        s.h = h;
        return &box(s)->b;
    }
    // Packs the boxes in the order given. The atoms hold plain object pointers, so the vector owns
    // no box.
    static std::vector<atom> list(std::vector<t_jbox*> boxes)
    {
        std::vector<atom> out(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&out[i], boxes[i]);
        return out;
    }
    // Reads back just the first n atoms, since a filter reports through n how many it kept and the
    // atoms after those are not part of the answer. n must not exceed av.size(); an n of 0 gives
    // an empty vector.
    static std::vector<t_jbox*> boxes_of(const std::vector<atom>& av, t_atom_long n)
    {
        std::vector<t_jbox*> out;
        for (t_atom_long i = 0; i < n; ++i)
            out.push_back(static_cast<t_jbox*>(atom_getobj(&av[i])));
        return out;
    }
};

// One box at (100, 100, 50, 20); each kind snaps the point within the distance, inclusive, onto
// its edge, and leaves it alone beyond.
TEST_F(Snapping, PointSnapsToEdgesWithinTheDistanceInclusive)
{
    t_jbox* b = at(100, 100);
    struct Case {
        t_atom_long kind;
        double x, y;
        bool snaps;
        double wx, wy;
    };
    // With a distance of 5, x = 95 is exactly 5 from the left edge at 100 and snaps, while 94.9 is
    // 5.1 away and stays. The bottom edge is 100 + 20 = 120, the middle 110 and the center 125.
    // The other coordinate is 0, far off the box, yet the snap happens and leaves it at 0, so one
    // axis alone decides. Kind 7 matches no edge, even with the point right on the corner.
    const Case cases[] = {
        {SNAP_LEFT, 95, 0, true, 100, 0},      {SNAP_LEFT, 94.9, 0, false, 94.9, 0},
        {SNAP_TOP, 0, 104, true, 0, 100},      {SNAP_RIGHT, 153, 0, true, 150, 0},
        {SNAP_BOTTOM, 0, 116, true, 0, 120},   {SNAP_MIDDLE, 0, 105, true, 0, 110},
        {SNAP_MIDDLE, 0, 115, true, 0, 110},   {SNAP_MIDDLE, 0, 115.01, false, 0, 115.01},
        {SNAP_CENTER, 128, 0, true, 125, 0},   {7, 100, 100, false, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        // The call rewrites the point through its pointers, so it works on copies and the case
        // keeps its input.
        double x = c.x, y = c.y;
        // The 5 is the distance; the 0 and nullptr after it are an empty exclusion list, which the
        // last call of this test fills with one atom.
        t_jbox* found = jpatcher_snappointtoobject(p, nullptr, &x, &y, 0, nullptr, 5, 0, nullptr, c.kind);
        EXPECT_EQ(found, c.snaps ? b : nullptr);
        EXPECT_DOUBLE_EQ(x, c.wx);
        EXPECT_DOUBLE_EQ(y, c.wy);
    }
    // An excluded box is never snapped to.
    atom ex;
    atom_setobj(&ex, b);
    double x = 95, y = 0;
    // The same point snapped to this box in the first case, so the null result can come from the
    // exclusion alone.
    EXPECT_EQ(jpatcher_snappointtoobject(p, nullptr, &x, &y, 0, nullptr, 5, 1, &ex, SNAP_LEFT), nullptr);
}

TEST_F(Snapping, NearestBoxIsTheFrontOneAtThePointElseTheClosest)
{
    t_jbox* back = at(100, 100);
    t_jbox* front = at(120, 105);
    t_jbox* far = at(400, 100);
    // Front spans 120 to 170 by 105 to 125 and so shares 120 to 150 by 105 to 120 with back.
    // Raising it explicitly keeps the expected winner there independent of the order of creation.
    jbox_bringtofront(front);
    struct Case {
        double x, y;
        t_jbox* want;
    };
    // For (50, 300), back is 50 across and 180 down, about 186.8 in a straight line, against 70
    // and 175, about 188.5, for front.
    const Case cases[] = {
        {130, 110, front},  // inside both: the one drawn last
        {105, 102, back},   // inside the back one only
        {300, 110, far},    // 130 from the right of front, 100 from far's left
        {50, 300, back},    // closest by both distances
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Reset for each case, so a box left from the previous one cannot pass as the answer.
        t_jbox* found = nullptr;
        EXPECT_EQ(jpatcher_nearestbox(p, nullptr, 0, nullptr, &found, c.x, c.y), 0);
        EXPECT_EQ(found, c.want);
    }
    t_jbox* found = nullptr;
    // A null place for the result is refused with -1.
    EXPECT_EQ(jpatcher_nearestbox(p, nullptr, 0, nullptr, nullptr, 0, 0), -1);
    std::vector<atom> two = list({far, back});
    // x = 275 lies 125 from far's left edge at 400 and 125 from back's right edge at 150, and both
    // bottoms are at 120, so the tie is exact. Front, whose right edge at 170 is only 105 away, is
    // not listed and does not win: a list passed in limits the candidates.
    EXPECT_EQ(jpatcher_nearestbox(p, nullptr, 2, two.data(), &found, 275, 300), 0);
    EXPECT_EQ(found, far) << "equal distances: the first listed";
}

// From (100, 100, 50, 20): overlapping candidates beat nearer ones that do not overlap.
TEST_F(Snapping, NextBoxPrefersOverlappingCandidates)
{
    t_jbox* from = at(100, 100);
    t_jbox* right_overlapping = at(200, 105);  // 50 to the right, rows overlap
    t_jbox* right_near = at(160, 300);         // 10 to the right, no overlap
    t_jbox* above = at(110, 20);               // 60 above, columns overlap
    t_jbox* below_near = at(300, 130);         // 10 below, no overlap
    struct Case {
        t_atom_long direction;
        t_jbox* want;
        t_kiv_err err;
    };
    (void)right_near;  // nearer candidates that lose
    (void)below_near;
    // For FINDNEXT_DOWN no candidate shares columns with from, so distance decides:
    // right_overlapping ends at 125, 5 below from's bottom at 120. Nothing lies to the left, which
    // is a success with a null box, whereas directions 0 and 5 are errors.
    const Case cases[] = {
        {FINDNEXT_RIGHT, right_overlapping, 0},
        {FINDNEXT_UP, above, 0},
        // Not wholly below: measured to its bottom, 5, nearer than below_near's 10.
        {FINDNEXT_DOWN, right_overlapping, 0},
        {FINDNEXT_LEFT, nullptr, 0},            {0, nullptr, -1},         {5, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // A junk value that is never dereferenced. It makes the null expectations meaningful: the
        // call must write null itself, also when it returns -1.
        t_jbox* found = reinterpret_cast<t_jbox*>(1);
        EXPECT_EQ(jpatcher_findnextbox(p, nullptr, from, c.direction, 0, nullptr, &found), c.err);
        EXPECT_EQ(found, c.want);
    }
}

// A straight cord running down from a to b: b snaps onto its end when the ends lie within the
// distance across; a cord with midpoints never counts.
TEST_F(Snapping, BoxSnapsToStraightCordsOnly)
{
    t_jbox* a = at(100, 50);
    // The shift of 3 to the right falls between the two distances tried below, 5 and 2.
    t_jbox* b = at(103, 150);
    t_jpatchline* l = cord(reinterpret_cast<tbox*>(a), 0, reinterpret_cast<tbox*>(b), 0);
    ASSERT_NE(l, nullptr);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    // The ends are read from the cord while it is still straight, so the expectations do not
    // repeat how connectors are placed along a box.
    jpatchline_getstartpoint(l, &sx, &sy);
    jpatchline_getendpoint(l, &ex, &ey);
    // The straight case must come first: the bend is made on the same cord and is not undone.
    for (const bool bent : {false, true}) {
        SCOPED_TRACE(bent);
        if (bent) {
            ASSERT_EQ(jpatchline_insertsegment(l, 0, 300, 100), 0);
        }
        // 7 is neither of the expected results, 0 and -1, so the call has to write the connector
        // in both rounds.
        t_atom_long connector = 7;
        double bx = 0, by = 0, ox = 0, oy = 0;
        char dest = 0;
        EXPECT_EQ(jpatcher_snapobjecttoconnection(p, b, 0, nullptr, 0, 0, 5, &connector, &bx, &by, &dest, &ox, &oy), 0);
        if (bent) {
            // Finding no cord is still a return of 0; the connector of -1 is what tells the
            // caller.
            EXPECT_EQ(connector, -1);
            continue;
        }
        EXPECT_EQ(connector, 0);
        // b sits at the cord's destination, so dest is 1, the snap point (bx, by) is the cord's
        // end, and (ox, oy) is its far end, at a.
        EXPECT_EQ(dest, 1);
        EXPECT_DOUBLE_EQ(bx, ex);
        EXPECT_DOUBLE_EQ(by, ey);
        EXPECT_DOUBLE_EQ(ox, sx);
        EXPECT_DOUBLE_EQ(oy, sy);
        // Too far across for a distance of 2.
        EXPECT_EQ(jpatcher_snapobjecttoconnection(p, b, 0, nullptr, 0, 0, 2, &connector, &bx, &by, &dest, &ox, &oy), 0);
        // The connector still held 0 from the successful call, so this -1 was written by the
        // second one.
        EXPECT_EQ(connector, -1);
    }
}

// The cord view's "hittest" stands in here: it hears the square and answers segment 1 when the
// square holds (50, 50).
std::vector<t_rect>& squares()
{
    // A method registered on a class is a plain function with no way to reach the test's locals,
    // so the squares are handed over through this static. It outlives each call, which is why the
    // test clears it before asking.
    static std::vector<t_rect> s;
    return s;
}

// Records the square it was given, then answers through rv: 1 as the segment hit, -1 for none. A
// wrong argument count returns -1 before any argument is read.
t_kiv_err cord_hittest(object*, symbol*, t_atom_long argc, atom* argv, atom* rv)
{
    if (argc != 4)
        return -1;
    const t_rect r{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    squares().push_back(r);
    // Left and top edges count as inside, right and bottom do not. The point (52, 48) gives a
    // square from (50, 46) to (55, 51), which holds (50, 50) on its left edge; (53, 50) starts at
    // x = 51 and misses by 1.
    const bool hit = r.x <= 50 && 50 < r.x + r.width && r.y <= 50 && 50 < r.y + r.height;
    atom_setlong(rv, hit ? 1 : -1);
    return 0;
}

TEST_F(Snapping, CordHitTestAsksEachCordWithAFiveByFiveSquare)
{
    // The method goes on the class rather than on one cord, and must be there before the first hit
    // test. The gimmeback type matches the handler's signature: an argument count and array, plus
    // an atom for the answer.
    class_addmethod(class_findbyname(sym("nobox"), sym("jpatchline")), kiv::objects::as_method(&cord_hittest),
                    "hittest", atomtype_gimmeback, 0);
    t_jbox* a = at(0, 0);
    t_jbox* b = at(0, 100);
    t_jpatchline* first = cord(reinterpret_cast<tbox*>(a), 0, reinterpret_cast<tbox*>(b), 0);
    ASSERT_NE(first, nullptr);
    struct Case {
        double x, y;
        bool hit;
    };
    for (const Case& c : {Case{52, 48, true}, Case{53, 50, false}}) {
        squares().clear();
        t_jpatchline* found = nullptr;
        t_atom_long segment = 9;
        EXPECT_EQ(jpatcher_hittest_line(p, nullptr, &found, &segment, c.x, c.y), 0);
        // One square means the single cord was asked once; the assertion also guards the indexing
        // that follows.
        ASSERT_EQ(squares().size(), 1u);
        EXPECT_DOUBLE_EQ(squares()[0].x, c.x - 2);
        EXPECT_DOUBLE_EQ(squares()[0].y, c.y - 2);
        EXPECT_DOUBLE_EQ(squares()[0].width, 5);
        EXPECT_DOUBLE_EQ(squares()[0].height, 5);
        EXPECT_EQ(found, c.hit ? first : nullptr);
        // The segment passes through from the cord's answer. A miss still returns 0 and is told by
        // a null cord and -1 in place of the starting 9.
        EXPECT_EQ(segment, c.hit ? 1 : -1);
    }
}

// Attribute queries on the boxes' "patching_rect" (four values) and "hidden" (one).
TEST_F(Snapping, AttributeQueriesKeepBoxesByOperator)
{
    // Despite the names, both boxes are 50 by 20; they differ in y, 10 against 50, and in the
    // hidden flag set below.
    t_jbox* small = at(10, 10);
    t_jbox* large = at(10, 50);
    jbox_set_hidden(reinterpret_cast<object*>(large), 1);
    struct Case {
        const char* what;
        const char* attr;
        // As the cases use it, op 0 means equal, 1 greater or equal and -1 smaller; negate turns
        // the outcome round.
        t_atom_long op, negate;
        std::vector<double> query;
        std::vector<t_jbox*> kept;
        bool message;
    };
    // For "smaller", small's hidden value 0 is below 1 and large's 1 is not. An unknown operator
    // or a missing attribute keeps no box, and negate does not bring boxes back for an attribute
    // that does not exist. The call returns 0 in these cases too, so a caller sees the trouble in
    // the count or on the console.
    const std::vector<Case> cases = {
        {"equal", "patching_rect", 0, 0, {10, 50, 50, 20}, {large}, false},
        {"equal negated", "patching_rect", 0, 1, {10, 50, 50, 20}, {small}, false},
        {"four values against one: dropped", "patching_rect", 0, 0, {10}, {}, false},
        {"four values against one: kept", "patching_rect", 1, 0, {10}, {small, large}, false},
        {"smaller", "hidden", -1, 0, {1}, {small}, false},
        {"greater or equal", "hidden", 1, 0, {1}, {large}, false},
        {"array compared by size", "patching_rect", 1, 0, {1, 2, 3, 4}, {small, large}, true},
        {"unknown operator", "hidden", 7, 0, {1}, {}, true},
        {"no such attribute", "nosuchattr", 0, 1, {12}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The message check looks for any line at all, so lines from an earlier case must be gone.
        console.lines.clear();
        std::vector<atom> q(c.query.size());
        for (size_t i = 0; i < q.size(); ++i)
            if (std::string(c.attr) == "hidden")
                atom_setlong(&q[i], static_cast<t_atom_long>(c.query[i]));
            else
                atom_setfloat(&q[i], c.query[i]);
        // The filter changes both the array and n, so each case starts from a fresh pair.
        std::vector<atom> av = list({small, large});
        t_atom_long n = 2;
        EXPECT_EQ(jpatcher_queryattr(p, sym(c.attr), c.op, c.negate, static_cast<t_atom_long>(q.size()), q.data(), &n,
                                     av.data()),
                  0);
        EXPECT_EQ(boxes_of(av, n), c.kept);
        EXPECT_EQ(!console.lines.empty(), c.message);
    }
}

TEST_F(Snapping, FiltersKeepTheOrderOfTheBoxesTheyKeep)
{
    t_jbox* a = at(0, 0);
    t_jbox* b = at(100, 100);
    t_jbox* c = at(200, 200);
    // Raised in turn, a ends up at the back and c in front, which the z-order sorts at the end
    // depend on.
    for (t_jbox* x : {a, b, c})
        jbox_bringtofront(x);
    struct Case {
        const char* what;
        t_kiv_err (*run)(t_jpatcher*, t_atom_long*, atom*);
        std::vector<t_jbox*> kept;
    };
    // The rectangle spans 40 to 140 by 10 to 110: it meets a's corner and b's, while c starts at
    // 200. The tops are 0, 100 and 200, and b's top of exactly 100 is not above 100. The bottoms
    // are 20, 120 and 220, and b's bottom of exactly 120 does count as at or below.
    const Case cases[] = {
        {"rectangle", [](t_jpatcher* p, t_atom_long* n, atom* av) {
             t_rect r{40, 10, 100, 100};
             return jpatcher_rectintersectsboxrect(p, &r, sym("patching_rect"), n, av);
         }, {a, b}},
        {"top above 100", [](t_jpatcher* p, t_atom_long* n, atom* av) {
             return jpatcher_boxverticalposition(p, 1, 1, n, av, 100);
         }, {a}},
        {"bottom at or below 120", [](t_jpatcher* p, t_atom_long* n, atom* av) {
             return jpatcher_boxverticalposition(p, 0, 0, n, av, 120);
         }, {b, c}},
        {"understands int", [](t_jpatcher* p, t_atom_long* n, atom* av) {
             return jpatcher_understands(p, sym("int"), n, av);
         }, {a, b, c}},
        {"understands nothing of that name", [](t_jpatcher* p, t_atom_long* n, atom* av) {
             return jpatcher_understands(p, sym("nosuchmessage"), n, av);
         }, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<atom> av = list({a, b, c});
        // n goes in as the number of candidates and comes out as the number kept.
        t_atom_long n = 3;
        EXPECT_EQ(k.run(p, &n, av.data()), 0);
        EXPECT_EQ(boxes_of(av, n), k.kept);
    }
    // The start order a, c, b is neither of the two results, so both directions have real work to
    // do. A flag of 1 puts the front box first, 0 the back one; the second sort runs on the output
    // of the first.
    std::vector<atom> av = list({a, c, b});
    EXPECT_EQ(jpatcher_sortboxes_byzorder(p, 1, 3, av.data()), 0);
    EXPECT_EQ(boxes_of(av, 3), (std::vector<t_jbox*>{c, b, a}));
    EXPECT_EQ(jpatcher_sortboxes_byzorder(p, 0, 3, av.data()), 0);
    EXPECT_EQ(boxes_of(av, 3), (std::vector<t_jbox*>{a, b, c}));
}

}  // namespace
}  // namespace kiv::test

namespace kiv::test {
namespace {

// Candidates for a connection: from a box's outlet (each candidate needs an inlet it may
// take), into a box's inlet (each candidate needs an outlet), and between two lines.
TEST_F(Snapping, ConnectionFiltersKeepBoxesWithACompatibleConnector)
{
    // One Spec is reused and changed between calls, so the order of these statements fixes each
    // box: from and sender have one outlet, and mute, made last at y = 200, has none.
    Spec s;
    s.outlets = 1;
    t_jbox* from = &box(s)->b;
    s.y = 100;
    t_jbox* sender = &box(s)->b;
    s.y = 200;
    s.outlets = 0;
    t_jbox* mute = &box(s)->b;
    struct Case {
        const char* what;
        t_kiv_err (*run)(t_jpatcher*, t_jbox*, t_atom_long*, atom*);
        std::vector<t_jbox*> kept;
    };
    // Mute can receive but not send, so it passes as a target for an outlet and fails as a source
    // for an inlet. Outlet 3 does not exist on from, which empties the list without an error.
    const Case cases[] = {
        {"from outlet 0", [](t_jpatcher* p, t_jbox* b, t_atom_long* n, atom* av) {
             return jpatcher_outletcanconnect(p, b, 0, n, av);
         }, {sender, mute}},
        {"from an outlet the box lacks", [](t_jpatcher* p, t_jbox* b, t_atom_long* n, atom* av) {
             return jpatcher_outletcanconnect(p, b, 3, n, av);
         }, {}},
        {"into inlet 0", [](t_jpatcher* p, t_jbox* b, t_atom_long* n, atom* av) {
             return jpatcher_inletcanconnect(p, b, 0, n, av);
         }, {sender}},
        {"inlets between two lines around the sender only", [](t_jpatcher* p, t_jbox* b, t_atom_long* n, atom* av) {
             // Reference point (60, 110); lines y = 90 and y = 130, both horizontal.
             const double points[10] = {60, 110, 0, 90, 500, 90, 0, 130, 500, 130};
             // The ten numbers are the reference point followed by two points for each line.
             // Sender's top at 100 lies between 90 and 130; mute at 200 lies below both lines.
             return jpatcher_hasconnectableinletbetweenlines(p, nullptr, b, 0, n, av, points);
         }, {sender}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From is left out of the candidates, so these cases say nothing about a box connecting to
        // itself.
        std::vector<atom> av = list({sender, mute});
        t_atom_long n = 2;
        EXPECT_EQ(c.run(p, from, &n, av.data()), 0);
        EXPECT_EQ(boxes_of(av, n), c.kept);
    }
}

}  // namespace
}  // namespace kiv::test
