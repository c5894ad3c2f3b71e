// The shove stage on every real unrouted board, after the grid stage (the
// hand-off and the rip-up off, 20,000 expansions per search, as the
// real-board test runs it): connections tried, shoves kept, conductors and
// vias moved, the stage's seconds, and the shares of its time spent
// building routing geometries, searching free-space paths and validating
// candidates (from the profiling counters, nested calls included).

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include <fmt/format.h>

#include "app/combined/combined_routing.h"
#include "app/combined/combined_stages_boards_support.h"
#include "app/combined/shove_stage.h"
#include "core/tickwarden.h"

namespace router::app {
namespace {

// Inclusive nanoseconds per site name, summed over the sites of that name.
std::map<std::string, uint64_t> InclusiveByName() {
  std::map<std::string, uint64_t> out;
  for (const tickwarden::Row& row : tickwarden::rows()) out[row.site->function] += row.inclusiveNanos;
  return out;
}

void BM_ShoveStage(benchmark::State& state, std::string name) {
  std::vector<testing::CombinedBoard> boards = testing::CombinedBoards({name});
  if (boards.empty()) {
    state.SkipWithError("the board is absent");
    return;
  }
  testing::CombinedBoard& real = boards.front();
  real.options.board.maximum_expansions = 20000;
  CombinedRoutingOptions options = real.options;
  options.shove = true;
  CombinedRoutingResult result;
  uint64_t open = 0;
  std::map<std::string, uint64_t> before;
  std::map<std::string, uint64_t> after;
  for (auto _ : state) {
    state.PauseTiming();
    result = RouteBoardCombined(real.board, real.options);
    open = result.board.airwires.size();
    before = InclusiveByName();
    state.ResumeTiming();
    ShoveWhatIsLeft(result, options);
    state.PauseTiming();
    after = InclusiveByName();
    state.ResumeTiming();
  }
  const double total = static_cast<double>(after["ShoveWhatIsLeft"] - before["ShoveWhatIsLeft"]);
  auto share = [&](const char* site) {
    return total > 0 ? static_cast<double>(after[site] - before[site]) / total : 0.0;
  };
  state.counters["open"] = static_cast<double>(open);
  state.counters["attempts"] = static_cast<double>(result.shove_attempts);
  state.counters["placed"] = static_cast<double>(result.shoves_placed);
  state.counters["moved"] = static_cast<double>(result.conductors_moved);
  state.counters["vias_moved"] = static_cast<double>(result.vias_moved);
  state.counters["seconds"] = total / 1e9;
  state.counters["geometry"] = share("BuildRoutingGeometryWith");
  state.counters["search"] = share("FindFreeSpacePath");
  state.counters["validation"] = share("ValidateRoutePreview");
}

void RegisterRealBoards() {
  for (const char* name : {"test_pads_inside_pads", "custom_pads_test", "ecc83-pp", "corney_island_wireless",
                           "dac2020_bm08", "min_fr_test", "net_ties", "tastexx", "StickHub", "carte_test",
                           "complex_hierarchy", "pic_programmer", "dac2020_bm02", "dac2020_bm04", "dac2020_bm07"}) {
    benchmark::RegisterBenchmark(fmt::format("BM_ShoveStage/{}", name).c_str(), BM_ShoveStage, name)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  }
}

const bool registered = (RegisterRealBoards(), true);

}  // namespace
}  // namespace router::app
