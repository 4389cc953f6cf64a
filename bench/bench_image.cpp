// Pixel work of the drawing layer: the filtered resizer and blending one image buffer into
// another.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kiv/atom.h"
#include "kiv/bitwrap.h"
#include "kiv/core.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/sketch_image.h"
#include "kiv/symbol.h"

namespace {

// Resizes a range(0) by range(1) image to range(2) by range(3) with the Mitchell kernel.
void BM_ResampleMitchell(benchmark::State& state)
{
    bitwrap_init();
    const auto sw = static_cast<int32_t>(state.range(0)), sh = static_cast<int32_t>(state.range(1));
    const auto dw = static_cast<int32_t>(state.range(2)), dh = static_cast<int32_t>(state.range(3));
    std::vector<unsigned char> from(static_cast<size_t>(sw) * sh * 4), to(static_cast<size_t>(dw) * dh * 4);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<unsigned char>(i * 7);
    const t_bitwrap_image src{from.data(), sw, sh, sw * 4, 4, 8, 0, 0};
    t_bitwrap_image dst{to.data(), dw, dh, dw * 4, 4, 8, 0, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(bitwrap_interp(&src, &dst, &bitwrap_mitchell_filter, 0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * dw * dh);
}
BENCHMARK(BM_ResampleMitchell)->Args({640, 480, 1280, 960})->Args({1280, 960, 320, 240})->Unit(benchmark::kMillisecond);

void* new_image(long size)
{
    static const bool started = [] {
        kiv_core_init(6);
        sketch_image_init();
        return true;
    }();
    (void)started;
    atom args[2];
    atom_setlong(args, size);
    atom_setlong(args + 1, size);
    return object_new_typed(gensym("nobox"), gensym("sketch_image"), 2, args);
}

// Blends a range(0)-square image at half strength into another of the same size.
void BM_BlendPixels(benchmark::State& state)
{
    void* under = new_image(state.range(0));
    void* over = new_image(state.range(0));
    atom args[2];
    atom_setobj(args, over);
    atom_setfloat(args + 1, 0.5);
    for (auto _ : state)
        benchmark::DoNotOptimize(typedmess(under, gensym("blendpixels"), 2, args));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
    object_free(over);
    object_free(under);
}
BENCHMARK(BM_BlendPixels)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
