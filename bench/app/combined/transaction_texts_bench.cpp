// Rip-up outcome texts carrying a board's whole copper, written and read.

#include <benchmark/benchmark.h>

#include "app/combined/rip_up_texts.h"

namespace {

using namespace router;

Board Copper(int64_t items) {
  Board board;
  board.nets = {Net{0, ""}, Net{1, "A"}, Net{2, "B"}};
  for (int64_t i = 0; i < items; ++i) {
    if (i % 10 == 9) {
      board.vias.push_back(Via{{i * 1000, 5000}, 600000, 300000, {"F.Cu", "B.Cu"}, 1 + static_cast<int32_t>(i % 2), ""});
    } else {
      board.tracks.push_back(Track{{i * 1000, 0}, {i * 1000, 5000}, 200000, i % 3 ? "F.Cu" : "B.Cu",
                                   1 + static_cast<int32_t>(i % 2), ""});
    }
  }
  return board;
}

void BM_OutcomeTextWrite(benchmark::State& state) {
  app::RipUpTransactionOutcome outcome;
  outcome.accepted = Copper(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) bytes = app::SerialiseRipUpOutcome(outcome).size();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OutcomeTextWrite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_OutcomeTextRead(benchmark::State& state) {
  app::RipUpTransactionOutcome outcome;
  outcome.accepted = Copper(state.range(0));
  const std::string text = app::SerialiseRipUpOutcome(outcome);
  Board base;
  base.nets = outcome.accepted->nets;
  for (auto _ : state) {
    auto read = app::ParseRipUpOutcome(text, base);
    benchmark::DoNotOptimize(read);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OutcomeTextRead)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
