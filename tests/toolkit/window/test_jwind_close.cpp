// Making window objects, and closing them: retained windows only hide, owners refuse, dirty
// documents are offered for saving, and dirty subpatcher windows are closed first.
#include "window_fixture.h"

namespace kiv::toolkit::test {
namespace {

// Closes window objects and checks the result, the owner's log and the questions asked. A close
// first asks the owner "refcountoverride", then "forbidclose", then "okclose"; after that comes
// the question about unsaved changes, then the dirty windows of subpatchers, and last the owner's
// "close". It answers 0, or -1 when something stopped it. Owner code runs in between and may free
// the window or the owner, which several cases do on purpose. The kernel environment is registered
// while the program loads, so GoogleTest sets it up before the first case.
const auto* const kernel = ::testing::AddGlobalTestEnvironment(new WindowKernel);

TEST_F(WindowTest, AnObjectArgumentMakesARegisteredWindowObjectAndAnythingElseNone)
{
    t_testowner* owner = new_owner();
    t_jwind* w = new_window(owner);
    ASSERT_NE(w, nullptr);
    symbol* ns = nullptr;
    symbol* name = nullptr;
    // Registration is checked both ways: the pointer gives the namespace and name, and these give
    // back the same pointer.
    ASSERT_EQ(object_findregisteredbyptr(&ns, &name, w), 0);
    EXPECT_EQ(ns, gensym("nobox"));
    EXPECT_EQ(object_findregistered(gensym("nobox"), name), w);
    EXPECT_EQ(object_attr_getobj(w, gensym("assoc")), owner);
    EXPECT_EQ(object_method(w, gensym("getassoc")), owner);
    EXPECT_EQ(object_attr_getlong(w, gensym("refcount")), 0);
    EXPECT_EQ(object_attr_getlong(w, gensym("userwantsmenu")), 1);
    EXPECT_NE(w->component, nullptr);

    // A second window object gets a name of its own.
    t_jwind* w2 = new_window(new_owner());
    symbol* name2 = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(&ns, &name2, w2), 0);
    EXPECT_NE(name2, name);

    atom bad[3];
    atom_setlong(&bad[0], 7);
    atom_setsym(&bad[1], gensym("owner"));
    // An object atom that holds null has the right type and is still refused, so checking the type
    // alone would not do.
    atom_setobj(&bad[2], nullptr);
    for (atom& a : bad)
        EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a), nullptr) << atom_gettype(&a);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jwind"), 0, nullptr), nullptr);
}

// One answer to the question and what must follow. The numbers in `advise` stand for the alert's
// buttons: 1 is Save, 2 Don't Save, 3 Cancel. `owner_after_question` lists only what the owner is
// sent once the answer is in.
struct DirtyCloseCase {
    // It becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* what;
    std::vector<short> advise;
    t_atom_long saveto_result;
    t_atom_long expected;
    std::vector<std::string> owner_after_question;
    char dirty_after;
};

class DirtyClose : public WindowTest, public ::testing::WithParamInterface<DirtyCloseCase> {};

TEST_P(DirtyClose, TheAlertsAnswerDecides)
{
    const DirtyCloseCase& c = GetParam();
    t_testowner* owner = new_owner("Scratch");
    owner->dirty = 1;
    owner->filepath = gensym("/tmp");
    owner->saveto_result = c.saveto_result;
    t_jwind* w = new_window(owner);
    advise_answers.assign(c.advise.begin(), c.advise.end());

    EXPECT_EQ(close(w), c.expected);
    // Without a file name or name the question names the title.
    ASSERT_EQ(questions, std::vector<std::string>{"Save changes to Scratch before closing?"});
    std::vector<std::string> after;
    // Drops the lines that come before the question. The "okclose" line carries the question's
    // text after the word, so it is matched by its beginning.
    for (const auto& line : *owner->log)
        if (line != "refcountoverride" && line != "forbidclose" && line.rfind("okclose", 0) != 0)
            after.push_back(line);
    EXPECT_EQ(after, c.owner_after_question);
    // Don't Save clears the owner's dirty mark; Cancel, or a cancelled save panel, leaves it at 1.
    EXPECT_EQ(owner->dirty, c.dirty_after);
}

