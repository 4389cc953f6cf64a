// Cords: firing order, construction failures, the "connect" message, saving, disabling.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/linklist.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

using CordOrder = BoxTest;

// Connects the receivers in the listed order, sends one integer and reads the firing order from
// the recorded deliveries. Larger x comes first, and y decides only when x ties.
TEST_F(CordOrder, RightToLeftThenBottomToTop)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> receivers;  // x, y in connection order
        std::vector<double> expected_y_or_x;
        // Chooses the coordinate to compare, as the other one is tied within that case and would
        // tell nothing about the order.
        bool by_y;
    };
    // In the last case 100.2 and 100.7 both count as 100, so the lower box at y 90 fires before
    // the one at y 40, although connected later.
    const Case cases[] = {
        {"right to left", {{300, 50}, {100, 50}, {200, 50}}, {300, 200, 100}, false},
        {"lower box first", {{100, 40}, {100, 90}, {100, 60}}, {90, 60, 40}, true},
        {"same x in the integer part", {{100.2, 40}, {100.7, 90}}, {90, 40}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is shared between cases, so what the previous case delivered must go first.
        deliveries().clear();
        tbox* src = box({});
        for (auto [x, y] : c.receivers) {
            Spec s;
            s.x = x;
            s.y = y;
            ASSERT_NE(cord(src, 0, box(s), 0), nullptr);
        }
        outlet_int(jbox_getoutlet(&src->b, 0), 1);
        std::vector<double> got;
        for (const Delivery& d : deliveries())
            got.push_back(c.by_y ? d.y : d.x);
        EXPECT_EQ(got, c.expected_y_or_x);
    }
}

// Both receivers have the same position, so neither sorts before the other. The second, connected
// last, must come out at place 0 and the first at place 1.
TEST_F(CordOrder, EqualKeysKeepTheirOrder)
{
    tbox* src = box({});
    Spec s;
    s.x = 100;
    tbox* first = box(s);
    tbox* second = box(s);
    ASSERT_NE(cord(src, 0, first, 0), nullptr);
    ASSERT_NE(cord(src, 0, second, 0), nullptr);
    outlet_int(jbox_getoutlet(&src->b, 0), 1);
    ASSERT_EQ(deliveries().size(), 2u);
    // The kernel serves the newest connection first; sorting keeps that among equals.
    EXPECT_EQ(outlet_getorder(jbox_getoutlet(&src->b, 0), second), 0);
    EXPECT_EQ(outlet_getorder(jbox_getoutlet(&src->b, 0), first), 1);
}

// Sorting uses the position of the inlet, not of the box. The wide box starts at 100, left of the
// plain one at 150, but its inlet 2 lies at 187 and so fires first.
TEST_F(CordOrder, ProxyInletsCountTheirOwnPosition)
{
    tbox* src = box({});
    Spec wide;
    wide.x = 100;
    wide.proxies = 2;  // inlet 2 drawn at x 100 + 87
    tbox* right_inlet = box(wide);
    Spec mid;
    mid.x = 150;
    tbox* plain = box(mid);
    ASSERT_NE(cord(src, 0, plain, 0), nullptr);
    ASSERT_NE(cord(src, 0, right_inlet, 2), nullptr);
    outlet_int(jbox_getoutlet(&src->b, 0), 1);
    ASSERT_EQ(deliveries().size(), 2u);
    EXPECT_EQ(deliveries()[0].inlet, 2);
    EXPECT_DOUBLE_EQ(deliveries()[1].x, 150);
}

