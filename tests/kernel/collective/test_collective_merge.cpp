// Merging collectives back to disk: the action each entry gets against a disk file of its
// name, what a merge writes and keeps, entry names that would leave the destination, and
// unfreezing a device into its project's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kernel/collective/collective_test_support.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileinfo.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/pathcache.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace {

using namespace kiv::test;
namespace fs = std::filesystem;
using kiv::objects::as_method;

// What the fake project and device were sent, in order.
std::vector<std::string> g_sent;

// A project stand-in: its folder, the files it wants kept, and the development-path attribute.
struct FakeProject {
    object ob;
    t_atom_long devpathtype;
    short path;
    short defaultpath;
    std::set<std::string>* wanted;
};

void project_setunfreezing(FakeProject*, t_atom_long on)
{
    g_sent.push_back("setunfreezing " + std::to_string(on));
}
void* project_getprojectpath(FakeProject* p)
{
    g_sent.push_back("getprojectpath");
    return reinterpret_cast<void*>(t_ptr_int(p->path));
}
void project_getprojectpath_default(FakeProject* p)
{
    g_sent.push_back("getprojectpath_default");
    p->path = p->defaultpath;
}
void* project_getpotential(FakeProject*)
{
    return gensym("/home/u/dev");
}
void project_ensuredevpath(FakeProject*)
{
    g_sent.push_back("ensuredevpath");
}
void* project_filewantsglobal(FakeProject* p, symbol* name)
{
    return reinterpret_cast<void*>(t_ptr_int(p->wanted->count(name->name)));
}
void project_setfilewantsglobal(FakeProject*, symbol* name)
{
    g_sent.push_back(std::string("setfilewantsglobal ") + name->name);
}

