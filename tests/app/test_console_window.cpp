// The console window controller and its search rows: the console patcher's text and view box,
// the restart policy and its start-up document, the rectangle preference, saving the console, the inspector command's
// state, errors-only in a sidebar and in the stand-alone console, and the search rows' layout
// and filters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_support.h"
#include "app/view_support.h"
#include "console/reveal.h"
#include "appobject/app_object_record.h"
#include "console/eventviewer_component.h"
#include "console/eventviewer_model.h"
#include "console/kivviewerbox.h"
#include "console/kivwindow.h"
#include "console/kivwindowcontroller.h"
#include "console/searchrow.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/command.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "shell/startup.h"
#include "input_support.h"
#include "toolkit/support/gui_window.h"

namespace {

using namespace kiv::app;
namespace tt = kiv::toolkit::test;

// Runs a fixed twenty passes over the scheduler's queue, so that work queued during one pass can
// be served by a later one, and the loop ends even if something keeps queueing itself.
void drain_console()
{
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
}

// The program's object is whatever the symbol "kiv" is bound to. The fixture checks that it isn't
// null once the layers have started, so tests use it without checking again.
object* app_object_of_test()
{
    return static_cast<object*>(gensym("kiv")->binding);
}

// Walks the patcher's box list from first to last. The count takes in the console's own viewer box
// as well as the search rows' boxes, so tests compare it with a count taken beforehand.
int console_box_count(object* patcher)
{
    int n = 0;
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        ++n;
    return n;
}

t_rect console_rect_of(object* box)
{
    // Zeroed first, so a box that gives no rectangle reads as 0, 0, 0, 0 rather than as stray
    // memory.
    t_rect r{};
    object_attr_get_rect(box, gensym("patching_rect"), &r);
    return r;
}

// Each test runs between a full start and stop of the program's layers. Patchers a test makes go
// into patchers_ and are freed by TearDown; the stand-alone console is looked up and freed there
// separately, so it must not be added to the list.
class ConsoleWindow : public ::testing::Test {
protected:
    // A failed ASSERT returns from this function only, so a derived fixture has to check for a
    // fatal failure before it goes on.
    void SetUp() override
    {
        ASSERT_EQ(start_layers(CommandLine{}), 0);
        ASSERT_NE(app_object_of_test(), nullptr);
        global_ = reinterpret_cast<t_kivwindow*>(kivwindow_global());
        ASSERT_NE(global_, nullptr);
    }

    // The order matters: patchers and the console are freed and the pending messages run while the
    // layers still exist, and only then are the layers stopped.
    void TearDown() override
    {
        for (object* p : patchers_)
            object_free(p);
        if (object* p = kivwindowcontroller_getstandalonepatcher())
            object_free(p);
        // This preference is a global that outlives the layers, so it is put back to 0 by hand or
        // one test's setting would reach the next.
        s_kivwindowcontroller_showonlyerrors = 0;
        kiv::test::run_pending_messages();
        stop_layers();
    }

    // A sidebar controller with its view (sized like the saved rectangle).
    t_kivwindowcontroller* sidebar()
    {
        t_kivwindowcontroller* x = kivwindowcontroller_new(1);
        // The patcher, not the controller, is what gets recorded for TearDown to free; a test must
        // not free it itself.
        if (x && x->patcher)
            patchers_.push_back(x->patcher);
        return x;
    }

    // Shows the stand-alone console and serves the queue before asking for its controller, so that
    // deferred parts of showing it are done. The answer is null if there is no such console.
    t_kivwindowcontroller* standalone()
    {
        kivwindowcontroller_showstandalone();
        drain_console();
        return kivwindowcontroller_standalone();
    }

    // Finds the box by the scripting name that the patcher's text also gives as its default focus
    // box. The result is the box; the viewer inside it comes from jbox_get_object.
    object* viewer_box(t_kivwindowcontroller* x)
    {
        return static_cast<object*>(object_method(x->patcher, gensym("getnamedbox"), gensym("thekivviewer")));
    }

