// The application's own preferences on "kiv", the Preferences window's hooks, the simple
// preferences file and the zip archive class, in the editing program started in this process.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appobject/app_object.h"
#include "kiv/atom.h"
#include "kiv/text.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jwind_window.h"
#include "kiv/objectnew.h"
#include "kiv/outlet.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/stdfolders.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "prefs/preferences.h"
#include "program_layers_support.h"
#include "prefs/simpleprefs.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

symbol* S(const char* s)
{
    return gensym(s);
}

class AppPreferences : public kiv::test::ProgramLayersTest {
protected:
    void SetUp() override
    {
        ProgramLayersTest::SetUp();
        app = kiv::app::app_object();
        ASSERT_NE(app, nullptr);
        short folder = 0;
        char name[MAX_PATH_CHARS] = "";
        ASSERT_EQ(preferences_path(nullptr, 1, &folder), 0);
        path_toabsolutesystempath(folder, "", name);
        settings = name;
    }
    void TearDown() override
    {
        ProgramLayersTest::TearDown();
        std::error_code ignored;
        fs::remove(settings / SIMPLEPREFS_FILENAME, ignored);
        fs::remove(settings / PREFERENCES_FILENAME, ignored);
    }

    static void pump()
    {
        for (int i = 0; i < 3; ++i)
            sched_dequeue();
    }

    symbol* attrattr(const char* name, const char* attrattr)
    {
        return object_attr_attr_getsym(app, S(name), S(attrattr));
    }
    t_atom_long attrattr_long(const char* name, const char* attrattr)
    {
        return object_attr_attr_getlong(app, S(name), S(attrattr));
    }

    object* app = nullptr;
    fs::path settings;
};

struct Row {
    const char* key;
    const char* label;
    const char* category;
    const char* style;
    bool hidden;
    bool saved;
};

