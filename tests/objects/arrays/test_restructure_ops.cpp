// The array operator family: registration, help names and texts, and the operators that
// restructure arrays.
#include <gtest/gtest.h>

#include "arrays_test_support.h"

namespace kiv::test {
namespace {

// Checks that the array operator names create boxes, then drives the operators that reorder,
// split, iterate, convert, thin and wrap arrays. Most behaviour is stated as table rows of
// messages and expected outlet lines, where the order of the lines is part of the check. Nested
// arrays travel between boxes as reference names, so a small receiver class tests that such a name
// can be resolved during delivery. Attribute states and reference texts are inspected on single
// boxes outside the tables.
TEST(ArrayOpsFamily, EveryNameMakesABoxAndVariantsNameTheirHelp)
{
    // Pairs a box name with the help name it must report; array.sub differs from its own name
    // because it shares the help of array.subarray.
    const std::vector<std::pair<std::string, std::string>> helpnames = {
        {"array.iter", "array.iter"},         {"array.foreach", "array.foreach"},
        {"array.tolist", "array.tolist"},     {"array.tosymbol", "array.tosymbol"},
        {"array.tostring", "array.tostring"}, {"array.shuffle", "array.shuffle"},
        {"array.scramble", "array.scramble"}, {"array.subarray", "array.subarray"},
        {"array.sub", "array.subarray"},      {"array.slice", "array.slice"},
        {"array.union", "array.union"},       {"array.unique", "array.unique"},
        {"array.sect", "array.sect"},         {"array.some", "array.some"},
        {"array.every", "array.every"},
    };
    for (const auto& [name, help] : helpnames) {
        void* x = make_box(name.c_str(), "");
        ASSERT_NE(x, nullptr) << name;
        char text[256] = "";
        object_method(x, gensym("helpname"), text);
        EXPECT_EQ(std::string(text), help) << name;
        object_free(x);
    }
    // For these names only creation is checked. EXPECT instead of ASSERT lets the loop go on and
    // report every name that fails, which is why the free below is guarded.
    for (const char* name : {"array.concat", "array.rotate", "array.reverse", "array.length", "array.split",
                             "array.thin", "array.indexof", "array.compare", "array.change", "array.index",
                             "array.at", "array.remove", "array.indexmap", "array.sort", "array.filter", "array.map",
                             "array.reduce", "array.wrap"}) {
        void* x = make_box(name, "");
        EXPECT_NE(x, nullptr) << name;
        if (x)
            object_free(x);
    }
}

TEST(ArrayOpsFamily, HoverTextsFollowTheVariant)
{
    // In each triple the first number selects inlets (1) or outlets (2), the second is the index
    // counted from 0, and the text must match.
    expect_hover_texts("array.foreach", "",
                       {{1, 0, "array in"}, {2, 0, "bang when finished"}, {2, 1, "element value"},
                        {2, 2, "element index"}});
    expect_hover_texts("array.tostring", "", {{2, 0, "string out"}});
    expect_hover_texts("array.slice", "", {{1, 1, "slice extents (0-based)"}, {2, 0, "sliced array out"}});
    expect_hover_texts("array.every", "", {{2, 0, "every element of input array passes test (0/1)"}});
    expect_hover_texts("array.some", "", {{2, 0, "some elements of input array pass test (0/1)"}});
    expect_hover_texts("array.sort", "@simple 1",
                       {{1, 1, "disabled in simple sort mode"}, {2, 2, "sort comparison output 2 (inactive)"}});
    expect_hover_texts("array.reduce", "", {{2, 0, "reduced value out"}, {2, 3, "element index"}});
}

TEST(ArrayRestructureOps, RotateReverseSplitConcat)
{
    // Rotation wraps around the length: on four elements 5 acts as 1, and -6 acts as -2, which
    // moves 3 to the front. Split points are clamped instead, so -3 puts everything in the second
    // part and 9 puts everything in the first. For concat, an empty array at the right inlet
    // replaces the stored x rather than leaving it in place.
    run_cases({
        {"array.rotate 1", {M("list 1 2 3 4")}, {"0: [4 1 2 3]"}},
        {"array.rotate -1", {M("list 1 2 3 4")}, {"0: [2 3 4 1]"}},
        {"array.rotate 5", {M("list 1 2 3 4")}, {"0: [4 1 2 3]"}},
        {"array.rotate -6", {M("list 1 2 3 4")}, {"0: [3 4 1 2]"}},
        {"array.rotate 2", {M("emptyarray")}, {"0: []"}},
        // The integer inlet only stores.
        {"array.rotate", {M("int 1", 1), M("list a b c")}, {"0: [c a b]"}},
        {"array.reverse", {M("list a 2 3.5")}, {"0: [3.5 2 a]"}},
        // The part from the split point first.
        {"array.split 2", {M("list a b c")}, {"1: [c]", "0: [a b]"}},
        {"array.split -3", {M("list a b c")}, {"1: [a b c]", "0: []"}},
        {"array.split 9", {M("list a b c")}, {"1: []", "0: [a b c]"}},
        {"array.split", {M("int 1", 1), M("list a b c")}, {"1: [b c]", "0: [a]"}},
        // Nothing ever sent to the right inlet: a copy of the left.
        {"array.concat", {M("list 1 2")}, {"0: [1 2]"}},
        {"array.concat", {M("list x y", 1), M("list 1 2")}, {"0: [1 2 x y]"}},
        {"array.concat", {M("list x", 1), M("emptyarray", 1), M("list 1")}, {"0: [1]"}},
        {"array.length", {M("bang"), M("list 1 2 3"), M("clear"), M("bang")}, {"0: 0", "0: 3", "0: 0"}},
    });
}

TEST(ArrayRestructureOps, NestedValuesKeepTheirPlace)
{
    const NamedArray nested(R"([1, [2, 3], "text"])");
    run_cases({
        {"array.rotate 1", {nested.to()}, {"0: [\"text\" 1 [2 3]]"}},
        {"array.reverse", {nested.to()}, {"0: [\"text\" [2 3] 1]"}},
    });
}

TEST(ArrayRestructureOps, IterAndForeachSendEachElement)
{
    // Outlets fire from right to left: index, then value, and one bang after the last element. A
    // patch therefore already holds the index when the value arrives.
    run_cases({
        {"array.foreach", {M("list 5 foo")}, {"2: 0", "1: 5", "2: 1", "1: <foo>", "0: bang"}},
        {"array.iter", {M("list 5 foo 2.5")}, {"0: 5", "0: <foo>", "0: <float> 2.5"}},
        // An empty input sends nothing at all, not even the final bang.
        {"array.foreach", {M("emptyarray")}, {}},
        {"array.iter", {M("emptyarray")}, {}},
    });
}

// Resolves the reference it receives while the message is being delivered.
struct Resolver {
    // Has to stay the first member: the pointer from object_alloc is used both as an object and as
    // a Resolver.
    object ob;
    // Borrowed from the test, which sets it after allocation and before any message is sent.
    std::string* seen;
};

// The reference name arrives as the message selector itself, so s is what gets looked up and the
// atoms are ignored.
void resolver_anything(Resolver* x, symbol* s, long, atom*)
{
    // A successful lookup takes a reference that must be given back below. A null result means
    // that no array is registered under the name, recorded as "<gone>".
    t_atomarray* found = arrayobj_findregistered_retain(s);
    *x->seen = found ? elements_text(found) : "<gone>";
    if (found)
        arrayobj_release(found);
}

TEST(ArrayRestructureOps, IterSendsNestedValuesByALiveReference)
{
    // The static initializer registers the class once, even if the test is repeated within one
    // process.
    static kivclass* resolver = [] {
        kivclass* k = class_new("arrays_test_resolver", nullptr, nullptr, sizeof(Resolver), nullptr, 0);
        class_addmethod(k, to_method(&resolver_anything), "anything", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    const NamedArray nested(R"([[2, 3]])");
    OpBox x("array.iter");
    std::string seen;
    auto r = static_cast<Resolver*>(object_alloc(resolver));
    r->seen = &seen;
    // Connected directly to the outlet, because the name must be resolved inside the send; looking
    // it up after send() returns would not prove that it was live on delivery.
    outlet_add(outlet_nth(x.box, 0), r);
    send(x.box, nested.to().message.c_str());
    EXPECT_EQ(seen, "[2 3]");
    object_free(r);
}

TEST(ArrayRestructureOps, ToListToSymbolToString)
{
    const NamedArray nested(R"([1, [2, 3]])");
    const NamedArray text(R"(["a b", 2])");
    // A leading symbol becomes the message name, so "list x 1" goes out as x with one argument,
    // while a leading number needs the "list" selector. Empty arrays send nothing from either
    // tolist or tosymbol.
    run_cases({
        {"array.tolist", {M("list 1 2")}, {"0: <list> 1 2"}},
        {"array.tolist", {M("list x")}, {"0: <x>"}},
        {"array.tolist", {M("list x 1")}, {"0: <x> 1"}},
        {"array.tolist @flatten 1", {nested.to()}, {"0: <list> 1 2 3"}},
        // Strings go out as symbols of their text while "prefersym" is on.
        {"array.tolist", {text.to()}, {"0: <a b> 2"}},
        {"array.tolist", {M("emptyarray")}, {}},
        {"array.tosymbol", {M("list 1 a")}, {"0: <[ 1, \"a\" ]>"}},
        {"array.tostring", {M("list 1 a")}, {"0: \"[ 1, \"a\" ]\""}},
        {"array.tosymbol", {M("emptyarray")}, {}},
    });
    // Without flatten a nested array goes out as its reference.
    OpBox x("array.tolist");
    send(x.box, nested.to().message.c_str());
    const Log sent = x.take();
    ASSERT_EQ(sent.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The remainder of the reference name is left open.
    EXPECT_EQ(sent[0].rfind("0: <list> 1 obj:array:", 0), 0u) << sent[0];
}

TEST(ArrayRestructureOps, ToSymbolHidesTheListAttributes)
{
    void* x = make_box("array.tosymbol", "");
    ASSERT_NE(x, nullptr);
    // Only the disabled state differs between the two variants: flatten is off limits on
    // array.tosymbol and usable on array.tolist.
    EXPECT_NE(object_attr_getdisabled(x, gensym("flatten")), 0);
    object_free(x);
    void* y = make_box("array.tolist", "");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(object_attr_getdisabled(y, gensym("flatten")), 0);
    EXPECT_EQ(object_attr_getlong(y, gensym("prefersym")), 1);
    object_free(y);
}

TEST(ArrayRestructureOps, ThinAndWrap)
{
    // The integer 1 and the float 1.0 count as different, so both stay. The two values near 2
    // count as equal, and the first one is kept.
    const NamedArray numbers("[1, 1.0, 1, 2.0000000001, 2.0]");
    const NamedArray twice(R"([[1], [1]])");
    run_cases({
        {"array.thin", {numbers.to()}, {"0: [1 1. 2.0000000001]"}},
        {"array.thin", {M("list a b a c b")}, {"0: [a b c]"}},
        {"array.wrap", {M("list 1 2")}, {"0: [[1 2]]"}},
        {"array.wrap", {M("emptyarray")}, {"0: [[]]"}},
        {"array.wrap", {M("foo")}, {"0: [[foo]]"}},
    });
    // Two nested values are the same element only when they are the same object.
    OpBox x("array.thin");
    send(x.box, twice.to().message.c_str());
    const Log sent = x.take();
    ASSERT_EQ(sent.size(), 1u);
    // One space follows "0:" and one separates the two elements; had thin dropped an element, only
    // one space would remain.
    EXPECT_EQ(std::count(sent[0].begin(), sent[0].end(), ' '), 2) << sent[0];
}

}  // namespace
}  // namespace kiv::test
