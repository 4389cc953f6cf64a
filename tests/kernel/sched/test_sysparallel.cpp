// Parallel tasks: worker counts, where workers run, the busy shared pool, the hosting rule,
// the benchmark report and the pool's stop at quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kiv/core.h"
#include "kiv/quittask.h"
#include "kiv/sysparallel.h"
#include "kiv/systhread.h"
#include "classes/method_call.h"
#include "sched/parallel_audio.h"
#include "sched/parallel_shared.h"
#include "support/log_capture.h"

namespace {

using kiv::objects::as_method;

// What one execution saw: how often each worker ran and on which threads.
struct Record {
    // Workers run at the same time, so record_worker holds this for both containers. The tests
    // read them without it once sysparallel_task_execute has returned, which relies on all workers
    // having finished by then.
    std::mutex m;
    std::vector<long> ids;
    std::set<std::thread::id> threads;
};

// Finds its record through the worker's data pointer, which comes from the task. The thread ids go
// into a set, so its size is the number of different threads and not the number of runs.
void* record_worker(t_sysparallel_worker* w)
{
    auto* r = static_cast<Record*>(w->data);
    std::lock_guard lk(r->m);
    r->ids.push_back(static_cast<long>(w->id));
    r->threads.insert(std::this_thread::get_id());
    return nullptr;
}

class Sysparallel : public ::testing::Test {
protected:
    // The hosting flag is not tied to a task and would carry over into other tests, so it is put
    // back both before and after each one.
    void SetUp() override
    {
        systhread_init();
        kiv::sched::parallel_set_plugin_host(false);
    }
    void TearDown() override { kiv::sched::parallel_set_plugin_host(false); }

    // The priority is set on the finished task because sysparallel_task_new takes none. It has to
    // be in place before the first execution, which picks the pool by it.
    t_sysparallel_task* make(long count, char priority = SYSPARALLEL_PRIORITY_LOW)
    {
        t_sysparallel_task* t = sysparallel_task_new(&rec, as_method(&record_worker), count);
        if (t)
            t->priority = priority;
        return t;
    }

    Record rec;
};

TEST_F(Sysparallel, WorkerCountsAtCreationAndLater)
{
    const long cpus = sysparallel_processorcount();
    ASSERT_GE(cpus, 1);
    ASSERT_GE(sysparallel_physical_processorcount(), 1);
    // hardware_concurrency may return 0 when the number is not known, hence the lower bound of 1.
    EXPECT_LE(cpus, static_cast<long>(std::max(1u, std::thread::hardware_concurrency())));

    struct Case {
        long made;
        long expected;
    };
    // Zero and negative counts mean one worker per processor, up to 64. Larger requests are cut to
    // 64, so 100 gives 64, and 3 stays 3.
    for (const Case c : {Case{0, std::min(cpus, 64L)}, Case{-5, std::min(cpus, 64L)}, Case{100, 64}, Case{3, 3}}) {
        t_sysparallel_task* t = make(c.made);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->workercount, c.expected) << c.made;
        EXPECT_EQ(t->workers_made, c.expected) << c.made;
        for (long i = 0; i < t->workers_made; ++i)
            EXPECT_EQ(t->workers[i]->id, i);
        object_free(t);
    }
    EXPECT_EQ(sysparallel_task_new(nullptr, nullptr, 4), nullptr);

    struct Set {
        long count;
        long expected;
    };
    t_sysparallel_task* t = make(8);
    // A later count is taken by its size and limited to the 8 workers made: -3 gives 3 and -100
    // gives 8, while 0 asks for the processor count. LONG_MIN is the special case, because its
    // positive counterpart does not fit in a long.
    for (const Set s : {Set{-3, 3}, Set{3, 3}, Set{100, 8}, Set{-100, 8}, Set{0, std::min(cpus, 8L)},
                          Set{LONG_MIN, 8}, Set{LONG_MAX, 8}}) {
        EXPECT_EQ(sysparallel_task_workercount(t, s.count), 0);
        EXPECT_EQ(t->workercount, s.expected) << s.count;
    }
    object_free(t);
}

