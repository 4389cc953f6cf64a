// A fixture for the path cache, watcher and lookup tests: the kernel started once, the
// search-path lists emptied, private folders to fill, and the main cache freed after.
#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "filelookup/filewatcher_internal.h"
#include "kernel/files/pathlist_test_support.h"
#include "kernel/files/test_fileformat_support.h"
#include "kiv/locatefile.h"
#include "kiv/pathcache.h"
#include "support/eventually.h"

namespace kiv::test {

class CacheFixture : public PathListFixture {
protected:
    // One kernel for every suite of the program: stopping it would stop the log too.
    static StartedKernel& started_kernel()
    {
        static StartedKernel* k = new StartedKernel(6);
        return *k;
    }
    void SetUp() override
    {
        ASSERT_EQ(started_kernel().result, 0);
        path_freecache();
        PathListFixture::SetUp();
        fileformat_add(gensym(".json"), gensym("JSON"), 0, gensym("JSON file"), gensym("json"));
    }
    void TearDown() override
    {
        path_freecache();
        locatefile_setcollectiveexclusive(0);
        locatefile_setslowbutcomplete(0);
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

// Waits until the watcher's change thread saw a change made after `since` (each event sets the
// settle clock to run a settle time after it), and the rest of its burst of events: the clock
// stays put for a while.
inline bool change_seen(t_clock* c, double since)
{
    if (!eventually([&] { return c && clock_isset_nolock(c) && c->due >= since + kiv::files::kWatcherSettleMs; }))
        return false;
    double due = c->due;
    return eventually([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double now = c->due;
        return std::exchange(due, now) == now;
    });
}

inline const t_fourcc kText = 0x54455854;  // 'TEXT'
inline const t_fourcc kJson = 0x4A534F4E;  // 'JSON'

}  // namespace kiv::test
