// Lesson files read into lesson records (times, levels, steps, topics), their statuses from the
// calendar and an open work patcher, the work patcher made from the start patcher, the drawer
// width rules, and the application object's "openlesson".
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <utility>
#include <vector>

#include "app/console_rows_support.h"
#include "app/folder_id_support.h"
#include "app/search_folder_support.h"
#include "app/started_app_fixture.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/calendar.h"
#include "kiv/command.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/jconvert.h"
#include "kiv/jwind_window.h"
#include "kiv/object.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "lessons/lesson.h"
#include "lessons/lessondesc.h"
#include "lessons/lessonwindow.h"
#include "lessons/lessonwindow_layout.h"
#include "app/lesson_movie_double.h"
#include "kiv/jaccess.h"
#include "kiv/qelem.h"

namespace {

namespace fs = std::filesystem;

// Fields not set here stay zero from the braces, so minute and second are 0 and the result is
// exactly 12:00:00. Noon keeps the clock about twelve hours away from either date change, so the
// tests can speak of whole days.
int64_t lessontest_noon(int year, int month, int day)
{
    t_datetime dt{};
    dt.year = year;
    dt.month = month;
    dt.day = day;
    dt.hour = 12;
    return systime_datetoseconds(&dt);
}

// The program started headless, a folder of lesson files on the search path, and the calendar's
// clock at noon on a day of the test's choosing.
class Lessons : public kiv::test::StartedApp {
protected:
    // The base SetUp runs first because the path id, the calendar and the lesson calls below work
    // inside the started program. The folder itself exists earlier, as a member built with the
    // fixture, so its path can be turned into an id here.
    void SetUp() override
    {
        StartedApp::SetUp();
        ++s_runs_;
        id_ = kiv::test::folder_path_id(folder_.path);
        ASSERT_NE(id_, 0);
        // A copy taken before the clock is replaced, so that TearDown can put the earlier services
        // back.
        saved_ = kiv::controls::calendar::services();
        now_ = lessontest_noon(2026, 6, 10);
        // The lambda captures the fixture and reads now_ at each call. A test therefore moves the
        // calendar to another day by assigning now_, without installing the clock again.
        kiv::controls::calendar::services().now = [this] { return now_; };
    }
    void TearDown() override
    {
        // The replaced clock points into this fixture object, which goes away after the test.
        // Restoring the services here keeps a later calendar call from reading a dead now_.
        kiv::controls::calendar::services() = saved_;
        folder_.forget();
        StartedApp::TearDown();
    }
    void write(const std::string& name, const std::string& text) { folder_.write(name, text); }
    // Writes the text first and then opens it by name within the folder of id_. A null result
    // means the file did not yield a lesson, which is why callers assert on the pointer before
    // using the record.
    t_lesson* open(const std::string& name, const std::string& text)
    {
        write(name, text);
        return lesson_open(name.c_str(), id_, 0);
    }
    // For tests that care about the status alone: the date and the return value of lesson_status
    // are dropped. Where those two matter, a test calls lesson_status itself.
    static long status_of(t_lesson* x)
    {
        long status = -1;
        t_datetime date{};
        lesson_status(x, &date, &status);
        return status;
    }