TEST_F(AppPreferences, EveryOptionAndValuedPreferenceIsDeclaredForTheWindow)
{
    const Row rows[] = {
        {"overdrive", "Overdrive", "Scheduler", "onoff", false, true},
        {"autofixwidth", "Auto Fix Width", "Patching", "onoff", true, true},
        {"segpatchcords", "Segmented Patch Cords", "Patching", "onoff", false, true},
        {"assistance", "Assistance Bubbles", "Patching", "onoff", false, true},
        {"layoutbubbles", "Layout Bubbles", "Patching", "onoff", false, true},
        {"autoconnectusesmouseposition", "Mouse position determines inlet/outlet autoconnection", "Patching",
         "onoff", false, true},
        {"patchingmechanics", "Enable Patching Mechanics", "Patching", "onoff", false, true},
        {"kivatstartup", "Kiv Console at Startup", "Windows", "onoff", true, true},
        {"filebrowseratstartup", "File Browser at Startup", "Browser", "onoff", true, true},
        {"helpinlockedpatchers", "Help In Locked Patchers", "Assistance", "onoff", true, true},
        {"loadbangonpaste", "Edit Operations Trigger Loadbang", "Patching", "onoff", false, true},
        {"autoboxedit_patching", "Typing Edits Selected Box", "Patching", "onoff", false, true},
        {"selecttextonclick_patching", "Edit Box Text on Click", "Patching", "onoff", false, true},
        {"probeenable", "Probing", "Debugging", "onoff", true, true},
        {"eventprobing", "Event Probing", "Debugging", "onoff", true, true},
        {"disableschedstop", "Disable Scheduler Stopping", "Debugging", "onoff", true, true},
        {"startuptour", "Show Tour on Startup", "Interface", "onoff", true, true},
        {"autocompletionspace", "Space Bar Accepts Autocompletion", "Interface", "onoff", false, true},
        {"imprint_setdefaults", "Import Patches Using Default Values", "Files and Folders", "onoff", true, true},
        {"checkforupdates", "Check for updates automatically", "Interface", "onoff", false, true},
        {"restorewindows", "Restore Windows on Launch", "Interface", "onoff", false, true},
        {"useexternaleditor", "Always use External Text Editor", "Interface", "onoff", false, true},
        {"showpatcherstyle", "Show Patcher Style", "Patching", "onoff", true, true},
        {"prioritizepatchlines", "Prioritize Patch Cords", "Patching", "onoff", false, true},
        {"savesingletons", "Add Patchers to Search Path on Save", "Files and Folders", "onoff", false, true},
        {"constrainduplicates", "Keep Duplicated Objects in View", "Patching", "onoff", false, true},
        {"savedependencies", "Save Dependency Paths", "Files and Folders", "onoff", false, true},
        {"uvq_debug_log_enabled", "Enable Ulvex Logging", "Ulvex", "onoff", false, true},
        {"wusk_server_autostart", "Start Wusk Server on Launch", "Wusk", "onoff", true, true},
        {"export_dpi", "Export Image Resolution (DPI)", "Interface", "enum", false, true},
        {"refreshrate", "Refresh Rate (fps)", "Scheduler", "", false, true},
        {"setinterval", "Scheduler Interval (ms)", "Scheduler", "", false, true},
        {"seteventinterval", "Event Interval (ms)", "Scheduler", "", false, true},
        {"setslop", "Scheduler Slop (ms)", "Scheduler", "", false, true},
        {"setpollthrottle", "Poll Throttle", "Scheduler", "", false, true},
        {"setqueuethrottle", "Queue Throttle", "Scheduler", "", false, true},
        {"setsysqelemthrottle", "Redraw Queue Throttle", "Scheduler", "", false, true},
        {"setmixergbitmode", "Enable Mixer Crossfade (Adds Latency)", "Mixer", "enumindex", false, true},
        {"setmixerlatency", "Mixer Crossfade Latency", "Mixer", "", false, true},
        {"setmixerramptime", "Mixer Crossfade Ramp Time", "Mixer", "", false, true},
        {"setmixerparallel", "Enable Mixer Parallel Processing", "Mixer", "onoff", false, true},
        {"defaultprojectsfolder", "Default Folder for Projects", "Files and Folders", "filefolder", false, true},
        {"defaultk4adevicesfolder", "Default Folder for Kiv for Arvo Device Projects", "Files and Folders",
         "filefolder", false, true},
        {"setscrollbarmode", "Show Scroll Bars", "Interface", "enumindex", false, true},
        {"setarrowkeysscrollpatcher", "Arrow Keys Scroll Patcher", "Interface", "onoff", false, true},
        {"setnativefontpanel", "Native Font Panel", "Interface", "onoff", false, true},
        {"kivurlproxyname", "URL Proxy", "Files and Folders", "", false, true},
        {"crashrecovery", "Recover Edits After Crash", "Interface", "enum", false, true},
        {"externaleditor", "External Text Editor", "Interface", "application", false, true},
        {"videoengine", "Video Engine", "Vexlin", "enum", false, true},
        {"defaultcachesize", "Default Cache Size", "Vexlin", "", false, true},
        {"glengine", "OpenGL Engine", "Vexlin", "", true, true},
        {"gfxengine", "Graphics Engine", "Vexlin", "enum", false, true},
        {"defaultglcontext", "Default GL Context", "Vexlin", "", false, true},
        {"wiggletime", "Patch Cord Wiggle Time (ms)", "Patching", "", false, true},
        {"default_template", "Default Patcher Template", "Files and Folders", "enum", false, true},
        {"wheelzoomfactor", "Mouse Wheel Zoom Sensitivity", "Patching", "", false, true},
        {"vstscanmode", "Audio Plug-In Scanning", "Audio", "enumindex", false, true},
        {"vstscan", "Full Scan", "Audio", "scanbutton", false, false},
        {"uvq_debug_log_name", "Debug Log Filename", "Ulvex", "text", false, true},
        {"uvq_debug_log_folder", "Debug Log Folder", "Ulvex", "filefolder", false, true},
        {"jwebremotedebuggingport", "Remote Debugging Port", "jweb", "", false, true},
        {"wusk_log_file", "Wusk Log Filename", "Wusk", "text", true, true},
        {"wusk_log_folder", "Wusk Log Folder", "Wusk", "filefolder", true, true},
        {"wusk_log_level", "Wusk Log Level", "Wusk", "enumindex", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        ASSERT_NE(object_attr_get(app, S(r.key)), nullptr);
        EXPECT_EQ(attrattr(r.key, "label"), S(r.label));
        EXPECT_EQ(attrattr(r.key, "category"), S(r.category));
        if (*r.style)
            EXPECT_EQ(attrattr(r.key, "style"), S(r.style));
        EXPECT_EQ(attrattr_long(r.key, "invisible"), r.hidden ? 1 : 0);
        EXPECT_EQ(attrattr_long(r.key, "save"), r.saved ? 1 : 0);
    }
    EXPECT_EQ(attrattr_long("wusk_log_level", "order"), 4);
    EXPECT_EQ(attrattr_long("setscrollbarmode", "basic"), 1);
    // The choices offered; the application object adds engines to the first two.
    const std::pair<const char*, const char*> choices[] = {
        {"gfxengine", "gl2"},
        {"videoengine", "qt lorvane avf"},
        {"export_dpi", "72 96 150 300"},
        {"crashrecovery", "Ask Always Never"},
        {"setscrollbarmode", "Dynamically Always \"System Default\""},
        {"setmixergbitmode", "Off On Auto"},
        {"vstscanmode", "Minimal/Fast Complete/Slow"},
        {"wusk_log_level", "Debug Info Warn Error"},
    };
    for (const auto& [key, expected] : choices) {
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(object_attr_attr_getvalueof(app, S(key), S("enumvals"), &ac, &av), 0) << key;
        long size = 0;
        char* text = nullptr;
        atom_gettext(ac, av, &size, &text, 0);
        EXPECT_STREQ(text, expected) << key;
        sysmem_freeptr(text);
        sysmem_freeptr(av);
    }
}

// A client of "kiv" that keeps the names of the attributes changed, in order.
struct Listener {
    object ob;
};
std::vector<std::string> g_changed;

t_kiv_err listener_notify(Listener*, symbol*, symbol* msg, void*, void* data)
{
    if (msg == S("attr_modified") && data)
        if (auto* name = static_cast<symbol*>(object_method(data, S("getname"))))
            g_changed.emplace_back(name->name);
    return 0;
}

kivclass* listener_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("test_prefs_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&listener_notify)), "notify",
                        atomtype_cant, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(AppPreferences, TheDefaultsAreSetInTheirOrder)
{
    object_attr_setlong(app, S("wiggletime"), 10);
    object_attr_setsym(app, S("gfxengine"), S("gl2"));
    auto* listener = static_cast<object*>(object_alloc(listener_class()));
    object_attach_byptr_register(listener, app, S("nobox"));
    g_changed.clear();
    preferences_defaults();
    object_detach_byptr(listener, app);
    freeobject(listener);
    // "fallback_fontname" is an obsolete key no attribute stands for.
    const std::vector<std::string> expected{"default_fontname", "default_fontsize", "system_fontname",
                                            "export_dpi",       "twobytesourcemode", "wiggletime",
                                            "wheelzoomfactor",  "autocompletionspace", "vstscanmode",
                                            "videoengine",      "gfxengine",        "defaultglcontext"};
    EXPECT_EQ(g_changed, expected);
    EXPECT_EQ(object_attr_getlong(app, S("wiggletime")), 350);
    EXPECT_EQ(object_attr_getsym(app, S("gfxengine")), S("glcore"));
    EXPECT_EQ(object_attr_getsym(app, S("default_fontname")), S("Arial"));
    EXPECT_EQ(object_attr_getsym(app, S("system_fontname")), S("Lato Regular"));
}

int g_scans = 0;
void count_scan(long, atom*)
{
    ++g_scans;
}

TEST_F(AppPreferences, AccessorsDoMoreThanStore)
{
    const fs::path folder = settings / "logfolder";
    fs::create_directories(folder);
    std::ofstream(settings / "logfile.txt") << "x";
    struct Case {
        const char* what;
        const char* key;
        const char* value;  // null: set with no value
        const char* reads;  // the symbol read back, or a number as text
    };
    const std::string folder_name = folder.string();
    const std::string file_name = (settings / "logfile.txt").string();
    const Case cases[] = {
        {"an editor given as a path reads back its base name", "externaleditor", "/opt/editors/Scribe.app", "Scribe"},
        {"an editor without a folder is kept whole", "externaleditor", "vim.sh", "vim.sh"},
        {"a dot in a folder name is no suffix", "externaleditor", "/opt/my.tools/scribe", "scribe"},
        {"a log folder that is a file reads empty", "uvq_debug_log_folder", file_name.c_str(), ""},
        {"a log folder that is a folder is kept", "uvq_debug_log_folder", folder_name.c_str(), folder_name.c_str()},
        {"a Wusk log folder that is a file reads empty", "wusk_log_folder", file_name.c_str(), ""},
        {"a log name set with no value reads empty", "uvq_debug_log_name", nullptr, ""},
        {"the Wusk log level set with no value reads 1", "wusk_log_level", nullptr, "1"},
        {"a template of none reads empty", "default_template", "<none>", ""},
        {"crash recovery keeps its word", "crashrecovery", "Never", "Never"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!std::strcmp(c.key, "wusk_log_level"))
            object_attr_setlong(app, S(c.key), 3);
        atom a;
        atom_setsym(&a, S(c.value ? c.value : "x"));
        object_attr_setvalueof(app, S(c.key), c.value ? 1 : 0, &a);
        if (!std::strcmp(c.key, "wusk_log_level"))
            EXPECT_EQ(object_attr_getlong(app, S(c.key)), std::atol(c.reads));
        else
            EXPECT_EQ(object_attr_getsym(app, S(c.key)), S(c.reads));
    }
    // The OpenGL engine stands for the graphics engine and cannot be set.
    for (const auto& [engine, reads] : {std::pair{"glcore", "gl3"}, std::pair{"gl2", "gl2"}}) {
        object_attr_setsym(app, S("gfxengine"), S(engine));
        object_attr_setsym(app, S("glengine"), S("other"));
        EXPECT_EQ(object_attr_getsym(app, S("glengine")), S(reads)) << engine;
    }
    // A second press of Full Scan starts no second scan while the status is set.
    g_scans = 0;
    S("##setplugpath_fullscan##")->binding = reinterpret_cast<void*>(&count_scan);
    object_attr_setsym(app, S("vstscan"), S("start"));
    object_attr_setsym(app, S("vstscan"), S("start"));
    S("##setplugpath_fullscan##")->binding = nullptr;
    EXPECT_EQ(g_scans, 1);
    EXPECT_EQ(object_attr_getsym(app, S("vstscan")), S("start"));
    object_attr_setsym(app, S("vstscan"), S(""));
    object_attr_setsym(app, S("vstscan"), S("inscan"));
    EXPECT_EQ(object_attr_getsym(app, S("vstscan")), S("scanning..."));
    // Two options are switches of the kernel's own.
    for (const auto& [key, variable] : {std::pair{"overdrive", &g_kiv_preempt}, std::pair{"eventprobing", &g_outlet_cache}}) {
        object_attr_setlong(app, S(key), 1);
        EXPECT_EQ(*variable, 1) << key;
        object_attr_setlong(app, S(key), 0);
        EXPECT_EQ(*variable, 0) << key;
    }
    // Preferences standing for other attributes of "kiv".
    object_attr_setlong(app, S("seteventinterval"), 7);
    EXPECT_EQ(object_attr_getlong(app, S("eventinterval")), 7);
    EXPECT_EQ(object_attr_getlong(app, S("seteventinterval")), 7);
}

TEST_F(AppPreferences, AProxyAddressIsKeptWithoutItsCredentials)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@proxy.example:8080", "http://proxy.example:8080"},
        {"proxy.example:3128", "proxy.example:3128"},
        {"http://proxy.example/a@b", "http://proxy.example/a@b"},
    };
    for (const auto& [given, kept] : cases) {
        object_attr_setsym(app, S("kivurlproxyname"), S(given));
        EXPECT_EQ(object_attr_getsym(app, S("kivurlproxy")), S(kept)) << given;
    }
    preferences_savenow();
    std::ifstream in(settings / PREFERENCES_FILENAME);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST_F(AppPreferences, ThePreferencesWindowHooksAnswer)
{
    double r[4] = {0, 0, 0, 0};
    object_method(app, S("inspector_rect"), &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[2], 640);
    EXPECT_EQ(r[3], 360);
    const std::pair<const char*, const char*> answers[] = {
        {"inspector_title", "Preferences"},
        {"inspector_toolbarid", "preferenceswindow_group"},
        {"inspector_getcommontabname", "Patching"},
        {"inspector_clueclass", "kiv"},
    };
    for (const auto& [message, expected] : answers) {
        symbol* got = nullptr;
        object_method(app, S(message), &got);
        EXPECT_EQ(got, S(expected)) << message;
    }
    symbol* fonts[3] = {};
    object_method(app, S("inspector_fontattr"), &fonts[0], &fonts[1], &fonts[2]);
    EXPECT_EQ(fonts[1], S("default_fontsize"));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(app, S("command_enable"), S("showprefsfolder"))), 1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(app, S("command_enable"), S("savecolors"))), 0);
    // Showing the Settings folder hands it to the system's opener as one argument.
    std::vector<std::vector<std::string>> launched;
    kiv::toolkit::set_workspace_launcher([&](const std::vector<std::string>& words) { launched.push_back(words); });
    object_method(app, S("showprefsfolder"));
    kiv::toolkit::set_workspace_launcher({});
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_EQ(launched[0].size(), 2u);
    EXPECT_EQ(launched[0][0], "xdg-open");
    EXPECT_TRUE(fs::equivalent(launched[0][1], settings)) << launched[0][1];
}

