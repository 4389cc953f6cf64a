// Sorting boxes, cords and objects, and the canonical order of patcher dictionaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/jsort.h"
#include "patcher/support/box_fixture.h"
#include "patcher/support/dict_reading.h"

namespace kiv::test {
namespace {

// ---- text order ----

TEST(SortStringOrder, SignedBytesPrefixesAndTies)
{
    // a_first is a yes or no, unlike the three-way result of strcmp: 1 when a may stay ahead of b,
    // ties included, and 0 when b belongs first.
    struct Case {
        const char* a;
        const char* b;
        t_atom_long a_first;
    };
    // "obj-10" and "obj-9" part at the fifth character, where '1' is below '9'. The byte 0xc3 read
    // as signed is -61, below the 97 of 'a'.
    const Case cases[] = {
        {"obj-10", "obj-9", 1},  // text order, not numeric
        {"obj-9", "obj-10", 0},
        {"ab", "abc", 1},        // a prefix first
        {"abc", "ab", 0},
        {"same", "same", 1},     // ties keep their order
        {"\xc3\xa9", "a", 1},    // bytes above 127 sort before ASCII
        {"a", "\xc3\xa9", 0},
        {"", "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpatcher_string_cmpfn(c.a, c.b), c.a_first) << c.a << " / " << c.b;
}

// ---- boxes and cords ----

class SortBoxes : public BoxTest {
protected:
    // Each number serves as both x and y, so a sort along either axis has the same expected order.
    // The position in the returned vector is the index that order() reports.
    std::vector<tbox*> three(double x0, double x1, double x2)
    {
        return {box({.x = x0, .y = x0}), box({.x = x1, .y = x1}), box({.x = x2, .y = x2})};
    }
    static std::vector<atom> atoms_of(const std::vector<tbox*>& boxes)
    {
        std::vector<atom> av(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&av[i], boxes[i]);
        return av;
    }
    // Translates a sorted array into the indexes of the original boxes. An atom that matches no
    // box, such as a null one, adds nothing, so the result can be shorter than av.
    static std::vector<int> order(const std::vector<atom>& av, const std::vector<tbox*>& boxes)
    {
        std::vector<int> out;
        for (const atom& a : av)
            for (size_t i = 0; i < boxes.size(); ++i)
                if (atom_getobj(&a) == boxes[i])
                    out.push_back(static_cast<int>(i));
        return out;
    }
};

TEST_F(SortBoxes, PositionSortsKeepOrReverseTies)
{
    // Boxes A, B, C at 10, 10, 5 on both axes; presentation rects hold the same spots.
    auto boxes = three(10, 10, 5);
    for (tbox* b : boxes)
        b->b.b_presentation_rect = b->b.b_patching_rect;
    struct Case {
        const char* rect;
        bool xaxis;
        t_atom_long ascending;
        std::vector<int> expected;
    };
    // Ascending gives C at 5 and then A and B in their input order, {2, 0, 1}. Descending is the
    // exact reverse of that, {1, 0, 2}, so B comes out ahead of A although both are at 10.
    const Case cases[] = {
        {"patching_rect", true, 1, {2, 0, 1}},
        {"patching_rect", true, 0, {1, 0, 2}},
        {"presentation_rect", true, 1, {2, 0, 1}},
        {"presentation_rect", true, 0, {1, 0, 2}},
        {"patching_rect", false, 1, {2, 0, 1}},
        {"patching_rect", false, 0, {1, 0, 2}},
        {"presentation_rect", false, 1, {2, 0, 1}},
        {"presentation_rect", false, 0, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        // The sort works in place and the order of ties depends on the input, so each case needs
        // the atoms back in creation order.
        auto av = atoms_of(boxes);
        const t_kiv_err err = c.xaxis ? jpatcher_sortboxes_byxpos_sym(p, sym(c.rect), c.ascending, 3, av.data())
                                      : jpatcher_sortboxes_byypos_sym(p, sym(c.rect), c.ascending, 3, av.data());
        EXPECT_EQ(err, 0);
        EXPECT_EQ(order(av, boxes), c.expected) << c.rect << (c.xaxis ? " x " : " y ") << c.ascending;
    }
}

TEST_F(SortBoxes, PresentationRectIsItsOwnKey)
{
    auto boxes = three(10, 20, 30);
    // Box 0 has the smallest patching x, 10, but now the largest presentation x. A sort that read
    // the wrong rect would give {0, 1, 2}.
    boxes[0]->b.b_presentation_rect.x = 300;
    auto av = atoms_of(boxes);
    jpatcher_sortboxes_byxpos_sym(p, sym("presentation_rect"), 1, 3, av.data());
    EXPECT_EQ(order(av, boxes), (std::vector<int>{1, 2, 0}));
}

TEST_F(SortBoxes, NullAtomsGoToTheTailAndBadArgumentsAreRefused)
{
    auto boxes = three(30, 20, 10);
    // Null atoms sit before and between the boxes, so the sort has to gather them rather than find
    // them already at the end.
    std::vector<atom> av(5);
    atom_setobj(&av[0], nullptr);
    atom_setobj(&av[1], boxes[0]);
    atom_setobj(&av[2], nullptr);
    atom_setobj(&av[3], boxes[1]);
    atom_setobj(&av[4], boxes[2]);
    EXPECT_EQ(jpatcher_sortboxes(p, 5, av.data(), jbox_cmpfn_patching_rect_leftright), 0);
    // order() passes over null atoms, so this checks the boxes alone, at x 10, 20 and 30; the two
    // tail atoms need their own checks.
    EXPECT_EQ(order(av, boxes), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(atom_getobj(&av[3]), nullptr);
    EXPECT_EQ(atom_getobj(&av[4]), nullptr);

    // A null patcher, array or comparison function is refused with -1, each tried on its own with
    // the other arguments valid.
    EXPECT_EQ(jpatcher_sortboxes(nullptr, 5, av.data(), jbox_cmpfn_patching_rect_leftright), -1);
    EXPECT_EQ(jpatcher_sortboxes(p, 5, nullptr, jbox_cmpfn_patching_rect_leftright), -1);
    EXPECT_EQ(jpatcher_sortboxes(p, 5, av.data(), nullptr), -1);
    // One atom: nothing changes, not even a null atom.
    atom one;
    atom_setobj(&one, nullptr);
    EXPECT_EQ(jpatcher_sortboxes(p, 1, &one, jbox_cmpfn_patching_rect_leftright), 0);
}

TEST_F(SortBoxes, CordsByTheirLeftmostEnd)
{
    tbox* a = box({.x = 200, .y = 10});
    tbox* b = box({.x = 50, .y = 100});
    tbox* c = box({.x = 400, .y = 200});
    // The key is the leftmost end, whichever end of the cord that is: for ab it is the
    // destination, for ac the source.
    t_jpatchline* ab = cord(a, 0, b, 0);  // leftmost end near x 50
    t_jpatchline* ac = cord(a, 0, c, 0);  // leftmost end near x 200
    // A second cord between the same connectors may come back null, and the rest of the test
    // allows for both outcomes.
    t_jpatchline* ab2 = cord(a, 0, b, 0); // the same key as ab
    ASSERT_TRUE(ab && ac);
    std::vector<atom> av(3);
    atom_setobj(&av[0], ac);
    atom_setobj(&av[1], ab);
    // Without a second cord, ab is listed twice, so the array still has three real entries and ac
    // must still come last.
    atom_setobj(&av[2], ab2 ? static_cast<void*>(ab2) : static_cast<void*>(ab));
    EXPECT_EQ(jpatcher_sortlines(p, 3, av.data()), 0);
    EXPECT_EQ(atom_getobj(&av[2]), ac);
    // The input ac, ab, ab2 becomes ab2, ab, ac. With ab merely listed twice the two entries could
    // not be told apart, so the tie is checked just when ab2 exists.
    if (ab2) {
        // Equal keys come out reversed.
        EXPECT_EQ(atom_getobj(&av[0]), ab2);
        EXPECT_EQ(atom_getobj(&av[1]), ab);
    }
}

TEST_F(SortBoxes, FileListPutsPatchersFirstByName)
{
    t_jpatcher* q = new_patcher();
    t_jpatcher* r = new_patcher();
    ASSERT_TRUE(q && r);
    // The names would put "zeta" after "alpha", yet q still precedes the box below: being a
    // patcher counts before the name does.
    q->name = sym("zeta");
    r->name = sym("alpha");
    tbox* b = box({});
    // As with the string comparison, 1 means the first argument may stay ahead and 0 that the
    // second belongs first; comparing q with itself gives 1.
    EXPECT_EQ(jpatcher_sortbyobjectname_cb(q, b), 1);
    EXPECT_EQ(jpatcher_sortbyobjectname_cb(b, q), 0);
    EXPECT_EQ(jpatcher_sortbyobjectname_cb(r, q), 1);
    EXPECT_EQ(jpatcher_sortbyobjectname_cb(q, r), 0);
    EXPECT_EQ(jpatcher_sortbyobjectname_cb(q, q), 1);
    // Here bytes are unsigned: a name with a byte above 127 follows plain ASCII.
    q->name = sym("\xc3\xa9");
    // 'a' is 97 and the byte 0xc3 is 195 when unsigned, so "alpha" goes first.
    // jpatcher_string_cmpfn orders the same two bytes the other way, so the two comparisons cannot
    // replace each other.
    EXPECT_EQ(jpatcher_sortbyobjectname_cb(r, q), 1);
    // The test made these two patchers itself and frees them itself.
    object_free(q);
    object_free(r);
}

// ---- dictionaries ----

std::string cord_text(t_dictionary* line)
{
    // Writes a cord as source id, outlet, destination id and inlet, for example "obj-1:0>obj-3:1",
    // so that a whole order can be compared as a list of strings.
    long ac = 0, dc = 0;
    atom *av = nullptr, *dv = nullptr;
    dictionary_getatoms(line, gensym("source"), &ac, &av);
    dictionary_getatoms(line, gensym("destination"), &dc, &dv);
    // Each end must hold an id and a number. With fewer atoms the function returns here, before it
    // would read the second one.
    if (ac < 2 || dc < 2)
        return "?";
    return std::string(atom_getsym(av)->name) + ":" + std::to_string(atom_getlong(av + 1)) + ">" +
           atom_getsym(dv)->name + ":" + std::to_string(atom_getlong(dv + 1));
}

std::string text_of(t_dictionary* d)
{
    t_handle h = nullptr;
    dictionary_serializeblob(d, &h);
    // The characters are copied into the string before the handle that holds them is freed.
    std::string s = h ? *h : "";
    sysmem_freehandle(h);
    return s;
}

// These tests work on dictionaries alone and need no patcher, just the layer. It is a member, so
// googletest builds a new one with the fixture for each test.
class SortDictionary : public ::testing::Test {
protected:
    PatcherLayer layer;
};

// The shapes are out of order on purpose: obj-2 stands before obj-1 to show that box order is
// kept, the first box's keys are shuffled, and the inner cords come with inlet 0 first, the second
// of them with its keys swapped.
constexpr const char* kBoxes = R"({"patcher": {"boxes": [
  {"box": {"textcolor": [1, 0, 0, 1], "text": "t b b", "numoutlets": 2, "numinlets": 1,
           "kivclass": "newobj", "id": "obj-2"}},
  {"box": {"id": "obj-1", "kivclass": "newobj", "patcher": {"boxes": [
      {"box": {"kivclass": "inlet", "id": "obj-1"}}],
      "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-3", 0]}},
                {"patchline": {"destination": ["obj-3", 1], "source": ["obj-1", 0]}}]}}}],
  "lines": []}})";

