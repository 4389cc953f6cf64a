// The path table and the operations on path ids: one id per folder, growth, the default
// path, collective volumes, empty slots, and the folder queries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/files/path_test_support.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "support/log_capture.h"

namespace {

using kiv::test::folder_id;
using kiv::test::g_path_roots;
namespace fs = std::filesystem;

class PathTable : public kiv::test::PathFixture {};

// An id belongs to the folder on disk, not to the text used to reach it, so a final or doubled
// separator, dot components, the kernel form of the name and a symbolic link must all lead to the
// same id.
TEST_F(PathTable, OneFolderGetsOneIdWhateverItsName)
{
    fs::create_directories(native("f/g"));
    fs::create_directory_symlink(native("f"), native("link"));
    const short id = folder_id(native("f"));
    ASSERT_LT(id, 0);
    for (const std::string& name : {native("f/"), native("f/g/.."), native("f//"), kernel("f"), native("link"),
                                    native("link/g/..")})
        EXPECT_EQ(folder_id(name), id) << name;
    short sub = 0;
    ASSERT_EQ(path_getpath(folder_id(native()), "f", &sub), 0);
    EXPECT_EQ(sub, id);
    ASSERT_EQ(path_getpath(folder_id(native()), "link", &sub), 0);
    EXPECT_EQ(sub, id);
    EXPECT_NE(folder_id(native("f/g")), id);
    // Names that differ only in letter case share a key but are other folders here.
    fs::create_directory(native("F"));
    // Needs a file system that tells letter case apart. Both spellings are asked for again after F
    // is entered, because a lookup that stopped at the first entry under the shared key would
    // return the wrong folder for one of them.
    const short upper = folder_id(native("F"));
    EXPECT_NE(upper, id);
    EXPECT_EQ(folder_id(native("F")), upper);
    EXPECT_EQ(folder_id(native("f")), id);
    // Files and missing names are no folders.
    kiv::test::write_file(native("file.txt"), "x");
    EXPECT_EQ(folder_id(native("file.txt")), 0);
    EXPECT_EQ(folder_id(native("missing")), 0);
}

TEST_F(PathTable, ThreadsEnteringTheSameFoldersShareTheirIds)
{
    constexpr int folders = 24;
    for (int i = 0; i < folders; ++i)
        fs::create_directory(native("t" + std::to_string(i)));
    // The rows have their full size before any thread starts, and each thread writes only its own
    // row, so the results need no lock. They are compared after all threads are joined.
    std::vector<std::vector<short>> seen(8, std::vector<short>(folders));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < folders; ++i)
                seen[t][i] = folder_id(native("t" + std::to_string(i)));
        });
    for (auto& th : threads)
        th.join();
    std::set<short> distinct;
    for (int i = 0; i < folders; ++i) {
        for (size_t t = 1; t < seen.size(); ++t)
            EXPECT_EQ(seen[t][i], seen[0][i]) << "folder " << i;
        distinct.insert(seen[0][i]);
    }
    // Equal ids across threads would also hold if every folder got the same id, so the 24 folders
    // must have 24 different ones.
    EXPECT_EQ(distinct.size(), static_cast<size_t>(folders));
}

TEST_F(PathTable, TheTableGrowsBy512AndKeepsItsIds)
{
    // Entered before the table is filled. Its name is read again at the end to show that growing
    // kept the old entries.
    const short first = folder_id(native("app"));
    t_pathobject obj;
    ASSERT_EQ(pathobject_fromstring(&obj, native("desktop").c_str()), 0);
    // The table starts with 1,024 slots and grows by 512 (earlier tests of the process may
    // have grown it): the next id past the capacity grows it once more.
    const long capacity = kiv::files::path_table_capacity();
    EXPECT_EQ((capacity - 1024) % 512, 0) << capacity;
    // path_newfrompathobject takes a new slot on each call, even for the same folder, so one
    // folder is enough to fill the table. It writes the id into the object it is given, hence a
    // new copy each time.
    while (kiv::files::path_table_maxindex() < capacity - 1) {
        t_pathobject copy = obj;
        ASSERT_NE(path_newfrompathobject(&copy), 0);
    }
    EXPECT_EQ(kiv::files::path_table_capacity(), capacity);
    // An id is the negated slot index. With a capacity of 1024 the last slot is 1023, so the next
    // folder gets id -1024 and the capacity becomes 1536.
    const short next = static_cast<short>(-capacity);
    t_pathobject copy = obj;
    EXPECT_EQ(path_newfrompathobject(&copy), next);
    EXPECT_EQ(copy.id, next);
    EXPECT_EQ(kiv::files::path_table_capacity(), capacity + 512);
    char name[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_getname(first, name, nullptr), 0);
    EXPECT_STREQ(name, "app");
    ASSERT_EQ(path_getname(next, name, nullptr), 0);
    EXPECT_STREQ(name, "desktop");
}

