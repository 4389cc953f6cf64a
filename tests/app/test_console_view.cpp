// The console view box and its event viewer model: a private console fed by the box's inlet,
// the row filter, time stamps, line counts and measurements, the row context menu's entries and
// the clicks that ask for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/console_rows_support.h"
#include "app/program_support.h"
#include "app/view_support.h"
#include "input_support.h"
#include "console/eventviewer_component.h"
#include "classes/method_call.h"
#include "console/eventviewer_model.h"
#include "console/kivviewerbox.h"
#include "console/kivwindow.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jbox.h"
#include "kiv/jnewobject.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

using kiv::app::KivWindowEventViewerModel;
using kiv::app::Postrow;
using kiv::app::t_kivviewerbox;
using kiv::app::t_kivwindow;

// The toolkit's flag for Super, the Control key (kiv/juce_bridges.h).
constexpr int kSuperFlag = 8;

// Runs queued work in twenty bounded passes, since handling one item may queue another. The fixed
// bound means the loop ends even if something keeps queueing itself again.
void drain()
{
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
}

// Copies the texts in the order the model lists its rows, so a comparison with the result checks
// order as well as content. The copies stay usable after the rows are deleted.
std::vector<std::string> texts(const KivWindowEventViewerModel& m)
{
    std::vector<std::string> out;
    for (const Postrow* r : m.rows())
        out.emplace_back(r->text);
    return out;
}

// Hears "contextmenu" as a view box would.
struct MenuRecorder {
    // The object header comes first, so a pointer to the recorder also serves as a pointer to its
    // object, which is how the allocator's result is cast and how the recorder is freed.
    object ob;
    int calls;
    Postrow* row;
    t_atom_long x, y;

    // Keeps only the latest call's arguments but counts every call, so a test can tell one request
    // from several. The row is kept as a bare pointer, to be compared and not owned.
    static void contextmenu(MenuRecorder* r, Postrow* row, t_atom_long x, t_atom_long y)
    {
        ++r->calls;
        r->row = row;
        r->x = x;
        r->y = y;
    }

    // Looks the class up before registering it, so a second recorder reuses the class already
    // there. The fields are not set here: a caller gives `calls` and `row` their start values
    // before reading them.
    static MenuRecorder* make()
    {
        kivclass* c = class_findbyname(gensym("nobox"), gensym("console_menu_recorder"));
        if (!c) {
            c = class_new("console_menu_recorder", nullptr, nullptr, sizeof(MenuRecorder), nullptr, 0);
            // The handler takes a raw row pointer and two integers, not a list of atoms, hence the
            // untyped signature and the cast.
            class_addmethod(c, kiv::objects::as_method(&contextmenu), "contextmenu", atomtype_cant, 0);
            class_register(gensym("nobox"), c);
        }
        return static_cast<MenuRecorder*>(object_alloc(c));
    }
};

// Gives each test running layers, an empty patcher to make boxes in and a private console of its
// own, so rows posted by one test are not seen by the next. The usual course is to post through
// `post`, then read the rows through `model`.
class ConsoleView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The layers start first because making the patcher below looks up a registered class.
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        patcher_ = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        ASSERT_NE(patcher_, nullptr);
        data_ = kiv::app::kivwindow_new_private();
        ASSERT_NE(data_, nullptr);
    }

    void TearDown() override
    {
        // Takes things down in the reverse order of their making: the model was built on the
        // console data, so it goes before the data, and the layers stop last because freeing
        // objects still needs them.
        model_.reset();
        object_free(data_);
        object_free(patcher_);
        kiv::app::stop_layers();
    }

    // Makes a box in the fixture's patcher from its text description. The text goes through "%s",
    // so a percent sign in it is not read as a format. The result is the box; tests call
    // `jbox_get_object` to reach the object inside it.
    object* box(const char* text) { return static_cast<object*>(newobject_sprintf(patcher_, "%s", text)); }

    // Rows posted into the private data with the source and type given, drained.
    void post(object* source, long type, const char* text)
    {
        // A null source makes a row that belongs to no object. Draining before returning means the
        // queued work of one post is done before the next post or check.
        kiv::app::kivwindow_poststring(data_, source, type, 7, text);
        drain();
    }

    KivWindowEventViewerModel& model()
    {
        // Made on first use, so a test can post rows or make objects before there is a model. The
        // null second argument leaves it without an object to hear "contextmenu"; the click test
        // builds its own model to pass one.
        if (!model_)
            model_ = std::make_unique<KivWindowEventViewerModel>(data_, nullptr);
        return *model_;
    }

    // Parent of the boxes made by `box`, and the patcher that the filter test lists as the source
    // of their rows.
    object* patcher_ = nullptr;
    t_kivwindow* data_ = nullptr;
    std::unique_ptr<KivWindowEventViewerModel> model_;
};