    // Static because googletest builds a new fixture object for each test. The count goes up in
    // SetUp and is put into file names, so that tests which depend on a lesson having no calendar
    // events yet get a path of their own, such as "status5.kivlesson".
    inline static int s_runs_ = 0;
    kiv::test::SearchFolder folder_{"lessons"};
    short id_ = 0;
    int64_t now_ = 0;
    kiv::controls::calendar::Services saved_;
};

// The type of the atom decides the unit: numbers are taken as milliseconds, symbols are parsed as
// clock text.
TEST_F(Lessons, TimesAreMillisecondsOrMinutesSecondsAndHundredths)
{
    struct Case {
        atom value;
        double ms;
    };
    auto sym = [](const char* s) { atom a; atom_setsym(&a, gensym(s)); return a; };
    auto num = [](t_atom_long v) { atom a; atom_setlong(&a, v); return a; };
    auto flt = [](double v) { atom a; atom_setfloat(&a, v); return a; };
    // "1:30" is 90 seconds, so 90000. With a third part the last one counts hundredths: "0:05:50"
    // is 5 seconds and 50 hundredths, so 5500. A symbol without a colon is minutes, so "2" gives
    // 120000 while the integer 1500 stays 1500. Text that is no time gives 0 rather than an error.
    const Case cases[] = {
        {sym("1:30"), 90000}, {sym("0:05:50"), 5500}, {num(1500), 1500}, {flt(250.5), 250.5},
        {sym("2"), 120000},   {sym("soon"), 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(lesson_time(&c.value), c.ms) << atom_gettype(&c.value);
}

// One file with all the metadata set and three steps that each leave out something different, so
// the explicit values and the fallbacks for missing ones are checked on the same record.
TEST_F(Lessons, FileFillsTheRecordAndItsSteps)
{
    // The second step has a plain number as its start, no stop and a number of its own; the third
    // has a start and nothing else. The expectations further down depend on exactly these gaps.
    t_lesson* x = open("cords.kivlesson", R"({
      "metadata": {"title": "Cords", "id": "cords", "description": "Join two boxes", "estimated_time": 12,
                   "level": "advanced", "sequence": 4, "topics": ["basics", "cords"], "minwidth": 300, "maxwidth": 420},
      "files": {"start_patcher": "cords_start.kivpat", "end_patcher": "cords_end.kivpat", "movie": "cords.mov",
                "coverimage": "cords.png"},
      "steps": [{"start": "0:10", "stop": "0:20", "description": "Make a box", "comment": "Double-click", "name": "p1"},
                {"start": 25000, "number": 7},
                {"start": "1:00"}]})");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->title->name, "Cords");
    EXPECT_STREQ(x->id->name, "cords");
    EXPECT_STREQ(x->description, "Join two boxes");
    EXPECT_EQ(x->estimatedtime, 12);
    // The word "advanced" is stored as the number 2.
    EXPECT_EQ(x->level, 2);
    EXPECT_EQ(x->sequence, 4);
    EXPECT_EQ(x->minwidth, 300);
    EXPECT_EQ(x->maxwidth, 420);
    // Follows from the "movie" entry under "files"; no key sets it directly.
    EXPECT_EQ(x->hasmovie, 1);
    EXPECT_STREQ(x->startpatcher->name, "cords_start.kivpat");
    ASSERT_NE(x->endpatcher, nullptr);
    EXPECT_STREQ(x->endpatcher->name, "cords_end.kivpat");
    EXPECT_EQ(x->folder, id_);
    ASSERT_EQ(x->stepcount, 3);
    EXPECT_DOUBLE_EQ(x->steps[0].start, 10000);
    EXPECT_DOUBLE_EQ(x->steps[0].stop, 20000);
    EXPECT_STREQ(x->steps[0].description, "Make a box");
    EXPECT_STREQ(x->steps[0].comment, "Double-click");
    EXPECT_EQ(x->steps[0].name, gensym(""));  // a movie lesson has no pages
    // Without a "number" a step is numbered by its place, counted from 1.
    EXPECT_EQ(x->steps[0].number, 1);
    // A missing stop: the next start, or -1 for the last.
    EXPECT_DOUBLE_EQ(x->steps[1].stop, 60000);
    // An explicit number applies to its own step and does not shift the ones after it: the third
    // step below is still 3, not 8.
    EXPECT_EQ(x->steps[1].number, 7);
    EXPECT_STREQ(x->steps[1].description, "");
    EXPECT_DOUBLE_EQ(x->steps[2].stop, -1);
    EXPECT_EQ(x->steps[2].number, 3);
    EXPECT_TRUE(lesson_hastopic(x, gensym("cords")));
    EXPECT_FALSE(lesson_hastopic(x, gensym("audio")));
    // The call takes no lesson, so its list is not tied to the record opened here. That is why the
    // count has a lower bound, the two topics of this file, instead of an exact value.
    long count = 0;
    symbol** topics = nullptr;
    lesson_gettopics(&count, &topics);
    ASSERT_GE(count, 2);
    // The strict comparison checks two things at once: the names are in ascending order, and no
    // topic appears twice.
    for (long i = 1; i < count; ++i)
        EXPECT_LT(std::string(topics[i - 1]->name), std::string(topics[i]->name));
    // The array belongs to the caller and is released here; the symbols it points to are left
    // alone.
    sysmem_freeptr(topics);
}

// The level is accepted as one of three words. Everything else, an unknown word or even a bare
// number, falls back to 0.
TEST_F(Lessons, LevelWordsAndDefaults)
{
    // The strings are pasted into the JSON as they stand, so the inner quotes make a JSON string.
    // The last row has none and is therefore the number 2, which gives level 0 and not "advanced".
    const struct {
        const char* level;
        long expected;
    } cases[] = {{R"("intro")", 0}, {R"("intermediate")", 1}, {R"("advanced")", 2}, {R"("expert")", 0}, {"2", 0}};
    for (const auto& c : cases) {
        // The same file is rewritten for each row, so the loop also depends on lesson_open reading
        // the file anew: a record kept from the first row would still say 0 when "intermediate"
        // expects 1.
        t_lesson* x = open("level.kivlesson", std::string(R"({"metadata": {"level": )") + c.level + "}}");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->level, c.expected) << c.level;
    }
    // Neither "metadata" nor "files" nor steps: the zero defaults, and a lesson without movie
    // whose steps keep their page names.
    t_lesson* bare = open("bare.kivlesson", R"({"steps": [{"start": 0, "name": "page1.html"}]})");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->level, 0);
    EXPECT_EQ(bare->hasmovie, 0);
    EXPECT_EQ(bare->endpatcher, nullptr);
    EXPECT_EQ(bare->title, gensym(""));
    ASSERT_EQ(bare->stepcount, 1);
    // The counterpart of the movie lesson above, where a step's "name" is dropped and reads as the
    // empty symbol.
    EXPECT_STREQ(bare->steps[0].name->name, "page1.html");
}

// Text that is not JSON and a file that does not exist end the same way: a null lesson and one
// console line with the file's name. Callers can't tell the two apart by the result.
TEST_F(Lessons, UnreadableFileIsReported)
{
    write("broken.kivlesson", "{ not json");
    EXPECT_EQ(lesson_open("broken.kivlesson", id_, 0), nullptr);
    EXPECT_EQ(kiv::test::console_count("lesson broken.kivlesson: can't open"), 1);
    EXPECT_EQ(lesson_open("absent.kivlesson", id_, 0), nullptr);
    EXPECT_EQ(kiv::test::console_count("lesson absent.kivlesson: can't open"), 1);
}

