#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include "core/pad_geometry.h"
#include "core/tickwarden.h"
#include "routing/fanout/via_in_pad.h"
#include "routing/model/routing_geometry.h"
#include "routing/shove/shove_internal.h"

namespace router::routing::shove {
namespace {

struct DoublePoint {
  double x = 0;
  double y = 0;
};

// The point of segment a-b nearest p: t = ((p - a)·(b - a)) / |b - a|²,
// clamped to [0, 1]; a segment without length gives a.
DoublePoint NearestOnSegment(Point p, Point a, Point b) {
  const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
  const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
  const double length2 = dx * dx + dy * dy;
  if (!(length2 > 0)) return {static_cast<double>(a.x), static_cast<double>(a.y)};
  double t = ((static_cast<double>(p.x) - static_cast<double>(a.x)) * dx +
              (static_cast<double>(p.y) - static_cast<double>(a.y)) * dy) /
             length2;
  t = std::clamp(t, 0.0, 1.0);
  return {static_cast<double>(a.x) + t * dx, static_cast<double>(a.y) + t * dy};
}

double DistanceTo(Point p, DoublePoint q) {
  return std::hypot(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y);
}

double SegmentDistance(Point p, Point a, Point b) { return DistanceTo(p, NearestOnSegment(p, a, b)); }

// Rounds half away from zero; empty when the value has no 64-bit integer
// (a via pushed past the coordinate range lands nowhere).
std::optional<int64_t> RoundToNanometre(double value) {
  const double rounded = std::round(value);
  if (!std::isfinite(rounded) || rounded < -9.2233720368547748e18 || rounded >= 9.2233720368547758e18) {
    return std::nullopt;
  }
  return static_cast<int64_t>(rounded);
}

// Tracks held by a junction: some other track of the same net and layer ends
// strictly inside them. An end on a track lies in its bounding box, so each
// track asks only the ends of its net and layer whose x falls in its box,
// from that group's ends sorted by x; a track's own ends are its ends and
// never count. The answer is the all-pairs comparison's, without its
// quadratic cost.
std::vector<bool> HeldByJunction(const Board& board) {
  const std::vector<Track>& tracks = board.tracks;
  std::map<std::pair<int32_t, std::string_view>, std::vector<PointKey>> ends;
  for (const Track& t : tracks) {
    std::vector<PointKey>& group = ends[{t.net, t.layer}];
    group.push_back(PointKey(t.start));
    group.push_back(PointKey(t.end));
  }
  for (auto& [key, group] : ends) std::sort(group.begin(), group.end());
  std::vector<bool> held(tracks.size(), false);
  for (size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    const std::vector<PointKey>& group = ends.find({t.net, t.layer})->second;
    const int64_t low_x = std::min(t.start.x, t.end.x);
    const int64_t high_x = std::max(t.start.x, t.end.x);
    const int64_t low_y = std::min(t.start.y, t.end.y);
    const int64_t high_y = std::max(t.start.y, t.end.y);
    auto it = std::lower_bound(group.begin(), group.end(), PointKey(Point{low_x, std::numeric_limits<int64_t>::min()}));
    for (; it != group.end() && it->x <= high_x; ++it) {
      if (it->y < low_y || it->y > high_y) continue;
      const Point end{it->x, it->y};
      if (end != t.start && end != t.end && PointOnSegment(end, t.start, t.end)) {
        held[i] = true;
        break;
      }
    }
  }
  return held;
}

}  // namespace

std::optional<RoutingLayer> FindLayer(const RoutingStackup& stackup, const std::string& name) {
  try {
    return stackup.Find(name);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

int64_t QuantumMargin(const RoutingConfig& config) {
  if (config.output_resolution <= 1) return 0;
  return static_cast<int64_t>(std::ceil(static_cast<double>(config.output_resolution) * 1.4142135623730951));
}

std::vector<Line> LinesOf(const Board& board, const RoutingConfig& config) {
  TICKWARDEN_SCOPE("LinesOf");
  const std::vector<Track>& tracks = board.tracks;

  std::set<PointKey> stops;
  std::vector<PointKey> smd_positions;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      const Point at = board.PadBoardPosition(footprint, pad);
      stops.insert(PointKey(at));
      if (pad.type == "smd") smd_positions.push_back(PointKey(at));
    }
  }
  std::sort(smd_positions.begin(), smd_positions.end());
  for (const Via& via : board.vias) stops.insert(PointKey(via.at));

  std::map<PointKey, uint64_t> ends_at;
  for (const Track& track : tracks) {
    ++ends_at[PointKey(track.start)];
    ++ends_at[PointKey(track.end)];
  }
  for (const auto& [point, count] : ends_at) {
    if (count > 2) stops.insert(point);
  }

  std::vector<bool> held = HeldByJunction(board);
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (held[i]) continue;
    const Track& track = tracks[i];
    const std::optional<RoutingLayer> layer = FindLayer(config.stackup, track.layer);
    if (!layer) continue;
    for (const Point end : {track.start, track.end}) {
      if (!std::binary_search(smd_positions.begin(), smd_positions.end(), PointKey(end))) continue;
      if (SmdEscapeAt(board, config, end, *layer, track.net, track.width / 2)) {
        held[i] = true;
        break;
      }
    }
  }

