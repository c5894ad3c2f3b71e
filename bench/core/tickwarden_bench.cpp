#include <benchmark/benchmark.h>

#include "core/tickwarden.h"

namespace {

// The fixed cost one instrumented scope adds: two clock reads, the
// thread-local bookkeeping and the atomic counters.
void BM_ProfiledScope(benchmark::State& state) {
  for (auto _ : state) {
    TICKWARDEN_SCOPE("BM_ProfiledScope");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ProfiledScope);

void BM_ProfiledScopeFromThreads(benchmark::State& state) {
  for (auto _ : state) {
    TICKWARDEN_SCOPE("BM_ProfiledScopeFromThreads");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ProfiledScopeFromThreads)->Threads(4);

void BM_UnprofiledScope(benchmark::State& state) {
  for (auto _ : state) benchmark::ClobberMemory();
}
BENCHMARK(BM_UnprofiledScope);

}  // namespace