// Walks one lesson through its statuses in order. Each part builds on the calendar events left by
// the part before, so the steps can't be reordered or run alone.
TEST_F(Lessons, StatusFollowsTheCalendarAndTheWorkPatcher)
{
    // The start patcher has to be a real, loadable file, since "in progress" depends on a work
    // patcher that lesson_show made from it.
    write("status_start.kivpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    // A name of this run's own: the calendar keeps the events of earlier runs in this process.
    const std::string name = "status" + std::to_string(s_runs_) + ".kivlesson";
    t_lesson* x = open(name,
                       R"({"metadata": {"title": "Status"}, "files": {"start_patcher": "status_start.kivpat"}})");
    ASSERT_NE(x, nullptr);
    t_datetime date{};
    // A leftover year, so that the check for 0 below proves the date was cleared and not merely
    // left as it came.
    date.year = 1999;
    long status = -1;
    // The return value says whether a date was found: 0 here, with no event yet, and 1 after the
    // lesson has been shown.
    EXPECT_EQ(lesson_status(x, &date, &status), 0);
    EXPECT_EQ(status, LESSON_NOTSTARTED);
    EXPECT_EQ(date.year, 0);  // cleared
    EXPECT_STREQ(lesson_statusword(LESSON_NOTSTARTED), "Not Started");

    // Showing does two things that the status depends on: it makes the work patcher and it enters
    // the lesson in the calendar under the current day.
    lesson_show(x);
    ASSERT_NE(x->workpatcher, nullptr);
    EXPECT_EQ(status_of(x), LESSON_INPROGRESS);
    // Freeing the patcher also clears the pointer in the lesson. From then on the status comes
    // from the calendar alone, so it drops from in progress to started, dated on the day of the
    // fixture's clock.
    object_free(x->workpatcher);
    EXPECT_EQ(x->workpatcher, nullptr);
    EXPECT_EQ(lesson_status(x, &date, &status), 1);
    EXPECT_EQ(status, LESSON_STARTED);
    EXPECT_EQ(date.year, 2026);
    EXPECT_EQ(date.day, 10);

    // The calendar event is filed under the full path of the lesson file, so the path is built
    // from the same folder id and name that opened it.
    char path[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_topathname(id_, name.c_str(), path), 0);
    // Adds the completion event by hand, which keeps the lesson window and its movie out of this
    // test.
    calendar_addevent(path, "Status", gensym("lesson"), gensym("completed_lesson"));
    EXPECT_EQ(status_of(x), LESSON_COMPLETED);
    // Re-opened on the day of its completion: still completed.
    lesson_show(x);
    ASSERT_NE(x->workpatcher, nullptr);
    object_free(x->workpatcher);
    EXPECT_EQ(status_of(x), LESSON_COMPLETED);
    // On a later day it is started again, and the completion of the earlier day still counts.
    now_ = lessontest_noon(2026, 6, 11);
    lesson_show(x);
    ASSERT_NE(x->workpatcher, nullptr);
    object_free(x->workpatcher);
    EXPECT_EQ(status_of(x), LESSON_COMPLETED);
}

// Covers the whole life of a work patcher: how it is set up, the lesson window that comes with it,
// a second show while it is open, its end, and a start patcher that can't be loaded.
TEST_F(Lessons, WorkPatcherIsAnUntitledUnlockedCopyOfTheStartPatcher)
{
    write("work_start.kivpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    t_lesson* x = open("work.kivlesson",
                       R"({"metadata": {"title": "Work"}, "files": {"start_patcher": "work_start.kivpat"}})");
    ASSERT_NE(x, nullptr);
    lesson_show(x);
    object* p = x->workpatcher;
    ASSERT_NE(p, nullptr);
    // No file name, although the patcher was read from one: the copy is not bound to the start
    // patcher's file. What the user sees is the name made from "lesson " and the lesson's title.
    EXPECT_EQ(jpatcher_get_filename(p), gensym(""));
    EXPECT_STREQ(jpatcher_get_name(p)->name, "lesson Work");
    EXPECT_EQ(jpatcher_get_dirty(p), 0);
    if (!(kiv_target_flags_get() & KIV_TARGET_RUNTIME))  // the runtime keeps patchers locked
        EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 0);
    t_rect area{};
    // The expected size is taken from the display of the machine running the test, not from fixed
    // numbers. It is 64 less each way: a display area of 1440 x 900 gives 1376 x 836. The 300 x
    // 200 in the start patcher's file plays no part.
    jmonitor_getdisplayrect(1, 0, &area);
    t_rect def{};
    ASSERT_EQ(object_attr_get_rect(p, gensym("defrect"), &def), 0);
    EXPECT_DOUBLE_EQ(def.x, 0);
    EXPECT_DOUBLE_EQ(def.y, 0);
    EXPECT_DOUBLE_EQ(def.width, area.width - 64);
    EXPECT_DOUBLE_EQ(def.height, area.height - 64);
    // The lesson window beside the work patcher's view, alive once the lesson is shown.
    ASSERT_NE(x->lessonwindow, nullptr);
    auto* window = reinterpret_cast<t_lessonwindow*>(x->lessonwindow);
    EXPECT_EQ(object_classname(x->lessonwindow), gensym("lessonwindow"));
    // The links run both ways: the lesson points to its patcher and window, and the window points
    // back to both.
    EXPECT_EQ(window->workpatcher, p);
    EXPECT_EQ(window->lesson, x);
    // Shown again while open: no second patcher.
    lesson_show(x);
    // The same pointer as before, so showing an open lesson neither replaces the patcher nor loses
    // work done in it.
    EXPECT_EQ(x->workpatcher, p);
    // The lesson window does not outlive the work patcher. Freeing the patcher clears both
    // pointers in the lesson, so the lesson can be shown afresh later.
    object_free(p);
    EXPECT_EQ(x->workpatcher, nullptr);
    EXPECT_EQ(x->lessonwindow, nullptr);

    // A start patcher that does not load: no work patcher.
    t_lesson* none = open("none.kivlesson", R"({"files": {"start_patcher": "nowhere.kivpat"}})");
    ASSERT_NE(none, nullptr);
    lesson_show(none);
    EXPECT_EQ(none->workpatcher, nullptr);
    // The calendar entry does not depend on the patcher having loaded: the attempt alone counts as
    // started.
    EXPECT_EQ(status_of(none), LESSON_STARTED);
}

// The default width comes from the display; the width for a lesson then weighs that default
// against the lesson's own minimum and maximum and the room there is.
TEST_F(Lessons, DrawerWidthRules)
{
    t_rect area{};
    jmonitor_getdisplayrect(1, 0, &area);
    // 38 percent of the display's width, cut to a whole number and held to 500 at most. A width of
    // 1001 gives 380.38, so 380; a width of 1920 gives 729 and is held to 500.
    EXPECT_EQ(lesson_defaultdrawerwidth(), std::min(static_cast<long>(std::trunc(0.38 * area.width)), 500L));
    // A record made without a file is enough, since the rule uses its two width fields; the loop
    // overwrites both for each row.
    t_lesson* x = lesson_new();
    // A minimum or maximum of 0 means that none is set. When both apply the maximum has the last
    // word: in the final row the minimum of 900 exceeds the room of 800 and would win, but the
    // maximum of 600 brings it down to 600.
    const struct {
        long min, max, room, expected;
    } cases[] = {
        {0, 0, 800, 380},    // the default
        {300, 0, 800, 380},  // a minimum that fits: the default
        {900, 0, 800, 900},  // a minimum larger than the room
        {0, 350, 800, 350},  // a maximum smaller than the room
        {0, 900, 800, 380},  // a maximum larger than the room: the candidate
        {900, 600, 800, 600},
    };
    for (const auto& c : cases) {
        x->minwidth = c.min;
        x->maxwidth = c.max;
        // The 380 passed in is the candidate width, so the results don't depend on the display of
        // the machine.
        EXPECT_EQ(lesson_drawerwidth(x, c.room, 380), c.expected) << c.min << " " << c.max << " " << c.room;
    }
}

