// The program's alerts, text dialogs, warnings from other threads and quitting, in the started
// program: alert windows are answered by pressing their buttons, the quit reaches a stand-in for
// the application's toolkit object.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Before the test display's headers, whose X headers define KeyPress.
#include "view_support.h"

#include "alerts/alerts.h"
#include "appobject/app_object.h"
#include "appobject/kivworkspace.h"
#include "externals/external_internal.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jdialog.h"
#include "kiv/jerrorbar.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jwind_window.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "messages/msg_debug_hooks.h"
#include "objects/app_interfaces.h"
#include "objects/app_interfaces_ui.h"
#include "program_support.h"
#include "shell/startup.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/toolkit_kernel.h"

namespace {

namespace tt = kiv::toolkit::test;
using kiv::objects::as_method;

// The toolkit's buttons of the alert window, in their order.
std::vector<juce::TextButton*> buttons_of(juce::Component& modal)
{
    std::vector<juce::TextButton*> out;
    for (juce::Component* c : modal.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(c))
            out.push_back(b);
    return out;
}

// Once an alert window is the modal component, runs act with it from within its loop.
void when_alert(std::function<void(juce::Component&)> act)
{
    // Call this before the call that opens the alert: that call does not return until the alert is
    // answered, so a press placed after it would come too late.
    tt::when([] { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()) != nullptr; },
             [act = std::move(act)] { act(*juce::Component::getCurrentlyModalComponent()); });
}

// Gives null when no button has exactly this title, which press() uses to get out of an alert it
// cannot answer.
juce::TextButton* button_titled(juce::Component& modal, const char* title)
{
    for (juce::TextButton* b : buttons_of(modal))
        if (b->getButtonText() == title)
            return b;
    return nullptr;
}

// A stand-in for the application's toolkit object and for a window's owner that refuses.
struct t_quitstub {
    // The object header has to be the first member, because the stub is passed around as a plain
    // object.
    object ob;
    // The argument of the latest "quit"; quits counts how often that message came.
    t_atom_long quit_word;
    long quits;
    // Returned as the answer to "forbidclose"; a value other than 0 keeps the window open and so
    // cancels a quit.
    long forbid;
};

// Run by a stand-in owner when its window is asked to close.
std::function<void()> g_on_close_asked;