FakeProject* make_project()
{
    static kivclass* c = [] {
        kivclass* k = class_new("coll_fake_project", nullptr, nullptr, sizeof(FakeProject), nullptr, 0);
        class_addmethod(k, as_method(&project_setunfreezing), "setunfreezing", atomtype_cant, 0);
        class_addmethod(k, as_method(&project_getprojectpath), "getprojectpath", atomtype_cant, 0);
        class_addmethod(k, as_method(&project_getprojectpath_default), "getprojectpath_default", atomtype_cant, 0);
        class_addmethod(k, as_method(&project_getpotential), "getpotentialprojectpathname", atomtype_cant, 0);
        class_addmethod(k, as_method(&project_ensuredevpath), "ensuredevpath", atomtype_cant, 0);
        class_addmethod(k, as_method(&project_filewantsglobal), "filewantsglobal", atomtype_cant, 0);
        class_addmethod(k, as_method(&project_setfilewantsglobal), "setfilewantsglobal", atomtype_cant, 0);
        class_addattr(k, attr_offset_new("devpathtype", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(FakeProject, devpathtype)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<FakeProject*>(object_alloc(c));
}

// A frozen device stand-in: it holds a reference on its collective until sent "setcoll".
struct FakeDevice {
    object ob;
    symbol* name;
    t_atom_long cansave;
    t_xpcoll* coll;
};

void device_setcoll(FakeDevice* d, t_xpcoll* coll)
{
    g_sent.push_back(coll ? "setcoll" : "setcoll none");
    if (d->coll)
        xpcoll_dereference(d->coll);
    d->coll = coll;
    if (coll)
        xpcoll_reference(coll);
}

FakeDevice* make_device(t_xpcoll* coll)
{
    static kivclass* c = [] {
        kivclass* k = class_new("coll_fake_device", nullptr, nullptr, sizeof(FakeDevice), nullptr, 0);
        class_addmethod(k, as_method(&device_setcoll), "setcoll", atomtype_cant, 0);
        class_addattr(k, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, offsetof(FakeDevice, name)));
        class_addattr(k, attr_offset_new("cansave", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(FakeDevice, cansave)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto* d = static_cast<FakeDevice*>(object_alloc(c));
    d->name = gensym("Echo");
    d->coll = coll;
    xpcoll_reference(coll);
    return d;
}

// The console, and the project of the current event.
class MergeCore : public CollCore {
public:
    t_kiv_err event_getproject(object** out) override
    {
        *out = project;
        return 0;
    }
    object* project = nullptr;
};

long answer_with(long a)
{
    static long s_answer = 1;
    if (a)
        s_answer = a;
    return s_answer;
}

long ask_hook(const char*, const char*, long flags)
{
    g_sent.push_back("ask " + std::to_string(flags));
    return answer_with(0);
}

class CollectiveMerge : public CollectiveFixture {
protected:
    void SetUp() override
    {
        CollectiveFixture::SetUp();
        kiv::set_core_interface(&mcore);
        g_sent.clear();
        fs::create_directories(folder.file("disk"));
        fs::create_directories(folder.file("base"));
        disk = path_frompath(folder.file("disk"));
        base = path_frompath(folder.file("base"));
        path_build(&g_path_pathlist_search, disk, 0);
        path_buildcache();
    }
    void TearDown() override
    {
        path_freelist(&g_path_pathlist_search);
        path_freecache();
        CollectiveFixture::TearDown();
    }
    // A disk file of the search path; its time (seconds since 1904).
    int64_t disk_file(const std::string& name, const std::string& bytes)
    {
        write_file(folder.file("disk/" + name), bytes);
        path_freecache();
        path_buildcache();
        t_ptr_uint date = 0;
        path_getfilemoddate(name.c_str(), disk, &date);
        return int64_t(date);
    }
    static t_xpcentry* entry(t_xpcoll* x, const char* name)
    {
        t_xpcentry* e = xpcoll_getnamedentry(x, name);
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    // The files under the folder, as paths relative to it, with their bytes.
    std::map<std::string, std::string> tree(const std::string& sub)
    {
        std::map<std::string, std::string> out;
        const fs::path root = folder.file(sub);
        for (const auto& it : fs::recursive_directory_iterator(root))
            if (it.is_regular_file())
                out[fs::relative(it.path(), root).string()] = read_file(it.path().string());
        return out;
    }
    // The one discarded-files folder under base/dest, relative to base.
    std::string discarded_folder()
    {
        std::vector<std::string> found;
        const fs::path bin = folder.file("base/dest/discarded");
        if (fs::exists(bin))
            for (const auto& it : fs::directory_iterator(bin))
                found.push_back(it.path().filename().string());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? "" : "dest/discarded/" + found[0];
    }

    MergeCore mcore;
    short disk = 0;
    short base = 0;
};

TEST_F(CollectiveMerge, InitMergeChoosesEachEntrysAction)
{
    const int64_t same_time = disk_file("same.txt", "12345");
    disk_file("changed.txt", "disk version");
    disk_file("low.txt", "disk");
    disk_file("main.kivpat", "{}");
    const int64_t ext_time = disk_file("ext2.qvo", "x");
    t_xpcoll* x = open_memory(collective_bytes({
        {"same.txt", fcc("TEXT"), "12345"},
        {"changed.txt", fcc("TEXT"), "collective version"},
        {"new.txt", fcc("TEXT"), "new"},
        {"never.txt", fcc("TEXT"), "n", XPCOLL_FLAG_NOMERGE},
        {"main.kivpat", fcc("JSON"), "{ }", XPCOLL_FLAG_MAIN},
        {"low.txt", fcc("TEXT"), "low", XPCOLL_FLAG_LOWPRIORITY},
        {"assets/zipfolder", fcc("fold"), "zip"},
        {"ext2.qvo", fcc("iLaX"), "different size"},
    }));
    ASSERT_NE(x, nullptr);
    entry(x, "same.txt")->moddate = same_time;
    entry(x, "ext2.qvo")->moddate = ext_time;
    object* ob = reinterpret_cast<object*>(x);
    const long bits = reinterpret_cast<t_atom_long>(object_method(ob, gensym("initmerge"), nullptr));
    EXPECT_EQ(bits, XPCOLL_INITMERGE_LOWPRIORITY);

    const struct {
        const char* name;
        long action;
        long conflict;
    } cases[] = {
        {"same.txt", XPCOLL_MERGE_NOTHING, 0},          // same time and size
        {"changed.txt", XPCOLL_MERGE_USECOLLECTIVE, 1}, // a conflict
        {"new.txt", XPCOLL_MERGE_USECOLLECTIVE, 0},     // nothing on disk
        {"never.txt", XPCOLL_MERGE_NOTHING, 0},
        {"main.kivpat", XPCOLL_MERGE_NOTHING, 0},       // main entry left alone
        {"low.txt", XPCOLL_MERGE_NOTHING, 1},           // the disk file wins
        {"assets/zipfolder", XPCOLL_MERGE_USECOLLECTIVE, 0},
        {"ext2.qvo", XPCOLL_MERGE_NOTHING, 0},          // externals compare by time only
    };
    for (const auto& c : cases) {
        t_xpcentry* e = entry(x, c.name);
        EXPECT_EQ(xpcentry_mergeaction(e), c.action) << c.name;
        EXPECT_EQ(xpcentry_isconflict(e), c.conflict) << c.name;
    }
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(ob, gensym("numconflicts"))), 2);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(ob, gensym("numunresolvedconflicts"))), 0);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(ob, gensym("nummergeactionusecollective"))), 3);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(ob, gensym("nummergeaction"), t_atom_long(1))), 5);

    // Asked to, the main entry takes part; a low-priority entry without a disk file sets 0x2.
    fs::remove(folder.file("disk/low.txt"));
    path_freecache();
    path_buildcache();
    EXPECT_EQ(xpcoll_initmerge(x, XPCOLL_MERGE_MAIN), XPCOLL_INITMERGE_LOWPRIORITY | XPCOLL_INITMERGE_LOWMISSING);
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "main.kivpat")), XPCOLL_MERGE_USECOLLECTIVE);
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "low.txt")), XPCOLL_MERGE_USECOLLECTIVE);
    // Without low-priority entries the answer is 0.
    xpcoll_setentryflags(x, "low.txt", 0);
    EXPECT_EQ(xpcoll_initmerge(x, 0), 0);
    xpcoll_free(x);
}