// Goes through the application object's message instead of lesson_open, so the file is found by
// name alone, without a folder id.
TEST_F(Lessons, OpenLessonMessageFindsTheFileOnTheSearchPath)
{
    write("msg_start.kivpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    write("msg.kivlesson", R"({"metadata": {"title": "Msg"}, "files": {"start_patcher": "msg_start.kivpat"}})");
    atom a;
    atom_setsym(&a, gensym("msg.kivlesson"));
    send_atoms("openlesson", {a});
    symbol* kind = nullptr;
    t_datetime date{};
    // The message returns no lesson to look at, so the calendar entry serves as proof that it was
    // opened. The symbol starts out null and is filled in when an event is found.
    calendar_search("msg.kivlesson", gensym("lesson"), 0, &date, &kind);
    EXPECT_EQ(kind, gensym("lesson"));
    // Not on the search path: nothing, and nothing said.
    atom_setsym(&a, gensym("elsewhere.kivlesson"));
    send_atoms("openlesson", {a});
    // Unlike a direct lesson_open of a missing file, which does write this line to the console.
    EXPECT_EQ(kiv::test::console_count("lesson elsewhere.kivlesson: can't open"), 0);
}

// The arguments are the view's width and height, whether there is a movie, and the movie's own
// size. The pure layout function needs no running program, so these tests do without the fixture.
TEST(LessonWindowLayout, MovieFitsTheViewOrTheHeightLeft)
{
    t_lessonwindow_layout l{};
    // Room enough: the movie takes the width.
    lessonwindow_layout(400, 900, 1, 1920, 1080, &l);
    // 1080 * 400 / 1920 is 225, well under the 900 - 134 = 766 available. The controls hang below
    // the movie at fixed distances, and the comment takes what is left: 900 - 335 = 565.
    EXPECT_DOUBLE_EQ(l.media.height, 1080.0 * 400 / 1920);
    EXPECT_DOUBLE_EQ(l.media.width, 400);
    EXPECT_DOUBLE_EQ(l.counter.y, l.media.height + 36);
    EXPECT_DOUBLE_EQ(l.play.y, l.media.height + 60);
    EXPECT_DOUBLE_EQ(l.next.x, 400 - 85.5);
    EXPECT_DOUBLE_EQ(l.comment.height, 900 - (l.media.height + 110));
    // Too short for its height: h - 134 high and as wide as that height allows.
    lessonwindow_layout(400, 300, 1, 1920, 1080, &l);
    // At full width the movie would need 225, but 300 - 134 leaves 166. The width then follows the
    // height: 166 * 1920 / 1080 is 295.1, cut to 295.
    EXPECT_DOUBLE_EQ(l.media.height, 166);
    EXPECT_DOUBLE_EQ(l.media.width, std::trunc(166.0 * 1920 / 1080));
    // Without movie, or a movie of no size: 640 x 800 and the full width.
    for (const double dim : {0.0, 1920.0}) {
        // The first round is a movie flagged as present but 0 x 0, the second a proper size with
        // the flag off. At 640 x 800 the full width of 400 would need a height of 500, so the
        // height is again held to 166, yet the width stays 400 instead of shrinking with it.
        lessonwindow_layout(400, 300, dim == 0 ? 1 : 0, dim, dim == 0 ? 0 : 1080, &l);
        EXPECT_FALSE(std::isnan(l.media.height));
        EXPECT_DOUBLE_EQ(l.media.height, 166);
        EXPECT_DOUBLE_EQ(l.media.width, 400);
    }
}

// Checks the small conversions behind the time display and the sliders, above all that a duration
// of 0 never reaches a division.
TEST(LessonWindowLayout, TimeTextFractionsAndTheRangeSlider)
{
    char text[64];
    // 65000 ms is 1 minute 5 seconds and 754000 ms is 12 minutes 34 seconds; both parts are padded
    // to two digits.
    lessonwindow_timetext(65000, 754000, text, sizeof text);
    EXPECT_STREQ(text, "01:05 / 12:34");
    lessonwindow_timetext(0, 0, text, sizeof text);
    EXPECT_STREQ(text, "00:00 / 00:00");
    // A step from 10000 to 30000 in a movie of 100000 ms. The range slider runs from 0 to 200, so
    // the ends land on 10000 / 100000 * 200 = 20 and on 60.
    const t_lesson_step step{10000, 30000, "", "", 1, nullptr};
    double lo = -1, hi = -1;
    lessonwindow_range(&step, 100000, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 20);
    EXPECT_DOUBLE_EQ(hi, 60);
    // A duration of 0 (a movie box without a movie): no NaN, no infinity.
    lessonwindow_range(&step, 0, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0);
    EXPECT_DOUBLE_EQ(hi, 0);
    EXPECT_DOUBLE_EQ(lessonwindow_fraction(500, 0), 0);
    EXPECT_DOUBLE_EQ(lessonwindow_fraction(500, 1000), 0.5);
}

// The dividing line is a quarter of the step's length, measured from its start.
TEST(LessonWindowLayout, PreviousRestartsLateAndGoesBackEarly)
{
    // The steps live on the stack and the lesson merely borrows them; it is a plain record here
    // that is not handed to object_free.
    t_lesson_step steps[] = {{0, 10000, "", "", 1, nullptr}, {10000, 20000, "", "", 2, nullptr}};
    t_lesson x{};
    x.steps = steps;
    x.stepcount = 2;
    // The second step is 10000 long, so its first quarter ends at 12500. At 15000 the step
    // restarts; at 12500 exactly it still goes back, so the limit belongs to the early side. From
    // the first step the answer is 0 either way, as there is nothing before it.
    const struct {
        long step;
        double position;
        long expected;
    } cases[] = {{1, 15000, 1}, {1, 12500, 0}, {1, 11000, 0}, {0, 1000, 0}, {0, 5000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lessonwindow_previous(&x, c.step, c.position), c.expected) << c.step << " " << c.position;
}

// A movie lesson of three steps in a lesson window of its own, with the movie player stand-in.
class LessonWindow : public Lessons {
protected:
    void SetUp() override
    {
        Lessons::SetUp();
        kiv::test::lessonmovie_class("imovie");
        kiv::test::lessonmovie_class("rslider");
        kiv::test::lesson_movie() = {};
        lessondesc_resetuserorigin();
    }
    // The order matters: free the window, let the work it deferred run while the program is still
    // up, and only then shut down through the base class.
    void TearDown() override
    {
        if (window_)
            object_free(window_);
        lessonwin_run_deferred();
        lessondesc_resetuserorigin();
        Lessons::TearDown();
    }
    // Several passes instead of one, so that work which is queued during a pass gets its turn in a
    // later one.
    static void lessonwin_run_deferred()
    {
        for (int i = 0; i < 5; ++i)
            sched_dequeue();
    }
    t_lessonwindow* make(const std::string& steps, const char* name = "movie.kivlesson")
    {
        lesson_ = open(name, std::string(R"({"metadata": {"title": "Movie", "description": "Watch"},
            "files": {"start_patcher": "nowhere.kivpat", "movie": "film.mov", "end_patcher": "answer.kivpat"},
            "steps": )") + steps + "}");
        if (!lesson_)
            return nullptr;
        window_ = lessonwindow_new(lesson_, nullptr);
        lessonwin_run_deferred();
        return window_;
    }
    t_lessonwindow* make3()
    {
        return make(R"([{"start": 0, "stop": "0:02", "description": "First thing", "comment": "Begin here"},
                        {"start": "0:03", "stop": "0:06", "description": "Second thing", "comment": "Then this"},
                        {"start": "0:07"}])");
    }
    // A null box and a box without the attribute both read as empty text, so callers can compare
    // strings without checking pointers.
    static std::string text_of(object* box)
    {
        symbol* s = box ? object_attr_getsym(box, gensym("text")) : nullptr;
        return s ? s->name : "";
    }
    // A popup carries the step number counted from 1, -1 for the introduction or 1000 for the
    // completion. -100 stands for no popup and can't be mistaken for one of these.
    static long popup_step(t_lessonwindow* w)
    {
        return w->popup ? object_attr_getlong(w->popup, gensym("step")) : -100;
    }
    static int received(const char* selector)
    {
        int n = 0;
        for (const auto& m : kiv::test::lesson_movie().received)
            n += m.first == selector;
        return n;
    }
    // One poll of the movie, as the clock's queue element does.
    static void poll(t_lessonwindow* w)
    {
        // First the position is brought up to date, then the autostop judges it. The other way
        // round it would decide on the position of the previous poll.
        lessonwindow_poll(w);
        lessonwindow_checkautostop(w);
    }

    t_lesson* lesson_ = nullptr;
    // Stays null in a test that gets its window through lesson_show. Such a window ends with its
    // work patcher, and TearDown must not free it a second time.
    t_lessonwindow* window_ = nullptr;
};

TEST_F(LessonWindow, CounterShowsTheStartPromptThenTheStep)
{
    t_lessonwindow* w = make3();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->media, nullptr);
    EXPECT_DOUBLE_EQ(w->duration, 10000);
    // The record says -1 for a last step without a stop; the window replaces this with the
    // duration less 1 ms, 10000 - 1.
    EXPECT_DOUBLE_EQ(lesson_->steps[2].stop, 9999);  // the last step ends with the movie
    EXPECT_EQ(text_of(w->heading), "Watch");
    EXPECT_EQ(text_of(w->counter), "Click the \u25B6 Buton to Start the Lesson");
    EXPECT_EQ(text_of(w->comment), "");
    EXPECT_EQ(popup_step(w), -1);  // the introduction
    // Buttons are disabled by making them ignore clicks. Before the start there is nothing to go
    // back to, while "next" is already usable.
    EXPECT_EQ(object_attr_getlong(w->previous, gensym("ignoreclick")), 1);
    EXPECT_EQ(object_attr_getlong(w->next, gensym("ignoreclick")), 0);

    // The first play ends the waiting state, so the prompt gives way to the step's counter,
    // comment and popup along with the movie's resume.
    lessonwindow_playpause(w);
    EXPECT_EQ(text_of(w->counter), "Step 1 / 3");
    EXPECT_EQ(text_of(w->comment), "Begin here");
    EXPECT_EQ(received("resume"), 1);
    EXPECT_EQ(popup_step(w), 1);
    ASSERT_EQ(kiv::test::lesson_movie().range.size(), 2u);
    EXPECT_DOUBLE_EQ(kiv::test::lesson_movie().range[0], 0);
    // The first step stops at 2000 of 10000 ms, which is 40 on the slider's scale of 200.
    EXPECT_DOUBLE_EQ(kiv::test::lesson_movie().range[1], 2000.0 / 10000 * 200);
    // The movie plays on: the time and the scrubber follow it.
    kiv::test::lesson_movie().fraction = 0.15;
    poll(w);
    EXPECT_EQ(text_of(w->time), "00:01 / 00:10");
    EXPECT_DOUBLE_EQ(scrubber_value(w->scrubber), 0.15);
    // The button shows what a click would do, so while the movie plays it has the pause picture.
    EXPECT_EQ(object_attr_getsym(w->play, gensym("filename")), gensym("roundpause.svg"));
}

