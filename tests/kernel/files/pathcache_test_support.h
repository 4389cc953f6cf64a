// A fixture for the path cache, watcher and lookup tests: the kernel started, the
// search-path lists emptied, private folders to fill, and the main cache freed after.
#pragma once

#include <atomic>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "filelookup/filewatcher_internal.h"
#include "platform/change_watch.h"
#include "sched/scheduler.h"
#include "kernel/files/pathlist_test_support.h"
#include "kernel/files/test_fileformat_support.h"
#include "kiv/locatefile.h"
#include "kiv/pathcache.h"
#include "support/eventually.h"

namespace kiv::test {

class CacheFixture : public PathListFixture {
protected:
    // The kernel started, again when an earlier suite stopped it, and left running: the
    // watchers report through its clock.
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(6), 0);
        path_freecache();
        PathListFixture::SetUp();
        fileformat_add(gensym(".json"), gensym("JSON"), 0, gensym("JSON file"), gensym("json"));
    }
    void TearDown() override
    {
        path_freecache();
        locatefile_setcollectiveexclusive(0);
        locatefile_setslowbutcomplete(0);
        fresh_file_formats();  // the rows added here go
        PathListFixture::TearDown();
    }
    // Writes the file (folders made as needed); the folder's id.
    short file(const std::string& name, const std::string& text = "x")
    {
        const std::string full = native(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full) << text;
        return folder_id(std::filesystem::path(full).parent_path().string());
    }
    // Puts the folders on the search list in order and builds the main cache over them.
    void search(const std::vector<std::string>& folders)
    {
        for (const std::string& f : folders)
            path_build(&g_path_pathlist_search, made(f), 0);
        path_buildcache();
    }
};

// The scheduler's time, taken before a change that a watcher is to see.
inline double scheduler_now()
{
    double t = 0.0;
    clock_getftime_nocache(&t);
    return t;
}

// Waits until the change thread has delivered the events of every change made so far: it
// reads the system's events in order, so once it delivers a change made now in a folder of
// its own, it has delivered the earlier ones. False when that change never came.
inline bool changes_delivered()
{
    TempFolder marker;
    std::atomic<bool> seen{false};
    const long token = kiv::platform::change_watch_add(
        marker.path().c_str(), [](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &seen);
    if (token < 0)
        return false;
    write_file(marker.file("mark"), "x");
    const bool came = eventually([&] { return seen.load(); });
    kiv::platform::change_watch_remove(token);
    return came;
}

// The due time of a set clock, read under its list's lock (the change thread sets it); -1
// when it is not set.
inline double due_of(t_clock* c)
{
    t_scheduler* locked = kiv::sched::lock_list(c->scheduler);
    const double due = kiv::sched::cell_of(c) ? c->due : -1.0;
    kiv::sched::unlock_list(locked);
    return due;
}

// Waits until the watcher's change thread saw a change made after `since` (each event sets the
// settle clock to run a settle time after it), and the rest of its burst of events.
inline bool change_seen(t_clock* c, double since)
{
    return eventually([&] { return c && due_of(c) >= since + kiv::files::kWatcherSettleMs; }) && changes_delivered();
}

inline const t_fourcc kText = 0x54455854;  // 'TEXT'
inline const t_fourcc kJson = 0x4A534F4E;  // 'JSON'

}  // namespace kiv::test
