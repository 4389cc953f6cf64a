// Reading JSON into an existing atom array: the parsed atoms replace the old ones, and whether
// held objects are freed goes with the atoms, in both directions.
#include <gtest/gtest.h>

#include <set>

#include "data/json_reader_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "objects/method_call.h"

namespace {

std::multiset<void*> g_probe_freed;

void probe_free(object* x)
{
    g_probe_freed.insert(x);
}

kivclass* probe_class()
{
    static kivclass* const c =
        class_new("heldprobe", nullptr, kiv::objects::as_method(&probe_free), sizeof(object), nullptr, 0);
    return c;
}

struct OwnershipCase {
    const char* name;
    bool owning;
};

class AtomArrayDeserialize : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(AtomArrayDeserialize, HeldObjectsAreFreedOnlyByTheirOwner)
{
    kiv::json::install_atomarray_functions();
    g_probe_freed.clear();
    void* held = object_alloc(probe_class());
    ASSERT_NE(held, nullptr);
    atom a;
    atom_setobj(&a, held);
    t_atomarray* x = atomarray_new(1, &a);
    ASSERT_NE(x, nullptr);
    if (GetParam().owning)
        atomarray_flags(x, ATOMARRAY_FLAG_OWNS_OBJECTS);

    ASSERT_EQ(atomarray_deserializeblob(x, 0, R"([1, {"k": 2}, [3]])"), 0);
    ASSERT_EQ(atomarray_getsize(x), 3);
    // The old object is freed exactly when the array owned it.
    EXPECT_EQ(g_probe_freed.count(held), GetParam().owning ? 1u : 0u);
    // The parsed objects are the array's now, freed with it (a leak otherwise).
    EXPECT_EQ(atomarray_getflags(x) & ATOMARRAY_FLAG_OWNS_OBJECTS, ATOMARRAY_FLAG_OWNS_OBJECTS);
    atom nested;
    ASSERT_EQ(atomarray_getindex(x, 1, &nested), 0);
    ASSERT_EQ(nested.a_type, atomtype_object);
    EXPECT_EQ(dictionary_getentrycount(static_cast<t_dictionary*>(nested.a_w.w_obj)), 1);
    object_free(x);
    if (!GetParam().owning) {
        EXPECT_EQ(g_probe_freed.count(held), 0u);
        object_free(held);
    }
    EXPECT_EQ(g_probe_freed.count(held), 1u);
}

INSTANTIATE_TEST_SUITE_P(Arrays, AtomArrayDeserialize,
                         ::testing::Values(OwnershipCase{"Owning", true}, OwnershipCase{"NotOwning", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
