// The value functions of t_jrgba and the colour arithmetic on 8-bit colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "support/atoms.h"
#include "graphics/color/expect_rgba.h"
#include "kiv/jrgba.h"

namespace {

using kiv::test::expect_rgba;
using kiv::test::F;
using kiv::test::L;
using kiv::test::S;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares the stored bytes, so a NaN matches the same NaN and 0.0 differs from -0.0. With == a
// NaN component would never match.
bool same_bits(const t_jrgba& a, const t_jrgba& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(JrgbaValues, AtomsToColourNeedsThreeAtomsAndDefaultsAlpha)
{
    struct Case {
        std::vector<atom> atoms;
        t_kiv_err result;
        t_jrgba expected;
    };
    // No case that succeeds expects 0.25, so a component written before a refusal would show in
    // the comparison.
    const t_jrgba untouched{0.25, 0.25, 0.25, 0.25};
    const Case cases[] = {
        {{}, -1, untouched},
        {{F(0.5), F(0.5)}, -1, untouched},
        {{F(0.1), F(0.2), F(0.3)}, 0, {0.1, 0.2, 0.3, 1.0}},
        {{F(0.1), F(0.2), F(0.3), F(0.4)}, 0, {0.1, 0.2, 0.3, 0.4}},
        {{F(0.1), F(0.2), F(0.3), F(0.4), F(0.9)}, 0, {0.1, 0.2, 0.3, 0.4}},
        // Integers are converted as numbers, not scaled; nothing is clamped.
        {{L(1), L(0), L(2), F(-0.5)}, 0, {1.0, 0.0, 2.0, -0.5}},
    };
    for (const Case& k : cases) {
        t_jrgba c = untouched;
        EXPECT_EQ(atoms_to_jrgba(static_cast<t_atom_long>(k.atoms.size()), k.atoms.data(), &c), k.result)
            << k.atoms.size();
        EXPECT_TRUE(same_bits(c, k.expected)) << k.atoms.size();
    }
}

TEST(JrgbaValues, CompareIsExactAndNeverEqualWithNaN)
{
    const t_jrgba a{0.1, 0.2, 0.3, 1};
    t_jrgba b = a;
    EXPECT_EQ(jrgba_compare(&a, &b), 1);
    // The next double above 1: a comparison with any tolerance would still call the colours equal.
    b.alpha = std::nextafter(1.0, 2.0);
    EXPECT_EQ(jrgba_compare(&a, &b), 0);
    // Both arguments have the same address and the same bits, so a shortcut by pointer or memcmp
    // would wrongly answer 1.
    const t_jrgba n{0.1, kNaN, 0.3, 1};
    EXPECT_EQ(jrgba_compare(&n, &n), 0);
    EXPECT_EQ(jrgba_compare(&a, nullptr), 0);
    EXPECT_EQ(jrgba_compare(nullptr, nullptr), 0);
}

TEST(JrgbaValues, SetCopyAndAtomsRoundTripWithoutClamping)
{
    t_jrgba c{};
    // Red, green and alpha lie outside 0 to 1, so a clamp in set, copy or either atom conversion
    // breaks the checks below.
    jrgba_set(&c, 1.5, -0.25, 0.5, 2);
    t_jrgba d{9, 9, 9, 9};
    // A null source must leave the destination as it was, hence the 9s.
    jrgba_copy(&d, nullptr);
    expect_rgba(d, 9, 9, 9, 9);
    jrgba_copy(&d, &c);
    EXPECT_TRUE(same_bits(c, d));

    atom av[4];
    jrgba_to_atoms(&c, av);
    for (const atom& a : av)
        EXPECT_EQ(atom_gettype(&a), atomtype_float);
    t_jrgba back{};
    ASSERT_EQ(atoms_to_jrgba(4, av, &back), 0);
    EXPECT_TRUE(same_bits(back, c));
}

TEST(JrgbaArithmetic, OverlayWithTransparentTopKeepsBottomBitForBit)
{
    // None of these survives rounding to 8 bits: 0.3333 would come back as 85/255, 1.7 and -0.3
    // would be limited. The NaN is why the check goes by bits.
    const t_jrgba bottoms[] = {{0.3333, 0.1, 0.7, 0.5}, {1.7, -0.3, 0.123456789, 4}, {kNaN, 0, 0, 1}};
    // White with alpha 0: colour leaking from the top would brighten the result.
    const t_jrgba clear{1, 1, 1, 0};
    for (const t_jrgba& bottom : bottoms) {
        t_jrgba r{};
        jgraphics_jrgba_overlay(&r, &bottom, &clear);
        EXPECT_TRUE(same_bits(r, bottom));
    }
    // An opaque top is the result, quantised to 8 bits.
    const t_jrgba top{0.3, 0.6, 0.9, 1};
    t_jrgba r = bottoms[0];
    // The result is also the bottom colour, so the function has to cope with writing over its own
    // input.
    jgraphics_jrgba_overlay(&r, &r, &top);
    // 0.3 * 255 = 76.5 goes up to 77, 0.6 gives 153, and 0.9 * 255 = 229.5 goes up to 230.
    expect_rgba(r, 77 / 255.0, 153 / 255.0, 230 / 255.0, 1);
}

TEST(JrgbaArithmetic, HexTextHasSixOrEightUpperCaseDigits)
{
    const t_jrgba c{1, 0.5, 0, 1};
    // 0.5 * 255 = 127.5 rounds to 128, which is 80 in hex. With a second argument of 1 the alpha
    // digits come first.
    EXPECT_STREQ(jgraphics_jrgba_tohexstring(&c, 0), "FF8000");
    EXPECT_STREQ(jgraphics_jrgba_tohexstring(&c, 1), "FFFF8000");
    const t_jrgba out_of_range{2, -1, 0.2, 0.5};
    // Components are limited before conversion: 2 gives FF, -1 gives 00, 0.2 gives 51 or 33 in
    // hex, and alpha 0.5 gives the leading 80.
    EXPECT_STREQ(jgraphics_jrgba_tohexstring(&out_of_range, 1), "80FF0033");
}

TEST(JrgbaArithmetic, HexTextOfAnotherThreadLeavesThisThreadsText)
{
    const t_jrgba mine{1, 0, 0, 1};
    // The pointer is kept, not copied, across the other thread's call: one buffer shared by all
    // threads would read 0000FF at the end.
    const char* text = jgraphics_jrgba_tohexstring(&mine, 0);
    std::string theirs;
    std::thread([&] {
        const t_jrgba other{0, 0, 1, 1};
        // Copied while the thread still runs, because text held per thread may not outlast it.
        theirs = jgraphics_jrgba_tohexstring(&other, 0);
    }).join();
    EXPECT_EQ(theirs, "0000FF");
    EXPECT_STREQ(text, "FF0000");
}

TEST(JrgbaArithmetic, HueSaturationBrightness)
{
    t_jrgba r{};
    jgraphics_jrgba_fromhsb(&r, 0, 1, 1, 1);
    expect_rgba(r, 1, 0, 0, 1);
    // Starts at -1 because the expected hue is 0: an output left unwritten would otherwise pass.
    double h = -1, s = -1, b = -1;
    jgraphics_jrgba_gethsb(&r, &h, &s, &b);
    EXPECT_DOUBLE_EQ(h, 0);
    EXPECT_DOUBLE_EQ(s, 1);
    EXPECT_DOUBLE_EQ(b, 1);
    // Hue is a fraction of a full turn, so a third is pure green. Alpha is rounded as well: 0.5
    // becomes 128/255.
    jgraphics_jrgba_fromhsb(&r, 1 / 3.0, 1, 1, 0.5);
    expect_rgba(r, 0, 1, 0, 128 / 255.0);
}

TEST(JrgbaArithmetic, ResultsAreQuantisedAndInRange)
{
    const t_jrgba c1{0.3, 0.6, 0.9, 1};
    const t_jrgba c2{1.5, -2, 0.999, 0.001};
    t_jrgba r{};
    jgraphics_jrgba_interpolate(&r, &c1, &c2, 0);
    expect_rgba(r, 77 / 255.0, 153 / 255.0, 230 / 255.0, 1);
    jgraphics_jrgba_interpolate(&r, &c1, &c2, 1);
    // The end colour is limited and rounded: 1.5 to 1, -2 to 0, 0.999 * 255 = 254.7 to 255, and
    // 0.001 * 255 = 0.255 to 0.
    expect_rgba(r, 1, 0, 1, 0);

    t_jrgba same = c2;
    // An amount of 0 is not a no-op: the colour is still limited and rounded in place.
    jgraphics_jrgba_set_brightness(&same, 0);
    expect_rgba(same, 1, 0, 1, 0);

    const t_jrgba grey{0.5, 0.5, 0.5, 1};
    t_jrgba brighter{}, darker{}, up = grey, down = grey;
    jgraphics_jrgba_brighter(&brighter, &grey, 0.4);
    jgraphics_jrgba_darker(&darker, &grey, 0.4);
    jgraphics_jrgba_set_brightness(&up, 0.4);
    jgraphics_jrgba_set_brightness(&down, -0.4);
    EXPECT_GT(brighter.red, grey.red);
    EXPECT_LT(darker.red, grey.red);
    // The sign picks the direction: 0.4 must match brighter by 0.4 and -0.4 must match darker by
    // 0.4, to the bit.
    EXPECT_TRUE(same_bits(up, brighter));
    EXPECT_TRUE(same_bits(down, darker));
    // A rounded component is k/255 for a whole k, so multiplying by 255 has to give a whole
    // number.
    for (double v : {brighter.red, darker.red})
        EXPECT_DOUBLE_EQ(v * 255, std::round(v * 255));
}

// The toolkit takes amounts from 0 up; below that (or NaN) its bytes wrap, so nothing changes.
TEST(JrgbaArithmetic, DarkerAndBrighterByNoAmount)
{
    // Each component is already a whole step (0.8 * 255 = 204, 102, 51), so rounding alone does
    // not change the colour.
    const t_jrgba c{0.8, 0.4, 0.2, 1};
    for (double amount : {-0.5, -1.0, -2.0, std::nan("")}) {
        SCOPED_TRACE(amount);
        t_jrgba r{};
        jgraphics_jrgba_darker(&r, &c, amount);
        expect_rgba(r, 204 / 255.0, 102 / 255.0, 51 / 255.0, 1);
        jgraphics_jrgba_brighter(&r, &c, amount);
        expect_rgba(r, 204 / 255.0, 102 / 255.0, 51 / 255.0, 1);
    }
    // Huge amounts reach black and white.
    t_jrgba r{};
    jgraphics_jrgba_darker(&r, &c, 1e300);
    expect_rgba(r, 0, 0, 0, 1);
    jgraphics_jrgba_brighter(&r, &c, 1e300);
    expect_rgba(r, 1, 1, 1, 1);
}

TEST(JrgbaArithmetic, ContrastingColours)
{
    const t_jrgba black{0, 0, 0, 1};
    const t_jrgba white{1, 1, 1, 1};
    t_jrgba r{};
    jgraphics_jrgba_contrasting(&r, &black, 1);
    expect_rgba(r, 1, 1, 1, 1);
    jgraphics_jrgba_contrasting(&r, &white, 1);
    expect_rgba(r, 0, 0, 0, 1);
    // Against black and white both, a middle grey.
    jgraphics_jrgba_contrastwith(&r, &black, &white);
    // Only a range is checked, so the exact grey may change without failing the test.
    EXPECT_GT(r.red, 0.2);
    EXPECT_LT(r.red, 0.8);
}

TEST(JrgbaArithmetic, ClipLimitsInDoublePrecision)
{
    // 0.123456789 * 255 is about 31.48, not a whole step, so it comes through only if clipping
    // does not round to 8 bits.
    t_jrgba c{1.5, -0.5, 0.123456789, 1};
    jgraphics_clip_rgba(&c);
    expect_rgba(c, 1, 0, 0.123456789, 1);
}

}  // namespace
