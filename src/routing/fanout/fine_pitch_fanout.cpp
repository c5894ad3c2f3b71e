#include "routing/fanout/fine_pitch_fanout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "core/tickwarden.h"
#include "routing/fanout/fine_pitch_fanout_internal.h"
#include "routing/fanout/package_shape.h"
#include "routing/fanout/via_in_pad.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {

namespace {

// Reason text -> how often a candidate site was refused for it.
using Tally = std::map<std::string, uint64_t>;

// Distances and unit vectors are doubles; points made from them round each
// coordinate to the nearest integer, halves away from zero.
int64_t Round(double value) { return static_cast<int64_t>(std::llround(value)); }

struct Unit {
  double x = 0.0;
  double y = 0.0;
};

double Dot(Point p, Unit u) { return static_cast<double>(p.x) * u.x + static_cast<double>(p.y) * u.y; }

Point Minus(Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; }
Point Plus(Point a, Point b) { return Point{a.x + b.x, a.y + b.y}; }

// The nearest multiple of the step, halves away from zero.
int64_t SnapToStep(int64_t value, int64_t step) {
  const int64_t half = step / 2;
  const int64_t moved = value >= 0 ? value + half : value - half;
  return moved - moved % step;
}

double DistanceToSegment(Point p, Point a, Point b) {
  const double dx = static_cast<double>(b.x - a.x);
  const double dy = static_cast<double>(b.y - a.y);
  const double px = static_cast<double>(p.x - a.x);
  const double py = static_cast<double>(p.y - a.y);
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0.0 ? (px * dx + py * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - t * dx, py - t * dy);
}

std::string Named(const Board& board, const ConductorVerdict& verdict) {
  std::string text = verdict.obstacle_label.empty() ? std::string(verdict.Code()) : std::string(verdict.obstacle_label);
  if (verdict.obstacle_net > 0) {
    const auto net = std::find_if(board.nets.begin(), board.nets.end(),
                                  [&](const Net& n) { return n.code == verdict.obstacle_net; });
    if (net != board.nets.end()) text += " of " + net->name;
  }
  return text;
}

std::string Summary(const Tally& tally) {
  if (tally.empty()) return "no site";
  std::vector<std::pair<std::string, uint64_t>> entries(tally.begin(), tally.end());
  // The map is in text order already; a stable sort by count keeps ties so.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (size_t i = 0; i < entries.size() && i < 3; ++i) {
    if (i > 0) text += ", ";
    text += entries[i].first + " (" + std::to_string(entries[i].second) + ")";
  }
  return text;
}

