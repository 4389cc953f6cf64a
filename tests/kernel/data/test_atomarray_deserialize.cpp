// Reading JSON into an existing atom array: the parsed atoms replace the old ones, and whether
// held objects are freed goes with the atoms, in both directions.
#include <gtest/gtest.h>

#include "json/json_reader_internal.h"
#include "test_dictionary_support.h"

namespace {

struct OwnershipCase {
    const char* name;
    bool owning;
};

class AtomArrayDeserialize : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(AtomArrayDeserialize, HeldObjectsAreFreedOnlyByTheirOwner)
{
    kiv::json::install_json_value_functions();
    kiv::test::frees().clear();
    constexpr int id = 1;
    void* held = kiv::test::make_plain(id);
    atom a;
    atom_setobj(&a, held);
    t_atomarray* x = atomarray_new(1, &a);
    ASSERT_NE(x, nullptr);
    if (GetParam().owning)
        atomarray_flags(x, ATOMARRAY_FLAG_OWNS_OBJECTS);

    ASSERT_EQ(atomarray_deserializeblob(x, 0, R"([1, {"k": 2}, [3]])"), 0);
    ASSERT_EQ(atomarray_getsize(x), 3);
    // The old object is freed exactly when the array owned it.
    EXPECT_EQ(kiv::test::frees().count(id), GetParam().owning ? 1 : 0);
    // The parsed objects are the array's now, freed with it (a leak otherwise).
    EXPECT_EQ(atomarray_getflags(x) & ATOMARRAY_FLAG_OWNS_OBJECTS, ATOMARRAY_FLAG_OWNS_OBJECTS);
    atom nested;
    ASSERT_EQ(atomarray_getindex(x, 1, &nested), 0);
    ASSERT_EQ(nested.a_type, atomtype_object);
    EXPECT_EQ(dictionary_getentrycount(static_cast<t_dictionary*>(nested.a_w.w_obj)), 1);
    object_free(x);
    if (!GetParam().owning) {
        EXPECT_EQ(kiv::test::frees().count(id), 0);
        object_free(held);
    }
    EXPECT_EQ(kiv::test::frees().count(id), 1);
}

INSTANTIATE_TEST_SUITE_P(Arrays, AtomArrayDeserialize,
                         ::testing::Values(OwnershipCase{"Owning", true}, OwnershipCase{"NotOwning", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
