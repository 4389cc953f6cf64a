// Time values read from atoms and written back: note values, clock times, bars.beats.units,
// numbers with units, lists, the storage modes, malformed input and comparison.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/itmtime.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "time_fixture.h"

namespace {

// Atoms from text: whole numbers are longs, numbers with a point floats, the rest symbols.
std::vector<atom> atoms_of(std::initializer_list<const char*> words)
{
    std::vector<atom> out;
    for (const char* w : words) {
        atom a{};
        char* end = nullptr;
        // A word counts as a number only if it is consumed to its end. So "4n", "1:30" and
        // "2.1.240" stop partway in both conversions and become symbols, while "1e300" fails here
        // and becomes a float below.
        const long long l = std::strtoll(w, &end, 10);
        if (*w && *end == 0) {
            atom_setlong(&a, l);
        } else {
            const double f = std::strtod(w, &end);
            // strtod also accepts words such as "inf" and "nan"; asking for a digit keeps those as
            // symbols.
            if (*w && *end == 0 && std::string(w).find_first_of("0123456789") != std::string::npos)
                atom_setfloat(&a, f);
            else
                atom_setsym(&a, gensym(w));
        }
        out.push_back(a);
    }
    return out;
}

// Results of one itm_parse call. The odd starting values make an output that was left unwritten
// fail the comparisons.
struct Parsed {
    t_kiv_err result = -99;
    double ticks = -99;
    double ms = -99;
    symbol* unit = nullptr;
    t_itm_bbu bbu{-99, -99, -99};
    char from_bbu = -1;
};

class Notation : public kiv::test::TimebaseFixture {
protected:
    // The unit is both input and output: it goes in as "caller", so a refused parse can be checked
    // for leaving it alone.
    Parsed parse(std::vector<atom> av, t_atom_long flags = 0, symbol* unit = gensym("caller"))
    {
        Parsed p;
        p.unit = unit;
        p.result = itm_parse(x, static_cast<long>(av.size()), av.data(), flags, &p.ticks, &p.ms, &p.unit, &p.bbu,
                             &p.from_bbu);
        return p;
    }
};

// One input and its expected result. The length is expected in either ticks or ms, and the other
// stays 0.
struct Case {
    std::initializer_list<const char*> words;
    t_atom_long flags;
    double ticks, ms;
    const char* unit;
};

TEST_F(Notation, AtomsGiveTicksOrMillisecondsAndTheirUnit)
{
    // In the cases below, fixed only leaves the length in ms with ticks at 0, and ticks only does
    // the reverse and reports the unit as "ticks".
    constexpr t_atom_long kFixed = ITM_TIME_FIXEDONLY;
    constexpr t_atom_long kTicks = ITM_TIME_TICKSONLY;
    // At 120 beats a minute and 480 ticks a beat, a beat lasts 500 ms. Text "1:30" is hours and
    // minutes, 5,400,000 ms, but the list 1 30 is minutes and seconds, 90,000 ms. "2.1.240" as a
    // position counts from 1, giving 1920 + 240 = 2160; as a length it is 3840 + 480 + 240 = 4560.
    // The number 500 with "notevalues" goes up to 640 although 480 is nearer, and 0 hz gives 0
    // instead of dividing by zero.
    const Case cases[] = {
        {{"4n"}, 0, 480, 0, "notevalues"},
        {{"4nd"}, 0, 720, 0, "notevalues"},
        {{"64nt"}, 0, 0, 0, "notevalues"},
        {{"1:30"}, 0, 0, 5400000, "hh:mm:ss"},
        {{"0:1:30.500"}, 0, 0, 90500, "hh:mm:ss"},
        {{"2.1.240"}, ITM_TIME_POSITION, 2160, 0, "bbu"},
        {{"2.1.240"}, 0, 4560, 0, "bbu"},
        {{"500", "hz"}, 0, 0, 2, "hz"},
        {{"0", "hz"}, 0, 0, 0, "hz"},
        {{"1000", "ticks"}, kFixed, 0, 1000.0 / 480 * 500, "ms"},
        {{"500", "notevalues"}, 0, 640, 0, "notevalues"},
        {{"480", "notevalues"}, 0, 480, 0, "notevalues"},
        {{"3000", "notevalues"}, 0, 0, 0, "notevalues"},
        {{"1", "30"}, kFixed, 0, 90000, "hh:mm:ss"},
        {{"1", "2", "3", "4"}, kFixed, 0, 3723004, "hh:mm:ss"},
        {{"-5", "ms"}, ITM_TIME_POSITIVE, 0, 0, "ms"},
        {{"-5", "ticks"}, ITM_TIME_POSITIVE, 0, 0, "ticks"},
        {{"250"}, 0, 0, 250, "ms"},
        {{"250"}, kTicks, 250, 0, "ticks"},
        {{"500", "ms"}, kTicks, 480, 0, "ticks"},
        {{"44100", "samples"}, 0, 0, 1000, "samples"},
        {{"4n", "ms"}, 0, 0, 500, "ms"},
        {{"1:0"}, kTicks, 3600000 * 0.96, 0, "ticks"},
        {{"4n"}, kFixed, 0, 500, "ms"},
        {{"1", "0", "ms"}, 0, 0, 60000, "ms"},
        {{"1", "0", "ms"}, kTicks, 60000 * (120 / 60000.0) * 480, 0, "ticks"},
        {{"1", "2", "3", "ticks"}, kFixed, 0, 3723000, "hh:mm:ss"},
        // A notation followed by a unit keeps its length: clock times are milliseconds,
        // note values and bars.beats.units ticks.
        {{"1:30", "ms"}, 0, 0, 5400000, "ms"},
        {{"1:30", "ticks"}, 0, 5400000 * (120 / 60000.0) * 480, 0, "ticks"},
        {{"1:30", "ms"}, kTicks, 5400000 * (120 / 60000.0) * 480, 0, "ticks"},
        {{"1:30", "ms"}, kFixed, 0, 5400000, "ms"},
        {{"4n", "hh:mm:ss"}, 0, 0, 500, "hh:mm:ss"},
        {{"4n", "hh:mm:ss"}, kTicks, 480, 0, "ticks"},
        // With fixed only every notation is kept as milliseconds under "ms".
        {{"4n", "ms"}, kFixed, 0, 500, "ms"},
        {{"4n", "ticks"}, kFixed, 0, 500, "ms"},
        {{"4n", "notevalues"}, kFixed, 0, 500, "ms"},
        {{"2.1.0", "bbu"}, kFixed, 0, 4500, "ms"},
        {{"4000", "bbu"}, kFixed, 0, 4000.0 / 480 * 500, "ms"},
        {{"500", "notevalues"}, kFixed, 0, 640.0 / 480 * 500, "ms"},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const char* w : c.words)
            text += std::string(w) + " ";
        SCOPED_TRACE(text + "flags " + std::to_string(c.flags));
        const Parsed p = parse(atoms_of(c.words), c.flags);
        EXPECT_EQ(p.result, 0);
        // A small tolerance, because tempo conversions go through fractions such as 120 / 60000
        // that doubles cannot hold exactly.
        EXPECT_NEAR(p.ticks, c.ticks, 1e-9);
        EXPECT_NEAR(p.ms, c.ms, 1e-9);
        EXPECT_STREQ(p.unit->name, c.unit);
    }
}

