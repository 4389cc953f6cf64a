/*
 * Checks the index of file names kept for the search path: which folder answers a name, how types
 * rank files with a common base name, and what happens when files or folders go, return or are
 * read again. Typically a test writes files, lists their folders with search() and asks through
 * cache_find and counts, which both work on the one main cache from path_getcache. That cache
 * outlives a single search, so a test that needs a new one calls path_freecache first. The later
 * tests read the cache from a second thread and drive the folder watchers.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "filelookup/filewatcher_internal.h"
#include "kernel/files/pathcache_test_support.h"
#include "support/log_capture.h"

namespace kiv::test {
namespace {

class PathCache : public CacheFixture {};

// The result of one lookup. name is the buffer after the call: the spelling on disk when a file
// was found, the name as asked when not.
struct CacheFound {
    short err;
    std::string name;
    short path;
    t_fourcc type;
};

struct Counts {
    long folders = 0, files = 0, bases = 0;
};
Counts counts()
{
    Counts c;
    pathcache_fast_counts(path_getcache(), &c.folders, &c.files, &c.bases);
    return c;
}

// The lookup writes the found name over the one asked for, so it works on a local buffer, which
// limits names to 511 characters. An empty type list is passed as a count of 0, and then only full
// names match.
CacheFound cache_find(const char* name, std::vector<t_fourcc> types)
{
    CacheFound f{0, name, 0, 0};
    char buffer[512];
    std::strcpy(buffer, name);
    f.err = pathcache_fast_locatefile(path_getcache(), buffer, &f.path, &f.type, types.data(),
                                      static_cast<short>(types.size()));
    f.name = buffer;
    return f;
}

TEST_F(PathCache, TheFirstFolderEnteredAnswersAndTheDuplicateIsReportedOnce)
{
    const short a = file("a/Foo.txt");
    const short b = file("b/Foo.txt");
    search({"a", "b"});
    Posts posts;
    // Letter case does not matter in the question, and the answer has the spelling on disk. This
    // first lookup also posts the warning, while the second one below must add no further line.
    const CacheFound first = cache_find("foo.txt", {});
    EXPECT_EQ(first.err, 0);
    EXPECT_EQ(first.path, a);
    EXPECT_EQ(first.name, "Foo.txt");
    const std::vector<std::string> expected = {
        "you have multiple files in your search path with the name Foo.txt",
        "  using this file: " + kernel("a/Foo.txt"),
        "here are the other files with this name:",
        "  " + kernel("b/Foo.txt"),
    };
    EXPECT_EQ(posts.texts(), expected);
    EXPECT_EQ(cache_find("FOO.TXT", {}).path, a);
    EXPECT_EQ(posts.texts().size(), expected.size());
    (void)b;
}

// The further files noted for a main cache go with it: a new one names only its own.
TEST_F(PathCache, ANewMainCacheReportsOnlyItsOwnFurtherFiles)
{
    file("a/Foo.txt");
    file("b/Foo.txt");
    const short c = file("c/Foo.txt");
    file("d/Foo.txt");
    search({"a", "b"});
    {
        Posts posts;
        cache_find("foo.txt", {});
    }
    // Both have to go: a kept cache would still hold the files of a and b, and a kept list would
    // still have those folders in the search path.
    path_freecache();
    kiv::test::clear_pathlists();
    search({"c", "d"});
    Posts posts;
    EXPECT_EQ(cache_find("foo.txt", {}).path, c);
    const std::vector<std::string> expected = {
        "you have multiple files in your search path with the name Foo.txt",
        "  using this file: " + kernel("c/Foo.txt"),
        "here are the other files with this name:",
        "  " + kernel("d/Foo.txt"),
    };
    EXPECT_EQ(posts.texts(), expected);
}

TEST_F(PathCache, TheSearchListOrderHoldsAcrossReReadsOfEitherFolder)
{
    const short a = file("a/foo.txt");
    const short b = file("b/foo.txt");
    search({"a", "b"});
    const std::vector<std::string> warning = {
        "you have multiple files in your search path with the name foo.txt",
        "  using this file: " + kernel("a/foo.txt"),
        "here are the other files with this name:",
        "  " + kernel("b/foo.txt"),
    };
    // Re-reading a folder enters its files anew. If the order of entry decided, b would come first
    // after a is read again, so the lookup must go by the search list. Repeats and both orders are
    // covered, for the full name and for a base name with a type.
    for (short reread : {a, a, b, a, b, b}) {
        path_pathcache_notifyfolderchanged(nullptr, reread);
        Posts posts;
        EXPECT_EQ(cache_find("foo.txt", {}).path, a) << reread;
        EXPECT_EQ(cache_find("foo", {kText}).path, a) << reread;
        // A file entered anew reports again, naming the same file and the other one.
        if (reread == a) {
            EXPECT_EQ(posts.texts(), warning);
        }
    }
}

TEST_F(PathCache, AFurtherFileOfTheSameNameAnswersWhenTheFirstGoes)
{
    const short a = file("a/Foo.txt");
    const short b = file("b/Foo.txt");
    search({"a", "b"});
    Posts posts;
    // The first folder leaves the cache.
    pathcache_fast_removefolder(path_getcache(), a);
    EXPECT_EQ(cache_find("foo.txt", {}).path, b);
    EXPECT_EQ(cache_find("foo", {kText}).path, b);

    // The first file is deleted: it answers once, then the further one does.
    path_freecache();
    path_buildcache();
    std::filesystem::remove(native("a/Foo.txt"));
    EXPECT_EQ(cache_find("foo.txt", {}).path, a);
    EXPECT_EQ(cache_find("foo.txt", {}).path, b);
}

TEST_F(PathCache, BaseNamesRankByTheTypeList)
{
    // The first type in the list that has a file wins, whatever the order on disk. A name that
    // matches a file in full is found even if its type is not listed, but a base name whose only
    // file has an unlisted type fails with -1.
    const struct {
        const char* label;
        std::vector<std::string> files;
        const char* asked;
        std::vector<t_fourcc> types;
        short err;
        const char* found;
    } cases[] = {
        {"earliest listed type", {"foo.json", "foo.txt"}, "foo", {kText, kJson}, 0, "foo.txt"},
        {"order of the list", {"foo.json", "foo.txt"}, "foo", {kJson, kText}, 0, "foo.json"},
        {"exact name wins", {"foo.json", "foo.txt", "foo"}, "foo", {kJson, kText, 0}, 0, "foo"},
        {"no list: full name only", {"foo.json"}, "foo", {}, -1, "foo"},
        {"listed suffix missing from the list", {"foo.txt"}, "foo.txt", {kJson}, 0, "foo.txt"},
        {"unlisted type passed over", {"foo.txt"}, "foo", {kJson}, -1, "foo"},
    };
    // All cases share the folder c, so its files, the lists and the cache are cleared each time.
    // Otherwise foo.txt of an earlier case could answer a later one.
    for (const auto& k : cases) {
        std::filesystem::remove_all(native("c"));
        for (const std::string& f : k.files)
            file("c/" + f, f == "foo" ? "" : "x");
        clear_pathlists();
        search({"c"});
        std::vector<t_fourcc> types = k.types;
        // The 0 in the table is a placeholder: the type of a file without a suffix is known only
        // once the file exists, so it is filled in here.
        if (!types.empty() && types.back() == 0) {
            // The file named exactly "foo" has no suffix: list the type the registry gives it.
            t_fileinfo info{};
            ASSERT_EQ(path_fileinfo("foo", folder_id(native("c")), &info), 0);
            types.back() = info.type;
        }
        const CacheFound f = cache_find(k.asked, types);
        EXPECT_EQ(f.err, k.err) << k.label;
        EXPECT_EQ(f.name, k.found) << k.label;
        path_freecache();
    }
}

TEST_F(PathCache, DeletedFilesArePassedOverAndDropped)
{
    file("d/foo.txt");
    file("d/foo.json");
    file("d/bar.txt");
    search({"d"});
    EXPECT_EQ(counts().files, 3);
    std::filesystem::remove(native("d/foo.txt"));
    // A base name lookup checks that its candidate still exists: foo.txt is preferred but gone, so
    // it is dropped within the same call and foo.json answers. The file count falls from 3 to 2.
    const CacheFound f = cache_find("foo", {kText, kJson});
    EXPECT_EQ(f.err, 0);
    EXPECT_EQ(f.name, "foo.json");
    EXPECT_EQ(counts().files, 2);
    // By full name: the gone file answers once, then no longer.
    std::filesystem::remove(native("d/bar.txt"));
    EXPECT_EQ(cache_find("bar.txt", {}).err, 0);
    EXPECT_EQ(cache_find("bar.txt", {}).err, -1);
}

TEST_F(PathCache, SlotsAndFilteredNames)
{
    // A slot count of zero or less is replaced by 101. The main cache is made with 997.
    for (long slots : {0L, -5L}) {
        t_pathcache_fast* c = pathcache_fast_new(slots);
        EXPECT_EQ(pathcache_fast_slots(c), 101) << slots;
        pathcache_fast_free(c);
    }
    file("e/.hidden");
    file("e/node_modules/x.txt");
    file("e/kept.txt");
    search({"e"});
    EXPECT_EQ(pathcache_fast_slots(path_getcache()), 997);
    EXPECT_EQ(counts().folders, 1);
    EXPECT_EQ(counts().files, 1);
    // The folder is refused even when it is added directly, so the filter does not depend on the
    // walk through its parent.
    EXPECT_EQ(pathcache_fast_addfolder(path_getcache(), made("e/node_modules")), -1);
}

TEST_F(PathCache, DumpPrintsTheHeaderAndOneLinePerFile)
{
    file("f/one.txt", "12345");
    made("g");
    search({"f", "g"});
    LogCapture log;
    path_dumppathcache();
    // The log's worker hands lines to the sinks: wait for the last rule.
    std::vector<std::string> lines;
    for (int tries = 0; tries < 1000; ++tries) {  // ten seconds at most
        lines.clear();
        for (std::string l : log.lines()) {
            while (!l.empty() && l.back() == '\n')
                l.pop_back();
            // The capture can hold other messages too, so only the dump's own lines are kept. A
            // complete dump has six of them: the header, two folders, one file and two rules.
            if (l.find("pathcache_fast_dump") == 0 || l.find("folder: ") == 0 ||
                l.find("one.txt") != std::string::npos || l.find("----") == 0)
                lines.push_back(l);
        }
        if (lines.size() >= 6)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "pathcache_fast_dump: 2 folders, 1 files, and 1 basenames");
    // A folder line shows a signature of 32 hexadecimal digits, or "(null)" for a folder without
    // files, followed by a date and time.
    const std::regex folder_line(R"(folder: ([0-9a-f]{32}|\(null\))    \d{4}-\d\d-\d\d \d\d:\d\d:\d\d    .*)");
    // The file holds "12345", so its size is printed as 5, right-aligned in ten columns.
    const std::regex file_line(R"(         5    'TEXT'    \d{4}-\d\d-\d\d \d\d:\d\d:\d\d    one\.txt)");
    int folder_lines = 0, file_lines = 0, rules = 0, empty_signatures = 0;
    for (const std::string& l : lines) {
        folder_lines += std::regex_match(l, folder_line);
        empty_signatures += l.find("folder: (null)") == 0;
        file_lines += std::regex_match(l, file_line);
        rules += l == std::string(76, '-');
    }
    EXPECT_EQ(folder_lines, 2);
    EXPECT_EQ(empty_signatures, 1);  // the empty folder has no signature
    EXPECT_EQ(file_lines, 1);
    EXPECT_EQ(rules, 2);
}

TEST_F(PathCache, SingleFilesComeAndGo)
{
    file("h/solo.txt");
    // An empty search list still yields a cache. As h is not listed, solo.txt can be found only
    // because path_addfile enters it, and it is gone again after path_removefile.
    search({});
    ASSERT_NE(path_getcache(), nullptr);
    EXPECT_EQ(path_addfile(native("h/solo.txt").c_str()), 0);
    EXPECT_EQ(cache_find("solo.txt", {}).path, folder_id(native("h")));
    EXPECT_EQ(path_removefile(native("h/solo.txt").c_str()), 0);
    EXPECT_EQ(cache_find("solo.txt", {}).err, -1);
}

TEST_F(PathCache, LookupsOnAnotherThreadWhileAFolderIsReadAgain)
{
    for (int i = 0; i < 50; ++i)
        file("r/file" + std::to_string(i) + ".txt");
    search({"r"});
    const short folder = folder_id(native("r"));
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        // The name is set anew in each round because a successful lookup overwrites it. Any error
        // or other folder counts as a miss, so a re-read must never let a lookup see the folder
        // half empty.
        while (!done.load()) {
            char name[MAX_FILENAME_CHARS] = "file7";
            short path = 0;
            t_fourcc type = 0;
            const t_fourcc types[] = {kText};
            if (locatefile_extended(name, &path, &type, types, 1) != 0 || path != folder)
                ++misses;
        }
    });
    for (int i = 0; i < 50; ++i)
        path_pathcache_notifyfolderchanged(nullptr, folder);
    // Set only after all 50 re-reads, so the reader keeps asking while they run. misses is checked
    // after the join, when no more can be added.
    done = true;
    reader.join();
    EXPECT_EQ(misses.load(), 0);
}

// Lets the change thread deliver and runs the watchers' settle clocks until the cache finds
// the name in the folder (ten seconds at most); the folder found last.
short folder_after_reports(const char* name, short folder)
{
    short found = 0;
    eventually([&] {
        if (!changes_delivered())
            return false;
        double t = 0.0;
        clock_getftime_nocache(&t);
        // The scheduler is given a time two settle periods ahead, so the watchers' clocks are due
        // at once and the test need not wait for them. The queue is then run before the cache is
        // asked.
        t += 2 * kiv::files::kWatcherSettleMs;
        sched_takepoll(1, &t);
        sched_dequeue();
        found = cache_find(name, {}).path;
        return found == folder;
    });
    return found;
}

TEST_F(PathCache, AFolderMissingWhenItReportsStaysOnTheListAndComesBack)
{
    const short a = file("a/foo.txt");
    const short b = file("b/foo.txt");
    search({"a", "b"});
    std::filesystem::rename(native("a"), native("a.away"));
    // The folder is reported while it is away. Its files leave the cache, so b answers, but its
    // place at the head of the search list must survive, or b would keep winning after it returns.
    path_pathcache_notifyfolderchanged(nullptr, a);
    EXPECT_EQ(list_paths(g_path_pathlist_search), (std::vector<short>{a, b}));
    EXPECT_EQ(path_insearchpath(a), 1);
    EXPECT_EQ(cache_find("foo.txt", {}).path, b);

    std::filesystem::rename(native("a.away"), native("a"));
    // No change is announced by hand this time: the watchers themselves have to notice that the
    // folder is back and have it read again.
    EXPECT_EQ(folder_after_reports("foo.txt", a), a);
    // Watched again: a file added now is found after the folder's report.
    file("a/new.txt");
    EXPECT_EQ(folder_after_reports("new.txt", a), a);
}

}  // namespace
}  // namespace kiv::test
