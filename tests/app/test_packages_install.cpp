// Installing and removing packages with a user packages folder of the test's own (the program has
// none, so there every install fails): packed packages and folders, refusals, deferral to the
// next start through the install list, modification dates, backups and removal.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/stdfolders.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "packages/packages.h"
#include "packages_table_support.h"
#include "packages/packages_install.h"
#include "shell/startup.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

using ZipEntries = std::map<std::string, std::string>;

class PackageInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/installXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        base_ = templ;
        fs::create_directories(base_ / "app");
        fs::create_directories(user());
        fs::create_directories(incoming());
        start();
        short settings = 0;
        char name[MAX_PATH_CHARS] = "";
        ASSERT_EQ(preferences_path(nullptr, 1, &settings), 0);
        path_toabsolutesystempath(settings, "", name);
        settings_ = name;
    }

    void TearDown() override
    {
        if (started_)
            kiv::app::stop_layers();
        std::error_code ec;
        fs::remove(settings_ / "kivpackages.json", ec);
        fs::remove_all(settings_ / "packages_install", ec);
        fs::remove_all(base_, ec);
    }

public:
    // The layers started with the application root "app" and the user packages folder "user".
    void start()
    {
        kiv::app::packages_set_root_names((base_ / "app/").c_str(), "");
        kiv::app::packages_set_user_folder_name((user().string() + "/").c_str());
        kiv::app::CommandLine cl;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
        packages_path_build();
    }

    void restart()
    {
        kiv::app::stop_layers();
        started_ = false;
        start();
    }

    fs::path user() const { return base_ / "user"; }
    fs::path incoming() const { return base_ / "incoming"; }
    short incoming_id() const { return path_id(incoming()); }

    static short path_id(const fs::path& folder) { return kiv::test::package_folder_id(folder); }

    // A packed package in "incoming" holding the entries (names ending in "/" are folders).
    std::string kivpack(const std::string& file, const ZipEntries& entries) const
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, text] : entries)
            builder.addEntry(new juce::MemoryInputStream(text.data(), text.size(), true), 0, juce::String(name),
                             juce::Time::getCurrentTime());
        juce::FileOutputStream out(juce::File((incoming() / file).string()));
        EXPECT_TRUE(builder.writeToStream(out, nullptr));
        return file;
    }

    // A package folder in "incoming" with its info.
    std::string folder_package(const std::string& folder, const std::string& info) const
    {
        fs::create_directories(incoming() / folder / "patchers");
        std::ofstream(incoming() / folder / "package-info.json") << info;
        std::ofstream(incoming() / folder / "patchers" / "p.kivpat") << "{}";
        return folder;
    }

    static t_atom_long entry_long(const char* package, const char* key)
    {
        return kiv::test::package_table_long(package, key);
    }

    // A long of the installed copy's own "package-info.json" (-99 when absent).
    t_atom_long info_long(const std::string& package, const char* key) const
    {
        std::ifstream in(user() / package / "package-info.json");
        const std::string text(std::istreambuf_iterator<char>(in), {});
        t_dictionary* d = dictionary_fromjson(text.c_str());
        t_atom_long v = -99;
        if (d) {
            dictionary_getdeflong(d, gensym(key), &v, -99);
            object_free(d);
        }
        return v;
    }

    std::string read(const fs::path& p) const
    {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every item of the package folder dated at the seconds (since 1904).
    static void date_everything(const fs::path& folder, t_ptr_uint seconds)
    {
        const auto set = [seconds](const fs::path& p) {
            short parent = 0;
            char name[MAX_FILENAME_CHARS] = "";
            ASSERT_EQ(path_frompathname(p.c_str(), &parent, name), 0) << p;
            ASSERT_EQ(path_setfilemoddate(name, parent, seconds), 0) << p;
        };
        for (const auto& e : fs::recursive_directory_iterator(folder))
            set(e.path());
    }

    fs::path base_;
    fs::path settings_;
    bool started_ = false;
};