TEST_F(PathTable, PathZeroIsTheDefaultFolder)
{
    // The outputs start with marker values, which must still be there after the calls: a failing
    // query writes nothing.
    char name[MAX_PATH_CHARS] = "untouched";
    short out = 77;
    t_fsref ref{};
    ref.dev = 77;
    t_ptr_uint date = 77;
    EXPECT_EQ(path_getdefault(), 0);
    EXPECT_EQ(path_getpath(0, "sub", &out), -1);
    EXPECT_EQ(path_getname(0, name, &out), -1);
    EXPECT_EQ(path_tofsref(0, nullptr, &ref), -1);
    EXPECT_EQ(path_getmoddate(0, &date), -1);
    EXPECT_EQ(path_topotentialname(0, "x", name, 0), -1);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(out, 77);
    EXPECT_EQ(ref.dev, 77u);
    EXPECT_EQ(date, 77u);

    // Once a default folder is set, path 0 stands for it in the same calls that failed above,
    // without path 0 itself being entered in the table.
    g_path_roots.default_head = g_path_roots.app;
    EXPECT_EQ(path_getdefault(), g_path_roots.app);
    ASSERT_EQ(path_getpath(0, "sub", &out), 0);
    EXPECT_EQ(out, folder_id(native("app/sub")));
    ASSERT_EQ(path_topotentialname(0, "x", name, 0), 0);
    EXPECT_EQ(name, kernel("app/x"));
}

// A collective with one entry, "inside".
short collective_has(short volume, const char* name)
{
    return volume == 10 && std::string(name) == "inside";
}

TEST_F(PathTable, CollectiveVolumesAreNoFolders)
{
    char name[MAX_PATH_CHARS] = "untouched";
    short out = 77;
    t_fsref ref{};
    t_ptr_uint date = 77;
    // Positive ids name collective volumes, which have no folder on disk, so the folder queries
    // fail and leave their outputs alone. Only path_exists can answer for them, by way of the
    // hook, and without a hook it gives 0.
    EXPECT_EQ(path_getpath(10, "sub", &out), -1);
    EXPECT_EQ(path_getname(10, name, &out), -1);
    EXPECT_EQ(path_tofsref(10, nullptr, &ref), -1);
    EXPECT_EQ(path_getmoddate(10, &date), -1);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(out, 77);
    EXPECT_EQ(date, 77u);
    EXPECT_EQ(path_exists(10, "inside"), 0);
    hooks_.collective_has = &collective_has;
    EXPECT_EQ(path_exists(10, "inside"), 1);
    EXPECT_EQ(path_exists(10, "other"), 0);
    EXPECT_EQ(path_exists(11, "inside"), 0);
}

TEST_F(PathTable, EmptySlotsAreLoggedAndFail)
{
    folder_id(native("app"));
    // Five slots past the highest index in use, so the slot is inside the table but was never
    // filled. The check below keeps the test from slipping into the case of an id outside the
    // table, which logs nothing.
    const long index = kiv::files::path_table_maxindex() + 5;
    ASSERT_LT(index, kiv::files::path_table_capacity());
    kiv::test::LogCapture log;
    char name[MAX_PATH_CHARS];
    EXPECT_EQ(path_getname(static_cast<short>(-index), name, nullptr), -1);
    EXPECT_TRUE(log.contains("path_indexlookup: NULL pointer at " + std::to_string(index)));
    log.clear();
    // Outside the table: refused without a message.
    EXPECT_EQ(path_getname(-32000, name, nullptr), -1);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PathTable, NamesParentsAndSubFolders)
{
    fs::create_directories(native("a/b"));
    const short a = folder_id(native("a"));
    short b = 0;
    ASSERT_EQ(path_getpath(a, "b", &b), 0);
    char name[MAX_FILENAME_CHARS];
    short parent = 0;
    ASSERT_EQ(path_getname(b, name, &parent), 0);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(parent, a);
    // Missing, file, and names that leave the folder are no sub-folders.
    kiv::test::write_file(native("a/file"), "x");
    // "b/.." and "." do resolve to existing folders, but not to folders below a, so they are
    // refused like missing names.
    for (const char* bad : {"missing", "file", "..", ".", "", "b/..", "../a"})
        EXPECT_EQ(path_getpath(a, bad, &b), -1) << bad;
    EXPECT_EQ(path_getpath(a, nullptr, &b), -1);

    // The root has no last component, so its name is that of the volume, and its parent is 0. A
    // collective volume counts as a root as well.
    const short root = folder_id("/");
    ASSERT_EQ(path_getname(root, name, &parent), 0);
    EXPECT_STREQ(name, "Boot");
    EXPECT_EQ(parent, 0);
    EXPECT_NE(path_isroot(root), 0);
    EXPECT_EQ(path_isroot(a), 0);
    EXPECT_NE(path_isroot(10), 0);
}

