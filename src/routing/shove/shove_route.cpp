#include "routing/shove/shove_route.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/tickwarden.h"
#include "routing/model/routing_geometry.h"
#include "routing/shove/shove_internal.h"

namespace router::routing {
namespace {

using shove::Line;

struct Pending {
  Line line;
  double gap = 0;
};

// Half the conductor's width plus the clearance, plus the rounding margin of
// the output quantum.
int64_t ReachOf(const RoutingConfig& config, int64_t width) {
  return width / 2 + config.clearance + shove::QuantumMargin(config);
}

FreeSpacePathResult Search(const Board& board, const RoutingConfig& config, Point from, Point to, RoutingLayer layer,
                           int32_t net, int64_t reach) {
  FreeSpacePathOptions options;
  options.window_percents = {60, 200, 600};
  options.max_obstacles = 900;
  const RoutingGeometry geometry = BuildRoutingGeometry(board, config);
  return FindFreeSpacePath(geometry, from, to, layer, net, reach, config.angle_policy, options);
}

bool IsPath(const FreeSpacePathResult& result) { return result.points.size() >= 2; }

// Shrinks every via that may be pushed out of the way of a conductor of
// `net` to a point, recording its index; `skip` holds vias already moved.
std::vector<uint64_t> ShrinkMovableVias(Board& copy, const Board& real, int32_t net, const std::set<uint64_t>& skip) {
  std::vector<uint64_t> movable;
  for (size_t i = 0; i < copy.vias.size(); ++i) {
    if (skip.contains(i) || !shove::MayPushVia(real, real.vias[i], net)) continue;
    movable.push_back(i);
    copy.vias[i].diameter = 2;
    copy.vias[i].drill = 0;
  }
  return movable;
}

// The conductors of `lines` that crowd the path: those forced to move (gap
// 0) and other nets' conductors on the layer with a track too close to a
// path segment. Sorted by gap, largest first, collection order among equals.
std::vector<Pending> InTheWay(const Board& board, const std::vector<Line>& lines, const std::set<uint64_t>& forced,
                              const std::vector<Point>& path, int32_t net, const std::string& layer, int64_t reach,
                              uint64_t pushes) {
  std::vector<Pending> pending;
  for (size_t k = 0; k < lines.size(); ++k) {
    const Line& line = lines[k];
    if (forced.contains(k)) {
      pending.push_back({line, 0});
    } else if (line.net != net && line.layer == layer && !line.tracks.empty()) {
      bool close = false;
      for (const uint64_t t : line.tracks) {
        const Track& track = board.tracks[t];
        for (size_t i = 1; i < path.size() && !close; ++i) {
          close = SegmentsTooClose(path[i - 1], path[i], reach, track.start, track.end, track.width / 2);
        }
        if (close) break;
      }
      if (!close) continue;
      pending.push_back({line, shove::LineGapToPath(board, line, path)});
    } else {
      continue;
    }
    pending.back().line.pushes = pushes;
  }
  std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.gap > b.gap; });
  return pending;
}

// Takes the crowding conductors off the board and onto the work list, the
// nearest last so that it is re-laid first.
void TakeOff(Board& board, std::vector<Pending>& pending, std::vector<Line>& work) {
  std::vector<Line> taken;
  taken.reserve(pending.size());
  for (Pending& p : pending) taken.push_back(std::move(p.line));
  shove::RemoveLines(board, taken);
  for (Line& line : taken) work.push_back(std::move(line));
}

class Shove {
 public:
  Shove(Board& board, const RoutingConfig& config, const ShoveRequest& request, const ShoveOptions& options)
      : board_(board), config_(config), request_(request), options_(options) {}

  ShoveResult Run();

 private:
  ShoveResult Fail(std::string message);
  // Moves the recorded vias that stand within reach of the path; false
  // (with the result failed) when one cannot move. Lines on the work list
  // that end at a moved via follow it when `follow` is set.
  bool MoveVias(const std::vector<uint64_t>& movable, const std::vector<Point>& path, int64_t reach,
                const std::vector<Track>& keep_clear, std::vector<Line>& lines, std::set<uint64_t>& forced,
                bool follow);
  std::optional<std::string> Settle();

  Board& board_;
  const RoutingConfig& config_;
  const ShoveRequest& request_;
  const ShoveOptions& options_;
  ShoveResult result_;
  std::vector<Track> saved_tracks_;
  std::vector<Via> saved_vias_;
  std::vector<Track> laid_;
  std::set<uint64_t> moved_vias_;
  std::vector<Line> work_;
  std::string failure_;
};