TEST_F(PackageInstall, PackedAndFolderPackagesGoToTheUserFolder)
{
    const struct {
        const char* what;
        std::function<std::string(PackageInstall&)> item;
        const char* name;
    } cases[] = {
        {"top-level folder of another name",
         [](PackageInstall& t) {
             return t.kivpack("a.kivpack", {{"Packed-1.0/", ""},
                                            {"Packed-1.0/package-info.json", R"({"name": "Packed"})"},
                                            {"Packed-1.0/patchers/p.kivpat", "{}"}});
         },
         "Packed"},
        {"info at the root",
         [](PackageInstall& t) {
             return t.kivpack("b.kivpack", {{"package-info.json", R"({"name": "AtRoot"})"}, {"patchers/p.kivpat", "{}"}});
         },
         "AtRoot"},
        {"no folder entries",
         [](PackageInstall& t) {
             return t.kivpack("c.kivpack", {{"Bare/package-info.json", R"({"name": "Bare"})"}, {"Bare/patchers/p.kivpat", "{}"}});
         },
         "Bare"},
        {"folder", [](PackageInstall& t) { return t.folder_package("Foldered-src", R"({"name": "Foldered"})"); },
         "Foldered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string item = c.item(*this);
        EXPECT_EQ(packages_unpack(incoming_id(), item.c_str(), 0, 1), 0);
        EXPECT_TRUE(fs::exists(user() / c.name / "patchers" / "p.kivpat"));
        EXPECT_EQ(info_long(c.name, "q52install"), 1);
        EXPECT_GT(info_long(c.name, "installdate"), 0);
        EXPECT_EQ(entry_long(c.name, "domain"), PACKAGES_DOMAIN_USER);
        EXPECT_EQ(entry_long(c.name, "removable"), 1);
        EXPECT_EQ(packages_getactivedomain(gensym(c.name)), PACKAGES_DOMAIN_USER);
    }
    // Nothing is left beside the installed packages.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(user()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"AtRoot", "Bare", "Foldered", "Packed"}));
}

TEST_F(PackageInstall, WithoutAUserFolderNothingInstallsOrIsRemoved)
{
    const std::string packed = kivpack("p.kivpack", {{"P/package-info.json", R"({"name": "P"})"}});
    const std::string later =
        kivpack("l.kivpack", {{"L/package-info.json", R"({"name": "L", "package_extra": {"forcerestart": 1}})"}});
    const std::string folder = folder_package("F", R"({"name": "F"})");
    ASSERT_EQ(packages_unpack(incoming_id(), folder.c_str(), 0, 1), 0);
    fs::create_directories(base_ / "app" / "InApp");
    kiv::app::packages_set_user_folder_name(nullptr);
    packages_path_build();
    for (const std::string& item : {packed, later, std::string("F")})
        EXPECT_EQ(packages_unpack(incoming_id(), item.c_str(), 1, 1), -1) << item;
    EXPECT_FALSE(fs::exists(settings_ / "packages_install"));
    for (const char* name : {"F", "InApp", "Kiv", "Nothing"})
        EXPECT_EQ(packages_removepackage(gensym(name)), -1) << name;
    EXPECT_TRUE(fs::exists(base_ / "app" / "InApp"));
}

TEST_F(PackageInstall, RefusedNamesAndEntries)
{
    const struct {
        const char* what;
        ZipEntries entries;
        const char* log;
    } cases[] = {
        {"no name", {{"X/package-info.json", R"({"version": "1.0.0"})"}},
         "package installer: package-info.json is missing package name. Can't extract."},
        {"a separator", {{"X/package-info.json", R"({"name": "a/b"})"}}, "package name 'a/b' is not a folder name"},
        {"a parent", {{"X/package-info.json", R"({"name": ".."})"}}, "package name '..' is not a folder name"},
        {"an absolute path", {{"X/package-info.json", R"({"name": "/tmp/x"})"}}, "is not a folder name"},
        {"a backslash", {{"X/package-info.json", R"({"name": "a\\b"})"}}, "is not a folder name"},
        {"an entry escaping", {{"X/package-info.json", R"({"name": "Escaper"})"}, {"X/../../escaped.txt", "x"}}, nullptr},
        {"an absolute entry", {{"X/package-info.json", R"({"name": "Absolute"})"}, {"/abs.txt", "x"}}, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kiv::test::LogCapture log;
        const std::string item = kivpack("r" + std::to_string(n++) + ".kivpack", c.entries);
        EXPECT_EQ(packages_unpack(incoming_id(), item.c_str(), 1, 1), -1);
        if (c.log)
            EXPECT_TRUE(log.contains(c.log));
        EXPECT_TRUE(fs::is_empty(user()));
    }
    EXPECT_FALSE(fs::exists(base_ / "escaped.txt"));
    EXPECT_FALSE(fs::exists(user().parent_path() / "escaped.txt"));
    // Names from the install list are single folder names too.
    EXPECT_FALSE(packages_is_single_name("../x"));
    EXPECT_FALSE(packages_is_single_name(""));
    EXPECT_TRUE(packages_is_single_name("My Package 2"));
}

TEST_F(PackageInstall, ARefusedInstallLeavesTheInstalledCopyEnabled)
{
    ASSERT_EQ(packages_unpack(incoming_id(), folder_package("Tool-1", R"({"name": "Tool"})").c_str(), 0, 1), 0);
    ASSERT_EQ(packages_getenable(gensym("Tool")), 1);
    const std::string newer = kivpack("t.kivpack", {{"Tool/package-info.json", R"({"name": "Tool", "version": "2.0.0"})"}});
    EXPECT_EQ(packages_unpack(incoming_id(), newer.c_str(), 0, 1), -1);
    EXPECT_EQ(packages_getenable(gensym("Tool")), 1);
    EXPECT_EQ(entry_long("Tool", "enable"), 1);
    short id = 0;
    ASSERT_EQ(path_getpath(path_id(user() / "Tool"), "patchers", &id), 0);
    EXPECT_NE(pathlist_find(g_path_pathlist_search, id), nullptr);
    EXPECT_EQ(info_long("Tool", "version"), -99);  // still the first copy
}

TEST_F(PackageInstall, ModifiedAfterFiveSeconds)
{
    ASSERT_EQ(packages_unpack(incoming_id(), folder_package("M", R"({"name": "M"})").c_str(), 0, 1), 0);
    const auto installed = static_cast<t_ptr_uint>(entry_long("M", "installdate"));
    ASSERT_GT(installed, 0u);
    const struct {
        t_ptr_uint after;
        long modified;
    } cases[] = {{0, 0}, {4, 0}, {5, 0}, {6, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        date_everything(user() / "M", installed);
        short patchers = 0;
        ASSERT_EQ(path_getpath(path_id(user() / "M"), "patchers", &patchers), 0);
        ASSERT_EQ(path_setfilemoddate("p.kivpat", patchers, installed + c.after), 0);
        kiv::test::LogCapture log;
        EXPECT_EQ(packages_ismodified(gensym("M")), c.modified);
        EXPECT_EQ(log.contains("Modified file"), c.modified == 1);
    }
    // A folder newer itself counts as well.
    date_everything(user() / "M", installed);
    fs::create_directories(user() / "M" / "media");
    date_everything(user() / "M", installed);
    ASSERT_EQ(path_setfilemoddate("media", path_id(user() / "M"), installed + 6), 0);
    kiv::test::LogCapture log;
    EXPECT_EQ(packages_ismodified(gensym("M")), 1);
    EXPECT_TRUE(log.contains("Modified folder"));
    // A package without an install date is never modified.
    fs::create_directories(base_ / "app" / "Plain");
    packages_path_build();
    EXPECT_EQ(packages_ismodified(gensym("Plain")), 0);
}

TEST_F(PackageInstall, AModifiedCopyIsBackedUpAndAnUnchangedOneReplaced)
{
    ASSERT_EQ(packages_unpack(incoming_id(), folder_package("B-1", R"({"name": "B"})").c_str(), 0, 1), 0);
    ASSERT_EQ(packages_unpack(incoming_id(), folder_package("U-1", R"({"name": "U"})").c_str(), 0, 1), 0);
    const auto installed = static_cast<t_ptr_uint>(entry_long("B", "installdate"));
    std::ofstream(user() / "B" / "mine.txt") << "my changes";
    date_everything(user() / "B", installed);
    ASSERT_EQ(path_setfilemoddate("mine.txt", path_id(user() / "B"), installed + 60), 0);
    for (const char* name : {"B", "U"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(name) + "2.kivpack";
        const std::string json = std::string(R"({"name": ")") + name + R"(", "version": "2.0.0"})";
        const std::string newer = kivpack(file, {{std::string(name) + "/package-info.json", json}});
        EXPECT_EQ(packages_unpack(incoming_id(), newer.c_str(), 1, 1), 0);
        EXPECT_FALSE(fs::exists(user() / name / "mine.txt"));
        EXPECT_FALSE(fs::exists(user() / name / "patchers"));
        EXPECT_EQ(entry_long(name, "enable"), 1);
    }
    // Only the modified copy is archived, as "<name>_<date>.kivpack", and its folder then goes.
    const fs::path backups = base_ / "Packages (removed)";
    fs::path archive;
    ASSERT_TRUE(kiv::test::eventually([&] {
        archive.clear();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(backups, ec))
            if (e.path().extension() == ".kivpack")
                archive = e.path();
        return !archive.empty() && !fs::exists(backups / "B");
    }, std::chrono::seconds(20)));
    EXPECT_EQ(archive.filename().string().rfind("B_", 0), 0u) << archive;
    EXPECT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 1);
    juce::ZipFile zip(juce::File(archive.string()));
    ASSERT_NE(zip.getEntry("B/mine.txt"), nullptr);
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(*zip.getEntry("B/mine.txt")));
    EXPECT_EQ(in->readEntireStreamAsString(), "my changes");
}

// Archives are named to the minute: a second backup within it gets a name of its own.
TEST_F(PackageInstall, TwoBackupsOfOneMinuteAreBothKept)
{
    ASSERT_EQ(packages_unpack(incoming_id(), folder_package("T-1", R"({"name": "T"})").c_str(), 0, 1), 0);
    const fs::path backups = base_ / "Packages (removed)";
    const auto archives = [&] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(backups, ec))
            if (e.path().extension() == ".kivpack")
                found.push_back(e.path());
        return found;
    };
    for (const std::string text : {"first", "second"}) {
        SCOPED_TRACE(text);
        std::ofstream(user() / "T" / "mine.txt") << text;
        date_everything(user() / "T", static_cast<t_ptr_uint>(entry_long("T", "installdate")) + 60);
        const std::string newer = kivpack("t-" + text + ".kivpack", {{"T/package-info.json", R"({"name": "T"})"}});
        const size_t before = archives().size();
        ASSERT_EQ(packages_unpack(incoming_id(), newer.c_str(), 1, 1), 0);
        ASSERT_TRUE(kiv::test::eventually([&] { return archives().size() > before && !fs::exists(backups / "T"); },
                                          std::chrono::seconds(20)));
    }
    std::vector<std::string> kept;
    for (const fs::path& a : archives()) {
        juce::ZipFile zip(juce::File(a.string()));
        ASSERT_NE(zip.getEntry("T/mine.txt"), nullptr) << a;
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(*zip.getEntry("T/mine.txt")));
        kept.push_back(in->readEntireStreamAsString().toStdString());
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "second"}));
}

