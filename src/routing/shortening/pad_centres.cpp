// The pad-centre pass: a track that crosses a pad of its net is split at the
// pad centre, a track end that stops on a pad is led on to its centre,
// dangling necks out of pads are mended or dropped, and loose ends are
// snapped onto the same-net track they lie on. `RepairPadEntries` runs the
// same repair on its own.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "core/derived_data.h"
#include "core/pad_geometry.h"
#include "routing/freespace/free_space_path.h"
#include "routing/graph/route_optimisation.h"
#include "routing/pours/zone_fill_estimate.h"
#include "routing/shortening/route_cleanup_internal.h"

namespace router::routing {
namespace {

using cleanup_detail::BoardWithRoutedCopper;
using cleanup_detail::FirstIntroducedFinding;
using cleanup_detail::IntroducesFindings;
using cleanup_detail::NetJoinCheck;

uint64_t Allowance(int64_t limit) { return limit < 0 ? 0 : static_cast<uint64_t>(limit); }

uint64_t SaturatingSum(uint64_t total, uint64_t amount) {
  return amount > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                 : total + amount;
}

uint64_t LowerLength(const RoutePreview& route) { return MeasureRouteQuality(route).length_lower_nm; }

// A coordinate difference never fits 64 bits in general; as a double it
// only loses precision.
double Difference(int64_t to, int64_t from) {
  return static_cast<double>(static_cast<__int128>(to) - static_cast<__int128>(from));
}

// base + llround(offset), or nothing when the rounding or the sum leaves 64
// bits (an out-of-range llround is undefined).
std::optional<int64_t> Shifted(int64_t base, double offset) {
  if (!std::isfinite(offset) || offset >= 0x1p63 || offset < -0x1p63) return std::nullopt;
  const __int128 sum = static_cast<__int128>(base) + std::llround(offset);
  if (sum > std::numeric_limits<int64_t>::max() || sum < std::numeric_limits<int64_t>::min()) return std::nullopt;
  return static_cast<int64_t>(sum);
}

std::optional<Point> ShiftedPoint(Point base, double dx, double dy) {
  const std::optional<int64_t> x = Shifted(base.x, dx);
  const std::optional<int64_t> y = Shifted(base.y, dy);
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

bool PadOnLayer(const RoutingConfig& config, const Pad& pad, RoutingLayer layer) {
  const std::string_view name = LayerName(config.stackup, layer);
  return std::any_of(pad.layers.begin(), pad.layers.end(),
                     [&](const std::string& l) { return l == name || l == "*.Cu"; });
}

bool HasEnd(const RouteSegment& s, Point p) { return s.start == p || s.end == p; }

bool ViaAt(const RoutePreview& route, int32_t net, Point p) {
  return std::any_of(route.vias.begin(), route.vias.end(),
                     [&](const RouteVia& v) { return v.net == net && v.position == p; });
}

bool AnyPadOfNetHolds(const Board& board, int32_t net, Point p) {
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net == net && board.PadCopperJoins(footprint, pad, p)) return true;
    }
  }
  return false;
}

bool ArcEndsAt(const RoutePreview& route, int32_t net, RoutingLayer layer, Point p) {
  return std::any_of(route.arcs.begin(), route.arcs.end(), [&](const RouteArc& a) {
    return a.net == net && a.layer == layer && (a.start == p || a.end == p);
  });
}

struct PadRef {
  const Footprint* footprint = nullptr;
  const Pad* pad = nullptr;
};

void RemoveSegments(RoutePreview& route, uint64_t first, uint64_t second) {
  const uint64_t high = std::max(first, second);
  const uint64_t low = std::min(first, second);
  route.segments.erase(route.segments.begin() + static_cast<std::ptrdiff_t>(high));
  route.segments.erase(route.segments.begin() + static_cast<std::ptrdiff_t>(low));
}

// The state of one run of the repair over a working route.
class PadEntryRepair {
 public:
  PadEntryRepair(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                 const PadEntryRepairLimits& limits, RoutePreview& route, std::set<int32_t>& changed)
      : board_(board),
        scope_(scope),
        config_(config),
        limits_(limits),
        route_(route),
        changed_(changed),
        copper_(BuildRoutingGeometry(BoardWithRoutedCopper(board, config, route), config)),
        plain_(BuildRoutingGeometry(board, config)),
        joins_(board, config) {}

