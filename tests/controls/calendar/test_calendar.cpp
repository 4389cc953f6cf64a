// The calendar: the store and its file, searching and day ranges, the month grid's cells and
// buttons, the stream's categories and rows, and the panel's views and day menus. Time runs in
// New York with an injected now.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calendar/calendar_grid.h"
#include "calendar/calendar_store.h"
#include "calendar/calendar_stream.h"
#include "calendar/calendar_window.h"
#include "classes/method_call.h"
#include "editor/editor_layers.h"
#include "kiv/attr.h"
#include "kiv/calendar.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/methodforms.h"
#include "kiv/jaccess.h"
#include "kiv/jcolorpopup.h"
#include "kiv/jpopupmenu.h"
#include "kiv/json.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/toolbar_controls.h"
#include "kiv/x11_process.h"

namespace kiv::test::calendar {
namespace {

namespace cal = kiv::controls::calendar;
namespace fs = std::filesystem;
using kiv::objects::as_method;

// A gtest global environment, so its set-up runs once, before the first test of the program. gtest
// takes ownership of the object passed to AddGlobalTestEnvironment and deletes it.
class CalendarLayers : public EditorLayers {
public:
    void SetUp() override
    {
        // The zone is set before the layers and classes start, so nothing converts a time under
        // the machine's own zone. tzset makes the C library reread TZ after the change.
        setenv("TZ", "America/New_York", 1);
        tzset();
        kiv_x11_prepare_process();
        EditorLayers::SetUp();
        clickscreen_initclass();
        svgcolor_initclass();
        calendargrid_initclass();
        calendarstream_initclass();
        calendar_init();
    }
};
::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new CalendarLayers);

// Noon is the default because it leaves room on both sides for an hour's shift. Nine times 86400
// seconds before noon on 15 March 2026 is 11:00 on 6 March, still the day meant, although the
// clocks changed on 8 March.
int64_t local_time(int year, int month, int day, int hour = 12, int minute = 0)
{
    t_datetime dt{};
    dt.year = year;
    dt.month = month;
    dt.day = day;
    dt.hour = hour;
    dt.minute = minute;
    return systime_datetoseconds(&dt);
}

// Builds the path from the preferences folder that the platform reports, and returns an empty
// string when either call fails.
std::string settings_file()
{
    short folder = 0;
    char path[MAX_PATH_CHARS] = {};
    if (preferences_path(nullptr, 1, &folder) != 0 || path_toabsolutesystempath(folder, "kivcalendar.json", path) != 0)
        return {};
    return path;
}

// The program's store emptied, "now" at noon on 15 March 2026, and files to record.
class Calendar : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = cal::program_store();
        ASSERT_NE(store, nullptr);
        // The store belongs to the whole program and outlives each test, so it is emptied here and
        // again in TearDown.
        store->table->clear();
        now = local_time(2026, 3, 15);
        // The lambda reads the member each time it is called, so a test moves the clock just by
        // assigning to now.
        cal::services().now = [this] { return now; };
        cal::services().recent_initializing = nullptr;
        // Opening a file is replaced by noting its name, so a test can check which file was chosen
        // without loading it.
        cal::services().open_recent = [this](const char* name, short, t_fourcc) { opened.push_back(name); };
        folder = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "calendar-files";
        fs::create_directories(folder);
        // A file left by an earlier run or test would defeat the check that nothing was written.
        fs::remove(settings_file());
    }
    void TearDown() override
    {
        // The lambdas set in SetUp, and those a test puts in their place, can capture this
        // fixture, which is destroyed after the test. Resetting the services keeps them from being
        // called on a dead object.
        cal::services() = cal::Services{};
        store->table->clear();
    }
    // Creates a real file, because calendar_addevent records nothing for a path that does not
    // exist.
    std::string file(const std::string& name)
    {
        const fs::path p = folder / name;
        std::ofstream(p) << "{}";
        return p.string();
    }
    // The type says what sort of file it is and the kind what happened to it, so a lesson can be
    // recorded as "lesson" and later as "completed_lesson".
    void record(const std::string& name, const char* kind, const char* type = "lesson")
    {
        calendar_addevent(file(name).c_str(), name.c_str(), gensym(type), gensym(kind));
    }
    // Sets the clock back while recording and then restores it, so the event carries the older
    // time while later range checks still count from the present. The type is "document" whatever
    // kind is given.
    void record_days_ago(long days, const std::string& name, const char* kind)
    {
        const int64_t today = now;
        now = today - days * 86400;
        record(name, kind, "document");
        now = today;
    }
    // A day without a list gives a shared empty one, so callers may ask for its size without a
    // null check. Check the size before indexing.
    const cal::DayList& day(int y, int m, int d)
    {
        static const cal::DayList none;
        const cal::DayList* list = cal::day_list(store, y, m, d);
        return list ? *list : none;
    }

    // Borrowed from the program, not owned by the fixture.
    cal::t_calendar* store = nullptr;
    int64_t now = 0;
    fs::path folder;
    std::vector<std::string> opened;
};

// ---- the store and its file ----

