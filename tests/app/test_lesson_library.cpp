// The lesson library read from a package's "lessons" folder (order, "new" marks kept across
// runs, rescans), the lesson browser's rows and layout, and the lesson list box's rows and mouse.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/own_program_folder.h"
#include "app/program_support.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "lessons/lesson.h"
#include "lessons/lesson_bubble.h"
#include "lessons/lesson_library.h"
#include "lessons/lessonbrowser.h"
#include "lessons/lessonlist.h"
#include "packages/packages.h"
#include "rectbar/rectbar.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

// A stand-in for the sidebar's boxes: it keeps its placement and hiding, counts the cells
// and menu items it is sent, and records the headmaster's notices.
struct LessonTestBox {
    // First member on purpose: the tests cast freely between object* and LessonTestBox*, which
    // only works while both start at the same address.
    object ob;
    double rect[4];
    char hidden;
    // The test writes this field and "activename" directly, as if the user had moved or picked,
    // and then sends the browser a "notify"; the browser finds them through the attributes of the
    // same names.
    t_atom_long mouseover;
    symbol* activename;
    long cells;
    long items;
    long notices;
    // Holds either the component from "setcontainedcomponent" or the data of the latest
    // "lesson_status_changed", so one box should play only one of these roles in a test.
    void* lastdata;
};

kivclass* s_lessontestbox_class = nullptr;

void lessontestbox_addrect(LessonTestBox* x, symbol*, long, atom*)
{
    ++x->cells;
}
void lessontestbox_clear(LessonTestBox* x)
{
    // Refilling a menu starts with "clear", so the count stands for the entries now in the menu
    // and not for all those sent over several refreshes.
    x->items = 0;
}
void lessontestbox_append(LessonTestBox* x, symbol*, long, atom*)
{
    ++x->items;
}
void lessontestbox_ignore(LessonTestBox*, symbol*, long, atom*) {}
// As a patcher view: the component a box hands it.
void lessontestbox_getcomponent(LessonTestBox*, void** out)
{
    // Always answers null, so the caller learns that this view has no component yet.
    if (out)
        *out = nullptr;
}
void lessontestbox_setcontained(LessonTestBox* x, object*, juce::Component* c)
{
    // Only remembers the pointer. The component is not owned here, and it dangles once its real
    // owner deletes it.
    x->lastdata = c;
}
t_kiv_err lessontestbox_notify(LessonTestBox* x, symbol*, symbol* msg, void*, void* data)
{
    // Other messages are let through without a trace, so neither the count nor the kept data is
    // disturbed by them.
    if (msg == gensym("lesson_status_changed")) {
        ++x->notices;
        x->lastdata = data;
    }
    return 0;
}

