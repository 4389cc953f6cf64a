// The calendar store: dated events filed under day keys, the day ranges of the stream, and the
// conversion to and from the dictionary of "kivcalendar.json".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kiv/calendar.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"

namespace kiv::controls::calendar {

struct DatedEvent {
    int64_t time = 0;  // seconds since 1904, UTC
    symbol* kind = nullptr;
    std::string pathname;
    std::string name;
    symbol* type = nullptr;
    symbol* filekind = nullptr;  // found when made; not saved
    // False for an entry read from the file whose file cannot be found now: it is kept and
    // saved again, but not shown, searched or opened.
    bool resolves = true;
};

// The store, the menu table and the stream's lists share the events.
using EventPtr = std::shared_ptr<DatedEvent>;
using DayList = std::vector<EventPtr>;

struct t_calendar {
    object ob;
    std::map<std::string, DayList>* table;  // day key to the day's events in recording order
    char dirty;
    char filling;
};

// "%d-%02d-%02d" of the local date.
std::string day_key(long year, long month, long day);
std::string day_key_of(int64_t seconds);
int64_t calendar_now();

t_calendar* program_store();
// The day's list; null when the day has none.
const DayList* day_list(const t_calendar* x, long year, long month, long day);
// 0 no shown events, 1 events, 2 a completed lesson among them.
long day_state(const t_calendar* x, long year, long month, long day);

// The day keys of a range of the stream, relative to now.
std::vector<std::string> range_days(symbol* range, int64_t now);
long numitemsinrange(const t_calendar* x, symbol* range);
// The n-th shown event of the range; null when n is not below the count.
EventPtr nthiteminrange(const t_calendar* x, symbol* range, long n);

// Whether the pathname names a file in a known folder; its file kind, or null.
bool path_resolves(const std::string& pathname);
symbol* file_kind(const std::string& pathname);

// One event of the file's dictionary under its day key; null when it cannot be made.
EventPtr event_fromdictionary(t_dictionary* d, const std::string& key);
void calendar_fromdictionary(t_calendar* x, t_dictionary* d);
t_dictionary* calendar_todictionary(const t_calendar* x);
// Writes the file when dirty; notifies "modified".
void calendar_autosave(t_calendar* x);

// Opens the event's file as a recent item when it resolves.
void open_event(const DatedEvent& e);

}  // namespace kiv::controls::calendar
