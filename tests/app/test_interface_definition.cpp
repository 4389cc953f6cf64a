// The interface definition file read into commands, menus, controls, groups and toolbars; menus
// filled from a folder and watched; toolbar items and their clicks. Over a recording platform
// menu layer, with the kernel's log read for what is posted.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_menus_support.h"
#include "app/program_support.h"
#include "files/path_roots.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "menus/jmenu.h"
#include "menus/jmenu_enumerate_path.h"
#include "extras/extras.h"
#include "shell/interface_init.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "toolbar/jtoolbar.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::FakeMenu;
using kiv::test::FakeSysmenu;
using kiv::test::Recorder;
using kiv::test::TempFolder;

class InterfaceDefinition : public kiv::test::MenuModelTest {
protected:
    // Writes the file (its folders made) and answers its folder's path id.
    short write(const std::string& name, const std::string& text)
    {
        fs::create_directories(fs::path(folder_.path() + "/" + name).parent_path());
        std::ofstream(folder_.path() + "/" + name) << text;
        return path_of(folder_.path() + "/" + name);
    }
    static short path_of(const std::string& file)
    {
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        EXPECT_EQ(path_frompathname(file.c_str(), &path, name), 0) << file;
        return path;
    }
    static t_jcommand* plain_command(const char* message, const char* enummsg = "")
    {
        return jcommand_new(gensym(message), gensym(message), gensym("kiv"), gensym("nowhere"), gensym(enummsg),
                            nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                            nullptr);
    }
    static t_jmenuobj* empty_menu(const char* id)
    {
        return jmenu_new(gensym(id), gensym(id), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                         nullptr);
    }
    // One line of the log (read once the logger wrote what came before) holds the text.
    bool logged_once(const std::string& part)
    {
        const auto lines = log_.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(part) != std::string::npos; }) == 1;
    }

    TempFolder folder_;
    kiv::test::LogCapture log_;
};

constexpr const char* kEverySection = R"({"interface": {
    "commands": [{"message": "doit", "label": "Do It"}, {"message": "doit", "label": "Later"},
                 {"message": "plain", "navkey": "xyz"}, 4],
    "menus": [{"id": "tools", "label": "Tools", "navkey": "tq", "commands": ["doit", "-", "plain"]},
              {"id": "holder", "label": "Holder", "commands": ["tools"], "defaultcommand": "plain"},
              {"id": "early", "commands": ["late"]}, {"id": "late", "commands": ["doit"]}],
    "menubar": {"id": "bar", "menus": ["tools", "nosuch"]},
    "controls": [{"id": "slider", "classname": "toolbarmeterslider"},
                 {"id": "full", "classname": "toolbartitle", "label": "Full", "updatemessage": "refresh",
                  "target": "kiv", "enabler": "doit", "extra": "e", "color": "red", "length": 40, "minlength": 20,
                  "initial": 0.5, "min": -1, "raz": 2, "flags": 3},
                 {"id": "noclass"}, {"classname": "toolbartitle"}],
    "commandgroups": [{"id": "group", "commands": ["doit", "plain"]}],
    "toolbars": [{"id": "tb", "commands": ["doit", "holder", "slider", "nosuch"], "flags": 2},
                 {"id": "emptytb", "commands": []}, {"id": "nolist"}],
    "toolbargroups": [{"id": "tg", "toolbar": "tb", "righttoolbar": "tb"}, {"toolbar": "tb"}]}})";