LessonTestBox* lessontestbox_new()
{
    // The static pointer outlives a stop and restart of the layers, but the class registry may
    // not. Looking the name up as well makes the class anew when the registry no longer knows it.
    if (!s_lessontestbox_class || !class_findbyname(gensym("nobox"), gensym("lessontestbox"))) {
        kivclass* c = class_new("lessontestbox", nullptr, nullptr, sizeof(LessonTestBox), nullptr, 0);
        class_addmethod(c, reinterpret_cast<method>(&lessontestbox_addrect), "addrect", atomtype_gimme, 0);
        class_addmethod(c, reinterpret_cast<method>(&lessontestbox_ignore), "set", atomtype_gimme, 0);
        class_addmethod(c, reinterpret_cast<method>(&lessontestbox_clear), "clear", 0);
        class_addmethod(c, reinterpret_cast<method>(&lessontestbox_append), "append", atomtype_gimme, 0);
        class_addmethod(c, reinterpret_cast<method>(&lessontestbox_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, reinterpret_cast<method>(&lessontestbox_getcomponent), "getcomponent", atomtype_cant, 0);
        class_addmethod(c, reinterpret_cast<method>(&lessontestbox_setcontained), "setcontainedcomponent",
                        atomtype_cant, 0);
        // Four doubles in the order x, y, width, height: the layout checks read the top from
        // rect[1], the width from rect[2] and the height from rect[3].
        class_addattr(c, attr_offset_array_new("patching_rect", gensym("float64"), 4, 0, nullptr, nullptr,
                                               0, offsetof(LessonTestBox, rect)));
        class_addattr(c, attr_offset_new("hidden", gensym("char"), 0, nullptr, nullptr, offsetof(LessonTestBox, hidden)));
        class_addattr(c, attr_offset_new("mouseover", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(LessonTestBox, mouseover)));
        class_addattr(c, attr_offset_new("activename", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(LessonTestBox, activename)));
        class_register(gensym("nobox"), c);
        s_lessontestbox_class = c;
    }
    // No field is set after this, and the hover test expects "notices" to begin at 0, so the boxes
    // rely on object_alloc handing out zeroed memory.
    auto* x = static_cast<LessonTestBox*>(object_alloc(s_lessontestbox_class));
    // A unique name for each box lets many of them live side by side in the same name space.
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

// A lesson file's text: title, level word, sequence; an id unless it is empty; topics; time.
std::string lessontest_file(const std::string& title, const char* level, long sequence, const std::string& id,
                            const char* topics = "[]", long minutes = 0, const char* description = "")
{
    // The strings are pasted in without escaping, so a title or description must hold no quote or
    // backslash. "topics" is raw JSON: the caller passes the whole array, such as ["cords"].
    std::string meta = "\"title\": \"" + title + "\", \"level\": \"" + level + "\", \"sequence\": " +
                       std::to_string(sequence) + ", \"topics\": " + topics + ", \"estimated_time\": " +
                       std::to_string(minutes) + ", \"description\": \"" + description + "\"";
    // With an empty id the key is left out altogether, which gives the test a lesson that truly
    // has no id.
    if (!id.empty())
        meta += ", \"id\": \"" + id + "\"";
    // Every lesson names the same start patcher. Tests that check a lesson's work patcher must
    // first write that file into the package's "patchers" folder.
    return "{\"metadata\": {" + meta + "}, \"files\": {\"start_patcher\": \"lessontest_none.kivpat\"}}";
}

std::vector<std::string> lessontest_titles()
{
    std::vector<std::string> out;
    for (t_lesson* x : lessonlibrary_lessons())
        out.push_back(x->title->name);
    return out;
}

// The program over a folder of its own whose package "Tutor" holds the lessons the test writes.
class LessonLibraryTest : public ::testing::Test {
protected:
    // Prepares the folder but does not start the program: a test writes its lessons first and then
    // calls start(), so that the first reading finds them.
    void SetUp() override
    {
        own_ = std::make_unique<kiv::test::OwnProgramFolder>(folder_.path(), command_line());
        lessons_ = fs::path(folder_.path()) / "packages" / "Tutor" / "lessons";
        fs::create_directories(lessons_ / "deeper");
        std::ofstream(fs::path(folder_.path()) / "packages" / "Tutor" / "package-info.json") << R"({"name": "Tutor"})";
        run_ = "r" + std::to_string(++s_lessontest_runs);  // ids of their own: the known ones persist
    }
    // The layers must stop before the program folder is given up, since the quit still stores the
    // known lessons. A browser or box left by the test goes in stop() too.
    void TearDown() override
    {
        stop();
        own_.reset();
    }
    // Frees the browser before the boxes it points to, and both before the layers whose classes
    // they use. Each part is reset after it is freed, so a second call does nothing; the level
    // test relies on this, calling it in its loop and again through TearDown. A test that frees
    // the browser itself must set browser_ to null.
    void stop()
    {
        if (browser_)
            object_free(browser_);
        browser_ = nullptr;
        for (LessonTestBox* b : boxes_)
            object_free(b);
        boxes_.clear();
        if (started_)
            kiv::app::stop_layers();
        started_ = false;
    }
    static kiv::app::CommandLine command_line()
    {
        kiv::app::CommandLine cl;
        cl.headless = true;
        return cl;
    }
    // The name may hold a subfolder that exists already, such as "deeper/one.kivlesson". The
    // stream is a temporary, so the file is closed and complete when this returns.
    void write(const std::string& name, const std::string& text) { std::ofstream(lessons_ / name) << text; }
    void start()
    {
        // A failed ASSERT leaves only this helper, not the calling test. started_ then stays
        // false, and stop() does not stop layers that never came up.
        ASSERT_EQ(kiv::app::start_layers(command_line()), 0);
        started_ = true;
    }
    void restart()
    {
        stop();
        start();
    }
    // Needs running layers, as it may register a class. The fixture keeps the box and frees it in
    // stop().
    LessonTestBox* box()
    {
        boxes_.push_back(lessontestbox_new());
        return boxes_.back();
    }
    // A browser over stand-in boxes, laid out in a view of 300 x 600.
    void browse()
    {
        browser_ = lessonbrowser_make();
        ASSERT_NE(browser_, nullptr);
        t_lessonbrowser_boxes b{};
        for (int n = 0; n < 3; ++n) {
            // Each of the three levels gets a header and a bar; with the topic label, the topic
            // menu and the list that makes nine boxes.
            b.header[n] = &box()->ob;
            b.cellbar[n] = &box()->ob;
        }
        b.topicslabel = &box()->ob;
        b.topicsmenu = &box()->ob;
        b.lessonlist = &box()->ob;
        // No patcher is given, so none can take the browser down with it and the fixture stays its
        // owner.
        lessonbrowser_setpatcher(browser_, nullptr, b);
        // Set before the refresh, because the layout is worked out from it: the bars come out 280
        // wide in these 300, and the list reaches down to 600.
        browser_->viewrect = t_rect{0, 0, 300, 600};
        object_method(browser_, gensym("refresh"));
    }
    LessonTestBox* header(int n) { return reinterpret_cast<LessonTestBox*>(browser_->header[n]); }
    LessonTestBox* bar(int n) { return reinterpret_cast<LessonTestBox*>(browser_->cellbar[n]); }
    LessonTestBox* of(object* o) { return reinterpret_cast<LessonTestBox*>(o); }

    // Static, so it counts on across the tests of one process: the first test gets "r1" and ids
    // like "r1a", the second "r2" and "r2a".
    inline static int s_lessontest_runs = 0;
    kiv::test::TempFolder folder_;
    std::unique_ptr<kiv::test::OwnProgramFolder> own_;
    fs::path lessons_;
    std::string run_;
    bool started_ = false;
    t_lessonbrowser* browser_ = nullptr;
    std::vector<LessonTestBox*> boxes_;
};

// A sequence of -1 stands for an unsequenced lesson. "A" and "b" therefore come first, by title,
// then 1 and 3 by number. The files are written in another order, one of them in a subfolder, so
// neither order nor place on disk can give the expected result by chance.
TEST_F(LessonLibraryTest, UnsequencedLessonsLeadByTitleThenBySequence)
{
    write("c.kivlesson", lessontest_file("Third", "beginner", 3, run_ + "c"));
    write("a.kivlesson", lessontest_file("A", "beginner", -1, run_ + "a"));
    write("deeper/one.kivlesson", lessontest_file("First", "beginner", 1, run_ + "1"));
    write("b.kivlesson", lessontest_file("b", "beginner", -1, run_ + "b"));
    write("notes.txt", "not a lesson");
    start();
    lessonlibrary_ensure();
    EXPECT_EQ(lessontest_titles(), (std::vector<std::string>{"A", "b", "First", "Third"}));
}

TEST_F(LessonLibraryTest, LessonsSeenAreKnownInTheNextRunButOneWithoutIdStaysNew)
{
    write("seen.kivlesson", lessontest_file("Seen", "beginner", 1, run_ + "seen"));
    write("anon.kivlesson", lessontest_file("Anon", "beginner", 2, ""));
    start();
    lessonlibrary_ensure();
    // An ASSERT, because the checks after the restart index the first two lessons; their sequences
    // 1 and 2 fix "Seen" at 0 and "Anon" at 1.
    ASSERT_EQ(lessonlibrary_lessons().size(), 2u);
    for (t_lesson* x : lessonlibrary_lessons())
        EXPECT_TRUE(x->isnew) << x->title->name;
    restart();  // the quit stores the known lessons
    lessonlibrary_ensure();
    ASSERT_EQ(lessonlibrary_lessons().size(), 2u);
    EXPECT_FALSE(lessonlibrary_lessons()[0]->isnew);
    EXPECT_TRUE(lessonlibrary_lessons()[1]->isnew);
}

TEST_F(LessonLibraryTest, EmptyLevelsHideTheirRowAndTopicsPlaceTheList)
{
    // The expected tops follow from rows 46 high that start at 6. One row is hidden, so level 2 is
    // the second shown, at 6 + 46 = 52. Below two rows the list starts after a gap of 24, at 122,
    // or of 64 when the topic menu is shown, at 162.
    struct Case {
        const char* levels[2];
        const char* topics;
        double row2y;       // the top of level 2's header
        double lessonlisty; // the top of the lesson list
        bool topicsshown;
    };
    const Case cases[] = {
        // Levels 0 and 2: level 1 is hidden and level 2 takes its place.
        {{"beginner", "advanced"}, "[]", 52, 6 + 2 * 46 + 24, false},
        {{"beginner", "advanced"}, "[\"cords\"]", 52, 6 + 2 * 46 + 64, true},
        {{"intermediate", "advanced"}, "[]", 52, 6 + 2 * 46 + 24, false},
    };
    for (const Case& c : cases) {
        // Clears out the lessons of the previous case, which would otherwise keep their levels
        // filled.
        fs::remove_all(lessons_);
        fs::create_directories(lessons_);
        write("x.kivlesson", lessontest_file("X", c.levels[0], 1, run_ + "x", c.topics));
        write("y.kivlesson", lessontest_file("Y", c.levels[1], 2, run_ + "y"));
        start();
        browse();
        SCOPED_TRACE(std::string(c.levels[0]) + " " + c.topics);
        // "beginner" is level 0 and "intermediate" level 1. "advanced" is in every case, so
        // exactly one of the first two levels is empty.
        const int first = std::string(c.levels[0]) == "beginner" ? 0 : 1;
        const int empty = first == 0 ? 1 : 0;
        EXPECT_TRUE(header(empty)->hidden);
        EXPECT_TRUE(bar(empty)->hidden);
        EXPECT_FALSE(header(first)->hidden);
        EXPECT_DOUBLE_EQ(header(first)->rect[1], 6);
        // A bar sits 27 below the top of its header: at 33 in the first row and, for level 2, at
        // 52 + 27 = 79.
        EXPECT_DOUBLE_EQ(bar(first)->rect[1], 6 + 27);
        EXPECT_DOUBLE_EQ(bar(first)->rect[2], 280);
        EXPECT_DOUBLE_EQ(header(2)->rect[1], c.row2y);
        EXPECT_DOUBLE_EQ(bar(2)->rect[1], c.row2y + 27);
        EXPECT_EQ(of(browser_->topicsmenu)->hidden, !c.topicsshown);
        EXPECT_EQ(of(browser_->topicslabel)->hidden, !c.topicsshown);
        if (c.topicsshown) {
            EXPECT_EQ(of(browser_->topicsmenu)->items, 2);  // "All" and the one topic
            // With topics the menu lies at 52 + 46 + 23 = 121, above the list at 162.
            EXPECT_DOUBLE_EQ(of(browser_->topicsmenu)->rect[1], c.row2y + 46 + 23);
        }
        EXPECT_DOUBLE_EQ(of(browser_->lessonlist)->rect[1], c.lessonlisty);
        // The list takes what is left of the view: 600 - 122 = 478 without topics, 600 - 162 = 438
        // with them.
        EXPECT_DOUBLE_EQ(of(browser_->lessonlist)->rect[3], 600 - c.lessonlisty);
        // Each case needs a fresh start so that the library reads the rewritten folder.
        stop();
    }
}

TEST_F(LessonLibraryTest, CellBarShowsTheFirst49LessonsOfALevelAndTheListAllOfThem)
{
    // 52 lessons are three more than the bar shows, so the bar's limit and the complete list can
    // be told apart.
    for (int i = 0; i < 52; ++i)
        write("l" + std::to_string(i) + ".kivlesson", lessontest_file("L" + std::to_string(i), "beginner", i, run_ + std::to_string(i)));
    start();
    browser_ = lessonbrowser_make();
    object* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    auto* cells = static_cast<object*>(newobject_sprintf(patcher, "@kivclass rectbar @patching_rect 0 0 300 16"));
    ASSERT_NE(cells, nullptr);
    t_lessonbrowser_boxes b{};
    // All the other boxes stay null, so the refresh must also work for a sidebar with a single
    // box.
    b.cellbar[0] = jbox_get_object(cells);
    lessonbrowser_setpatcher(browser_, nullptr, b);
    object_method(browser_, gensym("refresh"));
    EXPECT_EQ(reinterpret_cast<kiv::controls::rectbar::t_rectbar*>(b.cellbar[0])->count, 49);
    EXPECT_EQ(browser_->filtered->size(), 52u);
    // The browser goes first, while its bar is still alive. Setting browser_ to null keeps stop()
    // from freeing it a second time.
    object_free(browser_);
    browser_ = nullptr;
    object_free(patcher);
}

TEST_F(LessonLibraryTest, EnablingAPackageRescansNotifiesWithNullAndKeepsALessonWhoseWorkPatcherIsOpen)
{
    write("open.kivlesson", lessontest_file("Open", "beginner", 1, run_ + "open"));
    write("shut.kivlesson", lessontest_file("Shut", "beginner", 2, run_ + "shut", "[\"gone\"]"));
    fs::create_directories(lessons_.parent_path() / "patchers");
    std::ofstream(lessons_.parent_path() / "patchers" / "lessontest_none.kivpat")
        << R"({"patcher": {"rect": [0, 0, 200, 100], "boxes": [], "lines": []}})";
    start();
    browse();
    LessonTestBox* listener = box();
    ASSERT_EQ(object_attach_byptr_register(listener, lesson_getheadmaster(), gensym("nobox")), 0);
    // Sequence 1 puts "Open" at index 0. The pointer is kept to check later that the rescan reuses
    // this very record.
    t_lesson* open = lessonlibrary_lessons()[0];
    lesson_show(open);
    ASSERT_NE(open->workpatcher, nullptr);
    object* work = open->workpatcher;
    // Opening the lesson may have sent notices of its own; from here on only those of the rescan
    // count.
    listener->notices = 0;
    write("shut.kivlesson", lessontest_file("Shut", "beginner", 2, run_ + "shut"));  // its topic goes
    packages_enablepackage_internal(gensym("Tutor"), 1, 0);  // enabling a package asks for a rescan
    // The rescan is queued and not done inside the call, so the queue is run by hand. Five passes
    // at most keep the test from hanging if no notice comes.
    for (int i = 0; i < 5 && listener->notices == 0; ++i)
        sched_dequeue();
    EXPECT_EQ(listener->notices, 1);
    // Null data speaks for the library as a whole; a notice about one lesson carries that lesson,
    // as the row release test shows.
    EXPECT_EQ(listener->lastdata, nullptr);
    ASSERT_EQ(lessonlibrary_lessons().size(), 2u);
    EXPECT_EQ(lessonlibrary_lessons()[0], open);  // the same record, still in use
    EXPECT_EQ(open->workpatcher, work);
    EXPECT_EQ(browser_->level[0]->size(), 2u);  // the browser rebuilt its rows
    // Starts at -1 so that the check for 0 also proves that the call wrote a count.
    long topics = -1;
    symbol** names = nullptr;
    lesson_gettopics(&topics, &names);
    EXPECT_EQ(topics, 0);  // no freed lesson is left under a topic
    object_free(work);                           // its "free" reaches the kept record
    EXPECT_EQ(open->workpatcher, nullptr);
    // Detached by hand while both ends are alive; the box itself is freed later in stop().
    object_detach_byptr(listener, lesson_getheadmaster());
}

// A lesson list box over a browser of two lessons.
class LessonListBoxTest : public LessonLibraryTest {
protected:
    void SetUp() override
    {
        LessonLibraryTest::SetUp();
        write("a.kivlesson", lessontest_file("Timed", "beginner", 1, run_ + "t", "[]", 20, "desc"));
        write("b.kivlesson", lessontest_file("Plain", "beginner", 2, run_ + "p", "[]", 0, "desc"));
        start();
        browser_ = lessonbrowser_make();
        patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        auto* box = static_cast<object*>(newobject_sprintf(patcher_, "@kivclass lessonlist @patching_rect 0 0 400 300"));
        ASSERT_NE(box, nullptr);
        // newobject_sprintf returns the box in the patcher; the lesson list is the object inside
        // it.
        list_ = reinterpret_cast<t_lessonlist*>(jbox_get_object(box));
        t_lessonbrowser_boxes b{};
        b.lessonlist = &list_->b.b_ob;
        lessonbrowser_setpatcher(browser_, nullptr, b);
        // Fills the browser's "filtered" lessons, which are the rows the list shows. There are no
        // bars or headers here to refresh.
        lessonbrowser_filter(browser_);
    }
    // Goes from the outside in: the component uses the list, the list goes with its patcher, and
    // the base class then frees the browser and stops the layers.
    void TearDown() override
    {
        component_.reset();
        if (patcher_)
            object_free(patcher_);
        LessonLibraryTest::TearDown();
    }
    // Builds the component by hand, without a view. Calling it again replaces the earlier one, so
    // a reference from the first call must not be used after that.
    LessonListComponent& component()
    {
        component_ = std::make_unique<LessonListComponent>(list_);
        component_->setSize(400, 300);
        // Makes the list box ask its model for the row count now; otherwise it could still hold no
        // rows when the test points at one.
        component_->list().updateContent();
        return *component_;
    }
    // Builds a single-click, undragged event at a point in the component's own coordinates.
    // component() must have been called before, since the event refers to component_.
    juce::MouseEvent at(float x, float y)
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y}, {}, 0, 0, 0, 0, 0,
                                component_.get(), component_.get(), now, {x, y}, now, 1, false);
    }
    object* patcher_ = nullptr;
    t_lessonlist* list_ = nullptr;
    std::unique_ptr<LessonListComponent> component_;
};

