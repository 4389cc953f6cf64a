// The console's posting path: a line posted into the console data and drained into its row
// list on the main thread, one thread or several posting at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../bench_tempdir.h"
#include "console/kivwindow.h"
#include "kiv/object.h"
#include "shell/startup.h"

namespace {

kiv::app::t_kivwindow* console()
{
    static kiv::app::t_kivwindow* w = [] {
        // The program's folders (its log among them) in a folder of the run's own.
        const std::string home = bench_temp_folder("kiv_bench_console_");
        if (!home.empty())
            setenv("XDG_DATA_HOME", home.c_str(), 1);
        kiv::app::start_layers(kiv::app::CommandLine{});
        return kiv::app::kivwindow_new_private();
    }();
    return w;
}

void drain_all(kiv::app::t_kivwindow* w)
{
    while (kiv::app::kivwindow_pending(w) > 0)
        kiv::app::kivwindow_drain(w);
    kiv::app::kivwindow_clear(w);
}

// Posts a chunk of lines from the main thread, then drains them: the cost per line of making,
// queueing, merging and listing a row (two allocations: the row and its text).
void BM_PostAndDrain(benchmark::State& state)
{
    kiv::app::t_kivwindow* w = console();
    object* source = static_cast<object*>(kiv::app::kivwindow_global());
    const int lines = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < lines; ++i)
            kiv::app::kivwindow_poststring(w, source, 0, 7, "a line of ordinary length, as print shows it");
        drain_all(w);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_PostAndDrain)->Arg(128)->Arg(4096);

// Threads post at once while the main thread drains: the writers' lock under contention.
void BM_PostFromThreads(benchmark::State& state)
{
    kiv::app::t_kivwindow* w = console();
    object* source = static_cast<object*>(kiv::app::kivwindow_global());
    const int threads = int(state.range(0));
    constexpr int kLines = 2000;
    for (auto _ : state) {
        std::atomic<int> running{threads};
        std::vector<std::thread> posters;
        for (int t = 0; t < threads; ++t)
            posters.emplace_back([&] {
                for (int i = 0; i < kLines; ++i)
                    kiv::app::kivwindow_poststring(w, source, 0, 7, "a line from another thread");
                --running;
            });
        while (running.load() > 0 || kiv::app::kivwindow_pending(w) > 0)
            kiv::app::kivwindow_drain(w);
        for (std::thread& t : posters)
            t.join();
        drain_all(w);
    }
    state.SetItemsProcessed(state.iterations() * threads * kLines);
}
BENCHMARK(BM_PostFromThreads)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
