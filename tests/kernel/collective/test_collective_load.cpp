// Opening with loading (start-up texts, marked entries, "frontcoll" and the client), files
// extracted to a collective's temporary folder, unpacked folders, rebuilt external bundles,
// refused entry names, the private temporary folder, and the delayed close of collectives
// made from data.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/collective/collective_test_support.h"
#include "kiv/class.h"
#include "kiv/fileops.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace {

using namespace kiv::test;
namespace fs = std::filesystem;

// What the fake document loader and the fake patchers saw.
struct Loads {
    struct Call {
        std::string name;
        short path;
        t_fourcc type;
    };
    std::vector<Call> calls;
    std::vector<std::pair<t_xpcoll*, long>> frontcoll;
    std::vector<void*> clients;
};
Loads g_loads;

struct FakePatcher {
    object ob;
};

void fake_frontcoll(FakePatcher*, t_xpcoll* x, long flag)
{
    g_loads.frontcoll.emplace_back(x, flag);
}

kivclass* patcher_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("coll_fake_patcher", nullptr, nullptr, sizeof(FakePatcher), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&fake_frontcoll), "frontcoll", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<void*> g_made;

void* fake_fileload(const char* name, short path, t_fourcc type)
{
    g_loads.calls.push_back({name, path, type});
    void* p = object_alloc(patcher_class());
    g_made.push_back(p);
    return p;
}

class CollectiveLoad : public CollectiveFixture {
protected:
    void SetUp() override
    {
        CollectiveFixture::SetUp();
        g_loads = Loads{};
        hooks_.fileload_type = fake_fileload;
        xpcoll_sethooks(&hooks_);
    }
    void TearDown() override
    {
        for (void* p : g_made)
            freeobject(p);
        g_made.clear();
        CollectiveFixture::TearDown();
    }
    // The folder's system path (no final separator), or of the name in it.
    static std::string native(short folder, const char* name = "")
    {
        char out[MAX_PATH_CHARS];
        std::string p = path_toabsolutesystempath(folder, name, out) == 0 ? out : "";
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        return p;
    }
    t_xpcoll_hooks hooks_{};
};

TEST_F(CollectiveLoad, LoadingRunsStartupTextsAndMarkedEntriesThenFrontcoll)
{
    const std::vector<EntrySpec> entries = {
        {"Init*Setup.txt", fcc("TEXT"), "a"},
        {"notes.txt", fcc("TEXT"), "b"},
        {"main.kivpat", fcc("JSON"), "{}", XPCOLL_FLAG_LOADATOPEN},
        {"other.kivpat", fcc("JSON"), "{}"},
        {"pic.png", fcc("PNG "), "p", XPCOLL_FLAG_LOADATOPEN},
        {"init.txt", fcc("TEXT"), "c"},
        {"Bin.kivb", fcc("kivb"), "d", XPCOLL_FLAG_LOADATOPEN},
    };
    t_xpcoll* x = open_file("load.qvf", collective_bytes(entries), 1);
    ASSERT_NE(x, nullptr);
    const short vol = xpcoll_getvol(x);
    ASSERT_EQ(g_loads.calls.size(), 3u);
    const std::pair<const char*, t_fourcc> expected[] = {
        {"Init*Setup.txt", fcc("TEXT")}, {"main.kivpat", fcc("JSON")}, {"Bin.kivb", fcc("kivb")}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_loads.calls[i].name, expected[i].first);
        EXPECT_EQ(g_loads.calls[i].path, vol);
        EXPECT_EQ(g_loads.calls[i].type, expected[i].second);
    }
    ASSERT_EQ(g_loads.frontcoll.size(), 3u);
    for (const auto& [coll, flag] : g_loads.frontcoll) {
        EXPECT_EQ(coll, x);
        EXPECT_EQ(flag, 0);
    }
    // Standalone with the option on, the patchers cannot be closed; a client takes every load.
    core.standalone = 1;
    xpcoll_setcantclosetoplevel(1);
    g_loads = Loads{};
    xpcoll_load(x, 0, nullptr);
    ASSERT_EQ(g_loads.frontcoll.size(), 3u);
    EXPECT_EQ(g_loads.frontcoll[0].second, 1);
    xpcoll_setcantclosetoplevel(0);
    core.standalone = 0;
    g_loads = Loads{};
    int client = 0;
    xpcoll_setclientcallback(x, &client, [](void* c, t_xpcoll*, void* loaded) {
        g_loads.clients.push_back(loaded);
        EXPECT_NE(c, nullptr);
    });
    xpcoll_load(x, 0, nullptr);
    EXPECT_EQ(g_loads.clients.size(), 3u);
    EXPECT_TRUE(g_loads.frontcoll.empty());
    xpcoll_free(x);
}