TEST_F(LessonListBoxTest, DescriptionCarriesTheEstimatedTime)
{
    t_atom_long count = 0;
    object_method(list_, gensym("getitemcount"), &count);
    ASSERT_EQ(count, 2);
    t_lessonlist_item item;
    object_method(list_, gensym("getitem"), t_atom_long(0), &item);
    EXPECT_STREQ(item.description, "desc (20 minutes)");
    EXPECT_STREQ(item.title, "Timed");
    EXPECT_TRUE(item.isnew);
    object_method(list_, gensym("getitem"), t_atom_long(1), &item);
    EXPECT_STREQ(item.description, "desc");
    // A description too long for the row's buffer is cut, never overrun.
    t_lesson* plain = (*browser_->filtered)[1];
    // 600 characters overflow the row's buffer. The first 503 are kept, and the " (5 minutes)"
    // that would follow them is lost as well.
    const std::string long_text(600, 'w');
    const char* kept = plain->description;
    plain->description = long_text.c_str();
    plain->estimatedtime = 5;
    object_method(list_, gensym("getitem"), t_atom_long(1), &item);
    EXPECT_EQ(std::string(item.description), long_text.substr(0, 503));
    // Put back before long_text goes out of scope, as the record outlives this test body and would
    // keep a dangling pointer.
    plain->description = kept;
    plain->estimatedtime = 0;
    // A value that no earlier call left there: index 5 lies past the two rows, and the 0
    // afterwards shows that the item was reset, not left alone.
    item.status = 7;
    object_method(list_, gensym("getitem"), t_atom_long(5), &item);
    EXPECT_EQ(item.status, 0);
}

