// Final smoothing of each hand-routed original (the boards folder, then its
// modern folder), taken as a route over its unrouted board under the
// project's rules, with 12 and 4096 free-space searches and 1 and 8 workers.
// Every pass runs but the regions pass, which these limits leave out. The
// label names the board, the outcome and each refused pass.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/thread_placement.h"
#include "kicad/kicad_reader.h"
#include "routing/graph/route_optimisation.h"
#include "routing/pours/pour_boards.h"
#include "routing/shortening/route_cleanup.h"
#include "routing/validation/routing_scope.h"
#include "support/board_routing_options.h"

namespace {

using namespace router;
using namespace router::routing;
namespace fs = std::filesystem;

struct Original {
  std::string name;
  Board board;
  RoutePreview route;
  RoutingConfig config;
  RoutingScope scope;
};

const std::vector<Original>& Originals() {
  static const std::vector<Original> originals = [] {
    std::vector<Original> out;
    const fs::path dir = fs::path(ROUTER_SOURCE_DIR) / ".." / "shared" / "boards";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    std::vector<fs::path> unrouted;
    for (const fs::path& folder : {dir, dir / "modern"}) {
      std::vector<fs::path> here;
      for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".routed.kicad_pcb")) {
          here.push_back(folder / (name.substr(0, name.size() - std::string_view(".routed.kicad_pcb").size()) +
                                   ".kicad_pcb"));
        }
      }
      std::sort(here.begin(), here.end());
      unrouted.insert(unrouted.end(), here.begin(), here.end());
    }
    for (const fs::path& path : unrouted) {
      Original o;
      o.name = path.stem().string();
      o.board = kicad::KicadReader().Read(path);
      o.config = app::BuildNativeRoutingConfig(o.board, testing::ProjectRoutingOptions(o.board, path));
      o.config.angle_policy = AnglePolicy::any_angle;
      o.config.poured_nets = PouredNetsFromZones(o.board);
      const Board routed = kicad::KicadReader().Read(pour_testing::RoutedPath(path));
      o.route = pour_testing::CopperOf(routed, o.config.stackup, [](int32_t) { return true; });
      std::vector<std::string_view> names;
      for (const Net& net : o.board.nets) {
        if (net.code > 0 && !net.name.empty()) names.push_back(net.name);
      }
      o.scope = ResolveRoutingScope(o.board, names);
      out.push_back(std::move(o));
    }
    return out;
  }();
  return originals;
}

// Argument 0: the original's index (boards folder, then modern, each in
// name order); argument 1: the free-space search budget; argument 2: the
// workers.
void BM_SmoothOriginal(benchmark::State& state) {
  const std::vector<Original>& originals = Originals();
  const auto index = static_cast<size_t>(state.range(0));
  if (index >= originals.size()) {
    state.SkipWithError("real boards not found at ../shared/boards");
    return;
  }
  const Original& o = originals[index];
  const auto searches = static_cast<unsigned long long>(state.range(1));
  const ScopedThreadPlacement placement(
      std::make_shared<const ThreadPlacement>(ThreadPlacement{static_cast<uint64_t>(state.range(2)), {}}));
  FinalSmoothingResult result;
  for (auto _ : state) {
    result = SmoothFinishedRoute45(o.board, o.scope, o.config, o.route, nullptr, 8, searches, 0, 16,
                                   PadEntryRepairLimits{1000000, 15000000, 1000000});
    benchmark::DoNotOptimize(result.preview.segments.size());
  }
  std::string label = o.name + (result.improved ? " improved" : " kept: " + result.outcome);
  for (const std::string& refusal : result.stage_rejections) label += "; refused " + refusal;
  state.SetLabel(label);
  const RouteQuality before = MeasureRouteQuality(o.route);
  const RouteQuality after = MeasureRouteQuality(result.preview);
  state.counters["segments"] = static_cast<double>(o.route.segments.size());
  state.counters["nets_changed"] = static_cast<double>(result.nets_changed);
  state.counters["length_mm"] = static_cast<double>(before.length_lower_nm) / 1e6;
  state.counters["smoothed_mm"] = static_cast<double>(after.length_lower_nm) / 1e6;
  state.counters["vias"] = static_cast<double>(before.vias);
  state.counters["smoothed_vias"] = static_cast<double>(after.vias);
  state.counters["refused"] = static_cast<double>(result.stage_rejections.size());
  state.counters["lines_s"] = static_cast<double>(result.metrics.lines_runtime) / 1e9;
  state.counters["chains_s"] = static_cast<double>(result.metrics.chains_runtime) / 1e9;
  state.counters["subpaths_s"] = static_cast<double>(result.metrics.subpaths_runtime) / 1e9;
  state.counters["junctions_s"] = static_cast<double>(result.metrics.junctions_runtime) / 1e9;
  // The branches slot also times redundant tracks and pad centres.
  state.counters["branches_s"] = static_cast<double>(result.metrics.branches_runtime) / 1e9;
  state.counters["final_s"] = static_cast<double>(result.metrics.final_validation_runtime) / 1e9;
}
BENCHMARK(BM_SmoothOriginal)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {12, 4096}, {1, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
