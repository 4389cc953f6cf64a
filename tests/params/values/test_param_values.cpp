// Values of parameters: the maps between their domains, ramps, and their texts both ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "params/param/param_fixture.h"
#include "values/param_values.h"
#include "values/units_formatter.h"

namespace kiv::test {
namespace {

using namespace kiv::params;

// A value of a parameter of the type and unit style over low..high, and its text.
struct TextCase {
    t_atom_long type;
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
    EXPECT_EQ(param_object_parameter_string(e, 1.6), "fast");
    // Custom units follow the number.
    t_param_object* custom = styled(0, 9, 0, 10);
    set_text(custom, "parameter_units", "widgets");
    EXPECT_EQ(param_object_parameter_string(custom, 2), "2.00 widgets");
}

// Custom units with placeholders are formatted: %s takes the text, the numbers the value. A
// format that holds anything but plain placeholders is shown as text units after the number.
TEST_F(ParamValues, CustomUnitsAreFormattedOrFollowTheNumber)
{
    const struct {
        const char* units;
        double value;
        const char* text;
    } cases[] = {
        {"%.1f Hz", 2, "2.0 Hz"},
        {"%s widgets", 2, "2.00 widgets"},
        {"%d items", 2.6, "3 items"},
        {"%ld/%i", 2.5, "3/3"},
        {"[%-6s]|%+.2e", 1, "[1.00  ]|+1.00e+00"},
        {"%05.1f %% done", 2.25, "002.2 % done"},
        {"%g", 2.5, "2.5"},
        {"widgets", 2, "2.00 widgets"},
        {"100%%", 2, "2.00 100%%"},
        // Refused: writing through a pointer, widths and positions from arguments, other
        // conversions and sizes, oversized widths, a lone percent sign.
        {"%n", 2, "2.00 %n"},
        {"%s%n", 2, "2.00 %s%n"},
        {"%*d", 2, "2.00 %*d"},
        {"%1$d", 2, "2.00 %1$d"},
        {"%p", 2, "2.00 %p"},
        {"%x", 2, "2.00 %x"},
        {"%lld", 2, "2.00 %lld"},
        {"%lf", 2, "2.00 %lf"},
        {"%999999999d", 2, "2.00 %999999999d"},
        {"%.100000f", 2, "2.00 %.100000f"},
        {"%#d", 2, "2.00 %#d"},
        {"%05s", 2, "2.00 %05s"},
        {"%.1f %", 2, "2.00 %.1f %"},
    };
    for (const auto& k : cases) {
        t_param_object* x = styled(0, 9, 0, 10);
        object_attr_setsym(x, sym("parameter_units"), sym(k.units));
        EXPECT_EQ(param_object_parameter_string(x, k.value), k.text) << k.units;
    }
    // The texts stay within a display text's 255 characters.
    t_param_object* wide = styled(0, 9, 0, 10);
    object_attr_setsym(wide, sym("parameter_units"), sym(std::string(30, 'x').append("%99s%99s%99s").c_str()));
    EXPECT_EQ(param_object_parameter_string(wide, 1).size(), 255u);
}

// The formatter is a class of its own in "box": "getargs" gives its placeholders as typed
// atoms, "eval" writes the text with the atoms in their places.
TEST_F(ParamValues, TheUnitsFormatterAnswersGetargsAndEval)
{
    atom format;
    atom_setsym(&format, sym("%d and %.1f of %s"));
    auto f = static_cast<object*>(object_new_typed(sym("box"), sym("sprintf"), 1, &format));
    ASSERT_NE(f, nullptr);
    atom* av = nullptr;
    ASSERT_EQ(units_formatter_getargs(f, &av), 3);
    EXPECT_EQ(av[0].a_type, atomtype_long);
    EXPECT_EQ(av[1].a_type, atomtype_float);
    EXPECT_EQ(av[2].a_type, atomtype_symbol);
    atom_setlong(&av[0], 7);
    atom_setfloat(&av[1], 0.25);
    atom_setsym(&av[2], sym("ten"));
    char text[64];
    EXPECT_EQ(units_formatter_eval(f, text, sizeof text, 3, av), 0);
    EXPECT_STREQ(text, "7 and 0.2 of ten");
    // Too few atoms, or a small buffer.
    EXPECT_EQ(units_formatter_eval(f, text, sizeof text, 2, av), -1);
    char small[6];
    EXPECT_EQ(units_formatter_eval(f, small, sizeof small, 3, av), 0);
    EXPECT_STREQ(small, "7 and");
    sysmem_freeptr(av);
    object_free(f);
}

// Whether the format holds a placeholder other than %d %i %ld %f %g %e %s (flags, widths and
// precisions aside): such a format must never be formatted.
bool holds_other_placeholder(const std::string& format)
{
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0123456789.l", format[j]))
            ++j;
        const std::string run = format.substr(i + 1, j - i - 1);
        const char conversion = j < format.size() ? format[j] : '\0';
        if (!conversion || !std::strchr("difges", conversion) || run.find("ll") != std::string::npos)
            return true;
        i = j;
    }
    return false;
}

// Formats made of random pieces, hostile ones included, over odd values: nothing beyond the
// plain placeholders is ever formatted, the text stays within 255 characters, and formats made
// only of plain placeholders give what each placeholder gives alone.
TEST_F(ParamValues, RandomUnitFormatsAreFormattedOnlyWhenPlain)
{
    std::mt19937 random(20261217);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const std::vector<std::string> hostile = {"%",  "%%", "n",  "*", "$",  "l", "ll", "h", "hh", "L",  "z", "j", "q",
                                              "p",  "x",  "X",  "c", "u",  "o", "a",  "A", "E",  "G",  "F", "d", "i",
                                              "f",  "g",  "e",  "s", "-",  "+", " ",  "#", "0",  "1",  "9", "99", "999",
                                              ".",  ".5", "Hz", " ", "\\", "1$", "%s", "%n", "%*d", "%.*f"};
    const std::vector<double> values = {0, 1, -1, 2.5, -2.5, 1e300, -1e300, 1e-300, std::nan(""), INFINITY, -INFINITY, 9.3e18};
    for (int round = 0; round < 20000; ++round) {
        std::string format;
        for (long n = static_cast<long>(random() % 12); n > 0; --n)
            format += pick(hostile);
        const std::string text(random() % 256, 'w');
        const double m = values[random() % values.size()];
        const std::string plain = (text + " " + format).substr(0, 255);
        const std::string shown = param_units_decorate(sym(format.c_str()), text, m);
        ASSERT_LE(shown.size(), 255u) << format;
        if (holds_other_placeholder(format)) {
            ASSERT_EQ(shown, plain) << format;
        }
    }
    // Plain placeholders with flags, widths and precisions of up to two digits.
    for (int round = 0; round < 5000; ++round) {
        std::string format;
        std::string expected;
        const double m = std::ldexp(static_cast<double>(random() % 2000001) - 1000000.0, -static_cast<int>(random() % 12));
        const std::string text = "t" + std::to_string(random() % 1000);
        for (long n = 1 + static_cast<long>(random() % 4); n > 0; --n) {
            const char conversion = "difges"[random() % 6];
            std::string spec = "%";
            for (long f = static_cast<long>(random() % 3); f > 0; --f)
                spec += conversion == 's' ? '-' : "-+ 0"[random() % 4];
            if (random() % 2)
                spec += std::to_string(1 + random() % 99);
            if (random() % 2)
                spec += "." + std::to_string(random() % 100);
            const bool wide = (conversion == 'd' || conversion == 'i') && random() % 2;
            format += spec + (wide ? "l" : "") + conversion + pick({"", " ", "Hz", "%%", "-"});
            char buffer[512];
            if (conversion == 's')
                std::snprintf(buffer, sizeof buffer, (spec + "s").c_str(), text.c_str());
            else if (conversion == 'd' || conversion == 'i')
                std::snprintf(buffer, sizeof buffer, (spec + "lld").c_str(), static_cast<long long>(std::round(m)));
            else
                std::snprintf(buffer, sizeof buffer, (spec + conversion).c_str(), m);
            expected += buffer;
            const std::string tail = format.substr(format.find_last_of("difges") + 1);
            expected += tail == "%%" ? "%" : tail;
        }
        ASSERT_EQ(param_units_decorate(sym(format.c_str()), text, m), expected.substr(0, 255)) << format;
    }
}

TEST_F(ParamValues, EditTextsAreBareNumbers)
{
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
        t_param_object* x = styled(k.type, k.style, -1000, 10000);
        EXPECT_EQ(param_object_parameter_stringtovalue(x, k.text), k.value) << k.style << " " << k.text;
    }
    // Enum texts are compared in upper case.
    t_param_object* letters = typed(kParamEnum);
    set_text(letters, "parameter_enum", "A B");
    EXPECT_EQ(param_object_parameter_stringtovalue(letters, "b"), 1);
    t_param_object* words = typed(kParamEnum);
    set_text(words, "parameter_enum", "low high");
    EXPECT_EQ(param_object_parameter_stringtovalue(words, "low"), -1);
    // The caller's text is left as it was.
    char typed_text[] = "2.5 khz";
    double v = 0;
    std::string unit;
    EXPECT_TRUE(param_utils_get_value_and_unit(typed_text, &v, &unit));
    EXPECT_STREQ(typed_text, "2.5 khz");
    EXPECT_EQ(unit, "KHZ");
}