TEST_F(Calendar, RecordingAFileTwiceADayKeepsTheSecondAndRewritesTheFile)
{
    // Recorded at 12:00 as opened and at 13:00 as completed. The day then holds two events rather
    // than three, and the one for intro.kivpat has the later kind and time.
    record("intro.kivpat", "lesson");
    now += 3600;
    record("intro.kivpat", "completed_lesson");
    record("other.kivpat", "lesson");
    ASSERT_EQ(day(2026, 3, 15).size(), 2u);
    EXPECT_EQ(day(2026, 3, 15)[0]->kind, gensym("completed_lesson"));
    EXPECT_EQ(day(2026, 3, 15)[0]->time, now);
    EXPECT_EQ(day(2026, 3, 15)[1]->name, "other.kivpat");

    // Read back from disk rather than from the store, which shows that recording alone is enough
    // to write the file.
    t_dictionary* d = nullptr;
    ASSERT_EQ(dictionary_read("kivcalendar.json", [] { short f = 0; preferences_path(nullptr, 1, &f); return f; }(), &d), 0);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("2026-03-15"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    // This is the first atom of the day's array. The name refers to the second recording of
    // intro.kivpat, which took the place of the first.
    auto* second = static_cast<t_dictionary*>(atom_getobj(av));
    const char* text = nullptr;
    ASSERT_EQ(dictionary_getstring(second, gensym("timestring"), &text), 0);
    // The file keeps the time as text and in local seconds, while the event in memory keeps the
    // value that now had, so the expected text is converted first.
    EXPECT_EQ(std::string(text), std::to_string(systime_seconds_to_localseconds(now)));
    symbol* s = nullptr;
    ASSERT_EQ(dictionary_getsym(second, gensym("kind"), &s), 0);
    EXPECT_EQ(s, gensym("completed_lesson"));
    ASSERT_EQ(dictionary_getsym(second, gensym("type"), &s), 0);
    EXPECT_EQ(s, gensym("lesson"));
    ASSERT_EQ(dictionary_getstring(second, gensym("pathname"), &text), 0);
    EXPECT_EQ(std::string(text), (folder / "intro.kivpat").string());
    ASSERT_EQ(dictionary_getstring(second, gensym("name"), &text), 0);
    EXPECT_EQ(std::string(text), "intro.kivpat");
    object_free(d);

    record("other.kivpat", "document", "document");
    EXPECT_EQ(day(2026, 3, 15).size(), 3u) << "the same file with another type is another event";
}

TEST_F(Calendar, NothingIsRecordedForAMissingFileOrWhileRecentItemsAreRead)
{
    calendar_addevent((folder / "missing" / "gone.kivpat").c_str(), "gone", gensym("lesson"), gensym("lesson"));
    // Stands for the time when the list of recent items is being read. early.kivpat does exist on
    // disk, so only this callback can keep it out of the store.
    cal::services().recent_initializing = [] { return true; };
    record("early.kivpat", "lesson");
    EXPECT_TRUE(store->table->empty());
    EXPECT_FALSE(fs::exists(settings_file()));
}

// Entries as the file holds them, each read alone under its day key.
TEST_F(Calendar, ReadsTheTimeOfEachEntry)
{
    const std::string path = file("read.kivpat");
    const int64_t at = local_time(2023, 4, 5, 9, 30);
    // Entries hold local seconds, so the expected time is converted before it goes into the JSON,
    // and reading has to convert it back.
    const long long local = systime_seconds_to_localseconds(at);
    const struct {
        const char* name;
        std::string fields;
        int64_t expected;
    } cases[] = {
        {"timestring 0 is noon", R"("timestring": "0")", local_time(2023, 4, 5, 12)},
        {"no time is noon", R"("name": "x")", local_time(2023, 4, 5, 12)},
        {"time alone", "\"time\": " + std::to_string(local), at},
        {"timestring wins", "\"time\": 5, \"timestring\": \"" + std::to_string(local) + "\"", at},
    };
    // A timestring of "0" counts as no time, and the event then falls at noon of its day key. When
    // both fields are present the timestring is used: the time of 5 in the last case is ignored.
    for (const auto& c : cases) {
        const std::string json = "{\"pathname\": \"" + path + "\", " + c.fields + "}";
        t_dictionary* d = dictionary_fromjson(json.c_str());
        ASSERT_NE(d, nullptr) << c.name;
        // The key is passed apart from the entry because the entry does not hold its own date, and
        // the noon fallback needs one.
        cal::EventPtr e = cal::event_fromdictionary(d, "2023-04-05");
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->time, c.expected) << c.name;
        object_free(d);
    }
}

// An entry whose file is not there now (an unmounted disk) stays in the store and is written
// again, but is not shown, counted or searched.
TEST_F(Calendar, EntriesOfMissingFilesAreKeptButNotShown)
{
    const std::string there = file("there.kivpat");
    // The missing file comes first in the day, so the checks below also show that positions in a
    // range count only the entries shown.
    const std::string json = R"({"2026-03-15": [{"timestring": "0", "pathname": "/nowhere/away.kivpat", "name": "away",
        "kind": "lesson", "type": "lesson"}, {"timestring": "0", "pathname": ")" + there +
                             R"(", "name": "there", "kind": "document", "type": "document"}]})";
    t_dictionary* d = dictionary_fromjson(json.c_str());
    cal::calendar_fromdictionary(store, d);
    // Freed before the checks, so the store's events must not depend on the dictionary they were
    // read from.
    object_free(d);
    ASSERT_EQ(day(2026, 3, 15).size(), 2u);
    // The day's list holds two events but the range counts one, and its position 0 is the second
    // entry of the list.
    EXPECT_EQ(cal::numitemsinrange(store, gensym("today")), 1);
    EXPECT_EQ(cal::nthiteminrange(store, gensym("today"), 0)->name, "there");
    t_datetime found{};
    symbol* kind = nullptr;
    calendar_search("away.kivpat", gensym("lesson"), 0, &found, &kind);
    EXPECT_EQ(kind, nullptr);

    // Recording another file must not drop the hidden entry on saving: away, there and new make
    // the three entries expected below.
    record("new.kivpat", "lesson");
    t_dictionary* saved = cal::calendar_todictionary(store);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(saved, gensym("2026-03-15"), &ac, &av), 0);
    EXPECT_EQ(ac, 3);
    object_free(saved);
}

