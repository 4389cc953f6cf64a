// The calendar store: recording, searching and counting events by day, and the program's one
// store kept in "kivcalendar.json".
#include "calendar/calendar_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "classes/method_call.h"
#include "toolbar/toolbar_components.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/filekind.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace kiv::controls::calendar {
namespace {

using kiv::objects::as_method;

// Calendar_autosave writes this name and calendar_open reads it, both in the folder that
// preferences_path gives, so the next start finds what was saved. A changed name would leave
// earlier calendars unread.
constexpr const char* kFileName = "kivcalendar.json";

kivclass* s_store_class = nullptr;
// Set by calendar_open and cleared by calendar_free. The functions below that use it test it for
// null or pass it to one that does.
t_calendar* s_store = nullptr;

void* calendar_new()
{
    auto* x = static_cast<t_calendar*>(object_alloc(s_store_class));
    if (!x)
        return nullptr;
    x->table = new std::map<std::string, DayList>;
    x->dirty = 0;
    x->filling = 0;
    return x;
}

// The table is a plain pointer that the store owns, so it is deleted here. Events that a stream's
// lists still share outlive it.
void calendar_free(t_calendar* x)
{
    delete x->table;
    x->table = nullptr;
    if (s_store == x)
        s_store = nullptr;
}

long numitemsinrange_method(t_calendar* x, symbol* range)
{
    return numitemsinrange(x, range);
}

// Lends a raw pointer: the local EventPtr ends here, and the event lives on because the table
// still holds it. When there is no n-th event, *out keeps the caller's value.
void getnthiteminrange_method(t_calendar* x, symbol* range, long n, DatedEvent** out)
{
    if (EventPtr e = nthiteminrange(x, range, n); e && out)
        *out = e.get();
}

// The store is in place before the file is looked for, so a missing folder or unreadable file
// leaves an empty store that still records events.
void calendar_open()
{
    s_store = static_cast<t_calendar*>(calendar_new());
    if (!s_store)
        return;
    object_register(gensym("nobox"), symbol_unique(), s_store);
    short folder = 0;
    if (preferences_path(nullptr, 1, &folder) != 0)
        return;
    t_dictionary* d = nullptr;
    if (dictionary_read(kFileName, folder, &d) != 0 || !d)
        return;
    // The dictionary is only a source here and is freed straight after the store has been filled
    // from it.
    calendar_fromdictionary(s_store, d);
    object_free(d);
}

// The class pointer is kept for calendar_new, which allocates from it, so this must run before
// calendar_open.
void register_store_class()
{
    if (s_store_class)
        return;
    kivclass* c = class_new("calendar", as_method(&calendar_new), as_method(&calendar_free), sizeof(t_calendar),
                            nullptr, 0);
    class_addmethod(c, as_method(&numitemsinrange_method), "numitemsinrange", atomtype_cant, 0);
    class_addmethod(c, as_method(&getnthiteminrange_method), "getnthiteminrange", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    s_store_class = c;
}

std::string last_name(const std::string& pathname)
{
    // Either part can be at most as long as the whole pathname, so each buffer takes its full
    // length and a terminator.
    std::vector<char> folder(pathname.size() + 2), last(pathname.size() + 2);
    path_splitnames(pathname.c_str(), folder.data(), last.data());
    return last.data();
}

// Kinds are compared as symbol pointers, which works because gensym gives the same symbol for the
// same text. Entries that do not resolve are passed over, so a missing file cannot make its day
// special.
bool has_kind(const DayList& list, symbol* kind)
{
    return std::any_of(list.begin(), list.end(), [&](const EventPtr& e) { return e->resolves && e->kind == kind; });
}

}  // namespace

Services& services()
{
    static Services s;
    return s;
}

// Recording, ranges and the test for today all take the time from here, so a clock set in the
// services moves them together.
int64_t calendar_now()
{
    return services().now ? services().now() : systime_seconds();
}

// The zero padding makes text order equal date order for four-digit years: "2024-09-30" sorts
// before "2024-10-01", while "2024-9-30" would sort after it. The table and calendar_search rely
// on this.
std::string day_key(long year, long month, long day)
{
    char text[64];
    std::snprintf(text, sizeof text, "%ld-%02ld-%02ld", year, month, day);
    return text;
}

std::string day_key_of(int64_t seconds)
{
    t_datetime dt{};
    systime_secondstodate(seconds, &dt);
    return day_key(dt.year, dt.month, dt.day);
}

t_calendar* program_store()
{
    return s_store;
}

const DayList* day_list(const t_calendar* x, long year, long month, long day)
{
    if (!x || !x->table)
        return nullptr;
    const auto found = x->table->find(day_key(year, month, day));
    return found == x->table->end() ? nullptr : &found->second;
}

long day_state(const t_calendar* x, long year, long month, long day)
{
    const DayList* list = day_list(x, year, month, day);
    // An empty list and one with only unresolved entries both give 0, since none_of is true for an
    // empty range.
    if (!list || std::none_of(list->begin(), list->end(), [](const EventPtr& e) { return e->resolves; }))
        return 0;
    return has_kind(*list, gensym("completed_lesson")) ? 2 : 1;
}

// Gives the keys from the newest day to the oldest, and no keys for an unknown range name. On 2
// March 2024 "2daysago" gives the single key "2024-02-29".
std::vector<std::string> range_days(symbol* range, int64_t now)
{
    static const char* const single[] = {"today", "yesterday", "2daysago", "3daysago",
                                         "4daysago", "5daysago", "6daysago", "7daysago"};
    long first = -1, last = -1;
    // The position in the array is the number of days back, so the order of the names matters.
    for (long n = 0; n < 8; ++n)
        if (range == gensym(single[n]))
            first = last = n;
    // Both ends are included: 7 to 13 gives seven days and 14 to 29 gives sixteen. Day 7 belongs
    // to "7daysago" as well, and model_update sorts out that overlap.
    if (range == gensym("last2weeks"))
        first = 7, last = 13;
    else if (range == gensym("last30days"))
        first = 14, last = 29;
    // Calendar days back from today's date: a step of 86,400 seconds skips or repeats a date
    // on the days the clocks change.
    std::vector<std::string> days;
    if (first < 0)
        return days;
    t_datetime today{};
    systime_secondstodate(now, &today);
    namespace chr = std::chrono;
    const chr::sys_days base{chr::year{today.year} / chr::month{static_cast<unsigned>(today.month)} /
                             chr::day{static_cast<unsigned>(today.day)}};
    for (long n = first; n <= last; ++n) {
        const chr::year_month_day date{base - chr::days{n}};
        days.push_back(day_key(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                               static_cast<unsigned>(date.day())));
    }
    return days;
}

// Must count by the same rule as nthiteminrange, which walks the same keys and also passes over
// unresolved entries; otherwise an index below the count could find nothing.
long numitemsinrange(const t_calendar* x, symbol* range)
{
    long count = 0;
    if (x && x->table)
        for (const std::string& key : range_days(range, calendar_now()))
            if (const auto found = x->table->find(key); found != x->table->end())
                count += std::count_if(found->second.begin(), found->second.end(),
                                       [](const EventPtr& e) { return e->resolves; });
    return count;
}

EventPtr nthiteminrange(const t_calendar* x, symbol* range, long n)
{
    if (!x || !x->table || n < 0)
        return nullptr;
    for (const std::string& key : range_days(range, calendar_now())) {
        const auto found = x->table->find(key);
        if (found == x->table->end())
            continue;
        // The count goes down only on entries that resolve, because the && stops before n-- for
        // others. With n = 1 and a day of shown, hidden, shown, the first lowers n to 0, the
        // hidden one is passed over and the third is returned.
        for (const EventPtr& e : found->second)
            if (e->resolves && n-- == 0)
                return e;
    }
    return nullptr;
}

// When the preferences folder cannot be found the store stays dirty, so a later call tries again.
void calendar_autosave(t_calendar* x)
{
    short folder = 0;
    if (!x || !x->dirty || preferences_path(nullptr, 1, &folder) != 0)
        return;
    t_dictionary* d = calendar_todictionary(x);
    dictionary_write(d, kFileName, folder);
    // Cleared before the notification, so a listener that leads back here does not write the file
    // a second time.
    x->dirty = 0;
    object_notify(x, gensym("modified"), nullptr);
    object_free(d);
}

// The pathname is split into folder and file name first, as the service takes them apart. Nothing
// is opened when the file does not resolve, the split fails or no service is set.
void open_event(const DatedEvent& e)
{
    t_fourcc type = 0;
    fileformat_symtofiletype(e.type, &type);
    short folder = 0;
    char file[MAX_FILENAME_CHARS] = {};
    if (e.resolves && path_frompathname(e.pathname.c_str(), &folder, file) == 0 && services().open_recent)
        services().open_recent(file, folder, type);
}

void register_window_classes();

}  // namespace kiv::controls::calendar


