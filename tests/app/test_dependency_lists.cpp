// A patcher's dependency list in a program started in this process: stored dependencies,
// externals and the files their boxes report, folders, packages, patcher files looked into and
// reused on a refresh, and the collective built from the list.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
#include "shell/startup.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

constexpr t_fourcc kDepTestText = 0x54455854;  // 'TEXT'
constexpr t_fourcc kDepTestJson = 0x4A534F4E;  // 'JSON'
constexpr t_fourcc kDepTestPackage = 0x706B6740;  // 'pkg@'

using DepTestStored = std::vector<std::pair<std::string, std::string>>;

// Patcher files in a folder of their own, loaded, and their dependency lists.
class DepListFiles {
protected:
    DepListFiles()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/deplistsXXXXXX";
        if (mkdtemp(templ.data()))
            base_ = fs::canonical(templ);
    }

    ~DepListFiles()
    {
        free_objects();
        std::error_code ec;
        if (!base_.empty())
            fs::remove_all(base_, ec);
    }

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

    // A patcher file of object boxes (the first sending to the second when asked) with stored
    // dependencies (name, type).
    void patch(const std::string& rel, const std::vector<std::string>& boxes, const DepTestStored& stored = {},
               bool firsttosecond = false)
    {
        std::string text = R"({"patcher": {"fileversion": 1, "rect": [0, 0, 400, 300], "boxes": [)";
        for (size_t i = 0; i < boxes.size(); ++i)
            text += std::string(i ? "," : "") + R"({"box": {"id": "obj-)" + std::to_string(i) +
                    R"(", "kivclass": "newobj", "patching_rect": [10, )" + std::to_string(10 + 30 * i) +
                    R"(, 120, 22], "text": ")" + boxes[i] + "\"}}";
        text += R"(], "lines": [)";
        if (firsttosecond)
            text += R"({"patchline": {"source": ["obj-0", 0], "destination": ["obj-1", 0]}})";
        text += R"(], "dependencies": [)";
        for (size_t i = 0; i < stored.size(); ++i)
            text += std::string(i ? "," : "") + R"({"name": ")" + stored[i].first + R"(", "type": ")" +
                    stored[i].second + "\"}";
        text += "]}}";
        file(rel, text);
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

    fs::path base_;
    std::vector<object*> objects_;
};

class DependencyLists : public ::testing::Test, protected DepListFiles {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(base_.empty());
        kiv::app::CommandLine cl;
        cl.headless = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        started_ = true;
    }

    void TearDown() override
    {
        free_objects();
        if (started_)
            kiv::app::stop_layers();
    }

    bool started_ = false;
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
    file("data.txt");
    file("media/clip.wav");
    patch("root.kivpat", {"depprobe 0 data.txt", "depprobe 1 clip.wav"}, {{"data.txt", "TEXT"}, {"absent.txt", "TEXT"}});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> expected{"data.txt", "absent.txt", "depprobe.qvo", "clip.wav"};
    EXPECT_EQ(names(list), expected);

    t_dependency* data = record(list, "data.txt");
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
    EXPECT_EQ(record(list, "absent.txt")->path, 0);
    // Bit 0 of a report is 0x4 on the record; the external is no explicit dependency.
    EXPECT_EQ(record(list, "clip.wav")->flags, DEPENDENCY_FLAG_REPORTED);
    EXPECT_EQ(record(list, "clip.wav")->path, dir_id("media"));
    EXPECT_EQ(record(list, "depprobe.qvo")->flags, 0);
    EXPECT_EQ(record(list, "depprobe.qvo")->classname, nullptr);
    short bundles = 0;
    char last[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(KIV_APP_TEST_BUNDLES "/", &bundles, last), 0);
    EXPECT_EQ(record(list, "depprobe.qvo")->path, bundles);
}