// With autostop on, the step rules the movie; with it off, the movie rules the step. Both halves
// run on the same window, one after the other.
TEST_F(LessonWindow, AutostopPausesAtTheStepsStopAndOffFollowsTheMovie)
{
    t_lessonwindow* w = make3();
    ASSERT_NE(w, nullptr);
    lessonwindow_playpause(w);
    kiv::test::lesson_movie().fraction = 0.2;  // the first step's stop
    poll(w);
    EXPECT_EQ(received("pause"), 1);
    EXPECT_EQ(w->playing, 0);
    // The pause at the stop does not move on by itself: the step stays the first one until play is
    // pressed again.
    EXPECT_EQ(w->step, 0);
    EXPECT_EQ(object_attr_getsym(w->play, gensym("filename")), gensym("roundplay.svg"));
    // Play at the stop goes on to the next step.
    lessonwindow_playpause(w);
    EXPECT_EQ(w->step, 1);
    EXPECT_EQ(text_of(w->counter), "Step 2 / 3");

    // The message toggles the setting, which was on, so one call switches it off.
    object_method(w, gensym("autostop"));
    EXPECT_EQ(w->autostop, 0);
    kiv::test::lesson_movie().playing = 1;
    kiv::test::lesson_movie().fraction = 0.75;  // inside the third step
    // Remembered beforehand, because the count already holds the pause of the first half.
    const int pauses = received("pause");
    poll(w);
    EXPECT_EQ(received("pause"), pauses);
    // 0.75 of the movie is 7500 ms. The second step's stop at 6000 is passed without a pause, and
    // the step follows the position from the second to the third.
    EXPECT_EQ(w->step, 2);
    EXPECT_EQ(text_of(w->counter), "Step 3 / 3");
}

