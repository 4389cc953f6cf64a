// Lesson files read into lesson records (times, levels, steps, topics), their statuses from the
// calendar and an open work patcher, the work patcher made from the start patcher, the drawer
// width rules, and the application object's "openlesson".
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/console_rows_support.h"
#include "app/folder_id_support.h"
#include "app/search_folder_support.h"
#include "app/started_app_fixture.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/calendar.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/jconvert.h"
#include "kiv/object.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "lessons/lesson.h"
#include "lessons/lessonwindow_layout.h"

namespace {

namespace fs = std::filesystem;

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
    void SetUp() override
    {
        StartedApp::SetUp();
        ++s_runs_;
        id_ = kiv::test::folder_path_id(folder_.path);
        ASSERT_NE(id_, 0);
        saved_ = kiv::controls::calendar::services();
        now_ = lessontest_noon(2026, 6, 10);
        kiv::controls::calendar::services().now = [this] { return now_; };
    }
    void TearDown() override
    {
        kiv::controls::calendar::services() = saved_;
        folder_.forget();
        StartedApp::TearDown();
    }
    void write(const std::string& name, const std::string& text) { folder_.write(name, text); }
    t_lesson* open(const std::string& name, const std::string& text)
    {
        write(name, text);
        return lesson_open(name.c_str(), id_, 0);
    }
    static long status_of(t_lesson* x)
    {
        long status = -1;
        t_datetime date{};
        lesson_status(x, &date, &status);
        return status;
    }

    inline static int s_runs_ = 0;
    kiv::test::SearchFolder folder_{"lessons"};
    short id_ = 0;
    int64_t now_ = 0;
    kiv::controls::calendar::Services saved_;
};

