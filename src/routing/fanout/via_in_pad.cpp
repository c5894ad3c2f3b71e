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

// Buckets per pad beyond which the screen gives up indexing (a hostile pad
// size would otherwise fill memory); it then says "maybe" everywhere.
constexpr int64_t kMaximumBucketsPerPad = 1 << 16;
// How far beyond a pad's rectangle a touch is still taken for possible:
// corner coordinates are rounded when pads are placed.
constexpr int64_t kRounding = 4;

int64_t BucketOf(int64_t v, int64_t bucket) {
  int64_t q = v / bucket;
  if (v % bucket != 0 && v < 0) --q;
  return q;
}

uint64_t BucketKey(int64_t bx, int64_t by) {
  return (static_cast<uint64_t>(bx) << 32) ^ (static_cast<uint64_t>(by) & 0xffffffffULL);
}

ViaInPadCheck Refuse(const char* code, const Footprint& footprint, const Pad& pad) {
  return ViaInPadCheck{false, code, PadLabel(footprint, pad), 0};
}

// The verdict on a via of `radius` and `drill` of `net` at `at` whose disc
// touches `pads` (in board order), vias in pads being switched on.
ViaInPadCheck Verdict(const Board& board, const RoutingConfig& config, Point at, int64_t radius, int64_t drill,
                      int32_t net, const std::vector<PadUnderVia>& pads) {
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
  return Verdict(board, config, at, radius, drill, net, PadsUnderVia(board, at, radius));
}

PadBoxScreen::PadBoxScreen(const Board& board) {
  uint64_t pads = 0;
  for (const Footprint& footprint : board.footprints) pads += footprint.pads.size();
  // The derived outlines hold every pad's corners when they are current;
  // otherwise the corners are placed here.
  const bool outlines = board.pad_outlines.size() == pads;
  uint64_t ordinal = 0;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      Bounds box;
      const Board::PadOutline* outline = outlines ? &board.pad_outlines[ordinal] : nullptr;
      if (outline != nullptr && outline->footprint_position == footprint.position &&
          outline->footprint_rotation == footprint.rotation && outline->pad_offset == pad.offset &&
          outline->pad_rotation == pad.rotation && outline->pad_size == pad.size) {
        for (const Point& corner : outline->corners) box.Include(corner);
      } else {
        stale_outlines = stale_outlines || outline != nullptr;
        for (const Point& corner : board.PadBoardCorners(footprint, pad)) box.Include(corner);
      }
      ++ordinal;
      if (!box.valid) continue;
      const uint32_t index = static_cast<uint32_t>(boxes.size());
      boxes.push_back(box);
      refs.push_back(Candidate{ordinal - 1, PadUnderVia{static_cast<uint64_t>(&footprint - board.footprints.data()),
                                                         static_cast<uint64_t>(&pad - footprint.pads.data())}});
      const int64_t x0 = BucketOf(box.min_x, kBucket);
      const int64_t x1 = BucketOf(box.max_x, kBucket);
      const int64_t y0 = BucketOf(box.min_y, kBucket);
      const int64_t y1 = BucketOf(box.max_y, kBucket);
      if ((x1 - x0 + 1) > kMaximumBucketsPerPad / (y1 - y0 + 1)) {
        everything = true;
        continue;
      }
      for (int64_t bx = x0; bx <= x1; ++bx) {
        for (int64_t by = y0; by <= y1; ++by) buckets[BucketKey(bx, by)].push_back(index);
      }
    }
  }
}

bool PadBoxScreen::MayTouch(Point centre, int64_t radius) const {
  if (everything) return true;
  const int64_t reach = std::max<int64_t>(radius, 0) + kRounding;
  const int64_t x0 = BucketOf(centre.x - reach, kBucket);
  const int64_t x1 = BucketOf(centre.x + reach, kBucket);
  const int64_t y0 = BucketOf(centre.y - reach, kBucket);
  const int64_t y1 = BucketOf(centre.y + reach, kBucket);
  if ((x1 - x0 + 1) > kMaximumBucketsPerPad / (y1 - y0 + 1)) return true;
  for (int64_t bx = x0; bx <= x1; ++bx) {
    for (int64_t by = y0; by <= y1; ++by) {
      const auto it = buckets.find(BucketKey(bx, by));
      if (it == buckets.end()) continue;
      for (const uint32_t index : it->second) {
        const Bounds& b = boxes[index];
        if (centre.x >= b.min_x - reach && centre.x <= b.max_x + reach && centre.y >= b.min_y - reach &&
            centre.y <= b.max_y + reach) {
          return true;
        }
      }
    }
  }
  return false;
}

bool PadBoxScreen::Candidates(Point centre, int64_t radius, std::vector<Candidate>& out) const {
  out.clear();
  if (everything) return false;
  const int64_t reach = std::max<int64_t>(radius, 0) + kRounding;
  const int64_t x0 = BucketOf(centre.x - reach, kBucket);
  const int64_t x1 = BucketOf(centre.x + reach, kBucket);
  const int64_t y0 = BucketOf(centre.y - reach, kBucket);
  const int64_t y1 = BucketOf(centre.y + reach, kBucket);
  if ((x1 - x0 + 1) > kMaximumBucketsPerPad / (y1 - y0 + 1)) return false;
  std::vector<uint32_t> found;
  for (int64_t bx = x0; bx <= x1; ++bx) {
    for (int64_t by = y0; by <= y1; ++by) {
      const auto it = buckets.find(BucketKey(bx, by));
      if (it == buckets.end()) continue;
      for (const uint32_t index : it->second) {
        const Bounds& b = boxes[index];
        if (centre.x >= b.min_x - reach && centre.x <= b.max_x + reach && centre.y >= b.min_y - reach &&
            centre.y <= b.max_y + reach) {
          found.push_back(index);
        }
      }
    }
  }
  // A pad spanning several buckets is found once per bucket; boxes are in
  // board order, so their indices sort the pads into it.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (const uint32_t index : found) out.push_back(refs[index]);
  return true;
}