TEST_F(Notation, NoteValuesFollowTheResolution)
{
    itm_setresolution(960);
    // A quarter note is one beat, so the same atom doubles from 480 ticks when the resolution
    // does.
    EXPECT_DOUBLE_EQ(parse(atoms_of({"4n"})).ticks, 960);
    // A number with "notevalues" uses the table as it stands.
    EXPECT_DOUBLE_EQ(parse(atoms_of({"480", "notevalues"})).ticks, 480);
}

TEST_F(Notation, BarsBeatsAndUnitsAreKeptWithTheTicks)
{
    struct BbuCase {
        std::initializer_list<const char*> words;
        t_atom_long flags;
        t_itm_bbu bbu;
        double ticks;
        const char* unit;
    };
    // A bare list is read as bars, beats and units here, where fixed only would make it a clock
    // time. Two numbers are beats and units, so 2 100 is 960 + 100 = 1060, and a fourth number is
    // ignored. 4000 ticks is two bars and 160 units: 3.1.160 as a position, 2.0.160 as a length.
    // In 2.5 1 the fraction of the beat is dropped, giving 961.
    const BbuCase cases[] = {
        {{"4", "4", "120"}, 0, {4, 4, 120}, 4 * 1920 + 4 * 480 + 120, "bars.beats.units"},
        {{"2", "100"}, 0, {0, 2, 100}, 1060, "bars.beats.units"},
        {{"3", "1", "160", "9"}, ITM_TIME_POSITION, {3, 1, 160}, 4000, "bars.beats.units"},
        {{"2.1.240"}, ITM_TIME_POSITION, {2, 1, 240}, 2160, "bbu"},
        {{"4000", "bbu"}, ITM_TIME_POSITION, {3, 1, 160}, 4000, "bbu"},
        {{"4000", "bars.beats.units"}, 0, {2, 0, 160}, 4000, "bars.beats.units"},
        {{"4n", "bbu"}, 0, {0, 1, 0}, 480, "bbu"},
        {{"2.5", "1", "bbu"}, 0, {0, 2, 1}, 961, "bbu"},
        {{"1:30", "bbu"}, 0, {2700, 0, 0}, 5184000, "bbu"},  // 90 minutes at 120
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.words.begin());
        const Parsed p = parse(atoms_of(c.words), c.flags);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.from_bbu, 1);
        EXPECT_EQ(p.bbu.bars, c.bbu.bars);
        EXPECT_EQ(p.bbu.beats, c.bbu.beats);
        EXPECT_EQ(p.bbu.units, c.bbu.units);
        EXPECT_DOUBLE_EQ(p.ticks, c.ticks);
        EXPECT_STREQ(p.unit->name, c.unit);
    }
    // The flag is written as 0 for other notations too, not left at its starting -1.
    EXPECT_EQ(parse(atoms_of({"250", "ms"})).from_bbu, 0);
}

