// A patcher's dependency list in a program started in this process: stored dependencies,
// externals and the files their boxes report, folders, packages, patcher files looked into and
// reused on a refresh, and the collective built from the list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/collective.h"
#include "kiv/fileref.h"
#include "kiv/fileusage.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher_dependencies.h"
#include "kiv/nametab.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "dependencies/dependencylist.h"
#include "editing_environment.h"
#include "program_support.h"
#include "shell/command_line.h"
#include "shell/startup.h"
#include "started_app_fixture.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

constexpr t_fourcc kDepTestText = 0x54455854;  // 'TEXT'
constexpr t_fourcc kDepTestJson = 0x4A534F4E;  // 'JSON'
constexpr t_fourcc kDepTestPackage = 0x706B6740;  // 'pkg@'

using DepTestStored = std::vector<std::pair<std::string, std::string>>;

// A patcher file of object boxes, cords from outlet 0 to inlet 0 (box indexes) and stored
// dependencies (name, type).
std::string deplist_patcher_text(const std::vector<std::string>& boxes, const DepTestStored& stored,
                                 const std::vector<std::pair<int, int>>& cords)
{
    std::string text = R"({"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300], "boxes": [)";
    for (size_t i = 0; i < boxes.size(); ++i)
        text += std::string(i ? "," : "") + R"({"box": {"id": "obj-)" + std::to_string(i) +
                R"(", "kivclass": "newobj", "patching_rect": [10, )" + std::to_string(10 + 30 * i) +
                R"(, 120, 22], "text": ")" + boxes[i] + "\"}}";
    text += R"(], "lines": [)";
    for (size_t i = 0; i < cords.size(); ++i)
        text += std::string(i ? "," : "") + R"({"patchline": {"source": ["obj-)" + std::to_string(cords[i].first) +
                R"(", 0], "destination": ["obj-)" + std::to_string(cords[i].second) + R"(", 0]}})";
    text += R"(], "dependencies": [)";
    for (size_t i = 0; i < stored.size(); ++i)
        text += std::string(i ? "," : "") + R"({"name": ")" + stored[i].first + R"(", "type": ")" +
                stored[i].second + "\"}";
    return text + "]}}";
}

// Patcher files in a folder of their own, loaded, and their dependency lists.
class DepListFiles {
protected:
    DepListFiles() = default;
    ~DepListFiles() { free_objects(); }

    DepListFiles(const DepListFiles&) = delete;
    DepListFiles& operator=(const DepListFiles&) = delete;

    // Frees the lists and patchers, and takes the folder off the search path.
    void free_objects()
    {
        for (object* o : objects_)
            object_free(o);
        objects_.clear();
        if (!base_.empty())
            path_removenamed(0, base_.c_str());
    }

    void file(const std::string& rel, const std::string& text = "x")
    {
        fs::create_directories((base_ / rel).parent_path());
        std::ofstream(base_ / rel, std::ios::binary) << text;
    }

    short dir_id(const std::string& rel)
    {
        fs::create_directories(base_ / rel);
        short vol = 0;
        char name[MAX_FILENAME_CHARS] = "";
        return path_frompathname(((base_ / rel).string() + "/").c_str(), &vol, name) == 0 ? vol : 0;
    }

    void patch(const std::string& rel, const std::vector<std::string>& boxes, const DepTestStored& stored = {},
               const std::vector<std::pair<int, int>>& cords = {})
    {
        file(rel, deplist_patcher_text(boxes, stored, cords));
    }

    // The patcher file loaded, and its dependency list; the base folder and its sub-folders as
    // they are now are on the search path.
    object* list_of(const std::string& rel)
    {
        path_removenamed(0, base_.c_str());
        path_addnamed(PATHLIST_KIND_SEARCH, base_.c_str(), 1);
        auto* patcher = static_cast<object*>(fileload(rel.c_str(), dir_id("")));
        if (!patcher)
            return nullptr;
        objects_.push_back(patcher);
        object* list = dependencylist_new(reinterpret_cast<t_jpatcher*>(patcher));
        if (list)
            objects_.insert(objects_.begin(), list);
        return list;
    }

    static std::vector<std::string> names(object* list)
    {
        std::vector<std::string> out;
        for (t_atom_long i = 0, n = dependencylist_getsize(list); i < n; ++i)
            out.push_back(dependencylist_getindex(list, i)->name->name);
        return out;
    }

    static t_dependency* record(object* list, const std::string& name)
    {
        for (t_atom_long i = 0, n = dependencylist_getsize(list); i < n; ++i)
            if (dependencylist_getindex(list, i)->name == gensym(name.c_str()))
                return dependencylist_getindex(list, i);
        return nullptr;
    }

