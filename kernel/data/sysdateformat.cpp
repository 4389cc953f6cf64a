// Date texts for display, in the current locale and the system time zone (ICU).
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include "kiv/strutil.h"

namespace {

struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
struct FormatCloser {
    void operator()(UDateFormat* f) const { udat_close(f); }
};
using Calendar = std::unique_ptr<UCalendar, CalendarCloser>;
using Formatter = std::unique_ptr<UDateFormat, FormatCloser>;

// A Gregorian calendar of the default time zone and locale, or null.
Calendar open_calendar()
{
    UErrorCode err = U_ZERO_ERROR;
    Calendar cal(ucal_open(nullptr, -1, nullptr, UCAL_GREGORIAN, &err));
    return U_SUCCESS(err) ? std::move(cal) : nullptr;
}

// The instant of the record's local date and time; false when it cannot be made.
bool instant_of(UCalendar* cal, const t_datetime& dt, UDate& when)
{
    UErrorCode err = U_ZERO_ERROR;
    ucal_clear(cal);
    ucal_setDateTime(cal, dt.year, dt.month - 1, dt.day, dt.hour, dt.minute, dt.second, &err);
    ucal_set(cal, UCAL_MILLISECOND, dt.millisecond);
    when = ucal_getMillis(cal, &err);
    return U_SUCCESS(err);
}

// Whole days from the record's day to today: 0 today, 1 yesterday, 2 for any other day.
int day_distance(UCalendar* cal, const t_datetime& dt)
{
    UErrorCode err = U_ZERO_ERROR;
    ucal_setMillis(cal, ucal_getNow(), &err);
    const int32_t year = ucal_get(cal, UCAL_YEAR, &err);
    const int32_t month = ucal_get(cal, UCAL_MONTH, &err);
    const int32_t day = ucal_get(cal, UCAL_DATE, &err);
    ucal_clear(cal);
    ucal_setDate(cal, year, month, day, &err);
    const UDate today = ucal_getMillis(cal, &err);
    ucal_clear(cal);
    ucal_setDate(cal, dt.year, dt.month - 1, dt.day, &err);
    const int32_t days = ucal_getFieldDifference(cal, today, UCAL_DATE, &err);
    if (U_FAILURE(err))
        return 2;
    return days == 0 || days == 1 ? days : 2;
}

// The UTF-8 text of the instant in the given styles, or empty.
std::string format_instant(UDate when, UDateFormatStyle time_style, UDateFormatStyle date_style)
{
    UErrorCode err = U_ZERO_ERROR;
    Formatter fmt(udat_open(time_style, date_style, nullptr, nullptr, -1, nullptr, -1, &err));
    if (U_FAILURE(err))
        return {};
    UChar units[256];
    const int32_t n = udat_format(fmt.get(), when, units, 256, nullptr, &err);
    if (U_FAILURE(err))
        return {};
    char utf8[1024];
    int32_t len = 0;
    u_strToUTF8(utf8, sizeof utf8, &len, units, n, &err);
    if (U_FAILURE(err) || len >= static_cast<int32_t>(sizeof utf8))
        return {};
    return std::string(utf8, static_cast<size_t>(len));
}

// Writes the text into the buffer, cut to size - 1 bytes at a character boundary.
void write_text(const std::string& text, char* buffer, long size)
{
    size_t n = text.size();
    if (n > static_cast<size_t>(size - 1)) {
        n = static_cast<size_t>(size - 1);
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// Reads "year-month-day hour:minute:second" (each a decimal number, as scanf's %d reads it;
// any white space between the date and the time) into dt, up to the first field that is
// missing or does not fit an int; the fields from there on are left as they are.
void read_date_fields(const char* text, t_datetime& dt)
{
    t_int32* const fields[] = {&dt.year, &dt.month, &dt.day, &dt.hour, &dt.minute, &dt.second};
    const char separators[] = "-- ::";
    const char* p = text;
    for (size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) {
            const char sep = separators[i - 1];
            if (sep == ' ') {
                while (std::isspace(static_cast<unsigned char>(*p)))
                    ++p;
            } else if (*p++ != sep) {
                return;
            }
        }
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
            return;
        *fields[i] = static_cast<t_int32>(value);
        p = end;
    }
}

}  // namespace

void sysdateformat_strftimetodatetime(const char* text, t_datetime* dt)
{
    if (!dt)
        return;
    *dt = t_datetime{};
    if (text)
        read_date_fields(text, *dt);
}

void sysdateformat_formatdatetime(const t_datetime* dt, long dateflags, long timeflags, char* buffer, long size)
{
    (void)timeflags;
    if (!buffer || size <= 0)
        return;
    buffer[0] = 0;
    if (!dt)
        return;
    Calendar cal = open_calendar();
    if (!cal)
        return;
    const int distance = (dateflags & SYSDATEFORMAT_RELATIVE) ? day_distance(cal.get(), *dt) : 2;
    UDate when = 0;
    if (!instant_of(cal.get(), *dt, when))
        return;
    std::string text;
    if (distance == 2) {
        text = format_instant(when, UDAT_SHORT, UDAT_MEDIUM);
    } else {
        text = distance == 1 ? "Yesterday " : "Today ";
        text += format_instant(when, UDAT_SHORT, UDAT_NONE);
    }
    write_text(text, buffer, size);
}

long sysdateformat_getfirstweekday(void)
{
    Calendar cal = open_calendar();
    if (!cal)
        return 1;
    return ucal_getAttribute(cal.get(), UCAL_FIRST_DAY_OF_WEEK);
}
