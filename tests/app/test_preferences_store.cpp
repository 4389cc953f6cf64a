// The preferences store on the application object of the editing program started in this
// process: the file read at start-up, declarations made afterwards, and when the file is
// written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "appobject/app_object.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/jtextfield.h"
#include "kiv/jundolog.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "prefs/preferences.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

int s_loads = 0;
int s_saves = 0;

void count_events(long event, short)
{
    (event == 1 ? s_loads : s_saves) += 1;
}

class PreferencesStore : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (started_)
            kiv::app::stop_layers();
        // Later cases of the program start on the built-in values.
        if (!file().empty())
            fs::remove(file());
    }

    void start()
    {
        kiv::app::CommandLine cl;
        cl.edit = true;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
        app = kiv::app::app_object();
        ASSERT_NE(app, nullptr);
    }
    void stop()
    {
        kiv::app::stop_layers();
        started_ = false;
    }

    // The preferences file of this home, found through a start of the program.
    fs::path file()
    {
        static fs::path found = [this] {
            start();
            short folder = 0;
            char name[MAX_PATH_CHARS] = "";
            EXPECT_EQ(preferences_path(nullptr, 1, &folder), 0);
            path_toabsolutesystempath(folder, "", name);
            stop();
            return fs::path(name) / PREFERENCES_FILENAME;
        }();
        return found;
    }

    // Starts the program on a preferences file of that text (none for null).
    void start_with(const char* text)
    {
        const fs::path f = file();
        fs::remove(f);
        if (text)
            std::ofstream(f, std::ios::binary) << text;
        start();
    }

    std::string written()
    {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Whether the written file has the key with that value ("key" : value, any spacing).
    bool written_has(const char* key, const char* value)
    {
        const std::string text = written();
        const auto at = text.find(std::string("\"") + key + "\"");
        if (at == std::string::npos)
            return false;
        auto v = text.find_first_not_of(" \t\r\n:", at + std::strlen(key) + 2);
        return v != std::string::npos && text.compare(v, std::strlen(value), value) == 0;
    }

    static void pump()
    {
        for (int i = 0; i < 3; ++i)
            sched_dequeue();
    }

    object* app = nullptr;

private:
    bool started_ = false;
};

TEST_F(PreferencesStore, UnknownKeysSurviveAndObsoleteKeysAreDropped)
{
    start_with(R"({"preferences": {"myfuturepref": 5, "myemptypref": [], "overdrive": 1, "setmixerasyncmode": 1,
        "fallback_fontname": "Arial", "objectpalette_bgcolor": [0.5, 0.5, 0.5, 1.0], "politeautocompletion": 1}})");
    EXPECT_EQ(object_attr_getlong(app, gensym("overdrive")), 1);
    EXPECT_EQ(object_attr_getlong(app, gensym("myfuturepref")), 5);
    EXPECT_EQ(object_attr_attr_getlong(app, gensym("myfuturepref"), gensym("save")), 1);
    EXPECT_EQ(object_attr_attr_getlong(app, gensym("myfuturepref"), gensym("invisible")), 1);
    for (const char* obsolete : {"setmixerasyncmode", "fallback_fontname", "objectpalette_bgcolor",
                                 "politeautocompletion"})
        EXPECT_EQ(object_attr_get(app, gensym(obsolete)), nullptr) << obsolete;
    // The entries read stay readable as they were in the file.
    atom a;
    ASSERT_EQ(preferences_getatomforkey(gensym("myfuturepref"), &a), 0);
    EXPECT_EQ(atom_getlong(&a), 5);
    preferences_savenow();
    EXPECT_TRUE(written_has("myfuturepref", "5")) << written();
    EXPECT_TRUE(written_has("myemptypref", "[")) << written();
    EXPECT_TRUE(written_has("overdrive", "1")) << written();
    for (const char* obsolete : {"setmixerasyncmode", "fallback_fontname", "objectpalette_bgcolor",
                                 "politeautocompletion"})
        EXPECT_EQ(written().find(obsolete), std::string::npos) << obsolete;
    // Class attributes that are not preferences are never written.
    EXPECT_EQ(written().find("\"eventinterval\""), std::string::npos) << written();
}

t_atom_long s_handed = -1;

t_kiv_err record_setter(void*, void*, t_atom_long ac, atom* av)
{
    s_handed = ac > 0 ? atom_getlong(av) : -2;
    return 0;
}

TEST_F(PreferencesStore, ALateDeclarationGetsTheFilesValueThroughItsSetter)
{
    start_with(R"({"preferences": {"myfuturepref": 7}})");
    s_handed = -1;
    preferences_define("myfuturepref", "long", "My Future", "text", "General", 0, nullptr,
                       reinterpret_cast<method>(reinterpret_cast<void (*)()>(&record_setter)), 0);
    EXPECT_EQ(s_handed, 7);
    // The setter is the attribute's from now on.
    object_attr_setlong(app, gensym("myfuturepref"), 9);
    EXPECT_EQ(s_handed, 9);
    EXPECT_EQ(object_attr_attr_getsym(app, gensym("myfuturepref"), gensym("label")), gensym("My Future"));
    EXPECT_EQ(object_attr_attr_getlong(app, gensym("myfuturepref"), gensym("invisible")), 0);
}