TEST(AppPreferenceFonts, SystemFontStyles)
{
    const struct {
        long bold, italic;
        const char* name;
    } cases[] = {{1, 1, "Lato Heavy Italic"}, {0, 1, "Lato Italic"}, {1, 0, "Lato Heavy"}, {0, 0, "Lato Regular"}};
    for (const auto& c : cases)
        EXPECT_EQ(preferences_getsystemfontname_style(c.bold, c.italic), S(c.name)) << c.name;
    EXPECT_EQ(preferences_getdefaultfontname(), S("Arial"));
    EXPECT_EQ(preferences_getdefaultfontsize(), 12.);
}

TEST_F(AppPreferences, SimplePreferencesAreWrittenOncePerBurstOfStores)
{
    const fs::path file = settings / SIMPLEPREFS_FILENAME;
    t_dictionary* d = simpleprefs_dictionary();
    ASSERT_NE(d, nullptr);
    fs::remove(file);
    dictionary_appendlong(d, S("one"), 1);
    dictionary_appendlong(d, S("two"), 2);
    EXPECT_FALSE(fs::exists(file));  // written by the main thread's queue
    pump();
    ASSERT_TRUE(fs::exists(file));
    fs::remove(file);
    pump();
    EXPECT_FALSE(fs::exists(file)) << "written again without a store";
    // A removal alone writes nothing; the next store carries it.
    dictionary_deleteentry(d, S("one"));
    pump();
    EXPECT_FALSE(fs::exists(file));
    // The cache size of the video family is kept there; 1 when absent.
    EXPECT_EQ(object_attr_getfloat(app, S("defaultcachesize")), 1.);
    object_attr_setfloat(app, S("defaultcachesize"), 4.5);
    pump();
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("defaultcachesize"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"one\""), std::string::npos) << text;
    EXPECT_EQ(object_attr_getfloat(app, S("defaultcachesize")), 4.5);
    // The same value again (as a start reads it back from the preferences file) writes nothing.
    fs::remove(file);
    object_attr_setfloat(app, S("defaultcachesize"), 4.5);
    pump();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(AppPreferences, AStoreStillQueuedAtQuitIsWrittenAndReadByTheNextStart)
{
    dictionary_appendlong(simpleprefs_dictionary(), S("kept_at_quit"), 3);
    kiv::app::stop_layers();
    kiv::app::CommandLine cl;
    cl.edit = true;
    cl.headless = true;
    ASSERT_EQ(kiv::app::start_layers(cl), 0);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(simpleprefs_dictionary(), S("kept_at_quit"), &v), 0);
    EXPECT_EQ(v, 3);
}

