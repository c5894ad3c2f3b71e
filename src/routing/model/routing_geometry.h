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
#include <memory>
#include <optional>
#include <ostream>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/model/obstacle_index.h"
#include "routing/model/routing_model.h"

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

// An obstacle's label. The text lives in shared, immutable storage that
// never moves: a verdict views it, and routers keep appending obstacles
// (which moves the obstacle records) while such verdicts are held. Copies of
// an obstacle, or of a whole geometry, share the one text, so a view stays
// valid while any obstacle holding that label lives.
class ObstacleLabel {
 public:
  ObstacleLabel() = default;
  ObstacleLabel(std::string text);  // NOLINT: labels are assigned from text
  ObstacleLabel(const char* text);  // NOLINT
  explicit ObstacleLabel(std::string_view text);

  std::string_view View() const noexcept {
    return text_ ? std::string_view(*text_) : std::string_view();
  }
  operator std::string_view() const noexcept { return View(); }  // NOLINT
  bool empty() const noexcept { return View().empty(); }

  friend bool operator==(const ObstacleLabel& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const ObstacleLabel& a, const char* b) { return a.View() == std::string_view(b); }
  friend bool operator==(const ObstacleLabel& a, const ObstacleLabel& b) { return a.View() == b.View(); }
  friend std::ostream& operator<<(std::ostream& out, const ObstacleLabel& label) {
    return out << label.View();
  }

 private:
  std::shared_ptr<const std::string> text_;
};

// The label of the obstacles drawn on the Margin layer: board edges.
inline constexpr std::string_view kMarginEdgeLabel = "margin edge";

struct RoutingObstacle {
  // Box of the obstacle, already grown by half widths, hole margins and the
  // like; not valid when the obstacle has no points.
  Bounds bounds;
  RoutingLayer layer = 0;  // the one layer it blocks
  int32_t net = -1;
  ObstacleLabel label;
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
  // A drilled hole grown by the hole clearance less the default clearance:
  // measured against with no clearance of nets, pairs or areas, so that
  // other nets' copper keeps exactly the hole clearance from the hole.
  bool hole = false;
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

// A grid over the box of an outline whose cells are marked where no outline
// edge's box meets the closed cell and the cell lies inside the outline. A
// box covered by marked cells alone meets no edge's box, so the exact
// polygon-in-outline test would find every edge apart from it and the box
// inside: `SurelyInside` says so without walking the edges.
struct OutlineScreen {
  Bounds area;
  int64_t cell = 0;
  uint64_t columns = 0;
  uint64_t rows = 0;
  std::vector<uint8_t> inside;  // row-major, 1 for a marked cell
  // The outline the screen was made for, by its size and end vertices: a
  // screen of another outline never answers.
  uint64_t outline_size = 0;
  Point first;
  Point last;

  // The box grown by `margin` on every side lies in marked cells of the
  // screen of `outline`; false whenever that is not shown.
  bool SurelyInside(const std::vector<Point>& outline, const Bounds& box, int64_t margin) const;
};

// The screen of an outline of at least three points (an empty one else).
OutlineScreen MakeOutlineScreen(const std::vector<Point>& outline);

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
  OutlineScreen outline_screen;  // made with the outline, in front of the exact test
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
  // The largest radius of `holes` (0 when there are none): whoever changes
  // the holes keeps it, so that a via's spacing check need not scan them all.
  int64_t largest_hole_radius = 0;
  std::vector<HoleSpacing> spacing_rules;
  int64_t default_via_drill = 0;
  std::vector<int64_t> net_via_drills;  // by net id; 0 or less: the default
  // Copper of other nets keeps this from every drilled hole, a new via's
  // own hole included; 0 or less: no rule of its own.
  int64_t hole_clearance = 0;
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

  // True when the geometry may be searched: no build finding and an outline
  // of at least three points.
  bool Valid() const;

  // The largest clearance of the area rules in force along the segment a-b
  // of `net` grown by `half_width` (callers pass their reach less
  // `default_clearance`, not below 0), on the layer; 0 when none applies.
  int64_t AreaClearanceAt(Point a, Point b, int32_t net, int64_t half_width,
                          std::optional<RoutingLayer> layer) const;

