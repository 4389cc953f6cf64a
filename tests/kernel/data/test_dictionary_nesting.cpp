// Dictionaries inside dictionaries: no dictionary may end up inside itself, and freeing,
// cloning and writing stay within the stack at any depth that stores can build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/deep_stacks.h"
#include "support/log_capture.h"
#include "test_dictionary_support.h"
#include "test_json_support.h"

namespace {

using kiv::test::A;
using kiv::test::Dict;
using kiv::test::make_dict;
using kiv::test::S;

t_dictionary* child_of(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, S(key), &o), 0) << key;
    return reinterpret_cast<t_dictionary*>(o);
}

// A tree: top {"c": {"g": {}}, "arr": [{}]}, and the stores that would close a loop in it.
struct Tree {
    Dict top = make_dict();
    t_dictionary* c = nullptr;
    t_dictionary* g = nullptr;
    t_dictionary* in_array = nullptr;
    Tree()
    {
        dictionary_appenddictionary(top.get(), S("c"), reinterpret_cast<object*>(dictionary_new()));
        c = child_of(top.get(), "c");
        dictionary_appenddictionary(c, S("g"), reinterpret_cast<object*>(dictionary_new()));
        g = child_of(c, "g");
        in_array = dictionary_new();
        atom held = A(static_cast<void*>(in_array));
        dictionary_appendatoms(top.get(), S("arr"), 1, &held);
    }
};

struct LoopCase {
    const char* name;
    std::function<t_kiv_err(Tree&)> store;
};

class DictionaryLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(DictionaryLoops, AreRefusedAndLeaveTheTreeAsItWas)
{
    Tree t;
    const std::string before = kiv::test::write_object(t.top.get());
    kiv::test::LogCapture log;
    EXPECT_EQ(GetParam().store(t), -1);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("can't store a dictionary inside itself (key loop)"));
    EXPECT_EQ(kiv::test::write_object(t.top.get()), before);
    // A clone walks the whole tree and ends.
    t_dictionary* copy = dictionary_clone(t.top.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(kiv::test::write_object(copy), before);
    object_free(copy);
}

object* as_object(t_dictionary* d)
{
    return reinterpret_cast<object*>(d);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, DictionaryLoops,
    ::testing::Values(
        LoopCase{"ItselfIntoItself",
                 [](Tree& t) { return dictionary_appenddictionary(t.top.get(), S("loop"), as_object(t.top.get())); }},
        LoopCase{"ItselfAsAReference",
                 [](Tree& t) {
                     return dictionary_appendobject_flags(t.top.get(), S("loop"), as_object(t.top.get()),
                                                          DICTIONARY_FLAG_REFERENCE);
                 }},
        LoopCase{"ParentIntoChild",
                 [](Tree& t) { return dictionary_appenddictionary(t.c, S("loop"), as_object(t.top.get())); }},
        LoopCase{"TopIntoGrandchild",
                 [](Tree& t) { return dictionary_appenddictionary(t.g, S("loop"), as_object(t.top.get())); }},
        LoopCase{"TopIntoADictionaryInAnArray",
                 [](Tree& t) { return dictionary_appenddictionary(t.in_array, S("loop"), as_object(t.top.get())); }},
        LoopCase{"ItselfInsideAnArray",
                 [](Tree& t) {
                     atom self = A(static_cast<void*>(t.c));
                     return dictionary_appendatoms(t.c, S("loop"), 1, &self);
                 }},
        LoopCase{"ItsArrayIntoADictionaryInIt",
                 [](Tree& t) {
                     atom arr{};
                     EXPECT_EQ(dictionary_getatom_unchanged(t.top.get(), S("arr"), &arr), 0);
                     return dictionary_appendatom_flags(t.in_array, S("loop"), &arr, DICTIONARY_FLAG_REFERENCE);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DictionaryNesting, SharedClonedAndUnrelatedDictionariesAreStored)
{
    Tree t;
    kiv::test::LogCapture log;
    // The grandchild, by reference, into the top: shared, not a loop.
    EXPECT_EQ(dictionary_appendobject_flags(t.top.get(), S("g"), as_object(t.g), DICTIONARY_FLAG_REFERENCE), 0);
    EXPECT_EQ(dictionary_appenddictionary(t.g, S("fresh"), as_object(dictionary_new())), 0);
    // A clone of the top, stored in the top, is a new dictionary.
    EXPECT_EQ(dictionary_appendobject_flags(t.top.get(), S("copy"), as_object(t.top.get()), DICTIONARY_FLAG_CLONE), 0);
    EXPECT_NE(child_of(t.top.get(), "copy"), t.top.get());
    EXPECT_TRUE(log.lines().empty());
}

// A value freed while a dictionary and an array still refer to it takes its links with it: the
// holders can then be changed, stored and freed (no stale link is read or refuses a store).
TEST(DictionaryNesting, AValueFreedWhileHeldByReferenceIsForgotten)
{
    Dict top = make_dict();
    t_dictionary* gone = dictionary_new();
    ASSERT_EQ(dictionary_appendobject_flags(top.get(), S("ref"), as_object(gone), DICTIONARY_FLAG_REFERENCE), 0);
    atom a = A(static_cast<void*>(gone));
    t_atomarray* arr = atomarray_new(1, &a);
    ASSERT_EQ(dictionary_appenddictionary(gone, S("inner"), as_object(dictionary_new())), 0);
    object_free(gone);

    kiv::test::LogCapture log;
    t_dictionary* fresh = dictionary_new();  // may take the freed address
    EXPECT_EQ(dictionary_appenddictionary(fresh, S("top"), as_object(top.release())), 0);
    atomarray_clear(arr);
    EXPECT_EQ(dictionary_appendatomarray(fresh, S("arr"), reinterpret_cast<object*>(arr)), 0);
    t_dictionary* back = child_of(fresh, "top");
    EXPECT_EQ(dictionary_chuckentry(back, S("ref")), 0);
    EXPECT_EQ(dictionary_appenddictionary(back, S("loop"), as_object(fresh)), -1);
    EXPECT_EQ(log.lines().size(), 1u);
    object_free(fresh);
}

// A chain of depth dictionaries (the top counted), each the only entry of its parent; with
// arrays, every dictionary sits in a one-atom array under its parent.
Dict nested_chain(int depth, bool through_arrays)
{
    Dict top = make_dict();
    t_dictionary* d = top.get();
    for (int level = 1; level < depth; ++level) {
        t_dictionary* child = dictionary_new();
        if (through_arrays) {
            atom a = A(static_cast<void*>(child));
            EXPECT_EQ(dictionary_appendatoms(d, S("k"), 1, &a), 0);
        } else {
            EXPECT_EQ(dictionary_appenddictionary(d, S("k"), as_object(child)), 0);
        }
        d = child;
    }
    dictionary_appendlong(d, S("leaf"), 1);
    return top;
}

// The dictionaries along the chain's "k" entries, directly or as the first atom of an array.
int depth_of(t_dictionary* d)
{
    int depth = 0;
    while (d) {
        ++depth;
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, S("k"), &ac, &av) != 0 || ac < 1 || av[0].a_type != atomtype_object)
            break;
        d = static_cast<t_dictionary*>(av[0].a_w.w_obj);
    }
    return depth;
}

struct DepthCase {
    const char* name;
    int depth;
    bool through_arrays;
    bool clones;  // arrays count as levels
    bool writes;
};

class DeepDictionaries : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DeepDictionaries, AreClonedWrittenAndFreedWithinTheStack)
{
    KIV_SKIP_DEEP_RECURSION();
    const DepthCase& c = GetParam();
    Dict top = nested_chain(c.depth, c.through_arrays);
    kiv::test::LogCapture log;

