// The application object's class: its record and attributes, its hooks, the "undocumented"
// marks of its methods, "setoption", the target-flag queries and the video family's
// placeholder, as the program's start-up makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appobject/app_class_hooks.h"
#include "appobject/app_object.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/filetypelist.h"
#include "kiv/jcolorwell.h"
#include "kiv/jloadbang.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "shell/startup.h"

namespace {

// Each test runs against an application object made by a full start-up and torn down after it.
// Preferences and the loadbang and collective settings can outlast that object, so tests that
// change them put them back before they end.
class AppObjectClass : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so bodies may use app without
        // checking it; TearDown still runs.
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // Borrowed, not owned: no test frees it, and it is fetched afresh for each test because
        // stop_layers ends the layers it came from.
        app = kiv::app::app_object();
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override { kiv::app::stop_layers(); }

    // The attribute's value as message text ("2", "0. 0. 0. 0.", "production").
    std::string value_text(const char* name)
    {
        // Sizes, counts and pointers start at zero and null, so both calls below hand back memory
        // of their own, which this helper must free.
        long size = 0;
        char* text = nullptr;
        t_atom_long ac = 0;
        atom* av = nullptr;
        // A failed read gives a marker that no expected value uses, so it can't pass for an
        // attribute whose text is empty.
        if (object_attr_getvalueof(app, gensym(name), &ac, &av) != 0)
            return "<missing>";
        atom_gettext(static_cast<long>(ac), av, &size, &text, 0);
        // The text is copied before its buffer is freed, and a null buffer reads as the empty
        // string.
        std::string out = text ? text : "";
        if (text)
            sysmem_freeptr(text);
        if (av)
            sysmem_freeptr(av);
        return out;
    }

    // The atoms are copied into a vector because an initializer list is read-only, while the
    // message call is given a writable array. The result is dropped here; SetOptionCases makes the
    // call itself to check it.
    void setoption(std::initializer_list<atom> args)
    {
        std::vector<atom> av(args);
        object_method_typed(app, gensym("setoption"), static_cast<long>(av.size()), av.data(), nullptr);
    }

    static atom sym_atom(const char* s)
    {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    }
    static atom long_atom(t_atom_long v)
    {
        atom a;
        atom_setlong(&a, v);
        return a;
    }

    object* app = nullptr;
};

TEST_F(AppObjectClass, IsBoundToKivAndRegisteredUnderAUniqueName)
{
    EXPECT_EQ(gensym("kiv")->binding, app);
    symbol* space = nullptr;
    symbol* name = nullptr;
    // Looks up from pointer to name, and the last line of the test goes back from name to pointer,
    // so both directions of the registry must agree.
    ASSERT_EQ(object_findregisteredbyptr(&space, &name, app), 0);
    EXPECT_EQ(space, gensym("nobox"));
    ASSERT_NE(name, nullptr);
    // The symbol the object is bound to and the name it is registered under are two separate
    // things; messages sent to "kiv" go through the binding.
    EXPECT_NE(name, gensym("kiv"));
    EXPECT_EQ(object_findregistered(gensym("nobox"), name), app);
}

TEST_F(AppObjectClass, ClassAttributesStartAtTheirDefaults)
{
    struct Case {
        const char* name;
        const char* value;  // as message text
        bool usercanset;
    };
    const Case cases[] = {
        {"activewindow", "", false},
        {"activenonfloatingwindow", "", false},
        {"eventinterval", "2", true},
        {"fontpanelfontname", "", false},
        {"fontpanelfontsize", "0.", false},
        {"mixerlatency", "30.", true},
        {"mixerramptime", "10.", true},
        {"fontpanelfontcolor", "0. 0. 0. 0.", false},
        {"fontpanelfontface", "0", false},
        {"mixerparallel", "0", true},
        {"mixerasyncmode", "0", true},
        {"mixergbitmode", "0", true},
        {"openkivzip", "1", true},
        {"scrollbarmode", "2", true},
        {"arrowkeysscrollpatcher", "0", true},
        {"nativefontpanel", "0", true},
        {"quitting", "0", false},
        {"isruntime", "1", true},
        {"islib", "0", true},
        {"kivurlproxy", "", true},
        {"disablevirtualmidisources", "0", true},
        {"disablevirtualmididestinations", "0", true},
    };
    kivclass* c = object_class(app);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(class_attr_get(c, gensym(k.name)), nullptr);
        // The two window attributes skip the text comparison, so their empty strings in the table
        // are never checked; activewindow is read as an object after the loop instead.
        if (std::string(k.name).find("window") == std::string::npos)
            EXPECT_EQ(value_text(k.name), k.value);
        // The call's result is reduced to true or false before comparing, so a non-zero answer
        // other than 1 would also count as settable.
        EXPECT_EQ(object_attr_usercanset(app, gensym(k.name)) != 0, k.usercanset);
        EXPECT_EQ(object_attr_attr_getlong(app, gensym(k.name), gensym("invisible")), 1);
    }
    EXPECT_EQ(object_attr_getobj(app, gensym("activewindow")), nullptr);
    // The documented defaults of the font panel's choices are attribute-attributes.
    EXPECT_EQ(object_attr_attr_getsym(app, gensym("fontpanelfontname"), gensym("default")), gensym("Arial"));
    EXPECT_EQ(object_attr_attr_getlong(app, gensym("disablevirtualmidisources"), gensym("documented")), 1);
    // A value set by a message is the object's own, and a new object starts from the defaults.
    atom five = long_atom(5);
    // Sending the attribute's own name as a message sets it, here from the default 2 to 5.
    object_method_typed(app, gensym("eventinterval"), 1, &five, nullptr);
    EXPECT_EQ(object_attr_getlong(app, gensym("eventinterval")), 5);
    // Saved with the preferences, it would be the next start's value in this process.
    atom two = long_atom(2);
    object_method_typed(app, gensym("eventinterval"), 1, &two, nullptr);
}

