/*
 * Checks the conversions between three forms of time: seconds counted from 1904, milliseconds
 * counted from 1970, and calendar fields in local time. The fixture saves the TZ variable, each of
 * its tests selects a zone before the first conversion, and the old zone returns afterwards. Fixed
 * instants come from tables and are mostly compared exactly, while readings of the running clock
 * are bracketed between two readings of another clock. The later tests cover days of 23 and 25
 * hours, times before 1970 and the ends of the 64-bit range.
 */
#include "kiv/systime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

namespace {

// 66 years of 365 days plus 17 leap days are 24107 days, times 86400 seconds.
constexpr int64_t kSeconds1904To1970 = 2082844800;

// Sets TZ for one test and restores the previous zone afterwards.
class SystimeTz : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string, because a later setenv may invalidate the pointer getenv returned.
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    // gtest calls this after a failed assertion too, so a zone does not leak into the next test.
    void TearDown() override
    {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Changing TZ alone is not enough: tzset makes the C library take over the new zone.
    static void use_zone(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    // Empty when TZ was not set, which TearDown restores by removing the variable instead of
    // setting it to an empty text.
    std::optional<std::string> saved_;
};

t_datetime make_dt(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return t_datetime{y, mo, d, h, mi, s, ms};
}

// Compares field by field, so a failure names the one that differs.
void expect_fields(const t_datetime& got, const t_datetime& want)
{
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_EQ(got.minute, want.minute);
    EXPECT_EQ(got.second, want.second);
    EXPECT_EQ(got.millisecond, want.millisecond);
}

// The seconds count from 1904 in UTC; the fields are what a clock in the zone shows at that
// instant.
struct InstantCase {
    const char* zone;
    int64_t seconds;
    t_datetime local;
};

// Local fields from the system's zone database (checked independently).
const InstantCase kInstants[] = {
    {"Europe/Berlin", 2082844800, {1970, 1, 1, 1, 0, 0, 0}},
    {"Europe/Berlin", 2082844799, {1970, 1, 1, 0, 59, 59, 0}},
    {"Europe/Berlin", 0, {1904, 1, 1, 1, 0, 0, 0}},
    {"Europe/Berlin", 3788166896, {2024, 1, 15, 13, 34, 56, 0}},
    {"Europe/Berlin", 3803891696, {2024, 7, 15, 14, 34, 56, 0}},
    {"Europe/Berlin", 4305067022, {2040, 6, 2, 5, 57, 2, 0}},
    {"America/New_York", 2082844800, {1969, 12, 31, 19, 0, 0, 0}},
    {"America/New_York", 3803891696, {2024, 7, 15, 8, 34, 56, 0}},
    {"UTC", 2082844800, {1970, 1, 1, 0, 0, 0, 0}},
};

TEST_F(SystimeTz, SecondsToDateAndBack)
{
    // Both directions are checked, which needs instants outside the hour that repeats when summer
    // time ends. The one in 2040 lies above 2^32 seconds and would be cut by a 32-bit count.
    for (const InstantCase& c : kInstants) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        use_zone(c.zone);
        t_datetime dt{};
        systime_secondstodate(c.seconds, &dt);
        expect_fields(dt, c.local);
        EXPECT_EQ(systime_datetoseconds(&dt), c.seconds);
    }
}

struct FieldsCase {
    t_datetime fields;
    int64_t millis;
};

TEST_F(SystimeTz, FieldsToToolkitTimeKeepMillisecondsAndNormalise)
{
    use_zone("Europe/Berlin");
    // The milliseconds count from 1970 in UTC, so 01:00 in Berlin on the first day is 0. Fields
    // out of range carry over: month 13 of 2024 is January 2025.
    const FieldsCase cases[] = {
        {make_dt(2024, 7, 15, 14, 34, 56, 789), 1721046896789},
        {make_dt(1970, 1, 1, 1, 0, 0, 0), 0},
        // Day 0 is the last day of the previous month.
        {make_dt(2012, 1, 0, 0, 0, 0, 0), 1325286000000},
        {make_dt(2011, 12, 31, 0, 0, 0, 0), 1325286000000},
        {make_dt(2024, 13, 1, 0, 0, 0, 0), 1735686000000},
    };
    for (const FieldsCase& c : cases) {
        SCOPED_TRACE(c.millis);
        EXPECT_EQ(systime_datetime_to_jucetime(&c.fields), c.millis);
    }
}

// These two functions shift by the standard offset even in July. Berlin's July instant moves by
// 3600 seconds, while systime_secondstodate applies the 7200 of summer time, so the results must
// not be mixed.
TEST_F(SystimeTz, LocalOffsetIsTheWinterOffsetAllYear)
{
    struct OffsetCase {
        const char* zone;
        int64_t shift;
    };
    const OffsetCase cases[] = {
        {"Europe/Berlin", 3600},
        {"America/New_York", -18000},
        {"Asia/Kolkata", 19800},
        {"UTC", 0},
    };
    const int64_t january = 3788166896;
    const int64_t july = 3803891696;
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.zone);
        use_zone(c.zone);
        for (int64_t s : {january, july}) {
            EXPECT_EQ(systime_seconds_to_localseconds(s), s + c.shift);
            EXPECT_EQ(systime_localseconds_to_seconds(s + c.shift), s);
        }
    }
}

