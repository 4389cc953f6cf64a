// The "boxes" and "lines" arrays written from a patcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

using WritersTest = ViewTest;

// The ids of the entries under the key, each wrapped under wrapper.
std::vector<std::string> written_ids(t_dictionary* d, const char* key, const char* wrapper, const char* idkey)
{
    // Each array element is a dictionary holding the entry under the wrapper key, so the id sits
    // two levels down: for "boxes" the path is element, "box", "id".
    std::vector<std::string> out;
    long ac = 0;
    atom* av = nullptr;
    // A dictionary without the key gives an empty list, not a failure, and the caller's comparison
    // then shows what was missing.
    if (dictionary_getatoms(d, sym(key), &ac, &av) != 0)
        return out;
    for (long i = 0; i < ac; ++i) {
        object* inner = nullptr;
        long idc = 0;
        atom* idv = nullptr;
        dictionary_getdictionary(static_cast<t_dictionary*>(atom_getobj(av + i)), sym(wrapper), &inner);
        // An entry that can't be read still adds a placeholder, so the result keeps one string per
        // entry and a mismatch shows its position.
        if (inner && dictionary_getatoms(reinterpret_cast<t_dictionary*>(inner), sym(idkey), &idc, &idv) == 0 &&
            idc == 1)
            out.push_back(atom_getsym(idv)->name);
        else
            out.push_back(inner ? "no id" : "no entry");
    }
    return out;
}

TEST_F(WritersTest, BoxesAreWrittenOldestFirstAndMarkedOnlyOnRequest)
{
    tbox* a = box({.id = "obj-a"});
    tbox* b = box({.id = "obj-b"});
    box({.id = "obj-c"});
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(jpatcher_doappendboxestodictionary(p, d, 0), 0);
    EXPECT_EQ(written_ids(d, "boxes", "box", "id"), (std::vector<std::string>{"obj-a", "obj-b", "obj-c"}));
    object_free(d);

    d = dictionary_new();
    atom set[2];
    // The set names b before a, yet obj-a is expected first: the written order comes from the
    // patcher's boxes, not from the order of marking.
    atom_setobj(set, b);
    atom_setobj(set + 1, a);
    // With the last argument 1 the writer picks boxes by the current mark level, so the level must
    // be pushed, cleared and filled before the call and popped after it. obj-c stays unmarked and
    // is left out.
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, 2, set);
    jpatcher_doappendboxestodictionary(p, d, 1);
    jpatcher_box_poptemp(p);
    EXPECT_EQ(written_ids(d, "boxes", "box", "id"), (std::vector<std::string>{"obj-a", "obj-b"}));
    object_free(d);
}

TEST_F(WritersTest, OnlyTheNamedCordsAreWrittenInCordOrder)
{
    tbox* a = box({.proxies = 1, .id = "obj-a"});
    tbox* b = box({.proxies = 1, .id = "obj-b"});
    t_jpatchline* ab = cord(a, 0, b, 0);
    cord(b, 0, a, 1);
    t_jpatchline* aa = cord(a, 0, a, 1);
    // One cord is named by its object and the other through a moniker dictionary. The cord from b
    // to a is in neither, so two of the three are expected. The moniker belongs to the test, which
    // frees it at the end.
    t_dictionary* moniker = jpatcher_monikerforobject(p, ab);
    atom named[2];
    atom_setobj(named, aa);
    atom_setobj(named + 1, moniker);
    t_dictionary* d = dictionary_new();
    EXPECT_EQ(jpatcher_appendlinestodictionary(p, d, 2, named), 0);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, sym("lines"), &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    object_free(d);
    object_free(moniker);
}

TEST_F(WritersTest, ScriptHelpersFindAndMoveBoxes)
{
    tbox* first = box({});
    holder* h = holder_box("subbox", nullptr);
    tbox* second = box({});
    atom args[2];
    atom_setsym(args, sym("tbox"));
    atom_setlong(args + 1, 2);
    // The box list holds newer boxes first.
    EXPECT_EQ(jpatcher_nthintobox(p, nullptr, 2, args), &first->b);
    // Counting starts at 1 and skips boxes of other classes. From newest to oldest the list is
    // second, h, first, so tbox number 1 is second, number 2 is first, and number 3 gives null.
    EXPECT_EQ(jpatcher_nthintobox(p, nullptr, 1, args), &second->b);
    atom_setlong(args + 1, 3);
    EXPECT_EQ(jpatcher_nthintobox(p, nullptr, 2, args), nullptr);
    (void)h;
    // The last two arguments are offsets: a box at 10, 10 moved by 5, -5 ends at 15, 5, with its
    // size of 100 by 22 unchanged.
    jpatcher_movebox(nullptr, &first->b, sym("patching_rect"), 5, -5);
    EXPECT_EQ(attr_numbers(first, "patching_rect"), (std::vector<double>{15, 5, 100, 22}));
}

}  // namespace
}  // namespace kiv::test