TEST_F(Sysparallel, EveryWorkerInUseRunsOnceAndTheLastOnTheCaller)
{
    // Running the quit tasks stops the shared pool, so the thread counts below do not depend on
    // which tests ran earlier.
    quittask_exec();  // no pool threads left from earlier work
    ASSERT_EQ(kiv::sched::parallel_low_pool_threads(), 0u);

    t_sysparallel_task* one = make(1);
    EXPECT_EQ(sysparallel_task_execute(one), 0);
    EXPECT_EQ(rec.ids, std::vector<long>{0});
    EXPECT_EQ(rec.threads, std::set{std::this_thread::get_id()});
    // A single worker runs on the calling thread, so no pool thread is started for it.
    EXPECT_EQ(kiv::sched::parallel_low_pool_threads(), 0u);
    object_free(one);

    t_sysparallel_task* t = make(8);
    // Uses 6 of the 8 workers made. The caller takes one of them, which leaves 5 for the pool.
    sysparallel_task_workercount(t, 6);
    for (int run = 0; run < 3; ++run) {
        rec.ids.clear();
        rec.threads.clear();
        ASSERT_EQ(sysparallel_task_execute(t), 0);
        // Workers finish in no fixed order, so the ids are sorted before they are compared.
        std::sort(rec.ids.begin(), rec.ids.end());
        EXPECT_EQ(rec.ids, (std::vector<long>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(rec.threads.size(), 6u);
        EXPECT_EQ(rec.threads.count(std::this_thread::get_id()), 1u);
    }
    EXPECT_EQ(kiv::sched::parallel_low_pool_threads(), 5u);  // threads are reused
    EXPECT_EQ(t->workercount, 6);

    // Data, function and the cancel flag reach the task and every worker.
    Record other;
    sysparallel_task_data(t, &other);
    // Cancelling only raises a flag that a worker function may look at. record_worker ignores it,
    // so all six workers still run and report to the new record.
    EXPECT_EQ(sysparallel_task_cancel(t), 0);
    EXPECT_NE(t->cancel, 0);
    EXPECT_EQ(sysparallel_task_execute(t), 0);
    EXPECT_EQ(other.ids.size(), 6u);
    object_free(t);
}

// Worker 0 holds the shared pool until released.
struct WorkerGate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

// Worker 0 announces itself and then yields until the gate opens, which keeps the execution going.
// The other workers return at once.
void* gated_worker(t_sysparallel_worker* w)
{
    auto* g = static_cast<WorkerGate*>(w->data);
    if (w->id == 0) {
        g->entered = true;
        while (!g->open)
            std::this_thread::yield();
    }
    return nullptr;
}

TEST_F(Sysparallel, SecondLowPriorityExecutionWhileThePoolIsBusyIsRefused)
{
    WorkerGate gate;
    t_sysparallel_task* busy = sysparallel_task_new(&gate, as_method(&gated_worker), 2);
    t_sysparallel_task* second = make(2);
    t_sysparallel_task* single = make(1);
    // Starts at 1, a value that is neither success nor refusal, so the 0 checked later must come
    // from the execution.
    std::atomic<t_kiv_err> first_result{1};
    std::thread runner([&] { first_result = sysparallel_task_execute(busy); });
    // Waits until worker 0 is really running. Without this the tasks below could get to the pool
    // first.
    while (!gate.entered)
        std::this_thread::yield();

    EXPECT_EQ(sysparallel_task_execute(second), -1);
    // A task with one worker would need no pool thread, yet it is refused too, because the whole
    // low-priority execution is exclusive.
    EXPECT_EQ(sysparallel_task_execute(single), -1);
    EXPECT_TRUE(rec.ids.empty());
    EXPECT_EQ(second->workercount, 2);  // restored after the refusal

    // Must come before the join, since the runner cannot return while worker 0 waits. The checks
    // above are EXPECT and not ASSERT, as leaving the test early would destroy a thread that is
    // still joinable.
    gate.open = true;
    runner.join();
    EXPECT_EQ(first_result.load(), 0);
    EXPECT_EQ(sysparallel_task_execute(second), 0);
    EXPECT_EQ(rec.ids.size(), 2u);
    object_free(busy);
    object_free(second);
    object_free(single);
}

TEST_F(Sysparallel, PoolChoiceByPriorityAndHostingRule)
{
    const long physical = sysparallel_physical_processorcount();
    struct Case {
        char priority;
        bool hosted;
        long ran;
    };
    // When hosted, high and medium priority shrink to one worker, while private and low keep all
    // 4. When not hosted, high is limited by the physical processors, so 2 of them give 2 workers,
    // and medium is not.
    const Case cases[] = {
        {SYSPARALLEL_PRIORITY_HIGH, true, 1},
        {SYSPARALLEL_PRIORITY_MEDIUM, true, 1},
        {SYSPARALLEL_PRIORITY_HIGH, false, std::min(4L, physical)},
        {SYSPARALLEL_PRIORITY_MEDIUM, false, 4},
        {SYSPARALLEL_PRIORITY_PRIVATE, true, 4},
        {SYSPARALLEL_PRIORITY_LOW, true, 4},
    };
    for (const Case& c : cases) {
        kiv::sched::parallel_set_plugin_host(c.hosted);
        rec.ids.clear();
        t_sysparallel_task* t = make(4, c.priority);
        ASSERT_EQ(sysparallel_task_execute(t), 0);
        EXPECT_EQ(static_cast<long>(rec.ids.size()), c.ran) << int(c.priority) << " hosted " << c.hosted;
        // The count is lowered for the run alone, so a later execution under other conditions
        // starts from 4 again.
        EXPECT_EQ(t->workercount, 4);  // restored
        // A task gets its own pool when it is private, or when it is high or medium and not
        // hosted. The other cases leave the pointer null.
        const bool private_pool =
            c.priority == SYSPARALLEL_PRIORITY_PRIVATE || (c.priority != SYSPARALLEL_PRIORITY_LOW && !c.hosted);
        EXPECT_EQ(t->pool != nullptr, private_pool);
        object_free(t);  // joins a private pool's threads
    }
}

TEST_F(Sysparallel, BenchmarkTimesAndReport)
{
    t_sysparallel_task* t = make(2);
    t->benchmark = 1;
    ASSERT_EQ(sysparallel_task_execute(t), 0);
    // Equal times are accepted, because such a short run can begin and end within one step of the
    // timer.
    EXPECT_GE(t->endtime, t->begintime);
    EXPECT_GT(t->endtime, 0);
    for (long i = 0; i < 2; ++i)
        EXPECT_GE(t->workers[i]->endtime, t->workers[i]->begintime);

    kiv::test::LogCapture log;
    sysparallel_task_benchprint(t);
    // A started logger writes on a worker thread: wait for the last line.
    for (int i = 0; i < 1000 && !log.contains("AVERAGE WORKER TIME: "); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Looked for after the last line has arrived, or after about 10 seconds of waiting, so a
    // missing line fails here and does not hang the test.
    for (const char* line : {"SYSPARALLEL BENCH", "WORKER COUNT: 2", "TOTAL TASK TIME:  ", "WORKER[0] TIME:  ",
                             "WORKER[1] TIME:  ", "AVERAGE WORKER TIME: "})
        EXPECT_TRUE(log.contains(line)) << line;
    const std::string cpus = "PROCESSOR COUNT: " + std::to_string(sysparallel_processorcount());
    EXPECT_TRUE(log.contains(cpus));
    object_free(t);
}

TEST_F(Sysparallel, StandAloneWorkerRunsOnTheCaller)
{
    t_sysparallel_task* t = make(1);
    // A function and a task are both required, and leaving out either gives null.
    EXPECT_EQ(sysparallel_worker_new(&rec, nullptr, t), nullptr);
    EXPECT_EQ(sysparallel_worker_new(&rec, as_method(&record_worker), nullptr), nullptr);
    t_sysparallel_worker* w = sysparallel_worker_new(&rec, as_method(&record_worker), t);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(sysparallel_worker_execute(w), 0);
    EXPECT_EQ(rec.threads, std::set{std::this_thread::get_id()});
    // The worker was made separately and is freed separately, before the task it refers to.
    object_free(w);
    object_free(t);
}

TEST_F(Sysparallel, SharedPoolThreadsStopAtQuitAndRestartOnDemand)
{
    quittask_exec();  // no pool threads left from earlier work
    t_sysparallel_task* t = make(4);
    // The second round shows that the pool comes back after a stop and that the stop works again.
    // Each time 4 workers need 3 pool threads, as the caller runs the fourth.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(sysparallel_task_execute(t), 0);
        EXPECT_EQ(kiv::sched::parallel_low_pool_threads(), 3u);
        quittask_exec();
        EXPECT_EQ(kiv::sched::parallel_low_pool_threads(), 0u);
    }
    object_free(t);
}

// Does nothing when run. Its address serves to install and remove the same quit task again and
// again.
void quit_nothing(void*) {}

// The shared pool's stop task is installed by whichever thread first starts a pool thread, here
// not the main thread, while the main thread goes on installing and removing its own.
TEST_F(Sysparallel, PoolStartedOffTheMainThreadInstallsItsStopSafely)
{
    t_sysparallel_task* t = make(4);
    // Repeated because the overlap of the two threads differs from run to run, and each round
    // begins with an empty pool so that the runner has to start threads again.
    for (int round = 0; round < 20; ++round) {
        quittask_exec();
        std::atomic<bool> done{false};
        std::thread runner([&] {
            // EXPECT lets the lambda go on to set done. An ASSERT would return early on failure
            // and leave the main thread looping forever.
            EXPECT_EQ(sysparallel_task_execute(t), 0);
            done = true;
        });
        // Each pass adds and removes one entry, so the list of quit tasks keeps changing while the
        // runner's execution may be adding the pool's stop to it.
        while (!done) {
            quittask_install(quit_nothing, nullptr);
            quittask_remove(quit_nothing);
        }
        runner.join();
        EXPECT_EQ(kiv::sched::parallel_low_pool_threads(), 3u);
    }
    quittask_exec();
    // Had the pool's stop been lost among the changes made by the main thread, threads would still
    // be counted here.
    EXPECT_EQ(kiv::sched::parallel_low_pool_threads(), 0u);
    object_free(t);
}

}  // namespace