TEST_F(SystimeTz, CurrentTimeAgreesWithTheCLibrary)
{
    use_zone("Europe/Berlin");
    // time() may read a coarser clock than the toolkit: allow one second either way.
    const int64_t lo = (int64_t)std::time(nullptr) - 1;
    // The readings have to stay between lo and hi, which bracket them.
    const int64_t seconds = systime_seconds();
    const int64_t local = systime_seconds_local();
    const int64_t millis = systime_datetime_milliseconds();
    t_datetime now{};
    systime_datetime(&now);
    const int64_t hi = (int64_t)std::time(nullptr) + 1;

    EXPECT_GE(seconds, lo + kSeconds1904To1970);
    EXPECT_LE(seconds, hi + kSeconds1904To1970);
    // 3600 holds in whatever season the test runs, since the local seconds leave summer time out.
    EXPECT_GE(local, lo + kSeconds1904To1970 + 3600);
    EXPECT_LE(local, hi + kSeconds1904To1970 + 3600);
    // This count starts in 1970, so the 1904 difference is not added.
    EXPECT_GE(millis / 1000, lo);
    EXPECT_LE(millis / 1000, hi);
    const int64_t now_seconds = systime_datetoseconds(&now);
    EXPECT_GE(now_seconds, lo + kSeconds1904To1970);
    EXPECT_LE(now_seconds, hi + kSeconds1904To1970);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
}

TEST(Systime, TicksAreSixtiethsOfTheMillisecondCounter)
{
    const t_uint32 ms0 = systime_ms();
    const t_uint32 ticks0 = systime_ticks();
    const t_uint32 ms1 = systime_ms();
    // 60 ticks a second are 6 for 100 milliseconds: 1000 ms give 60. The product is formed in 64
    // bits because it would pass 32 bits after about eight days of milliseconds.
    EXPECT_GE(ticks0, (t_uint32)((uint64_t)ms0 * 6 / 100));
    EXPECT_LE(ticks0, (t_uint32)((uint64_t)ms1 * 6 / 100));

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const t_uint32 ticks1 = systime_ticks();
    const t_uint32 ms2 = systime_ms();
    // Unsigned differences stay right even if the counter wraps between the readings.
    EXPECT_GE(ms2 - ms0, 200u);
    // 200 ms are 12 ticks, and one is allowed for rounding. The upper bound of 120 ticks, two
    // seconds, leaves room for a late wake-up.
    EXPECT_GE(ticks1 - ticks0, 11u);
    EXPECT_LE(ticks1 - ticks0, 120u);
}

struct FloorCase {
    const char* what;
    int64_t millis;
    int64_t midnight;
};