TEST_F(Calendar, SearchFindsTheCompletionOrElseTheFirstOpening)
{
    // The first pass has a completion on day 11 between openings on days 10 and 12. The second
    // pass has openings alone on the same three days.
    for (int completed = 1; completed >= 0; --completed) {
        store->table->clear();
        for (int dayno = 10; dayno <= 12; ++dayno) {
            now = local_time(2026, 3, dayno);
            record("tour.kivpat", completed && dayno == 11 ? "completed_lesson" : "lesson");
        }
        t_datetime date{};
        // kind works both ways: it goes in as the wanted kind and comes back as the kind found.
        // With no completion to find, the search falls back to the opening on day 10, not the
        // newest on day 12.
        symbol* kind = gensym("completed_lesson");
        calendar_search("tour.kivpat", gensym("lesson"), 2, &date, &kind);
        EXPECT_EQ(kind, gensym(completed ? "completed_lesson" : "lesson"));
        EXPECT_EQ(date.day, completed ? 11 : 10);
        EXPECT_EQ(date.month, 3);

        kind = nullptr;
        calendar_search("tour.kivpat", gensym("lesson"), 0, &date, &kind);
        EXPECT_EQ(date.day, 12) << "newest first without a wanted kind";
        // kind still holds the result of the search above, so finding it null shows that a search
        // without a match clears it, and the day with it.
        calendar_search("tour.kivpat", gensym("document"), 0, &date, &kind);
        EXPECT_EQ(kind, nullptr);
        EXPECT_EQ(date.day, 0);
    }
}

TEST_F(Calendar, RangesCountTheirDaysAndTodayIsMarked)
{
    // The answer has three levels: 0 for no events today, 1 for events without a completed lesson,
    // and 2 once a lesson was completed.
    EXPECT_EQ(calendar_todayisspecial(), 0);
    record("a.kivpat", "document", "document");
    EXPECT_EQ(calendar_todayisspecial(), 1);
    record("b.kivpat", "completed_lesson");
    EXPECT_EQ(calendar_todayisspecial(), 2);
    record_days_ago(1, "c.kivpat", "document");
    // Nine days back is past the ranges that name a single day, so this event counts in
    // last2weeks.
    record_days_ago(9, "d.kivpat", "document");
    record_days_ago(29, "e.kivpat", "document");
    record_days_ago(30, "f.kivpat", "document");
    const struct {
        const char* range;
        long count;
    } cases[] = {{"today", 2},      {"yesterday", 1},  {"2daysago", 0},       {"last2weeks", 1},
                 {"last30days", 1}, {"morethan30days", 0}, {"nosuchrange", 0}};
    // Ranges do not overlap: last30days does not count again the events already in today,
    // yesterday or last2weeks. A range name that is not known counts zero instead of failing.
    for (const auto& c : cases)
        EXPECT_EQ(cal::numitemsinrange(store, gensym(c.range)), c.count) << c.range;
    EXPECT_EQ(cal::nthiteminrange(store, gensym("today"), 1)->name, "b.kivpat");
    // A position equal to the count is past the end and gives null.
    EXPECT_EQ(cal::nthiteminrange(store, gensym("today"), 2), nullptr);
}

// Ranges step by calendar days: across a change of clocks (New York: 8 March and 1 November
// 2026) each range still names its own day, none twice and none skipped.
TEST_F(Calendar, RangesKeepTheirDaysAcrossAClockChange)
{
    // Stepping by 86400 seconds would fail here. From 00:30 on 9 March it lands at 23:30 on 7
    // March, skipping the 23-hour day. From 23:30 on 1 November it lands at 00:30 on the same day,
    // so today would also pass for yesterday.
    const struct {
        const char* name;
        int64_t recorded;
        int64_t viewed;
        const char* range;
    } cases[] = {
        {"spring: yesterday, just after midnight", local_time(2026, 3, 8, 12), local_time(2026, 3, 9, 0, 30),
         "yesterday"},
        {"spring: two days back", local_time(2026, 3, 7, 12), local_time(2026, 3, 9, 0, 30), "2daysago"},
        {"autumn: yesterday, late in the long day", local_time(2026, 10, 31, 12), local_time(2026, 11, 1, 23, 30),
         "yesterday"},
        {"autumn: today is not yesterday", local_time(2026, 11, 1, 12), local_time(2026, 11, 1, 23, 30), "today"},
    };
    for (const auto& c : cases) {
        store->table->clear();
        now = c.recorded;
        record("changed.kivpat", "document", "document");
        // The event is stored under the day it was recorded. Only the clock used for viewing
        // changes, so the ranges are worked out again from the new time.
        now = c.viewed;
        // Summing the ten ranges catches what a single count would miss: an event listed under two
        // ranges gives 2, and one that falls between ranges gives 0.
        long total = 0;
        for (const char* range : {"today", "yesterday", "2daysago", "3daysago", "4daysago", "5daysago", "6daysago",
                                  "7daysago", "last2weeks", "last30days"})
            total += cal::numitemsinrange(store, gensym(range));
        EXPECT_EQ(cal::numitemsinrange(store, gensym(c.range)), 1) << c.name;
        EXPECT_EQ(total, 1) << c.name << ": listed once in all";
    }
}

