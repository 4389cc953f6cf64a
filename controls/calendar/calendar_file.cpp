// The calendar's file: events made from the dictionaries of "kivcalendar.json" and the store
// written back as one.
#include <cstdio>
#include <vector>

#include "calendar/calendar_store.h"
#include "kiv/atom.h"
#include "kiv/filekind.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/symbol.h"

namespace kiv::controls::calendar {

// Converts between the calendar file's dictionary, which holds one array of entries per date key,
// and the store's table of event lists. Reading goes from calendar_fromdictionary through
// event_fromdictionary for each entry, which also works out whether the path resolves and its file
// kind, as neither is written to the file. calendar_todictionary makes the reverse trip. Times are
// local seconds in the file and systime seconds in a DatedEvent, so each direction converts, and
// both must change together.
symbol* file_kind(const std::string& pathname)
{
    short folder = 0;
    char file[MAX_FILENAME_CHARS] = {};
    symbol* kind = nullptr;
    if (path_frompathname(pathname.c_str(), &folder, file) == 0)
        filekind_getname(file, folder, &kind);
    return kind;
}

bool path_resolves(const std::string& pathname)
{
    short folder = 0;
    char file[MAX_FILENAME_CHARS] = {};
    return !pathname.empty() && path_frompathname(pathname.c_str(), &folder, file) == 0;
}

// Answers null when the entry has no usable time and its key is no date either;
// calendar_fromdictionary then drops the entry.
EventPtr event_fromdictionary(t_dictionary* d, const std::string& key)
{
    int64_t time = 0;
    t_atom_long whole = 0;
    if (dictionary_getlong(d, gensym("time"), &whole) == 0)
        time = whole;
    const char* text = nullptr;
    // The text form wins over "time" when both are there. Text without a leading number gives 0,
    // which sends the event to the date of its key below.
    if (dictionary_getstring(d, gensym("timestring"), &text) == 0 && text) {
        long long parsed = 0;
        std::sscanf(text, "%lld", &parsed);
        time = parsed;
    }
    // Beyond some 146 billion years either way the local offset could not be applied.
    constexpr int64_t kFarthest = int64_t(1) << 62;
    if (time > kFarthest || time < -kFarthest)
        time = 0;
    // The key stands in for a missing time: "2024-03-09" becomes noon on that day. The result is
    // turned into local seconds because the conversion below expects them from both branches.
    if (time <= 0) {
        t_datetime dt{};
        int year = 0, month = 0, day = 0;
        if (std::sscanf(key.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3)
            return nullptr;
        dt.year = year;
        dt.month = month;
        dt.day = day;
        dt.hour = 12;
        time = systime_seconds_to_localseconds(systime_datetoseconds(&dt));
    }
    auto e = std::make_shared<DatedEvent>();
    e->time = systime_localseconds_to_seconds(time);
    if (dictionary_getstring(d, gensym("pathname"), &text) == 0 && text)
        e->pathname = text;
    if (dictionary_getstring(d, gensym("name"), &text) == 0 && text)
        e->name = text;
    symbol* s = nullptr;
    // kind and type end up as a symbol even when the entry lacks them, the empty one, whereas
    // filekind stays null for a path that does not resolve.
    e->kind = dictionary_getsym(d, gensym("kind"), &s) == 0 && s ? s : gensym("");
    s = nullptr;
    e->type = dictionary_getsym(d, gensym("type"), &s) == 0 && s ? s : gensym("");
    e->resolves = path_resolves(e->pathname);
    e->filekind = e->resolves ? file_kind(e->pathname) : nullptr;
    return e;
}

void calendar_fromdictionary(t_calendar* x, t_dictionary* d)
{
    long count = 0;
    symbol** keys = nullptr;
    if (!x || !d || dictionary_getkeys(d, &count, &keys) != 0)
        return;
    // Stays 1 while the table is being rewritten, so nothing between here and the reset at the end
    // may return early.
    x->filling = 1;
    for (long i = 0; i < count; ++i) {
        long ac = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, keys[i], &ac, &av) != 0 || ac < 1)
            continue;
        // A day named in the dictionary replaces the list held for it; days it does not name keep
        // theirs.
        DayList& list = (*x->table)[keys[i]->name];
        list.clear();
        for (long j = 0; j < ac; ++j) {
            if (atom_gettype(av + j) != atomtype_object)
                continue;
            auto* entry = static_cast<object*>(atom_getobj(av + j));
            if (!entry || !object_classname_compare(entry, gensym("dictionary")))
                continue;
            if (EventPtr e = event_fromdictionary(reinterpret_cast<t_dictionary*>(entry), keys[i]->name))
                list.push_back(std::move(e));
        }
    }
    dictionary_freekeys(d, count, keys);
    x->filling = 0;
}

// Answers a new dictionary, empty when there is no store to write, and null just when none could
// be made.
t_dictionary* calendar_todictionary(const t_calendar* x)
{
    t_dictionary* d = dictionary_new();
    if (!d || !x || !x->table)
        return d;
    for (const auto& [key, list] : *x->table) {
        // A day whose entries could not be read has nothing to keep.
        if (list.empty())
            continue;
        std::vector<atom> events(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const DatedEvent& e = *list[i];
            t_dictionary* entry = dictionary_new();
            char time[32];
            // Written as text under "timestring", the key that event_fromdictionary prefers; 32
            // characters hold the longest 64-bit number with its sign.
            std::snprintf(time, sizeof time, "%lld", static_cast<long long>(systime_seconds_to_localseconds(e.time)));
            dictionary_appendstring(entry, gensym("timestring"), time);
            dictionary_appendstring(entry, gensym("pathname"), e.pathname.c_str());
            dictionary_appendstring(entry, gensym("name"), e.name.c_str());
            dictionary_appendsym(entry, gensym("kind"), e.kind ? e.kind : gensym(""));
            dictionary_appendsym(entry, gensym("type"), e.type ? e.type : gensym(""));
            atom_setobj(&events[i], entry);
        }
        dictionary_appendatoms(d, gensym(key.c_str()), static_cast<long>(events.size()), events.data());
    }
    return d;
}

}  // namespace kiv::controls::calendar