  // The extra clearance beyond `default_clearance` a track a-b (an arc when
  // `mid` is given) of half width `half_width` and `net` needs from a pad
  // obstacle whose footprint carries an area rule of its own; `clearance`
  // is the extra clearance worked out so far, returned unchanged when no
  // such rule applies.
  int64_t TrackPadExtraClearance(Point a, Point b, std::optional<Point> mid, int64_t half_width,
                                 int32_t net, const RoutingObstacle& obstacle, int64_t clearance) const;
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
// The same over holes none of whose radii exceeds `largest_radius`: the
// bound only narrows the holes looked at, never the answer.
std::optional<uint64_t> HoleTooCloseTo(const std::vector<DrilledHole>& holes,
                                       const std::vector<HoleSpacing>& spacings, Point centre,
                                       int32_t net, int64_t drill, int64_t largest_radius);

// Records a committed via's hole (empties the memo even when nothing is
// added). Takes no lock: the caller must hold the geometry alone.
void AddViaHole(RoutingGeometry& geometry, Point centre, int64_t drill, int32_t net);

// Rebuilds the index and the unbounded list after obstacles were appended,
// emptying the memo. Takes no lock: the caller must hold the geometry alone.
void RebuildObstacleIndex(RoutingGeometry& geometry);

// Adds the obstacles (and, under hole-spacing rules, the holes) of newly
// routed tracks and vias to a geometry that `BuildRoutingGeometry` made for
// the configuration's rules, shaped as a rebuild of the board with them would
// shape them, and empties the memo. The new obstacles follow every older one
// and a current index takes them in by appending (`ObstacleIndex::Append`):
// every classifier then answers legal or not as against a rebuild, but when
// several obstacles refuse, the one it names may differ. Takes no lock.
void AppendRoutedCopper(RoutingGeometry& geometry, const RoutingConfig& config, std::span<const Track> tracks,
                        std::span<const Via> vias);


// ---------------------------------------------------------------------------
// Building the geometry

// The full obstacle model of the board for one configuration. Never fails by
// value: findings (an oversized or invalid stack-up, an unusable outline,
// degenerate keep-outs and zones) travel in `issues`, and `Valid` says
// whether the geometry may be searched.
RoutingGeometry BuildRoutingGeometry(const Board& board, const RoutingConfig& config);
// The obstacle part alone, for a caller with a stack-up but no
// configuration: box shapes, no hole obstacles, empty clearance tables.
RoutingGeometry BuildRoutingGeometry(const Board& board, const RoutingStackup& stackup);

// ---------------------------------------------------------------------------
// Legality classifiers and verdicts
//
// Legality questions take a reach, not a width: half the conductor's width
// (or half the via diameter) plus the configuration's clearance. Every
// classifier only reads the geometry, so any number of threads may classify
// against one geometry at once.

enum class ConductorLegality : int32_t {
  Legal = 0,
  AngleNotSupported = 1,  // "SEGMENT_ANGLE_NOT_SUPPORTED"
  GeometryInvalid = 2,    // "ROUTING_GEOMETRY_INVALID"
  LeavesBoard = 3,        // "SEGMENT_LEAVES_BOARD"
  EntersKeepout = 4,      // "SEGMENT_ENTERS_KEEPOUT": the refusing obstacle has no net
  Collides = 5,           // "SEGMENT_COLLIDES": the refusing obstacle has a net
  ViaBorderOverlap = 6,   // "ROUTING_VIA_BORDER_OVERLAP": discs of one net's vias overlap
  HoleToHole = 7,         // "ROUTING_HOLE_TO_HOLE"
};

// The code text: empty for Legal, "SEGMENT_COLLIDES" for any value outside
// the enumeration.
std::string_view ConductorLegalityCode(ConductorLegality legality);

struct ConductorVerdict {
  ConductorLegality legality = ConductorLegality::Legal;
  // The refusing obstacle's label, or "via hole" / "pad hole" for a hole
  // refusal; empty otherwise. Views text that never moves (see
  // `ObstacleLabel`) or a literal.
  std::string_view obstacle_label;
  int32_t obstacle_net = 0;
  Bounds obstacle_bounds;  // all zero and not valid when no obstacle or hole refuses
  uint64_t obstacle = ~uint64_t{0};  // all ones when no obstacle is to blame