TEST_F(AppObjectClass, TargetFlagQueriesUnderTheRuntimeFlags)
{
    struct Case {
        const char* selector;
        t_atom_long expected;
    };
    // The first row is the combination of two others: 2 for gettargetrtapp and 4 for
    // gettargetrtany give 6, while the editor and jqv queries answer 0.
    const Case cases[] = {{"gettargetflags", 6}, {"gettargeteditor", 0}, {"gettargetrtapp", 2},
                          {"gettargetrtany", 4}, {"gettargetjqv", 0},   {"getarvostartup", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // The untyped call returns a pointer-sized value that carries the number itself, so it is
        // cast back to an integer and never dereferenced.
        EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(app, gensym(c.selector))), c.expected);
    }
}

TEST_F(AppObjectClass, RegistrationHooksRunInTheirOrder)
{
    const char* const expected[] = {"preferences_kivclass",       "kivobj_register_kivdb",
                                    "kivobj_register_interface",  "kivobj_register_kivgui",
                                    "kivobj_register_recent",     "kivobj_register_collective",
                                    "kivobj_register_defaults"};
    const auto hooks = kiv::app::kiv_class_hooks();
    // Fatal, because the loop below indexes expected by the hooks' count and would read past its
    // end if there were more hooks than names.
    ASSERT_EQ(hooks.size(), std::size(expected));
    for (size_t i = 0; i < hooks.size(); ++i)
        EXPECT_STREQ(hooks[i].name, expected[i]) << i;
    // What the hooks added is on the registered class.
    kivclass* c = object_class(app);
    EXPECT_NE(class_attr_get(c, gensym("overdrive")), nullptr);
    EXPECT_EQ(object_attr_attr_getlong(app, gensym("overdrive"), gensym("save")), 1);
    for (const char* selector : {"db.reset", "userdb.resetvalidated", "magnifier", "definecommand"})
        EXPECT_NE(class_method(c, gensym(selector)), nullptr) << selector;
}

TEST_F(AppObjectClass, OnlyTheFirstBlockOfMethodsIsUndocumentedByDefault)
{
    // Three outcomes are told apart: marked "1", present but "0", and no such attribute at all.
    struct Case {
        const char* selector;
        const char* undocumented;  // null: no such method attribute
    };
    const Case cases[] = {
        {"v2", "1"},           {"setoption", "1"},      {"loadbangresume", "1"},   {"db.search", "1"},
        {"quit", "0"},         {"dumppathcache", "0"},  {"fileformat", "0"},       {"testing_dialogsuppress", "1"},
        {"loadtheme", "1"},    {"enablefontfallback", "1"}, {"dumpkinds", "1"}, {"listcolorfiles", "1"}, {"purgemididevices", nullptr},
        {"gettargetflags", nullptr}, {"db.reset", nullptr}, {"magnifier", nullptr},
        {"buildcollective", "0"}, {"lowprioritycollectives", nullptr}, {"listskinfiles", nullptr},
    };
    kivclass* c = object_class(app);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.selector);
        method_object* mo = class_getmethod_object(c, gensym(k.selector));
        // Fatal for the whole test, not just this row, since the attribute lookups below need a
        // method object.
        ASSERT_NE(mo, nullptr);
        void* attr = object_attr_get(mo, gensym("undocumented"));
        // For these rows absence is the result under test, so the loop moves on before reading a
        // value that isn't there.
        if (!k.undocumented) {
            EXPECT_EQ(attr, nullptr);
            continue;
        }
        ASSERT_NE(attr, nullptr);
        EXPECT_EQ(object_attr_getlong(mo, gensym("undocumented")), std::stol(k.undocumented));
    }
}