    static std::vector<std::string> sources(t_dependency* d)
    {
        std::vector<std::string> out;
        long ac = 0;
        atom* av = nullptr;
        if (!d || dependency_attrgetsources(d, nullptr, &ac, &av) != 0)
            return {"(refused)"};
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getsym(av + i)->name);
        sysmem_freeptr(av);
        return out;
    }

    static void report(object* list, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        binbuf* b = binbuf_new();
        char* p = text.data();
        binbuf_text(b, &p, -1);
        dependencylist_evalfileusage(reinterpret_cast<t_dependencylist*>(list), b);
        object_free(b);
    }

    kiv::test::TempFolder folder_;
    const fs::path base_ = fs::path(folder_.path());
    std::vector<object*> objects_;
};

// The test externals come from the build's bundles folder. The search path has it only when the
// process's first start was a runtime's, which adds the program's folder with its sub-folders:
// otherwise the fixture adds it, and takes off what it added.
class DependencyLists : public kiv::test::StartedApp, protected DepListFiles {
protected:
    void SetUp() override
    {
        StartedApp::SetUp();
        if (HasFatalFailure())
            return;
        short bundles = 0;
        char name[MAX_FILENAME_CHARS] = "";
        ASSERT_EQ(path_frompathname(KIV_APP_TEST_BUNDLES "/", &bundles, name), 0);
        added_bundles_ = true;
        for (const t_pathlink* link = g_path_pathlist_search; link; link = link->next)
            added_bundles_ = added_bundles_ && link->path != bundles;
        if (added_bundles_)
            path_addpath(bundles, 0, 0);
    }
    void TearDown() override
    {
        free_objects();
        if (added_bundles_)
            path_removenamed(0, KIV_APP_TEST_BUNDLES);
        StartedApp::TearDown();
    }

private:
    bool added_bundles_ = false;
};

// The editing environment, which saves patchers (and so writes them into collectives): the
// kernel and the patcher layers only, with the dependency classes.
class DependencyListsEditing : public kiv::test::EditingEnvironment, protected DepListFiles {
protected:
    void SetUp() override
    {
        EditingEnvironment::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(dependencylist_initclass(), 0);
        ASSERT_EQ(dependency_initclass(), 0);
    }

    void TearDown() override { free_objects(); }
};

TEST_F(DependencyLists, StoredDependenciesAndReportedFilesWithTheirSources)
{
    file("dl_data.txt");
    file("dl_media/dl_clip.wav");
    patch("root.kivpat", {"depprobe 0 dl_data.txt", "depprobe 1 dl_clip.wav"}, {{"dl_data.txt", "TEXT"}, {"dl_absent.txt", "TEXT"}});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> expected{"dl_data.txt", "dl_absent.txt", "depprobe.qvo", "dl_clip.wav"};
    EXPECT_EQ(names(list), expected);

    t_dependency* data = record(list, "dl_data.txt");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->type, kDepTestText);
    EXPECT_EQ(data->flags, DEPENDENCY_FLAG_EXPLICIT);
    EXPECT_EQ(data->path, dir_id(""));
    EXPECT_EQ(data->size, 1);
    EXPECT_NE(data->modtime, 0);
    const std::vector<std::string> both{"root.kivpat", "depprobe.qvo"};
    EXPECT_EQ(sources(data), both);
    // A caller's array shorter than the sources is refused; one long enough is filled.
    atom two[2];
    atom* av = two;
    long ac = 1;
    EXPECT_NE(dependency_attrgetsources(data, nullptr, &ac, &av), 0);
    ac = 2;
    EXPECT_EQ(dependency_attrgetsources(data, nullptr, &ac, &av), 0);
    EXPECT_EQ(atom_getsym(two + 1), gensym("depprobe.qvo"));

    // A file that is not found still gets a record.
    EXPECT_EQ(record(list, "dl_absent.txt")->path, 0);
    // Bit 0 of a report is 0x4 on the record; the external is no explicit dependency.
    EXPECT_EQ(record(list, "dl_clip.wav")->flags, DEPENDENCY_FLAG_REPORTED);
    EXPECT_EQ(record(list, "dl_clip.wav")->path, dir_id("dl_media"));
    EXPECT_EQ(record(list, "depprobe.qvo")->flags, 0);
    EXPECT_EQ(record(list, "depprobe.qvo")->classname, nullptr);
    short bundles = 0;
    char last[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(KIV_APP_TEST_BUNDLES "/", &bundles, last), 0);
    EXPECT_EQ(record(list, "depprobe.qvo")->path, bundles);

    // A patcher without a file gives its records the empty symbol as source.
    auto* loose = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(loose, nullptr);
    objects_.push_back(reinterpret_cast<object*>(loose));
    ASSERT_EQ(jpatcher_adddependency(loose, gensym("dl_data.txt"), kDepTestText), 0);
    object* other = dependencylist_new(loose);
    ASSERT_NE(other, nullptr);
    objects_.insert(objects_.begin(), other);
    EXPECT_EQ(sources(record(other, "dl_data.txt")), std::vector<std::string>{""});
}