TEST_F(CollectiveMerge, TheUsersChoiceLastsWhileTheDiskFileIsUnchanged)
{
    disk_file("a.txt", "disk");
    disk_file("b.txt", "disk");
    t_xpcoll* x = open_memory(collective_bytes({{"a.txt", fcc("TEXT"), "mine"}, {"b.txt", fcc("TEXT"), "mine"}}));
    ASSERT_NE(x, nullptr);
    xpcoll_initmerge(x, 0);
    xpcentry_setmergeaction(entry(x, "a.txt"), XPCOLL_MERGE_USEDISK);
    EXPECT_EQ(xpcoll_nummergeactionusedisk(x), 1);
    xpcoll_initmerge(x, 0);
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "a.txt")), XPCOLL_MERGE_USEDISK);
    // Changed on disk: prepared again with the default choice.
    disk_file("a.txt", "disk, changed");
    xpcoll_initmerge(x, 0);
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "a.txt")), XPCOLL_MERGE_USECOLLECTIVE);

    // A conflict left undecided counts as unresolved.
    xpcentry_setmergeaction(entry(x, "b.txt"), 0);
    EXPECT_EQ(xpcoll_numunresolvedconflicts(x), 1);

    // The project may want its own copy kept: that becomes the default choice.
    FakeProject* project = make_project();
    std::set<std::string> wanted{"a.txt"};
    project->wanted = &wanted;
    mcore.project = &project->ob;
    disk_file("a.txt", "disk, changed again");
    xpcoll_initmerge(x, 0);
    EXPECT_EQ(xpcentry_mergeaction(entry(x, "a.txt")), XPCOLL_MERGE_USEDISK);
    mcore.project = nullptr;
    freeobject(&project->ob);
    xpcoll_free(x);
}

