#pragma once

// The pieces of the topological search that stay inside it: concrete lines
// for sections (spines through their edges), chords of earlier sections per
// triangle, positions along edges as exact fractions, and the pass that
// derives crossings, proximities and the order along every edge.
//
// Coordinates are tripled (see partition_view.h). Positions along an edge
// are fractions of 128-bit cross products; they are compared through 256-bit
// products, so the order stays exact for every coordinate a board can hold.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <optional>
#include <set>
#include <vector>

#include "core/board.h"
#include "geometry/routing_partition.h"
#include "routing/model/routing_control.h"
#include "routing/model/routing_model.h"
#include "routing/model/routing_trace.h"
#include "routing/topology/partition_view.h"
#include "routing/topology/topological_search.h"

namespace router::routing::topology_search {

// One edge as seen when moving across it, y growing upward.
struct Portal {
  Point left;
  Point right;
};

// numerator / denominator with a positive denominator: 0 is the edge's
// first end, 1 its second.
struct EdgeFraction {
  __int128 numerator = 0;
  __int128 denominator = 1;
};

// -1, 0 or 1 as a lies before, at or after b.
int CompareFractions(const EdgeFraction& a, const EdgeFraction& b);

// Side k of a triangle runs from its corner k to corner k + 1 (corner 3 is
// corner 0), corners in the stored order a, b, c.
struct ChordEnd {
  uint64_t side = 0;
  EdgeFraction fraction;
  int32_t bias = 0;
};

// Boundary order of a triangle: side, then fraction, then bias.
int CompareChordEnds(const ChordEnd& a, const ChordEnd& b);

// One section's passage through one triangle; `from` precedes `to`.
struct Chord {
  int32_t net = 0;
  ChordEnd from;
  ChordEnd to;
};

using ChordLists = std::vector<std::vector<Chord>>;

// (b - a) x (c - a): positive when c lies left of the ray from a through b.
__int128 Cross(Point a, Point b, Point c);

// The portal of edge k of the section: between its triangles k and k + 1,
// oriented by the third corner of triangle k. `tripled` multiplies both ends
// by 3.
Portal SectionPortal(const geometry::RoutingPartition& partition, const TopologicalSection& section, uint64_t k,
                     bool tripled);

// The string-pulled path from start through every portal to end.
std::vector<Point> Funnel(Point start, const std::vector<Portal>& portals, Point end);

// The section's spine in tripled coordinates: the funnel path from its first
// triangle's centroid to its last's through its edges. Needs at least one edge.
std::vector<Point> Spine3(const geometry::RoutingPartition& partition, const TopologicalSection& section);

// Where the spine crosses each edge, from the edge's `first` point; absent
// from the first edge the spine no longer meets.
std::vector<std::optional<EdgeFraction>> SpineParameters(const geometry::RoutingPartition& partition,
                                                         const TopologicalSection& section,
                                                         const std::vector<Point>& spine);

// The position in the section's triangles whose tripled centroid is nearest
// the tripled point; the earliest on ties; 0 without triangles.
uint64_t PositionNear(const geometry::RoutingPartition& partition, const TopologicalSection& section, Point point);

void AddChords(const geometry::RoutingPartition& partition, const TopologicalSection& section, ChordLists& chords);

// How many chords a new path of `net` entering through side `entry` and
// leaving through side `exit` would cross; chords of `net` and of nets in
// `skip` never count.
uint64_t CrossingsThrough(const geometry::Triangle& triangle, const std::vector<Chord>& chords, int32_t net,
                          uint64_t entry, uint64_t exit, const std::set<int32_t>* skip);

// One crossing of one edge by one section.
struct Occupancy {
  uint64_t section = 0;
  EdgeFraction fraction;
};

// Appends and sorts the result's edge occupancy, crossings and proximities.
// `separation` is the trace width plus the clearance.
void CollectCrossings(const geometry::RoutingPartition& partition, const std::vector<TopologicalSection>& sections,
                      int64_t separation, TopologicalSearchResult& result);

// The board's tracks, track arcs and vias, bucketed once per search so that
// the room of a side only measures the copper near it. Answers equal a scan
// of all copper: every candidate still passes the exact tests.
class CopperIndex {
 public:
  explicit CopperIndex(const Board& board);
  // Calls `visit(kind, index)` once per item whose box may meet `box`;
  // kind 0 track, 1 arc, 2 via.
  template <typename Visit>
  void Near(const Bounds& box, Visit&& visit);

 private:
  struct Item {
    int kind = 0;
    uint64_t index = 0;
    Bounds box;
  };
  void Candidates(const Bounds& box);

  std::vector<Item> items_;
  std::vector<uint64_t> always_;               // items too long to bucket
  std::vector<std::vector<uint64_t>> cells_;   // row-major
  std::vector<uint64_t> stamp_;                // last query that met each item
  std::vector<uint64_t> found_;
  uint64_t query_ = 0;
  int64_t min_x_ = 0, min_y_ = 0, cell_ = 1;
  int64_t columns_ = 0, rows_ = 0;
};

template <typename Visit>
void CopperIndex::Near(const Bounds& box, Visit&& visit) {
  Candidates(box);
  for (const uint64_t i : found_) visit(items_[i].kind, items_[i].index);
}

// The working state of one search call shared by all its branches.
struct SearchWork {
  SearchWork(const Board& board, const geometry::RoutingPartition& partition, const RoutingConfig& config,
             const topology_view::Classification& classification, const topology_view::Dual& dual,
             const RoutingControl* control, TopologicalSearchResult& result)
      : board(board), partition(partition), config(config), classification(classification), dual(dual),
        control(control), result(result), copper(board) {}

  const Board& board;
  const geometry::RoutingPartition& partition;
  const RoutingConfig& config;
  const topology_view::Classification& classification;
  const topology_view::Dual& dual;
  const RoutingControl* control;
  TopologicalSearchResult& result;

  // Quarter-nanometre side midpoints per triangle, and terminal positions
  // (the sum of the pad's four corners), parallel to the result's terminals.
  std::vector<std::array<Point, 3>> midpoints;
  std::vector<Point> terminal_quarters;
  std::unordered_map<uint64_t, __int128, topology_view::EdgeKeyHash> penalties;
  std::unordered_map<uint64_t, int64_t, topology_view::EdgeKeyHash> rooms;
  bool count_crossings = false;
  ChordLists chords;
  ChordLists anticipated;
  std::set<int32_t> finished;
  int64_t per_conductor = 0;
  int64_t layer_factor = 1;
  CopperIndex copper;

  // The workspace: 3 states per triangle; only touched states are reset.
  std::vector<__int128> cost;
  std::vector<int64_t> came_state;
  std::vector<int64_t> came_triangle;
  std::vector<bool> closed;
  std::vector<bool> goal;
  std::vector<uint64_t> touched;

  bool cancelled = false;  // the whole search stops
};

// Preparation: penalties, chord lists, the per-conductor value, room cache
// and workspace.
void PrepareSearch(SearchWork& work, const std::vector<EdgePenalty>& penalties,
                   const std::vector<TopologicalSection>& anticipated);

// Resets the states the previous branch touched.
void ResetTouched(SearchWork& work);

// The A* from inside terminal `from` to outside terminal `to`, whose
// triangles the caller marked as goals. Stores a section or fails.
void SearchBranch(SearchWork& work, TopologicalNetResult& net, uint64_t from, uint64_t to, uint64_t branch,
                  const RoutingTraceContext& trace);

// The room of a side in nm, from the cache or computed on first use.
int64_t RoomOf(SearchWork& work, const geometry::PartitionEdge& edge);

}  // namespace router::routing::topology_search
