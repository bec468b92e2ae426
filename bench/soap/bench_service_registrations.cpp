// Time that loading the module spends in the service registrations and in
// building the field catalogues.

#include "mapping/Catalogues.h"
#include "services/Services.h"

#include <benchmark/benchmark.h>

static void BM_RegisterAllServices(benchmark::State &state)
{
    for (auto _ : state) {
        korva_register_services();
        state.PauseTiming();
        korva_unregister_services(); // discards everything, so each round starts empty
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegisterAllServices)->Unit(benchmark::kMillisecond);

static void BM_BuildCatalogues(benchmark::State &state)
{
    for (auto _ : state) {
        korva_build_catalogues();
        state.PauseTiming();
        korva_release_catalogues();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildCatalogues)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