// Each new connection is served first, then the outlet is reordered by inserting every
// connection in turn before the first placed one it fires before. Whole-unit layouts and
// layouts with fractions under one unit apart must both come out as that model says.
TEST_F(CordOrder, ManyReceiversFollowTheInsertionRule)
{
    struct At {
        double x, y;
    };
    // When the integer parts of x differ, y is not consulted, even if the gap is below one: 101.2
    // and 100.6 tie. Ties are not transitive, as 101.2 does fire before 100.0. A standard sort
    // needs a consistent ordering, so the model has to repeat the insertions step by step.
    auto fires_before = [](At n, At q) {
        if (std::trunc(n.x) != std::trunc(q.x))
            return n.x - q.x >= 1;
        return n.y - q.y >= 1;
    };
    struct Layout {
        const char* name;
        // A plain function pointer, so the generators below must not capture anything; all
        // randomness comes from the engine passed in.
        At (*place)(std::mt19937&);
    };
    const Layout layouts[] = {
        {"whole grid with ties",
         [](std::mt19937& g) { return At{10.0 * (g() % 6), 10.0 * (g() % 6)}; }},
        {"fractions within a few units",
         [](std::mt19937& g) { return At{100 + (g() % 300) / 100.0, (g() % 300) / 100.0}; }},
        {"one column, fractional rows",
         [](std::mt19937& g) { return At{100 + (g() % 100) / 100.0, (g() % 40) / 10.0}; }},
        {"half units", [](std::mt19937& g) { return At{0.5 * (g() % 12), 0.5 * (g() % 12)}; }},
    };
    for (const Layout& layout : layouts) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::string(layout.name) + ", seed " + std::to_string(seed));
            // The engine gives the same sequence for the same seed, so a failure named by layout
            // and seed can be repeated.
            std::mt19937 g(seed);
            tbox* src = box({});
            void* outlet = jbox_getoutlet(&src->b, 0);
            std::vector<std::pair<tbox*, At>> model;
            for (int i = 0; i < 40; ++i) {
                const At at = layout.place(g);
                Spec s;
                s.x = at.x;
                s.y = at.y;
                tbox* r = box(s);
                ASSERT_NE(cord(src, 0, r, 0), nullptr);
                // The newest connection enters at the front, matching the order in which the
                // outlet would serve it before sorting.
                model.insert(model.begin(), {r, at});
                std::vector<std::pair<tbox*, At>> placed;
                for (const auto& n : model) {
                    auto it = placed.begin();
                    // Stops at the first placed receiver that the new one precedes, or at the end.
                    // With x values 300 and 100 placed, 200 passes the first and lands before the
                    // second.
                    while (it != placed.end() && !fires_before(n.second, it->second))
                        ++it;
                    placed.insert(it, n);
                }
                // The sorted result is the input for the next round. Because ties keep their
                // earlier order, the history matters and the model cannot be rebuilt just from the
                // final positions.
                model = placed;
            }
            for (std::size_t k = 0; k < model.size(); ++k)
                ASSERT_EQ(outlet_getorder(outlet, model[k].first), static_cast<t_atom_long>(k))
                    << "at (" << model[k].second.x << ", " << model[k].second.y << ")";
        }
    }
}

using CordNew = BoxTest;

// Builds the saved form of a cord. The caller owns the dictionary and frees it, also when
// construction fails.
t_dictionary* line_dict(std::vector<atom> source, std::vector<atom> destination)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendatoms(d, sym("source"), static_cast<long>(source.size()), source.data());
    dictionary_appendatoms(d, sym("destination"), static_cast<long>(destination.size()), destination.data());
    return d;
}

// One cord end as saved: the box id followed by the zero-based outlet or inlet number.
std::vector<atom> end(const char* id, t_atom_long n)
{
    std::vector<atom> a(2);
    atom_setsym(&a[0], sym(id));
    atom_setlong(&a[1], n);
    return a;
}

TEST_F(CordNew, DictionaryFormFailures)
{
    Spec a;
    a.id = "obj-a";
    Spec b;
    b.id = "obj-b";
    // One proxy gives obj-b the inlets 0 and 1, so inlet 2 in the table is the first one out of
    // range.
    b.proxies = 1;
    box(a);
    box(b);
    struct Case {
        const char* name;
        std::vector<atom> source, destination;
        // Null means that the message is not checked for that case, not that the console must stay
        // silent.
        const char* posted;
    };
    const Case cases[] = {
        {"missing source", end("obj-x", 0), end("obj-b", 0), "patchcord source not found: deleting patchcord"},
        {"missing destination", end("obj-a", 0), end("obj-x", 0),
         "patchcord destination not found: deleting patchcord"},
        {"inlet out of range", end("obj-a", 0), end("obj-b", 2), "patchcord inlet out of range: deleting patchcord"},
        {"outlet out of range", end("obj-a", 3), end("obj-b", 0), "patchcord outlet out of range: deleting patchcord"},
        {"negative inlet", end("obj-a", 0), end("obj-b", -1), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message from an earlier case could satisfy the check.
        console.lines.clear();
        t_dictionary* d = line_dict(c.source, c.destination);
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        // The constructor takes the patcher and then the dictionary. A failure must return null
        // and leave no half-made cord in the patcher's list.
        EXPECT_EQ(jpatchline_new(sym("jpatchline"), 2, av), nullptr);
        if (c.posted) {
            EXPECT_TRUE(console.posted(c.posted));
        }
        EXPECT_EQ(linklist_getsize(p->lines), 0);
        object_free(d);
    }
}

// Numbers in the dictionary count from zero and those in the message from one: outlet 1 to inlet 1
// is reported as outlet 2 to inlet 2.
TEST_F(CordNew, RefusedConnectionIsReportedOneBased)
{
    Spec s;
    s.id = "obj-a";
    s.outlets = 2;
    tbox* a = box(s);
    s.id = "obj-b";
    s.proxies = 1;
    tbox* b = box(s);
    ASSERT_NE(cord(a, 1, b, 1), nullptr);
    // A second cord onto the same connection is refused by the outlet.
    t_dictionary* d = line_dict(end("obj-a", 1), end("obj-b", 1));
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, d);
    EXPECT_EQ(jpatchline_new(sym("jpatchline"), 2, av), nullptr);
    EXPECT_TRUE(console.posted("error connecting outlet 2 to tbox inlet 2"));
    // The refused cord is gone, and the first one is untouched.
    EXPECT_EQ(linklist_getsize(p->lines), 1);
    object_free(d);
}

