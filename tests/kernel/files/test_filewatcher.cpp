/*
 * Checks that changes on disk become settled reports from a watcher, and that clients of one file
 * tell each other of a change. The watcher tests note the time, make a change, and wait with
 * change_seen until the change thread has set the settle clock. They then drive that clock by
 * hand: sched_takepoll with a chosen time takes the due clock, and sched_dequeue runs the report
 * on the main thread. Reports collect in g_reports, which is emptied before each test.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "filelookup/filewatcher_internal.h"
#include "kernel/files/pathcache_test_support.h"
#include "kernel/objects/object_test_support.h"
#include "classes/method_call.h"

namespace kiv::test {
namespace {

struct Report {
    std::string name;
    short path;
};
std::vector<Report> g_reports;

// Copies the name into the report, so the record stays readable after the callback's argument is
// gone.
void record(void*, const char* name, short path)
{
    g_reports.push_back({name, path});
}

class FileWatcher : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        g_reports.clear();
    }
    // Lets the change thread deliver, then runs the settle clock at the offset from its due time.
    void run_clock_at(t_filewatcher* w, double offset)
    {
        t_clock* c = kiv::files::filewatcher_clock(w);
        // A clock that is not set is no failure here; the caller notices it by the missing report.
        if (!clock_isset_nolock(c))
            return;
        // The scheduler is handed a made-up time, in milliseconds, so no test has to wait out the
        // settle second.
        double t = due_of(c) + offset;
        sched_takepoll(1, &t);
        sched_dequeue();
    }
};

TEST_F(FileWatcher, ABurstOfChangesGivesOneReportASecondAfterTheLast)
{
    const short folder = made("w");
    t_filewatcher* w = kiv::files::filewatcher_new_report(&record, nullptr, folder, nullptr);
    ASSERT_EQ(filewatcher_start(w), 0);
    double last = 0.0;
    t_clock* c = kiv::files::filewatcher_clock(w);
    // Each change is seen before the next is made: the burst spreads over time.
    for (int i = 0; i < 3; ++i) {
        // Taken before the file is made, so that change_seen can tell this change from the earlier
        // ones in the burst.
        last = scheduler_now();
        file("w/f" + std::to_string(i) + ".txt");
        ASSERT_TRUE(change_seen(c, last)) << i;
    }
    // Due a second after the last change at the least (`last` was taken before it); the upper
    // bound allows for a loaded machine's slow change thread.
    EXPECT_LT(due_of(c) - last, 1000.0 + 10000.0);
    // Five milliseconds early, the clock must stay silent. One millisecond past the due time, the
    // three new files give a single report, with an empty name because the folder itself is
    // watched.
    run_clock_at(w, -5.0);
    EXPECT_TRUE(g_reports.empty());
    // The report runs on the main thread, from its queue, never inside the poll.
    double due = due_of(c) + 1.0;
    sched_takepoll(1, &due);
    EXPECT_TRUE(g_reports.empty());
    sched_dequeue();
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].name, "");
    EXPECT_EQ(g_reports[0].path, folder);
    filewatcher_free(w);
}

// Setting the times wakes the watcher even when they stay the same, so the wake-up alone proves
// nothing. Only a modification time that differs from the known one is reported.
TEST_F(FileWatcher, AFileReportsOnlyANewModificationTime)
{
    const short folder = file("m/doc.txt");
    const std::string full = native("m/doc.txt");
    t_filewatcher* w = kiv::files::filewatcher_new_report(&record, nullptr, folder, "doc.txt");
    ASSERT_EQ(filewatcher_start(w), 0);
    struct stat st;
    ASSERT_EQ(::stat(full.c_str(), &st), 0);
    const struct {
        const char* label;
        long shift_seconds;  // the new modification time against the first
        size_t reports;
    } cases[] = {{"same time", 0, 0}, {"new time", 10, 1}};
    for (const auto& k : cases) {
        g_reports.clear();
        // Both cases start from the times read before the loop, so the second sets the first
        // modification time plus ten seconds.
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += k.shift_seconds;
        const double since = scheduler_now();
        ASSERT_EQ(::utimensat(AT_FDCWD, full.c_str(), times, 0), 0);
        // Either change reaches the watcher; its settle clock then compares the times.
        ASSERT_TRUE(change_seen(kiv::files::filewatcher_clock(w), since)) << k.label;
        run_clock_at(w, 1.0);
        EXPECT_EQ(g_reports.size(), k.reports) << k.label;
    }
    filewatcher_free(w);
}

// A watcher can be created for a target that cannot be watched; it is filewatcher_start that
// answers -1, and the watcher must still be freed.
TEST_F(FileWatcher, StartAndSubFolders)
{
    const short folder = made("s");
    const short sub = made("s/inner");
    EXPECT_EQ(filewatcher_start(nullptr), -1);
    t_filewatcher* collective = kiv::files::filewatcher_new_report(&record, nullptr, 12, nullptr);
    EXPECT_EQ(filewatcher_start(collective), -1);
    EXPECT_FALSE(filewatcher_getstarted(collective));
    filewatcher_free(collective);
    t_filewatcher* missing = kiv::files::filewatcher_new_report(&record, nullptr, folder, "nothere.txt");
    EXPECT_EQ(filewatcher_start(missing), -1);
    filewatcher_free(missing);

    t_filewatcher* w = kiv::files::filewatcher_new_report(&record, nullptr, folder, "inner");
    // The name given is that of a folder, so the watcher takes the folder as its path. Its reports
    // therefore carry the inner folder's id and an empty name.
    EXPECT_EQ(filewatcher_getpath(w), sub);
    ASSERT_EQ(filewatcher_start(w), 0);
    const double since = scheduler_now();
    file("s/inner/new.txt");
    ASSERT_TRUE(change_seen(kiv::files::filewatcher_clock(w), since));
    run_clock_at(w, 1.0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].name, "");
    EXPECT_EQ(g_reports[0].path, sub);
    filewatcher_free(w);
}

// The object header comes first, so the pointer from object_alloc serves as both object and
// Listener. Nothing here sets the counter: the test relies on it starting at zero.
struct Listener {
    object ob;
    int told;
};

void listener_filechanged(Listener* x)
{
    ++x->told;
}

// Both clients share one file. The notice sent through the first client calls "filechanged" on the
// other's object and passes over its own, so a sender does not hear its own change.
TEST_F(FileWatcher, SharedClientsAndTheSender)
{
    static kivclass* k = registered_class(unique_name("watchlistener").c_str(), sizeof(Listener),
                                          {{kiv::objects::as_method(&listener_filechanged), "filechanged", atomtype_cant}});
    auto* a = static_cast<Listener*>(object_alloc(k));
    auto* b = static_cast<Listener*>(object_alloc(k));
    const short folder = file("c/doc.txt");
    t_filewatcherclient* ca = filewatcherclient_new(a, folder, "doc.txt");
    t_filewatcherclient* cb = filewatcherclient_new(b, folder, "doc.txt");
    EXPECT_TRUE(filewatcherclient_matchkeyforpath(ca, folder, "doc.txt"));
    EXPECT_FALSE(filewatcherclient_matchkeyforpath(ca, folder, "other.txt"));
    filewatcherclient_notifyotherclients(ca);
    EXPECT_EQ(a->told, 0);
    EXPECT_EQ(b->told, 1);
    // The clients go before the objects they would notify.
    filewatcherclient_free(ca);
    filewatcherclient_free(cb);
    object_free(a);
    object_free(b);
}

}  // namespace
}  // namespace kiv::test