// The same quarter rule as in the layout test, here through the window, its position and the
// messages that reach the movie.
TEST_F(LessonWindow, PreviousRestartsLateInAStepAndGoesBackInItsFirstQuarter)
{
    t_lessonwindow* w = make3();
    ASSERT_NE(w, nullptr);
    lessonwindow_playpause(w);
    lessonwindow_nextstep(w, false);
    ASSERT_EQ(w->step, 1);
    // The second step runs from 3000 to 6000 ms, so its first quarter ends at 3750. At 0.5, or
    // 5000 ms, it restarts at its own start, 0.3; at 0.35, or 3500 ms, it goes back to the first
    // step at 0.
    const struct {
        double fraction;
        long step;
        double pos;
    } cases[] = {{0.5, 1, 0.3}, {0.35, 0, 0.0}};
    for (const auto& c : cases) {
        w->step = 1;
        kiv::test::lesson_movie().fraction = c.fraction;
        kiv::test::lesson_movie().playing = 0;
        lessonwindow_poll(w);
        lessonwindow_previousstep(w);
        EXPECT_EQ(w->step, c.step) << c.fraction;
        EXPECT_DOUBLE_EQ(kiv::test::lesson_movie().received.back().second, c.pos) << c.fraction;
    }
    // At the first step early on: nothing.
    kiv::test::lesson_movie().fraction = 0;
    lessonwindow_poll(w);
    // An unchanged number of messages shows that the movie was left alone entirely, not sent back
    // to where it already stood.
    const size_t before = kiv::test::lesson_movie().received.size();
    lessonwindow_previousstep(w);
    EXPECT_EQ(w->step, 0);
    EXPECT_EQ(kiv::test::lesson_movie().received.size(), before);
}

TEST_F(LessonWindow, ReachingTheLastStepRecordsTheCompletionOnce)
{
    // The status is read from the calendar, so the name must not have a completion from an earlier
    // run in this process.
    const std::string name = "one" + std::to_string(s_runs_) + ".kivlesson";
    t_lessonwindow* w = make(R"([{"start": 0, "description": "All of it"}])", name.c_str());
    ASSERT_NE(w, nullptr);
    // A one-step lesson: completed by the first update.
    EXPECT_EQ(w->completed, 1);
    EXPECT_EQ(status_of(lesson_), LESSON_COMPLETED);
    EXPECT_EQ(object_attr_getlong(w->next, gensym("ignoreclick")), 0);  // enabled until started
    lessonwindow_playpause(w);
    EXPECT_EQ(object_attr_getlong(w->next, gensym("ignoreclick")), 1);
    // Near the end of the movie the completion popup shows.
    kiv::test::lesson_movie().fraction = 0.995;
    kiv::test::lesson_movie().playing = 0;
    lessonwindow_poll(w);
    lessonwindow_updateforstep(w);
    // 1000 is the step number of the completion popup, far above the number of a real step here.
    EXPECT_EQ(popup_step(w), 1000);
}

// Looks at each number that is derived by dividing by the duration or the size: the time text, the
// slider's range, the scrubber, the values sent to the movie and the media box's rectangle.
TEST_F(LessonWindow, AMovieWithoutDurationOrSizeGivesNoNaN)
{
    // Set before the window is made, since it takes the duration and size from the movie while it
    // is being built.
    kiv::test::lesson_movie().duration = 0;
    kiv::test::lesson_movie().width = 0;
    kiv::test::lesson_movie().height = 0;
    t_lessonwindow* w = make(R"([{"start": 0, "stop": 500}, {"start": 500}])");
    ASSERT_NE(w, nullptr);
    lessonwindow_playpause(w);
    kiv::test::lesson_movie().fraction = 0.5;
    poll(w);
    EXPECT_EQ(text_of(w->time), "00:00 / 00:00");
    for (double v : kiv::test::lesson_movie().range)
        EXPECT_FALSE(std::isnan(v) || std::isinf(v));
    EXPECT_FALSE(std::isnan(scrubber_value(w->scrubber)));
    for (const auto& m : kiv::test::lesson_movie().received)
        EXPECT_FALSE(std::isnan(m.second) || std::isinf(m.second)) << m.first;
    t_rect r{};
    lessonwindow_resized(w);
    ASSERT_EQ(object_attr_get_rect(w->media, gensym("patching_rect"), &r), 0);
    EXPECT_FALSE(std::isnan(r.height) || std::isnan(r.width));
}

// Repeats the numbers of the layout test on a real window, to show that the computed rectangles
// reach the boxes.
TEST_F(LessonWindow, ATallMovieInAShortViewTakesTheHeightLeft)
{
    kiv::test::lesson_movie().width = 1920;
    kiv::test::lesson_movie().height = 1080;
    t_lessonwindow* w = make3();
    ASSERT_NE(w, nullptr);
    w->view = nullptr;  // the size of the window's rectangle, not of a view
    w->viewrect = t_rect{0, 0, 400, 300};
    lessonwindow_resized(w);
    t_rect media{}, play{};
    ASSERT_EQ(object_attr_get_rect(w->media, gensym("patching_rect"), &media), 0);
    EXPECT_DOUBLE_EQ(media.height, 166);
    EXPECT_DOUBLE_EQ(media.width, std::trunc(166.0 * 1920 / 1080));
    ASSERT_EQ(object_attr_get_rect(w->play, gensym("patching_rect"), &play), 0);
    EXPECT_DOUBLE_EQ(play.y, 166 + 60);
}