kivclass* stub_class()
{
    // The lambda runs on the first call only, so the class is registered once per process however
    // many tests ask for it.
    static kivclass* c = [] {
        kivclass* k = class_new("alertsquitstub", as_method(+[]() -> void* { return nullptr; }), nullptr,
                                sizeof(t_quitstub), nullptr, 0);
        class_addmethod(k, as_method(+[](t_quitstub* x, t_atom_long word) -> void* {
                            x->quit_word = word;
                            ++x->quits;
                            return nullptr;
                        }),
                        "quit", atomtype_cant, 0);
        class_addmethod(k, as_method(+[](t_quitstub* x) -> void* {
                            // The hook runs before the answer is read, so a test can look at the
                            // program's state in the middle of a quit.
                            if (g_on_close_asked)
                                g_on_close_asked();
                            return reinterpret_cast<void*>(x->forbid);
                        }),
                        "forbidclose", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class Alerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // Made once the program's message loop is up.
        watchdog.emplace();
    }
    void TearDown() override
    {
        // The runners set by tests capture local variables by reference, so they must be gone
        // before anything later could raise an alert.
        kiv::app::set_alert_runner({});
        // Undoes the test mode one of the tests switches on, which would otherwise reach into the
        // next test.
        jdialog_settestmode(0);
        watchdog.reset();
        kiv::app::stop_layers();
    }

    // Shows the alert and presses the button with the title once it is up; the title and
    // enabled state of every button shown.
    template <typename Show>
    short press(const char* title, Show show, std::vector<std::pair<std::string, bool>>* seen = nullptr)
    {
        // The press is arranged first and show() called last, since show() blocks in the alert's
        // loop while this callback runs inside it.
        when_alert([title, seen](juce::Component& modal) {
            for (juce::TextButton* b : buttons_of(modal))
                if (seen)
                    seen->emplace_back(b->getButtonText().toStdString(), b->isEnabled());
            // If the title is missing, every modal component is cancelled, so show() returns and
            // the test fails on its answer instead of hanging.
            if (juce::TextButton* b = button_titled(modal, title))
                b->triggerClick();
            else
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        });
        return show();
    }

    std::optional<tt::ModalWatchdog> watchdog;
};

TEST_F(Alerts, ButtonsAnswerOneThreeTwoAndAMissingThirdNeverTwo)
{
    // The answers do not follow the order of the buttons: the first gives 1, the second 3 and the
    // third 2. "No" therefore gives 3 whether or not there is a third button.
    struct Case {
        const char* third;
        const char* pressed;
        short answer;
    };
    for (const Case& c : {Case{"Cancel", "Yes", 1}, Case{"Cancel", "No", 3}, Case{"Cancel", "Cancel", 2},
                          Case{nullptr, "No", 3}, Case{"", "No", 3}}) {
        std::vector<std::pair<std::string, bool>> seen;
        const short answer =
            press(c.pressed, [&] { return advise_explain("Go on?", "Really", "Yes", "No", c.third); }, &seen);
        EXPECT_EQ(answer, c.answer) << c.pressed << " " << (c.third ? c.third : "none");
        // A null third title and an empty one both leave the alert with two buttons.
        EXPECT_EQ(seen.size(), c.third && *c.third ? 3u : 2u);
    }
    EXPECT_EQ(kiv::app::wind_advise_impl(nullptr, nullptr, "x", "OK", nullptr, nullptr, true, true, true), 0);
}

TEST_F(Alerts, NoCancelDisablesCancelForOneSaveQuestion)
{
    using Seen = std::vector<std::pair<std::string, bool>>;
    Seen first;
    // The request holds for one question. The first alert shows Cancel disabled, and the second,
    // asked without a new request, shows it enabled again.
    wind_nocancel();
    // The answers here are 2 for "Don't Save" and 3 for "Cancel", although "Cancel" is the middle
    // button.
    EXPECT_EQ(press("Don't Save", [] { return wind_advise(nullptr, "Save changes to %s?", "a"); }, &first), 2);
    EXPECT_EQ(first, (Seen{{"Save", true}, {"Cancel", false}, {"Don't Save", true}}));
    Seen second;
    EXPECT_EQ(press("Cancel", [] { return wind_advise(nullptr, "Save?"); }, &second), 3);
    EXPECT_EQ(second, (Seen{{"Save", true}, {"Cancel", true}, {"Don't Save", true}}));
    Seen third;
    // The same kind of request for the Save button, which is the first one, hence the check of
    // entry 0.
    wind_nosave();
    EXPECT_EQ(press("Cancel", [] { return wind_advise(nullptr, "Save?"); }, &third), 3);
    EXPECT_FALSE(third.at(0).second);
}

TEST_F(Alerts, TextDialogFlagsChooseButtonsFieldAndResult)
{
    // One row per flag value and button: the expected answer, the titles in order, and whether the
    // typed text comes back.
    struct Case {
        long flags;
        const char* pressed;
        long answer;
        std::vector<std::string> titles;
        bool filled;
    };
    // With 16 the answers are 1 for "Yes", 2 for "No" and 0 for "Cancel"; 64 leaves out "Cancel",
    // 8 shows "OK" alone, and 0 shows "OK" and "Cancel". Text comes back only in the rows that
    // answer 1.
    const std::vector<Case> cases = {
        {16, "Yes", 1, {"Yes", "No", "Cancel"}, true},
        {16, "No", 2, {"Yes", "No", "Cancel"}, false},
        {16, "Cancel", 0, {"Yes", "No", "Cancel"}, false},
        {64, "No", 2, {"Yes", "No"}, false},
        {8, "OK", 1, {"OK"}, true},
        {0, "OK", 1, {"OK", "Cancel"}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        when_alert([&](juce::Component& modal) {
            for (juce::TextButton* b : buttons_of(modal))
                titles.push_back(b->getButtonText().toStdString());
            // Replacing the initial "old" shows that the result is read from the field and is not
            // the default handed back.
            if (auto* w = dynamic_cast<juce::AlertWindow*>(&modal))
                if (juce::TextEditor* e = w->getTextEditor("text"))
                    e->setText("typed");
            button_titled(modal, c.pressed)->triggerClick();
        });
        // A marker that is neither null nor a real string: if the dialog left the result
        // untouched, the null check below would fail.
        char* result = reinterpret_cast<char*>(1);
        EXPECT_EQ(kiv_textdialog("Name?", "old", nullptr, c.flags, &result, nullptr), c.answer) << c.flags;
        EXPECT_EQ(titles, c.titles) << c.flags;
        if (c.filled) {
            ASSERT_NE(result, nullptr);
            EXPECT_STREQ(result, "typed");
        } else {
            EXPECT_EQ(result, nullptr) << c.flags << " " << c.pressed;
        }
        // The marker was never allocated, so it must not reach the function that frees results.
        kiv_textdialog_freeresult(result != reinterpret_cast<char*>(1) ? result : nullptr);
    }
}

TEST_F(Alerts, PasswordFieldAndTheToggleDialog)
{
    // Stays 0 if the field is missing or shows its text openly, so a value other than 0 proves
    // that the field masks what is typed.
    char password_char = 0;
    when_alert([&](juce::Component& modal) {
        if (auto* w = dynamic_cast<juce::AlertWindow*>(&modal))
            if (juce::TextEditor* e = w->getTextEditor("text"))
                password_char = static_cast<char>(e->getPasswordCharacter());
        button_titled(modal, "Cancel")->triggerClick();
    });
    EXPECT_EQ(kiv_textdialog("Password?", "", nullptr, 2, nullptr, nullptr), 0);
    EXPECT_NE(password_char, 0);

    // The toggle dialog: the text as explanation, no field, a check box, "OK" and "Cancel".
    struct Case {
        char before;
        bool click;
        const char* pressed;
        long answer;
        char after;
    };
    // In the last row the box starts checked, the click unchecks it and "Cancel" ends the dialog:
    // the answer is 0 and the toggle is 0 too.
    for (const Case& c : {Case{0, true, "OK", 1, 1}, Case{1, false, "OK", 1, 1}, Case{1, true, "Cancel", 0, 0}}) {
        // Starts as true so that the check for no field fails if the callback never runs.
        bool field = true;
        std::vector<std::string> titles;
        when_alert([&](juce::Component& modal) {
            auto* w = dynamic_cast<juce::AlertWindow*>(&modal);
            field = w && w->getTextEditor("text") != nullptr;
            for (juce::Component* child : modal.getChildren())
                if (auto* t = dynamic_cast<juce::ToggleButton*>(child)) {
                    titles.push_back(t->getButtonText().toStdString());
                    // triggerClick only posts the click. Posting this one first means the box has
                    // changed before the button ends the dialog.
                    if (c.click)
                        t->triggerClick();
                }
            button_titled(modal, c.pressed)->triggerClick();
        });
        char toggle = c.before;
        EXPECT_EQ(install_showtext_withtoggle("Remove?", "The file is quarantined.", "Always", &toggle), c.answer);
        EXPECT_EQ(toggle, c.after) << c.pressed;
        EXPECT_FALSE(field);
        EXPECT_EQ(titles, std::vector<std::string>{"Always"});
    }
    // Without the check box a given toggle ends 0.
    char toggle = 1;
    // In test mode the call comes back with 0 by itself, so no press is arranged here.
    jdialog_settestmode(1);
    EXPECT_EQ(kiv_textdialog("Name?", "", nullptr, 4, nullptr, &toggle), 0);
    EXPECT_EQ(toggle, 0);
}

TEST_F(Alerts, AWarningFromAnotherThreadIsShownOnceExactlyAndLaterOnesDropped)
{
    std::vector<std::string> shown;
    // The runner stands in for the real alert window: it notes the message and the first two
    // titles, and its return value is the index of the button taken as pressed.
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        shown.push_back(r.message + "|" + r.titles[0] + "|" + r.titles[1]);
        return 0;
    });
    // The thread is joined before the loop runs, so the first warning is still waiting when the
    // second is made, and the second is dropped.
    std::thread([] {
        // The "%d" comes in through an argument and must survive as text; if the finished message
        // were used as a format again, "100%d done" would come out changed.
        ouchstring("%s done", "100%d");
        ouchstring("dropped");
    }).join();
    ASSERT_TRUE(tt::run_until([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<std::string>{"100%d done|OK|"});
    // Once shown, the next one waits again; on the main thread it shows at once.
    std::thread([] { ouchstring("second"); }).join();
    // This warning also comes from another thread, so the loop has to run before it shows. The
    // calls below are made on the main thread and need no waiting.
    ASSERT_TRUE(tt::run_until([&] { return shown.size() == 2; }));
    ouchstring("main %d", 3);
    // The kernel's warnings come the same way.
    kivcore_ouchstring("core %d", 4);
    EXPECT_EQ(shown, (std::vector<std::string>{"100%d done|OK|", "second|OK|", "main 3|OK|", "core 4|OK|"}));
}

TEST_F(Alerts, ManyThreadsRacingLeaveOneWholeWarning)
{
    std::vector<std::string> shown;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        shown.push_back(r.message);
        return 0;
    });
    // Holds the threads back until all eight exist, so that their warnings collide as closely as
    // possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&go, i] {
            while (!go.load())
                std::this_thread::yield();
            // Each thread sends 200 copies of its own letter, so a message put together from two
            // threads would contain more than one letter.
            ouchstring("%s", std::string(200, char('a' + i)).c_str());
        });
    go = true;
    // All threads have finished before the loop runs, so all eight warnings were made before one
    // could be shown, and exactly one may remain.
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(tt::run_until([&] { return !shown.empty(); }));
    ASSERT_EQ(shown.size(), 1u);
    // Any thread may win. The first letter tells which one did, and the other 199 must match it.
    EXPECT_EQ(shown[0], std::string(200, shown[0][0]));
}

