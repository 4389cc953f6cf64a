#include <gtest/gtest.h>

#include <string>

#include "appobject/app_object.h"
#include "kiv/class.h"
#include "kiv/jdialog.h"
#include "kiv/jloadbang.h"
#include "kiv/keycommand.h"
#include "kiv/keyevents.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

// The program's own start-up, so the object is tested as patches and files reach it.
class AppObject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    void TearDown() override { kiv::app::stop_layers(); }

    static void send(const char* selector, std::initializer_list<const char*> words = {})
    {
        std::vector<atom> av(words.size());
        long i = 0;
        for (const char* w : words)
            atom_setsym(&av[i++], gensym(w));
        object* app = static_cast<object*>(gensym("kiv")->binding);
        ASSERT_NE(app, nullptr);
        object_method_typed(app, gensym(selector), static_cast<long>(av.size()), av.data(), nullptr);
    }
};

TEST_F(AppObject, IsBoundToKivAfterStartUp)
{
    EXPECT_EQ(gensym("kiv")->binding, kiv::app::app_object());
    EXPECT_NE(kiv::app::app_object(), nullptr);
}

// The font map is the process's for good: each run maps font names of its own.
TEST_F(AppObject, FontMapMessagesReachTheFontMap)
{
    static int s_runs = 0;
    const std::string run = std::to_string(++s_runs);
    symbol* monaco = gensym(("Monaco " + run).c_str());
    symbol* geneva = gensym(("Geneva " + run).c_str());
    char found = 0;
    EXPECT_EQ(fontmap_getmapping(monaco, &found), monaco);
    EXPECT_EQ(found, 0);
    send("fontmap", {monaco->name, "DejaVu Sans Mono"});
    EXPECT_EQ(fontmap_getmapping(monaco, &found), gensym("DejaVu Sans Mono"));
    EXPECT_EQ(found, 1);
    send("genericfontmap", {geneva->name, "DejaVu Sans"});
    EXPECT_EQ(fontmap_getmapping(geneva, &found), gensym("DejaVu Sans"));
}

// Suppressed dialogs answer at once (a shown one would wait for the user in its modal loop).
TEST_F(AppObject, DialogSuppressionAnswersWithoutShowing)
{
    object* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    atom on;
    atom_setlong(&on, 1);
    object_method_typed(app, gensym("testing_dialogsuppress"), 1, &on, nullptr);
    char* text = nullptr;
    EXPECT_EQ(jdialog_showtext("Name?", "old", 0, &text), 0);
    EXPECT_EQ(text, nullptr);
    short path = 7;
    EXPECT_EQ(jdialog_choosefolder(&path, 0), -1);
    EXPECT_EQ(path, 7);
    atom_setlong(&on, 0);
    object_method_typed(app, gensym("testing_dialogsuppress"), 1, &on, nullptr);
    EXPECT_EQ(jdialog_gettestmode(), 0);
}

TEST_F(AppObject, LoadbangSuspensionNests)
{
    const long before = loadbang_suspended();
    send("loadbangsuspend");
    send("loadbangsuspend");
    EXPECT_EQ(loadbang_suspended(), before + 2);
    send("loadbangresume");
    send("loadbangresume");
    EXPECT_EQ(loadbang_suspended(), before);
}

// Stands in for the MIDI port layer's object: records the last message it got.
struct MidiRecorder {
    object ob;
};
symbol* s_last_selector = nullptr;
long s_last_count = -1;

void recorder_anything(MidiRecorder*, symbol* s, long ac, atom*)
{
    s_last_selector = s;
    s_last_count = ac;
}

TEST_F(AppObject, MidiMessagesGoToThePortLayer)
{
    static kivclass* c = [] {
        kivclass* k = class_new("app_test_midirecorder", nullptr, nullptr, sizeof(MidiRecorder), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&recorder_anything)), "anything",
                        atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto* fake = static_cast<object*>(object_alloc(c));
    void* saved = gensym("#SM")->binding;
    gensym("#SM")->binding = fake;
    send("midi", {"driverselect", "loopmidi"});
    EXPECT_EQ(s_last_selector, gensym("driverselect"));
    EXPECT_EQ(s_last_count, 1);
    s_last_selector = nullptr;
    send("midi");  // nothing to forward
    EXPECT_EQ(s_last_selector, nullptr);
    gensym("#SM")->binding = saved;
    object_free(fake);
}

// Key commands are defined key first and looked up group first, as the patcher view asks for
// each typed key; a key nobody defined answers the empty symbol, not an error.
TEST_F(AppObject, KeyCommandsAreDefinedAndLookedUp)
{
    send("definecommand", {"n", "patcher", "insertobj", "newobj", "@text"});
    send("definecommand", {"j", "patcher"});  // no command type: nothing is stored
    send("definecommandinstructions", {"patcher", "n", "Makes an object box"});
    object* app = static_cast<object*>(gensym("kiv")->binding);
    ASSERT_NE(app, nullptr);
    struct Case {
        const char* what;
        const char* selector;
        const char* first;
        const char* second;
        const char* command;       // the found record's command, or null
        const char* instructions;  // the text answered, or null for a record
    };
    const Case cases[] = {
        {"defined key", "lookupcommand", "patcher", "n", "insertobj", nullptr},
        {"other key", "lookupcommand", "patcher", "m", nullptr, nullptr},
        {"key given first", "lookupcommand", "n", "patcher", nullptr, nullptr},
        {"other group", "lookupcommand", "box", "n", nullptr, nullptr},
        {"definition without a command", "lookupcommand", "patcher", "j", nullptr, nullptr},
        {"instructions", "lookupcommandinstructions", "patcher", "n", nullptr, "Makes an object box"},
        {"no instructions", "lookupcommandinstructions", "patcher", "m", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        atom av[2];
        atom_setsym(av, gensym(c.first));
        atom_setsym(av + 1, gensym(c.second));
        atom rv;
        atom_setlong(&rv, 99);
        EXPECT_EQ(object_method_typed(app, gensym(c.selector), 2, av, &rv), 0);
        if (c.command) {
            ASSERT_EQ(atom_gettype(&rv), atomtype_object);
            const auto* k = static_cast<const t_keycommand*>(atom_getobj(&rv));
            EXPECT_EQ(k->name, gensym(c.command));
            ASSERT_EQ(k->argc, 2);
            EXPECT_EQ(k->value, 2);  // the number of arguments, handed first to the command
            EXPECT_EQ(atom_getsym(k->argv), gensym("newobj"));
            EXPECT_EQ(atom_getsym(k->argv + 1), gensym("@text"));
        } else {
            ASSERT_EQ(atom_gettype(&rv), atomtype_symbol);
            EXPECT_EQ(atom_getsym(&rv), gensym(c.instructions ? c.instructions : ""));
        }
    }
}

// The tables go with the application object: a later start-up knows no key.
TEST_F(AppObject, KeyCommandsGoWithTheApplicationObject)
{
    send("definecommand", {"q", "patcher", "dup"});
    kiv::app::stop_layers();
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    object* app = static_cast<object*>(gensym("kiv")->binding);
    atom av[2];
    atom_setsym(av, gensym("patcher"));
    atom_setsym(av + 1, gensym("q"));
    atom rv;
    EXPECT_EQ(object_method_typed(app, gensym("lookupcommand"), 2, av, &rv), 0);
    EXPECT_EQ(atom_gettype(&rv), atomtype_symbol);
}

}  // namespace
