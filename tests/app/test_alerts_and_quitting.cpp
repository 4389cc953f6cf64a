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

#include "alerts/alerts.h"
#include "appobject/app_object.h"
#include "appobject/kivworkspace.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jdialog.h"
#include "kiv/objectnew.h"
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
    tt::when([] { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()) != nullptr; },
             [act = std::move(act)] { act(*juce::Component::getCurrentlyModalComponent()); });
}

juce::TextButton* button_titled(juce::Component& modal, const char* title)
{
    for (juce::TextButton* b : buttons_of(modal))
        if (b->getButtonText() == title)
            return b;
    return nullptr;
}

// A stand-in for the application's toolkit object and for a window's owner that refuses.
struct t_quitstub {
    object ob;
    t_atom_long quit_word;
    long quits;
    long forbid;
};

// Run by a stand-in owner when its window is asked to close.
std::function<void()> g_on_close_asked;

kivclass* stub_class()
{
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
        kiv::app::set_alert_runner({});
        jdialog_settestmode(0);
        watchdog.reset();
        kiv::app::stop_layers();
    }

    // Shows the alert and presses the button with the title once it is up; the title and
    // enabled state of every button shown.
    template <typename Show>
    short press(const char* title, Show show, std::vector<std::pair<std::string, bool>>* seen = nullptr)
    {
        when_alert([title, seen](juce::Component& modal) {
            for (juce::TextButton* b : buttons_of(modal))
                if (seen)
                    seen->emplace_back(b->getButtonText().toStdString(), b->isEnabled());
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
        EXPECT_EQ(seen.size(), c.third && *c.third ? 3u : 2u);
    }
    EXPECT_EQ(kiv::app::wind_advise_impl(nullptr, nullptr, "x", "OK", nullptr, nullptr, true, true, true), 0);
}

TEST_F(Alerts, NoCancelDisablesCancelForOneSaveQuestion)
{
    using Seen = std::vector<std::pair<std::string, bool>>;
    Seen first;
    wind_nocancel();
    EXPECT_EQ(press("Don't Save", [] { return wind_advise(nullptr, "Save changes to %s?", "a"); }, &first), 2);
    EXPECT_EQ(first, (Seen{{"Save", true}, {"Cancel", false}, {"Don't Save", true}}));
    Seen second;
    EXPECT_EQ(press("Cancel", [] { return wind_advise(nullptr, "Save?"); }, &second), 3);
    EXPECT_EQ(second, (Seen{{"Save", true}, {"Cancel", true}, {"Don't Save", true}}));
    Seen third;
    wind_nosave();
    EXPECT_EQ(press("Cancel", [] { return wind_advise(nullptr, "Save?"); }, &third), 3);
    EXPECT_FALSE(third.at(0).second);
}

TEST_F(Alerts, TextDialogFlagsChooseButtonsFieldAndResult)
{
    struct Case {
        long flags;
        const char* pressed;
        long answer;
        std::vector<std::string> titles;
        bool filled;
    };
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
            if (auto* w = dynamic_cast<juce::AlertWindow*>(&modal))
                if (juce::TextEditor* e = w->getTextEditor("text"))
                    e->setText("typed");
            button_titled(modal, c.pressed)->triggerClick();
        });
        char* result = reinterpret_cast<char*>(1);
        EXPECT_EQ(kiv_textdialog("Name?", "old", nullptr, c.flags, &result, nullptr), c.answer) << c.flags;
        EXPECT_EQ(titles, c.titles) << c.flags;
        if (c.filled) {
            ASSERT_NE(result, nullptr);
            EXPECT_STREQ(result, "typed");
        } else {
            EXPECT_EQ(result, nullptr) << c.flags << " " << c.pressed;
        }
        kiv_textdialog_freeresult(result != reinterpret_cast<char*>(1) ? result : nullptr);
    }
}

