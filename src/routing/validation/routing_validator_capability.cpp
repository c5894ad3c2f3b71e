#include <map>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "core/tickwarden.h"
#include "geometry/board_outline.h"
#include "routing/validation/routing_validator.h"

namespace router::routing {

namespace {

// The outline is rebuilt on every call with this chord error (0.01 mm).
constexpr int64_t kOutlineChordErrorNm = 10000;

bool ConfigurationValuesInvalid(const RoutingConfig& config) {
  // The via cost is charged as an unsigned step cost by the searches, so a
  // negative value is as unusable as 0.
  return config.grid_step <= 0 || config.trace_width <= 0 || config.clearance < 0 ||
         config.via_diameter <= 0 || config.via_drill <= 0 ||
         config.via_diameter < config.via_drill || config.via_cost <= 0 ||
         config.search_expansions == 0 || config.maximum_events == 0;
}

// The label a pad is counted under when its shape is unsupported; empty for a
// supported pad.
std::string UnsupportedShapeLabel(const Pad& pad) {
  const std::string& shape = pad.shape;
  if (shape == "rect" || shape == "oval" || shape == "circle" || shape == "roundrect") return {};
  if (shape == "custom") return CustomPadIsRoutable(pad) ? std::string() : "custom (needs one filled polygon)";
  if (shape.empty()) return "<missing>";
  return shape;
}

}  // namespace

bool CustomPadIsRoutable(const Pad& pad) { return pad.shape == "custom" && pad.outline.size() >= 3; }

RoutingCapabilityReport EvaluateRoutingCapabilities(const Board& board, const RoutingConfig& config) {
  TICKWARDEN_SCOPE("EvaluateRoutingCapabilities");
  RoutingCapabilityReport report;
  auto add = [&report](std::string code, std::string message) {
    report.issues.push_back({std::move(code), std::move(message)});
  };

  if (ConfigurationValuesInvalid(config)) add("ROUTING_CONFIG_INVALID", "");

  const RoutingStackup& stackup = config.stackup;
  if (!stackup.Valid()) add("ROUTING_STACKUP_INVALID", "");
  if (stackup.EnabledCount() == 0) add("ROUTING_NO_LAYER_ENABLED", "");
  if (!RoutingStackupMatchesBoard(stackup, board)) add("ROUTING_STACKUP_BOARD_MISMATCH", "");

  std::unordered_set<std::string> net_names;
  for (const Net& net : board.nets) net_names.insert(net.name);
  for (const std::string& poured : config.poured_nets) {
    if (net_names.count(poured) == 0) add("ROUTING_POURED_NET_UNKNOWN", poured);
  }

  const geometry::BoardOutline outline = geometry::BuildBoardOutline(board, kOutlineChordErrorNm);
  if (!outline.Valid()) {
    add(outline.issue == geometry::OutlineIssue::NoGraphics ? "ROUTING_OUTLINE_MISSING"
                                                            : "ROUTING_OUTLINE_UNSUPPORTED",
        outline.message);
  }

  // Labels in ascending byte order (std::string compares bytes as unsigned).
  std::map<std::string, uint64_t> unsupported;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      std::string label = UnsupportedShapeLabel(pad);
      if (!label.empty()) ++unsupported[std::move(label)];
    }
  }
  for (const auto& [label, count] : unsupported) {
    add("ROUTING_PAD_SHAPE_UNSUPPORTED", fmt::format("shape {}, count {}", label, count));
  }

  for (const CapabilityIssue& issue : board.issues) {
    if (issue.code == "KICAD_TRACK_ARC_DEGENERATE") add("ROUTING_TRACK_ARC_DEGENERATE", issue.message);
  }
  return report;
}

}  // namespace router::routing