TEST_F(PreferencesStore, WhatTheFileCannotGiveLeavesTheDefaults)
{
    struct Case {
        const char* what;
        const char* text;  // null: no file
    };
    const Case cases[] = {
        {"no file", nullptr},
        {"not JSON", "overdrive 1"},
        {"no preferences object", R"({"other": {"overdrive": 1}})"},
        {"empty preferences object", R"({"preferences": {}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_loads = 0;
        start_with(c.text);
        preferences_addclient(&count_events);
        EXPECT_EQ(object_attr_getlong(app, gensym("overdrive")), 0);
        EXPECT_EQ(object_attr_getlong(app, gensym("wiggletime")), 350);
        // Clients added now hear the next load; the start-up's load told none of them.
        preferences_startup();
        EXPECT_EQ(s_loads, 1);
        EXPECT_EQ(object_attr_getlong(app, gensym("wiggletime")), 350);
        // The next save writes every saved attribute.
        preferences_savenow();
        EXPECT_TRUE(written_has("wiggletime", "350")) << written();
        stop();
    }
}

TEST_F(PreferencesStore, ChangesOfSavedAttributesWriteTheFileOncePerBurst)
{
    start_with(nullptr);
    preferences_addclient(&count_events);
    s_saves = 0;
    // Three changes in one handler: one write.
    object_attr_setlong(app, gensym("overdrive"), 1);
    object_attr_setlong(app, gensym("wiggletime"), 200);
    object_attr_setlong(app, gensym("export_dpi"), 144);
    EXPECT_EQ(s_saves, 0);
    pump();
    EXPECT_EQ(s_saves, 1);
    EXPECT_TRUE(written_has("wiggletime", "200")) << written();
    // Attributes that are not saved never write the file.
    preferences_define("notsaved", "long", "Not Saved", "text", "General", 0, nullptr, nullptr,
                       PREFERENCES_FLAG_DONTSAVE);
    EXPECT_EQ(object_attr_attr_get(app, gensym("notsaved"), gensym("save")), nullptr);
    object_attr_setlong(app, gensym("notsaved"), 3);
    object_attr_setlong(app, gensym("eventinterval"), 4);
    pump();
    EXPECT_EQ(s_saves, 1);
    EXPECT_EQ(written().find("notsaved"), std::string::npos);
    // A saved one declared later does.
    preferences_define("latersaved", "long", "Later", "text", "General", 0, nullptr, nullptr, 0);
    object_attr_setlong(app, gensym("latersaved"), 3);
    pump();
    EXPECT_EQ(s_saves, 2);
    EXPECT_TRUE(written_has("latersaved", "3")) << written();
}

TEST_F(PreferencesStore, AChangeOnAnotherThreadIsWrittenOnTheMainThread)
{
    start_with(nullptr);
    preferences_addclient(&count_events);
    s_saves = 0;
    std::thread([this] { object_attr_setlong(app, gensym("wiggletime"), 77); }).join();
    EXPECT_EQ(s_saves, 0);
    pump();
    EXPECT_EQ(s_saves, 1);
    EXPECT_TRUE(written_has("wiggletime", "77")) << written();
}

char s_option = 0;
long s_notified = -1;

void option_notifier(void*, long value)
{
    s_notified = value;
}

TEST_F(PreferencesStore, OptionsLiveInTheirOwnVariable)
{
    start_with(nullptr);
    s_option = 0;
    s_notified = -1;
    preferences_defineoption("testoption", "Test Option", "General", &s_option,
                             reinterpret_cast<method>(reinterpret_cast<void (*)()>(&option_notifier)), 0);
    EXPECT_EQ(object_attr_attr_getsym(app, gensym("testoption"), gensym("style")), gensym("onoff"));
    object_attr_setlong(app, gensym("testoption"), 257);  // a byte is kept
    EXPECT_EQ(s_option, 1);
    EXPECT_EQ(s_notified, 1);
    s_option = 0;
    EXPECT_EQ(object_attr_getlong(app, gensym("testoption")), 0);
}

// An option declared after the file was read takes the file's value and keeps it in its variable.
TEST_F(PreferencesStore, ALateOptionGetsTheFilesValueAndLivesInItsVariable)
{
    static int runs = 0;  // the application's class keeps its attributes between runs
    const std::string name = "lateoption" + std::to_string(runs++);
    start_with(("{\"preferences\": {\"" + name + "\": 1}}").c_str());
    s_option = 0;
    preferences_defineoption(name.c_str(), "Late Option", "General", &s_option, nullptr, 0);
    EXPECT_EQ(s_option, 1);
    object_attr_setlong(app, gensym(name.c_str()), 0);
    EXPECT_EQ(s_option, 0);
    s_option = 1;
    EXPECT_EQ(object_attr_getlong(app, gensym(name.c_str())), 1);
}

TEST_F(PreferencesStore, TheEditingProgramWritesAtQuit)
{
    start_with(nullptr);
    object_attr_setlong(app, gensym("wiggletime"), 123);
    stop();  // the change was never written by the watcher: only the quit writes it
    EXPECT_TRUE(written_has("wiggletime", "123")) << written();
}

TEST_F(PreferencesStore, TheFileSetsNoStateThatTheUserMayNotSet)
{
    start_with(R"({"preferences": {"quitting": 1, "activewindow": {"a": 1}, "activenonfloatingwindow": 77,
        "fontpanelfontname": "Hostile", "overdrive": 1}})");
    EXPECT_EQ(object_attr_getlong(app, gensym("quitting")), 0);
    EXPECT_EQ(object_attr_getobj(app, gensym("activewindow")), nullptr);
    EXPECT_EQ(object_attr_getobj(app, gensym("activenonfloatingwindow")), nullptr);
    EXPECT_NE(object_attr_getsym(app, gensym("fontpanelfontname")), gensym("Hostile"));
    EXPECT_EQ(object_attr_getlong(app, gensym("overdrive")), 1);
}