TEST_F(LessonListBoxTest, RowsAlternateTheirBackgrounds)
{
    LessonListComponent& c = component();
    for (int row = 0; row < 2; ++row) {
        // Cleared to transparent, so a row that paints nothing cannot match the expected colour.
        juce::Image image(juce::Image::ARGB, 400, 100, true);
        juce::Graphics g(image);
        c.model().paintListBoxItem(row, g, 400, 100, false);
        juce::Colour expected;
        // The colours are swapped against the index: row 0 takes the "row2" colour and row 1 the
        // "row1" colour.
        ASSERT_TRUE(jcolor_getjucecolor(gensym(row == 0 ? "lessonbrowser_row2_background" : "lessonbrowser_row1_background"),
                                        expected));
        EXPECT_EQ(image.getPixelAt(3, 95).getARGB(), expected.getARGB()) << "row " << row;
    }
}

TEST_F(LessonListBoxTest, HoverRepaintsOnlyWhenTheButtonStateChangesAndARowReleaseOpens)
{
    LessonListComponent& c = component();
    // Set by hand since nothing is painted here. The place of the play button depends on it: at
    // 400 wide, x = 340 and x = 345 are over the button and x = 30 is not.
    c.model().rowWidth = 400;
    struct Move {
        float x, y;
        bool repaint;
        int hovered;
    };
    // The order matters, as each move is judged against the state left by the one before. Moving
    // from x = 30 to x = 340 stays in row 0 and still repaints, because the button's state
    // changes; the step on to 345 changes nothing.
    const Move moves[] = {
        {20, 50, true, 0},    // into row 0
        {30, 60, false, 0},   // within it
        {340, 50, true, 0},   // over the play button
        {345, 52, false, 0},  // still over it
        {20, 150, true, 1},   // into row 1
        {20, 290, true, -1},  // below the rows
    };
    for (const Move& m : moves) {
        EXPECT_EQ(c.handleMouse(at(m.x, m.y), false), m.repaint) << m.x << "," << m.y;
        EXPECT_EQ(c.model().hovered, m.hovered) << m.x << "," << m.y;
    }
    LessonTestBox* listener = box();
    ASSERT_EQ(object_attach_byptr_register(listener, lesson_getheadmaster(), gensym("nobox")), 0);
    // Releasing anywhere in a row opens its lesson, not only on the button. Row 1 is the second
    // filtered lesson, which the notice must carry.
    c.mouseUp(at(20, 150));  // row 1, away from the play button
    EXPECT_EQ(listener->notices, 1);
    EXPECT_EQ(listener->lastdata, (*browser_->filtered)[1]);
    object_detach_byptr(listener, lesson_getheadmaster());
}

