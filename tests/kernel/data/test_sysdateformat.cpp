// Date texts: reading "y-m-d h:m:s" and formatting for display, with the time zone and the
// locale pinned (UTC, en_US) before the first date is formatted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

#include "kiv/kernel.h"
#include "kiv/charset.h"
#include "kiv/strutil.h"

namespace {

// gtest runs SetUp before the first test and owns the registered object. The settings stay in
// place for the whole process, so other tests in the same program see them too.
class PinnedZoneAndLocale : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        setenv("LANG", "en_US.UTF-8", 1);
        // LC_ALL and the LC_ variables of single categories take precedence over LANG, so values
        // inherited from the shell would defeat the pinned locale.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        unsetenv("LC_TIME");
        tzset();
    }
};

::testing::Environment* const pinned = ::testing::AddGlobalTestEnvironment(new PinnedZoneAndLocale);

// The record of a day relative to today (UTC) at the given time.
t_datetime day_from_today(int days, int hour, int minute)
{
    // Whole days can be added as 86400 seconds because the result is read as UTC, which has no
    // summer time. The cast keeps the product out of int arithmetic.
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    gmtime_r(&when, &tm);
    // tm counts years from 1900 and months from 0, the record from year 0 and month 1. The 30
    // seconds and 250 milliseconds must not show up in the short time.
    return t_datetime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, hour, minute, 30, 250};
}

// The size must not exceed the 128 bytes of the buffer. The '#' filling holds no zero byte that
// could pass for the terminator.
std::string formatted(const t_datetime& dt, long dateflags, long size = 128)
{
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    sysdateformat_formatdatetime(&dt, dateflags, 0, buffer, size);
    return buffer;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The short time: "h:mm", a space (plain or narrow no-break), "AM" or "PM".
const std::string kSpace = "( |\xE2\x80\xAF|\xC2\xA0)";

TEST(SysDateFormat, ReadsSixNumbersAndZeroesTheRest)
{
    // A reading that stops early keeps the fields before that point and zeroes the others.
    // 2147483648 is one more than an int holds and is refused; -2147483648 just fits.
    const struct {
        const char* text;
        t_datetime expected;
    } cases[] = {
        {"2024-03-05 14:07:09", {2024, 3, 5, 14, 7, 9, 0}},
        {"2024-03", {2024, 3, 0, 0, 0, 0, 0}},
        {"nonsense", {0, 0, 0, 0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0, 0, 0, 0}},
        // A field beyond the int range ends the reading there.
        {"2024-99999999999-05 01:02:03", {2024, 0, 0, 0, 0, 0, 0}},
        {"2024-03-05 14:07:2147483648", {2024, 3, 5, 14, 7, 0, 0}},
        {"2024-03-05  14:07:-2147483648", {2024, 3, 5, 14, 7, -2147483647 - 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Each field starts at a nonzero value, so one that is left untouched fails the
        // comparison.
        t_datetime dt{1, 2, 3, 4, 5, 6, 7};
        sysdateformat_strftimetodatetime(c.text, &dt);
        EXPECT_EQ(dt.year, c.expected.year);
        EXPECT_EQ(dt.month, c.expected.month);
        EXPECT_EQ(dt.day, c.expected.day);
        EXPECT_EQ(dt.hour, c.expected.hour);
        EXPECT_EQ(dt.minute, c.expected.minute);
        EXPECT_EQ(dt.second, c.expected.second);
        EXPECT_EQ(dt.millisecond, 0);
    }
}

TEST(SysDateFormat, RelativeDaysGetAWordAndTheShortTime)
{
    const struct {
        int days;
        int hour;
        int minute;
        std::string pattern;
    } cases[] = {
        {0, 14, 7, "Today 2:07" + kSpace + "PM"},
        {-1, 9, 5, "Yesterday 9:05" + kSpace + "AM"},
        {-1, 0, 0, "Yesterday 12:00" + kSpace + "AM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The pattern has to match the whole text, so seconds or a trailing date would fail. 14:07
        // reads as 2:07 PM, and midnight as 12:00 AM.
        EXPECT_THAT(formatted(day_from_today(c.days, c.hour, c.minute), SYSDATEFORMAT_RELATIVE),
                    ::testing::MatchesRegex(c.pattern));
    }
}

TEST(SysDateFormat, OtherDaysAndNonRelativeGetTheMediumDate)
{
    for (int days : {7, -2, -30, 0, -1}) {
        SCOPED_TRACE(days);
        const t_datetime dt = day_from_today(days, 16, 45);
        const std::string expected = std::string(kMonths[dt.month - 1]) + " " + std::to_string(dt.day) + ", " +
                                     std::to_string(dt.year) + ", 4:45" + kSpace + "PM";
        // Today and yesterday get the date only without the relative flag; the other days get it
        // although the flag is set.
        const long flags = (days == 0 || days == -1) ? 0 : SYSDATEFORMAT_RELATIVE;
        EXPECT_THAT(formatted(dt, flags), ::testing::MatchesRegex(expected));
    }
}

TEST(SysDateFormat, OutputIsBoundedAndCutAtACharacterBoundary)
{
    const t_datetime dt = day_from_today(0, 14, 7);
    const std::string full = formatted(dt, SYSDATEFORMAT_RELATIVE);
    // Goes from room for the terminator alone to room for the full text: 13 bytes of text end the
    // loop at size 14.
    for (long size = 1; size <= static_cast<long>(full.size()) + 1; ++size) {
        SCOPED_TRACE(size);
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        sysdateformat_formatdatetime(&dt, SYSDATEFORMAT_RELATIVE, 0, buffer, size);
        const std::string cut(buffer);
        EXPECT_LT(static_cast<long>(cut.size()), size);
        EXPECT_EQ(full.compare(0, cut.size(), cut), 0);
        // The space before "PM" may take two or three bytes, and a cut inside it would leave
        // invalid UTF-8.
        EXPECT_EQ(charset_isvalidutf8(cut.c_str(), -1, nullptr), 1);
        // The byte right behind the stated size must still hold the filling.
        EXPECT_EQ(buffer[size], '#');
    }
    sysdateformat_formatdatetime(nullptr, 0, 0, nullptr, 10);  // nothing to write into
    char one[2] = {'#', '#'};
    // Without a date, a usable buffer still gets an empty text.
    sysdateformat_formatdatetime(nullptr, 0, 0, one, 2);
    EXPECT_EQ(one[0], 0);
}

TEST(SysDateFormat, FirstWeekdayOfTheLocale)
{
    EXPECT_EQ(sysdateformat_getfirstweekday(), 1);  // en_US weeks start on Sunday
}

}  // namespace
