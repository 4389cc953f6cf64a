// Attribute filters: clipping and scaling on writes and reads, and procedure filters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/atoms.h"
#include "test_attr_support.h"

using kiv::test::F;
using kiv::test::L;
using kiv::test::S;
using namespace kiv::test;

namespace {

// What a one-value write stores, read back through the getter without the get filter.
atom stored_after(void* a, atom in)
{
    // Writes with a null owner, so the clip filters run here but a procedure filter would not.
    set_atoms(a, nullptr, {in});
    t_atom_long ac = 0;
    atom* av = nullptr;
    attribute_method_get(nullptr, a, &ac, &av);
    // The atom is copied out before its array is freed. Only the first value is returned, so the
    // helper suits one-value writes.
    atom out = av[0];
    sysmem_freeptr(av);
    return out;
}

class AttrFilters : public ::testing::Test {
protected:
    void SetUp() override { attr_init(); }
};

TEST_F(AttrFilters, ClipOnALongAttributeTruncatesAndLimits)
{
    void* a = attribute_new("n", sym("long"), 0, nullptr, nullptr);
    // The arguments are lower limit, upper limit, then a switch for each; here both limits apply.
    ASSERT_EQ(attr_addfilterset_clip(a, 0, 10, 1, 1), 0);
    struct Case {
        atom in;
        t_atom_long out;
    };
    // 12.7 is above 10 and becomes 10, -3 is raised to 0, and 5.9 lies inside the range and loses
    // its fraction to give 5. The symbol "8" is read as the number 8.
    const Case cases[] = {
        {F(12.7), 10},
        {F(-3), 0},
        {F(5.9), 5},
        {L(7), 7},
        {F(std::nan("")), 0},  // NaN passes both limits; as an integer it is 0
        {S("8"), 8},
    };
    for (const Case& k : cases) {
        atom got = stored_after(a, k.in);
        // Most inputs are floats or a symbol, so the type is checked as well: the attribute must
        // hand back a long whatever was written.
        EXPECT_EQ(got.a_type, atomtype_long);
        EXPECT_EQ(got.a_w.w_long, k.out);
    }
    freeobject(a);
}

TEST_F(AttrFilters, NanAndHugeValuesIntoIntegerTypesAreDefined)
{
    void* a = attribute_new("n", sym("long"), 0, nullptr, nullptr);
    // Both switches are off, so neither 0 acts as a limit and the results come from the conversion
    // to integer alone. NaN gives 0, and values out of range stop at the largest or smallest
    // integer.
    ASSERT_EQ(attr_addfilterset_clip(a, 0, 0, 0, 0), 0);
    EXPECT_EQ(stored_after(a, F(std::nan(""))).a_w.w_long, 0);
    EXPECT_EQ(stored_after(a, F(1e300)).a_w.w_long, std::numeric_limits<t_atom_long>::max());
    EXPECT_EQ(stored_after(a, F(-1e300)).a_w.w_long, std::numeric_limits<t_atom_long>::min());
    freeobject(a);
}

TEST_F(AttrFilters, ScaledFloatIsStoredScaledAndReadInTheWritersUnits)
{
    void* a = attribute_new("f", sym("float64"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilter_clip_scale(a, 0.5, 0, 100, 1, 1), 0);
    struct Case {
        double in, stored, read;
    };
    // A write is multiplied by 0.5 and then clipped, and a read is divided by 0.5. So 300 becomes
    // 150, is stored as 100 and reads as 200; -4 becomes -2 and is stored as 0.
    for (const Case k : {Case{100, 50, 100}, Case{300, 100, 200}, Case{-4, 0, 0}}) {
        EXPECT_EQ(stored_after(a, F(k.in)).a_w.w_float, k.stored) << k.in;
        // This read goes through the get filter, unlike the one in stored_after, which is how the
        // stored and read values can differ.
        auto got = get_atoms(a, nullptr);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].a_w.w_float, k.read) << k.in;
    }
    freeobject(a);
}

TEST_F(AttrFilters, ScaleOfZeroIsRefusedAndAddsNoFilter)
{
    void* a = attribute_new("f", sym("float64"), 0, nullptr, nullptr);
    // The refusal must leave neither half of the pair behind: 7 is stored unscaled and also read
    // back unscaled.
    EXPECT_EQ(attr_addfilter_clip_scale(a, 0.0, 0, 100, 1, 1), -1);
    EXPECT_EQ(stored_after(a, F(7)).a_w.w_float, 7);
    auto got = get_atoms(a, nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a_w.w_float, 7) << "a read is not divided by 0";
    freeobject(a);
}