// ---- the month grid ----

constexpr const char* kGridPatch = R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [
    {"box": {"id": "obj-1", "kivclass": "calendargrid", "patching_rect": [0.0, 0.0, 210.0, 210.0]}}], "lines": []}})";

// A model that counts day menus asked for and answers none.
struct tmodel {
    // Must stay the first member, because the grid is given the address of this field and the
    // methods below receive it back as a tmodel pointer.
    object ob;
    long menus;
    long state;
};
void tmodel_getdaystate(tmodel* m, long, long, long, long* state)
{
    *state = m->state;
}
void tmodel_calendarmenu(tmodel* m, const t_datetime*, t_jpopupmenu** out)
{
    // The null menu leaves the grid nothing to open, so a click returns at once and the count is
    // the only trace of it.
    ++m->menus;
    *out = nullptr;
}
kivclass* tmodel_class()
{
    // A function's static is initialised on the first call only, so the class is made and
    // registered once however many tests ask for it.
    static kivclass* c = [] {
        kivclass* k = class_new("tcalendarmodel", nullptr, nullptr, sizeof(tmodel), nullptr, 0);
        class_addmethod(k, as_method(&tmodel_getdaystate), "getdaystate", atomtype_cant, 0);
        class_addmethod(k, as_method(&tmodel_calendarmenu), "calendarmenu", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Grid : public Calendar {
protected:
    void SetUp() override
    {
        // The base runs first so that the injected clock is in place when the grid is loaded; the
        // grid takes its opening month from it.
        Calendar::SetUp();
        patcher = load_patch(kGridPatch);
        ASSERT_NE(patcher, nullptr);
        grid = reinterpret_cast<cal::t_calendargrid*>(jbox_get_object(reinterpret_cast<object*>(box_with_id(patcher, "obj-1"))));
        ASSERT_NE(grid, nullptr);
    }
    void TearDown() override
    {
        // The grid lives in the patcher and goes with it, while the clock and the store are still
        // set up.
        object_free(patcher);
        Calendar::TearDown();
    }
    t_pt centre(const cal::MonthButton& b) { return {b.rect.x + b.rect.width / 2, b.rect.y + b.rect.height / 2}; }

    t_jpatcher* patcher = nullptr;
    cal::t_calendargrid* grid = nullptr;
};

TEST_F(Grid, StepsBackToJanuary2009AndNotPastToday)
{
    EXPECT_EQ(grid->year, 2026);
    EXPECT_EQ(grid->month, 3);
    // Places the buttons and also decides which are enabled, so it has to run again after each
    // change of month before the buttons are looked at.
    cal::place_month_buttons(grid, 210, 30, 18);
    EXPECT_FALSE(grid->next.enabled);
    EXPECT_TRUE(grid->previous.enabled);
    // The limit ends the loop should the button stay enabled for ever; the count below then fails
    // instead of the test hanging.
    long steps = 0;
    while (grid->previous.enabled && steps < 1000) {
        // Within the 4 pixels around the button.
        ASSERT_TRUE(cal::grid_click_buttons(grid, {grid->previous.rect.x - 3.5, grid->previous.rect.y - 3.5}));
        cal::place_month_buttons(grid, 210, 30, 18);
        ++steps;
    }
    // Two steps lead from March to January 2026 and 17 years of 12 lead on to January 2009, 206 in
    // all.
    EXPECT_EQ(steps, (2026 - 2009) * 12 + 2);
    EXPECT_EQ(grid->year, 2009);
    EXPECT_EQ(grid->month, 1);
    // A disabled button does not take the click even at its centre.
    EXPECT_FALSE(cal::grid_click_buttons(grid, centre(grid->previous)));
    EXPECT_TRUE(grid->next.enabled);
    // At 4.5 pixels past the right edge the point is just outside the 4-pixel margin, so the click
    // is refused although the button is enabled.
    EXPECT_FALSE(cal::grid_click_buttons(grid, {grid->next.rect.x + grid->next.rect.width + 4.5, centre(grid->next).y}));
    ASSERT_TRUE(cal::grid_click_buttons(grid, centre(grid->next)));
    EXPECT_EQ(grid->month, 2);
}

TEST_F(Grid, CellsOfTheMonthAndItsNeighbours)
{
    // firstweekday is 1 for Sunday and 2 for Monday. With Monday first, Sunday 1 March 2026 falls
    // in the last column, so six cells lead and cell 0 shows 28 - 6 + 1 = 23 February.
    const struct {
        long year, month;
        char firstweekday;
        long leading;
        long days;
        long before_first;  // day number of cell 0
    } cases[] = {
        {2026, 3, 1, 0, 31, 1},    // 1 March 2026 is a Sunday
        {2026, 3, 2, 6, 31, 23},   // Monday first: six days of February
        {2024, 2, 1, 4, 29, 28},   // leap February, from Thursday
        {2023, 2, 1, 3, 28, 29},
        {2027, 1, 2, 4, 31, 28},   // December of the year before
    };
    for (const auto& c : cases) {
        grid->year = c.year;
        grid->month = c.month;
        grid->firstweekday = c.firstweekday;
        EXPECT_EQ(cal::leading_cells(grid), c.leading) << c.year << "-" << c.month;
        EXPECT_EQ(cal::grid_cell(grid, 0).day, c.leading ? c.before_first : 1);
        long inmonth = 0;
        // The grid has 42 cells, six weeks of seven, enough for the longest case: six leading
        // cells and 31 days take 37.
        for (long i = 0; i < 42; ++i)
            inmonth += cal::grid_cell(grid, i).inmonth;
        EXPECT_EQ(inmonth, c.days);
        // The first cell after the month starts again at 1. For March 2026 with Monday first that
        // is cell 6 + 31 = 37, and cell 38 shows 2.
        const cal::GridCell after = cal::grid_cell(grid, c.leading + c.days);
        EXPECT_FALSE(after.inmonth);
        EXPECT_EQ(after.day, 1);
        EXPECT_EQ(cal::grid_cell(grid, c.leading + c.days + 1).day, 2);
    }
    grid->year = 2026;
    grid->month = 3;
    grid->firstweekday = 1;
    // With Sunday first the month starts in cell 0, so cell 14 is the 15th, the day of the
    // injected clock.
    EXPECT_TRUE(cal::grid_cell(grid, 14).today);
    EXPECT_EQ(cal::grid_cell(grid, 14).day, 15);
}

// The view's mouse-down as the box view sends it.
void mouse_down(cal::t_calendargrid* grid, object* view, t_pt p)
{
    using MouseMethod = void (*)(void*, object*, t_pt, long);
    // The method is looked up by name and called through its exact signature, since the point is
    // passed by value as a struct. The cast must match the grid's handler.
    auto fn = kiv::objects::method_as<MouseMethod>(zgetfn(&grid->b.b_ob, gensym("mousedown")));
    ASSERT_NE(fn, nullptr);
    fn(grid, view, p, 0);
}

TEST_F(Grid, OnlyDaysOfTheMonthWithEventsAskForAMenu)
{
    auto* model = static_cast<tmodel*>(object_alloc(tmodel_class()));
    model->menus = 0;
    // The model reports events on every day, so the click on a March day can be refused only
    // because it lies outside the shown month.
    model->state = 1;
    grid->model = &model->ob;
    grid->year = 2026;
    grid->month = 4;  // 1 April 2026 is a Wednesday: three days of March lead
    grid->firstweekday = 1;
    // The grid is 210 wide, so a column is 30. The top row is the header, so 1.5 rows down is the
    // first week, where column 3 holds 1 April and column 4 holds 2 April.
    const double cw = 30;
    mouse_down(grid, reinterpret_cast<object*>(patcher), t_pt{0.5 * cw, 1.5 * cw});
    EXPECT_EQ(model->menus, 0) << "a day of March";
    mouse_down(grid, reinterpret_cast<object*>(patcher), t_pt{3.5 * cw, 1.5 * cw});
    EXPECT_EQ(model->menus, 1) << "1 April";
    mouse_down(grid, reinterpret_cast<object*>(patcher), t_pt{3.5 * cw, 0.5 * cw});
    EXPECT_EQ(model->menus, 1) << "the header";
    model->state = 0;
    mouse_down(grid, reinterpret_cast<object*>(patcher), t_pt{4.5 * cw, 1.5 * cw});
    EXPECT_EQ(model->menus, 1) << "a day without events";
    // The grid outlives the model, so the pointer is cleared before the model is freed.
    grid->model = nullptr;
    object_free(model);
}

// The model is handed over by the panel: a value a patcher file gives it (a dictionary freed
// with the file's) is not taken, and the grid then shows and clicks without one.
TEST_F(Grid, TakesNoModelFromAPatcherFile)
{
    // One value of each shape a file could hold: a dictionary, a string, a number and a mixed
    // array.
    for (const char* value : {R"({"a": 1})", R"("name")", "5", R"([{"a": 1}, 2])"}) {
        // Replacing zero characters inserts the model entry in front of patching_rect and leaves
        // the rest of the patch as it was.
        const std::string text = std::string(kGridPatch).replace(std::string(kGridPatch).find("\"patching_rect\""), 0,
                                                                  std::string("\"model\": ") + value + ", ");
        t_jpatcher* other = load_patch(text);
        ASSERT_NE(other, nullptr) << value;
        auto* g = reinterpret_cast<cal::t_calendargrid*>(
            jbox_get_object(reinterpret_cast<object*>(box_with_id(other, "obj-1"))));
        ASSERT_NE(g, nullptr) << value;
        EXPECT_EQ(g->model, nullptr) << value;
        EXPECT_EQ(cal::grid_cell(g, 20).state, 0) << value;
        // Column 3 of the third week. Without a model the click has nobody to ask, and it must
        // return without following a pointer.
        mouse_down(g, reinterpret_cast<object*>(other), t_pt{3.5 * 30, 3.5 * 30});
        object_free(other);
    }
}

TEST(CalendarMonths, GregorianTables)
{
    // first counts weekdays from Sunday as 0, so Thursday 1 January 2026 gives 4. before is the
    // length of the previous month, which for January is December's 31. The years 1900 and 2000
    // test the century rule: February has 28 days in one and 29 in the other.
    const struct {
        long year, month, first, before, days;
    } cases[] = {{2026, 1, 4, 31, 31}, {2024, 3, 5, 29, 31}, {1900, 3, 4, 28, 31}, {2000, 3, 3, 29, 31}};
    for (const auto& c : cases) {
        // Starting at -1 makes an output that was left unset fail the comparison.
        long first = -1, before = -1, days = -1;
        calendargrid_firstdayofmonth(c.year, c.month, &first, &before, &days);
        EXPECT_EQ(first, c.first) << c.year << "-" << c.month;
        EXPECT_EQ(before, c.before) << c.year << "-" << c.month;
        EXPECT_EQ(days, c.days) << c.year << "-" << c.month;
    }
}

// ---- the stream ----

constexpr const char* kStreamPatch = R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 400.0, 300.0], "boxes": [
    {"box": {"id": "obj-1", "kivclass": "calendarstream", "patching_rect": [0.0, 0.0, 240.0, 240.0]}}], "lines": []}})";