  void Run() {
    if (!copper_.Valid() || !plain_.Valid()) return;
    SplitAtCentres();
    ExtendToCentres();
    RepairNecks();
    SnapEnds();
  }

 private:
  bool Supported(Point a, Point b) const { return IsSupportedRouteSegment(a, b, config_.angle_policy); }
  bool Legal(Point a, Point b, RoutingLayer layer, int32_t net, int64_t width) const {
    return IsRoutingSegmentLegal(copper_, a, b, layer, net, width / 2 + config_.clearance, config_.angle_policy);
  }
  bool NewSegmentPasses(Point a, Point b, RoutingLayer layer, int32_t net, int64_t width) const {
    return Supported(a, b) && Legal(a, b, layer, net, width);
  }

  const RouteValidationReport& Baseline(int32_t net) {
    auto found = reports_.find(net);
    if (found == reports_.end()) {
      found = reports_.emplace(net, ValidateRoutePreview(board_, scope_, config_, route_, ValidationFocus{{net}},
                                                         plain_, true)).first;
    }
    return found->second;
  }

  // Judges a candidate for one net and, when it passes, makes it the
  // working route.
  bool Accept(int32_t net, RoutePreview candidate, int64_t limit) {
    const RouteValidationReport& baseline = Baseline(net);
    RouteValidationReport report =
        ValidateRoutePreview(board_, scope_, config_, candidate, ValidationFocus{{net}}, plain_, true);
    if (IntroducesFindings(baseline, report)) return false;
    if (!joins_.Kept(net, route_, candidate)) return false;
    if (LowerLength(candidate) > SaturatingSum(LowerLength(route_), Allowance(limit))) return false;
    route_ = std::move(candidate);
    reports_[net] = std::move(report);
    joins_.BaselineChanged();
    changed_.insert(net);
    return true;
  }