// ---- archives ----

class Archives : public AppPreferences {
protected:
    void SetUp() override
    {
        AppPreferences::SetUp();
        root = settings / "archives";
        fs::create_directories(root / "Proj" / "sub");
        std::ofstream(root / "Proj" / "Proj.kivproj") << "{}";
        std::ofstream(root / "Proj" / "sub" / "a.txt") << "hello";
        fs::create_directories(root / "Proj" / "empty");
        zlib = static_cast<object*>(object_new(S("nobox"), S("kivzlib")));
        ASSERT_NE(zlib, nullptr);
    }
    void TearDown() override
    {
        freeobject(zlib);
        std::error_code ignored;
        fs::remove_all(root, ignored);
        AppPreferences::TearDown();
    }
    t_atom_long call(const char* message, const std::string& a, const std::string& b, const char* c = nullptr)
    {
        return reinterpret_cast<t_atom_long>(object_method(zlib, S(message), a.c_str(), b.c_str(), c));
    }
    std::vector<std::string> list(const std::string& archive)
    {
        std::vector<std::string> names;
        auto* l = static_cast<t_atomarray*>(object_method(zlib, S("getfilelist"), archive.c_str()));
        if (!l)
            return names;
        long ac = 0;
        atom* av = nullptr;
        atomarray_getatoms(l, &ac, &av);
        for (long i = 0; i < ac; ++i)
            names.emplace_back(string_getptr(static_cast<t_string*>(atom_getobj(av + i))));
        freeobject(l);
        std::sort(names.begin(), names.end());
        return names;
    }
    // An archive of entries of those names.
    std::string crafted(std::initializer_list<std::string> entries)
    {
        const std::string name = (root / "crafted.zip").string();
        juce::ZipFile::Builder b;
        for (const std::string& entry : entries)
            b.addEntry(new juce::MemoryInputStream("evil", 4, true), 0, juce::String(entry),
                       juce::Time::getCurrentTime());
        fs::remove(name);
        juce::FileOutputStream out{juce::File(name)};
        b.writeToStream(out, nullptr);
        return name;
    }
    fs::path root;
    object* zlib = nullptr;
};