// The backup fails when neither the backup folder nor the desktop can be had, and when a folder of
// the package's name is already there (an earlier backup not archived, or the user's own on the
// desktop), which a move would replace: the install stops and keeps every copy.
TEST_F(PackageInstall, AFailedBackupKeepsTheModifiedCopy)
{
    const struct {
        const char* what;
        const char* backups;  // made as a folder, or as a file
        bool desktop;         // the desktop a folder, or a file
        const char* held;     // a folder of the package's name there, under base_
    } cases[] = {
        {"no backup folder, no desktop", nullptr, false, nullptr},
        {"an earlier backup", "Packages (removed)", true, "Packages (removed)"},
        {"a desktop folder", nullptr, true, "desk"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "K" + std::to_string(n++);
        const std::string info = R"({"name": ")" + name + R"("})";
        ASSERT_EQ(packages_unpack(incoming_id(), folder_package(name + "-1", info).c_str(), 0, 1), 0);
        std::ofstream(user() / name / "mine.txt") << "my changes";
        date_everything(user() / name, static_cast<t_ptr_uint>(entry_long(name.c_str(), "installdate")) + 60);
        std::error_code ec;
        for (const char* item : {"Packages (removed)", "desk"})
            fs::remove_all(base_ / item, ec);
        if (c.backups)
            fs::create_directories(base_ / c.backups);
        else
            std::ofstream(base_ / "Packages (removed)") << "a file";
        if (c.desktop)
            fs::create_directories(base_ / "desk");
        else
            std::ofstream(base_ / "desk") << "a file";
        if (c.held) {
            fs::create_directories(base_ / c.held / name);
            std::ofstream(base_ / c.held / name / "kept.txt") << "kept";
        }
        fs::create_directories(base_ / "config");
        std::ofstream(base_ / "config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"" << (base_ / "desk").string() << "\"\n";
        const char* had = std::getenv("XDG_CONFIG_HOME");
        const std::string kept = had ? had : "";
        setenv("XDG_CONFIG_HOME", (base_ / "config").c_str(), 1);
        const std::string newer = kivpack(name + "-2.kivpack", {{name + "/package-info.json", info}});
        kiv::test::LogCapture log;
        const long result = packages_unpack(incoming_id(), newer.c_str(), 1, 1);
        if (had)
            setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(log.contains("could not move old package " + name + " out of the way when updating"));
        EXPECT_EQ(read(user() / name / "mine.txt"), "my changes");
        EXPECT_TRUE(fs::exists(user() / name / "patchers" / "p.kivpat"));
        if (c.held)
            EXPECT_EQ(read(base_ / c.held / name / "kept.txt"), "kept");
    }
}

TEST_F(PackageInstall, RestartsCarryDeferredInstallsAndRemovals)
{
    const std::string later = kivpack(
        "later.kivpack", {{"Later/package-info.json", R"({"name": "Later", "package_extra": {"forcerestart": 1}})"},
                          {"Later/patchers/p.kivpat", "{}"}});
    // A removable package with an external needs a restart to go.
    ASSERT_EQ(packages_unpack(incoming_id(), folder_package("Coded-1", R"({"name": "Coded"})").c_str(), 0, 1), 0);
    fs::create_directories(user() / "Coded" / "externals" / "thing.qvo");
    ASSERT_EQ(packages_unpack(incoming_id(), folder_package("Gone-1", R"({"name": "Gone"})").c_str(), 0, 1), 0);
    EXPECT_EQ(packages_removepackage(gensym("Gone")), 0);
    EXPECT_FALSE(fs::exists(user() / "Gone"));
    EXPECT_EQ(entry_long("Gone", "vol"), -99);

    {
        kiv::test::LogCapture log;
        EXPECT_EQ(packages_unpack(incoming_id(), later.c_str(), 1, 1), 1);
        EXPECT_TRUE(log.contains("package installer: scheduling 'Later' for installation on restart"));
        EXPECT_EQ(packages_removepackage(gensym("Coded")), 1);
        EXPECT_TRUE(log.contains("package installer: scheduling for deletion on restart"));
    }
    EXPECT_FALSE(fs::exists(user() / "Later"));
    EXPECT_EQ(entry_long("Coded", "vol"), -99);
    EXPECT_TRUE(fs::exists(user() / "Coded"));
    const fs::path list = settings_ / "packages_install";
    EXPECT_TRUE(fs::exists(list / "later.kivpack"));
    EXPECT_TRUE(fs::exists(list / "Later" / "Later" / "patchers" / "p.kivpat"));
    t_dictionary* d = dictionary_fromjson(read(list / "packages_install.json").c_str());
    ASSERT_NE(d, nullptr);
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("install"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    auto* entry = static_cast<t_dictionary*>(atom_getobj(av));
    const char* text = nullptr;
    EXPECT_EQ(dictionary_getstring(entry, gensym("name"), &text), 0);
    EXPECT_STREQ(text, "later.kivpack");
    EXPECT_EQ(dictionary_getstring(entry, gensym("unpacked"), &text), 0);
    EXPECT_STREQ(text, "Later");
    ASSERT_EQ(dictionary_getatoms(d, gensym("remove"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    const bool is_symbol = atom_gettype(av) == atomtype_symbol;
    EXPECT_STREQ(is_symbol ? atom_getsym(av)->name : string_getptr(static_cast<t_string*>(atom_getobj(av))), "Coded");
    object_free(d);

    restart();
    EXPECT_FALSE(fs::exists(list));
    EXPECT_TRUE(fs::exists(user() / "Later" / "patchers" / "p.kivpat"));
    EXPECT_EQ(info_long("Later", "q52install"), 1);
    EXPECT_GT(info_long("Later", "installdate"), 0);
    EXPECT_EQ(entry_long("Later", "domain"), PACKAGES_DOMAIN_USER);
    EXPECT_FALSE(fs::exists(user() / "Coded"));
    EXPECT_EQ(entry_long("Coded", "vol"), -99);
}

TEST_F(PackageInstall, AnUnreadableOrHostileListIsDeletedAfterOnePass)
{
    const fs::path list = settings_ / "packages_install";
    const struct {
        const char* what;
        const char* json;
    } cases[] = {
        {"not JSON", "{ nope"},
        {"names leaving the folder",
         R"({"install": ["../../escape", {"name": "x", "unpacked": "../.."}, {"unpacked": "x"}, 7], "remove": ["Kiv", 3]})"},
        {"missing items", R"({"install": ["missing.kivpack", {"name": "missing"}]})"},
    };
    std::ofstream(base_ / "escape") << "not a package";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(list);
        std::ofstream(list / "packages_install.json") << c.json;
        restart();
        EXPECT_FALSE(fs::exists(list));
        EXPECT_TRUE(fs::is_empty(user()));
        EXPECT_TRUE(fs::exists(base_ / "escape"));
    }
}

}  // namespace