TEST_F(SortDictionary, BoxKeysSortAndBoxOrderStays)
{
    t_dictionary* d = dictionary_fromjson(kBoxes);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(jpatcher_sortdictionary(d), 0);
    auto boxes = entries(sub(d, "patcher"), "boxes", "box");
    ASSERT_EQ(boxes.size(), 2u);
    // The keys are in text order, so "numinlets" precedes "numoutlets" and "text" precedes the
    // longer "textcolor". That boxes[0] still has these six keys also shows that obj-2 was not
    // moved behind obj-1.
    EXPECT_EQ(keys(boxes[0]), (std::vector<std::string>{"id", "kivclass", "numinlets", "numoutlets", "text", "textcolor"}));
    EXPECT_EQ(keys(boxes[1]), (std::vector<std::string>{"id", "kivclass", "patcher"}));
    // The subpatcher is ordered too: its box keys and its cords (inlet 1 first).
    t_dictionary* inner = sub(boxes[1], "patcher");
    EXPECT_EQ(keys(entries(inner, "boxes", "box")[0]), (std::vector<std::string>{"id", "kivclass"}));
    auto cords = entries(inner, "lines", "patchline");
    ASSERT_EQ(cords.size(), 2u);
    EXPECT_EQ(cord_text(cords[0]), "obj-1:0>obj-3:1");
    EXPECT_EQ(keys(cords[0]), (std::vector<std::string>{"destination", "source"}));
    // Sorting again changes nothing.
    const std::string once = text_of(d);
    jpatcher_sortdictionary(d);
    EXPECT_EQ(text_of(d), once);
    object_free(d);
}