// The dict box's editor asks through the alert when its text does not parse: the reason is the
// explanation, and with the only button pressed nothing is applied.
TEST_F(Alerts, TheDictEditorAsksThroughTheAlert)
{
    std::vector<std::string> shown;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        // The explanation is reduced to "why" when there is one, so the test does not depend on
        // the wording of the parser's message.
        shown.push_back(r.message + "|" + r.titles[0] + "|" + r.titles[1] + "|" + (r.explanation.empty() ? "" : "why"));
        return 0;
    });
    auto* d = static_cast<object*>(object_new_typed(gensym("box"), gensym("dict"), 0, nullptr));
    ASSERT_NE(d, nullptr);
    char text[] = "{ not json";
    char* edited = text;
    // An answer of 0 tells the editor that the text may not be saved.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(d, gensym("edcansave"), &edited)), 0);
    object_free(d);
    EXPECT_EQ(shown, std::vector<std::string>{"Cannot Parse JSON: Please Fix The Errors|Stop and Fix Problem||why"});
}

// Puts a stub in the place of the object bound to "kivapplication", so that an accepted quit is
// counted there and the test process goes on.
class Quitting : public Alerts {
protected:
    void SetUp() override
    {
        Alerts::SetUp();
        stub = static_cast<t_quitstub*>(object_alloc(stub_class()));
        bound = gensym("kivapplication")->binding;
        gensym("kivapplication")->binding = &stub->ob;
        workspace = kivworkspace_object();
    }
    void TearDown() override
    {
        // The old binding returns before the stub is freed, so the symbol never points to a freed
        // object. All of this happens while the layers still run.
        gensym("kivapplication")->binding = bound;
        kiv::objects::g_msg_debug_intraceloop.store(0);
        object_free(stub);
        // An accepted quit leaves "quitting" at 1, and the next test must not start in that state.
        kiv::app::reset_quit_state();
        Alerts::TearDown();
    }
    static object* kivworkspace_object() { return kiv::app::kivworkspace_getglobal(); }
    static t_atom_long quitting() { return object_attr_getlong(kiv::app::app_object(), gensym("quitting")); }