TEST_F(Archives, WrittenArchivesReadBack)
{
    const std::vector<std::string> expected{"Proj/", "Proj/Proj.kivproj", "Proj/empty/", "Proj/sub/",
                                            "Proj/sub/a.txt"};
    ASSERT_EQ(call("kivzip", (root / "Proj").string(), (root / "p.kivzip").string()), 0);
    EXPECT_EQ(list((root / "p.kivzip").string()), expected);
    ASSERT_EQ(call("zipext", (root / "Proj").string(), (root / "pack").string(), "kivpack"), 0);
    EXPECT_EQ(list((root / "pack.kivpack").string()), expected);
    char* data = nullptr;
    t_atom_long size = 0;
    ASSERT_EQ(reinterpret_cast<t_atom_long>(object_method(zlib, S("getfiledata"), (root / "p.kivzip").c_str(),
                                                          "Proj/sub/a.txt", &data, &size)),
              0);
    EXPECT_EQ(std::string(data, static_cast<size_t>(size)), "hello");
    sysmem_freeptr(data);
    EXPECT_NE(reinterpret_cast<t_atom_long>(object_method(zlib, S("getfiledata"), (root / "p.kivzip").c_str(),
                                                          "Proj/none", &data, &size)),
              0);
    // A project archive unpacks with its project file and the folder holding it.
    char project[2048] = {};
    short folder = 0;
    ASSERT_EQ(reinterpret_cast<t_atom_long>(object_method(zlib, S("unkivzip"), (root / "p.kivzip").c_str(),
                                                          (root / "out").c_str(), project, &folder)),
              0);
    EXPECT_STREQ(project, "Proj.kivproj");
    char where[MAX_PATH_CHARS] = {};
    path_toabsolutesystempath(folder, "", where);
    EXPECT_TRUE(fs::equivalent(where, root / "out" / "Proj")) << where;
    EXPECT_TRUE(fs::is_directory(root / "out" / "Proj" / "empty"));
    EXPECT_TRUE(list((root / "none.zip").string()).empty());
}

