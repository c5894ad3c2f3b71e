#pragma once

// The obstacle model of one board for one routing configuration: every piece
// of copper, hole, keep-out, no-route zone, cut-out and copper drawing a new
// conductor keeps away from, the outline it stays inside, and the clearance
// tables that say how far. Also the exact clearance and contact predicates
// every legality decision rests on, and the upkeep of the model's search
// structures as routers lay copper into it.
//
// Net ids: -1 no net (keep-outs, cut-outs, no-route zones), 0 no connection,
// 1 and above a net of the board. Lengths are int64 nanometres.
//
// Exactness: closeness is decided without square roots or division.
// Coordinate differences are formed in 128 bits, dot and cross products and
// squared lengths in 128 bits, and the one comparison that needs more (a
// squared cross product against a squared bound times a squared length) in
// 256-bit products. Every predicate is exact for coordinates below 2^62 in
// magnitude; the box-based hull and overlap tests are exact for all of int64.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/obstacle_index.h"
#include "routing/routing_model.h"

namespace router::geometry {
struct ArcCover;
}  // namespace router::geometry

namespace router::routing {

// ---------------------------------------------------------------------------
// Verdict memo

// Remembers single-object verdicts for one obstacle model. It gives no
// meaning to keys or values: route validation keys it by a segment and the
// rule values that decide its checks, and stores its findings as bits. Every
// operation is const so that a const geometry can be asked and taught; the
// reader-writer lock makes that safe from many threads.
class UnaryVerdictMemo {
 public:
  using Key = std::array<int64_t, 12>;

  // The memo never holds more entries than this.
  static constexpr uint64_t kCapacity = uint64_t{1} << 22;

  UnaryVerdictMemo() = default;
  // A copy starts empty with a lock of its own: remembered verdicts belong to
  // the geometry they were computed against.
  UnaryVerdictMemo(const UnaryVerdictMemo&) {}
  // Never transferred either.
  UnaryVerdictMemo(UnaryVerdictMemo&&) noexcept {}
  // Assigning a memo empties the target and takes nothing from the source.
  UnaryVerdictMemo& operator=(const UnaryVerdictMemo& other);
  UnaryVerdictMemo& operator=(UnaryVerdictMemo&& other) noexcept;
  ~UnaryVerdictMemo() = default;

  std::optional<uint16_t> Find(const Key& key) const;
  // The first store of a key wins; a full memo silently stores nothing.
  void Store(const Key& key, uint16_t value) const;
  void Clear() const;
  // FNV-style: h = (h ^ integer) * 0x100000001b3 over the twelve integers,
  // from 0x14650fb0739d0383.
  static uint64_t KeyHash(const Key& key);

  // Entries held now (for tests and reports).
  uint64_t Size() const;

 private:
  struct Hasher {
    size_t operator()(const Key& key) const noexcept { return static_cast<size_t>(KeyHash(key)); }
  };

  mutable std::shared_mutex lock;
  mutable std::unordered_map<Key, uint16_t, Hasher> entries;
};

// ---------------------------------------------------------------------------
// Obstacle model

enum class ObstacleShape : uint8_t {
  Box = 0,      // the closed box `bounds`
  Segment = 1,  // all points within `radius` of the segment a-b
  Circle = 2,   // all points within `radius` of a
  Polygon = 3,  // the polygon `polygon`
};

// Which conductors an obstacle blocks.
enum class ObstacleScope : uint8_t {
  Any = 0,    // tracks, track points, arcs and vias
  Track = 1,  // tracks, track points and arcs, not vias
  Via = 2,    // vias only
};

struct RoutingObstacle {
  // Box of the obstacle, already grown by half widths, hole margins and the
  // like; not valid when the obstacle has no points.
  Bounds bounds;
  RoutingLayer layer = 0;  // the one layer it blocks
  int32_t net = -1;
  std::string label;
  ObstacleScope scope = ObstacleScope::Any;
  Point via_centre;          // obstacles made from a board via; (0, 0) otherwise
  int64_t via_diameter = 0;  // obstacles made from a board via; 0 otherwise
  // A pad's own clearance; a board cut-out's `outline_margin`; else 0.
  int64_t own_clearance = 0;
  // Largest clearance of the area rules covering it for its net and layer.
  int64_t area_clearance = 0;
  // A pad's solder-mask opening margin on its outer layer; 0 otherwise.
  int64_t mask_clearance = 0;
  ObstacleShape shape = ObstacleShape::Box;
  Point a;             // segment start, or circle centre
  Point b;             // segment end
  int64_t radius = 0;  // segment half width, or circle radius
  std::vector<Point> polygon;
  // A board edge (cut-out): measured against with `own_clearance` in place of
  // the net-to-net clearance.
  bool board_edge = false;
  std::string footprint;  // owning footprint reference of pad obstacles
};

// A drilled hole; radius is half the drill, rounded up.
struct DrilledHole {
  Point centre;
  int64_t radius = 0;
  int32_t net = 0;  // 0 for a non-plated hole or a pad without a net
  bool via = false;