TEST_F(ConsoleView, APrivateBoxShowsAnInletAndPostsWhatItReceivesOnlyInItsOwnConsole)
{
    auto* global = static_cast<t_kivviewerbox*>(
        static_cast<void*>(jbox_get_object(box("@kivclass kivviewerbox @globalkivwindow 1"))));
    auto* own = static_cast<t_kivviewerbox*>(
        static_cast<void*>(jbox_get_object(box("@kivclass kivviewerbox @globalkivwindow 0"))));
    ASSERT_NE(global, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->b.b_drawfirstin, 1);
    EXPECT_EQ(global->b.b_drawfirstin, 0);
    EXPECT_EQ(reinterpret_cast<object*>(global->data), kiv::app::kivwindow_global());
    EXPECT_NE(reinterpret_cast<object*>(own->data), kiv::app::kivwindow_global());
    atom av[2];
    atom_setlong(av, 1);
    atom_setlong(av + 1, 2);
    // The messages go straight to the object, with no patch cord. Three forms are tried: a named
    // message with arguments, a bare bang and a number.
    object_method_typed(own, gensym("foo"), 2, av, nullptr);
    object_method_typed(own, gensym("bang"), 0, nullptr, nullptr);
    atom three;
    atom_setlong(&three, 3);
    object_method_typed(own, gensym("int"), 1, &three, nullptr);
    drain();
    // A named message is posted as its name and arguments joined by spaces, while an int is posted
    // as the number alone, "3" and not "int 3".
    EXPECT_EQ(texts(*own->model), (std::vector<std::string>{"foo 1 2", "bang", "3"}));
    EXPECT_EQ(kiv::test::console_count("foo 1 2"), 0);
    // The global console may already hold rows from elsewhere, so it need not be empty; only its
    // last row is checked not to be the private box's last one.
    EXPECT_TRUE(texts(*global->model).empty() || texts(*global->model).back() != "3");
}

TEST_F(ConsoleView, TheTextFilterCompilesAPatternOnlyBetweenTwoSlashes)
{
    post(nullptr, 0, "xabx");
    post(nullptr, 0, "a/b");
    post(nullptr, 0, "ABOUT");
    // In "/a.?b/" the optional character matches nothing in "xabx" and the slash in "a/b". With
    // nothing between its slashes, "//" is plain text that no row contains, and "/ab" is plain
    // text too: "a/b" holds "/b" but not "/ab".
    const struct {
        const char* filter;
        bool pattern;
        std::vector<std::string> shown;
    } cases[] = {
        {"/ab/", true, {"xabx"}},           // case matters in a pattern
        {"/a.?b/", true, {"xabx", "a/b"}},
        {"//", false, {}},
        {"/ab", false, {}},
        {"a/", false, {"a/b"}},
        {"AB", false, {"xabx", "ABOUT"}},  // plain text ignores case
        {"", false, {"xabx", "a/b", "ABOUT"}},
    };
    // The cases share one model, so going from "/a.?b/" to "//" also checks that an earlier
    // pattern is dropped when the new filter is plain text.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.filter);
        model().setTextFilter(k.filter);
        EXPECT_EQ(model().filter().pattern != nullptr, k.pattern);
        if (k.pattern)
            EXPECT_EQ(object_classname(model().filter().pattern), gensym("kivpcre"));
        EXPECT_EQ(texts(model()), k.shown);
    }
}

