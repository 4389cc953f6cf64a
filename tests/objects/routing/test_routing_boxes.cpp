// route, routepass, messfilt and select: one fixture box per case, rows of input and the
// outputs in order ("outlet: message").
#include <gtest/gtest.h>

#include <string>

#include "objects/box_steps_support.h"

namespace kiv::test {
namespace {

TEST(RouteBox, MatchesByValueAndSelector)
{
    // The outlet after the last match carries what did not match, unchanged. A lone number fires
    // every equal match, lowest outlet first, so "1 1" gives two bangs. What follows a matched
    // selector decides the output: nothing gives a bang, one number an int or float, several a
    // list, and a leading symbol becomes the new selector, as "foo bar 3" leaves as "bar 3".
    // Without arguments the box matches 0.
    run_cases({
        {"route", "1 2", {{0, "int 2", {"1: bang"}}, {0, "int 3", {"2: int 3"}}, {0, "float 1.", {"2: float 1"}}}},
        {"route", "1 1", {{0, "int 1", {"0: bang", "1: bang"}}}},
        {"route", "foo",
         {{0, "foo 1 2", {"0: list 1 2"}},
          {0, "foo bar 3", {"0: bar 3"}},
          {0, "foo", {"0: bang"}},
          {0, "foo 7", {"0: int 7"}},
          {0, "foo 2.5", {"0: float 2.5"}},
          {0, "foo baz", {"0: baz"}},
          {0, "baz 1", {"1: baz 1"}}}},
        {"route", "1", {{0, "list 1 5", {"0: int 5"}}, {0, "list 1. 5", {"0: int 5"}}, {0, "list 1 x 2", {"0: x 2"}}, {0, "list 2 5", {"1: list 2 5"}}}},
        {"route", "2.5", {{0, "list 2 x", {"1: list 2 x"}}, {0, "float 2.5", {"0: bang"}}, {0, "int 2", {"1: int 2"}}}},
        {"route", "int float", {{0, "int 3", {"0: int 3"}}, {0, "float 2.5", {"1: float 2.5"}}}},
        {"route", "list", {{0, "list 1 2", {"0: list 1 2"}}, {0, "list x 2", {"1: list x 2"}}}},
        {"route", "bang", {{0, "bang", {"0: bang"}}}},
        {"route", "", {{0, "int 0", {"0: bang"}}, {0, "int 1", {"1: int 1"}}}},
        {"routepass", "foo 3", {{0, "foo 1 2", {"0: foo 1 2"}}, {0, "int 3", {"1: int 3"}}, {0, "list 3 4", {"1: list 3 4"}}}},
    });
}

// The list test meets integers and floats in single precision.
TEST(RouteBox, ListsCompareNumbersInSinglePrecision)
{
    // 16777217 is 2^24 + 1, which single precision cannot hold and rounds to 16777216, so the two
    // are equal inside a list. A lone int is compared exactly, so 16777216 does not match
    // 16777217.
    run_cases({
        {"route", "16777217", {{0, "list 16777216. 1", {"0: int 1"}}, {0, "int 16777216", {"1: int 16777216"}}}},
        {"route", "16777216.", {{0, "list 16777217 1", {"0: int 1"}}}},
    });
}

TEST(RouteBox, RightInletsReplaceMatches)
{
    // The steps build on each other in one box. Inlet n replaces match n, whose output is outlet n
    // - 1, and setting a match sends nothing. A list sets only its first item, so "7 8" makes the
    // match 7, and a bang makes the word "bang" the match.
    run_cases({
        {"route", "1 2",
         {{2, "bar", {}},
          {0, "bar 4", {"1: int 4"}},
          {3, "int 5", {}},
          {1, "float 1.5", {}},
          {0, "float 1.5", {"0: bang"}},
          {1, "list 7 8", {}},
          {0, "int 7", {"0: bang"}},
          {2, "bang", {}},
          {0, "bang", {"1: bang"}}}},
    });
}

TEST(RouteBox, HoverTexts)
{
    // The first number picks the side, 1 for inlets and 2 for outlets, and the second is the index
    // from 0. The last outlet has its own text, for input that matched nothing.
    expect_hover_texts("route", "foo 3", {{1, 0, "Number or list to be Routed"},
                                          {1, 2, "Change Selector for Match 3"},
                                          {2, 0, "Outputs if Input Matches foo"},
                                          {2, 2, "Input if Input Doesn't Match"}});
    void* x = make_box("routepass", "a");
    // The method writes the name into this buffer. It starts empty, so a box that wrote nothing
    // would fail the comparison.
    char name[32] = "";
    object_method(x, gensym("helpname"), name);
    EXPECT_STREQ(name, "routepass");
    object_free(x);
}

TEST(MessfiltBox, FiltersSelectors)
{
    // Repeated names all fire, but from the right: "a a" gives outlet 1 before outlet 0, the
    // reverse of route. The words int, float, list and bang match messages of that type.
    run_cases({
        {"messfilt", "foo bar",
         {{0, "bar 2", {"1: int 2"}},
          {0, "baz", {"2: baz"}},
          {0, "foo x 1", {"0: x 1"}},
          {0, "foo 1 2", {"0: list 1 2"}},
          {0, "int 3", {"2: int 3"}}}},
        {"messfilt", "int bang list float", {{0, "int 3", {"0: int 3"}}, {0, "bang", {"1: bang"}}, {0, "list 1 2", {"2: list 1 2"}}, {0, "float 0.5", {"3: float 0.5"}}}},
        {"messfilt", "a a", {{0, "a", {"1: bang", "0: bang"}}}},
    });
    void* x = make_box("messfilt", "a b c d e f g h i j k l");
    ASSERT_NE(x, nullptr);
    // Twelve names are given, but only ten get an outlet. The eleventh is for what does not match.
    EXPECT_EQ(outlet_count(x), 11);
    object_free(x);
}

// Messages longer than an outlet carries leave with their first 32,767 atoms, never with a
// count wrapped in 16 bits (40,000 atoms went out as none, 65,537 as one).
TEST(RoutingLongMessages, KeepTheFirstAtomsAnOutletCarries)
{
    struct Row {
        const char* cls;
        const char* args;
        const char* selector;  // of the message; its atoms are "7"s after a first atom
        const char* first;
        const char* expected;  // outlet and selector of what leaves
        bool first_stripped;   // the matched first atom does not leave
    };
    const Row rows[] = {
        {"route", "foo", "list", "7", "1: list", false},
        {"route", "foo", "bar", "7", "1: bar", false},
        {"route", "foo", "foo", "7", "0: list", false},
        {"route", "1", "list", "1", "0: list", true},
        {"routepass", "1", "list", "1", "0: list", false},
        {"route", "list", "list", "7", "0: list", false},
        {"messfilt", "foo", "foo", "7", "0: list", false},
        {"messfilt", "foo", "list", "7", "1: list", false},
        {"messfilt", "foo", "bar", "7", "1: bar", false},
        {"select", "foo", "bar", "7", "1: bar", false},
    };
    // Both lengths are past what a signed 16-bit count holds: 40,000 would wrap to -25,536 and
    // 65,537 to 1.
    for (const Row& r : rows)
        for (const long n : {40000L, 65537L}) {
            BoxPatch p(r.cls, r.args);
            std::vector<atom> av(static_cast<std::size_t>(n));
            for (atom& a : av)
                atom_setlong(&a, 7);
            av[0] = parse(r.first)[0];
            std::string expected = r.expected;
            // The limit applies after the matched atom is taken off. Stripped output holds atoms 1
            // to 32,767 and unstripped output atoms 0 to 32,766, so both carry 32,767.
            for (long k = r.first_stripped ? 1 : 0; k < 32767 + (r.first_stripped ? 1 : 0); ++k)
                expected += " " + atom_text(av[static_cast<std::size_t>(k)]);
            const std::vector<std::string> out = p.send(gensym(r.selector), av);
            ASSERT_EQ(out.size(), 1u) << r.cls << " " << r.args << " <- " << r.selector << " x" << n;
            // Compares inside EXPECT_TRUE so that a failure prints the first 40 characters and the
            // size, not two strings of more than 65,000 characters.
            EXPECT_TRUE(out[0] == expected) << r.cls << " " << r.args << " <- " << r.selector << " x" << n << ": "
                                            << out[0].substr(0, 40) << "... of " << out[0].size() << " characters";
        }
}

// Unlike route, only the first equal match fires, so "1 1" gives a single bang. By default a float
// is cut to a whole number before it meets an int match, so 1.7 matches 1.
TEST(SelectBox, MatchesTheFirstEqualValue)
{
    // A list is judged by its first item, and an unmatched one leaves as that item alone. In the
    // box without arguments the second item becomes the match: "4 7" fails, then "7 7" fires. The
    // fuzzy margin counts only with matchfloat or exact on: 0.1005 is 0.0005 from 0.1 and passes
    // at 0.01, while 0.2 does not. With matchfloat a symbol match compares as 0. "in1 9" in the
    // left inlet does the work of inlet 1.
    run_cases({
        {"select", "1 2", {{0, "int 2", {"1: bang"}}, {0, "int 3", {"2: int 3"}}, {0, "float 1.7", {"0: bang"}}}},
        {"sel", "1 1", {{0, "int 1", {"0: bang"}}}},
        {"select", "1 2", {{0, "list 2 9", {"1: bang"}}, {0, "int 1", {"0: bang"}}, {0, "list x 1", {"2: x"}}}},
        {"select", "1.5", {{0, "float 1.5", {"0: bang"}}, {0, "int 1", {"1: int 1"}}, {1, "float 1.", {}}, {0, "int 1", {"0: bang"}}}},
        {"select", "", {{0, "int 0", {"0: bang"}}, {0, "list 4 7", {"1: int 4"}}, {0, "list 7 7", {"0: bang"}}}},
        {"select", "foo bar",
         {{0, "symbol bar", {"1: bang"}}, {0, "baz 1", {"2: baz 1"}}, {0, "bang", {"2: symbol bang"}}, {0, "foo", {"0: bang"}}}},
        {"select", "bang", {{0, "bang", {"0: bang"}}}},
        {"select", "0.1 @matchfloat 1 @fuzzy 0.01", {{0, "float 0.1005", {"0: bang"}}, {0, "float 0.2", {"1: float 0.2"}}}},
        {"select", "0.1 @exact 1 @fuzzy 0.01", {{0, "float 0.1005", {"0: bang"}}}},
        {"select", "0.1 @fuzzy 0.01", {{0, "float 0.1005", {"1: float 0.1005"}}}},
        {"select", "foo @matchfloat 1", {{0, "int 0", {"0: bang"}}, {0, "int 1", {"1: int 1"}}}},
        {"select", "1 2", {{2, "int 5", {}}, {0, "int 5", {"1: bang"}}, {1, "x", {}}, {0, "x", {"0: bang"}}, {0, "in1 9", {}}, {0, "int 9", {"0: bang"}}}},
    });
}

TEST(SelectBox, ExactIsMatchfloat)
{
    BoxPatch p("select", "1");
    // Set under one name and read back under the other, which shows that both names reach the same
    // setting.
    object_attr_setlong(p.box(), gensym("exact"), 1);
    EXPECT_EQ(object_attr_getlong(p.box(), gensym("matchfloat")), 1);
    EXPECT_EQ(p.send("float 1."), std::vector<std::string>{"0: bang"});
}

TEST(SelectBox, HoverTexts)
{
    // The texts include the current match values, 5 and x here, so they depend on the box's
    // arguments.
    expect_hover_texts("select", "5 x", {{1, 0, "Value to be Tested"},
                                         {1, 2, "Set Value (x) to Match"},
                                         {2, 0, "bang if Input Matches 5"},
                                         {2, 2, "Input if Input Doesn't Match"}});
}

}  // namespace
}  // namespace kiv::test
