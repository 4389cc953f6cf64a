// Quick map lookups both ways and the approximate lookup; the recent-items list; linked
// elements and the notification they forward.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/dll.h"
#include "data/fifo.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/quickmap.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace {

// Tests a two-way map, a bounded list of recent symbols and doubly linked elements, each through
// its public calls. Numbers travel through the same void pointer parameters as symbols, so word
// packs an integer into a pointer and num unpacks it; such a pointer must never be dereferenced.
// The map tests start from a fresh four-pair fixture, the list tests compare names in list order,
// and the last test unlinks an element and then follows a notification to an attached object.
void* word(t_atom_long v)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(v));
}

t_atom_long num(void* p)
{
    return static_cast<t_atom_long>(reinterpret_cast<std::intptr_t>(p));
}

// Reads the list from index 0, where the newest item sits. The cast is unchecked, so the list may
// hold only symbols.
std::vector<std::string> items(t_fifo* f)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < fifo_getitemcount(f); ++i)
        out.emplace_back(static_cast<symbol*>(linklist_getindex(f->list, i))->name);
    return out;
}

// A map of note lengths: "a" 480, "b" 720, "c" 15, "d" 2880.
class QuickMap : public ::testing::Test {
protected:
    t_quickmap* m = nullptr;
    void SetUp() override
    {
        m = quickmap_new();
        ASSERT_NE(m, nullptr);
        // The lengths are deliberately not in ascending order here: the smallest, 15, is added
        // third, so a lookup by order of insertion would give wrong neighbours.
        const std::pair<const char*, t_atom_long> pairs[] = {{"a", 480}, {"b", 720}, {"c", 15}, {"d", 2880}};
        for (auto [name, len] : pairs)
            quickmap_add(m, gensym(name), word(len));
    }
    void TearDown() override { object_free(m); }
};

TEST_F(QuickMap, ExactLookupsWorkBothWays)
{
    void* out = word(99);
    ASSERT_EQ(quickmap_lookup_key1(m, gensym("a"), &out), 0);
    EXPECT_EQ(num(out), 480);
    ASSERT_EQ(quickmap_lookup_key2(m, word(480), &out), 0);
    EXPECT_EQ(out, gensym("a"));
    EXPECT_EQ(quickmap_lookup_key2(m, word(481), &out), -1);
    // A failed lookup overwrites the output with null; it held the symbol a from the lookup
    // before.
    EXPECT_EQ(out, nullptr);
    // The key exists, yet without an output the result is -1.
    EXPECT_EQ(quickmap_lookup_key1(m, gensym("a"), nullptr), -1);
}

// The lookup goes upwards, not to the closest value: 500 gives 720 although 480 is nearer. An
// exact hit gives itself. Above the largest stored length, 2880, it fails and reports the queried
// 3000 back.
TEST_F(QuickMap, ApproximateLookupFindsTheNextStoredLength)
{
    struct Case {
        t_atom_long t;
        t_kiv_err result;
        const char* key1;  // null: none
        t_atom_long nearest;
    };
    const Case cases[] = {
        {500, 0, "b", 720}, {480, 0, "a", 480}, {3000, -1, nullptr, 3000}, {0, 0, "c", 15}, {2880, 0, "d", 2880},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value, so the null expected for 3000 must have been written by the
        // call.
        void* key1 = word(1);
        void* nearest = nullptr;
        EXPECT_EQ(quickmap_lookup_key2_approximate(m, word(c.t), &key1, &nearest), c.result) << c.t;
        EXPECT_EQ(num(nearest), c.nearest) << c.t;
        EXPECT_EQ(key1, c.key1 ? gensym(c.key1) : nullptr) << c.t;
    }
    // Without a key1 output the nearest length is still reported.
    void* nearest = nullptr;
    // The same query succeeds with a key1 output; here the result is -1 although nearest is filled
    // in.
    EXPECT_EQ(quickmap_lookup_key2_approximate(m, word(500), nullptr, &nearest), -1);
    EXPECT_EQ(num(nearest), 720);
}

TEST_F(QuickMap, DropRemovesBothSidesAndReplacingAKeyMovesItsPartner)
{
    EXPECT_EQ(quickmap_drop(m, gensym("a"), word(480)), 0);
    void* out = nullptr;
    EXPECT_EQ(quickmap_lookup_key1(m, gensym("a"), &out), -1);
    EXPECT_EQ(quickmap_lookup_key2(m, word(480), &out), -1);
    // An absent backward key: -1, the forward side is still removed.
    EXPECT_EQ(quickmap_drop(m, gensym("b"), word(12345)), -1);
    EXPECT_EQ(quickmap_lookup_key1(m, gensym("b"), &out), -1);
    // The drop named 12345, so the backward entry for 720 is still there.
    EXPECT_EQ(quickmap_lookup_key2(m, word(720), &out), 0);

    // c was stored with 15; after this it leads to 16, and 16 leads back to c.
    quickmap_add(m, gensym("c"), word(16));
    ASSERT_EQ(quickmap_lookup_key1(m, gensym("c"), &out), 0);
    EXPECT_EQ(num(out), 16);
    quickmap_readonly(m, 1);
    ASSERT_EQ(quickmap_lookup_key2(m, word(16), &out), 0);
    EXPECT_EQ(out, gensym("c"));
}