ShoveResult Shove::Fail(std::string message) {
  board_.tracks = saved_tracks_;
  board_.vias = saved_vias_;
  board_.RebuildDerivedData();
  result_.moved = 0;
  result_.vias_moved = 0;
  result_.settled = false;
  result_.message = std::move(message);
  return result_;
}

bool Shove::MoveVias(const std::vector<uint64_t>& movable, const std::vector<Point>& path, int64_t reach,
                     const std::vector<Track>& keep_clear, std::vector<Line>& lines, std::set<uint64_t>& forced,
                     bool follow) {
  for (const uint64_t v : movable) {
    const Via via = board_.vias[v];
    if (!(shove::DistanceToPath(via.at, path) < static_cast<double>(via.diameter) / 2 + static_cast<double>(reach))) {
      continue;
    }
    const shove::ViaMove move = shove::MoveViaOffPath(board_, config_, v, path, reach, keep_clear, laid_, lines);
    if (!move.message.empty()) {
      failure_ = move.message;
      return false;
    }
    forced.insert(move.lines.begin(), move.lines.end());
    moved_vias_.insert(v);
    ++result_.vias_moved;
    if (!follow) continue;
    const Point to = board_.vias[v].at;
    for (Line& line : work_) {
      if (line.net != via.net) continue;
      if (line.start == via.at) line.start = to;
      if (line.end == via.at) line.end = to;
    }
  }
  return true;
}

std::optional<std::string> Shove::Settle() {
  board_.RebuildDerivedData();
  const RoutingGeometry geometry = BuildRoutingGeometry(board_, config_);
  for (const Track& track : board_.tracks) {
    const std::optional<RoutingLayer> layer = shove::FindLayer(config_.stackup, track.layer);
    if (!layer) continue;
    if (!IsRoutingSegmentLegal(geometry, track.start, track.end, *layer, track.net,
                               track.width / 2 + config_.clearance, config_.angle_policy)) {
      return "the rearrangement did not settle: something it laid is still in something else";
    }
  }
  for (size_t i = 0; i < board_.vias.size(); ++i) {
    const Via& via = board_.vias[i];
    if (i < saved_vias_.size() && via.at == saved_vias_[i].at) continue;
    Board without = board_;
    without.vias.erase(without.vias.begin() + static_cast<std::ptrdiff_t>(i));
    without.RebuildDerivedData();
    const RoutingGeometry g = BuildRoutingGeometry(without, config_);
    if (!ViaLandingIsLegal(g, config_.stackup, via.at, via.net, via.diameter, config_.clearance)) {
      return "the rearrangement did not settle: a via it moved is in something else";
    }
  }
  return std::nullopt;
}