TEST_F(ConsoleView, TheRowFilterCombinesKindPatchersClassesAndObjects)
{
    // No box is made in this second patcher, so no row comes from it and filtering to it alone
    // must leave an empty list.
    object* other = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    object* trigger = jbox_get_object(box("@kivclass newobj @text \"t b\""));
    object* plus = jbox_get_object(box("@kivclass newobj @text \"+ 1\""));
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(plus, nullptr);
    // The rows differ in type (0, 1 and 3), in source object and in having a source at all, so
    // each filter field can be seen to split them differently.
    post(trigger, 0, "trigger post");
    post(trigger, 1, "trigger error");
    post(plus, 3, "plus bug");
    post(nullptr, 1, "loose error");
    const std::vector<std::string> all{"trigger post", "trigger error", "plus bug", "loose error"};
    struct Case {
        const char* name;
        int kind;
        std::vector<object*> patchers;
        std::vector<symbol*> classes;
        std::vector<object*> objects;
        object* sidebar;
        std::vector<std::string> shown;
    };
    symbol* t = object_classname(trigger);
    // A kind of -1, an empty list or a null sidebar sets no limit. Class and object must both
    // match: the trigger's class with the plus object shows nothing. The two patcher fields are
    // alternatives: with `patcher_` listed and `other` as the sidebar, the rows of `patcher_`
    // still show. "loose error" has no source, so any patcher limit hides it.
    const Case cases[] = {
        {"nothing set", -1, {}, {}, {}, nullptr, all},
        {"errors only hides bugs", 1, {}, {}, {}, nullptr, {"trigger error", "loose error"}},
        {"class and object of one", -1, {}, {t}, {trigger}, nullptr, {"trigger post", "trigger error"}},
        {"class and object of two", -1, {}, {t}, {plus}, nullptr, {}},
        {"object list", -1, {}, {}, {plus}, nullptr, {"plus bug"}},
        {"sidebar patcher", -1, {}, {}, {}, patcher_, {"trigger post", "trigger error", "plus bug"}},
        {"another sidebar patcher", -1, {}, {}, {}, other, {}},
        {"sidebar or listed", -1, {patcher_}, {}, {}, other, {"trigger post", "trigger error", "plus bug"}},
        {"listed patcher", -1, {other}, {}, {}, nullptr, {}},
        {"errors of one patcher", 1, {patcher_}, {}, {}, nullptr, {"trigger error"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The fields are written directly into the model's filter, so `updateData` has to follow
        // for the rows to be chosen again. Every field is set in each case, which keeps one case's
        // limits out of the next.
        auto& f = model().filter();
        f.kind = k.kind;
        f.patchers = k.patchers;
        f.classes = k.classes;
        f.objects = k.objects;
        f.sidebarpatcher = k.sidebar;
        model().updateData();
        EXPECT_EQ(texts(model()), k.shown);
    }
    // The last case names only `patcher_`, so the model's filter no longer points to this patcher
    // when it is freed.
    object_free(other);
}

TEST(ConsoleViewTimes, AgesReadInWholeMinutesUpToFive)
{
    // The values sit on both sides of each limit. Minutes are cut, not rounded: 299999 ms is just
    // under five minutes and reads "4 mins". Exactly 300000 still reads "5 mins", and one
    // millisecond more turns it into ">5 mins".
    const struct {
        double ms;
        const char* text;
    } cases[] = {
        {0, "< 30 s"},         {29999, "< 30 s"},     {30000, "< 1 min"},   {60000, "1 min"},
        {120000, "2 mins"},    {299999, "4 mins"},    {300000, "5 mins"},   {300001, ">5 mins"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(kiv::app::eventviewer_age_text(k.ms).toStdString(), k.text) << k.ms;
}

TEST_F(ConsoleView, RowsThatFitAreCountedWithoutLayoutAndNarrowOnesWrap)
{
    // At this width the three short lines fit, so they can be counted from the line breaks alone;
    // the layout count staying at 0 shows that no text layout was made for them.
    model().setDestinationWidth(2000);
    post(nullptr, 0, "one\ntwo\nthree");
    model().updateData();
    ASSERT_EQ(model().rows().size(), 1u);
    EXPECT_EQ(model().getLinesForRow(0), 3);
    EXPECT_EQ(model().layoutCount(), 0);
    // An index past the last row gives 0 lines.
    EXPECT_EQ(model().getLinesForRow(1), 0);
    const juce::Font font = model().getFont();
    const std::string word(40, 'w');
    post(nullptr, 0, (word + " " + word + " " + word).c_str());
    model().updateData();
    // One and a half word widths, with a few pixels added, hold one word but not two, so the three
    // words need at least three lines. The width comes from the font itself, so the check does not
    // depend on which font is installed.
    model().setDestinationWidth(int(font.getStringWidthFloat(word.c_str()) * 1.5f) + 15);
    EXPECT_GE(model().getLinesForRow(1), 3);
    EXPECT_GT(model().layoutCount(), 0);
}

TEST_F(ConsoleView, AFontChangeMeasuresTitlesAgain)
{
    object* trigger = jbox_get_object(box("@kivclass newobj @text \"t b\""));
    post(trigger, 0, "hello");
    model().updateData();
    ASSERT_EQ(model().rows().size(), 1u);
    const Postrow* row = model().rows()[0];
    // The bullet is three bytes in UTF-8, so the expected width below is taken through `fromUTF8`;
    // reading each byte as a character would measure a different string.
    const std::string title = std::string(row->name->name) + " \xe2\x80\xa2 ";
    // Two sizes are tried on the same row, so a width kept from the first font would fail at the
    // second.
    for (float size : {12.0f, 24.0f}) {
        juce::Font font(juce::Font::getDefaultSansSerifFontName(), size, juce::Font::plain);
        model().setFont(font);
        const kiv::app::PRCache* m = model().measurementOf(row);
        ASSERT_NE(m, nullptr);
        // The title is measured in bold and the text after it in the plain font, so the two widths
        // need different fonts here.
        EXPECT_NEAR(m->titlewidth, font.boldened().getStringWidthFloat(juce::String::fromUTF8(title.c_str())), 0.5)
            << size;
        EXPECT_NEAR(float(m->textwidth), std::ceil(font.getStringWidthFloat("hello")), 1) << size;
    }
}

TEST_F(ConsoleView, MeasurementsOfDeletedRowsAreDroppedOnRebuild)
{
    for (const char* t : {"a", "b", "c"})
        post(nullptr, 0, t);
    model().updateData();
    EXPECT_EQ(model().measurementCount(), 3u);
    // Deletes the middle row, "b". The model keeps a measurement per row, and the rebuild that
    // follows must drop that one while keeping those of "a" and "c".
    kiv::app::kivwindow_delete(data_, {model().rows()[1]});
    model().updateData();
    EXPECT_EQ(texts(model()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(model().measurementCount(), 2u);
    kiv::app::kivwindow_clear(data_);
    model().updateData();
    EXPECT_EQ(model().measurementCount(), 0u);
}

// At quit the global console data goes before the patchers still shown: a box that showed its
// rows keeps none of them, lays out again and goes without asking the data anything.
TEST_F(ConsoleView, ABoxOfTheGlobalConsoleOutlivesItsData)
{
    auto* viewer = static_cast<t_kivviewerbox*>(
        static_cast<void*>(jbox_get_object(box("@kivclass kivviewerbox @globalkivwindow 1"))));
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(kiv::app::kivwindow_post(nullptr, 0, 7, "before the end"));
    drain();
    viewer->model->updateData();
    ASSERT_FALSE(viewer->model->rows().empty());
    // The box and its patcher are still alive here. The box's data pointer and its model's rows
    // must be cleared by the shutdown itself, so both are checked before any `updateData`.
    kiv::app::kivwindow_shutdown();
    EXPECT_EQ(viewer->data, nullptr);
    EXPECT_TRUE(viewer->model->rows().empty());
    // A new width and a rebuild are the calls that would normally go to the data; with none left
    // they must simply give an empty list.
    viewer->model->setDestinationWidth(123);
    viewer->model->updateData();
    // Starts at a value no row count can have, so the 0 below shows that `getNumRows` wrote its
    // result.
    int rows = -1;
    viewer->model->getNumRows(rows);
    EXPECT_EQ(rows, 0);
}

TEST_F(ConsoleView, TheContextMenuOffersTheEntriesOfTheRow)
{
    object* trigger = jbox_get_object(box("@kivclass newobj @text \"t b\""));
    auto* viewer = static_cast<t_kivviewerbox*>(
        static_cast<void*>(jbox_get_object(box("@kivclass kivviewerbox @showcontextmenu 1"))));
    ASSERT_NE(viewer, nullptr);
    post(trigger, 0, "from trigger");
    post(nullptr, 0, "from nobody");
    model().updateData();
    // The rows come from the fixture's console, not the viewer's: the entries are asked for by
    // passing the row in, so the viewer need not list it.
    Postrow* sourced = model().rows()[0];
    Postrow* loose = model().rows()[1];
    using Entries = std::vector<std::pair<long, std::string>>;
    // Reduces the entries to id and text, in menu order, so a whole menu is compared at once.
    // `selected` stands for the text selected in the row; empty means no selection.
    auto entries = [&](Postrow* row, const char* selected) {
        Entries out;
        for (const auto& e : kiv::app::kivviewerbox_menuentries(viewer, row, selected))
            out.emplace_back(e.id, e.text);
        return out;
    };
    const Entries object_entries{{1, "Show This Object"},
                                 {3, "Filter By This Object"},
                                 {4, "Copy All Output By This Object"},
                                 {5, "Delete All Output By This Object"}};
    Entries with_text = object_entries;
    // The same entry has two ids: 10 when it follows the object entries, 6 when it stands alone
    // for a row without a source or for no row. A choice has to be matched by id, not by text.
    with_text.emplace_back(10, "Copy Selected Text");
    EXPECT_EQ(entries(sourced, ""), object_entries);
    EXPECT_EQ(entries(sourced, "x\n"), with_text);
    EXPECT_EQ(entries(loose, "x\n"), (Entries{{6, "Copy Selected Text"}}));
    EXPECT_EQ(entries(loose, ""), Entries{});
    EXPECT_EQ(entries(nullptr, "x\n"), (Entries{{6, "Copy Selected Text"}}));
    // Inside the host sequencer from version 11 on.
    static char version[] = "11.2";
    symbol* binding = gensym("##ArvoVersionString##");
    // The symbol is shared by the whole process, so its binding is saved here and put back below.
    // The check in between is an EXPECT, which lets the test go on to restore it even when it
    // fails.
    void* before = binding->binding;
    binding->binding = version;
    Entries host = object_entries;
    // The extra entry belongs second, between ids 1 and 3; without a version bound, id 2 is left
    // out and the other ids do not move up.
    host.insert(host.begin() + 1, {2, "Select This Object"});
    EXPECT_EQ(entries(sourced, ""), host);
    binding->binding = before;
}

TEST_F(ConsoleView, OnlyAPopupClickAsksForTheContextMenu)
{
    MenuRecorder* recorder = MenuRecorder::make();
    ASSERT_NE(recorder, nullptr);
    // The recorder's maker leaves its fields alone, so the count is set before anything can call
    // it.
    recorder->calls = 0;
    post(nullptr, 0, "row");
    KivWindowEventViewerModel m(data_, &recorder->ob);
    m.updateData();
    juce::Component target;
    target.setBounds(0, 0, 100, 100);
    // Builds the mouse event by hand and gives it to the model, so no window or real pointer is
    // needed. Only the modifiers vary between clicks; the row and position stay the same.
    auto click = [&](juce::ModifierKeys mods) {
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 6.0f}, mods, 0, 0, 0, 0, 0,
                                 &target, &target, juce::Time::getCurrentTime(), {5.0f, 6.0f},
                                 juce::Time::getCurrentTime(), 1, false);
        m.rowClicked(0, e);
    };
    // Shift with the left button does not ask for the menu, while the Control flag makes a left
    // click count like a right one.
    const struct {
        const char* name;
        int flags;
        int calls;
    } cases[] = {
        {"plain left", juce::ModifierKeys::leftButtonModifier, 0},
        {"shift left", juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier, 0},
        {"right", juce::ModifierKeys::rightButtonModifier, 1},
        {"control left", juce::ModifierKeys::leftButtonModifier | kSuperFlag, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Cleared for each case, so a count of 1 means this click asked exactly once and a stale
        // row from the click before cannot pass.
        recorder->calls = 0;
        recorder->row = nullptr;
        click(juce::ModifierKeys(k.flags));
        EXPECT_EQ(recorder->calls, k.calls);
        if (k.calls)
            EXPECT_EQ(recorder->row, m.rows()[0]);
    }
    object_free(recorder);
}

}  // namespace

namespace {

namespace tt = kiv::toolkit::test;

// A patcher in a window whose private console box is sent a bang: its list shows the row, one
// line of the font's height × 1.5, its text painted over the box's background (the colours the
// file gives, which the test's missing interface colours leave in place).
TEST(ConsoleViewInWindow, APrivateBoxListsItsRowsInTheView)
{
    // There is no fixture here, so the test starts and stops the layers itself, and frees the
    // patcher before stopping them.
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    kiv::test::TempFolder folder;
    const std::string file = folder.path() + "/viewer.kivpat";
    std::ofstream(file) << kiv::test::program_patcher(
        R"({"box": {"id": "obj-1", "kivclass": "kivviewerbox", "globalkivwindow": 0, "bgcolor": [1.0, 1.0, 1.0, 1.0], "posttext": [0.0, 0.0, 0.0, 1.0], "patching_rect": [10.0, 10.0, 300.0, 200.0]}})",
        "");
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::test::open_in_view(file, patcher, view);
    // A fatal failure inside a helper ends only the helper, so it is checked here before the
    // pointers it should have filled are used.
    ASSERT_FALSE(HasFatalFailure());
    object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher));
    auto* x = reinterpret_cast<t_kivviewerbox*>(jbox_get_object(b));
    ASSERT_EQ(object_classname(x), gensym("kivviewerbox"));
    // The component is looked up by box and patcher view together.
    kiv::app::EventViewerComponent* c = kiv::app::kivviewerbox_component(x, reinterpret_cast<object*>(view));
    ASSERT_NE(c, nullptr);
    object_method(x, gensym("bang"));
    drain();
    ASSERT_EQ(c->list().getNumRows(), 1);
    EXPECT_EQ(c->list().getRowHeight(0), c->lineHeight());
    EXPECT_EQ(c->lineHeight(), int(c->list().getLineHeight()));
    // The box's own view shows the list over the box's width.
    ASSERT_TRUE(tt::run_until([&] { return c->isShowing() && c->getWidth() > 0; }));
    // Taken only after the wait above, since a component without width would give no pixels to
    // count.
    const juce::Image shot = c->createComponentSnapshot(c->getLocalBounds());
    const juce::Colour bg(juce::Colour::fromFloatRGBA(float(x->colours[kiv::app::kBgcolor].red),
                                                      float(x->colours[kiv::app::kBgcolor].green),
                                                      float(x->colours[kiv::app::kBgcolor].blue), 1.0f));
    // Counts pixels of the first line whose brightness differs from the background's by more than
    // 0.3. With black on white, a full stroke differs by 1.0, while faint smoothed edges fall
    // below the limit. Asking for more than five keeps a stray pixel from passing as text.
    int inked = 0;
    for (int px = 0; px < std::min(120, shot.getWidth()); ++px)
        for (int py = 0; py < c->lineHeight(); ++py)
            inked += std::abs(shot.getPixelAt(px, py).getBrightness() - bg.getBrightness()) > 0.3f;
    EXPECT_GT(inked, 5) << "no text in the first row: background " << bg.toString() << ", text "
                        << juce::Colour::fromFloatRGBA(float(x->colours[kiv::app::kPosttext].red),
                                                       float(x->colours[kiv::app::kPosttext].green),
                                                       float(x->colours[kiv::app::kPosttext].blue),
                                                       float(x->colours[kiv::app::kPosttext].alpha)).toString()
                        << ", first pixel " << shot.getPixelAt(2, 2).toString() << ", size " << shot.getWidth() << "x"
                        << shot.getHeight();
    object_free(patcher);
    kiv::app::stop_layers();
}

// The program: a loadbang reaches a private console box and a print box; only the print box's
// line reaches the terminal, the program's console.
TEST(ConsoleViewInProgram, APrivateBoxKeepsItsRowsOffTheConsole)
{
    kiv::test::TempFolder folder;
    // The loadbang feeds both boxes from the same outlet, so the print box's line proves that the
    // bang was sent, and its absence from the other box's side means something.
    std::ofstream(folder.path() + "/viewer.kivpat") << kiv::test::program_patcher(
        kiv::test::program_box("obj-1", "newobj", "loadbang", 20) + "," +
            kiv::test::program_box("obj-2", "newobj", "print", 60) + "," +
            R"({"box": {"id": "obj-3", "kivclass": "kivviewerbox", "globalkivwindow": 0, "patching_rect": [200.0, 60.0, 200.0, 100.0]}})",
        kiv::test::program_cord("obj-1", 0, "obj-2") + "," + kiv::test::program_cord("obj-1", 0, "obj-3"));
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--headless --until-idle viewer.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // The whole output is compared, so even one line from the private box would fail the test.
    EXPECT_EQ(run.out, "print: bang\n") << run.err;
}

}  // namespace