// A view double: it takes the box's component (the box keeps and deletes it).
struct tview {
    // First member, so that a pointer to the view is also a pointer to its object.
    object ob;
    char locked;
    double rect[4];
};
void tview_setcontainedcomponent(tview*, object*, void*) {}
kivclass* tview_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("tcalendarview", nullptr, nullptr, sizeof(tview), nullptr, 0);
        class_addmethod(k, as_method(&tview_setcontainedcomponent), "setcontainedcomponent", atomtype_cant, 0);
        // Registered as an attribute, not just kept as a field, so that the panel tests can set it
        // by name and the panel can react to the change.
        class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(tview, locked)));
        class_addattr(k, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(tview, rect)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Stream : public Calendar {
protected:
    void TearDown() override
    {
        // Either pointer may still be null, depending on how far the test went. The patcher goes
        // before the view, so the box and its component are gone by the time the view is freed.
        if (patcher)
            object_free(patcher);
        if (view)
            object_free(view);
        gensym("##calhack##")->binding = nullptr;
        Calendar::TearDown();
    }
    // The stream box in a loaded patcher shown in a view double; the rows' ranges and names.
    std::vector<std::string> shown()
    {
        // The box takes its store from this symbol while it is being made. The binding is needed
        // only for the load and is cleared straight after, so no later box picks it up by
        // accident.
        gensym("##calhack##")->binding = store;
        patcher = load_patch(kStreamPatch);
        gensym("##calhack##")->binding = nullptr;
        box = reinterpret_cast<cal::t_calendarstream*>(
            jbox_get_object(reinterpret_cast<object*>(box_with_id(patcher, "obj-1"))));
        // ASSERT macros return void and cannot be used in a function with a result, hence the
        // expectation followed by a plain return.
        EXPECT_NE(box, nullptr);
        if (!box)
            return {};
        view = static_cast<object*>(object_alloc(tview_class()));
        // Makes the box build its component for this view; the component is then found in last.
        object_method(box, gensym("newpatcherview"), view);
        component = box->last;
        component->setSize(240, 240);
        return rows();
    }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        // The top level of the tree holds only headers and their children are the events. The
        // number of rows comes from the tree and the names from the store by category and
        // position, so the two must agree.
        auto& root = component->root();
        for (int i = 0; i < root.getNumSubItems(); ++i) {
            auto* header = dynamic_cast<cal::CalendarStreamHeaderItem*>(root.getSubItem(i));
            out.push_back(cal::category_header_name(header->reference()));
            for (int j = 0; j < header->getNumSubItems(); ++j)
                out.push_back("  " + cal::item_in_category(box->model, header->reference(), j)->name);
        }
        return out;
    }

    t_jpatcher* patcher = nullptr;
    object* view = nullptr;
    cal::t_calendarstream* box = nullptr;
    cal::CalendarStreamComponent* component = nullptr;
};