TEST_F(CollectiveLoad, WithoutLoadingNothingIsLoaded)
{
    t_xpcoll* x = open_file("noload.qvf", collective_bytes({{"init*a.txt", fcc("TEXT"), "a"}}), 0);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(g_loads.calls.empty());
    xpcoll_free(x);
}

TEST_F(CollectiveLoad, ExtractedFilesAnswerSearchesFromTheTemporaryFolder)
{
    t_xpcoll* x = open_file("ext.qvf", collective_bytes({{"x.txt", fcc("TEXT"), "extracted", XPCOLL_FLAG_EXTRACT},
                                                         {"kept.txt", fcc("TEXT"), "inside"}}));
    ASSERT_NE(x, nullptr);
    const short temp = xpcoll_gettemppath_forinstance(x);
    ASSERT_NE(temp, 0);
    const std::string dir = native(temp);
    EXPECT_TRUE(fs::equivalent(fs::path(dir).parent_path(), native(xpcoll_sharedtempfolder())));
    EXPECT_EQ(fs::path(dir).filename().string().rfind("ext_coll_", 0), 0u);
    EXPECT_EQ(read_file(dir + "/x.txt"), "extracted");
    EXPECT_FALSE(fs::exists(dir + "/kept.txt"));
    short path = 0;
    t_fourcc type = 0;
    short low = -1;
    ASSERT_EQ(xpcoll_filesearch("x.txt", 0, &path, &type, nullptr, 0, &low), 0);
    EXPECT_EQ(path, temp);
    EXPECT_EQ(type, fcc("TEXT"));
    EXPECT_EQ(low, 0);
    ASSERT_EQ(xpcoll_filesearch("kept.txt", 0, &path, &type, nullptr, 0, &low), 0);
    EXPECT_EQ(path, xpcoll_getvol(x));
    xpcoll_reference(x);
    t_filehandle fh = nullptr;
    ASSERT_EQ(xpcoll_openfile("x.txt", xpcoll_getvol(x), &fh, PATH_READ_PERM), 0);
    EXPECT_EQ(read_handle(fh), "extracted");
    sysfile_close(fh);
    // The patcher search of a collective load goes to that folder.
    xpcoll_dereference(x);
    // Freeing deletes the folder.
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(CollectiveLoad, EntryNamesThatLeaveTheFolderAreRefused)
{
    const char* names[] = {"../evil.txt", "/tmp/evil.txt", "sub/evil.txt", "..", ".", "a\\b.txt"};
    std::vector<EntrySpec> entries;
    for (const char* n : names)
        entries.push_back({n, fcc("TEXT"), "bad", XPCOLL_FLAG_EXTRACT});
    entries.push_back({"good.txt", fcc("TEXT"), "good", XPCOLL_FLAG_EXTRACT});
    // The files of the shared folder (other collectives' extractions may be there already).
    const auto shared_files = [] {
        std::vector<std::string> inside;
        for (const auto& e : fs::recursive_directory_iterator(native(xpcoll_sharedtempfolder())))
            if (e.is_regular_file())
                inside.push_back(fs::relative(e.path(), native(xpcoll_sharedtempfolder())).string());
        std::sort(inside.begin(), inside.end());
        return inside;
    };
    const std::vector<std::string> before = shared_files();
    core.take();
    t_xpcoll* x = open_file("evil.qvf", collective_bytes(entries));
    ASSERT_NE(x, nullptr);
    const std::string dir = native(xpcoll_gettemppath_forinstance(x));
    // Only the plain name was written, nothing beside or above the folder.
    const std::vector<std::string> after = shared_files();
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, std::vector<std::string>{fs::path(dir).filename().string() + "/good.txt"});
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), "oobo"));
    EXPECT_FALSE(fs::exists(folder.file("evil.txt")));
    EXPECT_FALSE(fs::exists("/tmp/evil.txt"));
    const auto lines = core.take();
    EXPECT_EQ(lines.size(), std::size(names));
    for (const std::string& l : lines)
        EXPECT_NE(l.find("refused for extraction"), std::string::npos) << l;
    xpcoll_free(x);
}