TEST_F(Notation, MalformedOrNonFiniteInputIsRefusedWithZeroesAndTheCallersUnit)
{
    // Puts a non-finite or huge float in the first atom, since atoms_of() would turn words like
    // "nan" into symbols. It works on a copy and needs at least one atom.
    auto with_float = [](std::vector<atom> av, double f) {
        atom_setfloat(&av[0], f);
        return av;
    };
    const std::vector<std::vector<atom>> bad = {
        {},
        atoms_of({"abc"}),
        atoms_of({"1", "abc", "3"}),
        atoms_of({"1", "2", "x", "ms"}),
        with_float(atoms_of({"0"}), NAN),
        with_float(atoms_of({"0", "ms"}), INFINITY),
        with_float(atoms_of({"0", "4", "bbu"}), -INFINITY),
        with_float(atoms_of({"0", "ticks"}), DBL_MAX),  // beyond any count of ms
    };
    symbol* caller = gensym("caller");
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        // Fixed only forces the last case through the conversion to ms, where DBL_MAX * 500 / 480
        // overflows. Kept as ticks, the value would still be finite.
        const Parsed p = parse(bad[i], ITM_TIME_FIXEDONLY);
        EXPECT_EQ(p.result, -1);
        EXPECT_EQ(p.ticks, 0);
        EXPECT_EQ(p.ms, 0);
        EXPECT_EQ(p.unit, caller);
        EXPECT_EQ(p.from_bbu, 0);
    }
}

TEST_F(Notation, HugeFieldsSaturateInsteadOfOverflowing)
{
    // These fields exceed a 64-bit integer, as text or as floats. Unlike the malformed input above
    // they are accepted, and the result has to stay finite.
    for (auto words : {atoms_of({"99999999999999999999999:99999999999999999999"}),
                       atoms_of({"-99999999999999999999.99999999999999999999.1"}),
                       atoms_of({"99999999999999999999.1", "bbu"}), atoms_of({"1e300", "-1e300", "5"}),
                       atoms_of({"1e300", "2", "3", "samples"})}) {
        // Positions count bars and beats from 1 and lengths from 0, so the two modes put the
        // extreme values through different arithmetic.
        for (t_atom_long flags : {t_atom_long{0}, t_atom_long{ITM_TIME_POSITION}}) {
            const Parsed p = parse(words, flags);
            EXPECT_EQ(p.result, 0);
            EXPECT_TRUE(std::isfinite(p.ticks) && std::isfinite(p.ms));
        }
    }
}

// A value given as both ms and ticks, and the atoms expected for it. The unit decides which of the
// two is written.
struct FormatCase {
    const char* unit;
    t_atom_long flags;
    double ms, ticks;
    std::vector<std::string> expect;  // "l:N" long, "f:X" float, "s:NAME" symbol
};

// Puts the atom's type into the text, so a long 250 and a float 250 do not compare equal. Floats
// are printed to six significant digits.
std::string describe(const atom& a)
{
    switch (atom_gettype(&a)) {
    case atomtype_long:
        return "l:" + std::to_string(atom_getlong(&a));
    case atomtype_float: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "f:%g", atom_getfloat(&a));
        return buf;
    }
    case atomtype_symbol:
        return std::string("s:") + atom_getsym(&a)->name;
    // An atom with no type set, which is what an unknown unit gets in place of a value.
    default:
        return "none";
    }
}

