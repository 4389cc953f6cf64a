// The calendar store of dated file events ("kivcalendar.json" in the preferences folder), the
// month grid and event stream boxes that show it, and the calendar panel of a patcher view.
#pragma once

#include <cstdint>
#include <functional>

#include "kiv/fileformat.h"
#include "kiv/systime.h"
#include "kiv/types.h"

// Registers the calendar classes and opens the program's store; later calls do nothing.
void calendar_init();
// Records that the file was used now, under today's date; nothing while recent items are read,
// and nothing when the pathname does not resolve.
void calendar_addevent(const char* pathname, const char* name, symbol* type, symbol* kind);
// The newest event of the file name and type (oldest with flags bit 0); with flags bit 1 the
// newest of the incoming kind when there is one. Date and kind are cleared when nothing matches.
void calendar_search(const char* filename, symbol* type, long flags, t_datetime* date, symbol** kind);
// Today's day state: 0 no events, 1 events, 2 a completed lesson among them.
long calendar_todayisspecial();
// The program's store (null before calendar_init).
object* calendar_store();

// Opens the panel of the view (1), or closes its open panel (0).
long calendarwindow_show(object* view);
long calendarwindow_isshowing(object* view);

// Weekday of the 1st (0 Sunday), days of the month before and days of the month (Gregorian).
void calendargrid_firstdayofmonth(long year, long month, long* firstweekday, long* daysbefore, long* days);
void calendargrid_initclass();
void calendarstream_initclass();

namespace kiv::controls::calendar {

// What the calendar asks of the layers above it; empty members take the defaults noted.
struct Services {
    std::function<int64_t()> now;               // seconds since 1904, UTC; systime_seconds
    std::function<bool()> recent_initializing;  // false
    // Opens a file as a recent item; nothing.
    std::function<void(const char* name, short path, t_fourcc type)> open_recent;
};
Services& services();

}  // namespace kiv::controls::calendar