// Long typed texts are read without running out of stack: a value, a unit gap or a note name
// made of a great many characters; a note number far beyond any integer reads without overflow.
TEST_F(ParamValues, LongTypedTextsAreReadWithoutOverflow)
{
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
        EXPECT_FALSE(std::isnan(v)) << k.style << " " << k.text.size();
    }
}

TEST_F(ParamValues, AnInfiniteTextGivesTheBoundNotAnInfinity)
{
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
    set_text(curved, "parameter_exponent", "2");
    EXPECT_DOUBLE_EQ(param_object_linear2real(curved, 50), 25);
    EXPECT_DOUBLE_EQ(param_object_real2linear(curved, 25), 50);
    EXPECT_DOUBLE_EQ(param_object_real2distance(curved, 25), 0.5);
    EXPECT_DOUBLE_EQ(param_object_distance2real(curved, 0.5), 25);
    EXPECT_DOUBLE_EQ(param_object_real2linear(curved, 400), 100);

    t_param_object* stepped = styled(0, 10, 0, 1);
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
    EXPECT_EQ(param_object_distance2real(whole, 0.25), 3);
}

TEST_F(ParamValues, EmptyRangesAndBadExponentsGiveNoNaN)
{
    const struct {
        const char* what;
        double low, high;
        const char* exponent;
    } cases[] = {{"an empty range", 5, 5, "1"}, {"exponent 0", 0, 100, "0"}, {"a negative exponent", 0, 100, "-2"},
                 {"an empty curved range", 5, 5, "3"}};
    for (const auto& k : cases) {
        t_param_object* x = styled(0, 10, k.low, k.high);
        set_text(x, "parameter_exponent", k.exponent);
        for (double v : {0.0, 5.0, 50.0, 250.0}) {
            for (double out : {param_object_real2linear(x, v), param_object_linear2real(x, v),
                               param_object_real2distance(x, v), param_object_distance2real(x, v / 100)})
                EXPECT_TRUE(std::isfinite(out)) << k.what << " " << v;
        }
        if (k.low == k.high) {
            EXPECT_EQ(param_object_real2distance(x, 5), 0) << k.what;
            EXPECT_EQ(param_object_distance2real(x, 0.7), k.low) << k.what;
        } else {
            EXPECT_DOUBLE_EQ(param_object_linear2real(x, 50), 50) << k.what;
        }
    }
}