    t_kivwindow* global_ = nullptr;
    // Owned by the fixture: whatever is added here is freed once, in TearDown.
    std::vector<object*> patchers_;
};

TEST_F(ConsoleWindow, TheConsolePatcherIsMadeFromItsAttributeText)
{
    // Position first, then size. The values are chosen to show that the text holds each number
    // with six decimals.
    const double rect[4] = {730, 100, 575, 480};
    EXPECT_EQ(kivwindowcontroller_patchertext(rect, false),
              "@defrect 730.000000 100.000000 575.000000 480.000000 @title \"Kiv Console\" @bgcolor 0.999000 "
              "0.999000 0.999000 1.000000 @presentation 0 @noedit 1 @toolbarid standalonekivwindow "
              "@defaultfocusbox thekivviewer");
    // The sidebar flag changes two things only: the title's capitals and the toolbar's id. The
    // rectangle and the other attributes stay the same.
    EXPECT_EQ(kivwindowcontroller_patchertext(rect, true),
              "@defrect 730.000000 100.000000 575.000000 480.000000 @title \"kiv console\" @bgcolor 0.999000 "
              "0.999000 0.999000 1.000000 @presentation 0 @noedit 1 @toolbarid sidebarkivwindow "
              "@defaultfocusbox thekivviewer");
    // A font name with a blank stays one word of the box's text.
    symbol* before = s_kivwindowcontroller_fontname;
    // The name deliberately contains what looks like an attribute. If the text were split at the
    // blanks, globalkivwindow would be read as 0 and the check for 1 below would fail.
    s_kivwindowcontroller_fontname = gensym("DejaVu Sans @globalkivwindow 0");
    t_kivwindowcontroller* x = sidebar();
    // The font name is a global, so it is restored before the first ASSERT that could leave the
    // test early.
    s_kivwindowcontroller_fontname = before;
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->patcher, nullptr);
    EXPECT_EQ(object_attr_getsym(x->patcher, gensym("toolbarid")), gensym("sidebarkivwindow"));
    EXPECT_NE(object_attr_getlong(x->patcher, gensym("locked")), 0);
    object* box = viewer_box(x);
    ASSERT_NE(box, nullptr);
    auto* viewer = reinterpret_cast<t_kivviewerbox*>(jbox_get_object(box));
    ASSERT_EQ(viewer, x->viewerbox);
    EXPECT_EQ(viewer->showcontextmenu, 1);
    EXPECT_EQ(viewer->globalkivwindow, 1);
    EXPECT_EQ(viewer->controller, &x->ob);
    EXPECT_EQ(object_attr_getsym(viewer, gensym("fontname")), gensym("DejaVu Sans @globalkivwindow 0"));
}

TEST_F(ConsoleWindow, ClosingTheConsoleKeepsItClosedAtTheNextStartQuittingDoesNot)
{
    ASSERT_NE(standalone(), nullptr);
    EXPECT_EQ(object_attr_getlong(app_object_of_test(), gensym("kivatstartup")), 1);
    // Freeing the patcher while the program isn't quitting counts as a close by the user, which
    // turns kivatstartup from 1 to 0.
    object_free(kivwindowcontroller_getstandalonepatcher());
    EXPECT_EQ(kivwindowcontroller_standalone(), nullptr);
    EXPECT_EQ(object_attr_getlong(app_object_of_test(), gensym("kivatstartup")), 0);
    // With kivatstartup at 0 this call must leave the console closed; after the close while
    // quitting, below, the same call opens it.
    kivwindow_mayshow();
    EXPECT_EQ(kivwindowcontroller_standalone(), nullptr);
    ASSERT_NE(standalone(), nullptr);
    // The quitting flag is raised only around the free, so that this one close is taken as part of
    // quitting and leaves kivatstartup at 1.
    reinterpret_cast<t_kiv*>(app_object_of_test())->quitting = 1;
    object_free(kivwindowcontroller_getstandalonepatcher());
    reinterpret_cast<t_kiv*>(app_object_of_test())->quitting = 0;
    EXPECT_EQ(object_attr_getlong(app_object_of_test(), gensym("kivatstartup")), 1);
    kivwindow_mayshow();
    EXPECT_NE(kivwindowcontroller_standalone(), nullptr);
    // The menu command shows the same console.
    t_kivwindowcontroller* shown = kivwindowcontroller_standalone();
    // Compares controllers rather than just looking for a console: a command that replaced the
    // open console with a second one would fail here.
    object_method(app_object_of_test(), gensym("kivwindow"));
    EXPECT_EQ(kivwindowcontroller_standalone(), shown);
    ASSERT_NE(shown->patcherview, nullptr);
}