TEST_F(LessonListBoxTest, AViewsListGoesWithTheView)
{
    LessonTestBox* view = box();
    object_method(list_, gensym("newpatcherview"), view);
    auto* made = static_cast<LessonListComponent*>(view->lastdata);
    ASSERT_NE(made, nullptr);
    // Turns null when the component is deleted, so the check after "freepatcherview" never touches
    // freed memory.
    juce::Component::SafePointer<juce::Component> held(made);
    object_method(list_, gensym("refresh"));
    EXPECT_EQ(made->list().getModel()->getNumRows(), 2);
    object_method(list_, gensym("freepatcherview"), view);
    EXPECT_EQ(held.getComponent(), nullptr);
    object_method(list_, gensym("refresh"));  // reaches no freed list
    object_method(list_, gensym("repaintrow"), t_atom_long(0));
}

TEST_F(LessonLibraryTest, TrackingACellShowsABubbleAndLeavingItDeletesIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "the bubble is a desktop window";
    write("a.kivlesson", lessontest_file("A lesson with a rather longer title than most", "beginner", 1, run_ + "a"));
    start();
    browse();
    // The default look and feel is shared by the whole process, so its bubble colour is saved here
    // and put back at the end for later tests.
    const juce::Colour before =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::BubbleComponent::backgroundColourId);
    struct Track {
        t_atom_long mouseover;
        bool shown;
    };
    // There is one lesson, so cell 0 has a bubble and cell 3 has no lesson. The steps open the
    // bubble, keep it over cell 3, show it again, and delete it at -1, when the mouse is over no
    // cell.
    for (const Track& t : {Track{0, true}, Track{3, false}, Track{0, true}, Track{-1, false}}) {
        bar(0)->mouseover = t.mouseover;
        object_method(browser_, gensym("notify"), gensym("nobox"), gensym("rectbar_track"), bar(0), nullptr);
        if (t.mouseover == 3) {
            EXPECT_NE(browser_->bubble, nullptr) << "no lesson under the cell: the open bubble stays";
            continue;
        }
        ASSERT_EQ(browser_->bubble != nullptr, t.shown) << t.mouseover;
        if (!t.shown)
            continue;
        EXPECT_TRUE(browser_->bubble->isOnDesktop());
        EXPECT_TRUE(browser_->bubble->isVisible());
        EXPECT_EQ(browser_->bubble->lesson(), lessonlibrary_lessons()[0]);
        int w = 0, h = 0;
        browser_->bubble->getContentSize(w, h);
        // The long title has to widen the bubble past 130, while the height stays at 78.
        EXPECT_GT(w, 130);
        EXPECT_EQ(h, 78);
    }
    juce::LookAndFeel::getDefaultLookAndFeel().setColour(juce::BubbleComponent::backgroundColourId, before);
}