std::optional<RoutingLayer> KnownLayer(const RoutingStackup& stackup, const std::string& name) {
  try {
    return stackup.Find(name);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

RoutingLayer BackLayer(const RoutingStackup& stackup) {
  try {
    return stackup.Back();
  } catch (const std::out_of_range&) {
    return static_cast<RoutingLayer>(kRoutingLayerLimit - 1);
  }
}

struct Lane {
  Point from;
  Point to;
  int32_t net = 0;
};

// One call's state: the working board grows one accepted fanout at a time
// and its geometry is rebuilt with it; the bare board never changes.
class Fanout {
 public:
  Fanout(const Board& board, const RoutingConfig& config) : config_(config), working_(board) {}

  FinePitchFanoutResult Run();

 private:
  struct Widths {
    int64_t w = 0;  // neck width
    int64_t via_diameter = 0;
    int64_t via_drill = 0;
    int64_t reach = 0;  // search limit past the exit point
  };

  Widths WidthsFor(uint64_t footprint_index, uint64_t pad_index, int32_t net);
  std::vector<Point> Candidates(Point c, Point e, const Widths& widths) const;
  std::optional<std::string> SiteRefusal(Point p, int32_t net, const Widths& widths, bool outward) const;
  // Empty when a neck path is legal (the path goes into `accepted`).
  std::optional<std::string> NeckRefusal(const Footprint& footprint, const Pad& pad, Point c,
                                         const std::array<Point, 4>& corners, Point e, Point p, Unit u,
                                         RoutingLayer layer, int32_t net, const Widths& widths,
                                         std::vector<Point>& accepted) const;
  void Accept(FinePitchFanoutResult& result, FinePitchPadFanout fanout, const Widths& widths);

  const RoutingConfig& config_;
  Board working_;
  Board bare_;
  std::optional<RoutingGeometry> geometry_;
  std::optional<RoutingGeometry> bare_geometry_;
  std::vector<Lane> lanes_;
  int64_t step_ = 0;
  bool grid_mode_ = false;
};

FinePitchFanoutResult Fanout::Run() {
  FinePitchFanoutResult result;
  step_ = config_.fine_pitch_step > 0 ? config_.fine_pitch_step : config_.grid_step;
  grid_mode_ = config_.fine_pitch_step <= 0;
  if (step_ <= 0) return result;

  if (config_.fine_pitch_lane > 0) {
    for (const Footprint& footprint : working_.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.type != "smd" || pad.net <= 0) continue;
        const Point c = working_.PadBoardPosition(footprint, pad);
        const auto corners = working_.PadBoardCorners(footprint, pad);
        const auto e = SmdPadEscapePoint(footprint, pad, c, corners, 0, false, config_.output_resolution);
        if (!e || *e == c) continue;
        const double length = std::hypot(static_cast<double>(e->x - c.x), static_cast<double>(e->y - c.y));
        const Unit u{static_cast<double>(e->x - c.x) / length, static_cast<double>(e->y - c.y) / length};
        const double lane = static_cast<double>(config_.fine_pitch_lane);
        lanes_.push_back(Lane{c, Point{e->x + Round(u.x * lane), e->y + Round(u.y * lane)}, pad.net});
      }
    }
  }

  std::map<int32_t, uint64_t> pads_of_net;
  for (const Footprint& footprint : working_.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net > 0) ++pads_of_net[pad.net];
    }
  }
  std::set<int32_t> poured;
  for (const Net& net : working_.nets) {
    if (std::find(config_.poured_nets.begin(), config_.poured_nets.end(), net.name) != config_.poured_nets.end()) {
      poured.insert(net.code);
    }
  }

  working_.RebuildDerivedData();
  geometry_.emplace(BuildRoutingGeometry(working_, config_));
  if (!geometry_->Valid()) return FinePitchFanoutResult{};
  bare_ = working_;
  std::set<std::pair<int32_t, uint64_t>> joined_copper;
  for (size_t i = 0; i < working_.tracks.size() && i < working_.track_components.size(); ++i) {
    joined_copper.emplace(working_.tracks[i].net, working_.track_components[i]);
  }
  for (size_t i = 0; i < working_.vias.size() && i < working_.via_components.size(); ++i) {
    joined_copper.emplace(working_.vias[i].net, working_.via_components[i]);
  }

  const RoutingStackup& stackup = config_.stackup;
  for (uint64_t fi = 0; fi < working_.footprints.size(); ++fi) {
    if (!IsFinePitchPackage(ClassifyPackage(working_.footprints[fi]), config_.fine_pitch_pitch)) continue;
    const auto layer = KnownLayer(stackup, working_.footprints[fi].layer);
    if (!layer || !stackup.Enabled(*layer)) continue;
    ++result.packages;
    for (uint64_t pi = 0; pi < working_.footprints[fi].pads.size(); ++pi) {
      // Accepting a fanout appends tracks and vias and rebuilds derived data;
      // the footprints themselves never change.
      const Footprint& footprint = working_.footprints[fi];
      const Pad& pad = footprint.pads[pi];
      const int32_t net = pad.net;
      if (net <= 0 || pad.type != "smd") continue;
      if (pads_of_net[net] < 2 || poured.contains(net)) continue;
      if (!PadOnLayer(stackup, pad, footprint, *layer)) continue;
      const auto group = working_.joins.find({fi, pi});
      if (group != working_.joins.end() && joined_copper.contains({net, group->second})) continue;
      const Point c = working_.PadBoardPosition(footprint, pad);
      const auto corners = working_.PadBoardCorners(footprint, pad);
      if (!SmdPadEscapePoint(footprint, pad, c, corners, 0, false, 1)) continue;
      ++result.pads;
      const std::string label = footprint.reference + ":" + pad.number + " " + pad.net_name;

      if (config_.fine_pitch_only_where_needed) {
        throw std::logic_error(
            "internal error: the fine-pitch fanout's room check (only where needed) needs the sketch session "
            "(SketchSession::RoomBetween), which is not built yet");
      }

      const Widths widths = WidthsFor(fi, pi, net);
      std::string reasons;
      bool accepted = false;
      for (const bool inward : {true, false}) {
        if (inward && !config_.smd_neck_either_end) continue;
        const auto e = SmdPadEscapePoint(footprint, pad, c, corners, 0, inward, config_.output_resolution);
        if (!e) continue;
        Tally tally;
        const double length = std::hypot(static_cast<double>(e->x - c.x), static_cast<double>(e->y - c.y));
        for (const Point p : Candidates(c, *e, widths)) {
          const Unit u{static_cast<double>(e->x - c.x) / length, static_cast<double>(e->y - c.y) / length};
          std::optional<std::string> refusal = SiteRefusal(p, net, widths, !inward);
          std::vector<Point> path;
          if (!refusal) refusal = NeckRefusal(footprint, pad, c, corners, *e, p, u, *layer, net, widths, path);
          if (refusal) {
            ++tally[*refusal];
            continue;
          }
          FinePitchPadFanout fanout;
          fanout.footprint = fi;
          fanout.pad = pi;
          fanout.site = p;
          fanout.label = label;
          fanout.net_id = net;
          fanout.layer = *layer;
          fanout.layer_name = std::string(stackup.Name(*layer));
          for (size_t k = 0; k + 1 < path.size(); ++k) {
            fanout.neck.push_back(RouteSegment{path[k], path[k + 1], *layer, widths.w, net});
          }
          fanout.via = RouteVia{p, widths.via_diameter, widths.via_drill, net, stackup.Front(), BackLayer(stackup)};
          fanout.under_body = inward;
          Accept(result, std::move(fanout), widths);
          accepted = true;
          break;
        }
        if (accepted) break;
        if (!reasons.empty()) reasons += "; ";
        reasons += std::string(inward ? "inward: " : "outward: ") + Summary(tally);
      }
      if (!accepted) {
        result.refused.push_back(label + ": no legal via site along the pad's axis within " +
                                 std::to_string(config_.fine_pitch_reach / 1000) + " um (" + reasons + ")");
      }
    }
  }
  return result;
}