TEST_F(Notation, FormattingWritesTheValueInItsUnit)
{
    // 90,500 ms splits into 0 h, 1 min, 30 s and 500 ms. A period of 4 ms is 1000 / 4 = 250 hz,
    // while 1e-310 ms would give infinity and is written as 0. Tick 4000.5 loses its half, leaving
    // 160 units. ITM_TIME_NOUNIT drops the trailing unit symbol.
    const FormatCase cases[] = {
        {"hh:mm:ss", 0, 90500, 0, {"l:0", "l:1", "l:30", "l:500", "s:hh:mm:ss"}},
        {"hh:mm:ss", ITM_TIME_NOUNIT, 90500, 0, {"l:0", "l:1", "l:30", "l:500"}},
        {"notevalues", 0, 0, 640, {"s:2nt", "s:notevalues"}},
        {"notevalues", ITM_TIME_NOUNIT, 0, 5000, {"f:0"}},
        {"bbu", ITM_TIME_POSITION, 0, 4000.5, {"l:3", "l:1", "l:160", "s:bbu"}},
        {"bars.beats.units", 0, 0, 4000, {"l:2", "l:0", "l:160", "s:bars.beats.units"}},
        {"ms", 0, 12.5, 0, {"f:12.5", "s:ms"}},
        {"ticks", 0, 0, 7.5, {"f:7.5", "s:ticks"}},
        {"hz", 0, 4, 0, {"f:250", "s:hz"}},
        {"hz", 0, 0, 0, {"f:0", "s:hz"}},
        {"hz", 0, 1e-310, 0, {"f:0", "s:hz"}},  // no finite frequency
        {"samples", 0, 1000, 0, {"f:44100", "s:samples"}},
        {"furlongs", 0, 1, 1, {"none", "s:furlongs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        long count = 0;
        // A null array with a count of 0 asks itm_format to allocate the atoms, which the caller
        // then frees.
        atom* av = nullptr;
        ASSERT_EQ(itm_format(x, c.flags, gensym(c.unit), &count, &av, c.ms, c.ticks), 0);
        std::vector<std::string> got;
        for (long i = 0; i < count; ++i)
            got.push_back(describe(av[i]));
        EXPECT_EQ(got, c.expect);
        sysmem_freeptr(av);
    }
    long count = 0;
    // Without a place to store the array pointer the call fails.
    EXPECT_EQ(itm_format(x, 0, gensym("ms"), &count, nullptr, 1, 1), -1);
    // Caller storage that is too small is refused and left alone.
    atom one[1] = {};
    atom* mine = one;
    // Says there is room for one atom, but "ms" needs two, the value and its unit.
    count = 1;
    EXPECT_EQ(itm_format(x, 0, gensym("ms"), &count, &mine, 1, 1), -1);
    EXPECT_EQ(count, 1);
}

TEST_F(Notation, FixedUnitsAreTheMillisecondOnes)
{
    // A fixed unit keeps its length in ms when the tempo changes. Unknown names and a null unit
    // count as not fixed.
    for (const char* u : {"ms", "hz", "hh:mm:ss", "samples"})
        EXPECT_TRUE(itm_isunitfixed(gensym(u))) << u;
    for (const char* u : {"ticks", "bbu", "bars.beats.units", "notevalues", "other"})
        EXPECT_FALSE(itm_isunitfixed(gensym(u))) << u;
    EXPECT_FALSE(itm_isunitfixed(nullptr));
}

TEST_F(Notation, ComparisonConvertsBetweenFixedAndTempoRelativeUnits)
{
    // Each value carries ticks, ms and a unit, in that order; the result is the sign of a against
    // b.
    struct CompareCase {
        t_itm_timevalue a, b;
        long result;
    };
    symbol* ms = gensym("ms");
    symbol* ticks = gensym("ticks");
    symbol* nv = gensym("notevalues");
    symbol* hz = gensym("hz");
    // The unit picks the field that counts: {1, 7} and {2, 7} are equal under ms but differ under
    // ticks. An hz value is compared by its ms and not as a frequency, so 10 under hz is shorter
    // than 20 ms. When the kinds differ the tempo converts, so 480 ticks is 500 ms and exceeds
    // 499.
    const CompareCase cases[] = {
        {{0, 500, ms}, {480, 0, ticks}, 0},    // at 120, 480 ticks last 500 ms
        {{0, 501, ms}, {480, 0, ticks}, 1},    {{480, 0, nv}, {0, 499, ms}, 1},
        {{480, 0, nv}, {481, 0, ticks}, -1},   {{1, 7, ms}, {2, 7, ms}, 0},
        {{1, 7, ticks}, {2, 7, ticks}, -1},    {{0, 10, hz}, {0, 20, ms}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(itm_compare_times(x, &c.a, &c.b), c.result) << c.a.unit->name << " " << c.b.unit->name;
}

}  // namespace
