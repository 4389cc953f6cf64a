// The check an external's shared object passes before it is loaded, on the largest one the
// program loads at every start: the ALSA MIDI driver, which carries its own copy of the
// toolkit's device code (about 100,000 relocations in a sanitized build).
#include <benchmark/benchmark.h>

#include <string>

#include "externals/external_internal.h"

namespace {

void BM_ExternalCheck_AlsaDriver(benchmark::State& state)
{
    const std::string file = KIV_BENCH_ALSAMIDI;
    for (auto _ : state) {
        const char* why = kiv::files::external_executable_damage(file);
        if (why) {
            state.SkipWithError(why);
            break;
        }
        benchmark::DoNotOptimize(why);
    }
}
BENCHMARK(BM_ExternalCheck_AlsaDriver)->Unit(benchmark::kMillisecond);

}  // namespace
