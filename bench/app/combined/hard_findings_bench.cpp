// The hard-finding measure on the hand-routed real boards: every finding of
// a whole board, and the worse verdict on a one-net change, scoped and whole.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/combined/combined_routing_internal.h"
#include "app/combined/hard_findings.h"
#include "kicad/kicad_reader.h"
#include "support/test_paths.h"

namespace {

using namespace router;

struct RoutedBoard {
  Board board;
  routing::RoutingConfig config;
};

RoutedBoard Load(const std::string& name) {
  RoutedBoard routed;
  const std::filesystem::path dir = router::testing::BoardsDir();
  if (dir.empty()) return routed;
  routed.board = kicad::KicadReader().Read(dir / (name + ".routed.kicad_pcb"));
  routed.config.stackup = routing::RoutingStackupForBoard(routed.board);
  return routed;
}

const char* const kBoards[] = {"ecc83-pp", "complex_hierarchy", "pic_programmer", "StickHub", "carte_test"};

void BM_HardFindingIssues(benchmark::State& state) {
  const RoutedBoard routed = Load(kBoards[state.range(0)]);
  if (routed.board.tracks.empty()) {
    state.SkipWithError("real boards not found");
    return;
  }
  uint64_t findings = 0;
  for (auto _ : state) {
    findings = app::HardFindingIssues(routed.board, routed.config, routing::ValidationFocus{}).size();
  }
  state.SetLabel(std::string(kBoards[state.range(0)]) + " findings=" + std::to_string(findings));
}
BENCHMARK(BM_HardFindingIssues)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The board after loses its last track: one net's copper changed.
void BM_FindingsWorse(benchmark::State& state) {
  const RoutedBoard routed = Load(kBoards[state.range(0)]);
  if (routed.board.tracks.empty()) {
    state.SkipWithError("real boards not found");
    return;
  }
  Board after = routed.board;
  after.tracks.pop_back();
  after.RebuildDerivedData();
  const app::FindingCounts counts = app::HardFindingCounts(routed.board, routed.config);
  app::CombinedRoutingOptions options;
  options.scoped_validation = state.range(1) != 0;
  uint64_t checks = 0, disagreements = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        app::FindingsWorse(routed.board, counts, after, routed.config, options, checks, disagreements));
  }
  state.SetLabel(std::string(kBoards[state.range(0)]) + (options.scoped_validation ? " scoped" : " whole"));
}
BENCHMARK(BM_FindingsWorse)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