TEST_F(CollectiveLoad, SharedTemporaryFolderIsPrivate)
{
    const short shared = xpcoll_sharedtempfolder();
    ASSERT_NE(shared, 0);
    EXPECT_EQ(xpcoll_createtempfolder(), shared);
    const std::string dir = native(shared);
    struct stat st;
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(read_file(dir + "/oobo"), std::string(1, '\0'));
    const char* tmp = std::getenv("TMPDIR");
    EXPECT_EQ(dir.rfind(std::string(tmp && *tmp ? tmp : "/tmp"), 0), 0u);
}

// The zip handler stand-in: records its arguments and unpacks a fixed folder, with a link
// that points out of it.
std::vector<std::string> g_unzips;
t_kiv_err fake_unzip(const char* zip, const char* dest)
{
    g_unzips.push_back(read_file(zip));
    g_unzips.push_back(dest);
    fs::create_directories(std::string(dest) + "/Folder");
    write_file(std::string(dest) + "/Folder/inner.txt", "inner");
    fs::create_symlink("/etc/passwd", std::string(dest) + "/Folder/link.txt");
    return 0;
}

TEST_F(CollectiveLoad, ZippedFoldersAreUnpackedIntoTheTemporaryFolder)
{
    g_unzips.clear();
    hooks_.unzip = fake_unzip;
    t_xpcoll* x = open_file("zip.qvf", collective_bytes({{"Folder/zipfolder", fcc("fold"), "ZIPDATA"}}));
    ASSERT_NE(x, nullptr);
    const std::string dir = native(xpcoll_gettemppath_forinstance(x));
    ASSERT_EQ(g_unzips.size(), 2u);
    EXPECT_EQ(g_unzips[0], "ZIPDATA");
    // Unpacked into a new folder inside it first, then moved in.
    EXPECT_EQ(fs::path(g_unzips[1]).parent_path().string(), dir);
    EXPECT_FALSE(fs::exists(g_unzips[1]));
    EXPECT_EQ(read_file(dir + "/Folder/inner.txt"), "inner");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/Folder/link.txt")));
    // The archive copy is gone and the unpacked file is found.
    EXPECT_FALSE(fs::exists(native(xpcoll_sharedtempfolder()) + "/Folder.zip"));
    short path = 0;
    ASSERT_EQ(xpcoll_filesearch("inner.txt", xpcoll_getvol(x), &path, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(native(path), dir + "/Folder");
    xpcoll_free(x);
}

TEST_F(CollectiveLoad, ZippedFoldersNeedTheZipClass)
{
    // Without the hook the "kivzlib" class is asked; it does not exist here.
    t_xpcoll* x = open_file("nozip.qvf", collective_bytes({{"Folder/zipfolder", fcc("fold"), "ZIPDATA"}}));
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(fs::exists(native(xpcoll_gettemppath_forinstance(x)) + "/Folder"));
    xpcoll_free(x);
}

struct ExtLoad {
    std::string bundle;
    short path = 0;
    symbol* classname = nullptr;
};
ExtLoad g_ext;

TEST_F(CollectiveLoad, ExternalsAreRebuiltAsBundlesAndHandedToTheLoader)
{
    const std::vector<EntrySpec> entries = {
        {"foo.qvo", fcc("iLaX"), "x"},
        {"foo/executable", fcc("BINA"), "ELF-BYTES"},
        {"foo/plist", fcc("TEXT"), "<plist/>"},
        {"foo/resfile/data.txt", fcc("TEXT"), "res"},
        {"foo/resfile/../escape.txt", fcc("TEXT"), "bad"},
        {"bare.qvo", fcc("iLaX"), "x"},
    };
    t_xpcoll* x = open_file("ext.qvf", collective_bytes(entries));
    ASSERT_NE(x, nullptr);
    const short vol = xpcoll_getvol(x);
    // Without a hook the external loader is asked; it refuses an executable that is no program.
    EXPECT_EQ(xpcoll_extload("foo.qvo", gensym("foo"), vol), -1);

    hooks_.external_load = [](const char* bundle, short path, symbol* classname) -> t_kiv_err {
        g_ext = {bundle, path, classname};
        return 0;
    };
    ASSERT_EQ(xpcoll_extload("FOO.qvo", gensym("foo"), vol), 0);
    EXPECT_EQ(g_ext.bundle, "foo.qvo");
    EXPECT_EQ(g_ext.classname, gensym("foo"));
    const std::string bundle = native(g_ext.path, "foo.qvo");
    EXPECT_EQ(read_file(bundle + "/Contents/Linux-x86_64/foo"), "ELF-BYTES");
    EXPECT_EQ(read_file(bundle + "/Contents/Info.plist"), "<plist/>");
    EXPECT_EQ(read_file(bundle + "/Contents/PkgInfo"), "iLaX????");
    EXPECT_EQ(read_file(bundle + "/Contents/Resources/data.txt"), "res");
    EXPECT_FALSE(fs::exists(bundle + "/Contents/escape.txt"));
    EXPECT_FALSE(fs::exists(bundle + "/Contents/Resources/escape.txt"));

    // No executable, no external; nor for a negative or unknown volume.
    EXPECT_EQ(xpcoll_extload("bare.qvo", gensym("bare"), vol), -1);
    EXPECT_EQ(xpcoll_extload("foo.qvo", gensym("foo"), -3), -1);
    EXPECT_EQ(xpcoll_extload("foo.qvo", gensym("foo"), short(vol + 1)), -1);
    xpcoll_free(x);
}

TEST_F(CollectiveLoad, StandaloneProgramsNeitherExtractNorLoadExternals)
{
    core.standalone = 1;
    t_xpcoll* x = open_file("alone.qvf", collective_bytes({{"foo.qvo", fcc("iLaX"), "x", XPCOLL_FLAG_EXTRACT},
                                                           {"foo/executable", fcc("BINA"), "ELF"}}));
    ASSERT_NE(x, nullptr);
    EXPECT_FALSE(fs::exists(native(xpcoll_gettemppath_forinstance(x)) + "/foo.qvo"));
    hooks_.external_load = [](const char*, short, symbol*) -> t_kiv_err { return 0; };
    EXPECT_EQ(xpcoll_extload("foo.qvo", gensym("foo"), xpcoll_getvol(x)), -1);
    core.standalone = 0;
    xpcoll_free(x);
}

TEST_F(CollectiveLoad, DataCollectivesCloseSixtySecondsAfterTheLastRelease)
{
    const std::string data = "patcher text";
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(data.size()));
    std::memcpy(*h, data.data(), data.size());
    // Without make or data nothing is made.
    EXPECT_EQ(xpcoll_fromnameddata(h, 0, "Made.kivpat"), nullptr);
    t_xpcoll* x = xpcoll_fromnameddata(h, 1, "Made.kivpat");
    sysmem_freehandle(h);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(xpcoll_fromnameddata(nullptr, 0, "made.kivpat"), x);
    t_xpcentry* e = xpcoll_getnamedentry(x, "made.kivpat");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, fcc("JSON"));
    const short vol = xpcoll_getvol(x);

    auto open_close = [&] {
        t_filehandle fh = nullptr;
        ASSERT_EQ(xpcoll_openfile("made.kivpat", vol, &fh, PATH_READ_PERM), 0);
        EXPECT_EQ(read_handle(fh), data);
        sysfile_close(fh);
    };
    // Polls at times from the scheduler's present one on: it never goes back.
    const double start = clock_returntime();
    auto at = [start](double t) {
        t += start;
        sched_takepoll(1, &t);
        sched_dequeue();
    };
    at(1000.0);
    open_close();
    at(1000.0 + 59000.0);
    EXPECT_EQ(xpcoll_fromvolid(vol), x);
    // Opening again cancels the close; the next release starts the 60 s again.
    open_close();
    at(1000.0 + 61000.0);
    EXPECT_EQ(xpcoll_fromvolid(vol), x);
    at(1000.0 + 59000.0 + 60000.0 + 500.0);
    EXPECT_EQ(xpcoll_fromvolid(vol), nullptr);
}

TEST_F(CollectiveLoad, KernelStartUpMakesTheSharedFolderAndSniffer)
{
    EXPECT_NE(xpcoll_sharedtempfolder(), 0);
    const std::string bytes = collective_bytes({});
    t_fourcc type = 0;
    EXPECT_EQ(fileformat_sniffdata(bytes.data(), t_atom_long(bytes.size()), &type, nullptr, 0), 1);
    EXPECT_EQ(type, fcc("qv@c"));
}

}  // namespace