TEST_F(Alerts, PasswordFieldAndTheToggleDialog)
{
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
    for (const Case& c : {Case{0, true, "OK", 1, 1}, Case{1, false, "OK", 1, 1}, Case{1, true, "Cancel", 0, 0}}) {
        bool field = true;
        std::vector<std::string> titles;
        when_alert([&](juce::Component& modal) {
            auto* w = dynamic_cast<juce::AlertWindow*>(&modal);
            field = w && w->getTextEditor("text") != nullptr;
            for (juce::Component* child : modal.getChildren())
                if (auto* t = dynamic_cast<juce::ToggleButton*>(child)) {
                    titles.push_back(t->getButtonText().toStdString());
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
    jdialog_settestmode(1);
    EXPECT_EQ(kiv_textdialog("Name?", "", nullptr, 4, nullptr, &toggle), 0);
    EXPECT_EQ(toggle, 0);
}

TEST_F(Alerts, AWarningFromAnotherThreadIsShownOnceExactlyAndLaterOnesDropped)
{
    std::vector<std::string> shown;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        shown.push_back(r.message + "|" + r.titles[0] + "|" + r.titles[1]);
        return 0;
    });
    std::thread([] {
        ouchstring("%s done", "100%d");
        ouchstring("dropped");
    }).join();
    ASSERT_TRUE(tt::run_until([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<std::string>{"100%d done|OK|"});
    // Once shown, the next one waits again; on the main thread it shows at once.
    std::thread([] { ouchstring("second"); }).join();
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
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&go, i] {
            while (!go.load())
                std::this_thread::yield();
            ouchstring("%s", std::string(200, char('a' + i)).c_str());
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    ASSERT_TRUE(tt::run_until([&] { return !shown.empty(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::string(200, shown[0][0]));
}

// The dict box's editor asks through the alert when its text does not parse: the reason is the
// explanation, and with the only button pressed nothing is applied.
TEST_F(Alerts, TheDictEditorAsksThroughTheAlert)
{
    std::vector<std::string> shown;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        shown.push_back(r.message + "|" + r.titles[0] + "|" + r.titles[1] + "|" + (r.explanation.empty() ? "" : "why"));
        return 0;
    });
    auto* d = static_cast<object*>(object_new_typed(gensym("box"), gensym("dict"), 0, nullptr));
    ASSERT_NE(d, nullptr);
    char text[] = "{ not json";
    char* edited = text;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(d, gensym("edcansave"), &edited)), 0);
    object_free(d);
    EXPECT_EQ(shown, std::vector<std::string>{"Cannot Parse JSON: Please Fix The Errors|Stop and Fix Problem||why"});
}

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
        gensym("kivapplication")->binding = bound;
        kiv::objects::g_msg_debug_intraceloop.store(0);
        object_free(stub);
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
    atom a;
    atom_setobj(&a, owner);
    auto* window = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
    ASSERT_NE(window, nullptr);
    t_atom_long quitting_then = -1;
    t_atom_long copied = -1;
    g_on_close_asked = [&] {
        quitting_then = quitting();
        t_dictionary* copy = kiv::app::kivworkspace_quitcopy(workspace);
        t_dictionary* kept = nullptr;
        t_atom_long n = 0;
        copied = copy && copy != d &&
                 dictionary_getdictionary(copy, gensym("kivworkspacedata-w"), reinterpret_cast<object**>(&kept)) == 0 &&
                 kept != d && dictionary_getlong(kept, gensym("n"), &n) == 0 && n == 7;
        interface_wind_quit();
    };
    object_method(kiv::app::app_object(), gensym("quitnow"));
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
    owner->forbid = 0;
    object_free(window);
    object_free(owner);
}

TEST_F(Quitting, WhileTheDebuggerHoldsExecutionOnlyTheRefusalShows)
{
    std::vector<std::string> shown;
    kiv::app::set_alert_runner([&](const kiv::app::AlertRequest& r) {
        shown.push_back(r.message + "|" + r.explanation + "|" + r.titles[0] + "|" + r.titles[1]);
        return 0;
    });
    kiv::objects::g_msg_debug_intraceloop.store(1);
    interface_wind_quit();
    EXPECT_EQ(stub->quits, 0);
    EXPECT_EQ(quitting(), 0);
    EXPECT_EQ(shown, std::vector<std::string>{
                         "Quitting is not possible now|Before you can quit, you need to finish debugging|OK|"});
}

}  // namespace

namespace {

// "quit" to kiv from a start-up file's line goes through the window interface: the run ends by
// itself with status 0, before the patcher's print ran.
TEST(QuittingProgram, AQuitMessageEndsAHeadlessRun)
{
    kiv::test::TempFolder folder;
    std::ofstream(folder.path() + "/quit.txt", std::ios::binary) << "kiv v2;\nkiv quit;\n#N vpatcher 10 10 400 400;\n"
                                                                    "#P newex 20 20 60 196617 print ran;\n"
                                                                    "#P pop;\n";
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--headless quit.txt");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
}

}  // namespace