// Both boxes ask for "obj-1" and the second is given another id. A cord saved with "obj-1" then
// goes to the renamed box, although the first still carries that id, so here both ends land on b.
TEST_F(CordNew, IdsRenamedAtLoadStillResolve)
{
    Spec s;
    s.id = "obj-1";
    tbox* a = box(s);
    tbox* b = box(s);  // renamed from obj-1
    t_dictionary* d = line_dict(end("obj-1", 0), end("obj-1", 0));
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, d);
    t_jpatchline* c = jpatchline_new(sym("jpatchline"), 2, av);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->box1, &b->b);
    EXPECT_EQ(c->box2, &b->b);
    (void)a;
    object_free(d);
}

using CordConnect = BoxTest;

TEST_F(CordConnect, ConnectMessage)
{
    tbox* a = box({});
    Spec s;
    s.proxies = 2;
    tbox* b = box(s);
    // Assembles source, outlet, destination and inlet, plus whatever optional arguments the case
    // adds after them.
    auto args = [&](t_atom_long outlet, t_atom_long inlet, std::vector<atom> extra) {
        std::vector<atom> av(4);
        atom_setobj(&av[0], a);
        atom_setlong(&av[1], outlet);
        atom_setobj(&av[2], b);
        atom_setlong(&av[3], inlet);
        av.insert(av.end(), extra.begin(), extra.end());
        return av;
    };
    atom minus_one, zero, word;
    atom_setlong(&minus_one, -1);
    atom_setlong(&zero, 0);
    atom_setsym(&word, sym("red"));
    auto send = [&](std::vector<atom> av) {
        atom rv;
        atom_setlong(&rv, 0);
        return object_method_typed(p, sym("connect"), static_cast<t_atom_long>(av.size()), av.data(), &rv);
    };
    send(args(0, 0, {minus_one}));
    // Reads the patcher's field at each call, so it reflects the cord made by the latest message.
    auto last = [&] { return reinterpret_cast<t_jpatchline*>(p->lastline); };
    ASSERT_NE(last(), nullptr);
    // The fifth argument sets visibility: -1 makes a hidden cord, 0 a visible one.
    EXPECT_EQ(last()->hidden, 1);
    send(args(0, 1, {zero}));
    EXPECT_EQ(last()->inletnum, 1);
    EXPECT_EQ(last()->hidden, 0);
    EXPECT_EQ(linklist_getsize(p->lines), 2);

    struct Bad {
        const char* name;
        std::vector<atom> av;
        // A duplicate also returns -1 but prints nothing; malformed arguments print the message.
        bool posts;
    };
    // Inlet 2 has no cord yet, so this case and the one with a symbol cannot fail merely as
    // duplicates.
    std::vector<atom> three(args(0, 2, {}));
    three.pop_back();
    const Bad bad[] = {
        {"duplicate", args(0, 1, {}), false},
        {"fifth argument a symbol", args(0, 2, {word}), true},
        {"three arguments", three, true},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        console.lines.clear();
        EXPECT_EQ(jpatcher_connect(p, sym("connect"), static_cast<t_atom_long>(c.av.size()),
                                   const_cast<atom*>(c.av.data())),
                  -1);
        EXPECT_EQ(console.posted("patcher: connect: invalid arguments"), c.posts);
    }
    EXPECT_EQ(linklist_getsize(p->lines), 2);
}

TEST_F(CordConnect, BoxesByIndexAndDisconnect)
{
    box({});
    box({});
    atom av[4];
    // Integers in place of box objects are taken as indexes into the patcher's box list.
    atom_setlong(av, 0);
    atom_setlong(av + 1, 0);
    atom_setlong(av + 2, 1);
    atom_setlong(av + 3, 0);
    ASSERT_EQ(jpatcher_connect(p, sym("connect"), 4, av), 0);
    ASSERT_EQ(linklist_getsize(p->lines), 1);
    auto c = static_cast<t_jpatchline*>(linklist_getindex(p->lines, 0));
    EXPECT_EQ(c->box1, linklist_getindex(p->boxes, 0));
    atom dv[4];
    // The same cord is now named by its box pointers, copied out before the disconnect removes it.
    atom_setobj(dv, c->box1);
    atom_setlong(dv + 1, 0);
    atom_setobj(dv + 2, c->box2);
    atom_setlong(dv + 3, 0);
    EXPECT_EQ(jpatcher_disconnect(p, sym("disconnect"), 4, dv), 0);
    EXPECT_EQ(linklist_getsize(p->lines), 0);
    // The boxes still exist but no cord joins them any more, so the same arguments now fail.
    EXPECT_EQ(jpatcher_disconnect(p, sym("disconnect"), 4, dv), -1);
}

