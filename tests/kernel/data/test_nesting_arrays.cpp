// Atom arrays among nested values: an array cannot be given what holds it, whatever setter is
// used; atoms that leave an array no longer count as held; chains of arrays alone stay within
// the stack.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "json/json_reader_internal.h"
#include "support/log_capture.h"
#include "test_dictionary_support.h"
#include "test_json_support.h"

namespace {

using kiv::test::A;
using kiv::test::S;

// top {"d": {"arr": [1]}}: the array is held by d, d by top.
struct Held {
    t_dictionary* top = dictionary_new();
    t_dictionary* d = dictionary_new();
    t_atomarray* arr = nullptr;
    Held()
    {
        atom one = A(t_atom_long{1});
        dictionary_appendatoms(d, S("arr"), 1, &one);
        atom held{};
        dictionary_getatom_unchanged(d, S("arr"), &held);
        // The cast relies on the single atom having been stored as an array, not as a bare number.
        // The pointer is borrowed from d.
        arr = static_cast<t_atomarray*>(held.a_w.w_obj);
        dictionary_appenddictionary(top, S("d"), reinterpret_cast<object*>(d));
    }
    // Only top is freed; d and arr go with the containers that hold them.
    ~Held() { object_free(top); }
};

struct ArrayLoopCase {
    const char* name;
    // The store that would close a loop; its result, 0 for setters that return nothing.
    std::function<t_kiv_err(Held&)> store;
    // False for prepend and insert, whose lambdas return a constant 0; for these a refusal shows
    // only in the log and in the unchanged text.
    bool reports_error;
};

class ArrayLoops : public ::testing::TestWithParam<ArrayLoopCase> {};

// Writes top as text before and after the store and compares the two, so a partly applied store is
// caught as well as a loop. The log capture starts after the setup and therefore counts only what
// the store itself reports.
TEST_P(ArrayLoops, AreRefusedAndLeaveTheArrayAsItWas)
{
    kiv::json::install_json_value_functions();
    Held h;
    const std::string before = kiv::test::write_object(h.top);
    kiv::test::LogCapture log;
    const t_kiv_err err = GetParam().store(h);
    if (GetParam().reports_error) {
        EXPECT_NE(err, 0);
    }
    // One line per refused call, including the call that passes two atoms.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("inside itself"));
    EXPECT_EQ(kiv::test::write_object(h.top), before);
}

atom array_obj(void* o)
{
    return A(o);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, ArrayLoops,
    ::testing::Values(
        ArrayLoopCase{"Append", [](Held& h) { atom a = array_obj(h.d); return atomarray_appendatom(h.arr, &a); }, true},
        ArrayLoopCase{"AppendTheTop",
                      [](Held& h) {
                          // The 2 could be stored on its own, but it comes in the same call as
                          // top. The text must stay the same, so the call has to be refused as a
                          // whole and must not leave [1, 2] behind.
                          atom av[2] = {A(t_atom_long{2}), array_obj(h.top)};
                          return atomarray_appendatoms(h.arr, 2, av);
                      },
                      true},
        ArrayLoopCase{"AppendItself", [](Held& h) { atom a = array_obj(h.arr); return atomarray_appendatom(h.arr, &a); },
                      true},
        ArrayLoopCase{"Prepend",
                      [](Held& h) {
                          atom a = array_obj(h.d);
                          atomarray_prependatom(h.arr, &a);
                          return t_kiv_err{0};
                      },
                      false},
        ArrayLoopCase{"Insert",
                      [](Held& h) {
                          atom a = array_obj(h.top);
                          // Index 1 is just past the only atom, so this inserts at the end.
                          atomarray_insertatom_atindex(h.arr, 1, &a);
                          return t_kiv_err{0};
                      },
                      false},
        ArrayLoopCase{"SetAtoms", [](Held& h) { atom a = array_obj(h.d); return atomarray_setatoms(h.arr, 1, &a); }, true},
        ArrayLoopCase{"SetIndex", [](Held& h) { atom a = array_obj(h.d); return atomarray_setindex(h.arr, 0, &a); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct LetGoCase {
    const char* name;
    // Takes d out of arr = [d, 1] (arr does not own d).
    std::function<void(t_atomarray*)> remove;
};

class ArrayLetGo : public ::testing::TestWithParam<LetGoCase> {};

// While arr holds d, storing arr in d would close a loop. Once the removal has run, the same store
// must succeed and log nothing, which shows that the record of the link went together with the
// atom.
TEST_P(ArrayLetGo, AValueTakenOutCanHoldTheArray)
{
    t_dictionary* d = dictionary_new();
    atom av[2] = {A(static_cast<void*>(d)), A(t_atom_long{1})};
    t_atomarray* arr = atomarray_new(2, av);
    GetParam().remove(arr);
    kiv::test::LogCapture log;
    EXPECT_EQ(dictionary_appendatomarray(d, S("arr"), reinterpret_cast<object*>(arr)), 0);
    EXPECT_TRUE(log.lines().empty());
    // Frees arr too, since d took it over in the store above.
    object_free(d);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, ArrayLetGo,
    ::testing::Values(LetGoCase{"Chuck", [](t_atomarray* x) { atomarray_chuckindex(x, 0); }},
                      LetGoCase{"Clear", [](t_atomarray* x) { atomarray_clear(x); }},
                      LetGoCase{"Dispose", [](t_atomarray* x) { atomarray_dispose(x); }},
                      LetGoCase{"SetAtoms",
                                [](t_atomarray* x) {
                                    atom a = A(t_atom_long{2});
                                    atomarray_setatoms(x, 1, &a);
                                }},
                      LetGoCase{"SetIndex",
                                [](t_atomarray* x) {
                                    atom a = A(t_atom_long{2});
                                    // Overwrites index 0, where d sits; the 1 behind it stays.
                                    atomarray_setindex(x, 0, &a);
                                }},
                      LetGoCase{"Shift", [](t_atomarray* x) { atomarray_shift(x, 0, -1); }},
                      LetGoCase{"ShortenedByReserve", [](t_atomarray* x) { atomarray_reserve(x, 0); }},
                      LetGoCase{"Deserialize",
                                [](t_atomarray* x) {
                                    kiv::json::install_json_value_functions();
                                    // The text replaces the whole content, d included.
                                    atomarray_deserializeblob(x, 0, "[3]");
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of depth arrays, each owning the next as its only atom.
t_atomarray* array_chain(int depth)
{
    t_atomarray* top = atomarray_new(0, nullptr);
    t_atomarray* tail = top;
    for (int level = 1; level < depth; ++level) {
        // Set before the append, and only on arrays that get a child. For depth 3 the loop runs
        // twice and makes three arrays, the last one empty and without the flag; for depth 1 it
        // does not run at all.
        atomarray_flags(tail, ATOMARRAY_FLAG_OWNS_OBJECTS);
        t_atomarray* next = atomarray_new(0, nullptr);
        atom a = A(static_cast<void*>(next));
        EXPECT_EQ(atomarray_appendatom(tail, &a), 0);
        tail = next;
    }
    return top;
}

// Follows index 0 downwards and counts the arrays passed. It ends at an array whose first atom is
// absent or not an object, so a chain of 3 gives 3. It loops instead of recursing, so the depth
// costs no stack. Objects found at index 0 must be arrays, as the cast does not check.
int array_depth(t_atomarray* x)
{
    int depth = 0;
    while (x) {
        ++depth;
        atom a{};
        if (atomarray_getindex(x, 0, &a) != 0 || a.a_type != atomtype_object)
            break;
        x = static_cast<t_atomarray*>(a.a_w.w_obj);
    }
    return depth;
}

struct ArrayDepthCase {
    const char* name;
    int depth;
    bool copies;  // cloned and written
};

class ArrayChains : public ::testing::TestWithParam<ArrayDepthCase> {};

// Takes each chain through clone, write and free. At 2000 levels the first two must succeed; at
// 2001 both must fail with a report, the clone by returning null and the write by setting err to
// -1.
TEST_P(ArrayChains, AreClonedWrittenAndFreedWithinTheStack)
{
    kiv::json::install_json_value_functions();
    const ArrayDepthCase& c = GetParam();
    t_atomarray* top = array_chain(c.depth);
    kiv::test::LogCapture log;
    t_atomarray* copy = atomarray_clone(top);
    EXPECT_EQ(copy != nullptr, c.copies);
    if (copy) {
        EXPECT_EQ(array_depth(copy), c.depth);
        object_free(copy);
    }
    // Checked before the write, so the message can only come from the clone.
    EXPECT_EQ(log.contains("atomarray_clone: values nested deeper than 2000 levels"), !c.copies);
    t_kiv_err err = 0;
    kiv::test::write_value(A(static_cast<void*>(top)), 0, &err);
    EXPECT_EQ(err, c.copies ? 0 : -1);
    // The total for clone and write together: none at depth 2000, two at 2001.
    EXPECT_EQ(log.lines().size(), c.copies ? 0u : 2u);
    // Runs for all three depths: the limit of 2000 applies to copying and writing, while a chain
    // of 100000 must still be freed.
    object_free(top);
}

INSTANTIATE_TEST_SUITE_P(Depths, ArrayChains,
                         ::testing::Values(ArrayDepthCase{"Deepest", 2000, true},
                                           ArrayDepthCase{"OneTooDeep", 2001, false},
                                           ArrayDepthCase{"HundredThousand", 100000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The dictionary read from the text becomes the only atom of arr. Storing top in it would close
// the loop top, d, arr, child, top, so the store is refused only if deserializing recorded the
// child as held by arr.
TEST(ArrayDeserialize, TheDictionariesReadAreHeldByTheArray)
{
    kiv::json::install_json_value_functions();
    Held h;
    ASSERT_EQ(atomarray_deserializeblob(h.arr, 0, "[{\"k\": 1}]"), 0);
    atom child{};
    ASSERT_EQ(atomarray_getindex(h.arr, 0, &child), 0);
    kiv::test::LogCapture log;
    EXPECT_EQ(dictionary_appenddictionary(static_cast<t_dictionary*>(child.a_w.w_obj), S("loop"),
                                          reinterpret_cast<object*>(h.top)),
              -1);
    EXPECT_TRUE(log.contains("inside itself"));
}

TEST(ArrayDeserialize, TextWithoutAnArrayFailsAndChangesNothing)
{
    kiv::json::install_json_value_functions();
    atom seven = A(t_atom_long{7});
    t_atomarray* x = atomarray_new(1, &seven);
    // An object, a number and a string are valid values too, but none is an array, so they must
    // fail just as malformed text does.
    for (const char* text : {"{\"k\": 1}", "42", "\"text\"", "nonsense", ""}) {
        EXPECT_NE(atomarray_deserializeblob(x, 0, text), 0) << text;
        atom a{};
        // The same array serves all the texts, so its 7 must outlast each failure; the size is
        // asserted before index 0 is read.
        ASSERT_EQ(atomarray_getsize(x), 1) << text;
        atomarray_getindex(x, 0, &a);
        EXPECT_EQ(atom_getlong(&a), 7) << text;
    }
    object_free(x);
}

}  // namespace