// Every section of a file becomes its records, in the order of the sections.
TEST_F(InterfaceDefinition, FileWithEverySectionBuildsItsRecords)
{
    const short path = write("kivinterface.json", kEverySection);
    ASSERT_EQ(jmenu_interface_fromfile("kivinterface.json", path), 0);
    ASSERT_NE(jmenu_interface_getdictionary(), nullptr);
    EXPECT_TRUE(dictionary_hasentry(jmenu_interface_getdictionary(), gensym("toolbargroups")));

    // The later of two commands of a name wins, and one line names it.
    EXPECT_EQ(jcommand_lookup(gensym("doit"))->label, gensym("Later"));
    EXPECT_TRUE(logged_once("jcommand_new: duplicate command for doit"));
    EXPECT_EQ(jcommand_lookup(gensym("plain"))->navkey, 'x');
    EXPECT_EQ(jcommand_lookup(gensym("plain"))->target, gensym("kiv"));
    const t_jmenuobj* tools = jmenu_lookup(gensym("tools"));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(platform(tools)->texts(), (std::vector<std::string>{"Later", "-", ""}));
    EXPECT_EQ(tools->navkey, 't');
    EXPECT_EQ(platform(jmenu_lookup(gensym("holder")))->entries.at(0).submenu, platform(tools));
    EXPECT_EQ(FakeSysmenu::get().bar, std::vector<FakeMenu*>{platform(tools)});  // "nosuch" skipped
    // A menu named before it is defined is reported and left out.
    EXPECT_TRUE(logged_once("jmenu: late: reference to undefined command or submenu"));
    EXPECT_TRUE(platform(jmenu_lookup(gensym("early")))->entries.empty());

    const t_jcontrol* slider = jcontrol_lookup(gensym("slider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->label, nullptr);
    EXPECT_EQ(slider->updatemessage, gensym("update"));
    EXPECT_EQ(slider->target, gensym("owner"));
    EXPECT_EQ(std::vector<double>({double(slider->length), double(slider->minlength), slider->initial, slider->min,
                                   slider->raz}),
              std::vector<double>({100, 100, 0, 0, 1}));
    const t_jcontrol* full = jcontrol_lookup(gensym("full"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(std::vector<symbol*>({full->label, full->classname, full->updatemessage, full->target, full->enabler,
                                    full->extra, full->color}),
              std::vector<symbol*>({gensym("Full"), gensym("toolbartitle"), gensym("refresh"), gensym("kiv"),
                                    gensym("doit"), gensym("e"), gensym("red")}));
    EXPECT_EQ(std::vector<double>({double(full->length), double(full->minlength), full->initial, full->min, full->raz,
                                   double(full->flags)}),
              std::vector<double>({40, 20, 0.5, -1, 2, 3}));
    EXPECT_EQ(full->enablercommand, nullptr);
    EXPECT_EQ(jcontrol_lookup(gensym("noclass")), nullptr);

    EXPECT_TRUE(jcommandgroup_contains(gensym("group"), gensym("plain")));
    EXPECT_FALSE(jcommandgroup_contains(gensym("group"), gensym("other")));
    EXPECT_FALSE(jcommandgroup_contains(gensym("nosuchgroup"), gensym("plain")));

    const t_jtoolbar* tb = jtoolbar_lookup(gensym("tb"));
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->flags, 2);
    EXPECT_EQ(tb->items.size(), 4u);
    EXPECT_EQ(jtoolbar_lookup(gensym("emptytb")), nullptr);
    EXPECT_EQ(jtoolbar_lookup(gensym("nolist")), nullptr);
    const t_jtoolbargroup* tg = jtoolbargroup_lookup(gensym("tg"));
    ASSERT_NE(tg, nullptr);
    EXPECT_EQ(std::vector<symbol*>(tg->toolbars, tg->toolbars + 4),
              (std::vector<symbol*>{gensym("tb"), nullptr, nullptr, gensym("tb")}));
}

// What a file holds decides whether it is read: its type, a root with "interface", valid JSON.
TEST_F(InterfaceDefinition, FilesThatAreNotDefinitionsBuildNothing)
{
    struct Case {
        const char* name;
        const char* text;  // %s: the definition of one command, named after the case
        t_kiv_err result;  // 1: any error but -1
        bool built;
    };
    const Case cases[] = {
        {"def.txt", R"({"interface": %s})", 0, true},
        {"def.json", "%s", 0, false},  // no "interface": nothing is built or kept
        {"def.png", R"({"interface": %s})", 0, false},
        {"broken.json", R"({"interface": [%s)", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string command = std::string("from_") + c.name;
        char text[256];
        std::snprintf(text, sizeof text, c.text, (R"({"commands": [{"message": ")" + command + R"("}]})").c_str());
        const short path = write(c.name, text);
        const t_kiv_err result = jmenu_interface_fromfile(c.name, path);
        if (c.result == 1)
            EXPECT_NE(result, 0);
        else
            EXPECT_EQ(result, c.result);
        EXPECT_EQ(jcommand_lookup(gensym(command.c_str())) != nullptr, c.built);
        EXPECT_EQ(jmenu_interface_getdictionary() != nullptr, c.built);
        jmenu_interface_forget();
    }
    EXPECT_EQ(jmenu_interface_fromfile("missing.json", path_of(folder_.path())), -1);
}

// Numbers beyond a long's range in a definition give the nearest long.
TEST_F(InterfaceDefinition, NumbersOutOfRangeAreClamped)
{
    t_dictionary* d = dictionary_fromjson(R"({"controls": [{"id": "huge", "classname": "toolbartitle",
        "length": 1e300, "minlength": -1e300, "flags": 2.5}],
        "toolbars": [{"id": "hugetb", "commands": ["huge"], "flags": 1e19}]})");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(jmenu_interface_fromdictionary(d), 0);
    object_free(d);
    const t_jcontrol* huge = jcontrol_lookup(gensym("huge"));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->length, std::numeric_limits<long>::max());
    EXPECT_EQ(huge->minlength, std::numeric_limits<long>::min());
    EXPECT_EQ(huge->flags, 2);
    ASSERT_NE(jtoolbar_lookup(gensym("hugetb")), nullptr);
    EXPECT_EQ(jtoolbar_lookup(gensym("hugetb"))->flags, std::numeric_limits<long>::max());
}

