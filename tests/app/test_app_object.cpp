#include <gtest/gtest.h>

#include <string>

#include "appobject/app_object.h"
#include "kiv/class.h"
#include "kiv/jdialog.h"
#include "kiv/jloadbang.h"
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

}  // namespace