// The process's first start of the layers as the editing program, whose search path then lacks
// the program's folder and its sub-folders for the whole process.
class DependencyListsAfterAnEditingStart : public DependencyLists {
protected:
    static void SetUpTestSuite()
    {
        kiv::app::CommandLine cl;
        cl.edit = true;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        kiv::app::stop_layers();
    }
};

TEST_F(DependencyListsAfterAnEditingStart, TheTestExternalIsFound)
{
    patch("root.kivpat", {"depprobe 0 dl_nothing.txt"});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    t_dependency* d = record(list, "depprobe.qvo");
    ASSERT_NE(d, nullptr) << ::testing::PrintToString(names(list));
    short bundles = 0;
    char last[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(KIV_APP_TEST_BUNDLES "/", &bundles, last), 0);
    EXPECT_EQ(d->path, bundles);
}

TEST_F(DependencyLists, ANameWithoutSuffixMatchesTheRecordOfARequestedType)
{
    file("dl_data.txt");
    patch("root.kivpat", {}, {{"dl_data.txt", "TEXT"}});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    struct Case {
        const char* name;
        t_fourcc type;
        const char* found;
    };
    const Case cases[] = {
        {"dl_data.txt", kDepTestJson, "dl_data.txt"},  // the same name, whatever the types
        {"dl_data", kDepTestText, "dl_data.txt"},
        {"dl_data", kDepTestJson, nullptr},
        {"dl_dat", kDepTestText, nullptr},
    };
    for (const Case& c : cases) {
        t_fourcc type = c.type;
        auto* d = static_cast<t_dependency*>(
            object_method(list, gensym("getnamed"), gensym(c.name), &type, t_atom_long(1)));
        EXPECT_EQ(d ? std::string(d->name->name) : "", c.found ? c.found : "") << c.name;
    }
    // Adding the suffix-less name reuses the record.
    auto* x = reinterpret_cast<t_dependencylist*>(list);
    const t_fourcc text = kDepTestText;
    EXPECT_EQ(dependencylist_adddependency(x, gensym("dl_data"), 0, &text, 1, 0, gensym("other"), nullptr, 0),
              record(list, "dl_data.txt"));
    EXPECT_EQ(dependencylist_getsize(list), 1);
}

TEST_F(DependencyLists, AnExternalUsedUnderAnotherClassNameKeepsIt)
{
    nametab_add(gensym("depprobe.alias"), gensym("depprobe"), nullptr, nullptr);
    patch("root.kivpat", {"depprobe.alias 0 dl_nothing.txt"});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    t_dependency* d = record(list, "depprobe.qvo");
    ASSERT_NE(d, nullptr) << ::testing::PrintToString(names(list));
    EXPECT_EQ(d->classname, gensym("depprobe.alias"));
    // What the box reports comes from the external's file.
    EXPECT_EQ(sources(record(list, "dl_nothing.txt")), std::vector<std::string>{"depprobe.qvo"});
}