// A list key tries "_runtime", "_runtime_mac", itself, then "_mac" in a runtime; a scalar key
// itself, then "_mac".
TEST_F(InterfaceDefinition, VariantsOfKeys)
{
    // The "_runtime" lists are a runtime's, as the program runs (the flag stays for the process).
    ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME), 0);
    struct Case {
        const char* menu;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {R"("commands": ["a"], "commands_runtime": ["b"], "commands_mac": ["c"])", {"B"}},
        {R"("commands": ["a"], "commands_runtime_mac": ["b"])", {"B"}},
        {R"("commands_mac": ["c"])", {"C"}},
        {R"("commands": ["a"], "commands_mac": ["c"])", {"A"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        const std::string id = "variants" + std::to_string(n++);
        t_dictionary* d = dictionary_fromjson((R"({"commands": [{"message": "a", "label": "A", "label_mac": "X"},
            {"message": "b", "label_mac": "B"}, {"message": "c", "label": "C"}],
            "menus": [{"id": ")" + id + R"(", )" + c.menu + "}]}")
                                                  .c_str());
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(jmenu_interface_fromdictionary(d), 0);
        object_free(d);
        ASSERT_NE(jmenu_lookup(gensym(id.c_str())), nullptr);
        EXPECT_EQ(platform(jmenu_lookup(gensym(id.c_str())))->texts(), c.texts);
    }
}

