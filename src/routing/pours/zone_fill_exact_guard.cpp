#include <algorithm>
#include <chrono>

#include "geometry/board_outline.h"
#include "routing/pours/pour_groups.h"
#include "routing/pours/zone_fill_exact_internal.h"

namespace router::routing {

namespace {

using geometry::FillRule;
using pour_exact::PolygonList;

bool SamePiece(const geometry::Region& a, const geometry::Region& b) { return a.outer == b.outer && a.holes == b.holes; }

PolygonList RingsMeeting(const PolygonList& rings, const pour_exact::Box& box) {
  PolygonList out;
  for (const auto& ring : rings) {
    if (pour_exact::Meets(pour_exact::BoxOf({ring}), box)) out.push_back(ring);
  }
  return out;
}

}  // namespace

ExactPourGuard::ExactPourGuard(const Board& board, const RoutingConfig& config,
                               const std::vector<std::string>& poured_nets, const ExactFillOptions& options)
    : state_(std::make_unique<State>()) {
  const auto started = std::chrono::steady_clock::now();
  state_->config = config;
  state_->options = options;
  const ExactFillResult result = pour_exact::BuildExact(board, config, poured_nets, options, state_.get(), {});
  state_->missing = result.estimate.missing;
  state_->measure.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

ExactPourGuard::ExactPourGuard(ExactPourGuard&& other) noexcept = default;
ExactPourGuard& ExactPourGuard::operator=(ExactPourGuard&& other) noexcept = default;
ExactPourGuard::~ExactPourGuard() = default;

bool ExactPourGuard::Active() const { return state_ != nullptr && !state_->planes.empty(); }

uint64_t ExactPourGuard::Missing() const { return state_ != nullptr ? state_->missing : 0; }

const ExactGuardMeasure& ExactPourGuard::Measured() const {
  static const ExactGuardMeasure kZero{};
  return state_ != nullptr ? state_->measure : kZero;
}

PourIslandVerdict ExactPourGuard::Judge(const RoutePreview& candidate) {
  if (!Active()) return {};
  return state_->Apply(candidate, false);
}

void ExactPourGuard::Commit(const RoutePreview& candidate) {
  if (Active()) state_->Apply(candidate, true);
}

PourIslandVerdict ExactPourGuard::State::Apply(const RoutePreview& candidate, bool commit) {
  const auto started = std::chrono::steady_clock::now();
  const int64_t t = std::max<int64_t>(options.tolerance, 1);
  const double tolerance = static_cast<double>(t);
  ++measure.applied;
  PourIslandVerdict verdict{missing, missing};

  std::vector<std::optional<Update>> updates(planes.size());
  std::vector<PolygonList> new_unopened(planes.size());
  bool changed = false;
  for (uint64_t k = 0; k < planes.size(); ++k) {
    const pour_exact::RetainedPlane& plane = planes[k];
    auto clearance = [&](int32_t net) { return std::max(config.ClearanceBetween(plane.net, net), plane.clearance); };
    PolygonList collected;
    for (const RouteSegment& segment : candidate.segments) {
      if (segment.net == plane.net || LayerName(config.stackup, segment.layer) != plane.layer) continue;
      for (auto& ring : geometry::BufferPath({segment.start, segment.end},
                                             pour_exact::Sum({t, segment.width / 2, clearance(segment.net), 2}), tolerance)) {
        collected.push_back(std::move(ring));
      }
    }
    for (const RouteArc& arc : candidate.arcs) {
      if (arc.net == plane.net || LayerName(config.stackup, arc.layer) != plane.layer) continue;
      TrackArc track_arc;
      track_arc.start = arc.start;
      track_arc.mid = arc.mid;
      track_arc.end = arc.end;
      for (auto& ring : geometry::BufferPath(pour_exact::SampleArc(track_arc, t),
                                             pour_exact::Sum({t, t, arc.width / 2, clearance(arc.net), 2}), tolerance)) {
        collected.push_back(std::move(ring));
      }
    }
    for (const RouteVia& via : candidate.vias) {
      if (via.net == plane.net) continue;
      auto circle =
          geometry::CirclePolygon(via.position, static_cast<double>(pour_exact::Sum({via.diameter / 2, clearance(via.net)})), t);
      if (!circle.empty()) collected.push_back(std::move(circle));
    }
    if (collected.empty()) continue;
    const PolygonList cut = geometry::Union(collected, FillRule::NonZero);
    // Only the neighbourhood of the cut is filled again: the minimum-width
    // opening reaches at most G beyond it, so outside W the fill stays.
    const int64_t g = pour_exact::Sum({std::max<int64_t>(plane.min_thickness, 0), t, t});
    const pour_exact::Box cut_box = pour_exact::BoxOf(cut);
    const pour_exact::Box w_box = pour_exact::GrownBox(cut_box, g);
    const pour_exact::Box w2_box = pour_exact::GrownBox(pour_exact::GrownBox(cut_box, g), g);
    // A ring whose box misses W2 neither crosses it nor encloses any of it,
    // so it adds nothing to the winding there: the booleans inside W2 see
    // only the rings near the cut, which keeps them local on a large plane.
    const PolygonList near = RingsMeeting(plane.unopened, w2_box);
    if (geometry::Intersection(near, cut, FillRule::NonZero).empty()) continue;
    changed = true;

    const PolygonList w = pour_exact::Rectangle(w_box);
    const PolygonList w2 = pour_exact::Rectangle(w2_box);
    const PolygonList reopened =
        geometry::Difference(geometry::Intersection(near, w2, FillRule::NonZero), cut, FillRule::NonZero);
    const PolygonList opened = pour_exact::Narrowest(reopened, plane.min_thickness, options.join, t);

    // Pieces whose box misses W stay exactly as they are, joins and all;
    // the others are cut back to outside W and joined with the reopened fill.
    Update update;
    PolygonList touched;
    std::vector<size_t> touched_pieces;
    for (size_t p = 0; p < plane.pieces.size(); ++p) {
      const geometry::Region& piece = plane.pieces[p];
      if (!pour_exact::Meets(pour_exact::BoxOf({piece.outer}), w_box)) {
        update.pieces.push_back(piece);
        update.piece_nodes.push_back(plane.piece_nodes[p]);
        continue;
      }
      touched_pieces.push_back(p);
      for (auto& ring : pour_exact::RingsOf(piece)) touched.push_back(std::move(ring));
    }
    const PolygonList local = geometry::Union(geometry::Difference(touched, w, FillRule::NonZero),
                                              geometry::Intersection(opened, w, FillRule::NonZero), FillRule::NonZero);
    std::vector<bool> matched(plane.pieces.size(), false);
    for (geometry::Region& piece : geometry::Regions(local, FillRule::NonZero)) {
      bool reused = false;
      for (const size_t s : touched_pieces) {
        if (matched[s] || !SamePiece(plane.pieces[s], piece)) continue;
        matched[s] = true;
        update.piece_nodes.push_back(plane.piece_nodes[s]);
        reused = true;
        break;
      }
      if (!reused) update.piece_nodes.push_back(pour_exact::TouchingNodes(plane.items, piece));
      update.pieces.push_back(std::move(piece));
    }
    for (const geometry::Region& piece : update.pieces) {
      for (auto& ring : pour_exact::RingsOf(piece)) update.fill.push_back(std::move(ring));
    }
    if (commit) {
      // Rings away from the cut keep their winding; only the near ones change.
      new_unopened[k] = geometry::Difference(RingsMeeting(plane.unopened, cut_box), cut, FillRule::NonZero);
      for (const auto& ring : plane.unopened) {
        if (!pour_exact::Meets(pour_exact::BoxOf({ring}), cut_box)) new_unopened[k].push_back(ring);
      }
    }
    updates[k] = std::move(update);
  }

  if (!changed) {
    ++measure.unchanged;
  } else {
    ++measure.recounted;
    verdict.missing_after = Count(updates);
    if (commit) {
      for (uint64_t k = 0; k < planes.size(); ++k) {
        if (!updates[k]) continue;
        planes[k].unopened = std::move(new_unopened[k]);
        planes[k].fill = std::move(updates[k]->fill);
        planes[k].pieces = std::move(updates[k]->pieces);
        planes[k].piece_nodes = std::move(updates[k]->piece_nodes);
      }
      missing = verdict.missing_after;
    }
  }
  measure.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return verdict;
}

uint64_t ExactPourGuard::State::Count(const std::vector<std::optional<Update>>& updates) const {
  uint64_t total = 0;
  for (uint64_t i = 0; i < nets.size(); ++i) {
    pours::NodeSet set(nets[i].nodes);
    for (uint64_t k = 0; k < planes.size(); ++k) {
      if (planes[k].net_index != i) continue;
      const auto& entries = k < updates.size() && updates[k] ? updates[k]->piece_nodes : planes[k].piece_nodes;
      for (const auto& entry : entries) {
        for (size_t n = 1; n < entry.size(); ++n) set.Join(entry[0], entry[n]);
      }
    }
    std::vector<uint64_t> roots;
    for (const uint64_t node : nets[i].pad_nodes) roots.push_back(set.Find(node));
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    if (!roots.empty()) total += roots.size() - 1;
  }
  return total;
}

}  // namespace router::routing