TEST_F(CollectiveMerge, MergeWritesEntriesAndKeepsWhatItReplaces)
{
    disk_file("over.txt", "old disk");
    disk_file("kept.txt", "disk wins");
    disk_file("odd.txt", "disk odd");
    t_xpcoll* x = open_memory(collective_bytes({
        {"over.txt", fcc("TEXT"), "from collective"},
        {"kept.txt", fcc("TEXT"), "collective loses"},
        {"odd.txt", fcc("TEXT"), "undecided"},
        {"fresh.txt", fcc("TEXT"), "fresh"},
        {"main.kivpat", fcc("JSON"), "{}", XPCOLL_FLAG_MAIN},
        {"fx/plist", fcc("TEXT"), "part of a bundle"},
    }));
    ASSERT_NE(x, nullptr);
    entry(x, "fresh.txt")->moddate = 3700000000LL;
    xpcoll_initmerge(x, 0);
    xpcentry_setmergeaction(entry(x, "kept.txt"), XPCOLL_MERGE_USEDISK);
    xpcentry_setmergeaction(entry(x, "odd.txt"), 0);
    FakeProject* project = make_project();
    std::set<std::string> wanted;
    project->wanted = &wanted;
    mcore.project = &project->ob;
    mcore.take();

    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(reinterpret_cast<object*>(x), gensym("merge"), nullptr,
                                                          t_atom_long(base), "dest", t_atom_long(0))),
              0);
    const std::string bin = discarded_folder();
    const std::string stamp = bin.substr(std::string("dest/discarded/").size());
    EXPECT_TRUE(stamp.size() == 29 && stamp.rfind("discarded_", 0) == 0) << stamp;
    // Found on disk: written over the disk file, whose old version is kept; kept by the user:
    // the collective's version goes to the discarded folder only; new: into the destination.
    EXPECT_EQ(tree("disk"), (std::map<std::string, std::string>{
                                {"over.txt", "from collective"}, {"kept.txt", "disk wins"}, {"odd.txt", "disk odd"}}));
    EXPECT_EQ(tree("base"), (std::map<std::string, std::string>{{bin + "/over.txt", "old disk"},
                                                                {bin + "/kept.txt", "collective loses"},
                                                                {"dest/fresh.txt", "fresh"}}));
    t_ptr_uint date = 0;
    path_getfilemoddate("fresh.txt", path_frompath(folder.file("base/dest")), &date);
    EXPECT_EQ(date, 3700000000ULL);

    const std::string diskdir = folder.file("disk");
    const std::string bindir = folder.file("base/" + bin);
    const std::vector<std::string> expected = {
        "copied original disk file from " + diskdir + "/over.txt to " + bindir + "/over.txt",
        "file written to " + diskdir + "/over.txt",
        "backing up file: " + bindir + "/kept.txt",
        "xpcentry_merge: mergeaction is unknown",
        "file written to " + folder.file("base/dest") + "/fresh.txt",
    };
    EXPECT_EQ(mcore.take(), expected);
    EXPECT_EQ(g_sent, (std::vector<std::string>{"setfilewantsglobal over.txt", "setfilewantsglobal fresh.txt"}));
    mcore.project = nullptr;
    freeobject(&project->ob);
    xpcoll_free(x);
}

// Merges into one destination within one second each keep what they replace: no backup
// folder is reused, whether made by an earlier merge or there already.
TEST_F(CollectiveMerge, MergesInOneSecondNeverOverwriteEachOthersBackups)
{
    disk_file("over.txt", "original");
    // Backup folders of earlier merges under the names of this second and the next two.
    std::set<std::string> earlier;
    for (std::time_t at = std::time(nullptr), end = at + 3; at < end; ++at) {
        std::tm t{};
        localtime_r(&at, &t);
        char name[64];
        std::strftime(name, sizeof name, "discarded_%Y-%m-%d_%H-%M-%S", &t);
        earlier.insert(name);
        fs::create_directories(folder.file("base/dest/discarded/") + name);
        write_file(folder.file("base/dest/discarded/") + name + "/over.txt", "earlier backup");
    }
    for (const char* version : {"first", "second"}) {
        t_xpcoll* x = open_memory(collective_bytes({{"over.txt", fcc("TEXT"), version}}));
        ASSERT_NE(x, nullptr);
        xpcoll_initmerge(x, 0);
        xpcentry_setmergeaction(entry(x, "over.txt"), XPCOLL_MERGE_USECOLLECTIVE);
        xpcoll_merge(x, nullptr, base, "dest", 0);
        xpcoll_free(x);
    }
    EXPECT_EQ(tree("disk"), (std::map<std::string, std::string>{{"over.txt", "second"}}));
    std::multiset<std::string> made;
    for (const auto& [name, bytes] : tree("base/dest/discarded")) {
        const std::string folder_name = name.substr(0, name.find('/'));
        if (earlier.count(folder_name))
            EXPECT_EQ(bytes, "earlier backup") << name;
        else
            made.insert(bytes);
    }
    EXPECT_EQ(made, (std::multiset<std::string>{"original", "first"}));
}