// Calling it again is harmless once the store exists. The classes come first because calendar_open
// allocates the store from its class.
void calendar_init()
{
    using namespace kiv::controls::calendar;
    if (s_store)
        return;
    register_store_class();
    register_window_classes();
    calendar_open();
    kiv::controls::toolbar::calendar_todayisspecial = &::calendar_todayisspecial;
}

object* calendar_store()
{
    using namespace kiv::controls::calendar;
    return s_store ? &s_store->ob : nullptr;
}

// Records an event now, creating the store at need. Nothing is recorded while the recent list is
// initializing, or for a pathname that does not resolve.
void calendar_addevent(const char* pathname, const char* name, symbol* type, symbol* kind)
{
    using namespace kiv::controls::calendar;
    if (services().recent_initializing && services().recent_initializing())
        return;
    if (!s_store)
        calendar_init();
    if (!s_store || !pathname || !path_resolves(pathname))
        return;
    auto e = std::make_shared<DatedEvent>();
    e->time = calendar_now();
    e->pathname = pathname;
    e->name = name ? name : "";
    e->type = type ? type : gensym("");
    e->kind = kind ? kind : gensym("");
    e->filekind = file_kind(e->pathname);
    DayList& list = (*s_store->table)[day_key_of(e->time)];
    // A day keeps one entry for a pathname and type, the latest. A file recorded at 9:00 and again
    // at 15:00 leaves only the 15:00 entry, at the end of the list, which keeps recording order.
    std::erase_if(list, [&](const EventPtr& old) { return old->pathname == e->pathname && old->type == e->type; });
    list.push_back(std::move(e));
    // While the store is being filled the event goes into the table without a save or a "modified"
    // notice.
    if (s_store->filling)
        return;
    s_store->dirty = 1;
    calendar_autosave(s_store);
}

