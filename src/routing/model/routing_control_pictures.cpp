// The pictures a control holds for its watchers: live copper (with every arc
// also flattened into straight pieces for drawing), the copper of finished
// attempts, the board's connectivity and the live search picture. Each has a
// revision a watcher reads without the lock to skip unchanged pictures.

#include <utility>

#include <fmt/format.h>

#include "geometry/arc_cover.h"
#include "routing/model/routing_control.h"

namespace router::routing {
namespace {

// The pieces every arc is drawn with: its proved cover at 1000 nm with the
// system-wide budget. The cover's code is not examined: whatever pieces it
// returned are drawn (an arc that cannot be covered usually gives none).
std::vector<RouteSegment> FlattenArcs(const std::vector<RouteArc>& arcs) {
  std::vector<RouteSegment> pieces;
  for (const RouteArc& arc : arcs) {
    const geometry::ArcCover cover = geometry::CoverArc(arc.start, arc.mid, arc.end, 1000, 65536);
    for (const geometry::ArcCoverChord& chord : cover.chords) {
      pieces.push_back(RouteSegment{chord.start, chord.end, arc.layer, arc.width, arc.net});
    }
  }
  return pieces;
}

template <typename T>
void TrimTo(std::vector<T>& list, std::size_t limit) {
  if (list.size() > limit) list.resize(limit);
}

}  // namespace

void RoutingControl::AppendCopper(const std::vector<RouteSegment>& segments, const std::vector<RouteVia>& vias) {
  if (segments.empty() && vias.empty()) return;
  std::lock_guard lock(state_mutex);
  copper_segments.insert(copper_segments.end(), segments.begin(), segments.end());
  copper_vias.insert(copper_vias.end(), vias.begin(), vias.end());
  copper_revision.store(++copper_generation, std::memory_order_release);
}

void RoutingControl::ResetCopper() {
  std::lock_guard lock(state_mutex);
  copper_segments.clear();
  copper_vias.clear();
  copper_arcs.clear();
  copper_arc_segments.clear();
  copper_negotiation = NegotiationProgress{};
  progress.negotiation = NegotiationProgress{};
  provisional_connectivity = ConnectivitySummary{};
  copper_revision.store(++copper_generation, std::memory_order_release);
}

void RoutingControl::ReplaceCopper(std::vector<RouteSegment> segments, std::vector<RouteVia> vias,
                                   std::vector<RouteArc> arcs, NegotiationProgress negotiation) {
  std::vector<RouteSegment> arc_segments = FlattenArcs(arcs);  // before the lock
  std::lock_guard lock(state_mutex);
  copper_segments = std::move(segments);
  copper_vias = std::move(vias);
  copper_arcs = std::move(arcs);
  copper_arc_segments = std::move(arc_segments);
  copper_negotiation = negotiation;
  progress.negotiation = negotiation;
  if (!negotiation.provisional) provisional_connectivity = ConnectivitySummary{};
  copper_revision.store(++copper_generation, std::memory_order_release);
}

uint64_t RoutingControl::CopperRevision() const { return copper_revision.load(std::memory_order_acquire); }

RoutingPreview RoutingControl::CopperSnapshot() const {
  std::lock_guard lock(state_mutex);
  // The revision is read under the same lock as the lists, so it names
  // exactly the copper the copy holds.
  return RoutingPreview{copper_negotiation, copper_segments,       copper_vias,
                        copper_arcs,        copper_arc_segments, copper_generation};
}

RoutePreview RoutingControl::AttemptBoard(uint64_t ordinal) const {
  std::lock_guard lock(state_mutex);
  for (const AttemptBoardEntry& entry : attempt_boards) {
    if (entry.ordinal == ordinal) return entry.preview;
  }
  return RoutePreview{};
}

uint64_t RoutingControl::AttemptBoardRevision() const {
  return attempt_board_revision.load(std::memory_order_acquire);
}

void RoutingControl::PublishBoardConnectivity(uint64_t total, uint64_t remaining, bool provisional) {
  const uint64_t all = total > remaining ? total : remaining;
  const uint64_t connected = all - remaining;
  const float fraction =
      all == 0 ? 1.0f : static_cast<float>(connected) / static_cast<float>(all);
  const float percent = 100.0f * fraction;
  ConnectivitySummary summary{true, all, remaining, fraction,
                              fmt::format("{} / {} connected ({}%) - {} remaining", connected, all,
                                          static_cast<uint64_t>(percent), remaining)};
  std::lock_guard lock(state_mutex);
  if (provisional) {
    provisional_connectivity = std::move(summary);
  } else {
    board_connectivity = std::move(summary);
    provisional_connectivity = ConnectivitySummary{};
  }
}

ConnectivitySummary RoutingControl::BoardConnectivity() const {
  std::lock_guard lock(state_mutex);
  return board_connectivity;
}

ConnectivitySummary RoutingControl::ProvisionalBoardConnectivity() const {
  std::lock_guard lock(state_mutex);
  return provisional_connectivity;
}

void RoutingControl::TrimSearchPicture(SearchPreview& preview) {
  TrimTo(preview.explored, 256);
  TrimTo(preview.frontier, 256);
  TrimTo(preview.candidate, 256);
  TrimTo(preview.endpoints, 256);
  TrimTo(preview.explored_opacity, preview.explored.size());
}

void RoutingControl::PublishSearch(SearchPreview preview) const {
  // Trimmed outside the lock: pictures arrive many times a second.
  TrimSearchPicture(preview);
  std::lock_guard lock(state_mutex);
  search = std::move(preview);
  search_revision.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t RoutingControl::SearchRevision() const { return search_revision.load(std::memory_order_acquire); }

void PublishCopper(RoutingControl* control, const std::vector<RouteSegment>& segments,
                   const std::vector<RouteVia>& vias) {
  if (control != nullptr) control->AppendCopper(segments, vias);
}

void ResetPublishedCopper(RoutingControl* control) {
  if (control != nullptr) control->ResetCopper();
}

}  // namespace router::routing