TEST_F(Archives, UnzipRefusesEntriesLeavingTheDestination)
{
    const std::string absolute = (root / "abs_evil.txt").string();
    // A name starting with "~" is one the toolkit reads as a home folder.
    for (const std::string& entry :
         {std::string("../evil.txt"), std::string("a/../../evil.txt"), absolute, std::string("~/evil.txt")}) {
        SCOPED_TRACE(entry);
        // A refused entry after a plain one: nothing is written at all.
        const std::string archive = crafted({"first.txt", entry});
        EXPECT_NE(call("unzip", archive, (root / "dest").string()), 0);
        EXPECT_FALSE(fs::exists(root / "evil.txt"));
        EXPECT_FALSE(fs::exists(root / "dest" / "evil.txt"));
        EXPECT_FALSE(fs::exists(absolute));
        EXPECT_FALSE(fs::exists(root / "dest" / "first.txt"));
    }
    // An entry that is a link.
    EXPECT_NE(call("unzip", std::string(KIV_ARCHIVES_DIR) + "/link.zip", (root / "dest").string()), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "dest" / "link")));
    // A plain entry goes in.
    EXPECT_EQ(call("unzip", crafted({"ok/fine.txt"}), (root / "dest").string()), 0);
    EXPECT_TRUE(fs::exists(root / "dest" / "ok" / "fine.txt"));
}