// A sidebar of a patcher whose cell bar for level 0 is a real "rectbar".
struct LessonTestSidebar {
    // Declared before "cells", whose initialiser uses it; members are initialised in the order of
    // their declaration.
    object* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    object* cells = patcher ? jbox_get_object(static_cast<object*>(newobject_sprintf(
                                  patcher, "@kivclass rectbar @patching_rect 0 0 300 16")))
                            : nullptr;
    long count() const { return reinterpret_cast<kiv::controls::rectbar::t_rectbar*>(cells)->count; }
};

TEST_F(LessonLibraryTest, ARescanDeletesTheOpenBubbleAndTheCellsOfLessonsThatWent)
{
    write("a.kivlesson", lessontest_file("A", "beginner", 1, run_ + "a"));
    write("b.kivlesson", lessontest_file("B", "beginner", 2, run_ + "b"));
    start();
    browser_ = lessonbrowser_make();
    LessonTestSidebar sidebar;
    ASSERT_NE(sidebar.cells, nullptr);
    t_lessonbrowser_boxes b{};
    b.cellbar[0] = sidebar.cells;
    lessonbrowser_setpatcher(browser_, nullptr, b);
    object_method(browser_, gensym("refresh"));
    EXPECT_EQ(sidebar.count(), 2);
    const bool bubbles = std::getenv("DISPLAY") != nullptr;  // the bubble is a desktop window
    if (bubbles) {
        // Cell 1 is lesson B, the one about to be removed, so the bubble shows a record that the
        // rescan frees.
        object_attr_setlong(sidebar.cells, gensym("mouseover"), 1);
        object_method(browser_, gensym("notify"), gensym("nobox"), gensym("rectbar_track"), sidebar.cells, nullptr);
        EXPECT_NE(browser_->bubble, nullptr);
    }
    fs::remove(lessons_ / "b.kivlesson");
    // Called directly, the rescan is finished on return, and no queue has to be run as after
    // enabling a package.
    lessonlibrary_harvest();
    EXPECT_EQ(browser_->bubble, nullptr);  // it showed a freed lesson
    EXPECT_EQ(browser_->level[0]->size(), 1u);
    EXPECT_EQ(sidebar.count(), 1);  // no cell is left for the lesson that went
    object_free(browser_);
    browser_ = nullptr;
    object_free(sidebar.patcher);
}