TEST_F(SystimeTz, FloorDaysGivesLocalMidnightOfTheSameDay)
{
    use_zone("Europe/Berlin");
    // 15:30 is 15.5 hours after midnight on a normal day, but 14.5 hours (52200 s) when summer
    // time starts and 16.5 hours (59400 s) when it ends. Subtracting the clock time from the
    // instant would miss midnight on those two days.
    const FloorCase cases[] = {
        {"summer 15:30", 1721050200000, 1720994400000},
        {"day summer time starts, 15:30", 1711891800000, 1711839600000},
        {"day summer time ends, 15:30", 1730039400000, 1729980000000},
        {"midnight itself", 1720994400000, 1720994400000},
        {"1969-12-31 23:59:59.500", -3600500, -90000000},
    };
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(systime_jucetime_floor_days(c.millis), c.midnight);
    }
    // Fields built from the same day at 15:30 floor to the same value.
    const t_datetime afternoon = make_dt(2024, 7, 15, 15, 30, 0, 0);
    const t_datetime midnight = make_dt(2024, 7, 15, 0, 0, 0, 0);
    EXPECT_EQ(systime_jucetime_floor_days(systime_datetime_to_jucetime(&afternoon)),
              systime_datetime_to_jucetime(&midnight));
}

TEST_F(SystimeTz, FieldsBefore1970KeepSecondsAndMillisecondsInRange)
{
    use_zone("UTC");
    t_datetime dt{};
    // 1969-12-31 23:58:59 UTC
    systime_secondstodate(kSeconds1904To1970 - 61, &dt);
    expect_fields(dt, make_dt(1969, 12, 31, 23, 58, 59, 0));
    // 1969-12-31 23:59:59.250 UTC: floors to the earlier day
    EXPECT_EQ(systime_jucetime_floor_days(-750), -86400000);
}

// Seconds whose milliseconds overflow give the furthest instant that is still counted.
TEST_F(SystimeTz, SecondsBeyondTheMillisecondRangeGiveTheFurthestDate)
{
    use_zone("UTC");
    // The two limits use different origins: the upper one is the last count from 1904 whose
    // milliseconds fit 64 bits, the lower one the first whose milliseconds from 1970 do.
    const int64_t latest = INT64_MAX / 1000;
    const int64_t earliest = INT64_MIN / 1000 + kSeconds1904To1970;
    const struct {
        int64_t seconds;
        int64_t furthest;
        int year;
    } cases[] = {
        {INT64_MAX, latest, 292278928},
        {latest + 1, latest, 292278928},
        {INT64_MIN, earliest, -292275055},
        {earliest - 1, earliest, -292275055},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        t_datetime dt{}, furthest{};
        systime_secondstodate(c.seconds, &dt);
        systime_secondstodate(c.furthest, &furthest);
        expect_fields(dt, furthest);
        // The fixed year keeps the test from passing when both conversions give the same wrong
        // date.
        EXPECT_EQ(dt.year, c.year);
    }
}

} // namespace

namespace {

// Fields whose instant lies beyond the 64-bit millisecond range give its end instead of a
// wrapped or negative count.
TEST_F(SystimeTz, FieldsBeyondTheMillisecondRangeGiveTheFurthestSeconds)
{
    use_zone("UTC");
    const int64_t latest = INT64_MAX / 1000;
    const int64_t earliest = INT64_MIN / 1000 + kSeconds1904To1970;
    // The rows with the extreme value in all fields check that adding up months, days and times
    // does not overflow before the limit is applied.
    const struct {
        t_datetime fields;
        int64_t seconds;
    } cases[] = {
        {make_dt(INT32_MAX, 1, 1, 0, 0, 0, 0), latest},
        {make_dt(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), latest},
        {make_dt(INT32_MIN, 1, 1, 0, 0, 0, 0), earliest},
        {make_dt(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN), earliest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.year);
        EXPECT_EQ(systime_datetoseconds(&c.fields), c.seconds);
    }
    // A far year inside the range still converts exactly.
    t_datetime far = make_dt(100000000, 3, 1, 12, 0, 0, 0);
    t_datetime back{};
    systime_secondstodate(systime_datetoseconds(&far), &back);
    expect_fields(back, far);
}

} // namespace