TEST_F(PreferencesStore, DictionaryValuesStayValidAfterTheFileIsReleased)
{
    start_with(R"({"preferences": {"mydictpref": {"inner": [1, {"deeper": 2}]}}})");
    // The application object's, after the file is read again.
    std::ofstream(file(), std::ios::binary) << R"({"preferences": {"overdrive": 1}})";
    preferences_startup();
    preferences_savenow();
    EXPECT_TRUE(written_has("mydictpref", "{")) << written();
    EXPECT_NE(written().find("deeper"), std::string::npos) << written();
    // Another object's, restored without taking the dictionary.
    static kivclass* const holder = [] {
        kivclass* c = class_new("prefsholder", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    auto* x = static_cast<object*>(object_alloc(holder));
    short folder = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
    std::ofstream(file(), std::ios::binary) << R"({"skin": {"look": {"deeper": 3}}})";
    ASSERT_EQ(preferences_restore(x, PREFERENCES_FILENAME, "skin", folder, nullptr, nullptr), 0);
    t_handle h = nullptr;
    ASSERT_EQ(preferences_savetohandle(x, "skin", &h, 0), 0);
    EXPECT_NE(std::string(*h, sysmem_handlesize(h)).find("deeper"), std::string::npos);
    sysmem_freehandle(h);
    object_free(x);
}

TEST_F(PreferencesStore, TheProgramsReadersTakeTheFilesValuesElseTheBuiltInOnes)
{
    struct Case {
        const char* what;
        const char* text;  // null: no file
        t_atom_long layoutbubbles, wiggletime, arrowkeys, autofixwidth;
        char recoverydisabled;
    };
    const Case cases[] = {
        {"no file: the built-in values", nullptr, 0, 350, 0, 1, 0},
        {"the file's values", R"({"preferences": {"layoutbubbles": 1, "wiggletime": 90, "autofixwidth": 0,
            "arrowkeysscrollpatcher": 1, "crashrecovery": "Never"}})", 1, 90, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_with(c.text);
        auto& n = kiv::patcherview::neighbours();
        ASSERT_NE(n.preference_long, nullptr);
        EXPECT_EQ(n.preference_long("layoutbubbles"), c.layoutbubbles);
        EXPECT_EQ(n.preference_long("wiggletime"), c.wiggletime);
        EXPECT_EQ(n.preference_long("arrowkeysscrollpatcher"), c.arrowkeys);
        EXPECT_EQ(n.preference_long("nosuchpreference"), 0);
        EXPECT_EQ(textfield_get_autofixwidth_preference(), c.autofixwidth);
        EXPECT_EQ(undolog_recoverydisabled(), c.recoverydisabled);
        stop();
    }
}

}  // namespace

namespace {

// The plug-in edition's flag, once added, stays for the process: a process of its own.
class PreferencesPluginEdition : public PreferencesStore {};

TEST_F(PreferencesPluginEdition, WritesChangesButNotAtQuit)
{
    start_with(nullptr);
    ASSERT_EQ(kiv_core_init(8), 0);
    object_attr_setlong(app, gensym("wiggletime"), 222);
    pump();
    EXPECT_TRUE(written_has("wiggletime", "222")) << written();
    fs::remove(file());
    stop();
    EXPECT_FALSE(fs::exists(file()));
    // A change whose write is still queued at quit is not lost.
    start_with(nullptr);
    object_attr_setlong(app, gensym("wiggletime"), 333);
    stop();
    EXPECT_TRUE(written_has("wiggletime", "333")) << written();
}

}  // namespace