// Toolbar items resolve a name to a command, else a menu (and its default command), else a
// control; labels, names, states and clicks follow.
TEST_F(InterfaceDefinition, ToolbarItemsResolveLabelAndClick)
{
    Recorder* app = bound_recorder("kiv");
    const short path = write("kivinterface.json", kEverySection);
    ASSERT_EQ(jmenu_interface_fromfile("kivinterface.json", path), 0);
    t_jcontrol* enabled = jcontrol_new(gensym("follower"), nullptr, gensym("toolbartitle"), gensym("update"),
                                       gensym("owner"), 100, 100, gensym("plain"), nullptr, 0, gensym(""), 0, 0, 1);
    atom names[2];
    atom_setsym(names, gensym("follower"));
    atom_setsym(names + 1, gensym("tb"));
    const t_jtoolbar* followers = jtoolbar_new(gensym("followers"), 2, names);
    const t_jtoolbar* tb = jtoolbar_lookup(gensym("tb"));
    ASSERT_NE(tb, nullptr);
    struct Case {
        const char* name;
        t_jcommand* command;
        t_jmenuobj* menu;
        t_jcontrol* control;
        std::string label;
        symbol* getname;
    };
    const Case cases[] = {
        {"doit", jcommand_lookup(gensym("doit")), nullptr, nullptr, "Later", gensym("doit")},
        {"holder", jcommand_lookup(gensym("plain")), jmenu_lookup(gensym("holder")), nullptr, "Holder",
         gensym("plain")},
        {"slider", nullptr, nullptr, jcontrol_lookup(gensym("slider")), "slider", gensym("slider")},
        {"nosuch", nullptr, nullptr, nullptr, "nosuch", gensym("nosuch")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const t_jtoolbaritem* item = tb->items.at(i);
        EXPECT_EQ(item->name, gensym(c.name));
        EXPECT_EQ(item->command, c.command);
        EXPECT_EQ(item->menu, c.menu);
        EXPECT_EQ(item->control, c.control);
        EXPECT_EQ(jtoolbaritem_getlabel(item), c.label);
        EXPECT_EQ(jtoolbaritem_getname(item), c.getname);
    }

    // A control's state follows its enabler command, looked up once.
    app->answer = 0;
    long value = 7, on = 7;
    jtoolbaritem_getstatus(followers->items.at(0), nullptr, &value, &on);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(enabled->enablercommand, jcommand_lookup(gensym("plain")));
    on = 7;
    jtoolbaritem_getstatus(followers->items.at(1), nullptr, &value, &on);
    EXPECT_EQ(on, 7);  // nothing behind it

    // A click on the menu's item without the menu gesture runs its default command; an item
    // standing for nothing says so.
    app->got->clear();
    jtoolbaritem_processclick(tb->items.at(1), nullptr, nullptr, 0, 0, 0);
    ASSERT_EQ(app->got->size(), 0u);  // the recorder does not know "plain": nothing recorded
    jtoolbaritem_processclick(tb->items.at(0), nullptr, nullptr, 0, 0, 0);
    jtoolbaritem_processclick(tb->items.at(3), nullptr, nullptr, 0, 0, 0);
    EXPECT_TRUE(logged_once("click, but no command object!"));
    // The default command a menu's item stands for is the one sent.
    plain_command("show");
    t_jmenuobj* shows = jmenu_new(gensym("shows"), gensym("Shows"), nullptr, nullptr, nullptr, nullptr, nullptr,
                                  gensym("show"), 0, 0, 0, nullptr);
    ASSERT_NE(shows, nullptr);
    atom showsname;
    atom_setsym(&showsname, gensym("shows"));
    const t_jtoolbar* showbar = jtoolbar_new(gensym("showbar"), 1, &showsname);
    app->got->clear();
    jtoolbaritem_processclick(showbar->items.at(0), nullptr, nullptr, 0, 0, 0);
    ASSERT_EQ(app->got->size(), 1u);
    EXPECT_EQ(app->got->at(0).message, "show");
}

// A folder's patchers as items of a command: without suffixes, sub-folders holding patchers as
// submenus, names beginning with "." never; a second run replaces the items unless told not to.
TEST_F(InterfaceDefinition, FolderEnumerationListsPatchersAndSubfolders)
{
    for (const char* name : {"b.kivpat", "a.kivpat", ".hidden.kivpat", "image.png", "sub/c.kivpat",
                             "empty/picture.png", ".dotfolder/d.kivpat"})
        write(name, "{}");
    const short folder = path_of(folder_.path());
    t_jcommand* open = plain_command("openthis");
    t_jmenuobj* menu = empty_menu("examples");
    t_hashtab* table = hashtab_new(0);
    ASSERT_EQ(jmenu_enumerate_path(menu, open, folder, 3, nullptr, 1, table, nullptr), 0);
    EXPECT_EQ(platform(menu)->texts(), (std::vector<std::string>{"a", "b", "sub"}));
    const FakeMenu* sub = platform(menu)->entries.at(2).submenu;
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->texts(), std::vector<std::string>{"c"});

    // The records give each item's file back.
    unsigned int type = 0;
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(jmenu_enumerate_getfile(table, platform(menu)->entries.at(0).id, &type, name, &path, nullptr), 0);
    EXPECT_STREQ(name, "a.kivpat");
    EXPECT_EQ(path, folder);
    ASSERT_EQ(jmenu_enumerate_getfilebyname(table, gensym("c.kivpat"), &type, name, &path, nullptr), 0);
    EXPECT_EQ(path, path_of(folder_.path() + "/sub/c.kivpat"));
    EXPECT_EQ(jmenu_enumerate_getfilebyname(table, gensym("d.kivpat"), &type, name, &path, nullptr), -1);
    EXPECT_NE(jmenu_enumerate_getfile(table, 1, &type, name, &path, nullptr), 0);

    // Again: one copy of each, the old submenu gone; with flag 8 the items are added again.
    ASSERT_EQ(jmenu_enumerate_path(menu, open, folder, 3, nullptr, 1, nullptr, nullptr), 0);
    EXPECT_EQ(platform(menu)->texts(), (std::vector<std::string>{"a", "b", "sub"}));
    EXPECT_EQ(FakeSysmenu::get().live("sub"), 1);
    ASSERT_EQ(jmenu_enumerate_path(menu, open, folder, 3 | 8, nullptr, 1, nullptr, nullptr), 0);
    EXPECT_EQ(platform(menu)->texts(), (std::vector<std::string>{"a", "b", "sub", "a", "b", "sub"}));

    // Without a type list every entry is an item (folders too), suffixes kept, "..." added.
    t_jmenuobj* all = empty_menu("all");
    ASSERT_EQ(jmenu_enumerate_path(all, open, folder, 4, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(platform(all)->texts(),
              (std::vector<std::string>{"a.kivpat...", "b.kivpat...", "empty...", "image.png...", "sub..."}));
    // A filter leaves entries out; a folder that cannot be opened only empties the menu.
    ASSERT_EQ(jmenu_enumerate_path(
                  all, open, folder, 0,
                  [](unsigned int, const char* n, short) -> long { return n[0] != 'b'; }, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(platform(all)->texts(), std::vector<std::string>{"b.kivpat"});
    write("gone/x.kivpat", "{}");
    const short gone = path_of(folder_.path() + "/gone/x.kivpat");
    fs::remove_all(folder_.path() + "/gone");
    jmenu_enumerate_path(all, open, gone, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_TRUE(platform(all)->texts().empty());
    object_free(table);
}

// The Examples menu's filter over a folder: a folder "lib" and files that are neither patchers,
// help files nor device files stay out.
TEST_F(InterfaceDefinition, ExamplesFilterOverAFolder)
{
    for (const char* name : {"demo.kivpat", "notes.txt", "device.aqvd", "lib/inner.kivpat", "x.kivhelp"})
        write(name, "{}");
    t_jmenuobj* menu = empty_menu("examplesmenu");
    ASSERT_EQ(jmenu_enumerate_path_ext(menu, plain_command("openexample"), path_of(folder_.path()), 3,
                                       &examples_filter, &examples_filter, 0, nullptr, nullptr),
              0);
    std::vector<std::string> texts = platform(menu)->texts();
    std::sort(texts.begin(), texts.end());
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0].rfind("demo", 0), 0u);
    EXPECT_EQ(texts[1].rfind("device", 0), 0u);
    EXPECT_EQ(texts[2].rfind("x", 0), 0u);
}

// Links to folders are followed, but not one back to a folder being listed.
TEST_F(InterfaceDefinition, FolderEnumerationStopsAtALinkBackUp)
{
    write("a.kivpat", "{}");
    write("sub/c.kivpat", "{}");
    fs::create_directory_symlink(".", folder_.path() + "/loop");
    fs::create_directory_symlink("..", folder_.path() + "/sub/up");
    fs::create_directory_symlink("sub", folder_.path() + "/other");
    t_jmenuobj* menu = empty_menu("linked");
    ASSERT_EQ(jmenu_enumerate_path(menu, plain_command("openlinked"), path_of(folder_.path()), 3, nullptr, 1,
                                   nullptr, nullptr),
              0);
    EXPECT_EQ(platform(menu)->texts(), (std::vector<std::string>{"a", "other", "sub"}));
    for (size_t i : {1u, 2u}) {
        const FakeMenu* sub = platform(menu)->entries.at(i).submenu;
        ASSERT_NE(sub, nullptr) << i;
        EXPECT_EQ(sub->texts(), std::vector<std::string>{"c"}) << i;
    }
}

// A callback's texts as items, its pointers stored under their ids.
TEST_F(InterfaceDefinition, CallbackEnumerationStoresEachPointer)
{
    static int values[3] = {10, 20, 30};
    t_jcommand* pick = plain_command("pickone");
    t_jmenuobj* menu = empty_menu("picks");
    t_hashtab* table = hashtab_new(0);
    hashtab_flags(table, HASHTAB_FLAG_DATA);
    const auto fn = [](long i, long arg, char* text, void** ptr) -> long {
        if (i >= arg)
            return 0;
        std::snprintf(text, 512, "item %ld", i);
        *ptr = &values[i];
        return 1;
    };
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(jmenu_enumerate_data(menu, pick, nullptr, fn, 3, table), 0);
    EXPECT_EQ(platform(menu)->texts(), (std::vector<std::string>{"item 0", "item 1", "item 2"}));
    void* stored = nullptr;
    ASSERT_EQ(hashtab_lookup(table, reinterpret_cast<symbol*>(platform(menu)->entries.at(2).id), &stored), 0);
    EXPECT_EQ(stored, &values[2]);
    object_free(table);
}

// An enumeration target that lists the patchers of one folder.
struct FolderLister {
    object ob;
    short path;
};

void folderlister_list(FolderLister* x, t_jmenuobj* menu, t_jcommand* command)
{
    jmenu_enumerate_path(menu, command, x->path, 2, nullptr, 1, nullptr, nullptr);
}

FolderLister* folderlister_new(short path)
{
    kivclass* c = class_findbyname(gensym("nobox"), gensym("menutest_folderlister"));
    if (c == nullptr) {
        c = class_new("menutest_folderlister", nullptr, nullptr, sizeof(FolderLister), nullptr, 0);
        class_addmethod(c, kiv::test::as_kernel_method(&folderlister_list), "listfolder", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    auto* x = static_cast<FolderLister*>(object_alloc(c));
    x->path = path;
    return x;
}

// A file added to a watched folder makes the command's menus again, through the folder watcher.
TEST_F(InterfaceDefinition, WatchedFolderRebuildsTheCommandsMenu)
{
    write("templates/first.kivpat", "{}");
    const short parent = path_of(folder_.path());
    short watched = 0;
    char none[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder_.path() + "/templates/").c_str(), &watched, none), 0);
    FolderLister* lister = folderlister_new(watched);
    bindings_.emplace_back(gensym("menutest_lister"), gensym("menutest_lister")->binding);
    gensym("menutest_lister")->binding = lister;
    t_jcommand* command = jcommand_new(gensym("opentemplate"), gensym("Template"), gensym("kiv"),
                                       gensym("menutest_lister"), gensym("listfolder"), nullptr, nullptr, nullptr, 0,
                                       0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    atom name;
    atom_setsym(&name, gensym("opentemplate"));
    t_jmenuobj* menu = jmenu_new(gensym("templates"), gensym("Templates"), nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0, 0, 1, &name);
    ASSERT_EQ(platform(menu)->texts(), std::vector<std::string>{"first"});
    ASSERT_EQ(jcommand_watchpath(command, watched, nullptr), 0);
    EXPECT_TRUE(jcommand_iswatchingpath(command, watched));
    EXPECT_FALSE(jcommand_iswatchingpath(command, parent));

    write("templates/second.kivpat", "{}");
    const std::vector<std::string> both{"first", "second"};
    // The watcher reports a second after the change (scheduler time), on the main thread's queue.
    const bool rebuilt = kiv::test::eventually([&] {
        double later = 0;
        clock_getftime_nocache(&later);
        later += 2000.0;
        sched_takepoll(1, &later);
        sched_dequeue();
        return platform(menu)->texts() == both;
    });
    EXPECT_TRUE(rebuilt) << platform(menu)->texts().size();

    // Suspended updates leave the menu as it is.
    jmenu_inhibitupdates(1);
    write("templates/third.kivpat", "{}");
    t_jmenu_pathwatcher* direct = jmenu_pathwatcher_new(command, watched, nullptr);
    jmenu_pathwatcher_filechanged(direct);
    EXPECT_EQ(platform(menu)->texts(), both);
    jmenu_inhibitupdates(0);
    jmenu_pathwatcher_filechanged(direct);
    EXPECT_EQ(platform(menu)->texts(), (std::vector<std::string>{"first", "second", "third"}));
    jmenu_pathwatcher_free(direct);
    object_free(lister);
}

}  // namespace

namespace {

// The program's own definition holds every menu and command the program looks up by name, each
// menu's names resolve, and the runtime has lists of its own.
TEST_F(InterfaceDefinition, ShippedFileDefinesWhatTheProgramNames)
{
    ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME), 0);
    const std::string shipped =
        fs::canonical(KIV_EXAMPLES_DIR "/../resources/interfaces/kivinterface.json").string();
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(shipped.c_str(), &path, name), 0);
    ASSERT_EQ(jmenu_interface_fromfile(name, path), 0);
    for (const char* menu : {"windowmenu", "windowsubmenu", "customhelpmenu", "customfilemenu", "customeditmenu",
                             "customfile", "modifymenu", "tab_actionmenu", "boxinletmenu", "boxmappingcontextmenu",
                             "addprojectitem", "patchercontextmenu_box", "patchercontextmenu_dsp.wom",
                             "patchercontextmenu_zyt.wom"})
        EXPECT_NE(jmenu_lookup(gensym(menu)), nullptr) << menu;
    for (const char* command :
         {"quit", "about", "preferences", "close", "selectwindow", "window", "cut", "copy", "paste", "undo", "redo",
          "selectall", "customabout", "kivwindow", "overdrive", "autostop", "snaptogrid", "traceenable",
          "traceautostep", "showmatrixprobe", "loadcolorfile", "loadskin", "subwindow", "subwindow2",
          "pastefrom_box", "pastefrom_dsp.wom", "pastefrom_zyt.wom"})
        EXPECT_NE(jcommand_lookup(gensym(command)), nullptr) << command;
    const std::vector<std::string> lines = log_.lines();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("jmenu: "), std::string::npos) << line;
        EXPECT_EQ(line.find("duplicate command"), std::string::npos) << line;
    }
    // The runtime's File menu is its own list (the Open command is not the editor's only); the
    // menu bar leaves the editing menus out.
    const t_dictionary* d = jmenu_interface_getdictionary();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(platform(jmenu_lookup(gensym("file")))->texts(), (std::vector<std::string>{"Open…", "-", "Close"}));
    std::vector<std::string> bar;
    for (const FakeMenu* m : FakeSysmenu::get().bar)
        bar.push_back(m->title);
    EXPECT_EQ(bar, (std::vector<std::string>{"<apple>", "File", "Edit", "Window", "Help"}));
}

}  // namespace

