// Cord bags, box sets, the new-box log and pasting a patcher into another.
#include <gtest/gtest.h>

#include "kiv/jcordbags.h"
#include "kiv/sysmem.h"
#include "patcher/support/box_fixture.h"
#include "patcher/support/replacement.h"
#include "support/atoms.h"

namespace kiv::test {
namespace {

using CordBags = BoxTest;

// Frees a bag completely: each atom holds a dictionary the caller owns, and these must go before
// the array that points to them.
void free_bag(t_atom_long n, atom* bag)
{
    for (t_atom_long i = 0; i < n; ++i)
        object_free(atom_getobj(bag + i));
    sysmem_freeptr(bag);
}

// Cords are bagged as dictionaries before the box is freed and rebuilt afterwards. The new box is
// a different object, so its id is what lets the bag find it.
TEST_F(CordBags, ABagRestoresTheCordsOfABoxRebuiltWithItsId)
{
    tbox* a = box({.outlets = 2});
    tbox* mid = box({.proxies = 1, .outlets = 1, .id = "obj-mid"});
    tbox* c = box({});
    tbox* other = box({});
    ASSERT_NE(cord(a, 0, mid, 0), nullptr);
    ASSERT_NE(cord(a, 1, mid, 1), nullptr);
    ASSERT_NE(cord(mid, 0, c, 0), nullptr);
    ASSERT_NE(cord(a, 0, other, 0), nullptr);  // not touching the box: stays out of the bag

    t_atom_long n = 0;
    atom* bag = nullptr;
    ASSERT_EQ(jpatcher_baglines(p, &mid->b, &n, &bag), 0);
    ASSERT_EQ(n, 3);
    // Freeing the box takes its three cords along, leaving only the one from a to other.
    object_free(mid);
    ASSERT_EQ(linklist_getsize(p->lines), 1);

    tbox* again = box({.proxies = 1, .outlets = 1, .id = "obj-mid"});
    ASSERT_EQ(again->b.b_id, sym("obj-mid"));
    EXPECT_EQ(jpatcher_restorelines(p, n, bag), 0);
    // Freed before the checks, so the restored cords cannot depend on the bag. The count is then 1
    // + 3 = 4.
    free_bag(n, bag);
    EXPECT_EQ(linklist_getsize(p->lines), 4);
    EXPECT_NE(jpatcher_getpatchline(p, &a->b, 0, &again->b, 0), nullptr);
    EXPECT_NE(jpatcher_getpatchline(p, &a->b, 1, &again->b, 1), nullptr);
    EXPECT_NE(jpatcher_getpatchline(p, &again->b, 0, &c->b, 0), nullptr);

    // Messages flow through the restored cords.
    deliveries().clear();
    // Outlet 1 was joined to inlet 1, so the delivery's inlet shows that the port numbers were
    // restored as well as the boxes.
    outlet_int(jbox_getoutlet(&a->b, 1), 7);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].inlet, 1);
}

TEST_F(CordBags, BagsAndRestoresRefuseMissingArguments)
{
    tbox* a = box({});
    t_atom_long n = 5;
    // A junk pointer and a count of 5 prove that an empty bag overwrites both outputs rather than
    // leaving them alone.
    atom* bag = reinterpret_cast<atom*>(1);
    EXPECT_EQ(jpatcher_baglines(p, &a->b, &n, &bag), 0);  // no cords: an empty bag
    EXPECT_EQ(n, 0);
    EXPECT_EQ(bag, nullptr);
    EXPECT_EQ(jpatcher_baglines(p, &a->b, nullptr, &bag), -1);

    atom one = O(a);
    struct Case {
        t_jpatcher* patcher;
        t_atom_long count;
        atom* atoms;
    } cases[] = {{nullptr, 1, &one}, {p, 0, &one}, {p, 1, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(jpatcher_restorelines(c.patcher, c.count, c.atoms), -1);
}

TEST_F(CordBags, ConversionSkipsAtomsThatNameNoCord)
{
    tbox* a = box({});
    tbox* b = box({});
    t_jpatchline* l = cord(a, 0, b, 0);
    // A box, a cord and a plain integer: only the middle one is converted. The output is packed,
    // so its positions do not match those of the input.
    atom av[3] = {O(a), O(l), L(4)};
    t_atom_long n = 0;
    atom* out = nullptr;
    ASSERT_EQ(jpatcher_linestodictionaries(p, 3, av, &n, &out), 0);
    ASSERT_EQ(n, 1);
    t_dictionary* d = static_cast<t_dictionary*>(atom_getobj(out));
    EXPECT_TRUE(dictionary_hasentry(d, sym("patchline")));
    free_bag(n, out);
}

TEST_F(CordBags, OnlyTheChosenBoxesAreWritten)
{
    tbox* a = box({.id = "obj-a"});
    box({.id = "obj-b"});
    tbox* c = box({.id = "obj-c"});
    t_dictionary* d = dictionary_new();
    // A box can be chosen by object or by id; both forms are mixed here, and obj-b must be left
    // out.
    atom av[2] = {O(a), S("obj-c")};
    ASSERT_EQ(jpatcher_appendboxestodictionary(p, d, 2, av), 0);
    long ac = 0;
    atom* boxes = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, sym("boxes"), &ac, &boxes), 0);
    ASSERT_EQ(ac, 2);
    std::vector<symbol*> ids;
    for (long i = 0; i < ac; ++i) {
        // Each element of "boxes" is a wrapper whose "box" entry holds the actual attributes, so
        // the id is one level further down.
        object* inner = nullptr;
        dictionary_getdictionary(static_cast<t_dictionary*>(atom_getobj(boxes + i)), sym("box"), &inner);
        symbol* id = nullptr;
        dictionary_getsym(reinterpret_cast<t_dictionary*>(inner), sym("id"), &id);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<symbol*>{sym("obj-a"), sym("obj-c")}));
    // The mark bit used on the patcher must be given back once the boxes are written.
    EXPECT_EQ(p->markbit, 0u);
    (void)c;
    object_free(d);
}

