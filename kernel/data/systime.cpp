// System time on top of the toolkit's clock and calendar (juce::Time).
#include "kiv/systime.h"

#include <algorithm>
#include <cstdint>

#include <juce_core/juce_core.h>

namespace {

// Seconds from 1904-01-01 to 1970-01-01, both 00:00 UTC.
constexpr int64_t kSeconds1904To1970 = 2082844800;

int64_t floor_div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t floor_mod(int64_t a, int64_t b)
{
    return a - floor_div(a, b) * b;
}

// Local calendar fields of a toolkit time. The toolkit reads local fields from the
// whole second truncated toward zero and gives negative seconds and milliseconds
// before 1970, so the fields are taken from the whole second at or before the
// instant and the remainders are computed here.
void fields_from_millis(int64_t millis, t_datetime* dt)
{
    const int64_t whole_seconds = floor_div(millis, 1000);
    const juce::Time t(whole_seconds * 1000);
    dt->year = t.getYear();
    dt->month = t.getMonth() + 1;
    dt->day = t.getDayOfMonth();
    dt->hour = t.getHours();
    dt->minute = t.getMinutes();
    dt->second = (t_int32)floor_mod(whole_seconds, 60);
    dt->millisecond = (t_int32)floor_mod(millis, 1000);
}

// The furthest milliseconds since 1970 whose seconds since 1904 are still counted.
constexpr int64_t kLatestMillis = (INT64_MAX / 1000 - kSeconds1904To1970) * 1000;
constexpr int64_t kEarliestMillis = INT64_MIN / 1000 * 1000;

// Toolkit time of local calendar fields; the C library normalises out-of-range fields.
// Fields that reach within two years of the range of 64-bit milliseconds give its end,
// before anything is converted.
int64_t millis_from_fields(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    constexpr int64_t kMeanYear = 31556952;
    constexpr int64_t kMostSeconds = INT64_MAX / 1000 - 2 * kMeanYear;
    const int64_t whole_year = int64_t(year) + floor_div(int64_t(month) - 1, 12);
    const int64_t rough = (whole_year - 1970) * kMeanYear + int64_t(day) * 86400 + int64_t(hour) * 3600 +
                          int64_t(minute) * 60 + int64_t(second) + int64_t(millisecond) / 1000;
    if (rough > kMostSeconds)
        return kLatestMillis;
    if (rough < -kMostSeconds)
        return kEarliestMillis;
    return juce::Time(year, month - 1, day, hour, minute, second, millisecond, true).toMilliseconds();
}

// Local offset d: local reading minus universal reading of 2011-12-31 00:00:00 (day 0 of
// January 2012), in whole seconds. The negative of the zone's offset from UTC in winter.
int64_t local_offset_seconds()
{
    const int64_t as_local = juce::Time(2012, 0, 0, 0, 0, 0, 0, true).toMilliseconds();
    const int64_t as_utc = juce::Time(2012, 0, 0, 0, 0, 0, 0, false).toMilliseconds();
    return (as_local - as_utc) / 1000;
}

} // namespace

t_uint32 systime_ms(void)
{
    return juce::Time::getMillisecondCounter();
}

t_uint32 systime_ticks(void)
{
    return (t_uint32)((uint64_t)systime_ms() * 6 / 100);
}

int64_t systime_datetime_milliseconds(void)
{
    return juce::Time::currentTimeMillis();
}

void systime_datetime(t_datetime* dt)
{
    if (dt)
        fields_from_millis(juce::Time::currentTimeMillis(), dt);
}

int64_t systime_datetime_to_jucetime(const t_datetime* dt)
{
    if (!dt)
        return 0;
    return millis_from_fields(dt->year, dt->month, dt->day, dt->hour, dt->minute, dt->second, dt->millisecond);
}

int64_t systime_seconds(void)
{
    return juce::Time::currentTimeMillis() / 1000 + kSeconds1904To1970;
}

int64_t systime_seconds_local(void)
{
    return systime_seconds_to_localseconds(systime_seconds());
}

int64_t systime_seconds_to_localseconds(int64_t seconds)
{
    return seconds - local_offset_seconds();
}

int64_t systime_localseconds_to_seconds(int64_t local_seconds)
{
    return local_seconds + local_offset_seconds();
}

void systime_secondstodate(int64_t seconds, t_datetime* dt)
{
    // Seconds whose milliseconds since 1970 do not fit are taken as the nearest that do
    // (some 292 million years either way).
    constexpr int64_t kMost = INT64_MAX / 1000;
    constexpr int64_t kLeast = INT64_MIN / 1000 + kSeconds1904To1970;
    if (dt)
        fields_from_millis((std::clamp(seconds, kLeast, kMost) - kSeconds1904To1970) * 1000, dt);
}

int64_t systime_datetoseconds(const t_datetime* dt)
{
    if (!dt)
        return 0;
    return systime_datetime_to_jucetime(dt) / 1000 + kSeconds1904To1970;
}

int64_t systime_jucetime_floor_days(int64_t millis)
{
    t_datetime dt;
    fields_from_millis(millis, &dt);
    return millis_from_fields(dt.year, dt.month, dt.day, 0, 0, 0, 0);
}
