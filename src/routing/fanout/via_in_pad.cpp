// The via-in-pad policy: which pads may host a via, which pads a via disc
// touches, and the verdict on one via at one point.

#include "routing/fanout/via_in_pad.h"

#include <algorithm>
#include <array>

#include "core/tickwarden.h"
#include "routing/fanout/package_shape.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"

namespace router::routing {

namespace {

std::string PadLabel(const Footprint& footprint, const Pad& pad) { return footprint.reference + ":" + pad.number; }

// The radius of the largest disc centred on the pad's position that its
// shape holds; 0 for shapes that cannot host a via (trapezoids, custom).
int64_t InscribedRadius(const Pad& pad) {
  if (pad.shape == "circle") return pad.size.x / 2;
  if (pad.shape == "rect" || pad.shape == "oval" || pad.shape == "roundrect") {
    return std::min(pad.size.x, pad.size.y) / 2;
  }
  return 0;
}

__int128 Area(const Pad& pad) { return static_cast<__int128>(pad.size.x) * pad.size.y; }

bool HostingRule(const Footprint& footprint, const Pad& pad, const ViaInPadPolicy& policy) {
  if (pad.type != "smd" || pad.net <= 0 || InscribedRadius(pad) <= 0) return false;
  std::vector<__int128> areas;
  for (const Pad& other : footprint.pads) {
    if (other.type == "smd" && other.size.x > 0 && other.size.y > 0) areas.push_back(Area(other));
  }
  if (areas.size() > 4) {
    std::sort(areas.begin(), areas.end());
    // An exposed pad follows its own switch, whatever the package.
    if (Area(pad) >= 4 * areas[areas.size() / 2]) return policy.exposed_pads;
  }
  switch (ClassifyPackage(footprint).family) {
    case PackageFamily::Chip:
      return policy.chips;
    case PackageFamily::SmallOutline:
    case PackageFamily::QuadFlat:
    case PackageFamily::QuadNoLead:
      return policy.leaded_and_no_lead;
    case PackageFamily::GridArray:
      return policy.grid_arrays;
    default:
      return false;
  }
}

ViaInPadCheck Refuse(const char* code, const Footprint& footprint, const Pad& pad) {
  return ViaInPadCheck{false, code, PadLabel(footprint, pad), 0};
}

}  // namespace

bool ViaInPadEnabled(const RoutingConfig& config) {
  return config.via_on_pad_allowed || config.via_in_pad.mode == ViaInPadMode::filled_capped;
}

bool PadMayHostVia(const Board& board, const RoutingConfig& config, uint64_t footprint, uint64_t pad) {
  if (!ViaInPadEnabled(config)) return false;
  if (footprint >= board.footprints.size() || pad >= board.footprints[footprint].pads.size()) return false;
  const Footprint& f = board.footprints[footprint];
  return HostingRule(f, f.pads[pad], config.via_in_pad);
}

std::vector<PadUnderVia> PadsUnderVia(const Board& board, Point centre, int64_t radius) {
  uint64_t pad_count = 0;
  for (const Footprint& footprint : board.footprints) pad_count += footprint.pads.size();
  const bool outlines_current = board.pad_outlines.size() == pad_count;
  std::vector<PadUnderVia> found;
  uint64_t index = 0;
  for (uint64_t f = 0; f < board.footprints.size(); ++f) {
    const Footprint& footprint = board.footprints[f];
    for (uint64_t p = 0; p < footprint.pads.size(); ++p, ++index) {
      std::array<Point, 4> corners{};
      Bounds extent;
      if (outlines_current) {
        corners = board.pad_outlines[index].corners;
        extent = board.pad_outlines[index].bounds;
      } else {
        corners = board.PadBoardCorners(footprint, footprint.pads[p]);
        for (const Point& c : corners) extent.Include(c);
      }
      // Far pads are passed over by their extent before the exact test.
      const __int128 r = radius;
      if (centre.x < extent.min_x - r || centre.x > extent.max_x + r || centre.y < extent.min_y - r ||
          centre.y > extent.max_y + r) {
        continue;
      }
      if (DiscTouchesPadOutline(corners, centre, radius)) found.emplace_back(f, p);
    }
  }
  return found;
}

ViaInPadCheck CheckViaOnPads(const Board& board, const RoutingConfig& config, Point at, int64_t diameter,
                             int64_t drill, int32_t net) {
  TICKWARDEN_SCOPE("CheckViaOnPads");
  const int64_t radius = diameter / 2;
  if (!ViaInPadEnabled(config)) {
    if (const auto label = ViaOverlappingPad(board, at, radius)) {
      return ViaInPadCheck{false, "ROUTING_VIA_PAD_OVERLAP", *label, 0};
    }
    return ViaInPadCheck{true, "", "", 0};
  }
  const std::vector<PadUnderVia> pads = PadsUnderVia(board, at, radius);
  if (pads.empty()) return ViaInPadCheck{true, "", "", 0};
  if (net <= 0) {
    const Footprint& footprint = board.footprints[pads.front().first];
    return Refuse("ROUTING_VIA_PAD_OVERLAP", footprint, footprint.pads[pads.front().second]);
  }
  const ViaInPadPolicy& policy = config.via_in_pad;
  int64_t hosting = 0;
  for (const auto& [f, p] : pads) {
    const Footprint& footprint = board.footprints[f];
    const Pad& pad = footprint.pads[p];
    if (pad.net != net) return Refuse("ROUTING_VIA_PAD_OVERLAP", footprint, pad);
    if (!HostingRule(footprint, pad, policy)) return Refuse("ROUTING_VIA_IN_PAD_NOT_PERMITTED", footprint, pad);
    if (board.PadBoardPosition(footprint, pad) != at) return Refuse("ROUTING_VIA_IN_PAD_OFF_CENTRE", footprint, pad);
    if (radius > InscribedRadius(pad)) return Refuse("ROUTING_VIA_IN_PAD_PARTIAL", footprint, pad);
    if (policy.fill_drill_max > 0 && (drill < policy.fill_drill_min || drill > policy.fill_drill_max)) {
      return Refuse("ROUTING_VIA_NOT_FILLABLE", footprint, pad);
    }
    ++hosting;
  }
  return ViaInPadCheck{true, "", "", hosting};
}

}  // namespace router::routing