TEST_F(SortDictionary, CordOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> input;  // source id, outlet, destination id, inlet
        std::vector<std::string> expected;
    };
    // The last case shows which key outranks which: the cord from outlet 1 lands between two from
    // outlet 0 because destinations are compared before outlets. In the first two cases the
    // destinations are equal, and the higher inlet or outlet goes first.
    const Case cases[] = {
        {"inlet descending", {"obj-1:0>obj-2:0", "obj-1:0>obj-2:1"}, {"obj-1:0>obj-2:1", "obj-1:0>obj-2:0"}},
        {"outlet descending", {"obj-1:0>obj-2:0", "obj-1:1>obj-2:0"}, {"obj-1:1>obj-2:0", "obj-1:0>obj-2:0"}},
        {"source text order", {"obj-9:0>obj-2:0", "obj-10:0>obj-2:0"}, {"obj-10:0>obj-2:0", "obj-9:0>obj-2:0"}},
        {"destination ascending", {"obj-1:0>obj-5:0", "obj-1:0>obj-3:0", "obj-1:1>obj-4:0"},
         {"obj-1:0>obj-3:0", "obj-1:1>obj-4:0", "obj-1:0>obj-5:0"}},
    };
    for (const Case& c : cases) {
        std::string json = R"({"patcher": {"boxes": [], "lines": [)";
        for (size_t i = 0; i < c.input.size(); ++i) {
            const std::string& e = c.input[i];
            // An entry has two colons, so the first and last are searched from opposite ends. In
            // "obj-1:0>obj-2:1" they are at 5 and 13 with the '>' at 7, which gives the outlet as
            // one character from 6 and the destination id as five characters from 8.
            const auto colon1 = e.find(':'), gt = e.find('>'), colon2 = e.rfind(':');
            // The ids are put in quotes and the numbers are not, so the parser makes texts of the
            // former and integers of the latter, as cord_text expects.
            json += std::string(i ? "," : "") + R"({"patchline": {"source": [")" + e.substr(0, colon1) + "\", " +
                    e.substr(colon1 + 1, gt - colon1 - 1) + R"(], "destination": [")" +
                    e.substr(gt + 1, colon2 - gt - 1) + "\", " + e.substr(colon2 + 1) + "]}}";
        }
        json += "]}}";
        t_dictionary* d = dictionary_fromjson(json.c_str());
        ASSERT_NE(d, nullptr) << json;
        // The call takes the outer dictionary, the one holding "patcher", together with the name
        // of the array to sort.
        EXPECT_EQ(jpatcher_sortnameddictionary(d, gensym("lines")), 0);
        std::vector<std::string> got;
        for (t_dictionary* l : entries(sub(d, "patcher"), "lines", "patchline"))
            got.push_back(cord_text(l));
        EXPECT_EQ(got, c.expected) << c.name;
        object_free(d);
    }
}