ShoveResult Shove::Run() {
  if (config_.angle_policy != AnglePolicy::any_angle) {
    result_.message = "the free-space path this is built on serves the any-angle policy only";
    return result_;
  }
  const std::optional<RoutingLayer> layer = shove::FindLayer(config_.stackup, request_.layer);
  if (!layer) {
    result_.message = "the board has no layer named " + request_.layer;
    return result_;
  }
  const int64_t reach = ReachOf(config_, request_.width);
  saved_tracks_ = board_.tracks;
  saved_vias_ = board_.vias;

  Board clear = board_;
  clear.tracks.clear();
  clear.RebuildDerivedData();
  const std::optional<Point> from_escape =
      shove::SmdEscapeAt(board_, config_, request_.from, *layer, request_.net, request_.width / 2);
  const std::optional<Point> to_escape =
      shove::SmdEscapeAt(board_, config_, request_.to, *layer, request_.net, request_.width / 2);
  const Point from = from_escape.value_or(request_.from);
  const Point to = to_escape.value_or(request_.to);

  FreeSpacePathResult found = Search(clear, config_, from, to, *layer, request_.net, reach);
  std::vector<uint64_t> movable;
  if (!IsPath(found) && options_.move_vias) {
    Board relaxed = clear;
    movable = ShrinkMovableVias(relaxed, board_, request_.net, {});
    if (!movable.empty()) {
      relaxed.RebuildDerivedData();
      found = Search(relaxed, config_, from, to, *layer, request_.net, reach);
    }
  }
  if (!IsPath(found)) {
    result_.message =
        "no path found even with every movable conductor taken away, so nothing could be pushed aside to make one" +
        BoundedBy(found);
    return result_;
  }
  std::vector<Point> path = std::move(found.points);
  if (from_escape) path.insert(path.begin(), request_.from);
  if (to_escape) path.push_back(request_.to);

  const size_t first_laid = board_.tracks.size();
  shove::Emit(board_, path, request_.net, request_.layer, request_.width);
  laid_.assign(board_.tracks.begin() + static_cast<std::ptrdiff_t>(first_laid), board_.tracks.end());

  {
    std::vector<Line> lines = shove::LinesOf(board_, config_);
    std::set<uint64_t> forced;
    if (!MoveVias(movable, path, reach, laid_, lines, forced, false)) return Fail(failure_);
    std::vector<Pending> pending = InTheWay(board_, lines, forced, path, request_.net, request_.layer, reach, 1);
    TakeOff(board_, pending, work_);
  }

  while (!work_.empty()) {
    Line current = std::move(work_.back());
    work_.pop_back();
    result_.most_pushes = std::max(result_.most_pushes, current.pushes);
    if (current.pushes > options_.max_pushes) {
      return Fail("a conductor was pushed " + std::to_string(current.pushes) +
                  " times without the board settling, so the attempt was abandoned");
    }
    if (result_.moved >= options_.max_moved) {
      return Fail("making room would have moved more than " + std::to_string(options_.max_moved) +
                  " conductors, which is a rearrangement rather than a shove");
    }
    const std::optional<RoutingLayer> current_layer = shove::FindLayer(config_.stackup, current.layer);
    if (!current_layer) return Fail("a conductor to be pushed is on a layer the stackup does not name");
    const int64_t current_reach = ReachOf(config_, current.width);

    board_.RebuildDerivedData();
    FreeSpacePathResult next =
        Search(board_, config_, current.start, current.end, *current_layer, current.net, current_reach);
    if (!IsPath(next)) {
      Board lower = board_;
      lower.tracks = laid_;
      lower.RebuildDerivedData();
      next = Search(lower, config_, current.start, current.end, *current_layer, current.net, current_reach);
      std::vector<uint64_t> current_movable;
      if (!IsPath(next) && options_.move_vias) {
        Board relaxed = lower;
        current_movable = ShrinkMovableVias(relaxed, board_, current.net, moved_vias_);
        if (!current_movable.empty()) {
          relaxed.RebuildDerivedData();
          next = Search(relaxed, config_, current.start, current.end, *current_layer, current.net, current_reach);
        }
      }
      if (!IsPath(next)) {
        return Fail("a conductor in the way had nowhere else to go even after lower-ranked copper was made movable" +
                    BoundedBy(next));
      }
      std::vector<Line> lines = shove::LinesOf(board_, config_);
      std::vector<Track> keep_clear = laid_;
      {
        Board empty;
        shove::Emit(empty, next.points, current.net, current.layer, current.width);
        keep_clear.insert(keep_clear.end(), empty.tracks.begin(), empty.tracks.end());
      }
      std::set<uint64_t> forced;
      if (!MoveVias(current_movable, next.points, current_reach, keep_clear, lines, forced, true)) {
        return Fail(failure_);
      }
      std::vector<Pending> pending = InTheWay(board_, lines, forced, next.points, current.net, current.layer,
                                              current_reach, current.pushes + 1);
      TakeOff(board_, pending, work_);
    }
    const size_t before = board_.tracks.size();
    shove::Emit(board_, next.points, current.net, current.layer, current.width);
    laid_.insert(laid_.end(), board_.tracks.begin() + static_cast<std::ptrdiff_t>(before), board_.tracks.end());
    ++result_.moved;
  }

  if (std::optional<std::string> unsettled = Settle()) return Fail(std::move(*unsettled));
  result_.settled = true;
  return result_;
}

}  // namespace

ShoveResult ShoveRoute(Board& board, const RoutingConfig& config, const ShoveRequest& request,
                       const ShoveOptions& options) {
  TICKWARDEN_SCOPE("ShoveRoute");
  return Shove(board, config, request, options).Run();
}

std::string BoundedBy(const FreeSpacePathResult& result) {
  if (!result.bounded) return "";
  return " (within a bounded search: the obstacle set was truncated after " + std::to_string(result.obstacles) +
         " across " + std::to_string(result.windows) + " window(s), so this is not proof that no path exists)";
}

}  // namespace router::routing