Fanout::Widths Fanout::WidthsFor(uint64_t footprint_index, uint64_t pad_index, int32_t net) {
  const NetRule& rule = config_.RuleFor(net);
  Widths widths;
  widths.w = rule.width > 0 ? rule.width : config_.trace_width;
  widths.via_diameter = rule.via_diameter > 0 ? rule.via_diameter : config_.via_diameter;
  widths.via_drill = rule.via_drill > 0 ? rule.via_drill : config_.via_drill;
  widths.reach = config_.fine_pitch_reach;
  if (config_.neck_down_allowed && config_.neck_down_width > 0 && config_.neck_down_width < widths.w) {
    if (!bare_geometry_) bare_geometry_.emplace(BuildRoutingGeometry(bare_, config_));
    const TerminalExitList exits =
        TerminalExits(bare_, config_.ForNet(net), *bare_geometry_, footprint_index, pad_index, nullptr, nullptr);
    if (exits.empty()) {
      widths.w = config_.neck_down_width;
      widths.reach = std::min(config_.neck_down_reach, widths.reach);
    }
  }
  return widths;
}

std::vector<Point> Fanout::Candidates(Point c, Point e, const Widths& widths) const {
  return fine_pitch_detail::SiteCandidates(c, e, widths.via_diameter, widths.reach, step_, grid_mode_,
                                           config_.grid_step);
}