TEST_F(CollectiveMerge, WithoutADestinationNameNothingIsBackedUp)
{
    disk_file("over.txt", "old disk");
    t_xpcoll* x = open_memory(collective_bytes({{"over.txt", fcc("TEXT"), "new"}, {"fresh.txt", fcc("TEXT"), "f"}}));
    ASSERT_NE(x, nullptr);
    xpcoll_initmerge(x, 0);
    xpcoll_merge(x, nullptr, base, "", 0);
    EXPECT_EQ(tree("disk"), (std::map<std::string, std::string>{{"over.txt", "new"}}));
    EXPECT_EQ(tree("base"), (std::map<std::string, std::string>{{"fresh.txt", "f"}}));
    xpcoll_free(x);
}

TEST_F(CollectiveMerge, ADiskFileIsNotWrittenOverWhenItsOriginalCannotBeKept)
{
    disk_file("over.txt", "old disk");
    // A file where the discarded-files folder should go: no backup can be made.
    fs::create_directories(folder.file("base/dest"));
    write_file(folder.file("base/dest/discarded"), "in the way");
    t_xpcoll* x = open_memory(collective_bytes({{"over.txt", fcc("TEXT"), "new"}, {"fresh.txt", fcc("TEXT"), "f"}}));
    ASSERT_NE(x, nullptr);
    xpcoll_initmerge(x, 0);
    mcore.take();
    xpcoll_merge(x, nullptr, base, "dest", 0);
    EXPECT_EQ(tree("disk"), (std::map<std::string, std::string>{{"over.txt", "old disk"}}));
    EXPECT_EQ(tree("base"), (std::map<std::string, std::string>{{"dest/discarded", "in the way"},
                                                                {"dest/fresh.txt", "f"}}));
    const auto lines = mcore.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "error writing file to " + folder.file("disk") + "/over.txt"),
              lines.end());
    xpcoll_free(x);
}

TEST_F(CollectiveMerge, InsideTheDestinationOnlyDiskFilesThereAreWrittenOver)
{
    disk_file("outside.txt", "outside");
    fs::create_directories(folder.file("base/dest"));
    write_file(folder.file("base/dest/inside.txt"), "inside");
    const short dest = path_frompath(folder.file("base/dest"));
    path_build(&g_path_pathlist_search, dest, 0);
    path_freecache();
    path_buildcache();
    t_xpcoll* x = open_memory(
        collective_bytes({{"outside.txt", fcc("TEXT"), "new outside"}, {"inside.txt", fcc("TEXT"), "new inside"}}));
    ASSERT_NE(x, nullptr);
    xpcoll_initmerge(x, 0);
    xpcoll_merge(x, nullptr, base, "dest", XPCOLL_MERGE_INSIDEDEST);
    EXPECT_EQ(tree("disk"), (std::map<std::string, std::string>{{"outside.txt", "outside"}}));
    const std::string bin = discarded_folder();
    EXPECT_EQ(tree("base"), (std::map<std::string, std::string>{{"dest/outside.txt", "new outside"},
                                                                {"dest/inside.txt", "new inside"},
                                                                {bin + "/outside.txt", "outside"},
                                                                {bin + "/inside.txt", "inside"}}));
    xpcoll_free(x);
}