  bool Legal() const { return legality == ConductorLegality::Legal; }
  std::string_view Code() const { return ConductorLegalityCode(legality); }
};

// Orthogonal and octilinear: horizontal, vertical, exact 45 degrees or zero
// length. Any-angle: any non-zero length. Other values: nothing.
bool IsSupportedRouteSegment(Point a, Point b, AnglePolicy policy);
// The orthogonal/octilinear answer.
bool IsSupportedRouteSegment(Point a, Point b);

// A point of a track.
ConductorVerdict ClassifyRoutingPoint(const RoutingGeometry& geometry, Point point, RoutingLayer layer,
                                      int32_t net, int64_t reach);
bool IsRoutingPointLegal(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                         int64_t reach);
// A via site on one layer: obstacles and outline only.
ConductorVerdict ClassifyRoutingVia(const RoutingGeometry& geometry, Point point, RoutingLayer layer,
                                    int32_t net, int64_t reach);
bool IsRoutingViaLegal(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                       int64_t reach);
// A via of `via_diameter` with `clearance` on one layer, with the test that
// it does not overlap a via of its own net.
ConductorVerdict ClassifyRoutingViaPlacement(const RoutingGeometry& geometry, Point point, RoutingLayer layer,
                                             int32_t net, int64_t via_diameter, int64_t clearance);
bool IsRoutingViaPlacementLegal(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                                int64_t via_diameter, int64_t clearance);
// A via through every layer of the stack-up (front first), its own hole
// against the hole clearance on each layer (with the net's via drill), then
// the hole-to-hole spacing rules. The first refusing layer's index is stored
// through `refusing_layer` when one is given.
ConductorVerdict ClassifyViaLanding(const RoutingGeometry& geometry, const RoutingStackup& stackup, Point point,
                                    int32_t net, int64_t via_diameter, int64_t clearance,
                                    uint64_t* refusing_layer = nullptr);
bool ViaLandingIsLegal(const RoutingGeometry& geometry, const RoutingStackup& stackup, Point point, int32_t net,
                       int64_t via_diameter, int64_t clearance);
// The hole of a new via of `drill` at `point` on one layer: copper of other
// nets (tracks, pads, vias, copper drawings) must keep the geometry's hole
// clearance from it. Keep-outs, board edges and other holes are not asked
// (the hole-to-hole rules judge holes). A refusal names the copper.
ConductorVerdict ClassifyViaHole(const RoutingGeometry& geometry, Point point, RoutingLayer layer, int32_t net,
                                 int64_t drill);
// A straight track segment.
ConductorVerdict ClassifyRoutingSegment(const RoutingGeometry& geometry, Point a, Point b, RoutingLayer layer,
                                        int32_t net, int64_t reach, AnglePolicy policy);
bool IsRoutingSegmentLegal(const RoutingGeometry& geometry, Point a, Point b, RoutingLayer layer, int32_t net,
                           int64_t reach, AnglePolicy policy);
// True when the segment's copper leaves the board (always for a geometry
// that is not valid).
bool SegmentLeavesBoard(const RoutingGeometry& geometry, Point a, Point b, int64_t reach, RoutingLayer layer,
                        int32_t net);
// Outline and keep-outs only: no angle test and no obstacles of nets.
bool SegmentObeysHardRules(const RoutingGeometry& geometry, Point a, Point b, RoutingLayer layer, int64_t reach,
                           int32_t net);

// The verdict naming obstacle `index`, for a caller that remembered only the
// index.
ConductorVerdict RefusedBy(const RoutingGeometry& geometry, uint64_t index);

// The via discs of diameters dp and dq at p and q overlap (touching discs do
// not); exact.
bool ViaBordersOverlap(Point p, int64_t dp, Point q, int64_t dq);

// The via cost at a place: `escape_via_cost` inside a via-cost area (borders
// included) when it is set, `via_cost` elsewhere.
int64_t ViaCostAt(const RoutingGeometry& geometry, const RoutingConfig& config, Point point);
// The least via cost anywhere on the board.
int64_t LeastViaCost(const RoutingGeometry& geometry, const RoutingConfig& config);

// ---------------------------------------------------------------------------
// Arc legality

enum class ArcLegality : int32_t {
  Legal = 0,
  Unbounded = 1,         // "ROUTING_ARC_UNBOUNDED": no cover of the arc was built
  OutsideOutline = 2,    // "ROUTING_ARC_OUTSIDE_OUTLINE" (also an unusable geometry)
  KeepoutCollision = 3,  // "ROUTING_ARC_KEEPOUT_COLLISION"
  Collision = 4,         // "ROUTING_ARC_COLLISION"
};

// The code text: empty for Legal, "ROUTING_ARC_COLLISION" for any value
// outside the enumeration.
std::string_view ArcLegalityCode(ArcLegality legality);

// Judges the arc chord by chord. A hit on copper of a net marks the arc as
// colliding but the scan goes on: a later chord that leaves the board or
// enters a keep-out decides instead.
ArcLegality ClassifyRoutingArc(const RoutingGeometry& geometry, Point start, Point middle, Point end,
                               const geometry::ArcCover& cover, RoutingLayer layer, int32_t net, int64_t reach);
ArcLegality ClassifyRoutingArc(const RoutingGeometry& geometry, Point start, Point middle, Point end,
                               RoutingLayer layer, int32_t net, int64_t reach);
bool IsRoutingArcLegal(const RoutingGeometry& geometry, Point start, Point middle, Point end, RoutingLayer layer,
                       int32_t net, int64_t reach);
// Bounded, inside the outline and clear of keep-outs; copper of any net is
// tolerated.
bool ArcObeysHardRules(const RoutingGeometry& geometry, Point start, Point middle, Point end, RoutingLayer layer,
                       int64_t reach);

// ---------------------------------------------------------------------------
// Via and pad overlap, straight from the board

// "R1:2" for the first pad in board order, of any layer, type or net, whose
// size rectangle a via disc of `radius` at `centre` overlaps (a centre on the
// rectangle's border counts, a disc that only touches an edge does not).
std::optional<std::string> ViaOverlappingPad(const Board& board, Point centre, int64_t radius);
bool ViaOverlapsPadCopper(const Board& board, Point centre, int64_t radius);

// ---------------------------------------------------------------------------
// Pad tests

// The swept square of a-b with half side w lies inside the pad polygon
// (touching its edge from inside counts); false for w = 0.
bool SegmentWithinPad(const std::vector<Point>& pad_polygon, Point a, Point b, int64_t w);
// The point lies in or on the size rectangle of a pad of `net` on the layer.
bool SameNetPadCopperAt(const Board& board, const RoutingStackup& stackup, Point point, RoutingLayer layer,
                        int32_t net);
// The pad has copper on the layer and the point lies in or on its size
// rectangle: the test `SameNetPadCopperAt` makes of each pad of the net.
bool PadCopperRectangleHolds(const Board& board, const RoutingStackup& stackup, const Footprint& footprint,
                             const Pad& pad, Point point, RoutingLayer layer);

// ---------------------------------------------------------------------------
// Surface-pad escape
//
// A trace leaves a surface pad from its centre along the pad's principal
// axis (either end when allowed, and on small parts also through a side).
// Callers pass the pad's copper centre and its four board corners.

struct SmdExitRule {
  bool either_end = false;
  uint64_t side_exit_pads = 0;  // side exits on parts of 1..this many copper pads
  int64_t axis_tolerance = 0;   // how far a point may lie off the axis and count as on it
};

// A pad side vector or that vector turned by a quarter; not normalised.
struct SmdEscapeDirection {
  __int128 x = 0;
  __int128 y = 0;