// The log tracks boxes that still exist. A closed log and an empty one both answer -1, so a caller
// cannot tell them apart by the result.
TEST_F(CordBags, TheLogHoldsTheBoxesMadeWhileItIsOpen)
{
    t_atom_long n = 0;
    atom* made = nullptr;
    EXPECT_EQ(jpatcher_getnewobjects(p, &n, &made), -1);  // no log
    jpatcher_beginlognewobjects(p);
    EXPECT_EQ(jpatcher_getnewobjects(p, &n, &made), -1);  // an empty one
    void* a = newobject_sprintf(p, "@kivclass tbox");
    void* b = newobject_sprintf(p, "@kivclass tbox");
    object_free(a);  // a freed box leaves the log
    ASSERT_EQ(jpatcher_getnewobjects(p, &n, &made), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getobj(made), b);
    // Only the array is freed, unlike in free_bag: the boxes in it still belong to the patcher.
    sysmem_freeptr(made);
    jpatcher_endlognewobjects(p);
    EXPECT_EQ(p->newobjlog, nullptr);
}

TEST_F(CordBags, PastingAPatcherCopiesItsBoxesAndCords)
{
    pbox_class();
    t_jpatcher* other = new_patcher();
    void* a = newobject_sprintf(other, "@kivclass pbox @id obj-1");
    void* b = newobject_sprintf(other, "@kivclass pbox @id obj-2");
    atom ends[4] = {O(a), L(1), O(b), L(1)};
    ASSERT_EQ(jpatcher_connect(other, nullptr, 4, ends), 0);
    box({.id = "obj-1"});  // an id the paste must not take over
    ASSERT_EQ(jpatcher_pastefrompatcher(p, other), 0);
    // The existing box plus two pasted ones. Had the paste taken over the clashing "obj-1", there
    // would be only two.
    EXPECT_EQ(linklist_getsize(p->boxes), 3);
    EXPECT_EQ(linklist_getsize(p->lines), 1);
    // A patcher cannot be pasted into itself.
    EXPECT_EQ(jpatcher_pastefrompatcher(p, p), -1);
    object_free(other);
}

TEST_F(CordBags, ArgumentValidation)
{
    // All cases share these two atoms and vary only the count, so argc 1 hides the second one.
    atom av[2] = {S("osc"), L(3)};
    struct Case {
        t_atom_long argc;
        t_atom_long expected;
        int t0, t1;
        t_atom_long fits;
    } cases[] = {
        {2, 2, atomtype_symbol, atomtype_long, 1},
        {2, 1, atomtype_symbol, 0, 1},
        {1, 2, atomtype_symbol, atomtype_long, 0},    // too few atoms
        {2, 2, atomtype_symbol, atomtype_float, 0},   // an int is not a float
        {2, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpatcher_script_validate_args(c.argc, av, c.expected, c.t0, c.t1), c.fits)
            << c.argc << " " << c.expected << " " << c.t1;
}

}  // namespace
}  // namespace kiv::test