// The destination already holds a link "a" to a folder outside it: nothing goes through it, and
// the file of the same name out there is neither removed nor replaced.
TEST_F(Archives, UnzipWritesNothingThroughALinkInTheDestination)
{
    const fs::path outside = root / "outside";
    const fs::path dest = root / "dest";
    fs::create_directories(outside);
    fs::create_directories(dest);
    fs::create_directory_symlink(outside, dest / "a");
    for (const char* entry : {"a/victim.txt", "a/newdir/", "a/b/c.txt"}) {
        SCOPED_TRACE(entry);
        std::ofstream(outside / "victim.txt") << "precious";
        EXPECT_NE(call("unzip", crafted({"first.txt", entry}), dest.string()), 0);
        std::ifstream in(outside / "victim.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(dest / "first.txt"));
    }
}

// A project archive whose top-level entry is already in the destination (a project of that name,
// or a file) unpacks nothing there: the user's files stay as they were.
TEST_F(Archives, AProjectArchiveNeverUnpacksOverWhatTheDestinationHolds)
{
    const fs::path dest = root / "projects";
    ASSERT_EQ(call("kivzip", (root / "Proj").string(), (root / "p.kivzip").string()), 0);
    struct Case {
        const char* present;  // made in the destination first
        bool folder;
    } cases[] = {{"Proj", true}, {"Proj", false}, {"PROJ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present);
        fs::remove_all(dest);
        fs::create_directories(dest);
        const fs::path mine = c.folder ? dest / c.present / "Proj.kivproj" : dest / c.present;
        fs::create_directories(mine.parent_path());
        std::ofstream(mine) << "mine";
        char project[2048] = "x";
        short folder = 1;
        const auto answer = reinterpret_cast<t_atom_long>(
            object_method(zlib, S("unkivzip"), (root / "p.kivzip").c_str(), dest.c_str(), project, &folder));
        std::ifstream in(mine);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
        if (std::strcmp(c.present, "Proj") == 0) {
            EXPECT_NE(answer, 0);
            EXPECT_STREQ(project, "");
            EXPECT_FALSE(fs::exists(dest / "Proj" / "sub"));
        } else {
            // Another name (here differing in case only) is no obstacle.
            EXPECT_EQ(answer, 0);
            EXPECT_TRUE(fs::exists(dest / "Proj" / "sub" / "a.txt"));
        }
    }
}

// Archives made by hand: a name that is not UTF-8, an entry 300 folders deep, an entry claiming
// a far larger size than it holds.
TEST_F(Archives, OddArchivesAreReadOrRefusedCleanly)
{
    const std::string dir = KIV_ARCHIVES_DIR;
    const std::vector<std::string> odd = list(dir + "/notutf8.zip");
    ASSERT_EQ(odd.size(), 1u);
    struct Case {
        const char* archive;
        std::string entry;
        t_atom_long read;  // getfiledata's answer
        t_atom_long size;
        bool unzips;
    };
    const Case cases[] = {
        {"notutf8.zip", odd[0], 0, 3, false},
        {"deep.zip", "", 1, 0, false},
        {"claims.zip", "big.bin", 0, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = dir + "/" + c.archive;
        char* data = nullptr;
        t_atom_long size = -1;
        EXPECT_EQ(reinterpret_cast<t_atom_long>(
                      object_method(zlib, S("getfiledata"), archive.c_str(), c.entry.c_str(), &data, &size)),
                  c.read);
        EXPECT_EQ(size, c.size);
        if (data)
            sysmem_freeptr(data);
        const fs::path dest = root / "odd";
        EXPECT_EQ(call("unzip", archive, dest.string()) == 0, c.unzips);
        if (!c.unzips)
            EXPECT_TRUE(!fs::exists(dest) || fs::is_empty(dest));
        fs::remove_all(dest);
    }
}

}  // namespace