TEST_F(AppObjectClass, SetOptionCases)
{
    // Both settings are read before any option is sent, so the end of the test can restore what it
    // found rather than assumed defaults.
    const long exclusive = locatefile_getcollectiveexclusive();
    const char noloadbang = noloadbangdisable_get();
    struct Case {
        const char* what;
        std::vector<atom> args;
        const char* attr;           // attribute to read after, or null
        t_atom_long attr_value;
        long exclusive;             // collectives' exclusive search after, or -1 to skip
    };
    // The rows share one object and depend on their order. 256 is 0x100, whose low eight bits are
    // zero, so overdrive reads 0; the next row sets 3, and the three after it expect that same 3,
    // which shows that their messages changed nothing.
    const Case cases[] = {
        {"overdrive keeps eight bits", {sym_atom("overdrive"), long_atom(256)}, "overdrive", 0, -1},
        {"overdrive on", {sym_atom("overdrive"), long_atom(3)}, "overdrive", 3, -1},
        {"a name without a value is ignored", {sym_atom("overdrive")}, "overdrive", 3, -1},
        {"no atoms at all", {}, "overdrive", 3, -1},
        {"unknown names are ignored", {sym_atom("nosuchoption"), long_atom(1)}, "overdrive", 3, -1},
        {"search for missing files", {sym_atom("searchformissingfiles"), long_atom(1)}, nullptr, 0, 0},
        {"stay inside the collective", {sym_atom("searchformissingfiles"), long_atom(0)}, nullptr, 0, 1},
        {"console at start-up", {sym_atom("kivwindowvisible"), long_atom(0)}, "kivatstartup", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<atom> av = c.args;
        // The result is 0 for the ignored messages too, so a caller can't tell from it whether an
        // option was taken.
        EXPECT_EQ(reinterpret_cast<t_atom_long>(
                      object_method_typed(app, gensym("setoption"), static_cast<long>(av.size()), av.data(), nullptr)),
                  0);
        if (c.attr)
            EXPECT_EQ(object_attr_getlong(app, gensym(c.attr)), c.attr_value);
        // The option and the setting are opposites: searching for missing files with 1 gives
        // exclusive 0, and 0 gives exclusive 1.
        if (c.exclusive >= 0)
            EXPECT_EQ(locatefile_getcollectiveexclusive(), c.exclusive);
    }
    setoption({sym_atom("noloadbangdisable"), long_atom(1)});
    EXPECT_EQ(noloadbangdisable_get(), 1);
    // Restored through the setters rather than by message. The checks above are non-fatal, so
    // these lines are reached even when a row fails.
    noloadbangdisable_set(noloadbang);
    locatefile_setcollectiveexclusive(exclusive);
    // Overdrive is a saved preference: left on, the next start in this process would read it back
    // and run the scheduler's clocks on their own thread.
    setoption({sym_atom("overdrive"), long_atom(0)});
}

TEST_F(AppObjectClass, ListColorFilesNamesTheSavedColourFiles)
{
    // Folders are short ids here, and 0 is treated as having none; the next call turns the id into
    // a system path that the standard library can use.
    const short folder = coloreditor_savefolder();
    ASSERT_NE(folder, 0);
    char where[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(folder, "", where), 0);
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before the listing is asked for.
    const std::filesystem::path file = std::filesystem::path(where) / "bridgetest.kivcolors";
    { std::ofstream(file) << "{}"; }
    symbol** names = nullptr;
    // Two results come back: the count as the return value and the array through the pointer
    // argument, which the caller then frees.
    const auto count = reinterpret_cast<t_atom_long>(object_method(app, gensym("listcolorfiles"), &names));
    // Removed before the first check on the result, so a failure doesn't leave the file in the
    // user's folder.
    std::filesystem::remove(file);
    ASSERT_NE(names, nullptr);
    // Copied so the array can be freed before the last check. The null check has to come first, as
    // names is used as a range here.
    const std::vector<symbol*> listed(names, names + count);
    sysmem_freeptr(names);
    // Only membership is tested, because the folder may hold other colour files.
    EXPECT_NE(std::find(listed.begin(), listed.end(), gensym("bridgetest.kivcolors")), listed.end());
}

// The program's own folder joins the search list, sub-folders included, only for a non-zero
// eight-bit value.
TEST_F(AppObjectClass, UseSearchPathAddsTheProgramsFolderOnlyWhenSet)
{
    const short own = path_getapppath();
    // True only for an entry whose path and root are both the program's folder and whose recursive
    // flag is set. The first such entry decides, so one listed without its sub-folders gives
    // false.
    auto listed = [own] {
        for (const t_pathlink* l = g_path_pathlist_search; l; l = l->next)
            if (l->path == own && l->root == own)
                return l->recursive != 0;
        return false;
    };
    // The program lists its folder from the start: taken out, it comes back only through the
    // option.
    path_removefromlist(&g_path_pathlist_search, own);
    // Without this starting point the final check could pass on an entry that was there all along.
    ASSERT_FALSE(listed());
    setoption({sym_atom("usesearchpath"), long_atom(0)});
    EXPECT_FALSE(listed());
    // The low eight bits of 256 are zero, so it counts as off just like 0.
    setoption({sym_atom("usesearchpath"), long_atom(256)});
    EXPECT_FALSE(listed());
    // The value that adds the folder comes last: once it is listed, the checks for 0 and 256 could
    // no longer show that those add nothing.
    setoption({sym_atom("usesearchpath"), long_atom(1)});
    EXPECT_TRUE(listed());
}

}  // namespace