TEST_F(Stream, EventsAreListedUnderTheFirstRangeThatHoldsThem)
{
    record_days_ago(0, "now.kivpat", "document");
    // Twenty days back is beyond two weeks, so it goes under last30days. Ranges without events get
    // no header.
    record_days_ago(20, "older.kivpat", "document");
    EXPECT_EQ(shown(), (std::vector<std::string>{"today", "  now.kivpat", "last30days", "  older.kivpat"}));

    store->table->clear();
    for (int i = 0; i < 5; ++i) {
        // Each event is a minute later than the one before, which fixes their order: within a
        // range the oldest comes first.
        now += 60;
        record_days_ago(7, "week" + std::to_string(i) + ".kivpat", "document");
    }
    // A new event reaches the shown tree through the store's notification.
    record("fresh.kivpat", "document", "document");
    EXPECT_EQ(rows(), (std::vector<std::string>{"today", "  fresh.kivpat", "7daysago", "  week0.kivpat", "  week1.kivpat",
                                                "  week2.kivpat", "  week3.kivpat", "  week4.kivpat"}));
}

TEST_F(Stream, RowsTakeTheSizeAndHeadersFoldFromTheirLeftEdge)
{
    record("a.kivpat", "document", "document");
    // The minute's gap puts b.kivpat second, so it is row 1 in the checks below.
    now += 60;
    record("b.kivpat", "document", "document");
    shown();
    auto* header = component->root().getSubItem(0);
    ASSERT_NE(header, nullptr);
    auto* row = header->getSubItem(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getItemHeight(), 24);
    object_method_float(box, gensym("size"), 30.0f, nullptr);
    EXPECT_EQ(row->getItemHeight(), 30);
    // The size goes back to 24 before the clicks, which are checked at that size.
    object_method_float(box, gensym("size"), 24.0f, nullptr);

    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    // Events are built by hand and given straight to the item, so no window or real mouse is
    // needed. Clicks at 3 and 24 fold or unfold the header, and one at 30 leaves it as it is.
    const auto click = [&](float x) {
        const juce::MouseEvent e(source, {x, 5}, {}, 0, 0, 0, 0, 0, component, component, juce::Time::getCurrentTime(),
                                 {x, 5}, juce::Time::getCurrentTime(), 1, false);
        header->itemClicked(e);
    };
    ASSERT_TRUE(header->isOpen());
    click(30);
    EXPECT_TRUE(header->isOpen());
    click(24);
    EXPECT_FALSE(header->isOpen());
    click(3);
    EXPECT_TRUE(header->isOpen());

    static_cast<cal::CalendarItem*>(row)->itemDoubleClicked({source, {40, 5}, {}, 0, 0, 0, 0, 0, component, component,
                                                             juce::Time::getCurrentTime(), {40, 5},
                                                             juce::Time::getCurrentTime(), 2, false});
    EXPECT_EQ(opened, (std::vector<std::string>{"b.kivpat"}));
}

