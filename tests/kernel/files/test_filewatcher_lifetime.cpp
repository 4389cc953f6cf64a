// Watchers that end while they report, and main-cache folders that are deleted and made again.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "filelookup/filewatcher_internal.h"
#include "filelookup/pathcache_internal.h"
#include "kernel/files/pathcache_test_support.h"

namespace kiv::test {
namespace {

class FileWatcherLifetime : public CacheFixture {
protected:
    // Waits for the change thread to deliver a change made after `since`, then runs the clock
    // past its due time; false when it was not set.
    static bool fire(t_clock* c, double since)
    {
        if (!change_seen(c, since))
            return false;
        double t = due_of(c) + 1.0;
        sched_takepoll(1, &t);
        sched_dequeue();
        return true;
    }
    static t_clock* folder_clock(short path)
    {
        auto* folder = path_getcache()->folders.find(path);
        return folder ? kiv::files::filewatcher_clock((*folder)->watcher) : nullptr;
    }
    static short lookup(const char* asked)
    {
        char name[MAX_FILENAME_CHARS];
        std::strcpy(name, asked);
        short path = 0;
        t_fourcc type = 0;
        return locatefile_extended(name, &path, &type, nullptr, 0) == 0 ? path : 0;
    }
};

int g_freed_reports = 0;

void free_on_report(void* data, const char*, short)
{
    ++g_freed_reports;
    auto* slot = static_cast<t_filewatcher**>(data);
    filewatcher_free(*slot);
    *slot = nullptr;
}

TEST_F(FileWatcherLifetime, AWatcherFreedByItsOwnReport)
{
    g_freed_reports = 0;
    const short folder = made("self");
    t_filewatcher* w = nullptr;
    w = kiv::files::filewatcher_new_report(&free_on_report, &w, folder, nullptr);
    ASSERT_EQ(filewatcher_start(w), 0);
    const double since = scheduler_now();
    file("self/a.txt");
    ASSERT_TRUE(fire(kiv::files::filewatcher_clock(w), since));
    EXPECT_EQ(g_freed_reports, 1);
    EXPECT_EQ(w, nullptr);
    // Later changes reach nobody: a watcher of the folder started now reports one, and the
    // freed watcher's clock would have run with its.
    int witnessed = 0;
    t_filewatcher* witness = kiv::files::filewatcher_new_report(
        [](void* count, const char*, short) { ++*static_cast<int*>(count); }, &witnessed, folder, nullptr);
    ASSERT_EQ(filewatcher_start(witness), 0);
    const double later = scheduler_now();
    file("self/b.txt");
    ASSERT_TRUE(fire(kiv::files::filewatcher_clock(witness), later));
    EXPECT_EQ(witnessed, 1);
    EXPECT_EQ(g_freed_reports, 1);
    filewatcher_free(witness);
}

TEST_F(FileWatcherLifetime, AFolderDeletedAndMadeAgainIsReadAndWatchedAgain)
{
    const short folder = file("again/old.txt");
    search({"again"});
    ASSERT_EQ(lookup("old.txt"), folder);
    t_clock* first = folder_clock(folder);
    double since = scheduler_now();
    std::filesystem::remove_all(native("again"));
    file("again/new.txt");
    ASSERT_TRUE(fire(first, since));
    ASSERT_EQ(path_insearchpath(folder), 1);
    EXPECT_EQ(lookup("new.txt"), folder);
    EXPECT_EQ(lookup("old.txt"), 0);
    // The folder made again is watched.
    since = scheduler_now();
    file("again/later.txt");
    ASSERT_TRUE(fire(folder_clock(folder), since));
    EXPECT_EQ(lookup("later.txt"), folder);
}

TEST_F(FileWatcherLifetime, AFolderDeletedStaysOnTheSearchListWithoutItsFiles)
{
    const short folder = file("gone/x.txt");
    search({"gone"});
    t_clock* c = folder_clock(folder);
    const double since = scheduler_now();
    std::filesystem::remove_all(native("gone"));
    ASSERT_TRUE(fire(c, since));
    EXPECT_EQ(list_paths(g_path_pathlist_search), std::vector<short>{folder});
    EXPECT_EQ(path_insearchpath(folder), 1);
    EXPECT_EQ(lookup("x.txt"), 0);
}

}  // namespace
}  // namespace kiv::test