    t_dictionary* copy = dictionary_clone(top.get());
    EXPECT_EQ(copy != nullptr, c.clones);
    if (copy) {
        EXPECT_EQ(depth_of(copy), c.depth);
        object_free(copy);
    }
    EXPECT_EQ(log.contains("dictionary_clone_cb: values nested deeper than 2000 levels"), !c.clones);

    t_kiv_err err = 0;
    atom a = A(static_cast<void*>(top.get()));
    const std::string text = kiv::test::write_value(a, 0, &err);
    EXPECT_EQ(err, c.writes ? 0 : -1);
    EXPECT_EQ(log.contains("jsonwriter: values nested deeper than 2000 levels"), !c.writes);
    if (c.writes) {
        kiv::test::Parsed back;
        kiv::test::parse(text, back);
        ASSERT_NE(back.dict(), nullptr) << back.error;
        EXPECT_EQ(depth_of(back.dict()), c.depth);
    }
    EXPECT_EQ(log.lines().size(), size_t(!c.clones) + size_t(!c.writes));
    top.reset();
}

INSTANTIATE_TEST_SUITE_P(Depths, DeepDictionaries,
                         ::testing::Values(DepthCase{"Deepest", 2000, false, true, true},
                                           DepthCase{"OneTooDeep", 2001, false, false, false},
                                           DepthCase{"HundredThousand", 100000, false, false, false},
                                           DepthCase{"DeepestThroughArrays", 2000, true, false, false},
                                           DepthCase{"WritableThroughArrays", 1000, true, true, true},
                                           DepthCase{"HundredThousandThroughArrays", 100000, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DictionaryNesting, ACopyIntoAnExistingDictionaryReportsTheDepth)
{
    KIV_SKIP_DEEP_RECURSION();
    Dict top = nested_chain(3000, false);
    Dict dst = make_dict();
    kiv::test::LogCapture log;
    EXPECT_EQ(dictionary_clone_to_existing(top.get(), dst.get()), -1);
    EXPECT_EQ(dictionary_copy_to_existing(top.get(), dst.get()), -1);
    EXPECT_EQ(log.lines().size(), 2u);
    // The depth counts start again after a refusal.
    Dict small = nested_chain(3, false);
    Dict dst2 = make_dict();
    EXPECT_EQ(dictionary_clone_to_existing(small.get(), dst2.get()), 0);
    EXPECT_EQ(depth_of(dst2.get()), 3);
}

}  // namespace