namespace {

// The start-up step finds "interfaces" in the support folder: without it, it says so and builds
// nothing; with it, the application's own commands get their fixed ids. It sets up the themes
// for the process.
class InterfaceStartUp : public InterfaceDefinition {
protected:
    static short& support()
    {
        static short path = 0;
        return path;
    }
    void SetUp() override
    {
        InterfaceDefinition::SetUp();
        roots_ = kiv::files::path_roots();
        roots_.support_folder = [] { return support(); };
        roots_.app_folder = [] { return short{0}; };
        before_ = &kiv::files::path_roots();
        kiv::files::set_path_roots(&roots_);
    }
    void TearDown() override
    {
        kiv::files::set_path_roots(before_);
        InterfaceDefinition::TearDown();
    }

    kiv::files::PathRoots roots_;
    const kiv::files::PathRoots* before_ = nullptr;
};

TEST_F(InterfaceStartUp, FindsItsFolderAndFixesTheApplicationIds)
{
    write("support/readme.txt", "");
    support() = path_of(folder_.path() + "/support/readme.txt");
    kiv::app::interface_init("");
    EXPECT_TRUE(logged_once("no interfaces folder, you are in serious trouble!"));
    EXPECT_EQ(jcommand_lookup(gensym("quit")), nullptr);

    write("support/interfaces/kivinterface.json", R"({"interface": {"commands": [{"message": "quit"},
        {"message": "about"}, {"message": "preferences"}, {"message": "other"}]}})");
    kiv::app::interface_init("");
    const std::pair<const char*, t_atom_long> fixed[] = {
        {"quit", 0x71756974}, {"about", 0x61626f75}, {"preferences", 0x70726566}};
    for (const auto& [name, id] : fixed) {
        ASSERT_NE(jcommand_lookup(gensym(name)), nullptr) << name;
        EXPECT_EQ(jcommand_lookup(gensym(name))->id, id) << name;
        EXPECT_EQ(jcommand_fromid(id), jcommand_lookup(gensym(name))) << name;
    }
    EXPECT_EQ(jcommand_lookup(gensym("other"))->id, 0);
    EXPECT_TRUE(logged_once("no interfaces folder"));
}

}  // namespace