TEST_F(DependencyLists, ConsolidationRemovesFilesReportedAsInsideAFolderDependency)
{
    file("dl_media/dl_clip.wav");
    file("dl_media/dl_loop.wav");
    struct Case {
        const char* flags;
        t_atom_long recordflags;  // 0: removed
    };
    const Case cases[] = {
        {"4", 0},
        {"0", 0x1},  // stays: marked by nothing but its folder
        {"1", DEPENDENCY_FLAG_REPORTED},
        {"5", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string rel = "root" + std::to_string(n++) + ".kivpat";
        patch(rel, {"depprobe folder dl_media", std::string("depprobe ") + c.flags + " dl_clip.wav"});
        object* list = list_of(rel);
        ASSERT_NE(list, nullptr);
        t_dependency* folder = record(list, "dl_media");
        ASSERT_NE(folder, nullptr) << ::testing::PrintToString(names(list));
        EXPECT_EQ(folder->flags, DEPENDENCY_FLAG_ADDEDFOLDER);
        EXPECT_EQ(folder->path, dir_id(""));
        t_dependency* clip = record(list, "dl_clip.wav");
        if (!c.recordflags) {
            EXPECT_EQ(clip, nullptr);
        } else {
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->flags, c.recordflags == 0x1 ? 0 : c.recordflags);
        }
    }
    // A stored folder dependency lists its files, found only there; a file also found another
    // way loses that mark; one reported as inside a folder goes.
    file("dl_media/dl_pad.wav");
    patch("dl_listing.kivpat", {"depprobe 0 dl_loop.wav", "depprobe 4 dl_clip.wav"}, {{"dl_media", "fold"}});
    object* list = list_of("dl_listing.kivpat");
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> listed{"dl_media", "dl_loop.wav", "dl_pad.wav", "depprobe.qvo"};
    EXPECT_EQ(names(list), listed);
    ASSERT_NE(record(list, "dl_pad.wav"), nullptr);
    EXPECT_EQ(record(list, "dl_pad.wav")->flags, DEPENDENCY_FLAG_FROMONLYFOLDER);
    EXPECT_EQ(sources(record(list, "dl_pad.wav")), std::vector<std::string>{"dl_media"});
    EXPECT_EQ(record(list, "dl_loop.wav")->flags, 0);
    EXPECT_EQ(record(list, "dl_media")->flags, DEPENDENCY_FLAG_EXPLICIT);
    // A collective leaves out the folder found, counting the files and the external.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(list, gensym("getfilteredsize"), t_atom_long(0))), 3);
}

TEST_F(DependencyLists, PackagesAreRecordedOnceAndTheOtherReportsAddNothing)
{
    patch("root.kivpat", {});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    report(list, {"#CX addpackage Foo Foo_1_2;", "#CX addpackage Foo Foo_1_3;", "#CX copyfolder x 1;",
                  "#CX makefolder y;", "#CX addfile 0;"});
    ASSERT_EQ(names(list), std::vector<std::string>{"Foo"});
    t_dependency* d = record(list, "Foo");
    EXPECT_EQ(d->type, kDepTestPackage);
    EXPECT_EQ(d->flags, DEPENDENCY_FLAG_PACKAGE);
    EXPECT_EQ(sources(d), std::vector<std::string>{"Foo_1_2"});
    EXPECT_EQ(gensym("#CX")->binding, nullptr);
    // Packages leave a collective with flag 8.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(list, gensym("getfilteredsize"), t_atom_long(0))), 1);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(list, gensym("getfilteredsize"), t_atom_long(8))), 0);
}

TEST_F(DependencyListsEditing, ACollectiveGetsThePatcherAndTheFillerUnlessItHasALowPriorityEntry)
{
    file("dl_data.txt");
    patch("root.kivpat", {}, {{"dl_data.txt", "TEXT"}});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(list, gensym("buildtofile"))), -1);
    struct Case {
        t_atom_long flags;
        bool lowpriority;
        bool filler;
    };
    const Case cases[] = {{2, false, true}, {0, false, false}, {2, true, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        t_xpcoll* coll = nullptr;
        const std::string name = "built" + std::to_string(n++) + ".kivcol";
        ASSERT_EQ(xpcoll_beginwrite(name.c_str(), dir_id(""), &coll), 0);
        if (c.lowpriority) {
            t_handle h = sysmem_newhandleclear(4);
            xpcoll_addhandle(coll, h, "low.txt", kDepTestText, 0, 0, XPCOLL_FLAG_LOWPRIORITY, 0);
            sysmem_freehandle(h);
        }
        EXPECT_EQ(object_method(list, gensym("buildcollective"), coll, c.flags), nullptr);
        long count = 0;
        t_xpcentry** entries = xpcoll_getentries(coll, &count);
        std::vector<std::string> got;
        for (long i = 0; i < count; ++i) {
            const t_xpcentry* e = entries[i];
            got.push_back(e->filename ? e->filename->name : "");
            if (got.back() == "fff888aaakkkeee") {
                EXPECT_EQ(e->size, 16u);
                EXPECT_EQ(e->type, 0x624A414Du);  // 'bJAM'
                EXPECT_EQ(e->flags & 0x20, 0x20);
            } else if (got.back() == "root.kivpat") {
                EXPECT_EQ(e->type, kDepTestJson);
                EXPECT_GT(e->size, 0u);
            }
        }
        std::vector<std::string> expected;
        if (c.lowpriority)
            expected.push_back("low.txt");
        expected.push_back("root.kivpat");
        if (c.filler)
            expected.push_back("fff888aaakkkeee");
        EXPECT_EQ(got, expected);
        EXPECT_EQ(xpcoll_endwrite(coll), 0);
        xpcoll_free(coll);
    }
}