    t_quitstub* stub = nullptr;
    void* bound = nullptr;
    object* workspace = nullptr;
};

// The windows are asked while "quitting" is 1 and the workspace keeps a copy of its data; a
// quit asked for meanwhile does nothing.
TEST_F(Quitting, AQuitWithNoWindowRefusingReachesTheApplicationObjectOnce)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("n"), 7);
    kiv::app::kivworkspace_adddata(workspace, gensym("w"), d);
    auto* owner = static_cast<t_quitstub*>(object_alloc(stub_class()));
    // The owner is given to the window as its argument; this is the object the window asks with
    // "forbidclose".
    atom a;
    atom_setobj(&a, owner);
    auto* window = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
    ASSERT_NE(window, nullptr);
    // Both start at -1, which neither check accepts, so a hook that never ran shows up as a
    // failure.
    t_atom_long quitting_then = -1;
    t_atom_long copied = -1;
    // The checks sit in the hook because the workspace's copy exists only while the quit is under
    // way; after it, kivworkspace_quitcopy gives null.
    g_on_close_asked = [&] {
        quitting_then = quitting();
        t_dictionary* copy = kiv::app::kivworkspace_quitcopy(workspace);
        t_dictionary* kept = nullptr;
        t_atom_long n = 0;
        // The data added as "w" is found under "kivworkspacedata-w". Both the outer and the inner
        // dictionary must differ from d while n is still 7, so this is a real copy and not a
        // reference.
        copied = copy && copy != d &&
                 dictionary_getdictionary(copy, gensym("kivworkspacedata-w"), reinterpret_cast<object**>(&kept)) == 0 &&
                 kept != d && dictionary_getlong(kept, gensym("n"), &n) == 0 && n == 7;
        // A second quit from inside the first. The stub's count of 1 below shows that it had no
        // effect.
        interface_wind_quit();
    };
    object_method(kiv::app::app_object(), gensym("quitnow"));
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    g_on_close_asked = nullptr;
    EXPECT_EQ(quitting_then, 1);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(stub->quits, 1);
    EXPECT_EQ(stub->quit_word, 1);
    EXPECT_EQ(quitting(), 1);
    EXPECT_TRUE(kiv::app::quit_accepted());
    EXPECT_EQ(kiv::app::kivworkspace_quitcopy(workspace), nullptr);
    object_free(window);
    object_free(owner);
}