  // The last pad of the net on the layer (board order) that `take` admits.
  template <typename Take>
  std::optional<PadRef> LastPad(int32_t net, RoutingLayer layer, Take take) const {
    std::optional<PadRef> last;
    for (const Footprint& footprint : board_.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.net != net || !PadOnLayer(config_, pad, layer)) continue;
        if (take(footprint, pad)) last = PadRef{&footprint, &pad};
      }
    }
    return last;
  }

  // Phase 1: a track running across a pad centre of its net is split there.
  void SplitAtCentres() {
    for (uint64_t i = 0; i < route_.segments.size();) {
      const RouteSegment s = route_.segments[i];
      std::optional<Point> centre;
      LastPad(s.net, s.layer, [&](const Footprint& footprint, const Pad& pad) {
        const Point p = board_.PadBoardPosition(footprint, pad);
        if (p == s.start || p == s.end || !CopperEndInsideTrack(p, s.start, s.end, s.width)) return false;
        if (CopperEndInsideTrack(s.start, p, p, s.width) || CopperEndInsideTrack(s.end, p, p, s.width)) return false;
        centre = p;
        return true;
      });
      if (centre && Supported(s.start, *centre) && Legal(s.start, *centre, s.layer, s.net, s.width) &&
          Supported(*centre, s.end) && Legal(*centre, s.end, s.layer, s.net, s.width)) {
        RoutePreview candidate = route_;
        candidate.segments[i].end = *centre;
        candidate.segments.insert(candidate.segments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                  RouteSegment{*centre, s.end, s.layer, s.width, s.net});
        if (Accept(s.net, std::move(candidate), limits_.repair_growth)) {
          i += 2;
          continue;
        }
      }
      ++i;
    }
  }

  // Phase 2: a lone track end on a pad's copper is led on to the centre.
  void ExtendToCentres() {
    for (uint64_t i = 0; i < route_.segments.size(); ++i) {
      for (const bool at_end : {false, true}) {
        const RouteSegment s = route_.segments[i];
        const Point x = at_end ? s.end : s.start;
        uint64_t items = 0;
        for (const RouteSegment& t : route_.segments) items += t.net == s.net && t.layer == s.layer && HasEnd(t, x);
        for (const RouteArc& a : route_.arcs) {
          items += a.net == s.net && a.layer == s.layer && (a.start == x || a.end == x);
        }
        if (items != 1 || ViaAt(route_, s.net, x)) continue;
        std::optional<Point> centre;
        LastPad(s.net, s.layer, [&](const Footprint& footprint, const Pad& pad) {
          if (!board_.PadCopperJoins(footprint, pad, x)) return false;
          centre = board_.PadBoardPosition(footprint, pad);
          return true;
        });
        if (!centre || HasEnd(s, *centre) || !NewSegmentPasses(x, *centre, s.layer, s.net, s.width)) continue;
        RoutePreview candidate = route_;
        candidate.segments.push_back(RouteSegment{x, *centre, s.layer, s.width, s.net});
        Accept(s.net, std::move(candidate), limits_.repair_growth);
      }
    }
  }

  // Phase 4: a dangling end on a same-net track is snapped onto it.
  void SnapEnds() {
    for (uint64_t i = 0; i < route_.segments.size(); ++i) {
      for (const bool at_end : {false, true}) {
        const RouteSegment s = route_.segments[i];
        const Point x = at_end ? s.end : s.start;
        const Point y = at_end ? s.start : s.end;
        uint64_t count = 0;
        bool on_other = false;
        for (const RouteSegment& t : route_.segments) {
          if (t.net != s.net || t.layer != s.layer) continue;
          if (HasEnd(t, x)) {
            ++count;
          } else if (PointOnSegment(x, t.start, t.end)) {
            on_other = true;
          }
        }
        for (const RouteArc& a : route_.arcs) count += a.net == s.net && a.layer == s.layer && (a.start == x || a.end == x);
        if (ViaAt(route_, s.net, x) || on_other || AnyPadOfNetHolds(board_, s.net, x) || count != 1) continue;

        std::optional<Point> target;
        std::optional<uint64_t> split;
        bool projected = false;
        for (uint64_t j = 0; j < route_.segments.size() && !projected; ++j) {
          const RouteSegment& t = route_.segments[j];
          if (j == i || t.net != s.net || t.layer != s.layer || HasEnd(t, y)) continue;
          if (!CopperEndInsideTrack(x, t.start, t.end, t.width)) continue;
          const double dx = Difference(t.end.x, t.start.x);
          const double dy = Difference(t.end.y, t.start.y);
          const double norm = dx * dx + dy * dy;
          double u = norm == 0 ? 0.0 : (Difference(x.x, t.start.x) * dx + Difference(x.y, t.start.y) * dy) / norm;
          u = std::clamp(u, 0.0, 1.0);
          // A projection beyond 64 bits is no candidate; the end is then left.
          target = ShiftedPoint(t.start, dx * u, dy * u);
          projected = true;
          split = j;
        }
        if (!projected) {
          double best = 0;
          for (uint64_t j = 0; j < route_.segments.size(); ++j) {
            const RouteSegment& t = route_.segments[j];
            if (j == i || t.net != s.net || t.layer != s.layer) continue;
            const double reach = (static_cast<double>(s.width) + static_cast<double>(t.width)) / 2.0;
            for (const Point p : {t.start, t.end}) {
              if (p == x || p == y) continue;
              const double ex = Difference(p.x, x.x);
              const double ey = Difference(p.y, x.y);
              const double d2 = ex * ex + ey * ey;
              if (d2 < reach * reach && (!target || d2 < best)) {
                target = p;
                best = d2;
              }
            }
          }
        }
        if (!target || *target == x || *target == y || !NewSegmentPasses(y, *target, s.layer, s.net, s.width)) continue;
        RoutePreview candidate = route_;
        (at_end ? candidate.segments[i].end : candidate.segments[i].start) = *target;
        if (split && !HasEnd(route_.segments[*split], *target)) {
          const RouteSegment t = route_.segments[*split];
          candidate.segments[*split].end = *target;
          candidate.segments.push_back(RouteSegment{*target, t.end, t.layer, t.width, t.net});
        }
        Accept(s.net, std::move(candidate), limits_.repair_growth);
      }
    }
  }

  // Phase 3: a segment leaving a pad of its net whose other end joins
  // nothing gets the shortest repair that passes the judgement.
  void RepairNecks() {
    for (uint64_t i = 0; i < route_.segments.size(); ++i) {
      for (const bool from_end : {false, true}) {
        const RouteSegment s = route_.segments[i];
        const Point e = from_end ? s.end : s.start;
        const Point o = from_end ? s.start : s.end;
        const std::optional<PadRef> pad = LastPad(s.net, s.layer, [&](const Footprint& footprint, const Pad& p) {
          return board_.PadCopperJoins(footprint, p, e);
        });
        if (!pad || !FreeEnd(i, s, o)) continue;
        std::vector<RoutePreview> candidates = NeckCandidates(i, s, e, o, *pad, from_end);
        if (candidates.empty()) continue;
        Baseline(s.net);
        std::stable_sort(candidates.begin(), candidates.end(), [](const RoutePreview& a, const RoutePreview& b) {
          return LowerLength(a) < LowerLength(b);
        });
        bool accepted = false;
        for (RoutePreview& candidate : candidates) {
          if (Accept(s.net, std::move(candidate), limits_.neck_repair_growth)) {
            accepted = true;
            break;
          }
        }
        if (accepted) break;
      }
    }
  }

  bool FreeEnd(uint64_t i, const RouteSegment& s, Point o) const {
    if (AnyPadOfNetHolds(board_, s.net, o)) return false;
    for (uint64_t j = 0; j < route_.segments.size(); ++j) {
      const RouteSegment& t = route_.segments[j];
      if (j == i || t.net != s.net || t.layer != s.layer) continue;
      if (HasEnd(t, o) || PointOnSegment(o, t.start, t.end)) return false;
    }
    return !ArcEndsAt(route_, s.net, s.layer, o) && !ViaAt(route_, s.net, o);
  }

  std::vector<RoutePreview> NeckCandidates(uint64_t i, const RouteSegment& s, Point e, Point o, const PadRef& pad,
                                           bool from_end) const {
    std::vector<RoutePreview> out;
    const auto rerouted = [&](uint64_t j, const RoutePreview& path) {
      RoutePreview candidate = route_;
      RemoveSegments(candidate, i, j);
      candidate.segments.insert(candidate.segments.end(), path.segments.begin(), path.segments.end());
      out.push_back(std::move(candidate));
    };
    const auto others = [&](const auto& each) {
      for (uint64_t j = 0; j < route_.segments.size(); ++j) {
        const RouteSegment& t = route_.segments[j];
        if (j != i && t.net == s.net && t.layer == s.layer) each(j, t);
      }
    };
    // Another track stopping alone on the pad: led to the free end, or
    // round the pad into the neck.
    others([&](uint64_t j, const RouteSegment& t) {
      for (const bool f_is_end : {false, true}) {
        const Point f = f_is_end ? t.end : t.start;
        const Point g = f_is_end ? t.start : t.end;
        const auto ends_here = std::count_if(route_.segments.begin(), route_.segments.end(),
                                             [&](const RouteSegment& r) { return HasEnd(r, f); });
        if (ends_here != 1 || !board_.PadCopperJoins(*pad.footprint, *pad.pad, f) || g == o) continue;
        if (NewSegmentPasses(g, o, s.layer, s.net, t.width)) {
          RoutePreview candidate = route_;
          (f_is_end ? candidate.segments[j].end : candidate.segments[j].start) = o;
          out.push_back(std::move(candidate));
        }
        for (const RoutePreview& path :
             cleanup_detail::RouteRoundPad(board_, config_, route_, *pad.footprint, *pad.pad, {g}, e, o, t.width,
                                           s.width)) {
          rerouted(j, path);
        }
      }
    });
    // A track crossing the neck's pad end: rerouted round the pad.
    others([&](uint64_t j, const RouteSegment& t) {
      if (!CopperEndInsideTrack(e, t.start, t.end, t.width)) return;
      if (board_.PadCopperJoins(*pad.footprint, *pad.pad, t.start) ||
          board_.PadCopperJoins(*pad.footprint, *pad.pad, t.end)) {
        return;
      }
      for (const RoutePreview& path : cleanup_detail::RouteRoundPad(board_, config_, route_, *pad.footprint,
                                                                    *pad.pad, {t.start, t.end}, e, o, t.width,
                                                                    s.width)) {
        rerouted(j, path);
      }
    });
    // A track passing near the free end: bent through it.
    if (limits_.neck_bend_reach > 0) {
      const int64_t reach = limits_.neck_bend_reach > std::numeric_limits<int64_t>::max() / 2
                                ? std::numeric_limits<int64_t>::max()
                                : 2 * limits_.neck_bend_reach;
      others([&](uint64_t j, const RouteSegment& t) {
        if (HasEnd(t, o) || !CopperEndInsideTrack(o, t.start, t.end, reach)) return;
        if (!Supported(t.start, o) || !Supported(o, t.end) || !Legal(t.start, o, t.layer, t.net, t.width) ||
            !Legal(o, t.end, t.layer, t.net, t.width)) {
          return;
        }
        RoutePreview candidate = route_;
        candidate.segments[j].end = o;
        candidate.segments.push_back(RouteSegment{o, t.end, t.layer, t.width, t.net});
        out.push_back(std::move(candidate));
      });
    }
    // Dropping the neck, when the pad end is joined to another track.
    bool dropped = false;
    others([&](uint64_t, const RouteSegment& t) {
      if (dropped || !HasEnd(t, e)) return;
      dropped = true;
      RoutePreview candidate = route_;
      candidate.segments.erase(candidate.segments.begin() + static_cast<std::ptrdiff_t>(i));
      out.push_back(std::move(candidate));
    });
    // Trimming the neck back to where it leaves the pad.
    const double dx = Difference(o.x, e.x);
    const double dy = Difference(o.y, e.y);
    double lo = 0.0;
    double hi = 1.0;
    for (int step = 0; step < 24; ++step) {
      const double mid = (lo + hi) * 0.5;
      const std::optional<Point> m = ShiftedPoint(e, mid * dx, mid * dy);
      if (m && board_.PadCopperJoins(*pad.footprint, *pad.pad, *m)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    if (const std::optional<Point> q = ShiftedPoint(e, dx * lo, dy * lo); q && *q != e) {
      RoutePreview candidate = route_;
      (from_end ? candidate.segments[i].start : candidate.segments[i].end) = *q;
      out.push_back(std::move(candidate));
    }
    return out;
  }

  const Board& board_;
  const RoutingScope& scope_;
  const RoutingConfig& config_;
  const PadEntryRepairLimits& limits_;
  RoutePreview& route_;
  std::set<int32_t>& changed_;
  RoutingGeometry copper_;
  RoutingGeometry plain_;
  std::map<int32_t, RouteValidationReport> reports_;
  NetJoinCheck joins_;
};

// Whether an end of a segment joins nothing of its net.
bool FreeDeadEnd(const Board& board, const RoutePreview& route, uint64_t i, Point z) {
  const RouteSegment& s = route.segments[i];
  for (uint64_t j = 0; j < route.segments.size(); ++j) {
    const RouteSegment& t = route.segments[j];
    if (j == i || t.net != s.net || t.layer != s.layer) continue;
    if (HasEnd(t, z) || PointOnSegment(z, t.start, t.end)) return false;
  }
  return !ArcEndsAt(route, s.net, s.layer, z) && !ViaAt(route, s.net, z) && !AnyPadOfNetHolds(board, s.net, z);
}

uint64_t MissingPouredConnections(const Board& board, const RoutingConfig& config, const RoutePreview& route) {
  return EstimatePouredConnectivity(BoardWithRoutedCopper(board, config, route), config, config.poured_nets,
                                    ZoneFillParameters{50000})
      .missing;
}

}  // namespace
namespace cleanup_detail {

std::vector<RoutePreview> RouteRoundPad(const Board& board, const RoutingConfig& config, const RoutePreview& route,
                                        const Footprint& footprint, const Pad& pad, const std::vector<Point>& targets,
                                        Point a, Point b, int64_t path_width, int64_t first_width) {
  const int32_t net = pad.net;
  int32_t largest = 0;
  for (const Net& known : board.nets) largest = std::max(largest, known.code);
  // The pad turns into an obstacle under a net no copper has; a board that
  // already names the largest code leaves no such net.
  if (largest == std::numeric_limits<int32_t>::max()) return {};
  const int32_t fresh = largest + 1;
  Board copy = board;
  for (Footprint& other : copy.footprints) {
    if (other.reference != footprint.reference || other.position != footprint.position) continue;
    for (Pad& p : other.pads) {
      if (p.number == pad.number && p.net == net) p.net = fresh;
    }
  }
  RoutePreview copper;
  for (const RouteSegment& s : route.segments) {
    if (s.net != net) copper.segments.push_back(s);
  }
  copper.arcs = route.arcs;
  copper.vias = route.vias;
  const RoutingGeometry geometry = BuildRoutingGeometry(BoardWithRoutedCopper(copy, config, copper), config);
  if (!geometry.Valid()) return {};
  RoutingLayer layer = 0;
  for (const RouteSegment& s : route.segments) {
    if (s.net == net && HasEnd(s, b)) {
      layer = s.layer;
      break;
    }
  }
  if (a == b) return {};
  const double bx = Difference(b.x, a.x);
  const double by = Difference(b.y, a.y);
  const double length = std::sqrt(bx * bx + by * by);
  const std::pair<double, double> directions[] = {{bx / length, by / length}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  const int64_t half_width = path_width / 2 + config.clearance;
  std::vector<RoutePreview> paths;
  for (const auto& [ux, uy] : directions) {
    std::optional<Point> exit;
    for (int k = 1; k <= 60 && !exit; ++k) {
      const double r = k * 50000.0;
      const std::optional<Point> q = ShiftedPoint(a, ux * r, r * uy);
      if (!q || q->x == std::numeric_limits<int64_t>::max()) continue;
      if (IsRoutingSegmentLegal(geometry, *q, Point{q->x + 1, q->y}, layer, net, half_width, AnglePolicy::any_angle)) {
        exit = q;
      }
    }
    if (!exit) continue;
    RoutePreview path;
    path.segments.push_back(RouteSegment{a, *exit, layer, first_width, net});
    bool reached = true;
    for (const Point target : targets) {
      FreeSpacePathOptions options;
      options.window_percents = {60, 200, 600};
      options.max_obstacles = 900;
      options.max_expansions = config.search_expansions;
      const FreeSpacePathResult found =
          FindFreeSpacePath(geometry, target, *exit, layer, net, half_width, config.angle_policy, options);
      if (found.points.size() < 2 || found.cancelled || found.points.front() != target ||
          found.points.back() != *exit) {
        reached = false;
        break;
      }
      for (uint64_t p = 0; p + 1 < found.points.size(); ++p) {
        path.segments.push_back(RouteSegment{found.points[p], found.points[p + 1], layer, path_width, net});
      }
    }
    if (reached) paths.push_back(std::move(path));
  }
  return paths;
}

void EnterCrossedPadsAtTheirCentres(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                    const PadEntryRepairLimits& limits, RoutePreview& route,
                                    std::set<int32_t>& changed_nets) {
  PadEntryRepair(board, scope, config, limits, route, changed_nets).Run();
}

}  // namespace cleanup_detail

std::optional<RoutePreview> RepairPadEntries(const Board& board, const RoutingScope& scope,
                                             const RoutingConfig& config, const RoutePreview& route,
                                             const PadEntryRepairLimits& limits) {
  RoutePreview working = route;
  std::set<int32_t> changed;
  cleanup_detail::EnterCrossedPadsAtTheirCentres(board, scope, config, limits, working, changed);
  if (changed.empty()) return std::nullopt;

  for (uint64_t i = 0; i < working.segments.size();) {
    const RouteSegment s = working.segments[i];
    if (!changed.contains(s.net) ||
        (!FreeDeadEnd(board, working, i, s.start) && !FreeDeadEnd(board, working, i, s.end))) {
      ++i;
      continue;
    }
    RoutePreview candidate = working;
    candidate.segments.erase(candidate.segments.begin() + static_cast<std::ptrdiff_t>(i));
    const ValidationFocus focus{{s.net}};
    if (NetsThatLostAJoin(BoardWithRoutedCopper(board, config, working),
                          BoardWithRoutedCopper(board, config, candidate))
            .empty() &&
        !FirstIntroducedFinding(ValidateRoutePreview(board, scope, config, working, focus),
                                ValidateRoutePreview(board, scope, config, candidate, focus))) {
      working = std::move(candidate);
      i = 0;
    } else {
      ++i;
    }
  }

  if (working == route) return std::nullopt;
  if (FirstIntroducedFinding(ValidateRoutePreview(board, scope, config, route),
                             ValidateRoutePreview(board, scope, config, working))) {
    return std::nullopt;
  }
  if (!NetsThatLostAJoin(BoardWithRoutedCopper(board, config, route), BoardWithRoutedCopper(board, config, working))
           .empty()) {
    return std::nullopt;
  }
  if (!config.poured_nets.empty() && config.pour_islands_mode != PourIslandsMode::off &&
      MissingPouredConnections(board, config, working) > MissingPouredConnections(board, config, route)) {
    return std::nullopt;
  }
  return working;
}

}  // namespace router::routing
