// Boxes: port counting and placement, ids, the background layer and the saved entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/linklist.h"
#include "kiv/sysmem.h"
#include "messages/inlet_internal.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

using JboxPorts = BoxTest;

TEST_F(JboxPorts, PlacementWithDefaultParameters)
{
    struct Case {
        double width;
        t_atom_long inlets;
        double port_width;
        std::vector<double> xs;
    };
    // Ports are spread evenly between equal margins: at width 100 the first 7-wide inlet starts at
    // 6, the last at 100 - 6 - 7 = 87 and the middle one at 6 + 81 / 2 = 46.5. Narrow boxes get
    // smaller margins and ports: at width 20 four inlets, each 4 wide, step by 4 from 2, so they
    // touch and end at 18, again 2 from the edge.
    const Case cases[] = {
        {100, 3, 7, {6, 46.5, 87}},
        {60, 2, 7, {6, 47}},
        {20, 4, 4, {2, 6, 10, 14}},
        {10, 1, 6, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Spec s;
        s.w = c.width;
        // The box itself serves as the first inlet, so three inlets take two proxies.
        s.proxies = c.inlets - 1;
        tbox* b = box(s);
        ASSERT_EQ(jbox_numinlets(&b->b), c.inlets);
        for (t_atom_long i = 0; i < c.inlets; ++i) {
            t_rect r{};
            ASSERT_EQ(jbox_ioplacement(&b->b, nullptr, i, &r, nullptr, 0), 0);
            EXPECT_DOUBLE_EQ(r.x, c.xs[static_cast<size_t>(i)]) << "inlet " << i;
            EXPECT_DOUBLE_EQ(r.width, c.port_width) << "inlet " << i;
            // Half of the 8-high port lies above the top edge of the box.
            EXPECT_DOUBLE_EQ(r.y, -4);
            EXPECT_DOUBLE_EQ(r.height, 8);
        }
        // Valid indexes run from 0 to the count less one; the index on either side of that range
        // is refused with -1, and so is a null rectangle.
        t_rect r{};
        EXPECT_EQ(jbox_ioplacement(&b->b, nullptr, c.inlets, &r, nullptr, 0), -1);
        EXPECT_EQ(jbox_ioplacement(&b->b, nullptr, -1, &r, nullptr, 0), -1);
        EXPECT_EQ(jbox_ioplacement(&b->b, nullptr, 0, nullptr, nullptr, 0), -1);
    }
}

TEST_F(JboxPorts, OutletsStraddleTheBottomEdge)
{
    Spec s;
    s.h = 22;
    s.outlets = 2;
    tbox* b = box(s);
    t_rect r{};
    double extra = 0;
    // The last argument, 1, asks for outlets instead of inlets. The second of two ends 6 from the
    // right edge, at x = 100 - 6 - 7 = 87, and its y is 22 - 4 = 18.
    ASSERT_EQ(jbox_ioplacement(&b->b, nullptr, 1, &r, &extra, 1), 0);
    EXPECT_DOUBLE_EQ(r.y, 18);
    EXPECT_DOUBLE_EQ(r.x, 87);
    EXPECT_DOUBLE_EQ(extra, 3);
    EXPECT_EQ(jbox_ioplacement(&b->b, nullptr, 2, &r, nullptr, 1), -1);
}

TEST_F(JboxPorts, FirstInletIsTheObjectAndProxiesFollow)
{
    Spec s;
    s.proxies = 2;
    tbox* b = box(s);
    EXPECT_EQ(jbox_numinlets(&b->b), 3);
    EXPECT_EQ(jbox_getinlet(&b->b, 0), b);
    void* first = jbox_getinlet(&b->b, 1);
    ASSERT_NE(first, nullptr);
    // The two lookups must be inverses: the index found for an inlet is the one it was fetched
    // with, including 0 for the box itself.
    EXPECT_EQ(jbox_getinletindex(&b->b, first), 1);
    EXPECT_EQ(jbox_getinletindex(&b->b, jbox_getinlet(&b->b, 2)), 2);
    EXPECT_EQ(jbox_getinlet(&b->b, 3), nullptr);
    EXPECT_EQ(jbox_getinletindex(&b->b, b), 0);
    // Each proxy keeps the x where it is drawn, for the firing order of cords.
    EXPECT_EQ(static_cast<kiv::objects::t_inlet*>(first)->xpos, 46);
    // The stored position is a whole number: the middle inlet is drawn at 46.5 but keeps 46, while
    // 87 is exact.
    EXPECT_EQ(static_cast<kiv::objects::t_inlet*>(jbox_getinlet(&b->b, 2))->xpos, 87);
}

TEST_F(JboxPorts, HugeBoxKeepsProxyPositionInRange)
{
    Spec s;
    s.w = 1e6;
    s.proxies = 1;
    tbox* b = box(s);
    // The second inlet belongs at 1000000 - 6 - 7 = 999987; the stored position stops at 32767,
    // the largest signed 16-bit value, instead of wrapping round.
    EXPECT_EQ(static_cast<kiv::objects::t_inlet*>(jbox_getinlet(&b->b, 1))->xpos, 32767);
}

using JboxIds = BoxTest;

TEST_F(JboxIds, IdInUseGetsANewIdAndANameChange)
{
    Spec s;
    s.id = "obj-7";
    tbox* a = box(s);
    // Asks for the id that a already holds. The first holder keeps it, and namechanges maps the
    // requested id to the one b got instead.
    tbox* b = box(s);
    EXPECT_EQ(a->b.b_id, sym("obj-7"));
    ASSERT_NE(b->b.b_id, sym("obj-7"));
    EXPECT_NE(b->b.b_id, sym(""));
    ASSERT_NE(p->namechanges, nullptr);
    symbol* renamed = nullptr;
    ASSERT_EQ(dictionary_getsym(p->namechanges, sym("obj-7"), &renamed), 0);
    EXPECT_EQ(renamed, b->b.b_id);
}

TEST_F(JboxIds, BoxesWithoutIdGetDistinctOnes)
{
    tbox* a = box({});
    tbox* b = box({});
    EXPECT_EQ(a->b.b_id, sym("obj-1"));
    EXPECT_EQ(b->b.b_id, sym("obj-2"));
}

// A long "boxidprefix" must not cut the number off new ids: all ids were the same text, and
// making the second box never ended.
TEST_F(JboxIds, ALongPrefixKeepsTheNumber)
{
    struct Case {
        size_t length;
        bool prefixed;  // false: too long for a symbol with the number, so left out
    };
    const Case cases[] = {{400, true}, {32767, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string prefix(c.length, 'p');
        p->boxidprefix = sym(prefix.c_str());
        // Read before any box of this case is made, because each new box without an id takes the
        // next number: a must get this one and b the one after it.
        const t_atom_long next = p->nextboxid;
        const std::string head = c.prefixed ? "obj-" + prefix + "-" : "obj-";
        tbox* a = box({});
        // An ASSERT, so that an id without its number ends the test before the second box is made.
        ASSERT_EQ(std::string(a->b.b_id->name), head + std::to_string(next));
        tbox* b = box({});
        EXPECT_EQ(std::string(b->b.b_id->name), head + std::to_string(next + 1));
    }
}

using JboxOrder = BoxTest;

TEST_F(JboxOrder, BackgroundBoxesStayBehindTheOthers)
{
    Spec fg;
    Spec bg;
    bg.cls = "tbox_bg";
    tbox* f1 = box(fg);
    tbox* b1 = box(bg);
    tbox* f2 = box(fg);
    tbox* b2 = box(bg);
    std::vector<void*> order;
    for (t_atom_long i = 0; i < linklist_getsize(p->boxes); ++i)
        order.push_back(linklist_getindex(p->boxes, i));
    // New boxes go to the back of their layer.
    EXPECT_EQ(order, (std::vector<void*>{b2, b1, f2, f1}));
    EXPECT_EQ(object_attr_getlong(p, sym("bgcount")), 2);
    // Leaving the background moves a box to the back of the foreground.
    object_attr_setchar(b1, sym("background"), 0);
    // Index 1 was also b1's place before, as the last background entry. It is now the first
    // foreground entry, so the list looks the same and only the count, falling from 2 to 1, shows
    // that the border between the layers moved.
    EXPECT_EQ(linklist_getindex(p->boxes, 1), b1);
    EXPECT_EQ(object_attr_getlong(p, sym("bgcount")), 1);
}

TEST_F(JboxOrder, FreeingABoxUnlinksItAndItsCords)
{
    tbox* a = box({});
    tbox* b = box({});
    ASSERT_NE(cord(a, 0, b, 0), nullptr);
    object_free(b);
    EXPECT_EQ(linklist_getsize(p->boxes), 1);
    EXPECT_EQ(linklist_getsize(p->lines), 0);
    // The outlet of a outlives the cord. Sending through it must reach nobody, since the receiver
    // has been freed.
    outlet_int(jbox_getoutlet(&a->b, 0), 5);
    EXPECT_TRUE(deliveries().empty());
}

using JboxSave = BoxTest;

// Returns the key names in the dictionary's own order, copied into strings so that they outlive
// the key array.
std::vector<std::string> keys_of(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    // The call hands over an allocated key array, which is released below; the symbols in it are
    // not freed.
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i)
        out.push_back(keys[i]->name);
    if (keys)
        sysmem_freeptr(keys);
    return out;
}

TEST_F(JboxSave, EntryKeysInOrder)
{
    Spec s;
    s.proxies = 1;
    tbox* b = box(s);
    // varname is set before hint but saved after it: the order of the entry does not depend on the
    // order in which attributes were set.
    object_attr_setsym(b, sym("varname"), sym("knob"));
    object_attr_setsym(b, sym("hint"), sym("turn me"));
    object_attr_setchar(b, sym("presentation"), 1);
    t_dictionary* d = dictionary_new();
    jbox_appendtodictionary(&b->b, d);
    const std::vector<std::string> keys = keys_of(d);
    const std::vector<std::string> expected = {"kivclass", "hint", "varname", "presentation_rect", "patching_rect",
                                               "color", "id", "presentation", "numinlets", "numoutlets",
                                               "outlettype"};
    EXPECT_EQ(keys, expected);
    symbol* cls = nullptr;
    dictionary_getsym(d, sym("kivclass"), &cls);
    EXPECT_EQ(cls, sym("tbox"));
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, sym("numinlets"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    // One proxy plus the box itself makes two inlets.
    EXPECT_EQ(atom_getlong(av), 2);
    object_free(d);
}

TEST_F(JboxSave, PresentationFollowsThePatchingRectangle)
{
    Spec s;
    s.x = 40;
    tbox* b = box(s);
    // Outside the presentation the attribute answers with the patching rectangle. The field itself
    // is filled from that rectangle when presentation is switched on, and its width is 0 again
    // once it is switched off.
    EXPECT_EQ(attr_numbers(b, "presentation_rect"), (std::vector<double>{40, 10, 100, 22}));
    object_attr_setchar(b, sym("presentation"), 1);
    EXPECT_DOUBLE_EQ(b->b.b_presentation_rect.x, 40);
    object_attr_setchar(b, sym("presentation"), 0);
    EXPECT_DOUBLE_EQ(b->b.b_presentation_rect.width, 0);
    // size needs exactly two values; the patching size has a floor once the box is shown.
    b->b.b_state &= ~JBOX_STATE_DEFERSIZE;
    auto one = numbers({5});
    EXPECT_NE(object_attr_setvalueof(b, sym("size"), 1, one.data()), 0);
    // The width of 4 is raised to the floor of 10 and the height of 50 is kept. With
    // JBOX_STATE_DEFERSIZE still set, the 4 would be stored as given, which is why the flag is
    // cleared first.
    auto small = numbers({4, 50});
    EXPECT_EQ(object_attr_setvalueof(b, sym("patching_size"), 2, small.data()), 0);
    EXPECT_EQ(attr_numbers(b, "patching_size"), (std::vector<double>{10, 50}));
}

}  // namespace
}  // namespace kiv::test