TEST_F(ParamValues, AHostValueReachesARegisteredOwnerClippedAndStepped)
{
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
        if (k.type <= kParamInt) {
            atom range[2];
            atom_setfloat(range, k.low);
            atom_setfloat(range + 1, k.high);
            object_attr_setvalueof(x, sym("parameter_range"), 2, range);
        }
        set_text(x, "parameter_exponent", k.exponent);
        x->initialized = 1;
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
    object_attr_setfloat(x, sym("parameter_arvoval"), 5.2);
    EXPECT_EQ(owner->value, -1);
    x->initialized = 0;
    object_attr_setfloat(x, sym("parameter_arvoval"), 9);
    EXPECT_EQ(owner->value, -1);
    // A narrower range brings a registered owner's value inside it.
    x->initialized = 1;
    set_text(x, "parameter_mmax", "3");
    EXPECT_EQ(owner->value, 3);
}

TEST_F(ParamValues, RampsMoveLinearlyAndAZeroDurationJumps)
{
    t_param_rampstate ramp{};
    param_utils_set_rampstate(&ramp, 0, 10, 1000, 100);
    double value = 0;
    param_utils_update_value_from_rampstate(&value, &ramp, 1050);
    EXPECT_DOUBLE_EQ(value, 5);
    param_utils_update_value_from_rampstate(&value, &ramp, 1200);
    EXPECT_DOUBLE_EQ(value, 10);
    EXPECT_EQ(ramp.increment, 0);
    param_utils_update_value_from_rampstate(&value, &ramp, 1300);
    EXPECT_DOUBLE_EQ(value, 10);

    param_utils_set_rampstate(&ramp, 10, 4, 2000, 0);
    param_utils_update_value_from_rampstate(&value, &ramp, 2000);
    EXPECT_DOUBLE_EQ(value, 4);
    param_utils_update_value_from_rampstate(&value, &ramp, 2010);
    EXPECT_DOUBLE_EQ(value, 4);

    param_utils_set_rampstate(&ramp, 3, 3, 0, 50);
    EXPECT_EQ(ramp.increment, 0);
}

}  // namespace
}  // namespace kiv::test
