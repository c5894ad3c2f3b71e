#include "routing/model/routing_control.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using router::routing::NetActivityState;
using router::routing::RoutingControl;
using router::routing::RoutingStage;

// Every engine asks this in its inner loop: two atomic loads, no lock.
void BM_CancelRequested(benchmark::State& state) {
  RoutingControl control;
  for (auto _ : state) benchmark::DoNotOptimize(router::routing::CancelRequested(&control));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CancelRequested);

void BM_CancelRequestedNull(benchmark::State& state) {
  const RoutingControl* control = nullptr;
  benchmark::DoNotOptimize(control);
  for (auto _ : state) benchmark::DoNotOptimize(router::routing::CancelRequested(control));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CancelRequestedNull);

// Worker pools publish progress and net activity concurrently into one control.
RoutingControl& SharedControl() {
  static RoutingControl control;
  return control;
}

void BM_PublishFromThreads(benchmark::State& state) {
  RoutingControl& control = SharedControl();
  const auto thread = static_cast<int32_t>(state.thread_index());
  uint64_t n = 0;
  for (auto _ : state) {
    ++n;
    router::routing::PublishProgress(&control, RoutingStage::Routing, n, 0, "net");
    router::routing::PublishNetActivity(&control, thread + 1, NetActivityState::Active, 4,
                                        static_cast<uint32_t>(n & 3), 0);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PublishFromThreads)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

// A watcher's snapshot of a long run: the full anchor list and 10,000 nets.
void BM_SnapshotLargeRecord(benchmark::State& state) {
  RoutingControl control;
  for (int i = 0; i < 300; ++i) control.BeginOperation(RoutingStage::Routing, 1000, "connections", "net " + std::to_string(i));
  for (int32_t net = 1; net <= 10000; ++net) control.PublishNet(net, NetActivityState::Routed, 3, 3, 0);
  for (auto _ : state) {
    const auto snapshot = control.Snapshot();
    benchmark::DoNotOptimize(snapshot.nets.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotLargeRecord);

}  // namespace