  friend bool operator==(const DrilledHole&, const DrilledHole&) = default;
};

struct RoutingGeometry {
  // A pad whose copper reaches beyond the outline: a conductor of its net may
  // lie outside the outline where it lies within the pad on its layer.
  struct EdgePad {
    int32_t net = 0;
    RoutingLayer layer = 0;
    std::vector<Point> polygon;
    Bounds bounds;
  };

  RoutingStackup stackup;
  std::vector<Point> outline;  // one closed loop, closing edge implied
  int64_t outline_margin = 0;
  std::vector<EdgePad> edge_pads;
  std::vector<RoutingObstacle> obstacles;  // a position here is an identity
  std::vector<RoutingIssue> issues;        // any entry makes the geometry unusable
  std::map<int32_t, std::vector<std::pair<uint64_t, uint64_t>>> pads_by_net;
  ObstacleIndex index;
  std::vector<uint64_t> unbounded_obstacles;  // ascending; never returned by the index
  int64_t default_clearance = 0;
  int64_t least_clearance = 0;
  std::vector<int64_t> net_clearances;    // by net id; 0 or less: the default
  std::vector<uint64_t> pair_first_nets;  // by net id; bit i: in pair rule i's first list
  std::vector<uint64_t> pair_second_nets;  // by net id; bit i: in pair rule i's second list
  std::vector<int64_t> pair_rule_clearances;  // at most 64
  std::vector<DrilledHole> holes;             // sorted by centre x, stable
  std::vector<HoleSpacing> spacing_rules;
  int64_t default_via_drill = 0;
  std::vector<int64_t> net_via_drills;  // by net id; 0 or less: the default
  int64_t max_extra_clearance = 0;
  std::vector<AreaRule> area_rules;
  std::vector<Bounds> via_cost_areas;
  RoutingStackup rule_stackup;
  std::vector<Bounds> area_rule_bounds;
  UnaryVerdictMemo verdict_memo;

  RoutingGeometry();
  // Copies every field except the memo, which starts empty.
  RoutingGeometry(const RoutingGeometry& other);
  // Moves every field except the memo, which is never transferred.
  RoutingGeometry(RoutingGeometry&& other) noexcept;
  // The target's memo is emptied; it takes nothing from the source's.
  RoutingGeometry& operator=(const RoutingGeometry& other);
  RoutingGeometry& operator=(RoutingGeometry&& other) noexcept;
  ~RoutingGeometry();