  friend bool operator==(const SmdEscapeDirection&, const SmdEscapeDirection&) = default;
};

struct SmdEscapeAxes {
  SmdEscapeDirection primary;
  SmdEscapeDirection secondary;  // the pad's own outward axis when `primary` was turned aside
  bool has_secondary = false;
  bool valid = false;  // the pad has escape directions at all
};

// True when `path` leaves the pad as the rule allows: from the centre, along
// an escape direction, outward, and off the pad while staying on the axis.
// Every path out of a pad without escape directions is legal.
bool SmdPadEscapePathIsLegal(const Footprint& footprint, const Pad& pad, Point centre,
                             std::span<const Point> corners, std::span<const Point> path, SmdExitRule rule);
// The point `beyond` plus 1 nm past the pad's edge along its escape
// direction (against it when reversed), moved outward onto the grid.
std::optional<Point> SmdPadEscapePoint(const Footprint& footprint, const Pad& pad, Point centre,
                                       std::span<const Point> corners, int64_t beyond, bool reversed,
                                       int64_t grid);
// The side escape points of a pad.
std::vector<Point> SmdPadSideEscapePoints(const Footprint& footprint, const Pad& pad, Point centre,
                                          std::span<const Point> corners, uint64_t side_exit_pads,
                                          int64_t beyond, int64_t grid, bool both);
// The footprint has at least 1 and at most `side_exit_pads` copper pads.
bool SmdSideExitsAllowed(const Footprint& footprint, uint64_t side_exit_pads);

}  // namespace router::routing