TEST_F(CollectiveMerge, EntryNamesThatLeaveTheDestinationAreRefused)
{
    fs::create_directories(folder.file("base/dest"));
    write_file(folder.file("target.txt"), "not to be touched");
    ASSERT_EQ(::symlink(folder.file("target.txt").c_str(), folder.file("base/dest/link.txt").c_str()), 0);
    const std::string absolute = folder.file("abs.txt");
    t_xpcoll* x = open_memory(collective_bytes({
        {"../up.txt", fcc("TEXT"), "evil"},
        {"../../up2.txt", fcc("TEXT"), "evil"},
        {absolute, fcc("TEXT"), "evil"},
        {"sub/deep.txt", fcc("TEXT"), "evil"},
        {"..", fcc("TEXT"), "evil"},
        {"../escape/zipfolder", fcc("fold"), "evil"},
        {"link.txt", fcc("TEXT"), "through the link"},
    }));
    ASSERT_NE(x, nullptr);
    xpcoll_initmerge(x, 0);
    for (const char* flags : {"plain", "inside"}) {
        mcore.take();
        xpcoll_merge(x, nullptr, base, "dest", std::string(flags) == "inside" ? XPCOLL_MERGE_INSIDEDEST : 0);
        // Only the link's own name was written: a new file in place of the link.
        EXPECT_EQ(tree("base"), (std::map<std::string, std::string>{{"dest/link.txt", "through the link"}})) << flags;
        EXPECT_EQ(read_file(folder.file("target.txt")), "not to be touched");
        EXPECT_FALSE(fs::exists(absolute));
        EXPECT_FALSE(fs::exists(folder.file("up.txt")));
        EXPECT_FALSE(fs::exists(folder.file("base/up.txt")));
        EXPECT_FALSE(fs::exists(folder.file("base/dest/sub")));
        const auto lines = mcore.take();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("xpcentry_merge: entry name", 0) == 0; }),
                  6)
            << flags;
    }
    struct stat st;
    ASSERT_EQ(::lstat(folder.file("base/dest/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    xpcoll_free(x);
}

// Unpacks a folder holding a file and a link that leads out of it.
t_kiv_err unzip_assets(const char*, const char* dest)
{
    fs::create_directories(std::string(dest) + "/assets");
    write_file(std::string(dest) + "/assets/a.txt", "unpacked");
    fs::create_symlink("/etc/passwd", std::string(dest) + "/assets/escape");
    return 0;
}

class CollectiveUnfreeze : public CollectiveMerge {
protected:
    void SetUp() override
    {
        CollectiveMerge::SetUp();
        fs::create_directories(folder.file("projects/Echo Project"));
        project = make_project();
        project->wanted = &wanted;
        project->path = path_frompath(folder.file("projects/Echo Project"));
        project->defaultpath = project->path;
        hooks.ask = ask_hook;
        xpcoll_sethooks(&hooks);
    }
    void TearDown() override
    {
        freeobject(&project->ob);
        CollectiveMerge::TearDown();
    }
    FakeProject* project = nullptr;
    std::set<std::string> wanted;
    t_xpcoll_hooks hooks{};
};

TEST_F(CollectiveUnfreeze, UnresolvedConflictsStopTheUnfreezeBeforeAnythingIsWritten)
{
    disk_file("doc.txt", "disk");
    hooks.unzip = unzip_assets;
    t_xpcoll* x = open_memory(collective_bytes(
        {{"doc.txt", fcc("TEXT"), "frozen"}, {"new.txt", fcc("TEXT"), "n"}, {"assets/zipfolder", fcc("fold"), "ZIP"}}));
    ASSERT_NE(x, nullptr);
    const short volume = xpcoll_getvol(x);
    FakeDevice* device = make_device(x);
    xpcoll_initmerge(x, 0);
    xpcentry_setmergeaction(entry(x, "doc.txt"), 0);
    t_hashtab* map = hashtab_new(0);
    hashtab_storesym(map, gensym("%s has new unresolved conflicts and cannot be unfrozen"),
                     gensym("%s: conflicts remain"));
    translation_core_map(map);
    mcore.take();

    EXPECT_EQ(xpcoll_unfreezedevice(x, &device->ob, &project->ob), -1);
    translation_core_map(nullptr);
    hashtab_chuck(map);
    const auto lines = mcore.take();
    EXPECT_EQ(lines, (std::vector<std::string>{"unfreezing device...", "Echo: conflicts remain"}));
    EXPECT_EQ(g_sent, (std::vector<std::string>{"setunfreezing 1", "getprojectpath"}));
    // Not even the zipped folders are unpacked.
    EXPECT_TRUE(fs::is_empty(folder.file("projects/Echo Project")));
    EXPECT_EQ(tree("disk"), (std::map<std::string, std::string>{{"doc.txt", "disk"}}));
    // The device still holds its collective.
    EXPECT_EQ(device->coll, x);
    EXPECT_EQ(xpcoll_fromvolid(volume), x);
    EXPECT_EQ(device->cansave, 0);
    device_setcoll(device, nullptr);
    freeobject(&device->ob);
    EXPECT_EQ(xpcoll_fromvolid(volume), nullptr);
}

TEST_F(CollectiveUnfreeze, DocumentsGoIntoTheProjectFolder)
{
    const struct {
        t_atom_long devpathtype;
        long answer;
        std::vector<std::string> sent;
    } cases[] = {
        {0, 1, {"setunfreezing 1", "getprojectpath", "setcoll none", "setfilewantsglobal doc.txt", "setunfreezing 0"}},
        {1, 1, {"setunfreezing 1", "ask 68", "getprojectpath", "setcoll none", "setfilewantsglobal doc.txt",
                "ensuredevpath", "setunfreezing 0"}},
        {1, 2, {"setunfreezing 1", "ask 68", "getprojectpath_default", "getprojectpath", "setcoll none",
                "setfilewantsglobal doc.txt", "setunfreezing 0"}},
    };
    mcore.project = &project->ob;
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.devpathtype) + "/" + std::to_string(c.answer);
        fs::remove_all(folder.file("projects/Echo Project"));
        fs::create_directories(folder.file("projects/Echo Project"));
        g_sent.clear();
        project->devpathtype = c.devpathtype;
        answer_with(c.answer);
        t_xpcoll* x = open_memory(collective_bytes({{"doc.txt", fcc("TEXT"), "frozen"}}));
        ASSERT_NE(x, nullptr);
        const short volume = xpcoll_getvol(x);
        FakeDevice* device = make_device(x);
        mcore.take();
        EXPECT_EQ(xpcoll_unfreezedevice(x, &device->ob, &project->ob), 0) << label;
        EXPECT_EQ(g_sent, c.sent) << label;
        EXPECT_EQ(project->devpathtype, c.answer == 1 ? c.devpathtype : 0) << label;
        EXPECT_EQ(tree("projects"), (std::map<std::string, std::string>{{"Echo Project/doc.txt", "frozen"}})) << label;
        const auto lines = mcore.take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "unfreezing device...");
        EXPECT_EQ(lines.back(), "unfreeze complete");
        EXPECT_EQ(device->cansave, 1) << label;
        // Let go by the device, the collective went with the unfreeze.
        EXPECT_EQ(device->coll, nullptr);
        EXPECT_EQ(xpcoll_fromvolid(volume), nullptr) << label;
        freeobject(&device->ob);
    }
    mcore.project = nullptr;
}