TEST_F(Stream, IsNotMadeWithoutTheStoreHandedOver)
{
    patcher = load_patch(kStreamPatch);
    ASSERT_NE(patcher, nullptr);
    t_jbox* b = box_with_id(patcher, "obj-1");
    // Both outcomes count as not made: no box at all, or a box that holds an object of another
    // class.
    EXPECT_TRUE(!b || object_classname(jbox_get_object(reinterpret_cast<object*>(b))) != gensym("calendarstream"));
}

// ---- the panel ----

class Panel : public Stream {
protected:
    void SetUp() override
    {
        Stream::SetUp();
        view = static_cast<object*>(object_alloc(tview_class()));
        // Registered under a name of its own, so that several views in a run do not clash.
        object_register(gensym("nobox"), symbol_unique(), view);
    }
    void TearDown() override
    {
        // calendarwindow_show is a toggle, so it may be called only while the panel is showing;
        // otherwise it would open one. The panel must close before the view that owns it is freed.
        if (calendarwindow_isshowing(view))
            calendarwindow_show(view);
        Stream::TearDown();
    }
    // Needs an open panel. A section header gives its text alone and an item its number and text,
    // so "2 notes.txt" is the item that menuresult knows as 2.
    std::vector<std::string> menu_of(int y, int m, int d)
    {
        cal::t_calendarwindow* panel = cal::panel_of(view);
        t_datetime date{};
        date.year = y;
        date.month = m;
        date.day = d;
        t_jpopupmenu* menu = nullptr;
        object_method(panel, gensym("calendarmenu"), &date, &menu);
        if (!menu)
            return {"none"};
        std::vector<std::string> out;
        for (juce::PopupMenu::MenuItemIterator it(*jpopupmenu_getjucemenu(menu)); it.next();) {
            const auto& item = it.getItem();
            out.push_back(item.isSectionHeader ? item.text.toStdString()
                                               : std::to_string(item.itemID) + " " + item.text.toStdString());
        }
        // The caller owns the menu it was given and has to destroy it.
        jpopupmenu_destroy(menu);
        return out;
    }
};

TEST_F(Panel, OpensClosesAndClosesWhenTheOwnerIsLocked)
{
    EXPECT_EQ(calendarwindow_show(view), 1);
    EXPECT_EQ(calendarwindow_isshowing(view), 1);
    EXPECT_EQ(calendarwindow_show(view), 0);
    EXPECT_EQ(calendarwindow_isshowing(view), 0);

    ASSERT_EQ(calendarwindow_show(view), 1);
    // The panel follows the owner's attribute, so setting it is enough to close the panel.
    object_attr_setchar(view, gensym("locked"), 1);
    EXPECT_EQ(calendarwindow_isshowing(view), 0);

    // The view is still locked here and the panel opens all the same: it closes when the attribute
    // is set, not because it is set.
    ASSERT_EQ(calendarwindow_show(view), 1);
    object_method(cal::panel_of(view), gensym("clickinscreen"));
    EXPECT_EQ(calendarwindow_isshowing(view), 0);
}

TEST_F(Panel, TheChosenViewStaysForTheNextPanel)
{
    ASSERT_EQ(calendarwindow_show(view), 1);
    cal::t_calendarwindow* panel = cal::panel_of(view);
    ASSERT_NE(panel->grid, nullptr);
    ASSERT_NE(panel->stream, nullptr);
    EXPECT_EQ(object_attr_getlong(panel->grid, gensym("hidden")), 0);
    EXPECT_EQ(object_attr_getlong(panel->stream, gensym("hidden")), 1);
    // Sends what the panel receives when the stream's click area is pressed, with that area as the
    // sender.
    object_method(panel, gensym("clickscreen_mousedown"), panel->streamscreen);
    calendarwindow_show(view);
    ASSERT_EQ(calendarwindow_show(view), 1);
    // Closing and opening made a new panel, so the old pointer must not be used any more.
    panel = cal::panel_of(view);
    EXPECT_EQ(object_attr_getlong(panel->grid, gensym("hidden")), 1);
    EXPECT_EQ(object_attr_getlong(panel->stream, gensym("hidden")), 0);
    // Also puts the grid back as the chosen view. The choice outlasts a panel, so it would
    // otherwise carry over to later ones.
    object_method(panel, gensym("clickscreen_mousedown"), panel->gridscreen);
    EXPECT_EQ(object_attr_getlong(panel->grid, gensym("hidden")), 0);
}

