// One execution of a small parallel task (4 workers, the last on the calling thread), and one
// run of the parallel iterator over a 16-node diamond chain.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "kiv/core.h"
#include "kiv/multigraph.h"
#include "kiv/sysparallel.h"
#include "classes/method_call.h"

namespace {

// Times two ways of spreading work over threads. In the first, the task's workers add to one
// shared atomic counter, and its final value is the item count, so the rate reflects worker calls
// that ran. In the second, a graph, its scheduler and an iterator are built once, and each
// iteration runs the iterator and then completes the scheduler.
void* add_one(t_sysparallel_worker* w)
{
    // Relaxed order is enough: only the total matters, and no other data is published through the
    // counter.
    static_cast<std::atomic<long>*>(w->data)->fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

void BM_ParallelTaskExecute(benchmark::State& state)
{
    kiv_core_init(0);
    std::atomic<long> ran{0};
    t_sysparallel_task* t =
        sysparallel_task_new(&ran, kiv::objects::as_method(&add_one), static_cast<long>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sysparallel_task_execute(t));
    state.SetItemsProcessed(static_cast<std::int64_t>(ran.load()));
    object_free(t);
}
BENCHMARK(BM_ParallelTaskExecute)->Arg(1)->Arg(4)->UseRealTime();

void touch(t_sysparallel_worker*, t_multinode* node, void*)
{
    benchmark::DoNotOptimize(node->data);
}

void BM_GraphParallelRun(benchmark::State& state)
{
    kiv_core_init(0);
    t_multigraph* g = multigraph_new(nullptr, 0);
    std::vector<t_multinode*> nodes;
    for (int i = 0; i < 16; ++i) {
        nodes.push_back(multinode_new(2, 2, nullptr, MULTIGRAPH_NOTOWNED));
        multigraph_add(g, nodes.back());
    }
    for (int i = 0; i + 1 < 16; ++i)
        multigraph_connect(g, nodes[i], 0, nodes[i + 1], 0, nullptr, 0);
    // Adds links at index 1 from 0 to 2, 2 to 4 and so on up to 12 to 14: seven beside the chain's
    // fifteen.
    for (int i = 0; i + 2 < 16; i += 2)
        multigraph_connect(g, nodes[i], 1, nodes[i + 2], 1, nullptr, 0);
    t_multigraph_scheduler* s = multigraph_scheduler_new(g);
    t_multigraph_parallel_iterator* it = multigraph_parallel_iterator_new(s, nullptr, touch, 4, 0);
    for (auto _ : state) {
        multigraph_parallel_iterator_execute(it);
        multigraph_scheduler_complete(s);
    }
    // Assumes one visit per node in each pass, so this 16 must follow the node count above.
    state.SetItemsProcessed(state.iterations() * 16);
    // Freed in reverse order of creation, since the iterator was made from the scheduler and the
    // scheduler from the graph.
    multigraph_parallel_iterator_free(it);
    object_free(s);
    object_free(g);
}
BENCHMARK(BM_GraphParallelRun)->UseRealTime();

}  // namespace
