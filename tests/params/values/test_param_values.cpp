// Values of parameters: the maps between their domains, ramps, and their texts both ways.
#include <gtest/gtest.h>

#include <cmath>

#include "params/param/param_fixture.h"
#include "values/param_values.h"

namespace kiv::test {
namespace {

using namespace kiv::params;

// A value of a parameter of the type and unit style over low..high, and its text.
struct TextCase {
    // The cases use 0 for Float, 1 for Int, 2 for Enum and 3 for Blob.
    t_atom_long type;
    // Kept as a plain number; the texts in the tables show what each style does, such as 2 for
    // times and 8 for note names.
    t_atom_long style;
    double low, high;
    double value;
    const char* text;
};

class ParamValues : public ParamObjectTest {
protected:
    // A parameter of the type and unit style over low..high.
    t_param_object* styled(t_atom_long type, t_atom_long style, double low, double high)
    {
        t_param_object* x = typed(type);
        EXPECT_NE(x, nullptr);
        // An Enum takes its extent from its items, so low and high are ignored for it.
        if (type != kParamEnum) {
            atom range[2];
            atom_setfloat(range, low);
            atom_setfloat(range + 1, high);
            object_attr_setvalueof(x, sym("parameter_range"), 2, range);
        }
        object_attr_setlong(x, sym("parameter_unitstyle"), style);
        return x;
    }
};

TEST_F(ParamValues, DisplayTextsFollowTheUnitStyle)
{
    // Times and frequencies keep three significant digits and change unit at 1000: 5.00, 50.0,
    // 250, then 2.50 s. Notes count twelve to an octave starting at C-2: 127 is 10 * 12 + 7, so G
    // in octave 10 - 2 = 8. A value outside the range is clipped first, so 500 in 0..100 reads
    // "100 ms". An Int percentage drops its fraction (45.8 gives 45), while other Int styles round
    // halves away from zero (-2.5 gives -3).
    const TextCase cases[] = {
        {0, 2, 0, 30000, 5, "5.00 ms"},      {0, 2, 0, 30000, 50, "50.0 ms"},     {0, 2, 0, 30000, 250, "250 ms"},
        {0, 2, 0, 30000, 2500, "2.50 s"},    {0, 2, 0, 30000, 25000, "25.0 s"},   {0, 3, 0, 30000, 5, "5.00 Hz"},
        {0, 3, 0, 30000, 50, "50.0 Hz"},     {0, 3, 0, 30000, 250, "250 Hz"},     {0, 3, 0, 30000, 2500, "2.50 kHz"},
        {0, 3, 0, 30000, 25000, "25.0 kHz"}, {0, 4, -100, 10, -3.5, "-3.5 dB"},  {0, 4, -100, 10, -12, "-12 dB"},
        {0, 4, -100, 10, -70, "-inf dB"},    {0, 6, -50, 50, -0.4, "C"},          {0, 6, -50, 50, -12, "12L"},
        {0, 6, -50, 50, 30, "30R"},          {0, 7, -12, 12, 0, "0 st"},          {0, 7, -12, 12, 3, "+3 st"},
        {0, 7, -12, 12, -2, "-2 st"},        {0, 8, 0, 127, 60, "C3"},            {0, 8, 0, 127, 0, "C-2"},
        {0, 8, 0, 127, 127, "G8"},           {0, 8, 0, 127, 13, "C#-1"},          {1, 5, 0, 100, 45.8, "45 %"},
        {0, 5, 0, 200, 45.8, "45.8 %"},      {0, 10, 0, 1, 0.5, "0.50"},          {1, 10, 0, 10, 3.5, "4"},
        {1, 0, -10, 10, -2.5, "-3"},         {0, 1, 0, 1, 0.126, "0.13"},         {0, 2, 0, 100, 500, "100 ms"},
    };
    for (const auto& k : cases) {
        t_param_object* x = styled(k.type, k.style, k.low, k.high);
        EXPECT_EQ(param_object_parameter_string(x, k.value), k.text) << k.style << " " << k.value;
    }
    // An Enum shows its items, and nothing outside them.
    t_param_object* e = typed(kParamEnum);
    set_text(e, "parameter_enum", "slow medium fast");
    EXPECT_EQ(param_object_parameter_string(e, 1), "medium");
    // A fractional index rounds to the nearest item: 1.6 becomes 2, the third one.
    EXPECT_EQ(param_object_parameter_string(e, 1.6), "fast");
    // Custom units follow the number.
    t_param_object* custom = styled(0, 9, 0, 10);
    set_text(custom, "parameter_units", "widgets");
    EXPECT_EQ(param_object_parameter_string(custom, 2), "2.00 widgets");
}

TEST_F(ParamValues, EditTextsAreBareNumbers)
{
    // The number keeps the precision of the display text but loses its unit, and a pan value shows
    // its sign instead of L or R. Halves rounded to whole numbers go away from zero (250.5 gives
    // 251, -12.5 gives -13), whereas -3.25 at one decimal gives -3.2.
    const TextCase cases[] = {
        {0, 4, -200, 10, -80, "-140"}, {0, 4, -200, 10, -3.25, "-3.2"}, {0, 4, -200, 10, -12.6, "-13"},
        {1, 5, 0, 100, 45.8, "45"},    {0, 5, 0, 100, 45.8, "45.8"},    {0, 2, 0, 1000, 5, "5.00"},
        {0, 2, 0, 1000, 250.5, "251"}, {0, 1, 0, 1, 0.5, "0.50"},       {1, 6, -50, 50, -12.5, "-13"},
    };
    for (const auto& k : cases) {
        t_param_object* x = styled(k.type, k.style, k.low, k.high);
        EXPECT_EQ(param_object_parameter_editstring(x, k.value), k.text) << k.style << " " << k.value;
    }
}

TEST_F(ParamValues, TypedTextsReadBackAsValues)
{
    // A unit scales the number into the parameter's own unit, so "2.5 khz" is 2500 and "1.2 s" is
    // 1200 ms. A note is its semitone plus twelve for each octave above -2: C#3 is 1 + 5 * 12 =
    // 61. Text that is no note gives -1, and an Int drops the fraction, so 12.7 reads as 12.
    const struct {
        t_atom_long type;
        t_atom_long style;
        const char* text;
        double value;
    } cases[] = {
        {0, 3, "2.5 khz", 2500}, {0, 3, "440 hz", 440}, {0, 2, "1.2 s", 1200}, {0, 2, "15 ms", 15},
        {0, 6, "12L", -12},      {0, 6, "C", 0},        {0, 6, "7r", 7},       {0, 8, "C#3", 61},
        {0, 8, "A-2", 9},        {0, 8, "64", 64},      {0, 8, "zz", -1},      {1, 0, "12.7", 12},
        {1, 10, "3.9", 3},       {0, 10, "3.9 db", 3.9}, {0, 4, "-6 dB", -6},
    };
    for (const auto& k : cases) {
        // The range is wide enough that no expected value is clipped, so each result comes from
        // the reading alone.
        t_param_object* x = styled(k.type, k.style, -1000, 10000);
        EXPECT_EQ(param_object_parameter_stringtovalue(x, k.text), k.value) << k.style << " " << k.text;
    }
    // Enum texts are compared in upper case.
    t_param_object* letters = typed(kParamEnum);
    set_text(letters, "parameter_enum", "A B");
    EXPECT_EQ(param_object_parameter_stringtovalue(letters, "b"), 1);
    t_param_object* words = typed(kParamEnum);
    set_text(words, "parameter_enum", "low high");
    // Only the typed text is turned to upper case. "low" becomes "LOW", which differs from the
    // item "low", so nothing matches and the result is -1.
    EXPECT_EQ(param_object_parameter_stringtovalue(words, "low"), -1);
    // The caller's text is left as it was.
    char typed_text[] = "2.5 khz";
    double v = 0;
    std::string unit;
    // The unit comes back in upper case although the buffer must keep its lower case, so the
    // conversion has to work on a copy.
    EXPECT_TRUE(param_utils_get_value_and_unit(typed_text, &v, &unit));
    EXPECT_STREQ(typed_text, "2.5 khz");
    EXPECT_EQ(unit, "KHZ");
}

// Long typed texts are read without running out of stack: a value, a unit gap or a note name
// made of a great many characters; a note number far beyond any integer reads without overflow.
TEST_F(ParamValues, LongTypedTextsAreReadWithoutOverflow)
{
    // As a number this is far beyond the largest double, so the case covers overflow as well as
    // length.
    const std::string digits(200000, '7');
    const std::string spaced = "5" + std::string(200000, ' ') + "ms";
    const std::string letters(200000, 'x');
    const struct {
        t_atom_long style;
        std::string text;
    } cases[] = {{2, digits}, {2, spaced}, {2, letters}, {8, digits}, {8, letters}, {8, "C" + std::string(200000, ' ') + "3"},
                   {8, "99999999999999999999-9"}, {8, "-9223372036854775000-9"}};
    for (const auto& k : cases) {
        t_param_object* x = styled(0, k.style, 0, 10000);
        const double v = param_object_parameter_stringtovalue(x, k.text.c_str());
        // Only NaN is ruled out. The exact result for such input is left open, so a change in how
        // it is clipped does not break this test.
        EXPECT_FALSE(std::isnan(v)) << k.style << " " << k.text.size();
    }
}

TEST_F(ParamValues, AnInfiniteTextGivesTheBoundNotAnInfinity)
{
    // The range is -70..6, so minus infinity ends at the lower bound for Float and Int alike, in
    // either letter case.
    const struct {
        t_atom_long type;
        t_atom_long style;
        const char* text;
        double value;
    } cases[] = {{0, 4, "-inf dB", -70}, {1, 0, "-INF", -70}, {1, 10, "-inf", -70}};
    for (const auto& k : cases) {
        t_param_object* x = styled(k.type, k.style, -70, 6);
        EXPECT_EQ(param_object_parameter_stringtovalue(x, k.text), k.value) << k.text;
    }
}

TEST_F(ParamValues, DomainsMapThroughTheExponentAndTheSteps)
{
    t_param_object* curved = styled(0, 10, 0, 100);
    // With exponent 2, linear 50 is half the range, and 0.5 squared times 100 gives the real value
    // 25; the way back takes the square root. Distance is the linear position scaled to 0..1,
    // hence 0.5 for a real 25.
    set_text(curved, "parameter_exponent", "2");
    EXPECT_DOUBLE_EQ(param_object_linear2real(curved, 50), 25);
    EXPECT_DOUBLE_EQ(param_object_real2linear(curved, 25), 50);
    EXPECT_DOUBLE_EQ(param_object_real2distance(curved, 25), 0.5);
    EXPECT_DOUBLE_EQ(param_object_distance2real(curved, 0.5), 25);
    // Without clipping, 400 would map to the square root of 4 times 100, which is 200.
    EXPECT_DOUBLE_EQ(param_object_real2linear(curved, 400), 100);

    t_param_object* stepped = styled(0, 10, 0, 1);
    // Five steps means five values with both ends included, so they lie 1 / (5 - 1) = 0.25 apart.
    // 0.375 is 1.5 steps and rounds up to 0.5; 2 and -1 are clipped to the ends.
    set_text(stepped, "parameter_steps", "5");
    const struct {
        double in, out;
    } steps[] = {{0.3, 0.25}, {0.375, 0.5}, {0.1, 0}, {2, 1}, {-1, 0}};
    for (const auto& s : steps)
        EXPECT_DOUBLE_EQ(param_object_clip_and_step(stepped, s.in), s.out) << s.in;

    // Halves round away from zero.
    const struct {
        double in, out;
    } halves[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.5, -1}};
    for (const auto& h : halves)
        EXPECT_EQ(round_half_away(h.in), h.out) << h.in;
    t_param_object* whole = styled(1, 10, 0, 10);
    // A quarter of 0..10 is 2.5, which an Int parameter rounds away from zero to 3.
    EXPECT_EQ(param_object_distance2real(whole, 0.25), 3);
}

TEST_F(ParamValues, EmptyRangesAndBadExponentsGiveNoNaN)
{
    // Each case breaks the plain formula in its own way: an empty range divides by zero, exponent
    // 0 has no inverse, and a negative exponent turns the low end into an infinity.
    const struct {
        const char* what;
        double low, high;
        const char* exponent;
    } cases[] = {{"an empty range", 5, 5, "1"}, {"exponent 0", 0, 100, "0"}, {"a negative exponent", 0, 100, "-2"},
                 {"an empty curved range", 5, 5, "3"}};
    for (const auto& k : cases) {
        t_param_object* x = styled(0, 10, k.low, k.high);
        set_text(x, "parameter_exponent", k.exponent);
        // For the range 5..5 these values lie below, on and above the single point it holds.
        for (double v : {0.0, 5.0, 50.0, 250.0}) {
            for (double out : {param_object_real2linear(x, v), param_object_linear2real(x, v),
                               param_object_real2distance(x, v), param_object_distance2real(x, v / 100)})
                EXPECT_TRUE(std::isfinite(out)) << k.what << " " << v;
        }
        // An empty range has only one position, so the distance is 0 and every distance leads back
        // to the low bound.
        if (k.low == k.high) {
            EXPECT_EQ(param_object_real2distance(x, 5), 0) << k.what;
            EXPECT_EQ(param_object_distance2real(x, 0.7), k.low) << k.what;
        } else {
            // Exponents of 0 and below act as a straight line: 50 stays 50, where exponent 2 would
            // give 25.
            EXPECT_DOUBLE_EQ(param_object_linear2real(x, 50), 50) << k.what;
        }
    }
}

TEST_F(ParamValues, AHostValueReachesARegisteredOwnerClippedAndStepped)
{
    // The stored value stays on the linear side of the curve, while the owner receives the real
    // one. For the Float case 50 is stored and the owner gets 0.5 squared times 100 = 25. The Blob
    // stores nothing and its owner keeps the -1 set beforehand.
    const struct {
        const char* what;
        t_atom_long type;
        double low, high;
        const char* exponent;
        double host;
        double stored;      // parameter_arvoval afterwards
        t_atom_long owner;  // the owner's value afterwards
    } cases[] = {
        {"an Int rounds", 1, 0, 10, "1", 3.6, 4, 4},
        {"an Int clips", 1, 0, 10, "1", 30, 10, 10},
        {"a Float goes through the curve", 0, 0, 100, "2", 50, 50, 25},
        {"an Enum takes the nearest item", 2, 0, 0, "1", 1.6, 2, 2},
        {"a Blob takes nothing", 3, 0, 0, "1", 5, 0, -1},
    };
    for (const auto& k : cases) {
        vbox* owner = box();
        owner->value = -1;
        t_param_object* x = param(owner);
        object_attr_setlong(x, sym("parameter_type"), k.type);
        if (k.type == kParamEnum)
            set_text(x, "parameter_enum", "a b c");
        // Only Float and Int take a numeric range; Enum and Blob pass 0, 0 in the table as filler.
        if (k.type <= kParamInt) {
            atom range[2];
            atom_setfloat(range, k.low);
            atom_setfloat(range + 1, k.high);
            object_attr_setvalueof(x, sym("parameter_range"), 2, range);
        }
        set_text(x, "parameter_exponent", k.exponent);
        // The flag is set by hand because an unregistered parameter writes nothing to its owner,
        // as the end of this test checks.
        x->initialized = 1;
        // Reset once more, so that anything written during the setup above cannot pass for the
        // result of the host value.
        owner->value = -1;
        object_attr_setfloat(x, sym("parameter_arvoval"), k.host);
        EXPECT_EQ(x->parameter_arvoval, k.stored) << k.what;
        EXPECT_EQ(owner->value, k.owner) << k.what;
    }
    // An Int value that rounds to the one stored is not written again; a parameter not yet
    // registered writes nothing.
    vbox* owner = box();
    t_param_object* x = param(owner);
    object_attr_setlong(x, sym("parameter_type"), kParamInt);
    x->initialized = 1;
    object_attr_setfloat(x, sym("parameter_arvoval"), 5);
    owner->value = -1;
    // 5.2 rounds to 5, the value already stored, so the owner must keep its -1.
    object_attr_setfloat(x, sym("parameter_arvoval"), 5.2);
    EXPECT_EQ(owner->value, -1);
    x->initialized = 0;
    object_attr_setfloat(x, sym("parameter_arvoval"), 9);
    EXPECT_EQ(owner->value, -1);
    // A narrower range brings a registered owner's value inside it.
    x->initialized = 1;
    // Both 5 and 9, the values set so far, lie above the new maximum, so the owner has to end at
    // 3.
    set_text(x, "parameter_mmax", "3");
    EXPECT_EQ(owner->value, 3);
}

TEST_F(ParamValues, RampsMoveLinearlyAndAZeroDurationJumps)
{
    t_param_rampstate ramp{};
    // The ramp runs from 0 to 10 in 100 ms starting at 1000, so 1050 is halfway and gives 5.
    param_utils_set_rampstate(&ramp, 0, 10, 1000, 100);
    double value = 0;
    param_utils_update_value_from_rampstate(&value, &ramp, 1050);
    EXPECT_DOUBLE_EQ(value, 5);
    param_utils_update_value_from_rampstate(&value, &ramp, 1200);
    EXPECT_DOUBLE_EQ(value, 10);
    // Passing the end at 1100 pins the value to the target and clears the increment, which marks
    // the ramp as finished. Later updates such as the one at 1300 then leave the value alone.
    EXPECT_EQ(ramp.increment, 0);
    param_utils_update_value_from_rampstate(&value, &ramp, 1300);
    EXPECT_DOUBLE_EQ(value, 10);

    // A duration of 0 leaves no slope to compute, so the target must already hold at the start
    // time itself and stay there afterwards.
    param_utils_set_rampstate(&ramp, 10, 4, 2000, 0);
    param_utils_update_value_from_rampstate(&value, &ramp, 2000);
    EXPECT_DOUBLE_EQ(value, 4);
    param_utils_update_value_from_rampstate(&value, &ramp, 2010);
    EXPECT_DOUBLE_EQ(value, 4);

    // Equal start and target count as no movement even with a duration of 50 ms.
    param_utils_set_rampstate(&ramp, 3, 3, 0, 50);
    EXPECT_EQ(ramp.increment, 0);
}

}  // namespace
}  // namespace kiv::test
