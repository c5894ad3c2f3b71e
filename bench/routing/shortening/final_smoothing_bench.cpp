// Final smoothing of each hand-routed original, taken as a route over its
// unrouted board under the project's rules, with 1, 2 and 8 lines workers.
// Every pass runs but the regions pass, which these limits leave out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/thread_placement.h"
#include "kicad/kicad_reader.h"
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
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".routed.kicad_pcb")) {
        unrouted.push_back(dir / (name.substr(0, name.size() - std::string_view(".routed.kicad_pcb").size()) +
                                  ".kicad_pcb"));
      }
    }
    std::sort(unrouted.begin(), unrouted.end());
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

// Argument 0: the original's index in name order; argument 1: the workers.
void BM_SmoothOriginal(benchmark::State& state) {
  const std::vector<Original>& originals = Originals();
  const auto index = static_cast<size_t>(state.range(0));
  if (index >= originals.size()) {
    state.SkipWithError("real boards not found at ../shared/boards");
    return;
  }
  const Original& o = originals[index];
  const ScopedThreadPlacement placement(
      std::make_shared<const ThreadPlacement>(ThreadPlacement{static_cast<uint64_t>(state.range(1)), {}}));
  FinalSmoothingResult result;
  for (auto _ : state) {
    result = SmoothFinishedRoute45(o.board, o.scope, o.config, o.route, nullptr, 8, 12, 0, 16,
                                   PadEntryRepairLimits{1000000, 15000000, 1000000});
    benchmark::DoNotOptimize(result.preview.segments.size());
  }
  state.SetLabel(o.name + (result.improved ? " improved" : " kept"));
  state.counters["segments"] = static_cast<double>(o.route.segments.size());
  state.counters["nets_changed"] = static_cast<double>(result.nets_changed);
  state.counters["lines_ms"] = static_cast<double>(result.metrics.lines_runtime) / 1e6;
  state.counters["chains_ms"] = static_cast<double>(result.metrics.chains_runtime) / 1e6;
  state.counters["subpaths_ms"] = static_cast<double>(result.metrics.subpaths_runtime) / 1e6;
  state.counters["junctions_ms"] = static_cast<double>(result.metrics.junctions_runtime) / 1e6;
  state.counters["branches_ms"] = static_cast<double>(result.metrics.branches_runtime) / 1e6;
}
BENCHMARK(BM_SmoothOriginal)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
