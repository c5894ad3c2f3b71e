#include <benchmark/benchmark.h>

#include <string>

#include "core/json.h"

namespace {

// A record like the run records and cluster messages: nested objects,
// arrays of integers and texts with escapes.
std::string SampleDocument(int items) {
  router::json::Array routes;
  for (int i = 0; i < items; ++i) {
    router::json::Array points;
    for (int k = 0; k < 8; ++k) points.push_back(router::json::Value(int64_t{i} * 1000003 + k * 250000));
    routes.push_back(router::json::Value(router::json::Object{
        {"net", "Net-(R" + std::to_string(i) + "-Pad1)"},
        {"layer", i % 2 ? "F.Cu" : "B.Cu"},
        {"width", 250000},
        {"points", router::json::Value(std::move(points))},
        {"note", "quoted \"text\"\twith escapes\n"},
        {"locked", i % 3 == 0}}));
  }
  return router::json::Write(router::json::Value(router::json::Object{
      {"format", "velkanbrook-run-record-1"}, {"routes", router::json::Value(std::move(routes))}}));
}

void BM_JsonParse(benchmark::State& state) {
  const std::string text = SampleDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto value = router::json::ParseDocument(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonParse)->Arg(10)->Arg(1000);

void BM_JsonWrite(benchmark::State& state) {
  const auto value = router::json::ParseDocument(SampleDocument(static_cast<int>(state.range(0))));
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string text = router::json::Write(*value);
    bytes += static_cast<int64_t>(text.size());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_JsonWrite)->Arg(1000);

}  // namespace