TEST_F(Quitting, AWindowRefusingToCloseCancelsTheQuit)
{
    auto* owner = static_cast<t_quitstub*>(object_alloc(stub_class()));
    // One refusal is enough: "quit" is not sent, "quitting" goes back to 0 and the workspace's
    // copy is dropped.
    owner->forbid = 1;
    atom a;
    atom_setobj(&a, owner);
    auto* window = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
    ASSERT_NE(window, nullptr);
    interface_wind_quit();
    EXPECT_EQ(stub->quits, 0);
    EXPECT_EQ(quitting(), 0);
    EXPECT_FALSE(kiv::app::quit_accepted());
    EXPECT_EQ(kiv::app::kivworkspace_quitcopy(workspace), nullptr);
    // Lifted before the window is freed, so that the owner no longer refuses to let it close.
    owner->forbid = 0;
    object_free(window);
    object_free(owner);
}

// A stand-in for a window's owner (its "patcher") and for that patcher (its "dirty").
struct t_cleanstub {
    object ob;
    object* patcher;
    t_atom_long dirty;
};

kivclass* clean_stub_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("alertscleanstub", as_method(+[]() -> void* { return nullptr; }), nullptr,
                                sizeof(t_cleanstub), nullptr, 0);
        // Both attributes are plain offsets into the struct, so what the program sets through the
        // attribute can be read directly from the field.
        class_addattr(k, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(t_cleanstub, patcher)));
        class_addattr(k, attr_offset_new("dirty", gensym("long"), 0, nullptr, nullptr, offsetof(t_cleanstub, dirty)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// wind_clean sets "dirty" 0 on the patcher of a window (or of the view it shows); wind_allclean
// on that of every window; neither minds no window or no patcher.
TEST_F(Quitting, CleaningSetsEachWindowsPatcherClean)
{
    t_cleanstub* views[2] = {};
    t_cleanstub* patchers[2] = {};
    object* windows[2] = {};
    for (int i = 0; i < 2; ++i) {
        patchers[i] = static_cast<t_cleanstub*>(object_alloc(clean_stub_class()));
        patchers[i]->dirty = 1;
        views[i] = static_cast<t_cleanstub*>(object_alloc(clean_stub_class()));
        // The chain is window, view, patcher: the window's owner is the view, and the view's
        // "patcher" attribute leads to the object whose "dirty" is cleared.
        views[i]->patcher = reinterpret_cast<object*>(patchers[i]);
        atom a;
        atom_setobj(&a, views[i]);
        windows[i] = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
        ASSERT_NE(windows[i], nullptr);
    }
    wind_clean(nullptr);
    wind_clean(reinterpret_cast<object*>(patchers[0]));  // no patcher of its own
    wind_clean(windows[1]);
    // Neither the null call nor the one on a bare patcher changed anything, so patcher 0 is still
    // dirty; only the call on window 1 had an effect.
    EXPECT_EQ(patchers[0]->dirty, 1);
    EXPECT_EQ(patchers[1]->dirty, 0);
    // Made dirty again before each further call, or the following check would pass on the result
    // of the one before.
    patchers[1]->dirty = 1;
    wind_clean(reinterpret_cast<object*>(views[1]));
    EXPECT_EQ(patchers[1]->dirty, 0);
    patchers[1]->dirty = 1;
    interface_wind_allclean();
    EXPECT_EQ(patchers[0]->dirty, 0);
    EXPECT_EQ(patchers[1]->dirty, 0);
    for (int i = 0; i < 2; ++i) {
        // The windows go first, since they hold the views as owners, and the views in turn point
        // to the patchers.
        object_free(windows[i]);
        object_free(views[i]);
        object_free(patchers[i]);
    }
}

TEST_F(Quitting, WhileTheDebuggerHoldsExecutionOnlyTheRefusalShows)
{
    std::vector<std::string> shown;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        shown.push_back(r.message + "|" + r.explanation + "|" + r.titles[0] + "|" + r.titles[1]);
        return 0;
    });
    // Set directly to imitate a debugger that holds execution; the fixture's TearDown puts it back
    // to 0.
    kiv::objects::g_msg_debug_intraceloop.store(1);
    interface_wind_quit();
    // Both stay 0 because the quit stops at the alert: the application object hears nothing and
    // "quitting" is not left on.
    EXPECT_EQ(stub->quits, 0);
    EXPECT_EQ(quitting(), 0);
    EXPECT_EQ(shown, std::vector<std::string>{
                         "Quitting is not possible now|Before you can quit, you need to finish debugging|OK|"});
}

}  // namespace

