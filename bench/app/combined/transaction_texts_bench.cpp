// Rip-up outcome texts carrying a board's whole copper, written and read.

#include <benchmark/benchmark.h>

#include "app/combined/rip_up_texts.h"

namespace {

using namespace router;

// Short tracks and vias on a 1 mm lattice, spread over a thousand nets, as
// a routed board holds them: the reader's cost, not the derived data's worst
// case, is what is measured.
Board Copper(int64_t items) {
  constexpr int64_t kMm = 1000000;
  constexpr int32_t kNets = 997;
  Board board;
  board.nets.push_back(Net{0, ""});
  for (int32_t n = 1; n <= kNets; ++n) board.nets.push_back(Net{n, "N" + std::to_string(n)});
  for (int64_t i = 0; i < items; ++i) {
    const Point at{(i % 1000) * kMm, (i / 1000) * kMm};
    const int32_t net = 1 + static_cast<int32_t>(i % kNets);
    if (i % 10 == 9) {
      board.vias.push_back(Via{at, 600000, 300000, {"F.Cu", "B.Cu"}, net, ""});
    } else {
      board.tracks.push_back(Track{at, {at.x + kMm / 2, at.y}, 200000, i % 3 ? "F.Cu" : "B.Cu", net, ""});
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