std::optional<std::string> Fanout::SiteRefusal(Point p, int32_t net, const Widths& widths, bool outward) const {
  const int64_t d = widths.via_diameter;
  const ViaInPadCheck on_pads = CheckViaOnPads(working_, config_, p, d, widths.via_drill, net);
  if (!on_pads.allowed) return "via on pad " + on_pads.message;
  const ConductorVerdict landing = ClassifyViaLanding(*geometry_, config_.stackup, p, net, d, config_.clearance);
  if (!landing.Legal()) return "via near " + Named(working_, landing);
  for (const Via& via : working_.vias) {
    if (via.at == p || (via.net == net && ViaBordersOverlap(p, d, via.at, via.diameter))) {
      return std::string("via at its net's copper");
    }
  }
  for (const Track& track : working_.tracks) {
    if (track.net == net && ViaTooCloseToSegment(p, d / 2, track.start, track.end, track.width / 2)) {
      return std::string("via at its net's copper");
    }
  }
  if (outward) {
    const double keep = static_cast<double>(config_.clearance) + static_cast<double>(d / 2) +
                        static_cast<double>(config_.trace_width) * 0.5;
    for (const Lane& lane : lanes_) {
      if (lane.net != net && DistanceToSegment(p, lane.from, lane.to) < keep) {
        return std::string("via in a neighbour's lane");
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> Fanout::NeckRefusal(const Footprint& footprint, const Pad& pad, Point c,
                                               const std::array<Point, 4>& corners, Point e, Point p, Unit u,
                                               RoutingLayer layer, int32_t net, const Widths& widths,
                                               std::vector<Point>& accepted) const {
  const Unit n{-u.y, u.x};
  const double s = Dot(Minus(p, e), n);
  const Point k{Round(n.x * s), Round(n.y * s)};
  std::vector<std::vector<Point>> paths;
  if (k != Point{} && Plus(e, k) != p) paths.push_back({c, e, Plus(e, k), p});
  paths.push_back({c, e, p});

  const int64_t h = widths.w / 2;
  const int64_t r = h + config_.clearance;
  const int64_t quantum = config_.output_resolution;
  const SmdExitRule rule{config_.smd_neck_either_end, config_.smd_neck_side_exit_pads,
                         quantum <= 5 ? int64_t{2} : quantum / 2};
  std::string last;
  for (const std::vector<Point>& path : paths) {
    last = [&]() -> std::string {
      if (!SmdPadEscapePathIsLegal(footprint, pad, c, corners, path, rule)) {
        return "neck against the pad's exit rule";
      }
      for (size_t i = 0; i + 1 < path.size(); ++i) {
        const Point a = path[i];
        const Point b = path[i + 1];
        if (a == b || !IsSupportedRouteSegment(a, b, config_.angle_policy)) {
          return "neck at an angle the route does not take";
        }
        const ConductorVerdict verdict =
            ClassifyRoutingSegment(*geometry_, a, b, layer, net, r, AnglePolicy::any_angle);
        // The first piece runs inside the pad: only the hard rules judge it.
        const bool legal = i == 0 ? SegmentObeysHardRules(*geometry_, a, b, layer, r, net) : verdict.Legal();
        if (!legal) return "neck near " + (verdict.Legal() ? std::string("a hard rule") : Named(working_, verdict));
        for (const Track& track : working_.tracks) {
          if (track.net == net && SegmentsTooClose(a, b, h, track.start, track.end, track.width / 2)) {
            return "neck at its net's copper";
          }
        }
        for (const Via& via : working_.vias) {
          if (via.net == net && ViaTooCloseToSegment(via.at, via.diameter / 2, a, b, h)) {
            return "neck at its net's copper";
          }
        }
        if (!ViaSegmentContactIsCentred(p, widths.via_diameter / 2, a, b, h)) {
          return "neck touching its via off centre";
        }
      }
      return std::string();
    }();
    if (last.empty()) {
      accepted = path;
      return std::nullopt;
    }
  }
  return last;
}

void Fanout::Accept(FinePitchFanoutResult& result, FinePitchPadFanout fanout, const Widths& widths) {
  const Pad& pad = working_.footprints[fanout.footprint].pads[fanout.pad];
  const std::string net_name = pad.net_name;
  for (const RouteSegment& segment : fanout.neck) {
    result.copper.segments.push_back(segment);
    working_.tracks.push_back(Track{segment.start, segment.end, widths.w, fanout.layer_name, fanout.net_id, net_name});
  }
  result.copper.vias.push_back(fanout.via);
  working_.vias.push_back(
      Via{fanout.site, widths.via_diameter, widths.via_drill, config_.stackup.Names(), fanout.net_id, net_name});
  working_.RebuildDerivedData();
  geometry_.emplace(BuildRoutingGeometry(working_, config_));
  if (fanout.under_body) {
    ++result.under_body;
  } else {
    ++result.outward;
  }
  result.fanouts.push_back(std::move(fanout));
}

}  // namespace

namespace fine_pitch_detail {

std::vector<Point> SiteCandidates(Point c, Point e, int64_t via_diameter, int64_t reach, int64_t site_step,
                                  bool grid_mode, int64_t grid_step) {
  std::vector<Point> sites;
  const double length = std::hypot(static_cast<double>(e.x - c.x), static_cast<double>(e.y - c.y));
  if (length == 0.0 || site_step <= 0 || (grid_mode && grid_step <= 0)) return sites;
  const Unit u{static_cast<double>(e.x - c.x) / length, static_cast<double>(e.y - c.y) / length};
  // The list can be reach / step long: de-duplicated through a set.
  std::set<std::pair<int64_t, int64_t>> seen;
  const double increment = grid_mode ? static_cast<double>(site_step) / 2.0 : static_cast<double>(site_step);
  const double limit = static_cast<double>(reach);
  for (double d = static_cast<double>(via_diameter) * 0.5; d <= limit; d += increment) {
    Point p{e.x + Round(u.x * d), e.y + Round(u.y * d)};
    if (grid_mode) p = Point{SnapToStep(p.x, grid_step), SnapToStep(p.y, grid_step)};
    if (Dot(Minus(p, e), u) <= 0.0) continue;
    if (seen.emplace(p.x, p.y).second) sites.push_back(p);
  }
  return sites;
}

}  // namespace fine_pitch_detail

FinePitchFanoutResult FanoutFinePitchPackages(const Board& board, const RoutingConfig& config) {
  TICKWARDEN_SCOPE("FanoutFinePitchPackages");
  return Fanout(board, config).Run();
}

bool IsFinePitchPackage(const PackageShape& shape, int64_t pitch_threshold) {
  switch (shape.family) {
    case PackageFamily::SmallOutline:
    case PackageFamily::QuadFlat:
    case PackageFamily::QuadNoLead:
      return shape.pitch > 0 && shape.pitch <= pitch_threshold;
    default:
      return false;
  }
}

std::vector<PadFanout> PadFanoutsOf(const FinePitchFanoutResult& result) {
  std::vector<PadFanout> list;
  list.reserve(result.fanouts.size());
  for (const FinePitchPadFanout& fanout : result.fanouts) list.push_back(PadFanout{fanout.footprint, fanout.pad, fanout.site});
  return list;
}

}  // namespace router::routing