using CordSave = BoxTest;

TEST_F(CordSave, OrderOnlyWithSeveralConnectionsColourOnlyWhenOwn)
{
    tbox* src = box({});
    Spec s;
    s.x = 300;
    t_jpatchline* only = cord(src, 0, box(s), 0);
    ASSERT_NE(only, nullptr);
    t_dictionary* d = dictionary_new();
    // With a single connection there is nothing to order, and the colour was never set, so neither
    // entry is written.
    jpatchline_appendtodictionary(only, d);
    EXPECT_FALSE(dictionary_hasentry(d, sym("order")));
    EXPECT_FALSE(dictionary_hasentry(d, sym("color")));
    EXPECT_TRUE(dictionary_hasentry(d, sym("midpoints")));
    object_free(d);

    s.x = 100;
    t_jpatchline* other = cord(src, 0, box(s), 0);
    auto red = numbers({1, 0, 0, 1});
    object_attr_setvalueof(other, sym("patchlinecolor"), 4, red.data());
    d = dictionary_new();
    jpatchline_appendtodictionary(other, d);
    // A value that no real place can have, so an entry left unread would show.
    t_atom_long order = -1;
    EXPECT_EQ(dictionary_getlong(d, sym("order"), &order), 0);
    EXPECT_EQ(order, 1);  // the box at 300 fires first
    EXPECT_TRUE(dictionary_hasentry(d, sym("color")));
    object_free(d);
}

// A patcher view that counts the cord notifications it hears.
struct counting_view {
    object ob;
    // A pointer because object_alloc() runs no C++ constructor, so a vector inside the struct
    // would never be initialised. The test's vector must outlive the view's stay in the list.
    std::vector<std::string>* heard;
};

// Called with the notice name as the first argument; empty notices are ignored.
void counting_view_linenotify(counting_view* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac > 0)
        x->heard->push_back(atom_getsym(av)->name);
}

using CordDisable = BoxTest;

TEST_F(CordDisable, DisablingTwiceChangesNothing)
{
    using kiv::objects::as_method;
    kivclass* vc = class_new("counting_view", nullptr, nullptr, sizeof(counting_view), nullptr, 0);
    class_addmethod(vc, as_method(&counting_view_linenotify), "linenotify", atomtype_gimme, 0);
    class_register(sym("nobox"), vc);
    auto view = static_cast<counting_view*>(object_alloc(vc));
    std::vector<std::string> heard;
    view->heard = &heard;
    // The notice can arrive as soon as the view is in the list, so its vector pointer has to be
    // set before this.
    linklist_append(p->views, view);

    tbox* a = box({});
    tbox* b = box({});
    t_jpatchline* c = cord(a, 0, b, 0);
    ASSERT_NE(c, nullptr);
    void* out = jbox_getoutlet(&a->b, 0);
    object_attr_setchar(c, sym("disabled"), 1);
    outlet_int(out, 1);
    EXPECT_TRUE(deliveries().empty());
    // Drops the notices of the first change, so whatever is heard next comes from repeating the
    // same value.
    heard.clear();
    object_attr_setchar(c, sym("disabled"), 1);
    EXPECT_TRUE(heard.empty());
    object_attr_setchar(c, sym("disabled"), 0);
    EXPECT_FALSE(heard.empty());
    heard.clear();
    object_attr_setchar(c, sym("disabled"), 0);
    EXPECT_TRUE(heard.empty());
    outlet_int(out, 2);
    ASSERT_EQ(deliveries().size(), 1u);
    // Delivers the second integer alone: the one sent while the cord was disabled was lost, not
    // held back.
    EXPECT_EQ(deliveries()[0].value, 2);
    // The view must leave the list before it is freed, or the patcher would go on notifying a dead
    // object.
    linklist_chuckobject(p->views, view);
    object_free(view);
}

// The cord is still created in this namespace, but an integer sent from the outlet never arrives.
TEST_F(CordDisable, WuskPatcherPassesNothing)
{
    p->classnamespace = sym("wusk");
    tbox* a = box({});
    tbox* b = box({});
    ASSERT_NE(cord(a, 0, b, 0), nullptr);
    outlet_int(jbox_getoutlet(&a->b, 0), 1);
    EXPECT_TRUE(deliveries().empty());
}

}  // namespace
}  // namespace kiv::test
