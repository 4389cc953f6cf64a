/*
 * Times sysmem_newptr and sysmem_freeptr over four ranges of block size and posts the slowest and
 * the average times. One "membench" message runs the whole set twice, once from a clock set to
 * zero delay and once directly, and bench_run labels each report with its thread. The number of
 * allocations in a pass is shared by both runs and can be changed from outside.
 */
#include "appobject/app_diagnostics.h"

#include <atomic>
#include <vector>

#include "appobject/app_object_record.h"
#include "kiv/attr.h"
#include "kiv/linklist.h"
#include "kiv/post.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "kiv/systimer.h"

namespace kiv::app {
namespace {

symbol* bench_sym(const char* s)
{
    return gensym(s);
}

struct BenchRow {
    long size;
    double alloc_ms;
    double free_ms;
};

constexpr long kBenchAllocations = 10240;
std::atomic<long> s_bench_allocations{kBenchAllocations};

// One pass of timed allocations and releases of sizes drawn by the pass's rule.
void bench_pass(int pass, const char* thread, const char* inpoll)
{
    static const char* const kEntering[] = {"entering getbytes iteration in %s thread%s\n",
                                            "entering 1. > getbytes iteration in %s thread%s\n",
                                            "entering 2. > getbytes iteration in %s thread%s\n",
                                            "entering 3. > getbytes iteration in %s thread%s\n"};
    cpost(kEntering[pass], thread, inpoll);
    // Read once, so the number of rows and the averages agree even if the setting changes during
    // the pass.
    const long n = s_bench_allocations.load(std::memory_order_relaxed);
    std::vector<BenchRow> rows(static_cast<size_t>(n), BenchRow{0, 0, 0});
    for (BenchRow& r : rows) {
        // The mask clears the sign bit, so the remainders below cannot be negative.
        const t_atom_long drawn = rerand() & 0x7FFFFFFF;
        switch (pass) {
        // The four passes draw 0 to 32734, 32736 to 65470, 1048576 to 2097151 and 20971521 to
        // 22020096 bytes.
        case 0: r.size = drawn % 32735; break;
        case 1: r.size = drawn % 32735 + 32736; break;
        case 2: r.size = drawn % 1048576 + 1048576; break;
        default: r.size = drawn % 1048576 + 20971521; break;
        }
        double t = systimer_gettime();
        void* p = sysmem_newptr(r.size);
        r.alloc_ms = systimer_gettime() - t;
        t = systimer_gettime();
        sysmem_freeptr(p);
        r.free_ms = systimer_gettime() - t;
    }
    BenchRow most_alloc{0, 0, 0};
    BenchRow most_free{0, 0, 0};
    double alloc_sum = 0, free_sum = 0, size_sum = 0;
    for (const BenchRow& r : rows) {
        // Only a strictly longer time replaces the row, so the first of equal times is kept, and
        // if all times are zero the size posted is 0.
        if (r.alloc_ms > most_alloc.alloc_ms)
            most_alloc = r;
        if (r.free_ms > most_free.free_ms)
            most_free = r;
        alloc_sum += r.alloc_ms;
        free_sum += r.free_ms;
        size_sum += static_cast<double>(r.size);
    }
    const double count = n > 0 ? static_cast<double>(n) : 1.0;
    if (pass == 0)
        cpost("in %s thread%s; size < SYSMEM_RAZ_GETBYTES\n \t\t  raz alloc time: %.3f ms for %ld bytes; avg alloc "
              "time: %.3f ms (%lu bytes)\n \t\t  raz delloc time: %.3f ms for %ld bytes; avg dealloc time: %.3f ms\n",
              thread, inpoll, most_alloc.alloc_ms, most_alloc.size, alloc_sum / count,
              static_cast<unsigned long>(size_sum / count), most_free.free_ms, most_free.size, free_sum / count);
    else
        cpost("in %s thread%s; size > SYSMEM_RAZ_GETBYTES\n \t\t  raz alloc time: %.3f ms for %ld bytes; avg alloc "
              "time: %.3f ms (%.4f MB)\n \t\t  raz delloc time: %.3f ms for %ld bytes; avg dealloc time: %.3f ms\n",
              thread, inpoll, most_alloc.alloc_ms, most_alloc.size, alloc_sum / count, size_sum / count / 1048576.0,
              most_free.free_ms, most_free.size, free_sum / count);
}

void bench_run()
{
    const bool main = systhread_ismainthread() != 0;
    const char* thread = main ? "main" : systhread_istimerthread() ? "timer" : "unknown";
    const char* inpoll = main && sched_isinpoll() ? " (isinpoll)" : "";
    for (int pass = 0; pass < 4; ++pass)
        bench_pass(pass, thread, inpoll);
}

// The clock's run frees the clock.
void bench_clock_task(t_clock** holder)
{
    bench_run();
    // The clock's pointer is copied out before the cell that holds it is deleted.
    t_clock* c = *holder;
    delete holder;
    freeobject(reinterpret_cast<object*>(c));
}

void app_membench(object* x)
{
    rand_setseed(0);
    rerand();
    cpost(object_attr_getlong(x, bench_sym("overdrive")) ? "membench: overdrive is on\n" : "membench: overdrive is off\n");
    // The task must free its own clock, whose address is known only after clock_new returns. The
    // heap cell is passed as the task's argument and filled afterwards; the task deletes it, or
    // the branch below does when no clock was made.
    auto* holder = new t_clock*(nullptr);
    *holder = clock_new(holder, app_method(&bench_clock_task));
    if (*holder)
        clock_fset(*holder, 0);
    else
        delete holder;
    bench_run();
}

}  // namespace

void app_membench_setallocations(long n)
{
    // Zero or a negative number brings back the default, so the count a pass reads is always
    // positive.
    s_bench_allocations.store(n > 0 ? n : kBenchAllocations, std::memory_order_relaxed);
}

void add_membench_message(kivclass* c)
{
    class_addmethod(c, app_method(&app_membench), "membench", 0);
}

}  // namespace kiv::app