TEST_F(LessonWindow, CommandsAndTheLessonCaption)
{
    t_lessonwindow* w = make3();
    ASSERT_NE(w, nullptr);
    // Enabled because the lesson names an end patcher; the file itself is not written until
    // further down.
    EXPECT_EQ(object_commandenabled(w, gensym("showanswer")), 1);
    EXPECT_EQ(object_commandenabled(w, gensym("lesson_related")), 0);
    EXPECT_EQ(object_commandenabled(w, gensym("autostop")), 1);
    // "showanswer" opens the end patcher.
    write("answer.kivpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    // The command hands back the patcher it opened, which is freed here because nothing else in
    // the test owns it.
    auto* answer = static_cast<object*>(object_handlecommand(w, gensym("showanswer"), nullptr, nullptr, nullptr));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(object_classname(answer), gensym("jpatcher"));
    object_free(answer);
    // Taking the name away disables the command, and calling it all the same returns null.
    lesson_->endpatcher = nullptr;
    EXPECT_EQ(object_commandenabled(w, gensym("showanswer")), 0);
    EXPECT_EQ(object_handlecommand(w, gensym("showanswer"), nullptr, nullptr, nullptr), nullptr);
    // A state of 1 means the lesson is visible, so the caption offers to hide it. The number
    // travels in a pointer-sized argument, hence the cast.
    for (const auto& [state, caption] : {std::pair{1L, "Hide Lesson"}, std::pair{0L, "Show Lesson"}}) {
        const char* text = nullptr;
        object_method(w, gensym("caption"), gensym("lessonbrowser"), reinterpret_cast<void*>(state), &text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, caption);
    }
    const char* other = nullptr;
    // For other commands the window leaves the text pointer as it was, so the null it starts with
    // is still there.
    object_method(w, gensym("caption"), gensym("autostop"), reinterpret_cast<void*>(1L), &other);
    EXPECT_EQ(other, nullptr);
}

TEST_F(LessonWindow, StepPopupSizesAndTheIntroductionWithoutItsPicture)
{
    // A step popup grows with its text: 3 lines of 15 are 45, and with 47 around them the height
    // is 92. The introduction is sized by its picture, so with 0 x 0 just the margins of 20 x 46
    // remain. The completion has a fixed size.
    const struct {
        long step, lines;
        double lineheight, w, h;
    } cases[] = {{3, 3, 15, 220, 92}, {-1, 0, 0, 20, 46}, {1000, 0, 0, 385, 142}};
    for (const auto& c : cases) {
        double w = 0, h = 0;
        lessondesc_size(c.step, c.lines, c.lineheight, 0, 0, &w, &h);
        EXPECT_DOUBLE_EQ(w, c.w) << c.step;
        EXPECT_DOUBLE_EQ(h, c.h) << c.step;
    }
    // "lessonintro.svg" is on no search path here: a popup of 20 x 46 whose close box is in its
    // top right corner.
    auto* popup = static_cast<t_lessondesc*>(object_new(gensym("nobox"), gensym("lessondesc"), static_cast<object*>(nullptr),
                                                        static_cast<object*>(nullptr), reinterpret_cast<void*>(-1L),
                                                        gensym(""), reinterpret_cast<void*>(0L)));
    // Made directly, without an owner or view, so the test also shows that a popup can exist
    // without a lesson window. It is freed at the end because the fixture doesn't know of it.
    ASSERT_NE(popup, nullptr);
    EXPECT_DOUBLE_EQ(popup->width, 20);
    EXPECT_DOUBLE_EQ(popup->height, 46);
    ASSERT_NE(popup->closebox, nullptr);
    t_rect r{};
    object_attr_get_rect(popup->closebox, gensym("patching_rect"), &r);
    EXPECT_DOUBLE_EQ(r.x, 1);
    ASSERT_NE(popup->titlebar, nullptr);
    EXPECT_EQ(object_attr_getlong(popup->titlebar, gensym("stepnumber")), -1);
    object_free(popup);
}

// The position is kept relative to the owner, so that later popups follow the owner's window and
// don't stick to a place on the screen.
TEST_F(LessonWindow, DraggingAPopupSetsTheOriginOfLaterOnes)
{
    double ox = 0, oy = 0;
    lessondesc_userorigin(&ox, &oy);
    EXPECT_DOUBLE_EQ(ox, 20);
    EXPECT_DOUBLE_EQ(oy, 10);
    // The owner spans 100 to 900 across and starts at 100 from the top; these edges are the
    // reference for the origin below.
    const t_rect start{700, 130, 220, 92}, owner{100, 100, 800, 600};
    t_rect moved{};
    lessondesc_dragged(start, t_pt{710, 140}, t_pt{650, 180}, owner, &moved);
    // The pointer moved by -60 and +40, and the popup moves by the same amount: 700 - 60 = 640 and
    // 130 + 40 = 170. Its size stays as it was.
    EXPECT_DOUBLE_EQ(moved.x, 640);
    EXPECT_DOUBLE_EQ(moved.y, 170);
    EXPECT_DOUBLE_EQ(moved.width, 220);
    lessondesc_userorigin(&ox, &oy);
    // Across, the origin is the distance between the right edges, 860 - 900 = -40; down, it is
    // measured from the owner's top, 170 - 100 = 70.
    EXPECT_DOUBLE_EQ(ox, 640 + 220 - 900);
    EXPECT_DOUBLE_EQ(oy, 70);
}

TEST_F(LessonWindow, ScrubbingPausesLocatesAndResumes)
{
    t_lessonwindow* w = make3();
    ASSERT_NE(w, nullptr);
    lessonwindow_playpause(w);
    // The scrubber's value is set first, as a drag would have done, and the mouse message then
    // makes the window read it. 0.45 is 4500 ms, inside the second step.
    object_method(w->scrubber, gensym("set"), 0.45);
    lessonwindow_scrub(w, gensym("mousedown"));
    EXPECT_EQ(received("pause"), 1);
    EXPECT_EQ(w->step, 1);
    EXPECT_DOUBLE_EQ(w->position, 4500);
    lessonwindow_scrub(w, gensym("mouseup"));
    // One resume from the start of the lesson and one from letting go of the scrubber.
    EXPECT_EQ(received("resume"), 2);
    // Outside every step: nothing moves.
    object_method(w->scrubber, gensym("set"), 0.25);
    lessonwindow_scrub(w, gensym("mousedrag"));
    EXPECT_EQ(w->step, 1);
}

// Without a movie the window has a web view as its media and no play button or scrubber, so "next"
// is the way through the steps.
TEST_F(LessonWindow, ALessonWithoutMovieStepsThroughItsPages)
{
    fs::create_directories(folder_.path / "pages");
    // The temporary stream is closed at the end of the statement, so the page is complete on disk
    // before the lesson is opened.
    std::ofstream(folder_.path / "pages" / "intro.html") << "<p>intro</p>";
    lesson_ = open("pages.kivlesson", R"({"metadata": {"title": "Pages"},
        "files": {"start_patcher": "nowhere.kivpat", "html": "pages", "htmlintro": "intro.html"},
        "steps": [{"start": 0, "name": "one.html"}, {"start": 0, "name": "https://example.invalid/two"}]})");
    ASSERT_NE(lesson_, nullptr);
    window_ = lessonwindow_new(lesson_, nullptr);
    lessonwin_run_deferred();
    t_lessonwindow* w = window_;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_classname(w->media), gensym("jweb"));
    EXPECT_EQ(w->scrubber, nullptr);
    EXPECT_EQ(w->play, nullptr);
    EXPECT_DOUBLE_EQ(w->duration, 100);
    EXPECT_NE(lesson_->webfolderpath, 0);  // the intro page's folder, found beside the lesson
    EXPECT_EQ(w->popup, nullptr);          // no step popups without a movie
    // Next while waiting only starts the lesson; then it steps on, and no further than the last.
    lessonwindow_nextstep(w, false);
    EXPECT_EQ(w->waiting, 0);
    EXPECT_EQ(w->step, 0);
    EXPECT_EQ(text_of(w->counter), "Step 1 / 2");
    // Called twice on purpose: the first goes from step 0 to 1, the second finds no further step
    // and changes nothing.
    lessonwindow_nextstep(w, false);
    lessonwindow_nextstep(w, false);
    EXPECT_EQ(w->step, 1);
    EXPECT_EQ(object_attr_getlong(w->next, gensym("ignoreclick")), 1);
    EXPECT_EQ(w->popup, nullptr);
}

