// Fuzzes the reader of the calendar's file: the input is the text of a "kivcalendar.json". Every
// input must be read or refused cleanly, and what is read must be written back so that reading
// it again gives the same events.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "calendar/calendar_store.h"
#include "fuzz_support.h"
#include "kiv/fileref.h"
#include "kiv/path.h"

namespace {

namespace cal = kiv::controls::calendar;

const std::string& folder()
{
    // The initialiser runs on the first call only, so one folder serves the whole run; mkdtemp
    // writes the final name into the string in place.
    static const std::string f = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzzcalendarXXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        return templ;
    }();
    return f;
}

// The calendar points at the table beside it, so a copied Store would still fill the first one's
// table. The table is declared first and so outlives the calendar.
struct Store {
    std::map<std::string, cal::DayList> table;
    cal::t_calendar x{{}, &table, 0, 0};
};

bool same(const cal::DatedEvent& a, const cal::DatedEvent& b)
{
    return a.time == b.time && a.kind == b.kind && a.type == b.type && a.pathname == b.pathname && a.name == b.name &&
           a.resolves == b.resolves;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    const std::string file = folder() + "/kivcalendar.json";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the reader opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    t_dictionary* d = nullptr;
    if (path_frompathname(file.c_str(), &path, name) != 0 || dictionary_read(name, path, &d) != 0 || !d)
        return 0;
    Store first;
    cal::calendar_fromdictionary(&first.x, d);
    object_free(d);
    // The reader must leave this mark at zero once it is done, whatever the dictionary held.
    if (first.x.filling)
        std::abort();
    t_dictionary* written = cal::calendar_todictionary(&first.x);
    Store second;
    cal::calendar_fromdictionary(&second.x, written);
    object_free(written);
    size_t days = 0;
    for (const auto& [key, list] : first.table) {
        // A day without events need not survive the round trip, so it is neither looked up nor
        // counted.
        if (list.empty())
            continue;
        ++days;
        const auto found = second.table.find(key);
        if (found == second.table.end() || found->second.size() != list.size())
            std::abort();
        // Events are compared by index, so their order within a day must be kept too.
        for (size_t i = 0; i < list.size(); ++i)
            if (!same(*list[i], *found->second[i]))
                std::abort();
    }
    // Catches days that only the second reading has. If the first table has three keys and one is
    // empty, the second must hold exactly two.
    if (days != second.table.size())
        std::abort();
    return 0;
}
