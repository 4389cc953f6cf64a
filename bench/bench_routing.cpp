// Routing one cord around the boxes of a patcher, as the "route" command does while the user
// waits: a cord around one wide box, and a cord across a field of 400 boxes.
#include <benchmark/benchmark.h>

#include <string>

#include "kiv/dictionary.h"
#include "kiv/jloading.h"
#include "kiv/jnewobj.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchline.h"
#include "kiv/jrouter.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/linklist.h"
#include "kiv/objects.h"

namespace {

std::string box(const std::string& id, int x, int y, int w, int h)
{
    return R"({"box": {"id": ")" + id + R"(", "kivclass": "newobj", "text": "+ 1", "patching_rect": [)" +
           std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + "]}}";
}

// Source at the top left, destination far below and to the right, and the boxes between.
t_jpatcher* load(const std::string& between, int dx, int dy)
{
    static bool started = false;
    if (!started) {
        kiv_core_init(6);
        kiv_patcher_init();
        kiv_objects_init();
        kiv_editor_init();
        started = true;
    }
    const std::string text = R"({"patcher": {"rect": [0, 0, 2000, 2000], "boxes": [)" + box("src", 20, 20, 60, 22) +
                             "," + box("dst", dx, dy, 60, 22) + between +
                             R"(], "lines": [{"patchline": {"source": ["src", 0], "destination": ["dst", 0]}}]}})";
    t_dictionary* d = dictionary_fromjson(text.c_str());
    auto* p = static_cast<t_jpatcher*>(jpatcher_load_fromdictionary("bench.kivpat", 0, d, 0, nullptr));
    object_free(d);
    return p;
}

void route_cord(benchmark::State& state, t_jpatcher* p)
{
    auto* l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(jpatchline_route(l));
    object_free(p);
}

void BM_RouteAroundOneBox(benchmark::State& state)
{
    std::string wall = ",";
    wall += box("wall", 0, 200, 400, 40);
    route_cord(state, load(wall, 20, 400));
}
BENCHMARK(BM_RouteAroundOneBox)->Unit(benchmark::kMillisecond);

void BM_RouteAcrossBoxField(benchmark::State& state)
{
    std::string field;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 20; ++col) {
            std::string id = "f";
            id += std::to_string(row * 20 + col);
            field += ",";
            field += box(id, 100 + col * 60 + (row % 2) * 30, 80 + row * 40, 40, 20);
        }
    route_cord(state, load(field, 1400, 900));
}
BENCHMARK(BM_RouteAcrossBoxField)->Unit(benchmark::kMillisecond);

}  // namespace
