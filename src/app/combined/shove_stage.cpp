#include "app/combined/shove_stage.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/combined/combined_routing_internal.h"
#include "app/combined/net_salvage.h"
#include "app/combined/rip_up_cuts.h"
#include "core/tickwarden.h"
#include "routing/model/routing_control.h"
#include "routing/shove/shove_route.h"

namespace router::app {

namespace {

// Open connections may end on copper, so copper the stages added can add one
// and a board may hold more open connections than the run wanted: the count
// joined is floored at 0 rather than wrapped.
uint64_t JoinedOf(const CombinedRoutingResult& result) {
  const uint64_t open = result.board.airwires.size();
  return open > result.connections_wanted ? 0 : result.connections_wanted - open;
}

std::map<int32_t, uint64_t> OpenPerNet(const Board& board) {
  std::map<int32_t, uint64_t> counts;
  for (const Airwire& airwire : board.airwires) ++counts[airwire.net];
  return counts;
}

bool SameAirwire(const Airwire& a, const Airwire& b) { return a.net == b.net && a.from == b.from && a.to == b.to; }

bool HasAirwire(const Board& board, const Airwire& wanted) {
  return std::any_of(board.airwires.begin(), board.airwires.end(),
                     [&](const Airwire& a) { return SameAirwire(a, wanted); });
}

// The net's own trace width where its rule gives a positive one.
int64_t WidthFor(const routing::RoutingConfig& config, int32_t net) {
  if (net >= 1 && static_cast<uint64_t>(net) < config.net_rules.size() &&
      config.net_rules[static_cast<size_t>(net)].width > 0) {
    return config.net_rules[static_cast<size_t>(net)].width;
  }
  return config.trace_width;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += "; ";
    out += texts[i];
  }
  return out;
}

class ShoveStage {
 public:
  ShoveStage(CombinedRoutingResult& result, const CombinedRoutingOptions& options)
      : result_(result), options_(options), control_(options.board.control), config_(result.grid.config) {}

  void Run();

 private:
  // Tries one open connection; false when a cancel stopped its layers.
  bool Try(const Airwire& wire);

