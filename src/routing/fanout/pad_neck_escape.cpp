#include "routing/fanout/pad_neck_escape.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "core/tickwarden.h"
#include "routing/fanout/grid_array_fanout.h"
#include "routing/fanout/package_shape.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {

namespace {

// At most this many half steps are tried along the escape direction.
constexpr int kHalfSteps = 40;
constexpr int kLateralOffsets[] = {0, 1, -1, 2, -2, 3, -3};

int64_t TrackWidthOf(const RoutingConfig& config, int32_t net) {
  if (net > 0 && static_cast<uint64_t>(net) < config.net_rules.size() && config.net_rules[net].width > 0) {
    return config.net_rules[net].width;
  }
  return config.trace_width;
}

bool NeckDownOn(const RoutingConfig& config) { return config.neck_down_allowed && config.neck_down_width >= 1; }

bool AnyAreaRuleSetsWidth(const RoutingConfig& config) {
  for (const AreaRule& rule : config.area_rules) {
    if (rule.track_width_min) return true;
  }
  return false;
}

// Halves away from zero, as every coordinate of the escape is rounded.
int64_t GridRound(int64_t v, int64_t step) {
  const int64_t h = step / 2;
  const int64_t q = v >= 0 ? (v + h) / step : (v - h) / step;
  return q * step;
}

Point GridRound(Point p, int64_t step) { return {GridRound(p.x, step), GridRound(p.y, step)}; }

bool InBox(const Bounds& box, Point p) {
  return box.valid && p.x >= box.min_x && p.x <= box.max_x && p.y >= box.min_y && p.y <= box.max_y;
}

struct NeckWidth {
  int64_t width = 0;
  bool from_area_rule = false;
};

std::optional<NeckWidth> NeckWidthOf(const Board& board, const RoutingConfig& config, const Footprint& footprint,
                                     int32_t net) {
  const AreaRule* area = AreaRuleCovering(board, config, footprint, net);
  if (area != nullptr && area->track_width_min) return NeckWidth{*area->track_width_min, true};
  if (NeckDownOn(config)) return NeckWidth{config.neck_down_width, false};
  return std::nullopt;
}

// The working state of one call.
class NeckEscaper {
 public:
  NeckEscaper(const Board& board, const RoutingConfig& config) : input_(board), config_(config), working_(board) {
    step_ = config.grid_step >= 1 ? config.grid_step : 250000;
    const int64_t quantum = config.output_resolution;
    tolerance_ = quantum <= 5 ? 2 : quantum / 2;
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.net > 0) ++pads_of_net_[pad.net];
      }
    }
    for (const Net& net : board.nets) {
      for (const std::string& name : config.poured_nets) {
        if (net.name == name) poured_.insert(net.code);
      }
    }
    working_.RebuildDerivedData();
    geometry_.emplace(BuildRoutingGeometry(working_, config_));
  }

  PadNeckEscapeResult Run() {
    if (!geometry_->Valid()) return {};
    const bool neck_down = NeckDownOn(config_);
    const bool area_widths = AnyAreaRuleSetsWidth(config_);
    for (uint64_t f = 0; f < input_.footprints.size(); ++f) {
      const Footprint& footprint = input_.footprints[f];
      if (ClassifyPackage(footprint).family == PackageFamily::GridArray) continue;
      if (!neck_down && !area_widths) continue;
      const std::optional<RoutingLayer> layer = config_.stackup.Find(footprint.layer);
      for (uint64_t k = 0; k < footprint.pads.size(); ++k) TryPad(f, k, layer);
    }
    return std::move(result_);
  }

 private:
  void TryPad(uint64_t f, uint64_t k, std::optional<RoutingLayer> layer) {
    const Footprint& footprint = working_.footprints[f];
    const Pad& pad = footprint.pads[k];
    const int32_t net = pad.net;
    if (net <= 0 || pad.type != "smd") return;
    if (pads_of_net_[net] < 2 || poured_.count(net) != 0) return;
    if (!layer || !config_.stackup.Enabled(*layer)) return;
    const std::optional<NeckWidth> neck = NeckWidthOf(working_, config_, footprint, net);
    const int64_t track = TrackWidthOf(config_, net);
    if (!neck || neck->width >= track) return;
    const RoutingConfig narrowed = config_.ForNet(net);
    if (!TerminalExits(working_, narrowed, *geometry_, f, k, nullptr, nullptr).empty()) return;
    if (!neck->from_area_rule && HasExitOnBareBoard(narrowed, f, k)) return;  // blocked by copper only

    ++result_.narrow_pads;
    const std::string label = footprint.reference + ":" + pad.number + " " + pad.net_name;
    if (std::optional<std::string> refusal = Escape(f, k, *layer, *neck, track)) {
      result_.refusals.push_back(label + *refusal);
      return;
    }
    GridArrayEscapeStub& stub = result_.stubs.back();
    stub.ball = label;
  }

  bool HasExitOnBareBoard(const RoutingConfig& narrowed, uint64_t f, uint64_t k) {
    if (!bare_) {
      bare_.emplace(input_);
      bare_->tracks.clear();
      bare_->arcs.clear();
      bare_->vias.clear();
      bare_->RebuildDerivedData();
      bare_geometry_.emplace(BuildRoutingGeometry(*bare_, config_));
    }
    return !TerminalExits(*bare_, narrowed, *bare_geometry_, f, k, nullptr, nullptr).empty();
  }

  // A point that touches a same-net pad's copper away from its centre.
  bool EndsInSameNetPad(const std::vector<std::pair<const Footprint*, const Pad*>>& pads, Point point) const {
    for (const auto& [footprint, pad] : pads) {
      if (!working_.PadCopperJoins(*footprint, *pad, point)) continue;
      const Point centre = working_.PadBoardPosition(*footprint, *pad);
      if (std::llabs(point.x - centre.x) > tolerance_ || std::llabs(point.y - centre.y) > tolerance_) return true;
    }
    return false;
  }

  bool Used(RoutingLayer layer, Point p) const { return used_ends_.count({layer, p.x, p.y}) != 0; }

  // Lays the pad's escape, or returns the refusal text (after the label).
  std::optional<std::string> Escape(uint64_t f, uint64_t k, RoutingLayer layer, const NeckWidth& neck,
                                    int64_t track) {
    const Footprint& footprint = working_.footprints[f];
    const Pad& pad = footprint.pads[k];
    const int32_t net = pad.net;
    const Point c = working_.PadBoardPosition(footprint, pad);
    const std::array<Point, 4> corners = working_.PadBoardCorners(footprint, pad);
    const int64_t half_neck = neck.width / 2;
    const std::optional<Point> escape =
        SmdPadEscapePoint(footprint, pad, c, corners, half_neck, false, config_.output_resolution);
    if (!escape || *escape == c) return ": the pad has no outward end for a neck";
    const Point e = *escape;
    const double length = std::hypot(static_cast<double>(e.x - c.x), static_cast<double>(e.y - c.y));
    const double ux = static_cast<double>(e.x - c.x) / length;
    const double uy = static_cast<double>(e.y - c.y) / length;

    Bounds box;
    for (const Point corner : corners) box.Include(corner, config_.neck_down_reach);

    std::vector<std::pair<const Footprint*, const Pad*>> same_net;
    for (uint64_t of = 0; of < working_.footprints.size(); ++of) {
      const Footprint& other_footprint = working_.footprints[of];
      for (uint64_t ok = 0; ok < other_footprint.pads.size(); ++ok) {
        const Pad& other = other_footprint.pads[ok];
        if (of == f && ok == k) continue;
        if (other.net != net || other.type != "smd" || other.offset == Point{0, 0}) continue;
        if (!PadOnLayer(config_.stackup, other, other_footprint, layer)) continue;
        same_net.emplace_back(&other_footprint, &other);
      }
    }
    if (EndsInSameNetPad(same_net, e)) return ": the neck would end in another pad of its net";
    if (!SegmentContactsSameNetViasOnlyAtCentres(working_, net, c, e, half_neck)) {
      return ": the neck would touch a via of its net off its centre";
    }

    const int64_t neck_reach = half_neck + config_.clearance;
    const int64_t track_reach = track / 2 + config_.clearance;
    const int64_t half_track = track / 2;
    const Point step_out{std::llround(ux * static_cast<double>(step_)), std::llround(uy * static_cast<double>(step_))};
    std::optional<std::pair<Point, Point>> found;
    for (const int s : kLateralOffsets) {
      for (int i = 1; i <= kHalfSteps && !found; ++i) {
        const double d = static_cast<double>(i) * static_cast<double>(step_) * 0.5;
        const double side = static_cast<double>(s) * static_cast<double>(step_);
        const Point raw{e.x + std::llround(ux * d + side * -uy), e.y + std::llround(uy * d + side * ux)};
        const Point g = GridRound(raw, step_);
        if (static_cast<double>(g.x - e.x) * ux + static_cast<double>(g.y - e.y) * uy <= 0) continue;
        if (!neck.from_area_rule && !InBox(box, g)) continue;
        if (Used(layer, g) || EndsInSameNetPad(same_net, g)) continue;
        if (!ClassifyRoutingSegment(*geometry_, e, g, layer, net, neck_reach, AnglePolicy::any_angle).Legal() ||
            !SegmentContactsSameNetViasOnlyAtCentres(working_, net, e, g, half_neck)) {
          continue;
        }
        const Point g2 = GridRound(Point{g.x + step_out.x, g.y + step_out.y}, step_);
        if (g2 == g || Used(layer, g2) || EndsInSameNetPad(same_net, g2)) continue;
        if (!ClassifyRoutingSegment(*geometry_, g, g2, layer, net, track_reach, AnglePolicy::any_angle).Legal() ||
            !SegmentContactsSameNetViasOnlyAtCentres(working_, net, g, g2, half_track)) {
          continue;
        }
        found = std::make_pair(g, g2);
      }
      if (found) break;
    }
    if (!found) return ": no grid point beyond the pad where its width fits";
    const auto [g, g2] = *found;

    const std::vector<RouteSegment> segments = {{c, e, layer, neck.width, net},
                                                {e, g, layer, neck.width, net},
                                                {g, g2, layer, track, net}};
    for (size_t i = 0; i < segments.size(); ++i) {
      const RouteSegment& segment = segments[i];
      const int64_t reach = segment.width == track ? track_reach : neck_reach;
      const ConductorVerdict verdict =
          ClassifyRoutingSegment(*geometry_, segment.start, segment.end, layer, net, reach, AnglePolicy::any_angle);
      if (verdict.Legal()) continue;
      // The first piece starts inside the pad itself: only the outline and
      // keep-outs may refuse it.
      if (i == 0 && SegmentObeysHardRules(*geometry_, segment.start, segment.end, layer, reach, net)) continue;
      return ": " + std::string(verdict.Code());
    }

    used_ends_.insert({layer, g2.x, g2.y});
    const std::string layer_name(config_.stackup.Name(layer));
    const std::string net_name = pad.net_name;
    const Point pad_position = c;
    for (const RouteSegment& segment : segments) {
      result_.preview.segments.push_back(segment);
      working_.tracks.push_back(Track{segment.start, segment.end, segment.width, layer_name, net, net_name});
    }
    working_.RebuildDerivedData();
    geometry_.emplace(BuildRoutingGeometry(working_, config_));
    ++result_.escaped;
    GridArrayEscapeStub stub;
    stub.net = net;
    stub.ring = 0;
    stub.layer = layer;
    stub.side = "outward";
    stub.pad_position = pad_position;
    stub.end = g2;
    stub.ends_at_full_width = true;
    stub.segments = segments;
    result_.stubs.push_back(std::move(stub));
    return std::nullopt;
  }

  const Board& input_;
  const RoutingConfig& config_;
  Board working_;
  std::optional<RoutingGeometry> geometry_;
  std::optional<Board> bare_;
  std::optional<RoutingGeometry> bare_geometry_;
  std::map<int32_t, uint64_t> pads_of_net_;
  std::set<int32_t> poured_;
  std::set<std::tuple<RoutingLayer, int64_t, int64_t>> used_ends_;
  int64_t step_ = 250000;
  int64_t tolerance_ = 2;
  PadNeckEscapeResult result_;
};

}  // namespace

bool NeckDownMayLeave(const Footprint& footprint, const Pad& pad) {
  return pad.type == "smd" && ClassifyPackage(footprint).family != PackageFamily::GridArray;
}

PadNeckEscapeResult EscapeNeckedPads(const Board& board, const RoutingConfig& config) {
  TICKWARDEN_SCOPE("EscapeNeckedPads");
  return NeckEscaper(board, config).Run();
}

}  // namespace router::routing
