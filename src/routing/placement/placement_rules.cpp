#include "routing/placement/placement_rules.h"

#include <string_view>
#include <unordered_map>

#include "core/pad_geometry.h"

namespace router::routing {

namespace {

// Whether the pad lies on the named copper layer: a pad listing no layers
// lies on its footprint's layer; "*.Cu" matches every name and "F&B.Cu"
// the two outer layers; nothing else is a wildcard.
bool PadOnNamedLayer(const Footprint& footprint, const Pad& pad, std::string_view name) {
  if (pad.layers.empty()) return footprint.layer == name;
  for (const std::string& entry : pad.layers) {
    if (entry == name || entry == "*.Cu") return true;
    if (entry == "F&B.Cu" && (name == "F.Cu" || name == "B.Cu")) return true;
  }
  return false;
}

// The board's copper grouped by net, in board order, so each pad looks only
// at copper of its own net.
struct CopperByNet {
  std::unordered_map<int32_t, std::vector<const Track*>> tracks;
  std::unordered_map<int32_t, std::vector<const TrackArc*>> arcs;
  std::unordered_map<int32_t, std::vector<const Via*>> vias;
  std::unordered_map<int32_t, std::vector<const Zone*>> zones;

  explicit CopperByNet(const Board& board) {
    for (const Track& t : board.tracks) tracks[t.net].push_back(&t);
    for (const TrackArc& a : board.arcs) arcs[a.net].push_back(&a);
    for (const Via& v : board.vias) vias[v.net].push_back(&v);
    for (const Zone& z : board.zones) zones[z.net].push_back(&z);
  }

  template <typename T>
  static const std::vector<const T*>& Of(const std::unordered_map<int32_t, std::vector<const T*>>& map, int32_t net) {
    static const std::vector<const T*> kNone;
    const auto found = map.find(net);
    return found == map.end() ? kNone : found->second;
  }
};

bool DesignerCopperReaches(const Board& board, const CopperByNet& copper, const Footprint& footprint,
                           const Pad& pad) {
  const Point anchor = board.PadBoardPosition(footprint, pad);
  // The anchor is compared first, so copper ending exactly on a pad without
  // copper (a bare hole) still counts.
  auto touches = [&](Point end) { return end == anchor || board.PadCopperJoins(footprint, pad, end); };
  for (const Track* track : CopperByNet::Of(copper.tracks, pad.net)) {
    if (!PadOnNamedLayer(footprint, pad, track->layer)) continue;
    if (touches(track->start) || touches(track->end)) return true;
  }
  for (const TrackArc* arc : CopperByNet::Of(copper.arcs, pad.net)) {
    if (!PadOnNamedLayer(footprint, pad, arc->layer)) continue;
    if (touches(arc->start) || touches(arc->end)) return true;
  }
  for (const Via* via : CopperByNet::Of(copper.vias, pad.net)) {
    if (touches(via->at)) return true;
  }
  for (const Zone* zone : CopperByNet::Of(copper.zones, pad.net)) {
    for (size_t f = 0; f < zone->fills.size(); ++f) {
      bool counts = false;
      if (f < zone->fill_layers.size() && !zone->fill_layers[f].empty()) {
        counts = PadOnNamedLayer(footprint, pad, zone->fill_layers[f]);
      } else {
        for (const std::string& layer : zone->layers) {
          if (PadOnNamedLayer(footprint, pad, layer)) {
            counts = true;
            break;
          }
        }
      }
      if (!counts) continue;
      const std::vector<Point>& fill = zone->fills[f];
      if (board.FillReachesPad(fill, SortedByX(fill), footprint, pad)) return true;
    }
  }
  return false;
}

}  // namespace

std::string_view RotationStepName(RotationStep step) {
  switch (step) {
    case RotationStep::Deg45:
      return "45";
    case RotationStep::Any:
      return "any";
    default:
      return "90";
  }
}

std::optional<RotationStep> RotationStepFromName(std::string_view name) {
  if (name == "45") return RotationStep::Deg45;
  if (name == "90") return RotationStep::Deg90;
  if (name == "any") return RotationStep::Any;
  return std::nullopt;
}

std::string_view LockReasonName(LockReason reason) {
  switch (reason) {
    case LockReason::Kicad:
      return "kicad";
    case LockReason::DesignerCopper:
      return "designer_copper";
    default:
      return "rules";
  }
}

std::vector<FootprintLock> FootprintLocks(const Board& board, const PlacementRules& rules) {
  std::vector<FootprintLock> locks;
  const CopperByNet copper(board);
  for (uint64_t i = 0; i < board.footprints.size(); ++i) {
    const Footprint& footprint = board.footprints[i];
    FootprintLock lock{i, {}};
    if (footprint.locked) lock.reasons.push_back(LockReason::Kicad);
    for (const Pad& pad : footprint.pads) {
      if (pad.net <= 0) continue;
      if (DesignerCopperReaches(board, copper, footprint, pad)) {
        lock.reasons.push_back(LockReason::DesignerCopper);
        break;
      }
    }
    for (const std::string& reference : rules.locked_parts) {
      if (reference == footprint.reference) {
        lock.reasons.push_back(LockReason::Rules);
        break;
      }
    }
    if (!lock.reasons.empty()) locks.push_back(std::move(lock));
  }
  return locks;
}

}  // namespace router::routing
