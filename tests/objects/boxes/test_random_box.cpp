// The random box: ranges, seeds, the right inlet and the range attribute.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "objects/objects_test_support.h"
#include "support/atoms.h"

namespace kiv::test {
namespace {

// n outputs of the box, as text.
std::vector<std::string> draw(void* x, int n)
{
    // Each call has a catcher of its own, so a second draw from the same box returns only the new
    // outputs.
    Caught out(x);
    for (int i = 0; i < n; ++i)
        send(x, "bang");
    out.disconnect();
    return out.log;
}

// Each atom becomes a type letter and its text, so the integers 0 and 10 read "i0 i10" and a float
// 3 reads "f3". Without the letter an integer 3 and a float 3 would look alike.
std::string range_of(void* x)
{
    long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(x, gensym("range"), &ac, &av);
    std::string t;
    for (long i = 0; i < ac; ++i)
        t += (i ? " " : "") + std::string(av[i].a_type == atomtype_float ? "f" : "i") + atom_text(av[i]);
    if (av)
        sysmem_freeptr(av);
    return t;
}

TEST(RandomBox, OutputsStayInTheRange)
{
    struct Row {
        const char* args;
        std::set<std::string> allowed;
    };
    // The upper end is left out, so 10 gives 0 to 9. A bound of 0 still yields 0, and -3 behaves
    // like 3.
    const Row rows[] = {
        {"10", {"int 0", "int 1", "int 2", "int 3", "int 4", "int 5", "int 6", "int 7", "int 8", "int 9"}},
        {"0", {"int 0"}},
        {"", {"int 0"}},
        {"-3", {"int 0", "int 1", "int 2"}},
    };
    for (const Row& r : rows) {
        void* x = make_box("random", r.args);
        ASSERT_NE(x, nullptr) << r.args;
        std::set<std::string> seen;
        for (const std::string& v : draw(x, 2000))
            seen.insert(v);
        // Equality checks both ways: nothing outside the range, nothing missing. With ten values,
        // the chance that a given one is absent from 2000 even draws is 0.9^2000, about 10^-91.
        EXPECT_EQ(seen, r.allowed) << r.args;
        object_free(x);
    }
}

TEST(RandomBox, FloatsWithAFloatBound)
{
    void* x = make_box("random", "1.");
    ASSERT_NE(x, nullptr);
    for (const std::string& v : draw(x, 500)) {
        // An assertion, because std::stod below needs a number after the six characters of "float
        // ".
        ASSERT_EQ(v.rfind("float ", 0), 0u) << v;
        const double f = std::stod(v.substr(6));
        EXPECT_GE(f, 0.0);
        EXPECT_LT(f, 1.0);
    }
    object_free(x);
}

TEST(RandomBox, SeedsReproduceSequences)
{
    void* a = make_box("random", "100 42");
    void* b = make_box("random", "100 42");
    void* c = make_box("random", "100 7 @seed 42");
    void* d = make_box("random", "100 43");
    ASSERT_TRUE(a && b && c && d);
    const auto first = draw(a, 50);
    EXPECT_EQ(draw(b, 50), first);
    EXPECT_EQ(draw(c, 50), first);  // the attribute's seed wins over the argument's
    EXPECT_NE(draw(d, 50), first);
    EXPECT_EQ(object_attr_getlong(a, gensym("seed")), 42);
    EXPECT_EQ(object_attr_getlong(c, gensym("seed")), 42);
    // Seed 0 takes one from the clock and stores it.
    void* e = make_box("random", "100 0");
    EXPECT_NE(object_attr_getlong(e, gensym("seed")), 0);
    for (void* x : {a, b, c, d, e})
        object_free(x);
}

TEST(RandomBox, RightInletAndRangeAttribute)
{
    void* x = make_box("random", "10");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(range_of(x), "i0 i10");
    send(x, "int 5");  // ignored at the left inlet
    EXPECT_EQ(range_of(x), "i0 i10");
    // The ends come in falling order and are stored sorted. The last argument of send picks the
    // right inlet.
    send(x, "list 5 2", 1);
    EXPECT_EQ(range_of(x), "i2 i5");
    send(x, "list 7", 1);  // one atom: ignored
    EXPECT_EQ(range_of(x), "i2 i5");
    send(x, "int 1", 1);
    EXPECT_EQ(range_of(x), "i0 i1");
    send(x, "float 2.5", 1);  // floats, but the output stays integer
    EXPECT_EQ(range_of(x), "i0 i2");
    for (const std::string& v : draw(x, 100))
        EXPECT_TRUE(v == "int 0" || v == "int 1") << v;

    // Equal integer ends would leave nothing to draw, so the upper one reads back as 4 and 3 is
    // the only output.
    atom three[2] = {L(3), L(3)};
    ASSERT_EQ(object_attr_setvalueof(x, gensym("range"), 2, three), 0);
    EXPECT_EQ(range_of(x), "i3 i4");
    for (const std::string& v : draw(x, 50))
        EXPECT_EQ(v, "int 3");

    // With float output the same ends read back as 3 and 3, without that step of one.
    object_attr_setlong(x, gensym("floatoutput"), 1);
    EXPECT_EQ(range_of(x), "f3 f3");
    object_free(x);
}

TEST(RandomBox, ClassicUsesTheSharedGenerator)
{
    void* x = make_box("random", "6 @classic 1");
    ASSERT_NE(x, nullptr);
    std::set<std::string> seen;
    for (const std::string& v : draw(x, 600))
        seen.insert(v);
    // Six distinct values in 600 draws means that each face came up.
    EXPECT_EQ(seen.size(), 6u);
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