TEST_F(Lessons, TimesAreMillisecondsOrMinutesSecondsAndHundredths)
{
    struct Case {
        atom value;
        double ms;
    };
    auto sym = [](const char* s) { atom a; atom_setsym(&a, gensym(s)); return a; };
    auto num = [](t_atom_long v) { atom a; atom_setlong(&a, v); return a; };
    auto flt = [](double v) { atom a; atom_setfloat(&a, v); return a; };
    const Case cases[] = {
        {sym("1:30"), 90000}, {sym("0:05:50"), 5500}, {num(1500), 1500}, {flt(250.5), 250.5},
        {sym("2"), 120000},   {sym("soon"), 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(lesson_time(&c.value), c.ms) << atom_gettype(&c.value);
}

TEST_F(Lessons, FileFillsTheRecordAndItsSteps)
{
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
    EXPECT_EQ(x->level, 2);
    EXPECT_EQ(x->sequence, 4);
    EXPECT_EQ(x->minwidth, 300);
    EXPECT_EQ(x->maxwidth, 420);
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
    EXPECT_EQ(x->steps[0].number, 1);
    // A missing stop: the next start, or -1 for the last.
    EXPECT_DOUBLE_EQ(x->steps[1].stop, 60000);
    EXPECT_EQ(x->steps[1].number, 7);
    EXPECT_STREQ(x->steps[1].description, "");
    EXPECT_DOUBLE_EQ(x->steps[2].stop, -1);
    EXPECT_EQ(x->steps[2].number, 3);
    EXPECT_TRUE(lesson_hastopic(x, gensym("cords")));
    EXPECT_FALSE(lesson_hastopic(x, gensym("audio")));
    long count = 0;
    symbol** topics = nullptr;
    lesson_gettopics(&count, &topics);
    ASSERT_GE(count, 2);
    for (long i = 1; i < count; ++i)
        EXPECT_LT(std::string(topics[i - 1]->name), std::string(topics[i]->name));
    sysmem_freeptr(topics);
}

TEST_F(Lessons, LevelWordsAndDefaults)
{
    const struct {
        const char* level;
        long expected;
    } cases[] = {{R"("intro")", 0}, {R"("intermediate")", 1}, {R"("advanced")", 2}, {R"("expert")", 0}, {"2", 0}};
    for (const auto& c : cases) {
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
    EXPECT_STREQ(bare->steps[0].name->name, "page1.html");
}

TEST_F(Lessons, UnreadableFileIsReported)
{
    write("broken.kivlesson", "{ not json");
    EXPECT_EQ(lesson_open("broken.kivlesson", id_, 0), nullptr);
    EXPECT_EQ(kiv::test::console_count("lesson broken.kivlesson: can't open"), 1);
    EXPECT_EQ(lesson_open("absent.kivlesson", id_, 0), nullptr);
    EXPECT_EQ(kiv::test::console_count("lesson absent.kivlesson: can't open"), 1);
}

TEST_F(Lessons, StatusFollowsTheCalendarAndTheWorkPatcher)
{
    write("status_start.kivpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    // A name of this run's own: the calendar keeps the events of earlier runs in this process.
    const std::string name = "status" + std::to_string(s_runs_) + ".kivlesson";
    t_lesson* x = open(name,
                       R"({"metadata": {"title": "Status"}, "files": {"start_patcher": "status_start.kivpat"}})");
    ASSERT_NE(x, nullptr);
    t_datetime date{};
    date.year = 1999;
    long status = -1;
    EXPECT_EQ(lesson_status(x, &date, &status), 0);
    EXPECT_EQ(status, LESSON_NOTSTARTED);
    EXPECT_EQ(date.year, 0);  // cleared
    EXPECT_STREQ(lesson_statusword(LESSON_NOTSTARTED), "Not Started");

    lesson_show(x);
    ASSERT_NE(x->workpatcher, nullptr);
    EXPECT_EQ(status_of(x), LESSON_INPROGRESS);
    object_free(x->workpatcher);
    EXPECT_EQ(x->workpatcher, nullptr);
    EXPECT_EQ(lesson_status(x, &date, &status), 1);
    EXPECT_EQ(status, LESSON_STARTED);
    EXPECT_EQ(date.year, 2026);
    EXPECT_EQ(date.day, 10);

    char path[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_topathname(id_, name.c_str(), path), 0);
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

TEST_F(Lessons, WorkPatcherIsAnUntitledUnlockedCopyOfTheStartPatcher)
{
    write("work_start.kivpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    t_lesson* x = open("work.kivlesson",
                       R"({"metadata": {"title": "Work"}, "files": {"start_patcher": "work_start.kivpat"}})");
    ASSERT_NE(x, nullptr);
    lesson_show(x);
    object* p = x->workpatcher;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jpatcher_get_filename(p), gensym(""));
    EXPECT_STREQ(jpatcher_get_name(p)->name, "lesson Work");
    EXPECT_EQ(jpatcher_get_dirty(p), 0);
    if (!(kiv_target_flags_get() & KIV_TARGET_RUNTIME))  // the runtime keeps patchers locked
        EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 0);
    t_rect area{};
    jmonitor_getdisplayrect(1, 0, &area);
    t_rect def{};
    ASSERT_EQ(object_attr_get_rect(p, gensym("defrect"), &def), 0);
    EXPECT_DOUBLE_EQ(def.x, 0);
    EXPECT_DOUBLE_EQ(def.y, 0);
    EXPECT_DOUBLE_EQ(def.width, area.width - 64);
    EXPECT_DOUBLE_EQ(def.height, area.height - 64);
    // Shown again while open: no second patcher.
    lesson_show(x);
    EXPECT_EQ(x->workpatcher, p);
    object_free(p);
    EXPECT_EQ(x->workpatcher, nullptr);

    // A start patcher that does not load: no work patcher.
    t_lesson* none = open("none.kivlesson", R"({"files": {"start_patcher": "nowhere.kivpat"}})");
    ASSERT_NE(none, nullptr);
    lesson_show(none);
    EXPECT_EQ(none->workpatcher, nullptr);
    EXPECT_EQ(status_of(none), LESSON_STARTED);
}

TEST_F(Lessons, DrawerWidthRules)
{
    t_rect area{};
    jmonitor_getdisplayrect(1, 0, &area);
    EXPECT_EQ(lesson_defaultdrawerwidth(), std::min(static_cast<long>(std::trunc(0.38 * area.width)), 500L));
    t_lesson* x = lesson_new();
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
        EXPECT_EQ(lesson_drawerwidth(x, c.room, 380), c.expected) << c.min << " " << c.max << " " << c.room;
    }
}

TEST_F(Lessons, OpenLessonMessageFindsTheFileOnTheSearchPath)
{
    write("msg_start.kivpat", R"({"patcher": {"rect": [10, 10, 300, 200], "boxes": [], "lines": []}})");
    write("msg.kivlesson", R"({"metadata": {"title": "Msg"}, "files": {"start_patcher": "msg_start.kivpat"}})");
    atom a;
    atom_setsym(&a, gensym("msg.kivlesson"));
    send_atoms("openlesson", {a});
    symbol* kind = nullptr;
    t_datetime date{};
    calendar_search("msg.kivlesson", gensym("lesson"), 0, &date, &kind);
    EXPECT_EQ(kind, gensym("lesson"));
    // Not on the search path: nothing, and nothing said.
    atom_setsym(&a, gensym("elsewhere.kivlesson"));
    send_atoms("openlesson", {a});
    EXPECT_EQ(kiv::test::console_count("lesson elsewhere.kivlesson: can't open"), 0);
}

TEST(LessonWindowLayout, MovieFitsTheViewOrTheHeightLeft)
{
    t_lessonwindow_layout l{};
    // Room enough: the movie takes the width.
    lessonwindow_layout(400, 900, 1, 1920, 1080, &l);
    EXPECT_DOUBLE_EQ(l.media.height, 1080.0 * 400 / 1920);
    EXPECT_DOUBLE_EQ(l.media.width, 400);
    EXPECT_DOUBLE_EQ(l.counter.y, l.media.height + 36);
    EXPECT_DOUBLE_EQ(l.play.y, l.media.height + 60);
    EXPECT_DOUBLE_EQ(l.next.x, 400 - 85.5);
    EXPECT_DOUBLE_EQ(l.comment.height, 900 - (l.media.height + 110));
    // Too short for its height: h - 134 high and as wide as that height allows.
    lessonwindow_layout(400, 300, 1, 1920, 1080, &l);
    EXPECT_DOUBLE_EQ(l.media.height, 166);
    EXPECT_DOUBLE_EQ(l.media.width, std::trunc(166.0 * 1920 / 1080));
    // Without movie, or a movie of no size: 640 x 800 and the full width.
    for (const double dim : {0.0, 1920.0}) {
        lessonwindow_layout(400, 300, dim == 0 ? 1 : 0, dim, dim == 0 ? 0 : 1080, &l);
        EXPECT_FALSE(std::isnan(l.media.height));
        EXPECT_DOUBLE_EQ(l.media.height, 166);
        EXPECT_DOUBLE_EQ(l.media.width, 400);
    }
}

TEST(LessonWindowLayout, TimeTextFractionsAndTheRangeSlider)
{
    char text[64];
    lessonwindow_timetext(65000, 754000, text, sizeof text);
    EXPECT_STREQ(text, "01:05 / 12:34");
    lessonwindow_timetext(0, 0, text, sizeof text);
    EXPECT_STREQ(text, "00:00 / 00:00");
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

TEST(LessonWindowLayout, PreviousRestartsLateAndGoesBackEarly)
{
    t_lesson_step steps[] = {{0, 10000, "", "", 1, nullptr}, {10000, 20000, "", "", 2, nullptr}};
    t_lesson x{};
    x.steps = steps;
    x.stepcount = 2;
    const struct {
        long step;
        double position;
        long expected;
    } cases[] = {{1, 15000, 1}, {1, 12500, 0}, {1, 11000, 0}, {0, 1000, 0}, {0, 5000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lessonwindow_previous(&x, c.step, c.position), c.expected) << c.step << " " << c.position;
}

}  // namespace