// The start-up document: kept only by a run that read it; each show writes 1, a close by the
// user 0; read with 1 it shows the console.
TEST_F(ConsoleWindow, TheStartUpDocumentFollowsTheLastShowOrClose)
{
    short settings = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
    char full[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(settings, "kivwindowstartup.txt", full), 0);
    const std::string document = full;
    // Clears away a document left by an earlier run; otherwise the check below that none exists
    // would say nothing about this run.
    std::filesystem::remove(document);
    auto written = [&] { return kiv::test::read_all(document); };
    ASSERT_NE(standalone(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(document)) << "a run that did not read it wrote it";
    object_free(kivwindowcontroller_getstandalonepatcher());

    // There is no document to read yet, so no console appears, but from here on this run counts as
    // having read it and the next show writes it.
    kivwindow_readstartup();
    EXPECT_EQ(kivwindowcontroller_standalone(), nullptr);
    ASSERT_NE(standalone(), nullptr);
    EXPECT_NE(written().find("kiv setoption kivwindowvisible 1;"), std::string::npos) << written();
    object_free(kivwindowcontroller_getstandalonepatcher());
    EXPECT_NE(written().find("kiv setoption kivwindowvisible 0;"), std::string::npos) << written();
    // The document now holds 0 from the close just before, so reading it again must not open the
    // console.
    kivwindow_readstartup();
    EXPECT_EQ(kivwindowcontroller_standalone(), nullptr);

    ASSERT_NE(standalone(), nullptr);
    // Closing while quitting leaves the 1 written by the last show, so the next read opens the
    // console again.
    reinterpret_cast<t_kiv*>(app_object_of_test())->quitting = 1;
    object_free(kivwindowcontroller_getstandalonepatcher());
    reinterpret_cast<t_kiv*>(app_object_of_test())->quitting = 0;
    EXPECT_NE(written().find("kivwindowvisible 1;"), std::string::npos) << written();
    kivwindow_readstartup();
    EXPECT_NE(kivwindowcontroller_standalone(), nullptr);
    // The next test's run has not read it.
    object_free(kivwindowcontroller_getstandalonepatcher());
    // Removed after the console is freed, because that close writes the document too; the other
    // order would leave one behind.
    std::filesystem::remove(document);
}

// Only the size has a lower limit. Setting 0, 0, 50, 50 reads back as 0, 0, 100, 100, with the
// position unchanged.
TEST_F(ConsoleWindow, TheSavedRectangleIsAtLeast100Square)
{
    // The attribute writes into a global rectangle shared by later tests, so its four values are
    // copied here and put back at the end.
    const double before[4] = {s_kivwindowcontroller_saverect[0], s_kivwindowcontroller_saverect[1],
                              s_kivwindowcontroller_saverect[2], s_kivwindowcontroller_saverect[3]};
    atom a[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(a + i, i < 2 ? 0 : 50);
    ASSERT_EQ(object_attr_setvalueof(app_object_of_test(), gensym("kivwindow_rect"), 4, a), 0);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(app_object_of_test(), gensym("kivwindow_rect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    const double expected[4] = {0, 0, 100, 100};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(atom_getfloat(av + i), expected[i]) << i;
    // Reading the attribute with a null pointer makes it allocate the atoms, and the caller has to
    // free them.
    sysmem_freeptr(av);
    std::copy(before, before + 4, s_kivwindowcontroller_saverect);
}

TEST_F(ConsoleWindow, SavingWritesEveryByteAndAnEmptyConsoleNoFile)
{
    kiv::test::TempFolder folder;
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    // The slash at the end makes the path name the folder itself, which is then passed to the save
    // calls along with a separate file name.
    ASSERT_EQ(path_frompathname((folder.path() + "/").c_str(), &path, name), 0);
    t_kivwindowcontroller* x = sidebar();
    ASSERT_NE(x, nullptr);
    drain_console();
    // Anything posted during start-up is cleared first, since the test expects exactly one row.
    kivwindow_clear(global_);
    // Seven characters in eleven UTF-8 bytes, so a save that counted characters would cut the text
    // short. The literal is split before the "e" because a hex escape takes in every hex digit
    // that follows, and "e" is one.
    kivwindow_poststring(global_, nullptr, 0, 7, "gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93");
    drain_console();
    ASSERT_EQ(x->viewerbox->model->rows().size(), 1u);
    ASSERT_EQ(kivwindowcontroller_saveto(x, "console.txt", path), 0);
    EXPECT_EQ(kiv::test::read_all(folder.path() + "/console.txt"), "gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93\n");
    kivwindow_clear(global_);
    // Saving an empty console still answers 0; it is reported as success although no file is made.
    ASSERT_EQ(kivwindowcontroller_saveto(x, "empty.txt", path), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/empty.txt"));
}

TEST_F(ConsoleWindow, TheInspectorNeedsOneRowOfALiveObject)
{
    t_kivwindowcontroller* x = standalone();
    ASSERT_NE(x, nullptr);
    object* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    patchers_.push_back(patcher);
    object* live = jbox_get_object(static_cast<object*>(newobject_sprintf(patcher, "@kivclass newobj @text \"t b\"")));
    // The box is kept here, not the object inside it, because the box is what gets freed later.
    object* doomed = static_cast<object*>(newobject_sprintf(patcher, "@kivclass newobj @text \"t b\""));
    drain_console();
    kivwindow_clear(global_);
    kivwindow_poststring(global_, live, 0, 7, "live");
    kivwindow_poststring(global_, jbox_get_object(doomed), 0, 7, "doomed");
    drain_console();
    // Freed only after both rows are in the list, so row 1 is left behind by an object that no
    // longer exists while row 0 still has a live one.
    object_free(doomed);
    EventViewerComponent* c = kivviewerbox_component(x->viewerbox, nullptr);
    ASSERT_NE(c, nullptr);
    object* view = x->patcherview;
    ASSERT_EQ(c->list().getNumRows(), 2);
    const struct {
        const char* name;
        std::vector<int> rows;
        bool enabled;
    } cases[] = {{"one live row", {0}, true}, {"two rows", {0, 1}, false}, {"a freed object's row", {1}, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The last argument of selectRow is false, which adds to the selection instead of
        // replacing it, so each case must start with nothing selected.
        c->list().deselectAllRows();
        for (int r : k.rows)
            c->list().selectRow(r, true, false);
        EXPECT_EQ(kivwindowcontroller_dialogenabled(x, view, view), k.enabled);
    }
    EXPECT_FALSE(kivwindowcontroller_dialogenabled(x, nullptr, nullptr));
}

TEST_F(ConsoleWindow, ErrorsOnlyIsAPreferenceOfTheStandaloneConsoleOnly)
{
    t_kivwindowcontroller* side = sidebar();
    ASSERT_NE(side, nullptr);
    // The command toggles. In a sidebar it changes that controller's own flag and its model's
    // filter, and the global preference stays 0.
    object_handlecommand(side, gensym("showonlyerrors"), nullptr, nullptr, nullptr);
    EXPECT_EQ(side->showonlyerrors, 1);
    EXPECT_EQ(side->viewerbox->model->filter().kind, 1);
    EXPECT_EQ(s_kivwindowcontroller_showonlyerrors, 0);
    t_kivwindowcontroller* x = standalone();
    ASSERT_NE(x, nullptr);
    // In the stand-alone console the same toggle reaches the global preference: 0 to 1 here, and
    // back to 0 with the second command.
    object_handlecommand(x, gensym("showonlyerrors"), nullptr, nullptr, nullptr);
    EXPECT_EQ(s_kivwindowcontroller_showonlyerrors, 1);
    object_handlecommand(x, gensym("showonlyerrors"), nullptr, nullptr, nullptr);
    EXPECT_EQ(s_kivwindowcontroller_showonlyerrors, 0);
}

// Adds an open stand-alone console that has a real size, so that tests can check where the rows
// and the viewer box are placed.
class ConsoleSearchRows : public ConsoleWindow {
protected:
    void SetUp() override
    {
        ConsoleWindow::SetUp();
        // The base fixture's failed ASSERT doesn't stop this function, and the steps below need
        // the layers running.
        if (HasFatalFailure())
            return;
        x_ = standalone();
        ASSERT_NE(x_, nullptr);
        ASSERT_NE(x_->patcherview, nullptr);
        // The window gets its size some time after it is shown. Laying out before the view has a
        // height would place boxes in an empty area.
        ASSERT_TRUE(tt::run_until([&] {
            t_rect r{};
            object_attr_get_rect(x_->patcherview, gensym("rect"), &r);
            return r.height >= 1;
        }));
        kivwindowcontroller_resized(x_);
    }

    // Refers to the model's own filter, so each call shows its state at that moment.
    ConsoleFilter& filter() { return x_->viewerbox->model->filter(); }

    t_kivwindowcontroller* x_ = nullptr;
};

// The current tab's patcher is named in the patcher menu by its "name"; one that gives none
// (here an object without that attribute) is named by empty text.
TEST_F(ConsoleSearchRows, APatcherWithoutANameIsListedWithEmptyText)
{
    auto* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    patchers_.push_back(patcher);
    auto* box = static_cast<object*>(
        newobject_sprintf(patcher, "@kivclass newobj @text \"t b\" @patching_rect 10. 10. 40. 20."));
    ASSERT_NE(box, nullptr);
    // Stands in for the tab's patcher in the call below, because it is an object without a "name"
    // attribute.
    object* nameless = jbox_get_object(box);
    ASSERT_EQ(object_attr_getsym(nameless, gensym("name")), nullptr);
    t_searchrow* row = kivwindowcontroller_addsearchrow(x_);
    ASSERT_NE(row, nullptr);
    row->criterion = kPatcherCriterion;
    const auto values = searchrow_values(row, nameless);
    ASSERT_EQ(values.size(), 1u);
    // The entry is the name followed by " (this patcher)". With an empty name only the suffix is
    // left, including its leading blank.
    EXPECT_EQ(values[0].first, " (this patcher)");
}

TEST_F(ConsoleSearchRows, RowsStackAboveTheBoxAndAnyAddsNoFilter)
{
    object* box = viewer_box(x_);
    EXPECT_EQ(console_rect_of(box).y, 0);
    kivwindowcontroller_addsearchrow(x_);
    t_searchrow* row = kivwindowcontroller_addsearchrow(x_);
    ASSERT_EQ(x_->searchrows->size(), 2u);
    // Each row is 30 pixels high, so two rows push the viewer box from 0 down to 60.
    EXPECT_EQ(console_rect_of(box).y, 60);
    EXPECT_TRUE(filter().classes.empty());
    EXPECT_TRUE(filter().patchers.empty());
    EXPECT_TRUE(filter().objects.empty());
    // Setting the value alone doesn't touch the filter; searchrow_update carries it over.
    atom_setsym(&row->value, gensym("trigger"));
    searchrow_update(row);
    EXPECT_EQ(filter().classes, std::vector<symbol*>{gensym("trigger")});
    // Outside the host sequencer: a criterion column of 100 pixels and three criteria.
    EXPECT_EQ(console_rect_of(row->boxes[kCriterionLabel]).width, 100);
    EXPECT_EQ(searchrow_criteria().size(), 3u);
}

// Resizing the stand-alone window lays the box out again and keeps the window's rectangle.
TEST_F(ConsoleSearchRows, ResizingTheWindowLaysTheConsoleOutAndKeepsItsRectangle)
{
    object* wind = nullptr;
    object_method(x_->patcherview, gensym("getwind"), &wind);
    juce::Component* window = nullptr;
    object_method(wind, gensym("getcomponent"), &window);
    ASSERT_NE(window, nullptr);
    kivwindowcontroller_addsearchrow(x_);
    object* box = viewer_box(x_);
    const double before = console_rect_of(box).width;
    window->setSize(window->getWidth() + 80, window->getHeight() + 40);
    // The new size reaches the box through the event loop, so the test waits for the box to widen
    // rather than checking at once.
    ASSERT_TRUE(tt::run_until([&] { return console_rect_of(box).width > before; }));
    double rect[4] = {};
    object_attr_getdouble_array(wind, gensym("rect"), 4, rect);
    // The window's rectangle is x, y, width, height, so indices 2 and 3 compare the size that the
    // resize changed.
    EXPECT_EQ(s_kivwindowcontroller_saverect[2], rect[2]);
    EXPECT_EQ(s_kivwindowcontroller_saverect[3], rect[3]);
    EXPECT_EQ(console_rect_of(box).y, 30);
}

TEST_F(ConsoleSearchRows, DeletingTheMiddleRowMovesTheNextUpAndFreesItsBoxes)
{
    // The count without any rows, against which the boxes of three rows and then of two are
    // measured.
    const int alone = console_box_count(x_->patcher);
    for (int i = 0; i < 3; ++i)
        kivwindowcontroller_addsearchrow(x_);
    ASSERT_EQ(console_box_count(x_->patcher), alone + 3 * kSearchrowBoxes);
    t_searchrow* middle = (*x_->searchrows)[1];
    t_searchrow* last = (*x_->searchrows)[2];
    EXPECT_EQ(console_rect_of(last->boxes[kBackground]).y, 60);
    // The third row starts at 2 * 30 = 60 and moves to 30 once the middle one is gone. The pointer
    // to the deleted row must not be read after this.
    ASSERT_EQ(kivwindowcontroller_deletesearchrow(x_, middle), 0);
    EXPECT_EQ(console_rect_of(last->boxes[kBackground]).y, 30);
    EXPECT_EQ(console_box_count(x_->patcher), alone + 2 * kSearchrowBoxes);
    // A row that is no longer in the list is answered with -1, and nothing is deleted twice.
    EXPECT_EQ(kivwindowcontroller_deletesearchrow(x_, middle), -1);
}

TEST_F(ConsoleSearchRows, FilteringByAnObjectLeavesOneObjectRow)
{
    object* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    patchers_.push_back(patcher);
    object* o = jbox_get_object(static_cast<object*>(newobject_sprintf(patcher, "@kivclass newobj @text \"t b\"")));
    for (int i = 0; i < 3; ++i)
        kivwindowcontroller_addsearchrow(x_);
    // The three existing rows are replaced by one object row, not joined by a fourth.
    kivwindowcontroller_filter_helper(x_, kObjectCriterion, o);
    ASSERT_EQ(x_->searchrows->size(), 1u);
    const t_searchrow* row = x_->searchrows->front();
    EXPECT_EQ(row->criterion, kObjectCriterion);
    EXPECT_EQ(atom_getobj(&row->value), o);
    EXPECT_EQ(filter().objects, std::vector<object*>{o});
}

TEST_F(ConsoleSearchRows, AThisPatcherRowFollowsTheTab)
{
    object* first = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    object* second = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    patchers_.insert(patchers_.end(), {first, second});
    t_searchrow* row = kivwindowcontroller_addsearchrow(x_);
    t_searchrow* fixed = kivwindowcontroller_addsearchrow(x_);
    // Both rows start with the same criterion and patcher and differ only in followtab, so any
    // difference after the tab changes comes from that flag.
    row->criterion = fixed->criterion = kPatcherCriterion;
    atom_setobj(&row->value, first);
    row->followtab = 1;
    atom_setobj(&fixed->value, first);
    searchrow_update(row);
    // Moves the following row from first to second and leaves the fixed row at first, so the
    // filter ends up holding both patchers.
    kivwindowcontroller_updateactivepatcher(x_, second);
    EXPECT_EQ(atom_getobj(&row->value), second);
    EXPECT_EQ(atom_getobj(&fixed->value), first);
    EXPECT_EQ(searchrow_valuetext(row), object_attr_getsym(second, gensym("name"))->name);
    EXPECT_EQ(filter().patchers, (std::vector<object*>{first, second}));
}

// "Show Output" on an object of a patcher window opens that window's console sidebar with one
// search row: an object row holding the object.
TEST_F(ConsoleWindow, ShowingAnObjectsOutputFiltersTheSidebarConsoleToIt)
{
    kiv::test::TempFolder folder;
    const std::string file = folder.path() + "/shown.kivpat";
    std::ofstream(file) << kiv::test::program_patcher(kiv::test::program_box("obj-1", "newobj", "t b", 20), "");
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::test::open_in_view(file, patcher, view);
    // A fatal failure inside the helper returns only from the helper, so it is checked here before
    // the patcher is used or handed to the fixture.
    ASSERT_FALSE(HasFatalFailure());
    patchers_.push_back(reinterpret_cast<object*>(patcher));
    object* o = jbox_get_object(jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)));
    ASSERT_NE(o, nullptr);
    kivwindow_showoutput(o);
    auto* console = static_cast<object*>(object_method(view, gensym("keepopenkivsidebar")));
    ASSERT_NE(console, nullptr);
    // The view gives the sidebar's console object, whose owner attribute leads to the controller
    // holding the search rows.
    auto* x = reinterpret_cast<t_kivwindowcontroller*>(object_attr_getobj(console, gensym("owner")));
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->searchrows->size(), 1u);
    EXPECT_EQ(x->searchrows->front()->criterion, kObjectCriterion);
    EXPECT_EQ(atom_getobj(&x->searchrows->front()->value), o);
    EXPECT_EQ(x->viewerbox->model->filter().objects, std::vector<object*>{o});
}

}  // namespace