  // Largest clearance of the pair rules that hold between the two nets, from
  // the per-net bit sets; 0 for ids of 0 or less, equal ids or no rule.
  int64_t PairClearanceOf(int32_t a, int32_t b) const;
};

// ---------------------------------------------------------------------------
// Clearance and contact predicates. "Closer than d" is strict: copper at
// exactly the required distance is legal, and nothing is closer than a
// distance of 0 or less.

// Two tracks of half widths wa and wc come closer than wa + wc.
bool SegmentsTooClose(Point a, Point b, int64_t wa, Point c, Point e, int64_t wc);
// A via disc of radius r and a track of half width w come closer than r + w.
bool ViaTooCloseToSegment(Point centre, int64_t r, Point a, Point b, int64_t w);

// The segment comes closer than its reach to an obstacle without a net that
// blocks tracks on the layer (keep-outs, cut-outs). Board edges are measured
// with their own clearance.
bool SegmentEntersKeepout(const RoutingGeometry& geometry, Point a, Point b, RoutingLayer layer,
                          int64_t reach);
// The same for an arc, judged box-based piece by piece; an arc whose cover
// fails enters nothing (the arc classifier reports it as unbounded).
bool ArcEntersKeepout(const RoutingGeometry& geometry, Point start, Point mid, Point end,
                      RoutingLayer layer, int64_t reach);

// The arc clearance family: wa and wb are the parties' width terms, each arc
// piece adds its allowance. An arc whose cover failed is too close to
// everything.
bool ArcTooCloseToSegment(const geometry::ArcCover& cover, int64_t wa, Point a, Point b, int64_t wb);
bool ArcTooCloseToSegment(Point start, Point mid, Point end, int64_t wa, Point a, Point b, int64_t wb);
bool ArcTooCloseToArc(const geometry::ArcCover& arc_a, int64_t wa, const geometry::ArcCover& arc_b,
                      int64_t wb);
bool ArcTooCloseToArc(Point start_a, Point mid_a, Point end_a, Point start_b, Point mid_b, Point end_b,
                      int64_t wa, int64_t wb);
bool ArcTooCloseToVia(const geometry::ArcCover& cover, int64_t wa, Point centre, int64_t r);
bool ArcTooCloseToVia(Point start, Point mid, Point end, int64_t wa, Point centre, int64_t r);

// The segment and the polygon share a point (closer than 1 nm).
bool SegmentTouchesPolygon(Point a, Point b, const std::vector<Point>& polygon);
// The closed boxes intersect; `valid` is not consulted.
bool BoxesShareAPoint(const Bounds& a, const Bounds& b);
// The closed box and the polygon share a point; `valid` is not consulted.
bool BoxTouchesPolygon(const Bounds& box, const std::vector<Point>& polygon);
// The centre lies in or on the pad outline, or the disc comes closer than r
// to one of its edges.
bool DiscTouchesPadOutline(const std::array<Point, 4>& corners, Point centre, int64_t r);
// A track either runs exactly through the via's centre or keeps at least
// r + w from it; any off-centre overlap fails.
bool ViaSegmentContactIsCentred(Point centre, int64_t r, Point a, Point b, int64_t w);
// The segment meets the board's vias of `net` only at their centres.
bool SegmentContactsSameNetViasOnlyAtCentres(const Board& board, int32_t net, Point a, Point b,
                                             int64_t w);

// ---------------------------------------------------------------------------
// Hole spacing and index upkeep

// Whether a hole takes part in a spacing check, by its position in `holes`.
using HoleFilter = std::function<bool(uint64_t)>;

// The position in `holes` of the first hole (in x order) that a new hole of
// `drill` at `centre` on `net` would come too close to under the spacing
// rules; empty when none. The filter is asked twice about holes near the
// centre and must answer the same both times.
std::optional<uint64_t> HoleTooCloseTo(const std::vector<DrilledHole>& holes,
                                       const std::vector<HoleSpacing>& spacings, Point centre,
                                       int32_t net, int64_t drill, const HoleFilter& filter);
std::optional<uint64_t> HoleTooCloseTo(const std::vector<DrilledHole>& holes,
                                       const std::vector<HoleSpacing>& spacings, Point centre,
                                       int32_t net, int64_t drill);

// Records a committed via's hole (empties the memo even when nothing is
// added). Takes no lock: the caller must hold the geometry alone.
void AddViaHole(RoutingGeometry& geometry, Point centre, int64_t drill, int32_t net);

// Rebuilds the index and the unbounded list after obstacles were appended,
// emptying the memo. Takes no lock: the caller must hold the geometry alone.
void RebuildObstacleIndex(RoutingGeometry& geometry);

}  // namespace router::routing