// Both the first and the last row answer -1, but only Cancel in the question sends
// "close_canceled". Giving up in the save panel stops the close without a word to the owner.
INSTANTIATE_TEST_SUITE_P(
    Answers, DirtyClose,
    ::testing::Values(DirtyCloseCase{"cancel", {3}, 0, -1, {"close_canceled"}, 1},
                      DirtyCloseCase{"dont_save", {2}, 0, 0, {"close"}, 0},
                      // "filepath" names a folder: no file name, so Save goes to Save As, whose
                      // panel is cancelled: nothing more reaches the owner.
                      DirtyCloseCase{"save_cancelled", {1}, 0, -1, {}, 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(WindowTest, TheQuestionNamesTheFileNameThenTheName)
{
    t_testowner* owner = new_owner("Title");
    owner->dirty = 1;
    owner->name = gensym("named");
    owner->filename = gensym("file.kivpat");
    t_jwind* w = new_window(owner);
    // The second question can be asked only because this close leaves the window and the dirty
    // mark as they were.
    close(w);
    owner->filename = gensym("");
    close(w);
    EXPECT_EQ(questions, (std::vector<std::string>{"Save changes to file.kivpat before closing?",
                                                   "Save changes to named before closing?"}));
}

TEST_F(WindowTest, OkcloseAnswersCloseOrCancelWithoutTheAlert)
{
    // The owner's numbers are not the alert's: here 3 closes and keeps the dirty mark, 2 closes
    // and clears it, and 4 cancels, while in the alert 3 is Cancel.
    struct Case {
        short answer;
        t_atom_long result;
        std::string last;
        char dirty;
    };
    for (const Case& c : {Case{3, 0, "close", 1}, Case{2, 0, "close", 0}, Case{4, -1, "close_canceled", 1}}) {
        t_testowner* owner = new_owner();
        owner->dirty = 1;
        owner->okclose_answer = c.answer;
        t_jwind* w = new_window(owner);
        EXPECT_EQ(close(w), c.result) << c.answer;
        EXPECT_EQ(owner->log->back(), c.last) << c.answer;
        // Third in the log, after "refcountoverride" and "forbidclose". The owner gets the full
        // text of the question although no alert is shown.
        EXPECT_EQ((*owner->log)[2], "okclose Save changes to Scratch before closing?");
        EXPECT_EQ(owner->dirty, c.dirty) << c.answer;
    }
    EXPECT_TRUE(questions.empty());
}

// A patch or another window may free the window object, its owner or both while the question or
// the save panel is up: the close ends there and reads neither again.
TEST_F(WindowTest, AWindowFreedWhileItsQuestionIsUpEndsTheClose)
{
    // With `owner` the window object survives and has lost its owner; the other two destroy the
    // window object itself.
    enum class Freed { window, window_and_owner, owner };
    struct Case {
        const char* what;
        short answer;
        Freed freed;
        bool in_panel;  // freed while the save panel is up (Save without a file name)
    };
    const Case cases[] = {
        {"cancel", 3, Freed::window, false},
        {"dont_save", 2, Freed::window, false},
        {"save", 1, Freed::window, false},
        {"save_both_gone", 1, Freed::window_and_owner, false},
        {"save_owner_gone", 1, Freed::owner, false},
        {"dont_save_owner_gone", 2, Freed::owner, false},
        {"in_save_panel", 1, Freed::window_and_owner, true},
        {"in_save_panel_owner_gone", 1, Freed::owner, true},
    };
    for (const Case& c : cases) {
        t_testowner* owner = new_owner();
        owner->dirty = 1;
        t_jwind* w = new_window(owner);
        t_jwind* left = nullptr;  // a window whose owner went alone
        // The order matters: the owner's pointer is cleared before the window goes, and the owner
        // leaves the fixture's list before it is freed, so neither keeps a dangling pointer.
        // Setting `owner` to null then tells the checks below to skip it.
        const auto free_them = [&] {
            if (c.freed != Freed::owner) {
                owner->window = nullptr;
                object_free(w);
            } else {
                left = w;
            }
            if (c.freed != Freed::window) {
                std::erase(owners, owner);
                object_free(owner);
                owner = nullptr;
            }
        };
        WindowShell shell;
        // The objects go first and the answer comes after, so the close holds a valid answer for a
        // window or owner that no longer exists.
        shell.advise = [&](t_jwind*, const char*) {
            if (!c.in_panel)
                free_them();
            return c.answer;
        };
        // Only the rows marked `in_panel` may get here. In the others the objects went during the
        // question, and a second call would free them twice.
        shell.save_panel = [&](const SavePanelRequest&, SavePanelChoice&) {
            free_them();
            return true;
        };
        // The callbacks refer to this round's locals, so each round installs a shell of its own
        // before it closes.
        set_window_shell(std::move(shell));
        // Even the Cancel row expects 0 rather than the usual -1.
        EXPECT_EQ(close(w), 0) << c.what;
        // The owner is left only where the window alone was freed. It must then have heard nothing
        // after the question, neither "close" nor "close_canceled", and stay dirty even after
        // Don't Save.
        if (owner) {
            for (const std::string& line : *owner->log)
                EXPECT_TRUE(line == "refcountoverride" || line == "forbidclose" || line.rfind("okclose", 0) == 0)
                    << c.what << ": " << line;
            EXPECT_EQ(owner->dirty, 1) << c.what;
        }
        if (left) {
            EXPECT_EQ(left->owner, nullptr) << c.what;
            // Its owner is gone, so the case has to free this window object itself.
            object_free(left);
        }
    }
}

// The owner's "okclose" may itself free the window object, the owner or both: whatever it
// answers, the close ends there and reads neither again.
TEST_F(WindowTest, AWindowFreedInsideOkcloseEndsTheClose)
{
    enum class Freed { window, window_and_owner, owner };
    struct Case {
        short answer;
        Freed freed;
    };
    // Four answers times three ways of freeing make twelve rows. Answer 4 would otherwise cancel
    // with -1, but here it gives 0 like the rest.
    const Case cases[] = {
        {0, Freed::window}, {2, Freed::window}, {3, Freed::window}, {4, Freed::window},
        {0, Freed::window_and_owner}, {2, Freed::window_and_owner}, {3, Freed::window_and_owner},
        {4, Freed::window_and_owner}, {0, Freed::owner}, {2, Freed::owner}, {3, Freed::owner},
        {4, Freed::owner},
    };
    for (const Case& c : cases) {
        const std::string what = "answer " + std::to_string(c.answer) + ", freed " + std::to_string(int(c.freed));
        t_testowner* owner = new_owner();
        owner->dirty = 1;
        owner->okclose_answer = c.answer;
        t_jwind* w = new_window(owner);
        t_jwind* left = nullptr;  // a window whose owner went alone
        // A named std::function rather than a plain lambda, because the owner is given a pointer
        // to it; it must live until the close has returned.
        std::function<void()> free_them = [&] {
            // Cleared first, while the owner surely still exists: an owner that survives could
            // otherwise run this again and free the window twice.
            owner->on_okclose = nullptr;
            if (c.freed != Freed::owner) {
                owner->window = nullptr;
                object_free(w);
            } else {
                left = w;
            }
            if (c.freed != Freed::window) {
                std::erase(owners, owner);
                object_free(owner);
                owner = nullptr;
            }
        };
        owner->on_okclose = &free_them;
        EXPECT_EQ(close(w), 0) << what;
        EXPECT_TRUE(questions.empty()) << what;
        if (owner) {
            for (const std::string& line : *owner->log)
                EXPECT_TRUE(line == "refcountoverride" || line == "forbidclose" || line.rfind("okclose", 0) == 0)
                    << what << ": " << line;
            EXPECT_EQ(owner->dirty, 1) << what;
        }
        if (left) {
            EXPECT_EQ(left->owner, nullptr) << what;
            object_free(left);
        }
    }
}

TEST_F(WindowTest, ARetainedWindowOnlyHidesUnlessTheOwnerOverrides)
{
    t_testowner* owner = new_owner();
    t_jwind* w = new_window(owner);
    object_method(w, gensym("retain"));
    object_method(w, gensym("imbed"));
    // "retain" and "imbed" each count one.
    EXPECT_EQ(object_attr_getlong(w, gensym("refcount")), 2);

    EXPECT_EQ(close(w), 0);
    EXPECT_EQ(window_log, std::vector<std::string>{"makeInvisible"});
    // A retained window's close stops right after this first request, so the owner is asked
    // neither "forbidclose" nor "okclose".
    EXPECT_EQ(*owner->log, std::vector<std::string>{"refcountoverride"});

    // An owner that hides its window itself is asked to.
    object_addmethod(owner, as_method(&testowner_hidewindow), "hidewindow", atomtype_cant, 0);
    EXPECT_EQ(close(w), 0);
    EXPECT_EQ(owner->log->back(), "hidewindow");
    // Still the one entry from the first close: the owner's "hidewindow" takes the place of hiding
    // the window directly.
    EXPECT_EQ(window_log.size(), 1u);

    // The count is still 2, but the override makes the close go through to the owner.
    owner->refcountoverride = 1;
    EXPECT_EQ(close(w), 0);
    EXPECT_EQ(owner->log->back(), "close");
}

TEST_F(WindowTest, AnOwnerThatForbidsTheCloseCancelsIt)
{
    t_testowner* owner = new_owner();
    owner->forbidclose = 1;
    // Dirty, so that a question would be due; the refusal comes before it and before "okclose",
    // and the owner is still told that the close was cancelled.
    owner->dirty = 1;
    t_jwind* w = new_window(owner);
    EXPECT_EQ(close(w), -1);
    EXPECT_EQ(*owner->log, (std::vector<std::string>{"refcountoverride", "forbidclose", "close_canceled"}));
    EXPECT_TRUE(questions.empty());
}

// Patcher windows: the top patcher, a subpatcher and its own subpatcher, and another top
// patcher, each shown by an owner whose "close" frees its window object.
class SubWindows : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        top = new_patcher(nullptr);
        sub = new_patcher(top);
        subsub = new_patcher(sub);
        other = new_patcher(nullptr);
    }
    void TearDown() override
    {
        // Subpatchers are freed before the patchers that hold them.
        for (object* p : {subsub, sub, top, other})
            object_free(p);
        WindowTest::TearDown();
    }

    static object* new_patcher(object* parent)
    {
        symbol* bound = gensym("#P");
        void* before = bound->binding;
        // A new patcher takes its parent from this symbol's binding while it is being made; null
        // makes a top patcher. The earlier binding is put back right after, so that objects made
        // later do not end up under this parent.
        bound->binding = parent;
        auto* p = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        bound->binding = before;
        return p;
    }

    t_testowner* shown(object* patcher, bool dirty)
    {
        t_testowner* o = new_owner();
        o->patcher = patcher;
        o->dirty = dirty;
        o->free_on_close = 1;
        new_window(o);
        return o;
    }

    object* top = nullptr;
    object* sub = nullptr;
    object* subsub = nullptr;
    object* other = nullptr;
};

TEST_F(SubWindows, DirtySubpatcherWindowsAreOfferedFirstAndOneCancelCancelsAll)
{
    t_testowner* main = shown(top, true);
    // Two levels below the main patcher, so the search has to follow parents upwards and not stop
    // at direct children.
    t_testowner* deep = shown(subsub, true);
    t_testowner* clean_sub = shown(sub, false);
    t_testowner* dirty_sub = shown(sub, true);
    t_testowner* unrelated = shown(other, true);

    // Don't Save for the main window, then Cancel for the first subpatcher window asked.
    advise_answers = {2, 3};
    EXPECT_EQ(close(main->window), -1);
    EXPECT_EQ(questions.size(), 2u);
    // The main window had its Don't Save already, but it must not close before its subpatcher
    // windows have agreed.
    EXPECT_NE(main->log->back(), "close");
    EXPECT_EQ(unrelated->log->size(), 0u);
    EXPECT_EQ(clean_sub->log->size(), 0u);

    // Don't Save everywhere: both dirty subpatcher windows close (and free their windows while
    // the list is walked), the clean one and the other patcher's stay.
    questions.clear();
    // The first round's Don't Save cleared the mark; without it the main window would not be asked
    // again.
    main->dirty = 1;
    // One answer more than needed: a wrong fourth question would get its answer and show in the
    // count. The three are for the main window and the two dirty subpatcher windows.
    advise_answers = {2, 2, 2, 2};
    EXPECT_EQ(close(main->window), 0);
    EXPECT_EQ(questions.size(), 3u);
    for (t_testowner* closed : {deep, dirty_sub, main}) {
        EXPECT_EQ(closed->log->back(), "close");
        EXPECT_EQ(closed->window, nullptr);
    }
    EXPECT_NE(clean_sub->window, nullptr);
    EXPECT_EQ(unrelated->log->size(), 0u);
}

// Two views of one subpatcher whose owners each free both windows on "close".
t_testowner* g_views[2] = {};

// Stands in for the "close" of both owners. Each pointer is cleared before its window is freed, so
// a second call, from the other owner, finds nothing left to free.
void close_both_views(t_testowner* x)
{
    record(x, "close");
    for (t_testowner* o : g_views)
        if (t_jwind* w = o->window) {
            o->window = nullptr;
            object_free(w);
        }
}

TEST_F(SubWindows, AWindowFreedByTheCloseItOffersEndsItsOwnPass)
{
    t_testowner* main = shown(top, true);
    for (t_testowner*& view : g_views) {
        view = shown(sub, true);
        object_addmethod(view, as_method(&close_both_views), "close", atomtype_cant, 0);
    }
    advise_answers = {2, 2, 2};
    EXPECT_EQ(close(main->window), 0);
    // The main window and both views: each view must be asked about before the "close" of either
    // one frees the two windows.
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(main->window, nullptr);
    for (t_testowner* view : g_views)
        EXPECT_EQ(view->window, nullptr);
}

TEST_F(SubWindows, OkcloseAnswerThreeSkipsTheSubpatcherWindows)
{
    t_testowner* main = shown(top, true);
    t_testowner* dirty_sub = shown(sub, true);
    // With this answer the main window closes alone. The dirty subpatcher window is sent nothing,
    // not even "refcountoverride", and stays open.
    main->okclose_answer = 3;
    EXPECT_EQ(close(main->window), 0);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(dirty_sub->log->size(), 0u);
    EXPECT_NE(dirty_sub->window, nullptr);
}

}  // namespace
}  // namespace kiv::toolkit::test