namespace {

constexpr const char* kAlertsPatcher = R"({ "patcher" : {
  "fileversion" : 1, "classnamespace" : "box", "rect" : [ 40.0, 40.0, 400.0, 300.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "numinlets" : 1, "numoutlets" : 2,
                          "patching_rect" : [ 40.0, 40.0, 80.0, 22.0 ], "text" : "trigger b b" } } ],
  "lines" : [ ] } })";

// Two patchers of the started editing program shown in windows, the first in front.
class AlertsOverPatchers : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::app::CommandLine cl;
        cl.edit = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        watchdog.emplace();
        for (int i = 0; i < 2; ++i) {
            const std::string file = folder.path() + "/shown" + std::to_string(i) + ".kivpat";
            std::ofstream(file) << kAlertsPatcher;
            kiv::test::open_in_view(file, patchers[i], views[i]);
            // A fatal assertion in a helper returns only from the helper, so SetUp has to stop
            // here itself.
            if (HasFatalFailure())
                return;
        }
        display = tt::open_test_display();
        ASSERT_TRUE(display);
        // The second patcher was opened last, so the first is brought to the front explicitly, and
        // the test begins only once the program reports it as the active window.
        ASSERT_TRUE(tt::focus_window(display.get(), *views[0]->component));
        ASSERT_TRUE(tt::run_until([&] { return front_window() == window_of(0); }));
    }
    void TearDown() override
    {
        kiv::app::set_alert_runner({});
        // A test that frees a patcher, or closes its window, sets the entry to null so that it is
        // not freed again here.
        for (t_jpatcher*& p : patchers)
            if (p)
                object_free(p);
        display.reset();
        watchdog.reset();
        kiv::app::stop_layers();
    }

    static object* front_window()
    {
        return static_cast<object*>(object_attr_getobj(kiv::app::app_object(), gensym("activewindow")));
    }
    // The window object of the patcher's window, or none.
    object* window_of(int i)
    {
        // The patcher is checked first because the view's pointer is not cleared when the patcher
        // goes and must not be followed then.
        auto* top = patchers[i] ? dynamic_cast<kiv::toolkit::TopLevelWindow*>(
                                      views[i]->component->getTopLevelComponent())
                                : nullptr;
        return top ? reinterpret_cast<object*>(top->windowObject()) : nullptr;
    }
    object* p(int i) { return reinterpret_cast<object*>(patchers[i]); }
    // An undoable edit of the patcher's attributes: it has unsaved changes then.
    void edit(int i)
    {
        atom av[3];
        atom_setsym(av, gensym("gridonopen"));
        atom_setlong(av + 1, 1);
        atom_setlong(av + 2, 1);
        ASSERT_EQ(jpatchercontroller_setpatcherattr_imp(
                      reinterpret_cast<t_jpatchercontroller*>(patchers[i]->controller), nullptr, 3, av),
                  0);
        // Tests of the save question depend on this: a patcher that is not dirty would close
        // without asking.
        ASSERT_EQ(dirty(i), 1);
    }
    t_atom_long dirty(int i) { return object_attr_getlong(p(i), gensym("dirty")); }

    kiv::test::TempFolder folder;
    t_jpatcher* patchers[2] = {};
    t_patcherview* views[2] = {};
    tt::TestDisplay display;
    std::optional<tt::ModalWatchdog> watchdog;
};