TEST_F(DependencyLists, APatcherFileIsLookedIntoWithoutStartingAndReusedWhileItsDateHolds)
{
    file("dl_one.txt");
    file("dl_two.txt");
    patch("dl_abs.kivpat", {"loadbang", "depprobe"}, {{"dl_one.txt", "TEXT"}}, {{0, 1}});
    patch("root.kivpat", {}, {{"dl_abs.kivpat", "JSON"}});
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> first{"dl_abs.kivpat", "dl_one.txt", "depprobe.qvo"};
    EXPECT_EQ(names(list), first);
    EXPECT_EQ(sources(record(list, "dl_one.txt")), std::vector<std::string>{"dl_abs.kivpat"});
    EXPECT_EQ(record(list, "dl_one.txt")->flags, 0);

    // The file changes but keeps its date: the refresh reuses what the last walk found in it.
    const fs::path abs = base_ / "dl_abs.kivpat";
    const auto date = fs::last_write_time(abs);
    patch("dl_abs.kivpat", {"loadbang", "depprobe"}, {{"dl_two.txt", "TEXT"}}, {{0, 1}});
    fs::last_write_time(abs, date);
    dependencylist_refresh(list);
    EXPECT_EQ(names(list), first);
    // A new date: it is loaded and walked again.
    fs::last_write_time(abs, date + std::chrono::seconds(5));
    dependencylist_refresh(list);
    const std::vector<std::string> second{"dl_abs.kivpat", "dl_two.txt", "depprobe.qvo"};
    EXPECT_EQ(names(list), second);
    // Its loadbang never reached the box.
    EXPECT_FALSE(log.contains("depprobe banged"));
}

// A patcher file looked into leaves the walk that found it searching from its own folder.
TEST_F(DependencyLists, NamesAfterAPatcherFileLookedIntoAreFoundFromTheWalksOwnFolder)
{
    file("dl_same.txt");
    file("dl_sub/dl_same.txt");
    patch("dl_sub/dl_inner.kivpat", {});
    patch("root.kivpat", {}, {{"dl_inner.kivpat", "JSON"}, {"dl_same.txt", "TEXT"}});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(record(list, "dl_inner.kivpat"), nullptr) << ::testing::PrintToString(names(list));
    ASSERT_NE(record(list, "dl_same.txt"), nullptr) << ::testing::PrintToString(names(list));
    EXPECT_EQ(record(list, "dl_inner.kivpat")->path, dir_id("dl_sub"));
    EXPECT_EQ(record(list, "dl_same.txt")->path, dir_id(""));
}

// In the program: the patcher's "dependency dumpall" lists what the patcher needs, and the patcher
// file it depends on is looked into without starting.
TEST(DependencyListsInProgram, DumpallListsStoredReportedAndExternalFilesWithTheirSources)
{
    kiv::test::TempFolder folder;
    const fs::path dir = folder.path();
    fs::copy(KIV_APP_TEST_BUNDLES "/depprobe.qvo", dir / "depprobe.qvo", fs::copy_options::recursive);
    std::ofstream(dir / "data.txt") << "x";
    std::ofstream(dir / "abs.kivpat") << deplist_patcher_text({"loadbang", "print started"}, {{"data.txt", "TEXT"}},
                                                            {{0, 1}});
    std::ofstream(dir / "root.kivpat") << deplist_patcher_text(
        {"loadbang", "pack dependency dumpall", "thispatcher", "depprobe 1 data.txt"},
        {{"data.txt", "TEXT"}, {"abs.kivpat", "JSON"}}, {{0, 1}, {1, 2}});
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--until-idle root.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(run.out.find("started"), std::string::npos) << run.out;
    // The listing without its dates (each source is a line of its own).
    std::istringstream in(run.out);
    std::string listing;
    for (std::string line; std::getline(in, line);)
        if (line.find("diskfilemodtime=") == std::string::npos)
            listing += line + "\n";
    EXPECT_EQ(listing,
              "dependencies: 3 total\n"
              "  name=data.txt\n    type=1413830740\n    flags=DEPENDENCY_FLAG_EXPLICIT\n    diskfilesize=1\n"
              "    sources=[\nroot.kivpat, \nabs.kivpat, \ndepprobe.qvo\n]\n"
              "  name=abs.kivpat\n    type=1246973774\n    flags=DEPENDENCY_FLAG_EXPLICIT\n    diskfilesize=" +
                  std::to_string(fs::file_size(dir / "abs.kivpat")) +
                  "\n    sources=[\nroot.kivpat\n]\n"
                  "  name=depprobe.qvo\n    type=1766613336\n    flags=\n    diskfilesize=0\n"
                  "    sources=[\nroot.kivpat\n]\n");
}

}  // namespace

