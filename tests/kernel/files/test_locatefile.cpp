/*
 * Checks how a file name is resolved to a folder id, a final name and a type, through the search
 * list, the default path list, the loading patcher's folder and the collectives. A test makes
 * files on disk, sets up the lists, and calls locate(), which returns what the lookup wrote in a
 * Found. Collective search is replaced by local functions installed through a seam, so no
 * collective has to be open. The seam, the default list and the search modes are shared state
 * outside the tests, so the order of set-up calls and lookups matters.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filelookup/locate_collective_seam.h"
#include "kernel/files/pathcache_test_support.h"
#include "kernel/objects/object_test_support.h"
#include "kiv/attr.h"

namespace kiv::test {
namespace {

class LocateFile : public CacheFixture {
protected:
    // The seam is cleared before the base class tears down, so a search function installed by one
    // test cannot answer lookups made later.
    void TearDown() override
    {
        kiv::files::set_collective_seam(nullptr);
        CacheFixture::TearDown();
    }
};

// What a lookup returned and wrote; name is the buffer afterwards, so on failure it shows whether
// the asked name was left alone.
struct Found {
    short err;
    std::string name;
    short path;
    t_fourcc type;
};

// The lookup rewrites its name buffer in place, so the asked name is copied first; it must be
// shorter than MAX_FILENAME_CHARS. Flags of 0 go through locatefile_extended, other values through
// the variant that takes flags.
Found locate(const std::string& name, std::vector<t_fourcc> types, long flags = 0)
{
    char buffer[MAX_FILENAME_CHARS];
    std::strcpy(buffer, name.c_str());
    // Path starts at 0, the value PathNames expects after a failed lookup.
    Found f{0, "", 0, 0};
    f.err = flags ? locatefile_extended_flags(buffer, &f.path, &f.type, types.data(),
                                              static_cast<short>(types.size()), flags)
                  : locatefile_extended(buffer, &f.path, &f.type, types.data(), static_cast<short>(types.size()));
    f.name = buffer;
    return f;
}

// With kJson as the listed type, "foo" becomes "foo.kivpat". "baz.kivpat" fails although
// "baz.kivpat.kivpat" exists, and its name comes back unchanged.
TEST_F(LocateFile, SuffixesAreAddedForTheListedTypesOnly)
{
    const short a = file("a/foo.kivpat", "{}");
    file("a/bar.txt.kivpat", "{}");
    file("a/baz.kivpat.kivpat", "{}");
    search({"a"});
    const struct {
        const char* asked;
        short err;
        const char* name;
    } cases[] = {
        {"foo", 0, "foo.kivpat"},
        {"foo.kivpat", 0, "foo.kivpat"},
        {"bar.txt", 0, "bar.txt.kivpat"},  // ".txt" is no patcher suffix
        {"baz.kivpat", 1, "baz.kivpat"},   // a patcher suffix is never added to
    };
    for (const auto& k : cases) {
        const Found f = locate(k.asked, {kJson});
        EXPECT_EQ(f.err, k.err) << k.asked;
        EXPECT_EQ(f.name, k.name) << k.asked;
        if (!k.err) {
            EXPECT_EQ(f.path, a) << k.asked;
        }
    }
}

int g_collective_asks = 0;

// Counts the call and returns 1, not found, so the lookup's own result is not changed by asking.
short counting_collective(char*, short, short*, t_fourcc*, const t_fourcc*, short, short*)
{
    ++g_collective_asks;
    return 1;
}

// The search list is empty, so "x.txt" is reached through its full name, which is split into
// folder a and the bare file name.
TEST_F(LocateFile, PathNames)
{
    const short a = file("a/x.txt");
    search({});
    // Static storage keeps the seam alive until TearDown clears it.
    static const kiv::files::CollectiveSeam seam = [] {
        kiv::files::CollectiveSeam s;
        s.filesearch = counting_collective;
        return s;
    }();
    kiv::files::set_collective_seam(&seam);
    const struct {
        std::string asked;
        short err;
        short path;
        const char* name;
        int asks;  // of the collectives: an absolute name is never searched for
    } cases[] = {
        {native("a/x.txt"), 0, a, "x.txt", 0},
        {native("a/missing.txt"), 1, 0, nullptr, 0},
        {"./missing.txt", 1, 0, nullptr, 1},
    };
    for (const auto& k : cases) {
        // Reset for each case, because asks is compared as an exact count.
        g_collective_asks = 0;
        const Found f = locate(k.asked, {});
        EXPECT_EQ(f.err, k.err) << k.asked;
        EXPECT_EQ(f.path, k.path) << k.asked;
        // A null name in the table means the asked name must come back unchanged.
        EXPECT_EQ(f.name, k.name ? k.name : k.asked) << k.asked;
        EXPECT_EQ(g_collective_asks, k.asks) << k.asked;
    }
}

// The default list is given "def", which holds just the link; the answer is still folder "t" and
// "real.txt", so both id and name come from the link's target.
TEST_F(LocateFile, LinksInTheDefaultListAnswerTheTargetsFolder)
{
    const short target = file("t/real.txt");
    const short def = made("def");
    std::filesystem::create_symlink(native("t/real.txt"), native("def/link.txt"));
    path_build(&g_path_pathlist_default, def, 0);
    const Found f = locate("link.txt", {});
    EXPECT_EQ(f.err, 0);
    EXPECT_EQ(f.path, target);
    EXPECT_EQ(f.name, "real.txt");
}

// The first lookup proves that the file can be found through the search list; the same call fails
// once exclusive mode is on, and posts one message naming the file.
TEST_F(LocateFile, ExclusiveModeFindsOnlyCollectivesAndSupportFolders)
{
    file("s/only.txt");
    search({"s"});
    EXPECT_EQ(locate("only.txt", {}).err, 0);
    locatefile_setcollectiveexclusive(1);
    Posts posts;
    const Found f = locate("only.txt", {});
    EXPECT_EQ(f.err, 1);
    EXPECT_EQ(posts.texts(), std::vector<std::string>{"only.txt: no such file in collective"});
    EXPECT_EQ(locate("only.txt", {}, LOCATEFILE_COLLECTIVEONLY).err, 1);
}

// A collective that holds every name asked for, as a low-priority entry of volume 10.
short low_priority_collective(char*, short volume, short* outpath, t_fourcc* outtype, const t_fourcc*, short,
                              short* lowpriority)
{
    // Volumes 0 and 10 get the hit and others are refused with 1; the path reported is 10 in both
    // cases.
    if (volume != 0 && volume != 10)
        return 1;
    *outpath = 10;
    *outtype = 0x54455854;
    *lowpriority = 1;
    return 0;
}

// The same seam answers both names. "both.txt" also exists in folder "c", which wins;
// "elsewhere.txt" has no file, so the low-priority answer 10 stands until LOCATEFILE_NOCOLLECTIVES
// rules it out.
TEST_F(LocateFile, ALowPriorityCollectiveHitLosesToTheCache)
{
    const short a = file("c/both.txt");
    search({"c"});
    static const kiv::files::CollectiveSeam seam = [] {
        kiv::files::CollectiveSeam s;
        s.filesearch = low_priority_collective;
        return s;
    }();
    kiv::files::set_collective_seam(&seam);
    EXPECT_EQ(locate("both.txt", {}).path, a);
    const Found only = locate("elsewhere.txt", {});
    EXPECT_EQ(only.err, 0);
    EXPECT_EQ(only.path, 10);
    EXPECT_EQ(locate("elsewhere.txt", {}, LOCATEFILE_NOCOLLECTIVES).err, 1);
}

TEST_F(LocateFile, SlowButCompleteSearchingFindsWhatTheCacheMissed)
{
    made("late");
    search({"late"});
    // The cache is rebuilt while "late" is still empty; creating new.txt before this would let the
    // cache know it.
    path_freecache();
    path_buildcache();
    file("late/new.txt");
    // The cache's folder report has not come yet.
    locatefile_setslowbutcomplete(0);
    // Measured before the slower mode is switched on, so the two lookups differ in the mode and
    // not in the files on disk.
    const short before = locate("new.txt", {}).err;
    locatefile_setslowbutcomplete(1);
    EXPECT_EQ(locate("new.txt", {}).err, 0);
    EXPECT_EQ(before, 1);
}

// Instance layout for the "jpatcher" class registered below; its obex, top and vol fields are
// reached by offset, so the class set-up must follow changes made here.
struct PatcherProbe {
    object ob;
    void* obex;
    void* top;
    t_atom_long vol;
};

// "thing.txt" exists in both "own" and "d1". During the patcher's event "own" wins although it is
// not in the default list, and that list must still be d1, d2 afterwards.
TEST_F(LocateFile, TheLoadingPatchersFolderComesFirstAndTheDefaultListStays)
{
    const short own = file("own/thing.txt");
    file("d1/thing.txt");
    const short d1 = folder_id(native("d1"));
    const short d2 = made("d2");
    path_build(&g_path_pathlist_default, d1, 0);
    path_build(&g_path_pathlist_default, d2, 0);
    // A static initialiser runs once, so the class is registered a single time even if the test is
    // repeated in one process.
    static kivclass* k = [] {
        kivclass* c = class_new("jpatcher", nullptr, nullptr, sizeof(PatcherProbe), nullptr, 0);
        class_obexoffset_set(c, offsetof(PatcherProbe, obex));
        class_addattr(c, attr_offset_new("toppatcher", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(PatcherProbe, top)));
        class_addattr(c, attr_offset_new("vol", gensym("long"), 0, nullptr, nullptr, offsetof(PatcherProbe, vol)));
        class_register(gensym("nobox"), c);
        return c;
    }();
    auto* patcher = static_cast<PatcherProbe*>(object_alloc(k));
    // The patcher is its own top patcher, so its own vol is the folder that counts.
    patcher->top = patcher;
    patcher->vol = own;
    eventcontext_begin(2, 0, 0, patcher);
    const Found f = locate("thing.txt", {});
    eventcontext_end();
    EXPECT_EQ(f.path, own);
    EXPECT_EQ(list_paths(g_path_pathlist_default), (std::vector<short>{d1, d2}));
    // With the event ended, the same name falls back to the first default folder that holds it.
    EXPECT_EQ(locate("thing.txt", {}).path, d1);
    object_free(patcher);
}

}  // namespace
}  // namespace kiv::test
