// Rip-out and reroute: runs of track near each pad are ripped and laid again
// along free-space paths; a change stays only when the board's evaluation
// improves, so the board at every moment holds either the copper before an
// attempt or that of the last kept one.

#include "routing/fanout/rip_out_and_reroute.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "routing/fanout/rip_out_and_reroute_internal.h"
#include "routing/freespace/free_space_path.h"
#include "routing/model/board_evaluation.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator_internal.h"

namespace router::routing {

namespace roar_detail {

std::vector<Run> RunsOf(const Board& board, const std::set<PointKey>& stops) {
  using EndKey = std::tuple<PointKey, int32_t, std::string_view>;
  std::map<EndKey, std::vector<uint64_t>> ends;
  for (uint64_t i = 0; i < board.tracks.size(); ++i) {
    const Track& track = board.tracks[i];
    ends[EndKey{PointKey{track.start.x, track.start.y}, track.net, track.layer}].push_back(i);
    ends[EndKey{PointKey{track.end.x, track.end.y}, track.net, track.layer}].push_back(i);
  }
  std::vector<bool> visited(board.tracks.size(), false);
  // Follows the chain from `point` while exactly two tracks of the run's net
  // and layer end there and one of them is still free; returns the last point.
  const auto grow = [&](Point point, const Track& seed, const auto& take) {
    while (stops.count(PointKey{point.x, point.y}) == 0) {
      const auto found = ends.find(EndKey{PointKey{point.x, point.y}, seed.net, seed.layer});
      if (found == ends.end() || found->second.size() != 2) break;
      const std::vector<uint64_t>& pair = found->second;
      uint64_t next = pair[0];
      if (visited[next]) next = pair[1];
      if (visited[next]) break;
      visited[next] = true;
      take(next);
      const Track& track = board.tracks[next];
      point = track.start == point ? track.end : track.start;
    }
    return point;
  };
  std::vector<Run> runs;
  for (uint64_t i = 0; i < board.tracks.size(); ++i) {
    if (visited[i]) continue;
    const Track& seed = board.tracks[i];
    visited[i] = true;
    std::deque<uint64_t> chain{i};
    Run run;
    run.net = seed.net;
    run.layer = seed.layer;
    run.width = seed.width;
    run.end = grow(seed.end, seed, [&](uint64_t t) { chain.push_back(t); });
    run.start = grow(seed.start, seed, [&](uint64_t t) { chain.push_front(t); });
    run.tracks.assign(chain.begin(), chain.end());
    runs.push_back(std::move(run));
  }
  return runs;
}

std::set<PointKey> StopPoints(const Board& board) {
  std::set<PointKey> stops;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      const Point at = board.PadBoardPosition(footprint, pad);
      stops.insert(PointKey{at.x, at.y});
    }
  }
  for (const Via& via : board.vias) stops.insert(PointKey{via.at.x, via.at.y});
  std::map<PointKey, uint64_t> ends;
  for (const Track& track : board.tracks) {
    ++ends[PointKey{track.start.x, track.start.y}];
    ++ends[PointKey{track.end.x, track.end.y}];
  }
  for (const auto& [point, count] : ends) {
    if (count > 2) stops.insert(point);
  }
  return stops;
}

}  // namespace roar_detail