// A box of the sidebar that goes before the browser is forgotten; so is the browser by its list.
TEST_F(LessonLibraryTest, ABrowserAndTheBoxesItDrivesForgetEachOtherWhenOneGoes)
{
    write("a.kivlesson", lessontest_file("A", "beginner", 1, run_ + "a"));
    start();
    browser_ = lessonbrowser_make();
    // Two patchers, so that the bar can go with "gone" while the list lives on in "sidebar".
    LessonTestSidebar sidebar, gone;  // the bar goes with its patcher
    ASSERT_NE(gone.cells, nullptr);
    auto* listbox = static_cast<object*>(newobject_sprintf(sidebar.patcher, "@kivclass lessonlist @patching_rect 0 0 300 300"));
    ASSERT_NE(listbox, nullptr);
    object* list = jbox_get_object(listbox);
    t_lessonbrowser_boxes b{};
    b.cellbar[0] = gone.cells;
    b.lessonlist = list;
    lessonbrowser_setpatcher(browser_, nullptr, b);
    object_method(browser_, gensym("refresh"));
    object_free(gone.patcher);
    EXPECT_EQ(browser_->cellbar[0], nullptr);
    object_method(browser_, gensym("refresh"));  // reaches no freed bar
    object_free(browser_);
    browser_ = nullptr;
    // Any value but 0 will do: the list must write 0 itself once its browser is gone.
    t_atom_long count = 7;
    object_method(list, gensym("getitemcount"), &count);  // reaches no freed browser
    EXPECT_EQ(count, 0);
    object_free(sidebar.patcher);
}