// Looks through the days from newest to oldest, or from oldest to newest with flag 1. With flag 2
// the search goes on until a match has the kind passed in. The filename is compared with the last
// part of the pathname, without its folder.
void calendar_search(const char* filename, symbol* type, long flags, t_datetime* date, symbol** kind)
{
    using namespace kiv::controls::calendar;
    // The kind pointer is both input and output, so the wanted kind must be read before it is
    // cleared.
    symbol* wanted = (flags & 2) && kind ? *kind : nullptr;
    if (kind)
        *kind = nullptr;
    if (date)
        *date = t_datetime{};
    if (!s_store || !filename)
        return;
    std::vector<const DayList*> days;
    for (const auto& [key, list] : *s_store->table)
        days.push_back(&list);
    if (!(flags & 1))
        std::reverse(days.begin(), days.end());
    for (const DayList* list : days) {
        const auto found = std::find_if(list->begin(), list->end(), [&](const EventPtr& e) {
            return e->resolves && e->type == type && last_name(e->pathname) == filename;
        });
        if (found == list->end())
            continue;
        if (date)
            systime_secondstodate((*found)->time, date);
        if (kind)
            *kind = (*found)->kind;
        if (!wanted || (*found)->kind == wanted)
            return;
    }
}

// Without a store day_state gives 0, so this can be called before calendar_init has run.
long calendar_todayisspecial()
{
    using namespace kiv::controls::calendar;
    t_datetime today{};
    systime_secondstodate(calendar_now(), &today);
    return day_state(s_store, today.year, today.month, today.day);
}