  using EndKey = std::tuple<PointKey, int32_t, std::string_view>;
  std::map<EndKey, std::vector<uint64_t>> end_table;
  for (size_t i = 0; i < tracks.size(); ++i) {
    end_table[EndKey(PointKey(tracks[i].start), tracks[i].net, tracks[i].layer)].push_back(i);
    end_table[EndKey(PointKey(tracks[i].end), tracks[i].net, tracks[i].layer)].push_back(i);
  }

  std::vector<bool> used(tracks.size(), false);
  std::vector<Line> lines;
  for (size_t seed = 0; seed < tracks.size(); ++seed) {
    if (held[seed] || used[seed]) continue;
    used[seed] = true;
    Line line;
    line.net = tracks[seed].net;
    line.layer = tracks[seed].layer;
    line.width = tracks[seed].width;
    line.tracks = {seed};
    // One walk from `p` away from the seed; returns where it stopped.
    auto walk = [&](Point p, bool forward) {
      for (;;) {
        if (stops.contains(PointKey(p))) return p;
        const auto entry = end_table.find(EndKey(PointKey(p), line.net, line.layer));
        if (entry == end_table.end() || entry->second.size() != 2) return p;
        uint64_t taken = 0;
        if (!used[entry->second[0]] && !held[entry->second[0]]) {
          taken = entry->second[0];
        } else if (!used[entry->second[1]] && !held[entry->second[1]]) {
          taken = entry->second[1];
        } else {
          return p;
        }
        used[taken] = true;
        if (forward) {
          line.tracks.push_back(taken);
        } else {
          line.tracks.insert(line.tracks.begin(), taken);
        }
        p = tracks[taken].start == p ? tracks[taken].end : tracks[taken].start;
      }
    };
    line.end = walk(tracks[seed].end, true);
    line.start = walk(tracks[seed].start, false);
    const bool one_width = std::all_of(line.tracks.begin(), line.tracks.end(),
                                       [&](uint64_t t) { return tracks[t].width == line.width; });
    if (one_width) lines.push_back(std::move(line));
  }
  return lines;
}

void RemoveLines(Board& board, const std::vector<Line>& lines) {
  std::vector<bool> removed(board.tracks.size(), false);
  for (const Line& line : lines) {
    for (const uint64_t t : line.tracks) {
      if (t < removed.size()) removed[t] = true;
    }
  }
  std::vector<Track> kept;
  kept.reserve(board.tracks.size());
  for (size_t i = 0; i < board.tracks.size(); ++i) {
    if (!removed[i]) kept.push_back(std::move(board.tracks[i]));
  }
  board.tracks = std::move(kept);
}

void Emit(Board& board, const std::vector<Point>& path, int32_t net, const std::string& layer, int64_t width) {
  for (size_t i = 1; i < path.size(); ++i) {
    Track track;
    track.start = path[i - 1];
    track.end = path[i];
    track.width = width;
    track.layer = layer;
    track.net = net;
    board.tracks.push_back(std::move(track));
  }
}

bool MayPushVia(const Board& board, const Via& via, int32_t net) {
  if (via.net == net || via.net <= 0) return false;
  return PadsUnderVia(board, via.at, via.diameter / 2).empty();
}

std::optional<Point> SmdEscapeAt(const Board& board, const RoutingConfig& config, Point point, RoutingLayer layer,
                                 int32_t net, int64_t half_width) {
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.net != net || pad.type != "smd" || board.PadBoardPosition(footprint, pad) != point ||
          !PadOnLayer(config.stackup, pad, footprint, layer)) {
        continue;
      }
      const std::array<Point, 4> corners = board.PadBoardCorners(footprint, pad);
      const std::optional<Point> escape =
          SmdPadEscapePoint(footprint, pad, point, corners, half_width, false, config.output_resolution);
      if (escape) return escape;
    }
  }
  return std::nullopt;
}

double DistanceToPath(Point point, const std::vector<Point>& path) {
  if (path.empty()) return 1e300;
  if (path.size() == 1) return DistanceTo(point, {static_cast<double>(path[0].x), static_cast<double>(path[0].y)});
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < path.size(); ++i) best = std::min(best, SegmentDistance(point, path[i - 1], path[i]));
  return best;
}

