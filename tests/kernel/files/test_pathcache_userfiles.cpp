/*
 * Checks how single files and whole folders join the path cache and search list as user entries
 * and leave again. A fake file database stands in behind the hooks and logs the calls it gets, so
 * a test can compare their order as well as the cache's answers. The hooks reach the running
 * test's database through g_db, which is why SetUp sets that pointer before installing them and
 * TearDown takes them out before clearing it. Tests write files to disk, pass their names to the
 * path functions, then look at the cache through find and at the database's two lists.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filelookup/filedatabase_seam.h"
#include "kernel/files/pathcache_test_support.h"
#include "kiv/atomarray.h"
#include "kiv/stdfolders.h"

namespace kiv::test {
namespace {

// A file database that keeps user entries and records what it was told.
struct FakeDatabase {
    // An ordered log of transactions, adds and removes. Changes to user entries are not logged
    // here; they show only in users.
    std::vector<std::string> calls;
    std::vector<std::string> users;
};
FakeDatabase* g_db = nullptr;

// One constant table serves all the tests. The hooks capture nothing and dereference g_db
// unchecked, so they may run only while a UserFiles test is set up.
const kiv::files::FileDatabaseHooks kDatabase = [] {
    kiv::files::FileDatabaseHooks h;
    h.addfile = [](const char* name, long) -> short {
        g_db->calls.push_back(std::string("add ") + name);
        return 0;
    };
    // Answers -1, while the tests expect 0 from path_removefile and path_removefiles, so a result
    // from here must not become theirs.
    h.removefile = [](const char* name) -> short {
        g_db->calls.push_back(std::string("remove ") + name);
        return -1;
    };
    h.user_add = [](const char* name) { g_db->users.push_back(name); };
    // Erases every equal entry, so a name added twice is gone after one removal.
    h.user_remove = [](const char* name) { std::erase(g_db->users, std::string(name)); };
    h.user_exists = [](const char* name) -> long {
        return std::find(g_db->users.begin(), g_db->users.end(), name) != g_db->users.end();
    };
    h.transaction_start = [](long flag) { g_db->calls.push_back("begin " + std::to_string(flag)); };
    h.transaction_end = [] { g_db->calls.push_back("end"); };
    return h;
}();

class UserFiles : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        // Gives the .kivproj extension a known file type before any test writes My.kivproj into a
        // project folder.
        fileformat_add(gensym(".kivproj"), gensym("mPrj"), 0, gensym("Project"), gensym("project"));
        g_db = &db_;
        kiv::files::set_file_database_hooks(&kDatabase);
    }
    void TearDown() override
    {
        // The hooks go first: one that ran after g_db is null would crash, and the base class
        // tears down with no fake attached.
        kiv::files::set_file_database_hooks(nullptr);
        g_db = nullptr;
        CacheFixture::TearDown();
    }
    // The caller owns the returned array and releases it with object_free at the end of the test.
    t_atomarray* names(const std::vector<std::string>& list)
    {
        std::vector<atom> atoms(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            atom_setsym(&atoms[i], gensym(list[i].c_str()));
        return atomarray_new(static_cast<long>(atoms.size()), atoms.data());
    }
    struct Found {
        short err;
        std::string name;
        short path;
        t_fourcc type;
    };
    // Asks the cache directly, with no type filter. The lookup may rewrite buffer, so name in the
    // result is the found spelling and not always the asked one. The asked name must fit in 512
    // characters with its terminator.
    Found find(const char* name)
    {
        char buffer[512];
        std::strcpy(buffer, name);
        Found f{0, "", 0, 0};
        f.err = pathcache_fast_locatefile(path_getcache(), buffer, &f.path, &f.type, nullptr, 0);
        f.name = buffer;
        return f;
    }
    FakeDatabase db_;
};

TEST_F(UserFiles, WhichFoldersMayHaveTheirFilesAddedAlone)
{
    file("lib/a.txt");
    file("proj/My.kivproj");
    const std::string product = "user/Documents/" + std::string(path_userkivfoldername());
    search({"lib"});
    struct Case {
        const char* what;
        short folder;
        short can;
    };
    // The braces are evaluated in order, so the folders come into being while the list is built,
    // after the search path is set. proj/media is refused because of My.kivproj one level up;
    // loose lies outside all of these places and is the only one allowed.
    for (const Case& c : std::vector<Case>{{"no folder", 0, 0},
                                           {"a folder of the search path", folder_id(native("lib")), 0},
                                           {"the user's product folder", made(product), 0},
                                           {"a folder inside it", made(product + "/Patchers/x"), 0},
                                           {"a project's folder", folder_id(native("proj")), 0},
                                           {"a child of a project's folder", made("proj/media"), 0},
                                           {"any other folder", made("loose"), 1}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(path_canaddpath(c.folder), c.can);
    }
}

TEST_F(UserFiles, FilesAddedTogetherAreRecordedAsUserEntriesAndForgotten)
{
    file("loose/one.txt");
    file("loose/two.txt");
    file("lib/three.txt");
    file("proj/My.kivproj");
    file("proj/four.txt");
    search({"lib"});
    const short loose = folder_id(native("loose"));
    // Only two of the five names qualify: three.txt lies in a search-path folder, four.txt in a
    // project's folder, and the last names no existing place. Hence the result 2.
    t_atomarray* list = names({native("loose/one.txt"), native("loose/two.txt"), native("lib/three.txt"),
                               native("proj/four.txt"), "Nowhere:/x.txt"});
    EXPECT_EQ(path_addfiles(list, 7), 2);
    EXPECT_EQ(find("one.txt").path, loose);
    EXPECT_EQ(find("two.txt").path, loose);
    EXPECT_EQ(find("four.txt").err, -1);
    // The second argument of path_addfiles arrives as the transaction's flag, and both adds fall
    // inside one begin and end. The names were given in native form but are recorded in kernel
    // form.
    const std::vector<std::string> calls = {"begin 7", "add " + kernel("loose/one.txt"),
                                            "add " + kernel("loose/two.txt"), "end"};
    EXPECT_EQ(db_.calls, calls);
    EXPECT_EQ(db_.users, (std::vector<std::string>{kernel("loose/one.txt"), kernel("loose/two.txt")}));
    EXPECT_EQ(path_file_inpreferences(kernel("loose/one.txt").c_str()), 1);
    EXPECT_EQ(path_file_inpreferences(kernel("lib/three.txt").c_str()), 0);

    // The same list is passed again, including names that were never added; those do not turn the
    // result into an error.
    EXPECT_EQ(path_removefiles(list, 0), 0);
    EXPECT_EQ(find("one.txt").err, -1);
    EXPECT_EQ(find("two.txt").err, -1);
    // A file of a search-path folder that is no user entry stays.
    EXPECT_EQ(find("three.txt").err, 0);
    EXPECT_TRUE(db_.users.empty());
    object_free(list);
}

TEST_F(UserFiles, AFileInAFolderWithCapitalsIsRemovedAgain)
{
    // Only the name is keyed lower-case; the folder keeps its case on this file system.
    file("Loose Folder/Song.txt");
    // With an empty search path the cache can know Song.txt only through path_addfile, so both
    // lookups test that entry alone.
    search({});
    ASSERT_EQ(path_addfile(native("Loose Folder/Song.txt").c_str()), 0);
    EXPECT_EQ(find("song.txt").err, 0);
    EXPECT_EQ(path_removefile(native("Loose Folder/Song.txt").c_str()), 0);
    EXPECT_EQ(find("song.txt").err, -1);
}

TEST_F(UserFiles, FoldersAddedWithTheirSubFoldersAndLabels)
{
    made("extra/inner");
    made("second");
    file("lib/a.txt");
    t_atomarray* list = names({native("extra"), native("second") + "/", native("lib"), "Nowhere:/x"});
    // The same list gives 0 before search has built a cache and 2 after it: extra and second
    // count, extra/inner is listed but not counted, lib is already on the search path and the last
    // name does not exist.
    EXPECT_EQ(path_addfolders(list), 0);  // no main cache yet
    search({"lib"});
    EXPECT_EQ(path_addfolders(list), 2);
    for (const char* f : {"extra", "extra/inner", "second"}) {
        SCOPED_TRACE(f);
        EXPECT_NE(pathlist_find(g_path_pathlist_search, folder_id(native(f))), nullptr);
    }
    std::vector<std::string> labels;
    // Slots count from 1 up to and including the size. The label starts as null in each turn, so a
    // slot that sets nothing cannot repeat the one before.
    for (long slot = 1; slot <= path_getprefsize(PATHLIST_KIND_SEARCH); ++slot) {
        symbol* label = nullptr;
        path_getpreflabel(0, slot, &label);
        if (label && label->name[0])
            labels.push_back(label->name);
    }
    EXPECT_NE(std::find(labels.begin(), labels.end(), "extra"), labels.end());
    // A name ending in "/" has no last name to label it with.
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "second"), labels.end());
    object_free(list);
}

}  // namespace
}  // namespace kiv::test