// Closing a dirty window asks through the program's alert, over that window: Cancel keeps it,
// the window's no-Cancel request disables Cancel once, Don't Save closes it unsaved.
TEST_F(AlertsOverPatchers, ClosingADirtyWindowAsksThroughTheProgramsAlertOverIt)
{
    object* window = window_of(0);
    ASSERT_NE(window, nullptr);
    // The native handle of the window, compared with the request's own to show that the alert is
    // placed over the window being closed.
    void* native = object_method(window, gensym("getsyswind"));
    ASSERT_NE(native, nullptr);
    edit(0);
    std::vector<std::string> asked;
    // The runner answers with a button index counted from 0: 1 is "Cancel" and 2 is "Don't Save".
    // These are not the numbers wind_advise returns.
    int answer = 1;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        // The three digits are the enabled states in button order, so "101" means that only
        // "Cancel" is disabled.
        asked.push_back(r.message + "|" + r.titles[0] + "|" + r.titles[1] + "|" + r.titles[2] + "|" +
                        std::to_string(r.enabled[0]) + std::to_string(r.enabled[1]) + std::to_string(r.enabled[2]) +
                        "|" + (r.over == native ? "over" : "elsewhere"));
        return answer;
    });
    // With "Cancel" as the answer the close reports -1 and the window stays; with "Don't Save" it
    // reports 0.
    EXPECT_EQ(jwind_close(reinterpret_cast<t_jwind*>(window)), -1);
    EXPECT_TRUE(views[0]->component->isShowing()) << "Cancel closed the window";
    // Used up by the next question: the second entry expected below reads "101" and the third
    // "111" again.
    kiv::toolkit::set_no_cancel_request(true);
    EXPECT_EQ(jwind_close(reinterpret_cast<t_jwind*>(window)), -1);
    answer = 2;
    EXPECT_EQ(jwind_close(reinterpret_cast<t_jwind*>(window)), 0);
    patchers[0] = nullptr;  // freed with its window
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Save changes to shown0.kivpat before closing?|Save|Cancel|Don't Save|111|over",
                         "Save changes to shown0.kivpat before closing?|Save|Cancel|Don't Save|101|over",
                         "Save changes to shown0.kivpat before closing?|Save|Cancel|Don't Save|111|over"}));
}

