// Comparing doubles with a tolerance, and the built-in report of its cases.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include "kiv/post.h"
#include "kiv/strutil.h"

// Decides whether two doubles are equal within a tolerance, and checks that decision against a
// fixed table of cases. The comparison scales the tolerance by the larger magnitude, or by DBL_MIN
// when a value is zero or both are so small that their magnitudes sum to less than DBL_MIN. The
// runner posts the constants it uses, then a line for each case and the totals. Neither function
// keeps state between calls.
long fuzzy_floatcmp(double a, double b, double e)
{
    // A zero tolerance asks for exact equality: 0.0 and -0.0 still match, and NaN still differs
    // from itself.
    if (e == 0)
        return a == b ? 1 : 0;
    // This has to come before the subtraction: inf - inf is NaN, so two equal infinities would
    // otherwise compare as different.
    if (a == b)
        return 1;
    // A NaN input makes d NaN, and both tests below are then false, so the answer is 0 whatever
    // the tolerance.
    const double d = std::fabs(a - b);
    // With e = 5e-6, 1000000 and 1000001 differ by 1, under the limit of about 5, and match; 10000
    // and 10001 also differ by 1, but the limit is about 0.05. Values of opposite sign differ by
    // at least the larger magnitude, so they cannot match here unless e exceeds 1.
    if (a != 0 && b != 0 && !(std::fabs(a) + std::fabs(b) < DBL_MIN))
        return d < e * std::max(std::fabs(a), std::fabs(b)) ? 1 : 0;  // relative
    // Against zero, d is the other value itself, so a relative limit could not be met with e up to
    // 1. The fixed limit at e = 5e-6 is about 1.1e-313: the smallest subnormal equals zero, 1e-310
    // does not.
    return d < e * DBL_MIN ? 1 : 0;                                      // absolute
}

namespace {

// The tolerance of the cases that name none.
constexpr double kDefaultTolerance = 5e-6;

// A subnormal value tested against zero on both sides of the absolute limit: e = 0.01 gives about
// 2.2e-310 and accepts it, e = 1e-06 gives about 2.2e-314 and rejects it.
constexpr double kSmall = 4.940656e-312;

struct Case {
    double a;
    double b;
    bool equal;         // expected answer
    double tolerance;   // < 0: the default
};

struct Group {
    const char* heading;
    // The list only refers to its array. The arrays live as long as the groups they are braced
    // into, so a copy of a Group must not outlive the original.
    std::initializer_list<Case> cases;
};

}  // namespace