// The return value is the item pushed out, or null if there was room. With capacity 3, the fourth
// symbol pushes out a. Adding b again moves it to the front and pushes nothing out, and repeating
// that changes nothing.
TEST(RecentItems, AddingKeepsTheNewestWithinTheCapacity)
{
    t_fifo* f = fifo_new(3);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fifo_add_unique(f, gensym("a")), nullptr);
    EXPECT_EQ(fifo_add_unique(f, gensym("b")), nullptr);
    EXPECT_EQ(fifo_add_unique(f, gensym("c")), nullptr);
    EXPECT_EQ(fifo_add_unique(f, gensym("d")), gensym("a"));
    EXPECT_EQ(items(f), (std::vector<std::string>{"d", "c", "b"}));
    EXPECT_EQ(fifo_add_unique(f, gensym("b")), nullptr);
    EXPECT_EQ(items(f), (std::vector<std::string>{"b", "d", "c"}));
    EXPECT_EQ(fifo_add_unique(f, gensym("b")), nullptr);
    EXPECT_EQ(items(f), (std::vector<std::string>{"b", "d", "c"}));
    EXPECT_EQ(fifo_contains(f, gensym("d")), 1);
    EXPECT_EQ(fifo_contains(f, gensym("a")), 0);
    object_free(f);
}

TEST(RecentItems, AtomsRoundTripNewestFirst)
{
    struct Case {
        t_atom_long flags;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {0, {"x", "y", "z"}},
        {FIFO_FROMATOMS_FIRSTTOLAST, {"z", "y", "x"}},
        {FIFO_FROMATOMS_UNIQUE, {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        t_fifo* f = fifo_new(10);
        atom in[3];
        atom_setsym(in + 0, gensym("x"));
        atom_setsym(in + 1, gensym("y"));
        atom_setsym(in + 2, gensym("z"));
        // With flags 0 the first atom ends up newest; FIFO_FROMATOMS_FIRSTTOLAST reverses that, so
        // z leads. The three symbols differ, so the unique flag gives the same order as 0.
        fifo_symbols_fromatoms(f, 3, in, c.flags);
        EXPECT_EQ(items(f), c.expect) << c.flags;

        t_atom_long count = 0;
        atom* out = nullptr;
        fifo_symbols_toatoms_newestfirst(f, &count, &out);
        ASSERT_EQ(count, 3);
        for (t_atom_long i = 0; i < count; ++i)
            EXPECT_EQ(atom_getsym(out + i)->name, c.expect[static_cast<size_t>(i)]);
        // The array was allocated by the call and is the caller's to free.
        sysmem_freeptr(out);
        object_free(f);
    }
}

TEST(RecentItems, EmptyListAndSmallCapacityEdges)
{
    t_fifo* f = fifo_new(2);
    // Marker values: for an empty list neither output is written, so both must come back
    // unchanged. The marker pointer is not a real array and must not be freed.
    t_atom_long count = 7;
    atom* out = reinterpret_cast<atom*>(word(1));
    fifo_symbols_toatoms_newestfirst(f, &count, &out);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(out, reinterpret_cast<atom*>(word(1)));
    // Plain inserts past the capacity drop the oldest; a count of 0 adds nothing.
    atom in[3];
    atom_setsym(in + 0, gensym("p"));
    atom_setsym(in + 1, gensym("q"));
    atom_setsym(in + 2, gensym("r"));
    fifo_symbols_fromatoms(f, 0, in, 0);
    EXPECT_EQ(fifo_getitemcount(f), 0);
    fifo_symbols_fromatoms(f, 3, in, 0);
    // The first atom counts as newest, so of three atoms in a list of two it is the last, r, that
    // is lost.
    EXPECT_EQ(items(f), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(fifo_getitemcount(nullptr), 0);
    object_free(f);
}

// A watcher that records what reaches its "monitor" method.
struct watcher {
    // Stays first, so that a pointer to the watcher is also a pointer to its object header.
    object ob;
    symbol* selector;
    t_atom_long count;
};

void watcher_monitor(watcher* w, symbol* s, t_atom_long n, atom*)
{
    w->selector = s;
    w->count = n;
}

// The chain is built from its tail, since dll_new takes the element that follows the new one. The
// watcher part then uses the two elements left after the unlinking.
TEST(LinkedElements, FreeingTheMiddleJoinsItsNeighboursAndNotifyReachesTheWatcher)
{
    t_dll* last = dll_new(nullptr);
    t_dll* middle = dll_new(last);
    t_dll* head = dll_new(middle);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->next, middle);
    EXPECT_EQ(last->previous, middle);
    EXPECT_EQ(head->previous, nullptr);

    // Unlinks middle and returns its successor. The element itself still exists and is released by
    // the freeobject below.
    EXPECT_EQ(dll_free(middle), last);
    EXPECT_EQ(head->next, last);
    EXPECT_EQ(last->previous, head);
    freeobject(middle);  // unlinking again changes nothing
    EXPECT_EQ(head->next, last);

    kivclass* c = class_new("test_dll_watcher", nullptr, nullptr, sizeof(watcher), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&watcher_monitor), "monitor", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    auto w = static_cast<watcher*>(object_alloc(c));
    dll_notify(head, gensym("monitor"), gensym("int"), word(1), nullptr);  // nobody there yet
    // Stored under the name that dll_notify is given. As a reference it is not freed with head, so
    // the test frees w itself.
    object_obex_storeflags(head, gensym("monitor"), w, HASHTAB_FLAG_REFERENCE);
    dll_notify(head, gensym("monitor"), gensym("float"), word(2), nullptr);
    EXPECT_EQ(w->selector, gensym("float"));
    // The packed 2 arrives as the plain count argument of the monitor method.
    EXPECT_EQ(w->count, 2);
    freeobject(head);
    freeobject(last);
    freeobject(w);
}

}  // namespace
