#include "routing/model/routing_trace.h"

#include <benchmark/benchmark.h>

namespace {

using router::routing::MemoryTraceSink;
using router::routing::RoutingTraceContext;
using router::routing::RoutingTraceEnvelope;
using router::routing::TraceEvent;
using router::routing::TraceLevel;

void Fill(RoutingTraceEnvelope& envelope) {
  envelope.fields.push_back(router::routing::TraceCount("expanded", 12));
  envelope.objects.push_back({"net", router::routing::TraceNetId(7)});
}

// Engines emit from inner loops whether or not a trace is recorded: a
// disabled context must cost next to nothing.
void BM_EmitToDisabledContext(benchmark::State& state) {
  const RoutingTraceContext context;
  for (auto _ : state) {
    context.Emit(TraceEvent::state_popped, Fill);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitToDisabledContext);

// A recorded trace whose level leaves the event out.
void BM_EmitBelowTheSinkLevel(benchmark::State& state) {
  MemoryTraceSink sink(TraceLevel::summary, {});
  const RoutingTraceContext context(sink);
  for (auto _ : state) {
    context.Emit(TraceEvent::state_popped, Fill);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitBelowTheSinkLevel);

// An admitted event into a memory sink that only counts once it is full.
void BM_EmitToFullMemorySink(benchmark::State& state) {
  MemoryTraceSink sink(TraceLevel::decisions, {1, 0});
  const RoutingTraceContext context(sink);
  for (auto _ : state) context.Emit(TraceEvent::state_popped, Fill);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitToFullMemorySink);

}  // namespace
