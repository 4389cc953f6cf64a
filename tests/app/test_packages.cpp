// The package table of a program started in this process over two package roots of its own:
// scanning, names, domains, the platform requirement, enabling and disabling, listing a
// sub-folder across packages, safe mode and the watcher of the roots.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jcolor.h"
#include "kiv/json.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "appobject/app_object.h"
#include "packages/packages.h"
#include "packages_table_support.h"
#include "shell/startup.h"
#include "shell/startup_state.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Counts the messages it is sent: "bang" from start-up files, "package_changed" from rebuilds.
struct Counter {
    // The object header comes first, so a Counter pointer can be handed to calls that expect an
    // object, such as object_free.
    object ob;
    long count;
};

// Both message names registered in counter_class end here, so the count says how many messages
// came, not which. A test tells them apart by the name it binds the counter to.
void counter_bang(Counter* x)
{
    ++x->count;
}

kivclass* counter_class()
{
    // The static runs the registration once per process, and later tests get the same class
    // pointer back.
    static kivclass* const c = [] {
        kivclass* k = class_new("packages_test_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
        // The cast goes through void (*)() because compilers accept that type as a neutral step
        // between unrelated function types, where a direct cast can draw a warning.
        const method m = reinterpret_cast<method>(reinterpret_cast<void (*)()>(&counter_bang));
        class_addmethod(k, m, "bang", 0);
        class_addmethod(k, m, "package_changed", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Fixture that gives a test its own temporary folder with two package roots, "a" and "b", and
// starts the program's layers over them. A test lays out folders with package() and file(), calls
// packages_path_build() to have them scanned, then reads the result through names(), entry_long(),
// ids() and on_search_path(). Folders made after a build need another build, or the watcher,
// before they show.
class Packages : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp writes the final name over the six X characters in place, so the template has to
        // be a writable string, and templ holds the real folder name afterwards.
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/packagesXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        base_ = templ;
        fs::create_directories(root_a());
        fs::create_directories(root_b());
        // The roots are named before start_layers, so start-up already works with the temporary
        // folders. Both names are passed with a closing slash.
        kiv::app::packages_set_root_names((root_a().string() + "/").c_str(), (root_b().string() + "/").c_str());
        kiv::app::CommandLine cl;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        // A failed ASSERT above leaves SetUp early, but TearDown still runs. The flag keeps it
        // from stopping layers that never started.
        started_ = true;
        short settings = 0;
        char name[MAX_PATH_CHARS] = "";
        ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
        // An empty file name with the folder's id gives the folder's own path, to which the
        // preferences file's name is joined. written_enable() reads that file and TearDown removes
        // it.
        path_toabsolutesystempath(settings, "", name);
        prefs_file_ = fs::path(name) / "kivpackages.json";
    }

    // The order matters: names are unbound before the counters behind them are freed, the counters
    // go while the layers still run, and the files are removed once the layers have stopped.
    void TearDown() override
    {
        // Some tests end with safe mode on, and a failed ASSERT can leave a test before it
        // switches the mode off. The flag is global and would otherwise reach the next test.
        g_kiv_safemode = 0;
        // Symbols outlive the counters, so a binding left in place would point at freed memory
        // when the next message is sent to that name.
        for (const char* bound : {"packages_test_counter", "##brenvik_pman##"})
            gensym(bound)->binding = nullptr;
        for (Counter* c : counters_)
            object_free(c);
        if (started_)
            kiv::app::stop_layers();
        // With an error code these calls do not throw, and a preferences file that was never
        // written is no problem. Removing it keeps a package disabled in one test from staying
        // disabled in the next.
        std::error_code ec;
        fs::remove(prefs_file_, ec);
        fs::remove_all(base_, ec);
    }

    fs::path root_a() const { return base_ / "a"; }
    fs::path root_b() const { return base_ / "b"; }

    // A package folder in the root, with its info text when given.
    static fs::path package(const fs::path& root, const std::string& folder, const char* info = nullptr)
    {
        // The folder is returned so that a call can be nested in a longer path, as in
        // package(root_a(), "Beta") / "javascript". Calling it again for an existing folder adds
        // to that folder and does not empty it.
        const fs::path p = root / folder;
        fs::create_directories(p);
        // The temporary stream closes at the end of the statement, so the info is on disk before a
        // scan can look for it.
        if (info)
            std::ofstream(p / "package-info.json") << info;
        return p;
    }

    // Missing parent folders are made first, since opening a stream does not create them. Without
    // text the file is empty, which is enough where only its name counts.
    static void file(const fs::path& p, const std::string& text = "")
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    static short path_id(const fs::path& folder) { return kiv::test::package_folder_id(folder); }

    // Takes over the list and frees it, so a freshly made list can be passed straight in and must
    // not be used afterwards. The items are path ids stored in the pointer values themselves, not
    // addresses, hence the cast through intptr_t.
    static std::vector<short> ids(t_linklist* list)
    {
        std::vector<short> out;
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
            out.push_back(static_cast<short>(reinterpret_cast<intptr_t>(linklist_getindex(list, i))));
        object_free(list);
        return out;
    }

    // The table's keys in order, and a long of an entry (-99 when absent).
    static std::vector<std::string> names()
    {
        std::vector<std::string> out;
        // The clone belongs to the caller. A new one is taken on each call, so the names reflect
        // the latest build.
        t_dictionary* table = packages_cloneinfo(0);
        long count = 0;
        symbol** keys = nullptr;
        dictionary_getkeys_ordered(table, &count, &keys);
        for (long i = 0; i < count; ++i)
            out.emplace_back(keys[i]->name);
        if (keys)
            dictionary_freekeys(table, count, keys);
        object_free(table);
        return out;
    }
    static t_atom_long entry_long(const char* package, const char* key)
    {
        return kiv::test::package_table_long(package, key);
    }
    // The comparison is exact, so "mypkg" does not count as listed when the table says "MyPkg".
    static bool listed(const std::string& name)
    {
        for (const auto& n : names())
            if (n == name)
                return true;
        return false;
    }
    static bool on_search_path(const fs::path& folder)
    {
        // An id of 0 stands for no folder and is answered as not on the path, without a lookup.
        const short id = path_id(folder);
        return id && pathlist_find(g_path_pathlist_search, id) != nullptr;
    }

    // A counter bound to the name.
    Counter* counter(const char* bound)
    {
        // The class is registered without a constructor, so the count has to be set by hand. The
        // counter is kept in counters_ for TearDown to free, and a test must not free it itself.
        auto* c = static_cast<Counter*>(object_alloc(counter_class()));
        c->count = 0;
        counters_.push_back(c);
        gensym(bound)->binding = c;
        return c;
    }

    // Serves the scheduler and the main thread's queue until done, for at most 20 seconds.
    static bool serve_until(const std::function<bool()>& done)
    {
        // The steady clock keeps the limit right if the system time changes. The condition is
        // tested before the limit, so one that already holds returns true without any wait.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            sched_poll(1);
            sched_dequeue();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // The package's "enable" in the written preferences file: -1 without an entry, -2 without
    // a file that reads.
    t_atom_long written_enable(const char* package) const
    {
        // The file is read from disk and not from the table in memory, so this shows whether a
        // choice was really saved.
        std::ifstream in(prefs_file_);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        t_dictionary* d = dictionary_fromjson(text.c_str());
        if (!d)
            return -2;
        object* entry = nullptr;
        t_atom_long v = -1;
        // The entry is part of d and only d is freed. The result stays -1 both when the package
        // has no entry and when its entry has no "enable".
        if (dictionary_getdictionary(d, gensym(package), &entry) == 0 && entry)
            dictionary_getdeflong(reinterpret_cast<t_dictionary*>(entry), gensym("enable"), &v, -1);
        object_free(d);
        return v;
    }

    fs::path base_;
    fs::path prefs_file_;
    bool started_ = false;
    std::vector<Counter*> counters_;
};

TEST_F(Packages, ScanNamesPackagesByTheirInfo)
{
    // A name that differs from the folder wins and is logged. A difference in case alone also wins
    // but is not logged. With no info, or info that does not parse, the folder name is used.
    const struct {
        const char* folder;
        const char* info;
        const char* listed;
        bool differing_line;
    } cases[] = {
        {"MyPkg-2", R"({"name": "MyPkg"})", "MyPkg", true},
        {"mypkg", R"({"name": "MyPkg"})", "MyPkg", false},
        {"NoInfo", nullptr, "NoInfo", false},
        {"Broken", "{ not json", "Broken", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // This removes the root itself along with the previous case's package. package() makes it
        // again, because it creates missing parents.
        fs::remove_all(root_a());
        package(root_a(), c.folder, c.info);
        // The capture has to exist before the build, since the line is logged during the scan.
        kiv::test::LogCapture log;
        packages_path_build();
        EXPECT_TRUE(listed(c.listed));
        EXPECT_EQ(log.contains(std::string("packages: package name (MyPkg) is different from folder name (") + c.folder +
                               ")"),
                  c.differing_line);
        EXPECT_EQ(entry_long(c.listed, "domain"), PACKAGES_DOMAIN_APPLICATION);
        EXPECT_EQ(entry_long(c.listed, "vol"), path_id(root_a() / c.folder));
    }
    EXPECT_FALSE(listed("MyPkg-2"));
}

// The family entries are in the table although neither root has a folder for them. The order check
// separates the two ways of sorting: byte order would put "Zuk" before "zeta", while ignoring case
// puts "zeta" first because e comes before u.
TEST_F(Packages, FamilyEntriesAndOrder)
{
    package(root_b(), "zeta");
    package(root_a(), "Alpha");
    packages_path_build();
    for (const char* family : {"Kiv", "Zuk", "Vexlin", "Kiv for Arvo", "Wom"}) {
        SCOPED_TRACE(family);
        EXPECT_EQ(entry_long(family, "domain"), PACKAGES_DOMAIN_FAMILY);
        EXPECT_EQ(entry_long(family, "extensible"), 1);
        EXPECT_EQ(entry_long(family, "q52install"), 1);
        // -99 is the helper's mark for a missing key, so a family entry has no "vol" at all here,
        // not one of 0.
        EXPECT_EQ(entry_long(family, "vol"), -99);
    }
    EXPECT_EQ(entry_long("zeta", "domain"), PACKAGES_DOMAIN_APPLICATION);
    EXPECT_EQ(entry_long("zeta", "removable"), 0);
    // Sorted by name ignoring case.
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Kiv", "Kiv for Arvo", "Vexlin", "Wom", "zeta", "Zuk"}));
}

TEST_F(Packages, PlatformRequirement)
{
    // An "os" without "macintosh" refuses the package, and so does a "platform" list without
    // "x64". A "min_version" does not refuse it, neither "99.0" nor the unreadable "none", and an
    // info without "os" sets no requirement.
    const struct {
        const char* info;
        bool loaded;
        const char* warning;
    } cases[] = {
        {R"({"os": {"windows": {}}})", false, "Could not load package 'P', unsupported platform 'macintosh'."},
        {R"({"os": {"macintosh": {"platform": ["arm64"]}}})", false,
         "Could not load package 'P', 64-bit architecture unsupported."},
        {R"({"os": {"macintosh": {"platform": ["arm64", "x64"], "min_version": "99.0"}}})", true, nullptr},
        {R"({"os": {"macintosh": {"min_version": "none"}}})", true, nullptr},
        {R"({"version": "1.0.0"})", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        fs::remove_all(root_a());
        package(root_a(), "P", c.info);
        kiv::test::LogCapture log;
        packages_path_build();
        EXPECT_EQ(listed("P"), c.loaded);
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning));
    }
}

// A package takes the name it extends only when that package exists and is extensible. ExtOpen
// therefore answers "Open", while ExtPlain, whose target has "extensible" 0, and ExtMissing, whose
// target does not exist, keep their own names. The family entry "Kiv" counts as extensible.
TEST_F(Packages, LogicalNames)
{
    package(root_a(), "Plain", R"({"extensible": 0})");
    package(root_a(), "Open", R"({"extensible": 1})");
    package(root_a(), "ExtPlain", R"({"extends": "Plain"})");
    package(root_a(), "ExtOpen", R"({"extends": "Open"})");
    package(root_a(), "ExtFamily", R"({"extends": "Kiv"})");
    package(root_a(), "ExtMissing", R"({"extends": "Nowhere"})");
    packages_path_build();
    const struct {
        const char* name;
        const char* logical;
    } cases[] = {{"ExtPlain", "ExtPlain"}, {"ExtOpen", "Open"}, {"ExtFamily", "Kiv"}, {"ExtMissing", "ExtMissing"},
                 {"Plain", "Plain"}};
    for (const auto& c : cases)
        EXPECT_STREQ(packages_getlogicalname(gensym(c.name))->name, c.logical) << c.name;
    // A package that extends a disabled one keeps its folders off the search path.
    fs::create_directories(root_a() / "ExtOpen" / "patchers");
    fs::create_directories(root_a() / "ExtPlain" / "patchers");
    // Only Open is disabled. ExtOpen follows it through its logical name, and ExtPlain, whose
    // folder was made at the same time, shows that the build does pick up new folders.
    packages_enablepackage_internal(gensym("Open"), 0, 0);
    packages_path_build();
    EXPECT_FALSE(on_search_path(root_a() / "ExtOpen" / "patchers"));
    EXPECT_TRUE(on_search_path(root_a() / "ExtPlain" / "patchers"));
}

// Follows one package through disabled, enabled and forgotten, checking the table, the preferences
// file and the search path. No build is called between the steps, so
// packages_enablepackage_internal has to bring them all up to date itself.
TEST_F(Packages, EnableAndDisableRoundTrip)
{
    const fs::path p = package(root_a(), "Tool");
    fs::create_directories(p / "patchers" / "deep");
    fs::create_directories(p / "help");
    // Start-up files open with a message to the application (here one it ignores).
    const std::string bang = "kiv setoption;\npackages_test_counter bang;\n";
    // The same message stands in three files, so the counter tells how many of them ran: 2 for
    // start.txt and nested.txt, where 3 would mean that "disabled" had been read too.
    file(p / "init" / "start.txt", bang);
    file(p / "init" / "disabled" / "skipped.txt", bang);
    file(p / "init" / "more" / "nested.txt", bang);
    // The counter is bound before the first build, so a start-up file run by the scan would show
    // as well.
    Counter* loads = counter("packages_test_counter");
    packages_path_build();
    ASSERT_TRUE(on_search_path(p / "patchers"));
    ASSERT_TRUE(on_search_path(p / "patchers" / "deep"));

    packages_enablepackage_internal(gensym("Tool"), 0, 0);
    EXPECT_EQ(packages_getenable(gensym("Tool")), 0);
    EXPECT_EQ(entry_long("Tool", "enable"), 0);
    EXPECT_EQ(written_enable("Tool"), 0);
    for (const char* sub : {"patchers", "patchers/deep", "help"})
        EXPECT_FALSE(on_search_path(p / sub)) << sub;
    EXPECT_TRUE(ids(packages_createsubpathlist("patchers", 0)).empty());
    // Neither the scan nor disabling the package has run its start-up files. They run when it is
    // enabled again below.
    EXPECT_EQ(loads->count, 0);

    packages_enablepackage_internal(gensym("Tool"), 1, 0);
    EXPECT_EQ(packages_getenable(gensym("Tool")), 1);
    EXPECT_EQ(written_enable("Tool"), 1);
    for (const char* sub : {"patchers", "patchers/deep", "help"})
        EXPECT_TRUE(on_search_path(p / sub)) << sub;
    // "init" loaded, with its sub-folders but "disabled".
    EXPECT_EQ(loads->count, 2);

    // Forgetting drops the package's entry: it counts as enabled again.
    packages_enablepackage_internal(gensym("Tool"), -1, 0);
    // -1 means the file still reads but has no entry for Tool. A missing or broken file would give
    // -2.
    EXPECT_EQ(written_enable("Tool"), -1);
    EXPECT_EQ(packages_getenable(gensym("Tool")), 1);
}

TEST_F(Packages, SubpathContentsKeepTheFirstOfEachName)
{
    // Beta is created before Alpha, yet Alpha's foo.js has to win: the order of the packages
    // decides, not the order in which they were made.
    file(package(root_a(), "Beta") / "javascript" / "foo.js");
    file(package(root_a(), "Alpha") / "javascript" / "foo.js");
    file(root_a() / "Alpha" / "javascript" / "Bar.js");
    file(root_a() / "Alpha" / "javascript" / "notes.txt");
    file(root_a() / "Beta" / "javascript" / "baz.js");
    packages_path_build();
    kiv::test::LogCapture log;
    t_linklist* list = nullptr;
    t_dictionary* dict = nullptr;
    ASSERT_EQ(packages_getsubpathcontents("javascript", ".js", 0, &list, &dict), 0);
    EXPECT_TRUE(log.contains("multiple javascript files named 'foo', only the first one will be used"));
    // Four files end in ".js", and the two named foo share one entry, which leaves foo, Bar and
    // baz. notes.txt fails the suffix test.
    EXPECT_EQ(dictionary_getentrycount(dict), 3);
    // Entries are keyed by the name without its suffix. The full file name is kept in the entry
    // under "filename".
    object* foo = nullptr;
    ASSERT_EQ(dictionary_getdictionary(dict, gensym("foo"), &foo), 0);
    t_atom_long folder = 0;
    dictionary_getlong(reinterpret_cast<t_dictionary*>(foo), gensym("path"), &folder);
    EXPECT_EQ(folder, path_id(root_a() / "Alpha" / "javascript"));
    const char* filename = nullptr;
    dictionary_getstring(reinterpret_cast<t_dictionary*>(foo), gensym("filename"), &filename);
    EXPECT_STREQ(filename, "foo.js");
    // Ordered by the first letter ignoring case.
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(dict, &count, &keys);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(keys[0]->name, "Bar");
    EXPECT_STREQ(keys[1]->name, "baz");
    EXPECT_STREQ(keys[2]->name, "foo");
    dictionary_freekeys(dict, count, keys);
    EXPECT_EQ(linklist_getsize(list), 3);
    // The list and the dictionary both belong to the caller and are freed separately.
    object_free(list);
    object_free(dict);
    // Either output may be left out.
    EXPECT_EQ(packages_getsubpathcontents("javascript", ".js", 0, nullptr, nullptr), 0);
}

TEST_F(Packages, SubpathListOfPackageFolders)
{
    const fs::path one = package(root_a(), "One");
    const fs::path two = package(root_b(), "Two");
    const fs::path off = package(root_a(), "Off");
    fs::create_directories(one / "media");
    // The choice is made before the first build, so Off is already disabled when the scan meets
    // it.
    packages_enablepackage_internal(gensym("Off"), 0, 0);
    packages_path_build();
    // "." asks for the package folders themselves. One comes from the first root and Two from the
    // second, and the disabled Off is left out.
    EXPECT_EQ(ids(packages_createsubpathlist(".", 0)), (std::vector<short>{path_id(one), path_id(two)}));
    // Two has no "media" folder and adds nothing, not even a 0.
    EXPECT_EQ(ids(packages_createsubpathlist("media", 0)), (std::vector<short>{path_id(one / "media")}));
    // A given folder comes first, once.
    const short given = path_id(one / "media");
    // The given folder is also the one the packages would supply, so a single id shows that the
    // repeat is dropped.
    EXPECT_EQ(ids(packages_createsubpathlist("media", given)), (std::vector<short>{given}));
    EXPECT_TRUE(ids(packages_createsubpathlist("nothing-here", 0)).empty());
}

// "loadtheme" of a theme the program's themes folder lacks (this process has none) takes it
// from the first package whose "interfaces/themes" folder holds it; a theme nobody has changes
// no colour.
TEST_F(Packages, LoadThemeFallsBackToThePackagesThemes)
{
    // Only red differs between the two files, so its value tells which package was read: 0.5 for
    // One, 0.75 for Two. Both numbers are exact in binary and survive the trip through text, so
    // they can be compared directly.
    const auto theme = [](double red) {
        return R"({"colors": [{"id": "patcher_text", "oncolor": [)" + std::to_string(red) + ", 0.25, 0.125, 1.0]}], \"styledefaults\": {}}";
    };
    file(package(root_a(), "One") / "interfaces" / "themes" / "packaged.kivtheme", theme(0.5));
    file(package(root_b(), "Two") / "interfaces" / "themes" / "packaged.kivtheme", theme(0.75));
    packages_path_build();
    const auto load = [](const char* name) {
        atom a;
        atom_setsym(&a, gensym(name));
        object_method_typed(kiv::app::app_object(), gensym("loadtheme"), 1, &a, nullptr);
    };
    // The colour is fetched anew on each call, so a value taken before a load can be compared with
    // one taken after it.
    const auto red = [] {
        t_jrgba c{};
        jcolor_getcolor(gensym("patcher_text"), &c, nullptr);
        return c.red;
    };
    const double before = red();
    load("nowhere.kivtheme");
    EXPECT_DOUBLE_EQ(red(), before);
    load("packaged.kivtheme");
    EXPECT_DOUBLE_EQ(red(), 0.5);
    // Green is checked as well, to show that the colour came whole from the file and not only its
    // red.
    t_jrgba c{};
    jcolor_getcolor(gensym("patcher_text"), &c, nullptr);
    EXPECT_DOUBLE_EQ(c.green, 0.25);
}

TEST_F(Packages, SafeModeListsNothing)
{
    const fs::path p = package(root_a(), "Tool");
    file(p / "javascript" / "a.js");
    fs::create_directories(p / "patchers");
    packages_path_build();
    // The list must have something in it first, or the empty answers below would prove nothing.
    ASSERT_FALSE(ids(packages_createsubpathlist(".", 0)).empty());
    // No build follows at this point, so the lists have to turn empty because of the flag alone,
    // while the table still comes from the earlier scan.
    g_kiv_safemode = 1;
    EXPECT_TRUE(ids(packages_createsubpathlist(".", 0)).empty());
    EXPECT_TRUE(ids(packages_createsubpathlist("patchers", 0)).empty());
    // Even a folder passed in by the caller is left out in safe mode.
    EXPECT_TRUE(ids(packages_createsubpathlist("patchers", path_id(p))).empty());
    t_dictionary* dict = nullptr;
    // A dictionary is still handed out, only empty, so the caller has to free it as usual.
    packages_getsubpathcontents("javascript", ".js", 0, nullptr, &dict);
    EXPECT_EQ(dictionary_getentrycount(dict), 0);
    object_free(dict);
    // Nothing is scanned either.
    package(root_a(), "Later");
    packages_path_build();
    // The flag is cleared before the table is read. "Later" is then missing because the build
    // skipped it, not because reading was held back.
    g_kiv_safemode = 0;
    EXPECT_FALSE(listed("Later"));
}

TEST_F(Packages, WatcherRebuildsOnceWhenARootChanges)
{
    packages_path_build();
    Counter* rebuilds = counter("##brenvik_pman##");
    package(root_b(), "Arrived", R"({"version": "1.0.0"})");
    // The test calls no build after the change. The rebuild has to come from the watcher, which
    // gets its turn while serve_until runs the scheduler and the queue.
    ASSERT_TRUE(serve_until([&] { return rebuilds->count > 0; }));
    EXPECT_TRUE(listed("Arrived"));
    // Making the folder and writing its info are two changes on disk, and they are expected to
    // bring a single message.
    EXPECT_EQ(rebuilds->count, 1);
    // A second change brings a second rebuild.
    package(root_a(), "Second");
    ASSERT_TRUE(serve_until([&] { return rebuilds->count > 1; }));
    EXPECT_EQ(rebuilds->count, 2);
    EXPECT_TRUE(listed("Second"));
}

TEST_F(Packages, SameNameInBothRootsTakesTheLaterCopy)
{
    package(root_a(), "Dup");
    // The folder names differ, so the clash comes from the name in the info. The copy in the
    // second root replaces the one from the first, and "vol" moves to it.
    const fs::path later = package(root_b(), "Dup-copy", R"({"name": "Dup"})");
    kiv::test::LogCapture log;
    packages_path_build();
    EXPECT_TRUE(log.contains("packages: package of the same name (Dup) is already installed"));
    EXPECT_EQ(entry_long("Dup", "vol"), path_id(later));
    EXPECT_EQ(entry_long("Dup", "domains"), PACKAGES_DOMAIN_APPLICATION);
}

TEST_F(Packages, NamesLookedUpIgnoringCase)
{
    const fs::path p = package(root_a(), "MyPkg");
    packages_path_build();
    // The verified name comes back in the table's own spelling whatever the case of the query.
    // packages_getpackagepath wants that exact spelling, so "mypkg" gives 0 there and the folder's
    // id in the lookup that ignores case. 0 also stands for an unknown name and for an entry
    // without a folder.
    const struct {
        const char* query;
        const char* verified;
        short exact;  // packages_getpackagepath
        short any_case;
    } cases[] = {
        {"MyPkg", "MyPkg", path_id(p), path_id(p)},
        {"mypkg", "MyPkg", 0, path_id(p)},
        {"MYPKG", "MyPkg", 0, path_id(p)},
        {"Nothing", "", 0, 0},
        {"Kiv", "Kiv", 0, 0},  // a family entry has no folder here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_STREQ(packages_verifypackagename(gensym(c.query))->name, c.verified);
        EXPECT_EQ(packages_getpackagepath(c.query), c.exact);
        EXPECT_EQ(packages_getpackagepath_caseinsensitive(c.query), c.any_case);
    }
}

TEST_F(Packages, ReducedCopyHoldsVersions)
{
    package(root_a(), "Versioned", R"({"version": "1.2.0"})");
    package(root_a(), "Plain");
    packages_path_build();
    // With 1 the copy maps a package name directly to its version, where the full copy made with 0
    // holds a dictionary for each package.
    t_dictionary* reduced = packages_cloneinfo(1);
    symbol* version = nullptr;
    EXPECT_EQ(dictionary_getsym(reduced, gensym("Versioned"), &version), 0);
    // gensym returns the same symbol for the same text, so comparing pointers compares the
    // versions.
    EXPECT_EQ(version, gensym("1.2.0"));
    // Built-in copies without a version are left out.
    EXPECT_FALSE(dictionary_hasentry(reduced, gensym("Plain")));
    EXPECT_FALSE(dictionary_hasentry(reduced, gensym("Kiv")));
    object_free(reduced);
}

TEST_F(Packages, SubpathsMessageAnswersFullNames)
{
    const fs::path media = package(root_a(), "One") / "media";
    fs::create_directories(media);
    packages_path_build();
    // The class is made when the roots are set up.
    auto* packages = static_cast<object*>(object_new(gensym("nobox"), gensym("packages")));
    ASSERT_NE(packages, nullptr);
    atom args[1];
    atom_setsym(args, gensym("media"));
    atom rv;
    // The result starts as a long, so finding an object in it afterwards proves that the method
    // wrote an answer.
    atom_setlong(&rv, 0);
    ASSERT_EQ(object_method_typed(packages, gensym("getsubpaths"), 1, args, &rv), 0);
    ASSERT_EQ(atom_gettype(&rv), atomtype_object);
    auto* names = static_cast<t_atomarray*>(atom_getobj(&rv));
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(names, &ac, &av);
    char expected[MAX_PATH_CHARS] = "";
    // The expected name is built from the folder's id, not from the temporary path, so both sides
    // have the form the path functions produce.
    path_topathname(path_id(media), "", expected);
    ASSERT_EQ(ac, 1);
    EXPECT_STREQ(atom_getsym(av)->name, expected);
    // The returned array is the caller's to free, and this waits until its atoms have been read.
    object_free(names);
    // The message wants a symbol, and a number in its place must give an error.
    atom_setlong(args, 3);
    EXPECT_NE(object_method_typed(packages, gensym("getsubpaths"), 1, args, &rv), 0);
    object_free(packages);
}

// The callback given to packages_registerwusktargets captures nothing, so it collects its paths
// here. The vector is cleared before each version is tried.
std::vector<std::string> s_targets;

TEST_F(Packages, TargetFoldersOfVersionOne)
{
    // Targeted declares "hastargets" and has two folders and a plain file under "targets".
    // Untargeted has a folder there but no such declaration. The expected count is therefore 2:
    // neither the file nor "third" is reported.
    const fs::path p = package(root_a(), "Targeted", R"({"package_extra": {"wusk": {"hastargets": 1}}})");
    fs::create_directories(p / "wusk" / "targets" / "first");
    fs::create_directories(p / "wusk" / "targets" / "second");
    file(p / "wusk" / "targets" / "not-a-folder.txt");
    fs::create_directories(package(root_a(), "Untargeted") / "wusk" / "targets" / "third");
    packages_path_build();
    // Versions whose first number is 1 get the folders, also in the short form "1.4". 0.9.0, 2.0.0
    // and text that is no version get none.
    const struct {
        const char* version;
        size_t targets;
    } cases[] = {{"1.0.0", 2}, {"1.4", 2}, {"2.0.0", 0}, {"0.9.0", 0}, {"bad_version", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        s_targets.clear();
        packages_registerwusktargets(c.version, [](const char* path) { s_targets.emplace_back(path); });
        // A wrong count has to end the test here, because the first element is read next.
        ASSERT_EQ(s_targets.size(), c.targets);
        if (c.targets)
            EXPECT_EQ(s_targets[0], (p / "wusk" / "targets" / "first").string());
    }
}

TEST_F(Packages, ChoosingTheCopyInUse)
{
    const fs::path p = package(root_a(), "Tool");
    fs::create_directories(p / "patchers");
    packages_path_build();
    // 0 means that no copy has been chosen yet.
    EXPECT_EQ(packages_getactivedomain(gensym("Tool")), 0);
    // The answer 0 says the choice took effect at once. It is stored apart from the table's
    // "domain", which keeps telling where the scan found the copy, so the two may differ as they
    // do below.
    EXPECT_EQ(packages_setactivedomain(gensym("Tool"), PACKAGES_DOMAIN_USER), 0);
    EXPECT_EQ(packages_getactivedomain(gensym("Tool")), PACKAGES_DOMAIN_USER);
    EXPECT_EQ(entry_long("Tool", "domain"), PACKAGES_DOMAIN_APPLICATION);  // the rebuild found it in its root
    EXPECT_TRUE(on_search_path(p / "patchers"));
    // Code in a sub-folder needs a restart, after start-up.
    fs::create_directories(p / "externals" / "thing.qvo");
    EXPECT_EQ(packages_setactivedomain(gensym("Tool"), PACKAGES_DOMAIN_APPLICATION), 1);
}

TEST_F(Packages, InfoOfADomainsCopyStaysInItsRoot)
{
    package(root_a(), "Here", R"({"version": "2.0.0"})");
    package(root_b(), "Elsewhere", R"({"version": "3.0.0"})");
    packages_path_build();
    // The family domain finds the same copy as the application domain. "../b/Elsewhere" leads to a
    // real folder with an info, and ".." to an existing one, yet both must give nothing, since a
    // name may not lead out of the domain's root.
    const struct {
        const char* name;
        long domain;
        bool found;
    } cases[] = {
        {"Here", PACKAGES_DOMAIN_APPLICATION, true},  {"Here", PACKAGES_DOMAIN_FAMILY, true},
        {"Here", PACKAGES_DOMAIN_USER, false},        {"Here", PACKAGES_DOMAIN_ELSEWHERE, false},
        {"../b/Elsewhere", PACKAGES_DOMAIN_APPLICATION, false}, {"..", PACKAGES_DOMAIN_APPLICATION, false},
        {"Missing", PACKAGES_DOMAIN_APPLICATION, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.domain));
        // A returned info is a separate dictionary that the caller frees.
        t_dictionary* info = packages_getinfo_fordomain(gensym(c.name), c.domain);
        EXPECT_EQ(info != nullptr, c.found);
        if (info)
            object_free(info);
    }
    // The application root's copy is newer than an info without a version or with an older one.
    t_dictionary* older = dictionary_fromjson(R"({"version": "1.0.0"})");
    t_dictionary* newer = dictionary_fromjson(R"({"version": "9.0.0"})");
    t_dictionary* bare = dictionary_new();
    t_dictionary* out = nullptr;
    // The copy has version 2.0.0 against 1.0.0, so the answer is 1 and its info is handed out with
    // the domain filled in. Against 9.0.0 the answer is 0. The last argument may be null when only
    // the answer is wanted.
    EXPECT_EQ(packages_is_domain_newer_than_info(gensym("Here"), PACKAGES_DOMAIN_APPLICATION, older, &out), 1);
    ASSERT_NE(out, nullptr);
    t_atom_long domain = 0;
    dictionary_getlong(out, gensym("domain"), &domain);
    EXPECT_EQ(domain, PACKAGES_DOMAIN_APPLICATION);
    object_free(out);
    EXPECT_EQ(packages_is_domain_newer_than_info(gensym("Here"), PACKAGES_DOMAIN_APPLICATION, newer, nullptr), 0);
    EXPECT_EQ(packages_is_domain_newer_than_info(gensym("Here"), PACKAGES_DOMAIN_APPLICATION, bare, nullptr), 1);
    for (t_dictionary* d : {older, newer, bare})
        object_free(d);
}

TEST_F(Packages, TranslatedPackagesStandInForTheirNames)
{
    // The base has "patchers" and "help" and the translation only "help", so one folder tests
    // replacement and the other the fall back to the base.
    const fs::path base = package(root_a(), "Tool", R"({"name": "Tool", "displayname": "Tool"})");
    fs::create_directories(base / "patchers");
    fs::create_directories(base / "help");
    const fs::path translation = base_ / "fr";
    const fs::path translated = package(translation / "packages", "Tool", R"({"name": "Tool", "displayname": "Outil"})");
    fs::create_directories(translated / "help");
    const fs::path only = package(translation / "packages", "OnlyTranslated");
    fs::create_directories(only / "media");
    // The translation is set before the build, so the scan can lay its packages over those of the
    // roots.
    packages_settranslation(gensym("fr"), path_id(translation));
    // Only the first translation counts.
    const fs::path other = base_ / "de";
    package(other / "packages", "Tool", R"({"name": "Tool", "displayname": "Werkzeug"})");
    packages_settranslation(gensym("de"), path_id(other));
    packages_path_build();

    t_dictionary* table = packages_cloneinfo(0);
    object* tool = nullptr;
    ASSERT_EQ(dictionary_getdictionary(table, gensym("Tool"), &tool), 0);
    const char* display = nullptr;
    dictionary_getstring(reinterpret_cast<t_dictionary*>(tool), gensym("displayname"), &display);
    EXPECT_STREQ(display, "Outil");
    object_free(table);
    // "vol" points at the translated folder, and "basevol" keeps the one it stands in for.
    EXPECT_EQ(entry_long("Tool", "vol"), path_id(translated));
    EXPECT_EQ(entry_long("Tool", "basevol"), path_id(base));
    EXPECT_EQ(entry_long("Tool", "domain"), PACKAGES_DOMAIN_APPLICATION);
    // A package found only in the translation has no copy in either root, so it does not count as
    // an application package.
    EXPECT_EQ(entry_long("OnlyTranslated", "domain"), PACKAGES_DOMAIN_ELSEWHERE);
    EXPECT_EQ(entry_long("OnlyTranslated", "vol"), path_id(only));
    // A translated folder comes first; a folder the translation lacks comes from the base.
    EXPECT_EQ(ids(packages_createsubpathlist("help", 0)), (std::vector<short>{path_id(translated / "help")}));
    EXPECT_EQ(ids(packages_createsubpathlist("patchers", 0)), (std::vector<short>{path_id(base / "patchers")}));
    EXPECT_EQ(ids(packages_createsubpathlist("media", 0)), (std::vector<short>{path_id(only / "media")}));
    EXPECT_TRUE(on_search_path(base / "patchers"));
    EXPECT_TRUE(on_search_path(translated / "help"));
    // The translated "help" takes the place of the base's, so only one of the two is on the search
    // path.
    EXPECT_FALSE(on_search_path(base / "help"));
}

TEST_F(Packages, StartUpFoldersOfEveryEnabledPackage)
{
    // Of the four files that send this message two count, start.txt in On and in Also. Off is
    // disabled, and inner.txt lies in a sub-folder. This differs from enabling a package, which
    // does read the sub-folders of "init".
    const std::string bang = "kiv setoption;\npackages_test_counter bang;\n";
    file(package(root_a(), "On") / "init" / "start.txt", bang);
    file(root_a() / "On" / "init" / "nested" / "inner.txt", bang);  // sub-folders are not walked
    file(package(root_b(), "Also") / "init" / "start.txt", bang);
    file(package(root_a(), "Off") / "init" / "start.txt", bang);
    packages_enablepackage_internal(gensym("Off"), 0, 0);
    packages_path_build();
    Counter* loads = counter("packages_test_counter");
    startup_load_from_packages("init");
    EXPECT_EQ(loads->count, 2);
    // In safe mode the second call runs nothing, so the count stays at 2 and does not reach 4.
    // TearDown switches the mode off again.
    g_kiv_safemode = 1;
    startup_load_from_packages("init");
    EXPECT_EQ(loads->count, 2);
}

}  // namespace