  CombinedRoutingResult& result_;
  const CombinedRoutingOptions& options_;
  routing::RoutingControl* control_;
  const routing::RoutingConfig& config_;  // the run's: validation and the session grid
  routing::RoutingConfig shove_config_;   // any-angle: the shove and the endpoint layers
  uint64_t baseline_ = 0;
};

void ShoveStage::Run() {
  shove_config_ = config_;
  shove_config_.angle_policy = routing::AnglePolicy::any_angle;
  result_.board.RebuildDerivedData();
  result_.joined_before_shove = JoinedOf(result_);
  baseline_ = HardFindingIssues(result_.board, config_, {}).size();

  std::vector<Airwire> work = result_.board.airwires;
  std::stable_sort(work.begin(), work.end(), [](const Airwire& a, const Airwire& b) {
    return a.from.x != b.from.x ? a.from.x < b.from.x : a.from.y < b.from.y;
  });
  const uint64_t total = work.size();
  routing::PublishPhase(control_, "shove");
  routing::PublishUnit(control_, "shove");
  routing::PublishProgress(control_, routing::RoutingStage::Routing, 0, total, "");
  for (const Airwire& wire : work) {
    if (routing::CancelRequested(control_)) break;
    routing::PublishProgress(control_, routing::RoutingStage::Routing, result_.shove_attempts, total, "");
    result_.board.RebuildDerivedData();
    if (!HasAirwire(result_.board, wire)) continue;  // closed or changed by an earlier shove
    if (!Try(wire)) break;
  }
  result_.board.RebuildDerivedData();
  result_.connections_final = JoinedOf(result_);
}

bool ShoveStage::Try(const Airwire& wire) {
  const std::map<int32_t, uint64_t> before = OpenPerNet(result_.board);
  ++result_.shove_attempts;
  const std::vector<std::string> at_from =
      LayersAtAirwireEndpoint(result_.board, shove_config_.stackup, wire.net, wire.from);
  const std::vector<std::string> at_to = LayersAtAirwireEndpoint(result_.board, shove_config_.stackup, wire.net, wire.to);
  CombinedShoveAttempt record;
  record.net = wire.net;
  record.from = wire.from;
  record.to = wire.to;
  for (const std::string& layer : at_from) {
    if (std::find(at_to.begin(), at_to.end(), layer) != at_to.end()) record.layers.push_back(layer);
  }
  if (record.layers.empty()) {
    record.refusal = "the endpoint pads have no common enabled copper layer; a via-changing shove is not implemented";
    result_.shove_attempt_records.push_back(std::move(record));
    return true;
  }

  std::vector<std::string> refusals;
  uint64_t rank = 0;
  bool cancelled = false;
  for (const std::string& layer : record.layers) {
    if (routing::CancelRequested(control_)) {
      cancelled = true;
      break;
    }
    routing::ShoveRequest request;
    request.net = wire.net;
    request.from = wire.from;
    request.to = wire.to;
    request.layer = layer;
    request.width = WidthFor(config_, wire.net);
    Board candidate = result_.board;
    const routing::ShoveResult shove =
        routing::ShoveRoute(candidate, shove_config_, request, {3, 12, options_.shove_vias});
    if (!shove.settled) {
      refusals.push_back(layer + ": " + shove.message);
      rank = std::max(rank, shove.most_pushes);
      continue;
    }
    candidate.RebuildDerivedData();
    if (HasAirwire(candidate, wire)) {
      refusals.push_back(layer + ": the settled copper did not join the requested airwire");
      rank = std::max(rank, shove.most_pushes);
      continue;
    }
    const std::map<int32_t, uint64_t> after = OpenPerNet(candidate);
    std::string regression;
    for (const auto& [net, count] : after) {
      const auto was = before.find(net);
      const uint64_t had = was == before.end() ? 0 : was->second;
      if (count > had) {
        regression = layer + ": the candidate would regress existing connectivity - net " + std::to_string(net) +
                     " goes from " + std::to_string(had) + " to " + std::to_string(count) +
                     " unresolved connection(s)";
        break;
      }
    }
    if (!regression.empty()) {
      refusals.push_back(std::move(regression));
      continue;
    }
    const std::vector<routing::RoutingIssue> findings = HardFindingIssues(candidate, config_, {});
    if (findings.size() > baseline_) {
      refusals.push_back(layer + ": the settled board fails exact validation: " + findings.back().code + " " +
                         findings.back().message);
      continue;
    }
    if (!SessionCanHold(candidate, config_)) {
      refusals.push_back(layer + ": " + SessionRefusal(config_));
      continue;
    }
    result_.board = std::move(candidate);
    ++result_.shoves_placed;
    result_.conductors_moved += shove.moved;
    result_.vias_moved += shove.vias_moved;
    baseline_ = findings.size();
    record.placed_layer = layer;
    record.placed = true;
    record.moved_conductors = shove.moved;
    record.moved_vias = shove.vias_moved;
    record.maximum_rank = shove.most_pushes;
    result_.shove_attempt_records.push_back(std::move(record));
    return true;
  }
  record.maximum_rank = rank;
  record.refusal = Joined(refusals);
  result_.shove_attempt_records.push_back(std::move(record));
  return !cancelled;
}

}  // namespace

void ShoveWhatIsLeft(CombinedRoutingResult& result, const CombinedRoutingOptions& options) {
  if (routing::CancelRequested(options.board.control)) return;
  if (!options.shove) {
    result.board.RebuildDerivedData();
    result.joined_before_shove = JoinedOf(result);
    return;
  }
  TICKWARDEN_SCOPE("ShoveWhatIsLeft");
  ShoveStage(result, options).Run();
}

std::vector<std::string> LayersAtAirwireEndpoint(const Board& board, const routing::RoutingStackup& stackup,
                                                 int32_t net, Point point) {
  std::set<std::string> names;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net != net || board.PadBoardPosition(footprint, pad) != point) continue;
      for (uint64_t i = 0; i < stackup.Count(); ++i) {
        const routing::RoutingLayer layer = routing::MakeRoutingLayer(i);
        if (stackup.Enabled(layer) && routing::PadOnLayer(stackup, pad, footprint, layer)) {
          names.insert(std::string(stackup.Name(layer)));
        }
      }
    }
  }
  std::vector<std::string> layers;
  for (const std::string& name : stackup.Names()) {
    if (names.contains(name)) layers.push_back(name);
  }
  return layers;
}

}  // namespace router::app
