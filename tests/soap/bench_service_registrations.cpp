// Time that loading the module spends in the service registrations.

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

BENCHMARK_MAIN();