namespace {

using validator_detail::FindLayer;

using roar_detail::PointKey;
using roar_detail::Run;

double Length(Point a, Point b) {
  return std::hypot(static_cast<double>(b.x) - static_cast<double>(a.x),
                    static_cast<double>(b.y) - static_cast<double>(a.y));
}

// Distance from `p` to the nearest point of the segment a–b; a segment of
// zero length is measured from its start.
double DistanceToSegment(Point p, Point a, Point b) {
  const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
  const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
  const double px = static_cast<double>(p.x) - static_cast<double>(a.x);
  const double py = static_cast<double>(p.y) - static_cast<double>(a.y);
  const double squared = dx * dx + dy * dy;
  if (squared == 0.0) return std::hypot(px, py);
  const double t = std::clamp((px * dx + py * dy) / squared, 0.0, 1.0);
  return std::hypot(px - t * dx, py - t * dy);
}

bool PointLess(Point a, Point b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

class Roar {
 public:
  Roar(Board& board, const RoutingConfig& config, const RoarOptions& options)
      : board_(board), config_(config), options_(options) {}

  RoarResult Execute() {
    if (board_.tracks.empty()) {
      result_.issues.push_back("ROAR_NO_COPPER");
      return std::move(result_);
    }
    double total = 0.0;
    for (const Track& track : board_.tracks) total += Length(track.start, track.end);
    result_.length_before_nm = result_.length_after_nm = static_cast<uint64_t>(total);
    if (config_.angle_policy != AnglePolicy::any_angle) {
      result_.issues.push_back("ROAR_NEEDS_ANY_ANGLE");
      return std::move(result_);
    }
    board_.RebuildDerivedData();
    current_ = EvaluateCopper(board_);
    current_.valid = true;
    radius_ = options_.radius_nm != 0
                  ? static_cast<double>(options_.radius_nm)
                  : 4.0 * (static_cast<double>(config_.trace_width) + static_cast<double>(config_.clearance));
    reach_ = config_.trace_width / 2 + config_.clearance;
    for (const Footprint& footprint : board_.footprints) {
      for (const Pad& pad : footprint.pads) pads_.push_back(board_.PadBoardPosition(footprint, pad));
    }
    std::stable_sort(pads_.begin(), pads_.end(), PointLess);
    if (options_.max_sweeps > 0) Sweeps();
    board_.RebuildDerivedData();
    return std::move(result_);
  }

 private:
  void Sweeps() {
    uint64_t sweep = 0;
    while (!CancelRequested(options_.control)) {
      ++sweep;
      ++result_.sweeps;
      if (pads_.empty()) return;
      const std::string text = "length optimisation, sweep " + std::to_string(sweep);
      const uint64_t kept_before = result_.kept;
      for (uint64_t k = 0; k < pads_.size(); ++k) {
        if (CancelRequested(options_.control)) break;
        PublishProgress(options_.control, RoutingStage::CleaningUp, k, pads_.size(), text);
        ++result_.pads_visited;
        Visit(pads_[k]);
      }
      if (result_.kept == kept_before || sweep >= options_.max_sweeps) return;
    }
  }

  bool Near(const Run& run, Point pad) const {
    if (run.start == pad || run.end == pad) return true;
    return std::any_of(run.tracks.begin(), run.tracks.end(), [&](uint64_t t) {
      const Track& track = board_.tracks[t];
      return DistanceToSegment(pad, track.start, track.end) <= radius_;
    });
  }

  void Visit(Point pad) {
    std::vector<Run> candidates;
    for (Run& run : roar_detail::RunsOf(board_, roar_detail::StopPoints(board_))) {
      if (Near(run, pad)) candidates.push_back(std::move(run));
    }
    if (candidates.empty() || candidates.size() > options_.max_runs) return;
    ++result_.attempted;
    std::stable_partition(candidates.begin(), candidates.end(),
                          [&](const Run& run) { return run.start == pad || run.end == pad; });

    std::vector<Track> saved = board_.tracks;
    std::vector<bool> ripped(board_.tracks.size(), false);
    for (const Run& run : candidates) {
      for (uint64_t t : run.tracks) ripped[t] = true;
    }
    std::vector<Track> kept;
    for (uint64_t t = 0; t < board_.tracks.size(); ++t) {
      if (!ripped[t]) kept.push_back(std::move(board_.tracks[t]));
    }
    board_.tracks = std::move(kept);

    if (!LayAll(candidates) || !Improves()) {
      board_.tracks = std::move(saved);
      board_.RebuildDerivedData();
    }
  }

  // Lays the runs one after the other, each seeing those laid before it.
  bool LayAll(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
      board_.RebuildDerivedData();
      const RoutingGeometry geometry = BuildRoutingGeometry(board_, config_);
      const std::optional<RoutingLayer> layer = FindLayer(config_.stackup, run.layer);
      if (!layer) return false;
      FreeSpacePathOptions options;
      options.window_percents = {60, 200, 600};
      options.max_obstacles = 900;
      const FreeSpacePathResult path =
          FindFreeSpacePath(geometry, run.start, run.end, *layer, run.net, reach_, config_.angle_policy, options);
      if (path.points.size() < 2) {
        ++result_.reroutes_failed;
        return false;
      }
      for (size_t p = 0; p + 1 < path.points.size(); ++p) {
        board_.tracks.push_back(
            Track{path.points[p], path.points[p + 1], run.width, run.layer, run.net, NetName(run.net)});
      }
    }
    return true;
  }

  std::string NetName(int32_t net) const {
    for (const Net& candidate : board_.nets) {
      if (candidate.code == net) return candidate.name;
    }
    return std::string();
  }

  // Judges the board as it now stands; true when it is kept.
  bool Improves() {
    board_.RebuildDerivedData();
    const RoutingGeometry geometry = BuildRoutingGeometry(board_, config_);
    bool valid = true;
    for (const Track& track : board_.tracks) {
      const std::optional<RoutingLayer> layer = FindLayer(config_.stackup, track.layer);
      if (!layer) continue;
      if (!IsRoutingSegmentLegal(geometry, track.start, track.end, *layer, track.net,
                                 track.width / 2 + config_.clearance, config_.angle_policy)) {
        valid = false;
        break;
      }
    }
    // Building the geometry left the board as it was: its derived data are
    // still current for the evaluation.
    BoardEvaluation evaluation = EvaluateCopper(board_);
    evaluation.valid = valid;
    if (!evaluation.BetterThan(current_)) return false;
    ++result_.kept;
    result_.length_after_nm = evaluation.copper_nm;
    current_ = evaluation;
    return true;
  }

  Board& board_;
  const RoutingConfig& config_;
  const RoarOptions& options_;
  RoarResult result_;
  BoardEvaluation current_;
  double radius_ = 0.0;
  int64_t reach_ = 0;
  std::vector<Point> pads_;
};

}  // namespace

RoarResult RipOutAndReroute(Board& board, const RoutingConfig& config, const RoarOptions& options) {
  return Roar(board, config, options).Execute();
}

}  // namespace router::routing