double LineGapToPath(const Board& board, const Line& line, const std::vector<Point>& path) {
  if (line.tracks.empty() || path.size() < 2) return 1e30;
  double best = std::numeric_limits<double>::infinity();
  for (const uint64_t t : line.tracks) {
    if (t >= board.tracks.size()) continue;
    const Track& track = board.tracks[t];
    for (size_t i = 1; i < path.size(); ++i) {
      const Point a = path[i - 1];
      const Point b = path[i];
      best = std::min({best, SegmentDistance(track.start, a, b), SegmentDistance(track.end, a, b),
                       SegmentDistance(a, track.start, track.end), SegmentDistance(b, track.start, track.end)});
    }
  }
  return std::isfinite(best) ? best : 1e30;
}

ViaMove MoveViaOffPath(Board& board, const RoutingConfig& config, uint64_t via, const std::vector<Point>& path,
                       int64_t reach, const std::vector<Track>& keep_clear, const std::vector<Track>& laid,
                       std::vector<Line>& lines) {
  ViaMove move;
  if (via >= board.vias.size() || path.size() < 2) {
    move.message = "a via in the way had nowhere legal to go";
    return move;
  }
  const Via& v = board.vias[via];
  const Point old = v.at;

  Board copy = board;
  copy.tracks = keep_clear;
  copy.vias.erase(copy.vias.begin() + static_cast<std::ptrdiff_t>(via));
  copy.RebuildDerivedData();
  const RoutingGeometry geometry = BuildRoutingGeometry(copy, config);

  // The foot: the nearest point of the path, the earliest segment winning
  // ties so that the choice does not depend on rounding between equals.
  DoublePoint foot;
  DoublePoint direction{1, 0};
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < path.size(); ++i) {
    const DoublePoint near = NearestOnSegment(old, path[i - 1], path[i]);
    const double distance = DistanceTo(old, near);
    if (distance < best) {
      best = distance;
      foot = near;
      const double dx = static_cast<double>(path[i].x) - static_cast<double>(path[i - 1].x);
      const double dy = static_cast<double>(path[i].y) - static_cast<double>(path[i - 1].y);
      const double length = std::hypot(dx, dy);
      direction = length > 0 ? DoublePoint{dx / length, dy / length} : DoublePoint{1, 0};
    }
  }
  std::vector<DoublePoint> directions;
  const double off = DistanceTo(old, foot);
  if (off >= 1) {
    directions.push_back({(static_cast<double>(old.x) - foot.x) / off, (static_cast<double>(old.y) - foot.y) / off});
  } else {
    directions.push_back({-direction.y, direction.x});
    directions.push_back({direction.y, -direction.x});
  }

  const double diameter = static_cast<double>(v.diameter);
  const int64_t clearance = config.clearance + QuantumMargin(config);
  std::optional<Point> landing;
  for (const double m : {0.0, 0.25, 0.5, 1.0, 1.5}) {
    const double distance = diameter * m + diameter * 0.5 + static_cast<double>(reach) + 2;
    for (const DoublePoint d : directions) {
      const std::optional<int64_t> x = RoundToNanometre(foot.x + d.x * distance);
      const std::optional<int64_t> y = RoundToNanometre(foot.y + d.y * distance);
      if (!x || !y) continue;
      if (ViaLandingIsLegal(geometry, config.stackup, Point{*x, *y}, v.net, v.diameter, clearance)) {
        landing = Point{*x, *y};
        break;
      }
    }
    if (landing) break;
  }
  if (!landing) {
    move.message = "a via in the way had nowhere legal to go";
    return move;
  }

  uint64_t track_ends = 0;
  for (const Track& track : board.tracks) {
    if (track.net != v.net || (track.start != old && track.end != old)) continue;
    ++track_ends;
    for (const Track& l : laid) {
      if (l.start == track.start && l.end == track.end && l.width == track.width && l.layer == track.layer &&
          l.net == track.net) {
        move.message = "a via in the way ends copper this shove has already laid";
        return move;
      }
    }
  }
  uint64_t line_ends = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.net != v.net || (line.start != old && line.end != old)) continue;
    move.lines.push_back(i);
    line_ends += (line.start == old ? 1 : 0) + (line.end == old ? 1 : 0);
  }
  if (track_ends != line_ends) {
    move.lines.clear();
    move.message =
        "a via in the way is held by copper the shove may not re-lay (a pad's neck, a junction, a line of two "
        "widths)";
    return move;
  }
  board.vias[via].at = *landing;
  for (const uint64_t i : move.lines) {
    if (lines[i].start == old) lines[i].start = *landing;
    if (lines[i].end == old) lines[i].end = *landing;
  }
  return move;
}

}  // namespace router::routing::shove