ViaInPadCheck CheckViaOnPads(const Board& board, const RoutingConfig& config, Point at, int64_t diameter,
                             int64_t drill, int32_t net, const PadBoxScreen* screen) {
  std::vector<PadBoxScreen::Candidate> near;
  if (screen == nullptr || (ViaInPadEnabled(config) && screen->StaleOutlines()) ||
      !screen->Candidates(at, diameter / 2, near)) {
    return CheckViaOnPads(board, config, at, diameter, drill, net);
  }
  if (near.empty()) return ViaInPadCheck{true, "", "", 0};
  // A screen of some other board: its pads may not be this board's.
  for (const PadBoxScreen::Candidate& candidate : near) {
    if (candidate.pad.first >= board.footprints.size() ||
        candidate.pad.second >= board.footprints[candidate.pad.first].pads.size()) {
      return CheckViaOnPads(board, config, at, diameter, drill, net);
    }
  }
  TICKWARDEN_SCOPE("CheckViaOnPads");
  // The exact tests of `ViaOverlappingPad` and `PadsUnderVia`, pad for pad,
  // over the pads the screen leaves: the rest touch nothing.
  const int64_t radius = diameter / 2;
  if (!ViaInPadEnabled(config)) {
    for (const PadBoxScreen::Candidate& candidate : near) {
      const Footprint& footprint = board.footprints[candidate.pad.first];
      const Pad& pad = footprint.pads[candidate.pad.second];
      std::array<Point, 4> corners{};
      const Board::PadOutline* outline =
          candidate.ordinal < board.pad_outlines.size() ? &board.pad_outlines[candidate.ordinal] : nullptr;
      if (outline != nullptr && outline->footprint_position == footprint.position &&
          outline->footprint_rotation == footprint.rotation && outline->pad_offset == pad.offset &&
          outline->pad_rotation == pad.rotation && outline->pad_size == pad.size) {
        const Bounds& box = outline->bounds;
        const __int128 r = radius;
        if (at.x < box.min_x - r || at.x > box.max_x + r || at.y < box.min_y - r || at.y > box.max_y + r) continue;
        corners = outline->corners;
      } else {
        corners = board.PadBoardCorners(footprint, pad);
      }
      if (DiscTouchesPadOutline(corners, at, radius)) {
        return ViaInPadCheck{false, "ROUTING_VIA_PAD_OVERLAP", PadLabel(footprint, pad), 0};
      }
    }
    return ViaInPadCheck{true, "", "", 0};
  }
  uint64_t pad_count = 0;
  for (const Footprint& footprint : board.footprints) pad_count += footprint.pads.size();
  const bool outlines_current = board.pad_outlines.size() == pad_count;
  std::vector<PadUnderVia> pads;
  for (const PadBoxScreen::Candidate& candidate : near) {
    const Footprint& footprint = board.footprints[candidate.pad.first];
    std::array<Point, 4> corners{};
    Bounds extent;
    if (outlines_current) {
      corners = board.pad_outlines[candidate.ordinal].corners;
      extent = board.pad_outlines[candidate.ordinal].bounds;
    } else {
      corners = board.PadBoardCorners(footprint, footprint.pads[candidate.pad.second]);
      for (const Point& c : corners) extent.Include(c);
    }
    const __int128 r = radius;
    if (at.x < extent.min_x - r || at.x > extent.max_x + r || at.y < extent.min_y - r || at.y > extent.max_y + r) {
      continue;
    }
    if (DiscTouchesPadOutline(corners, at, radius)) pads.push_back(candidate.pad);
  }
  return Verdict(board, config, at, radius, drill, net, pads);
}

std::vector<ViaInPad> ViasInPads(const Board& board, const RoutingConfig& config) {
  std::vector<ViaInPad> out;
  if (!ViaInPadEnabled(config)) return out;
  for (uint64_t v = 0; v < board.vias.size(); ++v) {
    const Via& via = board.vias[v];
    for (const PadUnderVia& under : PadsUnderVia(board, via.at, via.diameter / 2)) {
      const Footprint& footprint = board.footprints[under.first];
      const Pad& pad = footprint.pads[under.second];
      if (pad.net != via.net) continue;
      out.push_back(ViaInPad{v, PadLabel(footprint, pad), via.drill});
      break;
    }
  }
  return out;
}

std::string ViaInPadFabNote(const std::vector<ViaInPad>& vias, const RoutingConfig& config) {
  if (vias.empty()) return std::string();
  std::string note = std::to_string(vias.size()) +
                     " via(s) are placed inside component pads. They must be filled, planarized and plated over "
                     "(capped), planar and solderable, with the fill material stated on the fabrication drawing. "
                     "This requirement is not carried by the DSN/SES or KiCad track data.";
  if (config.via_in_pad.fill_drill_max < 1) {
    note += " The board declares no fillable drill range: confirm the fab can fill these drills.";
  } else {
    note += " Declared fillable drill range: " + std::to_string(config.via_in_pad.fill_drill_min) + "-" +
            std::to_string(config.via_in_pad.fill_drill_max) + " nm.";
  }
  note += "\nVias in pads:";
  for (const ViaInPad& entry : vias) note += "\n  " + entry.pad + " drill " + std::to_string(entry.drill) + " nm";
  return note;
}

}  // namespace router::routing