TEST_F(DependencyLists, ANameWithoutSuffixMatchesTheRecordOfARequestedType)
{
    file("data.txt");
    patch("root.kivpat", {}, {{"data.txt", "TEXT"}});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    struct Case {
        const char* name;
        t_fourcc type;
        const char* found;
    };
    const Case cases[] = {
        {"data.txt", kDepTestJson, "data.txt"},  // the same name, whatever the types
        {"data", kDepTestText, "data.txt"},
        {"data", kDepTestJson, nullptr},
        {"dat", kDepTestText, nullptr},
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
    EXPECT_EQ(dependencylist_adddependency(x, gensym("data"), 0, &text, 1, 0, gensym("other"), nullptr, 0),
              record(list, "data.txt"));
    EXPECT_EQ(dependencylist_getsize(list), 1);
}

TEST_F(DependencyLists, AnExternalUsedUnderAnotherClassNameKeepsIt)
{
    nametab_add(gensym("depprobe.alias"), gensym("depprobe"), nullptr, nullptr);
    patch("root.kivpat", {"depprobe.alias 0 nothing.txt"});
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    t_dependency* d = record(list, "depprobe.qvo");
    ASSERT_NE(d, nullptr) << ::testing::PrintToString(names(list));
    EXPECT_EQ(d->classname, gensym("depprobe.alias"));
    // What the box reports comes from the external's file.
    EXPECT_EQ(sources(record(list, "nothing.txt")), std::vector<std::string>{"depprobe.qvo"});
}

TEST_F(DependencyLists, ConsolidationRemovesFilesReportedAsInsideAFolderDependency)
{
    file("media/clip.wav");
    file("media/loop.wav");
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
        patch(rel, {"depprobe folder media", std::string("depprobe ") + c.flags + " clip.wav"});
        object* list = list_of(rel);
        ASSERT_NE(list, nullptr);
        t_dependency* folder = record(list, "media");
        ASSERT_NE(folder, nullptr) << ::testing::PrintToString(names(list));
        EXPECT_EQ(folder->flags, DEPENDENCY_FLAG_ADDEDFOLDER);
        EXPECT_EQ(folder->path, dir_id(""));
        t_dependency* clip = record(list, "clip.wav");
        if (!c.recordflags) {
            EXPECT_EQ(clip, nullptr);
        } else {
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->flags, c.recordflags == 0x1 ? 0 : c.recordflags);
        }
    }
    // A stored folder dependency lists its files, found only there; a file also found another
    // way loses that mark.
    patch("listing.kivpat", {"depprobe 0 loop.wav"}, {{"media", "fold"}});
    object* list = list_of("listing.kivpat");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(record(list, "clip.wav"), nullptr) << ::testing::PrintToString(names(list));
    EXPECT_EQ(record(list, "clip.wav")->flags, DEPENDENCY_FLAG_FROMONLYFOLDER);
    EXPECT_EQ(sources(record(list, "clip.wav")), std::vector<std::string>{"media"});
    EXPECT_EQ(record(list, "loop.wav")->flags, 0);
    EXPECT_EQ(record(list, "media")->flags, DEPENDENCY_FLAG_EXPLICIT);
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
    file("data.txt");
    patch("root.kivpat", {}, {{"data.txt", "TEXT"}});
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
    file("one.txt");
    file("two.txt");
    patch("abs.kivpat", {"loadbang", "print deplist_started"}, {{"one.txt", "TEXT"}}, true);
    patch("root.kivpat", {}, {{"abs.kivpat", "JSON"}});
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    object* list = list_of("root.kivpat");
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> first{"abs.kivpat", "one.txt"};
    EXPECT_EQ(names(list), first);
    EXPECT_EQ(sources(record(list, "one.txt")), std::vector<std::string>{"abs.kivpat"});
    EXPECT_EQ(record(list, "one.txt")->flags, 0);

    // The file changes but keeps its date: the refresh reuses what the last walk found in it.
    const fs::path abs = base_ / "abs.kivpat";
    const auto date = fs::last_write_time(abs);
    patch("abs.kivpat", {"loadbang", "print deplist_started"}, {{"two.txt", "TEXT"}}, true);
    fs::last_write_time(abs, date);
    dependencylist_refresh(list);
    EXPECT_EQ(names(list), first);
    // A new date: it is loaded and walked again.
    fs::last_write_time(abs, date + std::chrono::seconds(5));
    dependencylist_refresh(list);
    const std::vector<std::string> second{"abs.kivpat", "two.txt"};
    EXPECT_EQ(names(list), second);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("deplist_started"), std::string::npos) << line;
}

}  // namespace
