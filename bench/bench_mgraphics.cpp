// Message dispatch of the scripted-drawing object: one table message with its numbers read,
// optionally mapped from relative coordinates, and handed to the context.
#include <benchmark/benchmark.h>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/mgraphics.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"

namespace {

void* new_drawing(bool relative)
{
    static const bool started = [] {
        kiv_core_init(6);
        mgraphics_initclass();
        return true;
    }();
    (void)started;
    atom size[2];
    atom_setlong(size, 64);
    atom_setlong(size + 1, 64);
    void* x = object_new_typed(gensym("nobox"), gensym("mgraphics"), 2, size);
    object_attr_setlong(x, gensym("relative_coords"), relative ? 1 : 0);
    return x;
}

// Alternating move_to and line_to through the kernel's typed dispatch; range(0) is relative mode.
void BM_MgraphicsDispatch(benchmark::State& state)
{
    void* x = new_drawing(state.range(0) != 0);
    symbol* move = gensym("move_to");
    symbol* line = gensym("line_to");
    symbol* fresh = gensym("new_path");
    atom point[2];
    atom_setfloat(point, 0.25);
    atom_setfloat(point + 1, 0.5);
    long n = 0;
    for (auto _ : state) {
        object_method_typed(x, (n & 1) ? line : move, 2, point, nullptr);
        // Keep the path short so the figure is the dispatch, not a growing path.
        if ((++n & 255) == 0)
            object_method_typed(x, fresh, 0, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    object_free(x);
}
BENCHMARK(BM_MgraphicsDispatch)->Arg(0)->Arg(1);

}  // namespace