TEST_F(AttrFilters, ClipLimitsFollowTheirSwitches)
{
    struct Case {
        double min, max;
        long usemin, usemax;
        double in, out;
    };
    // In the last row 3 is first raised to the lower limit 5 and then cut to the upper limit 1, so
    // the upper limit has to be applied second.
    const Case cases[] = {
        {0, 10, 0, 1, -5, -5},  // only the upper limit
        {0, 10, 0, 1, 15, 10},
        {0, 10, 1, 0, 15, 15},  // only the lower limit
        {5, 1, 1, 1, 3, 1},     // lower above upper: the upper limit wins
    };
    for (const Case& k : cases) {
        // A new attribute per row keeps one row's limits from affecting the next. The expected
        // values are small whole numbers, which float32 holds exactly.
        void* a = attribute_new("f", sym("float32"), 0, nullptr, nullptr);
        ASSERT_EQ(attr_addfilterset_clip(a, k.min, k.max, k.usemin, k.usemax), 0);
        EXPECT_EQ(stored_after(a, F(k.in)).a_w.w_float, k.out) << k.in;
        freeobject(a);
    }
}

TEST_F(AttrFilters, NonNumericTypesPassUnchanged)
{
    void* a = attribute_new("s", sym("symbol"), 0, nullptr, nullptr);
    // Both limits are on, yet a symbol has no numeric value to compare with them and must come
    // back as written.
    ASSERT_EQ(attr_addfilterset_clip(a, 0, 1, 1, 1), 0);
    EXPECT_EQ(stored_after(a, S("word")).a_w.w_sym, sym("word"));
    freeobject(a);
}

TEST_F(AttrFilters, ReplacingTheSetFilterKeepsOnlyTheNewOne)
{
    void* a = attribute_new("n", sym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilterset_clip(a, 0, 10, 1, 1), 0);
    ASSERT_EQ(attr_addfilterset_clip(a, 0, 3, 1, 1), 0);
    EXPECT_EQ(stored_after(a, L(8)).a_w.w_long, 3);
    // A null attribute is refused with -1.
    EXPECT_EQ(attr_addfilterset_clip(nullptr, 0, 1, 1, 1), -1);
    freeobject(a);
}

// Procedure filter: doubles every long and counts its calls.
int g_proc_calls = 0;
t_kiv_err double_longs(void*, void*, t_atom_long ac, atom* av)
{
    ++g_proc_calls;
    // The atoms are changed in place, so the filter's result is whatever it leaves in av; the
    // return value only reports success.
    for (t_atom_long i = 0; i < ac; ++i)
        atom_setlong(av + i, atom_getlong(av + i) * 2);
    return 0;
}

TEST_F(AttrFilters, ProcedureFilterRunsOnlyWithAnOwner)
{
    // The counter is shared by the whole file, so it is cleared before the calls are counted.
    g_proc_calls = 0;
    void* a = attribute_new_parse("p", sym("long"), 0, "4");
    ASSERT_EQ(attr_addfilterset_proc(a, kiv::objects::as_method(&double_longs)), 0);
    // Written without an owner: the procedure is not called.
    set_atoms(a, nullptr, {L(5)});
    EXPECT_EQ(g_proc_calls, 0);
    EXPECT_EQ(get_atoms(a, nullptr)[0].a_w.w_long, 5);
    // The attribute keeps its own values, so the owner's contents do not matter here; any non-null
    // address lets the procedure run.
    int owner = 0;
    set_atoms(a, &owner, {L(5), L(6)});
    // One call for two values: the filter runs once per write and receives the whole list.
    EXPECT_EQ(g_proc_calls, 1);
    auto got = get_atoms(a, &owner);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].a_w.w_long, 10);
    EXPECT_EQ(got[1].a_w.w_long, 12);

    // As a get filter it rewrites what is read, not what is stored.
    ASSERT_EQ(attr_addfilterget_proc(a, kiv::objects::as_method(&double_longs)), 0);
    // The write stored 5 doubled to 10, and the get filter doubles that again to 20 on the way
    // out.
    EXPECT_EQ(get_atoms(a, &owner)[0].a_w.w_long, 20);
    freeobject(a);
}

TEST_F(AttrFilters, SetFilterKeepsEveryValueBeyond256)
{
    void* a = attribute_new("many", sym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilterset_clip(a, 0, 1, 1, 1), 0);
    // Each of the 300 fives should be clipped to 1, so the size check shows that none were dropped
    // and the last element shows that the filter reached the end.
    set_atoms(a, nullptr, std::vector<atom>(300, L(5)));
    auto got = get_atoms(a, nullptr);
    ASSERT_EQ(got.size(), 300u);
    EXPECT_EQ(got[0].a_w.w_long, 1);
    EXPECT_EQ(got[299].a_w.w_long, 1) << "the filter ran over the values past 256 too";
    freeobject(a);
}

}  // namespace
