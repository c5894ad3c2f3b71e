#include <benchmark/benchmark.h>

#include "cluster/system.h"

namespace router::net {
namespace {

// Fork, exec and reap of a program that exits at once.
void BM_RunProcessStartLatency(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunProcess("/bin/true", {}));
}
BENCHMARK(BM_RunProcessStartLatency)->Unit(benchmark::kMicrosecond);

// The same through the launcher thread, tied to this process, then stopped.
void BM_ChildProcessStartStop(benchmark::State& state) {
  for (auto _ : state) {
    ChildProcess child;
    std::string error;
    benchmark::DoNotOptimize(child.Start("/bin/sleep", {"10"}, {}, error));
    child.Stop(1000);
  }
}
BENCHMARK(BM_ChildProcessStartStop)->Unit(benchmark::kMicrosecond);

void BM_RandomUuid(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RandomUuid());
}
BENCHMARK(BM_RandomUuid);

}  // namespace
}  // namespace router::net