TEST_F(PathTable, ReferencesDatesAndExistence)
{
    fs::create_directory(native("r"));
    kiv::test::write_file(native("r/f.txt"), "x");
    fs::create_symlink(native("r/f.txt"), native("r/lnk"));
    fs::create_symlink(native("r/none"), native("r/dangling"));
    const short r = folder_id(native("r"));
    struct stat st;
    ASSERT_EQ(::stat(native("r").c_str(), &st), 0);

    t_fsref ref{};
    ASSERT_EQ(path_tofsref(r, nullptr, &ref), 0);
    EXPECT_EQ(ref.ino, static_cast<uint64_t>(st.st_ino));
    EXPECT_EQ(std::string(ref.path), native("r"));
    EXPECT_EQ(path_fromfsref(&ref), r);

    t_fsref file{};
    ASSERT_EQ(path_tofsref(r, "lnk", &file), 0);
    // The reference follows the link and holds the path of its target. As that is a file, turning
    // the reference back into a path id gives 0.
    EXPECT_EQ(std::string(file.path), native("r/f.txt"));
    EXPECT_EQ(path_fromfsref(&file), 0);
    EXPECT_EQ(path_tofsref(r, "none", &file), -1);
    EXPECT_EQ(path_tofsref(r, "../r", &file), -1);
    // A reference whose item has gone names no folder.
    t_fsref stale = ref;
    // Changing the inode number imitates an item that was replaced: the path still leads to a
    // folder, but not to the one the reference was made for.
    stale.ino += 1;
    EXPECT_EQ(path_fromfsref(&stale), 0);
    EXPECT_EQ(path_fromfsref(nullptr), 0);

    const timespec times[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native("r").c_str(), times, 0), 0);
    t_ptr_uint date = 0;
    ASSERT_EQ(path_getmoddate(r, &date), 0);
    // Dates count seconds from the start of 1904. The folder's time was set to Unix time 0, so the
    // result is the distance from 1904 to 1970: 24107 days of 86400 seconds, 2082844800.
    EXPECT_EQ(date, 2082844800u);
    EXPECT_EQ(path_getmoddate(r, nullptr), -1);

    EXPECT_EQ(path_exists(r, "f.txt"), 1);
    // The entry itself counts, so a link whose target is missing exists. With path 0 the name is a
    // full one and may be in native or kernel form.
    EXPECT_EQ(path_exists(r, "dangling"), 1);
    EXPECT_EQ(path_exists(r, "none"), 0);
    EXPECT_EQ(path_exists(r, "../r"), 0);
    EXPECT_EQ(path_exists(0, native("r/f.txt").c_str()), 1);
    EXPECT_EQ(path_exists(0, kernel("r/f.txt").c_str()), 1);
    EXPECT_EQ(path_exists(0, kernel("r/none").c_str()), 0);
}

TEST_F(PathTable, PotentialNamesNeedNotExistUnlessChecked)
{
    const short app = g_path_roots.app;
    char out[MAX_PATH_CHARS];
    ASSERT_EQ(path_topotentialname(app, "new.txt", out, 0), 0);
    EXPECT_EQ(out, kernel("app/new.txt"));
    ASSERT_EQ(path_topotentialname(app, nullptr, out, 0), 0);
    EXPECT_EQ(out, kernel("app"));
    // The last argument asks for the item to exist: the same new.txt that was accepted above now
    // fails, while the existing sub passes.
    EXPECT_EQ(path_topotentialname(app, "new.txt", out, 1), -1);
    ASSERT_EQ(path_topotentialname(app, "sub", out, 1), 0);
    EXPECT_EQ(out, kernel("app/sub"));
}

// Holds a pointer to a string the test owns. object_alloc hands out memory by size and runs no C++
// constructor, so a std::string member would not be usable.
struct Receiver {
    object ob;
    std::string* got;
};

void* receiver_anything(Receiver* x, symbol* s, t_atom_long, atom*)
{
    *x->got = s->name;
    return nullptr;
}

TEST_F(PathTable, ApplicationFolderDefaultsToTheExecutablesFolder)
{
    // Without roots the application folder falls back to the one holding the running program,
    // while the support and default folders have no fallback and give 0.
    kiv::files::set_path_roots(nullptr);
    const std::string exe = fs::canonical("/proc/self/exe").parent_path().string();
    const short app = path_getapppath();
    ASSERT_LT(app, 0);
    EXPECT_EQ(app, folder_id(exe));
    EXPECT_EQ(path_getsupportpath(), 0);
    EXPECT_EQ(path_getdefault(), 0);
    // The fixture's roots are put back before the message test, so path_sendapppath must report
    // the fixture's app folder and not the program's.
    kiv::files::set_path_roots(&hooks_);

    kivclass* c = class_new("path_receiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
    class_addmethod(c, reinterpret_cast<method>(&receiver_anything), "anything", atomtype_gimme, 0);
    class_register(gensym("nobox"), c);
    auto x = static_cast<Receiver*>(object_alloc(c));
    std::string got;
    x->got = &got;
    gensym("path_receiver_name")->binding = x;
    path_sendapppath(gensym("path_receiver_name"));
    // The path arrives as the message selector, which is why the receiver records the symbol's
    // name, and it ends in a slash.
    EXPECT_EQ(got, kernel("app/"));
    // The symbol outlives the test, so it is unbound before the object it points to is freed.
    gensym("path_receiver_name")->binding = nullptr;
    object_free(x);
}

}  // namespace