// "makepatcherview" shows the sidebar patcher in a view the browser owns; a second one replaces
// it, and the browser goes with its patcher.
TEST_F(LessonLibraryTest, MakePatcherViewMakesAViewOfTheSidebarPatcher)
{
    write("a.kivlesson", lessontest_file("A", "beginner", 1, run_ + "a"));
    start();
    // Held in a local and not in browser_, because freeing the patcher frees the browser; stop()
    // would otherwise free it again.
    t_lessonbrowser* b = lessonbrowser_make();
    ASSERT_NE(b, nullptr);
    object* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    lessonbrowser_setpatcher(b, patcher, t_lessonbrowser_boxes{});
    // Runs the message twice, so the second pass replaces the view of the first. After each pass
    // the view must show the sidebar patcher and name the browser as its owner.
    for (symbol* holder : {static_cast<symbol*>(nullptr), gensym("")}) {
        object_method(b, gensym("makepatcherview"), holder);
        ASSERT_NE(b->view, nullptr);
        EXPECT_EQ(object_attr_getobj(b->view, gensym("patcher")), patcher);
        EXPECT_EQ(object_attr_getobj(b->view, gensym("owner")), &b->ob);
    }
    object_free(patcher);  // the browser goes with it
}

// The topic menu filters the list; a click on a cell opens its lesson, whose cell then asks for
// the "in progress" colour.
TEST_F(LessonLibraryTest, TopicMenuFiltersTheListAndACellClickOpensItsLesson)
{
    // File names of their own: the calendar, which gives the status, keeps what earlier runs opened.
    write(run_ + "a.kivlesson", lessontest_file("A", "beginner", 1, run_ + "a", "[\"cords\"]"));
    write(run_ + "b.kivlesson", lessontest_file("B", "beginner", 2, run_ + "b"));
    // Opening a lesson needs its start patcher on disk; without it there would be no work patcher
    // to check.
    fs::create_directories(lessons_.parent_path() / "patchers");
    std::ofstream(lessons_.parent_path() / "patchers" / "lessontest_none.kivpat")
        << R"({"patcher": {"rect": [0, 0, 200, 100], "boxes": [], "lines": []}})";
    start();
    browse();
    LessonTestBox* menu = of(browser_->topicsmenu);
    struct Pick {
        const char* name;
        size_t shown;
    };
    for (const Pick& pick : {Pick{"cords", 1}, Pick{"All", 2}}) {
        // The pick has to be in the menu before the "modified" notice, which makes the browser
        // read it and filter again. Only lesson A carries "cords", so one lesson is left; "All"
        // brings back both.
        menu->activename = gensym(pick.name);
        object_method(browser_, gensym("notify"), gensym("nobox"), gensym("modified"), menu, nullptr);
        EXPECT_EQ(browser_->filtered->size(), pick.shown) << pick.name;
    }
    // "getstate" returns a number in the pointer-sized result of object_method, hence the cast
    // back.
    auto state = [&](t_atom_long level, t_atom_long index) {
        return reinterpret_cast<t_atom_long>(object_method(browser_, gensym("getstate"), level, index));
    };
    // The state is the lesson's status plus one. Level 0, cell 1 is lesson B; a cell or a level
    // without a lesson, such as (0, 5) or (7, 0), gives 1.
    EXPECT_EQ(state(0, 1), LESSON_NOTSTARTED + 1);
    EXPECT_EQ(state(0, 5), 1);  // no lesson there
    EXPECT_EQ(state(7, 0), 1);
    // The click notice names only the bar; which cell was hit is taken from the bar's "mouseover".
    bar(0)->mouseover = 1;
    object_method(browser_, gensym("notify"), gensym("nobox"), gensym("rectbar_click"), bar(0), nullptr);
    t_lesson* b = lessonlibrary_lessons()[1];
    ASSERT_NE(b->workpatcher, nullptr);
    EXPECT_EQ(state(0, 1), LESSON_INPROGRESS + 1);
    // The fixture does not own the lesson's patcher, so it is freed here while the layers still
    // run.
    object_free(b->workpatcher);
}

// A folder linked back into the lessons (here: to the lessons folder itself) is read once.
TEST_F(LessonLibraryTest, AFolderLinkedBackIntoTheLessonsIsReadOnce)
{
    write("a.kivlesson", lessontest_file("A", "beginner", 1, run_ + "a"));
    write("deeper/b.kivlesson", lessontest_file("B", "beginner", 2, run_ + "b"));
    // Makes a.kivlesson reachable again as deeper/loop/a.kivlesson, and so on without end.
    // Following the link would list lessons twice or more, so exactly two titles show that it was
    // not read again.
    fs::create_directory_symlink(lessons_, lessons_ / "deeper" / "loop");
    start();
    lessonlibrary_ensure();
    EXPECT_EQ(lessontest_titles(), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