TEST_F(CollectiveUnfreeze, ZippedFoldersAreUnpackedIntoTheProjectFolderLeavingItsLinksAlone)
{
    const std::string project_dir = folder.file("projects/Echo Project");
    write_file(folder.file("outside.txt"), "x");
    fs::create_directories(project_dir + "/assets");
    fs::create_symlink(folder.file("outside.txt"), project_dir + "/mine");
    fs::create_symlink(folder.file("outside.txt"), project_dir + "/assets/mine");
    hooks.unzip = unzip_assets;
    t_xpcoll* x = open_memory(collective_bytes({{"assets/zipfolder", fcc("fold"), "ZIP"}}));
    ASSERT_NE(x, nullptr);
    FakeDevice* device = make_device(x);
    mcore.take();
    EXPECT_EQ(xpcoll_unfreezedevice(x, &device->ob, &project->ob), 0);
    EXPECT_EQ(read_file(project_dir + "/assets/a.txt"), "unpacked");
    EXPECT_FALSE(fs::exists(fs::symlink_status(project_dir + "/assets/escape")));
    EXPECT_TRUE(fs::is_symlink(project_dir + "/mine"));
    EXPECT_TRUE(fs::is_symlink(project_dir + "/assets/mine"));
    EXPECT_EQ(read_file(folder.file("outside.txt")), "x");
    // Nothing is left of the unpacking.
    std::vector<std::string> names;
    for (const auto& it : fs::directory_iterator(project_dir))
        names.push_back(it.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"assets", "mine"}));
    const auto lines = mcore.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "folder written to " + project_dir + "/assets"), lines.end());
    freeobject(&device->ob);
}

}  // namespace