// The real alert window goes when its window's patcher is freed while it asks: the close ends
// with nothing left to touch.
TEST_F(AlertsOverPatchers, APatcherFreedWhileItsSaveQuestionIsUpDismissesTheAlert)
{
    object* window = window_of(1);
    edit(1);
    // Both flags start opposite to what is expected, so the test fails if the alert never came up.
    bool was_shown = false;
    bool still_asked = true;
    when_alert([&](juce::Component& alert) {
        was_shown = alert.getChildren().size() > 0 && button_titled(alert, "Don't Save") != nullptr;
        // The patcher is freed from inside the alert's loop, while the jwind_close below is still
        // waiting for its answer.
        object_free(p(1));
        patchers[1] = nullptr;
        // With false, the alert counts as modal even behind another modal component, so the check
        // fails as long as it is on the modal stack at all.
        still_asked = alert.isCurrentlyModal(false);
    });
    // The close reports 0, the same as for a window closed without saving, although no button was
    // pressed.
    EXPECT_EQ(jwind_close(reinterpret_cast<t_jwind*>(window)), 0);
    EXPECT_TRUE(was_shown);
    EXPECT_FALSE(still_asked) << "the alert outlived its window";
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

// "loadtheme" refreshes every window whether or not a theme loaded: the windows' components hear
// of a look-and-feel change.
using ThemesOverPatchers = AlertsOverPatchers;

TEST_F(ThemesOverPatchers, LoadthemeRefreshesEveryWindowEvenWhenNothingLoads)
{
    // A component placed inside each window's view, since a look-and-feel change is passed down
    // from a component to its children.
    struct Listener : juce::Component {
        int changes = 0;
        void lookAndFeelChanged() override { ++changes; }
    };
    Listener listeners[2];
    for (int i = 0; i < 2; ++i)
        views[i]->component->addChildComponent(listeners[i]);
    // Changes still pending from opening the windows are handled first and the counters then set
    // to 0, so only "loadtheme" can raise them.
    tt::run_posted();
    listeners[0].changes = listeners[1].changes = 0;
    atom a;
    atom_setsym(&a, gensym("nowhere.kivtheme"));
    object_method_typed(kiv::app::app_object(), gensym("loadtheme"), 1, &a, nullptr);
    EXPECT_TRUE(tt::run_until([&] { return listeners[0].changes > 0 && listeners[1].changes > 0; }));
    // The listeners are local to this test while the views last until TearDown, so they are taken
    // out before they are destroyed.
    for (int i = 0; i < 2; ++i)
        views[i]->component->removeChildComponent(&listeners[i]);
}

// A refusal of the security step shows one bar on the front patcher, however often it is told;
// with no patcher in front, on the console window, which is shown.
TEST_F(AlertsOverPatchers, ASecurityRefusalShowsItsBarOnTheFrontPatcher)
{
    EXPECT_EQ(jpatcher_frontmost_or_kivwindow(), patchers[0]);
    // A queue element set after the notice's runs after it.
    bool after = false;
    t_qelem* mark = qelem_new(&after, [](void* flag) { *static_cast<bool*>(flag) = true; });
    const auto notify = [&] {
        // Cleared on every call; otherwise the second wait would end at once on the flag left by
        // the first.
        after = false;
        kiv::files::external_security_notice_queue();
        qelem_set(mark);
        return tt::run_until([&] { return after; });
    };
    ASSERT_TRUE(notify());
    ASSERT_TRUE(notify());
    // Two notices have run by now, yet there is one bar, and the patcher behind has none.
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patchers[0]), 1);
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patchers[1]), 0);
    const char* message = nullptr;
    symbol* id = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(patchers[0], 0, nullptr, &message, nullptr, nullptr, nullptr, nullptr, &id),
              0);
    EXPECT_STREQ(message, "Could not load external(s) due to system security policy.");
    EXPECT_EQ(id, gensym("external_bundleload_security"));

    // With no active window the lookup falls back to the console, which must be neither of the two
    // patchers.
    object_attr_setobj(kiv::app::app_object(), gensym("activewindow"), nullptr);
    t_jpatcher* console = jpatcher_frontmost_or_kivwindow();
    ASSERT_NE(console, nullptr);
    EXPECT_NE(console, patchers[0]);
    EXPECT_NE(console, patchers[1]);
    // Cleared again so that the notice also starts with no window in front, whatever the lookup
    // above changed.
    object_attr_setobj(kiv::app::app_object(), gensym("activewindow"), nullptr);
    ASSERT_TRUE(notify());
    EXPECT_EQ(jpatcher_obtrusiveerror_count(console), 1);
    // Still 1 from before: the third notice went to the console alone.
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patchers[0]), 1);
    qelem_free(mark);
}

}  // namespace

namespace {

// "quit" to kiv from a start-up file's line goes through the window interface: the run ends by
// itself with status 0, before the patcher's print ran.
TEST(QuittingProgram, AQuitMessageEndsAHeadlessRun)
{
    kiv::test::TempFolder folder;
    // The quit stands ahead of the patcher's lines, so the program meets it before it has read the
    // patcher.
    std::ofstream(folder.path() + "/quit.txt", std::ios::binary) << "kiv v2;\nkiv quit;\n#N vpatcher 10 10 400 400;\n"
                                                                    "#P newex 20 20 60 196617 print ran;\n"
                                                                    "#P pop;\n";
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--headless quit.txt");
    // run_program kills a run that does not end by itself, and a killed run cannot give 0, so this
    // also proves that the program stopped on its own.
    EXPECT_EQ(run.exit_code(), 0) << run.err;
}

}  // namespace