TEST_F(SortDictionary, HostileShapes)
{
    // A cord without ids, an entry without "patchline" and a non-dictionary atom are survived.
    t_dictionary* d = dictionary_fromjson(R"({"patcher": {"boxes": [3, {"nobox": 1}], "lines": [
        {"patchline": {"source": ["obj-1", 0]}}, {"other": 1}, 7,
        {"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(jpatcher_sortdictionary(d), 0);
    auto cords = entries(sub(d, "patcher"), "lines", "patchline");
    // Entries that cannot be sorted are kept, not dropped: four go in and four come out.
    ASSERT_EQ(cords.size(), 4u);
    // {"other": 1} and 7 yield no "patchline" dictionary and are still in their slots. For the two
    // cords the test asks only that slots 0 and 3 hold dictionaries, not which cord is where.
    EXPECT_EQ(cords[1], nullptr);
    EXPECT_EQ(cords[2], nullptr);
    EXPECT_NE(cords[0], nullptr);
    EXPECT_NE(cords[3], nullptr);
    // The patcher has no "styles" array, and asking for it is an error rather than an empty
    // success.
    EXPECT_EQ(jpatcher_sortnameddictionary(d, gensym("styles")), -1);
    object_free(d);

    t_dictionary* empty = dictionary_new();
    // With no "patcher" inside there is nothing to sort, and the result says so with a nonzero
    // value.
    EXPECT_NE(jpatcher_sortdictionary(empty), 0);
    object_free(empty);
}

TEST_F(SortDictionary, EntriesHoldingNoDictionaryAreSkipped)
{
    // Nested arrays, texts and numbers where entries belong, also under "box" and in a cord's ends.
    t_dictionary* d = dictionary_fromjson(R"({"patcher": {
        "boxes": [[1, 2], "text", {"box": [3]}, {"box": {"patcher": 5, "text": 1, "id": "obj-1"}}],
        "lines": [[{"patchline": 1}], "text",
                  {"patchline": {"source": [[1], 0], "destination": ["obj-1", 0]}},
                  {"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(jpatcher_sortdictionary(d), 0);
    auto boxes = entries(sub(d, "patcher"), "boxes", "box");
    ASSERT_EQ(boxes.size(), 4u);
    // Here "patcher" is the number 5, so there is no inner patcher to descend into, but the box's
    // own keys are still sorted from patcher, text, id.
    EXPECT_EQ(keys(boxes[3]), (std::vector<std::string>{"id", "patcher", "text"}));
    std::vector<bool> held;
    for (t_dictionary* c : entries(sub(d, "patcher"), "lines", "patchline"))
        held.push_back(c != nullptr);
    // The nested array and the text hold no cord and stay in the first two slots. The cord whose
    // source id is an array still counts as held, since its "patchline" is a dictionary.
    EXPECT_EQ(held, (std::vector<bool>{false, false, true, true}));
    object_free(d);
}

}  // namespace
}  // namespace kiv::test