// The same with windows: the work patcher's window and its sidebar.
class LessonWindowShown : public LessonWindow {
protected:
    // The base fixture asks this when it starts the program; false gives the test real windows,
    // which the sidebar and the popup's placement need.
    bool headless() const override { return false; }
};

TEST_F(LessonWindowShown, AShownMovieLessonPlacesItsPopupBesideTheSidebar)
{
    write("film_start.kivpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    lesson_ = open("film.kivlesson", R"({"metadata": {"title": "Film"},
        "files": {"start_patcher": "film_start.kivpat", "movie": "film.mov"}, "steps": [{"start": 0}, {"start": 5000}]})");
    ASSERT_NE(lesson_, nullptr);
    // The window comes from lesson_show and not from make, so window_ stays null and the work
    // patcher at the end takes the lesson window with it.
    lesson_show(lesson_);
    lessonwin_run_deferred();
    ASSERT_NE(lesson_->lessonwindow, nullptr);
    auto* w = reinterpret_cast<t_lessonwindow*>(lesson_->lessonwindow);
    ASSERT_NE(w->ownerview, nullptr);
    ASSERT_NE(w->popup, nullptr);
    t_rect def{};
    ASSERT_EQ(object_attr_get_rect(lesson_->workpatcher, gensym("defrect"), &def), 0);
    // The sidebar opens on the window's loop.
    t_atom_long drawer = 0;
    // A time limit, so that a sidebar that fails to open ends in the failed check below instead of
    // a test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The comma expression asks for the width anew on each round before comparing it, so the loop
    // ends as soon as the sidebar has one.
    while ((object_method(w->ownerview, gensym("getdrawerwidth"), &drawer), drawer <= 0) &&
           std::chrono::steady_clock::now() < until) {
        // Both have to run: the JUCE message loop for the windows and the program's own queue for
        // its deferred work.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        sched_dequeue();
    }
    ASSERT_GT(drawer, 0);
    lessonwindow_playpause(w);  // the first step's popup
    ASSERT_NE(w->popup, nullptr);
    // The popup lines up with the left edge of the sidebar. With a patcher 1376 wide and a sidebar
    // of 500 the offset would be 876.
    EXPECT_EQ(reinterpret_cast<t_lessondesc*>(w->popup)->xoffset, static_cast<t_atom_long>(def.width) - drawer);

    // The completion popup's "Save" asks where to save the work patcher.
    const kiv::toolkit::WindowShell before = kiv::toolkit::current_window_shell();
    kiv::toolkit::WindowShell shell = before;
    int asked = 0;
    // Answers as if the user had cancelled, so nothing is written, and counts the calls.
    shell.save_panel = [&asked](const kiv::toolkit::SavePanelRequest&, kiv::toolkit::SavePanelChoice&) {
        ++asked;
        return false;
    };
    kiv::toolkit::set_window_shell(std::move(shell));
    lessonwindow_saveworkpatcher(w);
    // Put back at once, since the replacement refers to the local counter and must not outlive
    // this test.
    kiv::toolkit::set_window_shell(before);
    EXPECT_EQ(asked, 1);

    // The next step's popup made by a poll of the queue, where freeing the old popup's patcher
    // waits for the end of the pass: its view, freed then, has no owner left to ask.
    t_qelem* q = qelem_new(w, [](void* arg) {
        // The callback captures nothing, as qelem_new takes a plain function; the window arrives
        // through the argument given there.
        auto* window = static_cast<t_lessonwindow*>(arg);
        window->step = 1;
        lessonwindow_updateforstep(window);
    });
    qelem_set(q);
    // Runs the queued callback within this pass, which is the situation being tested. The queue
    // element is freed after it has run.
    sched_dequeue();
    qelem_free(q);
    // Step index 1 shows as popup number 2, because popups count from 1.
    EXPECT_EQ(popup_step(w), 2);
    object_free(lesson_->workpatcher);
    EXPECT_EQ(lesson_->lessonwindow, nullptr);
}

}  // namespace
