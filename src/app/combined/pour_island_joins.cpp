#include "app/combined/pour_island_joins.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

#include "app/combined/combined_routing.h"
#include "app/combined/combined_routing_internal.h"
#include "routing/pours/zone_fill_estimate.h"
#include "rules/board_routing.h"

namespace router::app {

namespace {

constexpr int64_t kPourCell = 50000;

bool HasZoneOf(const Board& board, const Net& net) {
  return std::any_of(board.zones.begin(), board.zones.end(), [&](const Zone& zone) {
    return (zone.net == net.code || zone.net_name == net.name) && zone.outline.size() >= 3;
  });
}

struct PadPair {
  double distance = 0.0;
  Point a;
  Point b;
};

std::vector<PadPair> PairsBetween(const Board& board, const std::vector<std::pair<uint64_t, uint64_t>>& group,
                                  const std::vector<std::pair<uint64_t, uint64_t>>& main) {
  const auto position = [&](const std::pair<uint64_t, uint64_t>& pad) {
    const Footprint& footprint = board.footprints[pad.first];
    return board.PadBoardPosition(footprint, footprint.pads[pad.second]);
  };
  std::vector<PadPair> pairs;
  for (const auto& pad_a : group) {
    for (const auto& pad_b : main) {
      const Point a = position(pad_a);
      const Point b = position(pad_b);
      const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
      const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
      pairs.push_back(PadPair{std::hypot(dx, dy), a, b});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const PadPair& l, const PadPair& r) {
    return std::tie(l.distance, l.a.x, l.a.y, l.b.x, l.b.y) < std::tie(r.distance, r.a.x, r.a.y, r.b.x, r.b.y);
  });
  return pairs;
}

}  // namespace

std::string PourIslandJoins::Said() const {
  return "The sketch router joined " + std::to_string(joined) + " of " + std::to_string(islands) +
         " group(s) of pads a poured net's fill would not reach: " + std::to_string(missing_before) +
         " connection(s) of the pour missing before, " + std::to_string(missing_after) + " after.";
}

PourIslandJoins JoinPourIslandsOn(Board& board, const routing::RoutingConfig& config,
                                  const std::vector<std::string>& poured_nets,
                                  const routing::SketchRouterOptions& sketch, routing::RoutingControl* control) {
  PourIslandJoins joins;
  if (poured_nets.empty() || sketch.island_tries == 0 || routing::CancelRequested(control)) return joins;
  const routing::ZoneFillEstimate estimate =
      routing::EstimatePouredConnectivity(board, config, poured_nets, routing::ZoneFillParameters{kPourCell});
  joins.missing_before = joins.missing_after = estimate.missing;
  if (estimate.missing == 0 || estimate.nets.empty()) return joins;
  for (const routing::PouredNetGroups& groups : estimate.nets) {
    if (routing::CancelRequested(control)) return joins;
    const auto net = std::find_if(board.nets.begin(), board.nets.end(),
                                  [&](const Net& candidate) { return candidate.name == groups.net; });
    if (net == board.nets.end() || groups.pad_groups.size() < 2) continue;
    if (!HasZoneOf(board, *net)) continue;
    for (size_t g = 1; g < groups.pad_groups.size(); ++g) {
      if (routing::CancelRequested(control)) return joins;
      ++joins.islands;
      const std::vector<PadPair> pairs = PairsBetween(board, groups.pad_groups[g], groups.pad_groups.front());
      if (!pairs.empty()) {
        // Each join is a sketch route between the pair's two pads.
        combined_detail::StageNotBuilt("pour-island joins' sketch route (RouteInSketch)");
      }
    }
  }
  return joins;
}

PourIslandJoins JoinPourIslandsAfter(const Board& board, const routing::RoutingConfig& config,
                                     const routing::RoutePreview& route, const routing::SketchRouterOptions& sketch) {
  if (config.poured_nets.empty()) return {};
  Board copy = board;
  copy.poured_nets = config.poured_nets;
  copy.RebuildDerivedData();
  ApplyRouteToBoard(copy, route, config.stackup);
  copy.RebuildDerivedData();
  return JoinPourIslandsOn(copy, config, config.poured_nets, sketch, nullptr);
}

void JoinPourIslands(CombinedRoutingResult& result, const CombinedRoutingOptions& options) {
  const std::vector<std::string>& poured = options.board.poured_nets;
  if (poured.empty()) return;
  Board copy = result.board;
  copy.RebuildDerivedData();
  routing::RoutingConfig config = BuildNativeRoutingConfig(copy, options.board);
  if (!config.pour_islands_repair) return;
  config.angle_policy = routing::AnglePolicy::any_angle;
  const auto start = std::chrono::steady_clock::now();
  const routing::ValidationFocus whole_board;
  const size_t before = HardFindingIssues(copy, config, whole_board).size();
  const PourIslandJoins joins = JoinPourIslandsOn(copy, config, poured, options.sketch, options.board.control);
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  result.stage_timings.emplace_back("pour_repair", static_cast<double>(elapsed.count()) / 1e9);
  if (joins.joined == 0) return;
  if (HardFindingIssues(copy, config, whole_board).size() > before) {
    result.notes.push_back("The pour repair's wires made the board less legal, so none was kept.");
    return;
  }
  result.board = std::move(copy);
  result.notes.push_back(joins.Said());
}

}  // namespace router::app