TEST_F(Panel, DayMenusListTheKnownKindsInSections)
{
    record("intro.kivpat", "completed_lesson");
    record("notes.txt", "document", "document");
    record("song.kivpat", "document", "document");
    // "snapshot" is not a kind the menu lists. The day gives no menu, yet its state below is 1,
    // because the event still counts.
    record_days_ago(1, "odd.kivpat", "snapshot");
    ASSERT_EQ(calendarwindow_show(view), 1);
    EXPECT_EQ(menu_of(2026, 3, 15), (std::vector<std::string>{"Completed Lessons", "1 intro.kivpat", "Documents",
                                                              "2 notes.txt", "3 song.kivpat"}));
    EXPECT_EQ(menu_of(2026, 3, 14), std::vector<std::string>{"none"});
    EXPECT_EQ(menu_of(2026, 3, 13), std::vector<std::string>{"none"});

    long state = -1;
    // The arguments go through a call that does not convert them to the method's types, so they
    // are written as long to match what getdaystate reads.
    object_method(cal::panel_of(view), gensym("getdaystate"), 2026L, 3L, 15L, &state);
    EXPECT_EQ(state, 2);
    object_method(cal::panel_of(view), gensym("getdaystate"), 2026L, 3L, 14L, &state);
    EXPECT_EQ(state, 1);

    // The result numbers refer to the menu built last, which was for another day. Asking again for
    // the 15th makes 3 mean song.kivpat; 9 is beyond the menu and opens nothing.
    menu_of(2026, 3, 15);
    object_method(cal::panel_of(view), gensym("menuresult"), 3L);
    object_method(cal::panel_of(view), gensym("menuresult"), 9L);
    EXPECT_EQ(opened, (std::vector<std::string>{"song.kivpat"}));
}

// The panel closes while the grid's day menu is open: its owner locked meanwhile by a patch, or
// the file chosen from the menu closing it as it opens. The grid is gone when either returns.
TEST_F(Panel, ClosedWhileItsDayMenuIsOpen)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "a menu needs an X display";
    record("intro.kivpat", "completed_lesson");
    for (const bool choose : {false, true}) {
        ASSERT_EQ(calendarwindow_show(view), 1);
        cal::t_calendarwindow* panel = cal::panel_of(view);
        auto* grid = reinterpret_cast<cal::t_calendargrid*>(panel->grid);
        ASSERT_NE(grid, nullptr);
        // Looks for the cell instead of computing it, so the test does not depend on the weekday
        // the panel's grid starts with.
        long today = 0;
        while (today < 42 && !cal::grid_cell(grid, today).today)
            ++today;
        ASSERT_LT(today, 42);
        object* owner = view;
        // Copies the owner's pointer, so the lambda does not reach through the panel or the grid,
        // which are gone once the lock has closed the panel.
        const auto lock = [owner] { object_attr_setchar(owner, gensym("locked"), 1); };
        opened.clear();
        if (choose)
            cal::services().open_recent = [this, lock](const char* name, short, t_fourcc) {
                opened.push_back(name);
                lock();
            };
        // Queued before the click because mouse_down does not return while the menu is open; the
        // message runs inside the menu's own loop. It captures by value since it runs later.
        juce::MessageManager::callAsync([lock, choose] {
            juce::Component* menu = juce::Component::getCurrentlyModalComponent();
            if (choose && menu) {
                // The down key moves to the first item that can be chosen, passing over the
                // section header, and return picks it.
                menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
                menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                return;
            }
            // Locks first and dismisses after, so the panel closes while the menu is still up. If
            // no menu was found in the choosing pass, this also ends the wait, and the check on
            // opened then fails.
            lock();
            juce::PopupMenu::dismissAllActiveMenus();
        });
        // The panel's grid is 240 wide. The row gets one more for the header and a half to reach
        // the middle: cell 14 is column 0 of the third week, so the click is at 0.5 by 3.5 cells.
        const double cell = 240.0 / 7;
        // Without a window here the panel's patcher stands for its view, as in the grid's tests.
        mouse_down(grid, panel->view ? panel->view : panel->patcher,
                   t_pt{(today % 7 + 0.5) * cell, (today / 7 + 1.5) * cell});
        // From here on only the view is used: panel and grid point to objects that went with the
        // panel.
        EXPECT_EQ(calendarwindow_isshowing(view), 0) << (choose ? "chosen" : "locked");
        EXPECT_EQ(opened, choose ? std::vector<std::string>{"intro.kivpat"} : std::vector<std::string>{});
        // Unlocks the view so that the next pass again starts from an unlocked owner and its lock
        // is a real change.
        object_attr_setchar(view, gensym("locked"), 0);
    }
}

}  // namespace
}  // namespace kiv::test::calendar