long fuzzy_floatcmp_runtests(void)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double raz = DBL_MAX;
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Negative because 0.0 is a real tolerance, which some cases use to ask for exact comparison.
    constexpr double none = -1;

    // Many pairs appear in both orders, since the answer must not depend on which argument comes
    // first.
    const Group groups[] = {
        {"\nBIG POS",
         {{1000000, 1000001, true, none},
          {1000001, 1000000, true, none},
          {10000, 10001, false, none},
          {10001, 10000, false, none},
          {1e20, 1.000001e20, true, none},
          {1e20, 1.0001e20, false, none}}},
        {"\nBIG NEG",
         {{-1000000, -1000001, true, none},
          {-1000001, -1000000, true, none},
          {-10000, -10001, false, none},
          {-10001, -10000, false, none}}},
        {"\nMID",
         {{1.0000001, 1.0000002, true, none},
          {1.0000002, 1.0000001, true, none},
          {1.0001, 1.0002, false, none},
          {1.0002, 1.0001, false, none},
          {0.3, 0.30000003, true, none}}},
        {"\nMID NEG",
         {{-1.0000001, -1.0000002, true, none},
          {-1.0000002, -1.0000001, true, none},
          {-1.0001, -1.0002, false, none},
          {-1.0002, -1.0001, false, none},
          {-0.3, -0.30000003, true, none}}},
        {"\nSMALL",
         {{1.000001e-09, 1.000002e-09, true, none},
          {1.000002e-09, 1.000001e-09, true, none},
          {1.002e-12, 1.001e-12, false, none},
          {1.001e-12, 1.002e-12, false, none},
          {1e-300, 1.000001e-300, true, none},
          {1e-300, 1.001e-300, false, none}}},
        {"\nSMALL NEG",
         {{-1.000001e-09, -1.000002e-09, true, none},
          {-1.000002e-09, -1.000001e-09, true, none},
          {-1.002e-12, -1.001e-12, false, none},
          {-1.001e-12, -1.002e-12, false, none}}},
        {"\nSMALL DIFFS",
         {{0.3, 0.1 + 0.2, true, none},
          {1.0, 1.000000001, true, none},
          {1e-10, 1.00000001e-10, true, none},
          {1e6, 1000000.001, true, none},
          {1.0, 1.00001, false, none},
          {0.001, 0.0010001, false, none}}},
        {"\nZERO",
         {{0.0, -0.0, true, none},
          {-0.0, 0.0, true, none},
          {0.0, 0.0, true, none},
          {1e-08, 0.0, false, none},
          {0.0, 1e-08, false, none},
          {-1e-08, 0.0, false, none},
          {0.0, 1e-310, false, none}}},
        {"\nEXTREME RAZ",
         {{raz, raz, true, none},
          {raz, -raz, false, none},
          {-raz, raz, false, none},
          {raz, raz / 2, false, none},
          {kSmall, 0.0, true, 0.01},
          {kSmall, 0.0, false, 1e-06},
          {tiny, 0.0, true, none},
          {tiny, -tiny, true, none},
          {DBL_MIN, -DBL_MIN, false, none}}},
        {"\nINFINITIES",
         {{inf, inf, true, none},
          {-inf, -inf, true, none},
          {inf, -inf, false, none},
          {-inf, inf, false, none},
          {inf, raz, false, none},
          {raz, inf, false, none}}},
        {"\nNaN",
         {{nan, nan, false, none},
          {nan, 0.0, false, none},
          {0.0, nan, false, none},
          {nan, inf, false, none},
          {nan, 1.0, false, 1.0},
          {nan, nan, false, 0.0}}},
        {"\nOPPOSITE",
         {{1.000000001, -1.0, false, none},
          {-1.0, 1.000000001, false, none},
          {1e-09, -1e-09, false, none},
          {1e300, -1e300, false, none},
          {0.5, -0.5, false, none},
          {1e-310, -1e-310, false, none}}},
        {"\nULP",
         {{1.0, std::nextafter(1.0, 2.0), true, none},
          {1.0, std::nextafter(1.0, 0.0), true, none},
          {DBL_MIN, std::nextafter(DBL_MIN, 1.0), true, none},
          {0.0, std::nextafter(0.0, 1.0), true, none},
          {1e10, std::nextafter(1e10, 2e10), true, none},
          {1.0, 1.0 + 1000 * DBL_EPSILON, true, none},
          {1.0, std::nextafter(1.0, 2.0), false, 0.0}}},
        {"\nUSER",
         {{1000, 1000.01, false, none},
          {1000.01, 1000, false, none},
          {0.1, 0.1000001, false, 0.0},
          {1.0, 1.0, true, 0.0},
          {1e-320, 0.0, true, 1.0},
          {1e-300, 0.0, false, 1.0},
          {3.14159, 3.14159265, true, 1e-06},
          {3.14159, 3.14159265, false, 1e-07}}},
    };

    object_post(nullptr, "\nVALS");
    object_post(nullptr, "float_min_value: %g", DBL_MIN);
    object_post(nullptr, "float_min: %g", tiny);
    object_post(nullptr, "float_raz: %g", raz);
    object_post(nullptr, "float_small: %g", kSmall);
    object_post(nullptr, "huge_val: %g", HUGE_VAL);

    int passed = 0;
    int failed = 0;
    char tolerance_text[48];
    for (const Group& group : groups) {
        object_post(nullptr, "%s", group.heading);
        for (const Case& c : group.cases) {
            const double e = c.tolerance < 0 ? kDefaultTolerance : c.tolerance;
            // The result is reduced to a bool first, so a case passes on zero against nonzero.
            const bool ok = (fuzzy_floatcmp(c.a, c.b, e) != 0) == c.equal;
            if (c.tolerance < 0)
                tolerance_text[0] = 0;
            else
                std::snprintf(tolerance_text, sizeof tolerance_text, " (e = %g)", c.tolerance);
            // %g prints six significant digits, so unequal inputs can look alike: 1.0000001 and
            // 1.0000002 both print as 1.
            object_post(nullptr, "%s: %g %s %g%s", ok ? "PASSED" : "FAILED", c.a, c.equal ? "==" : "!=", c.b,
                        tolerance_text);
            ++(ok ? passed : failed);
        }
    }
    object_post(nullptr, "\nPASSED: %d, FAILED: %d", passed, failed);
    // The result is 1 whatever the counts; failures show only in the posted lines.
    return 1;
}
