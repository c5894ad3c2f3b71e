#pragma once

// What the sources of the grid maze router share and nobody else sees: the
// terminal and access records, the blocker maps, the access collection, the
// component copper, the validation board and the search itself.

#include <cstdint>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/maze/legality_cache.h"
#include "routing/maze/maze_grid.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::maze_internal {

// One terminal pad. The pointers refer into the board the collection reads.
struct Terminal {
  Point position;  // the pad's anchor on the board
  const Pad* pad = nullptr;
  const Footprint* footprint = nullptr;
  std::vector<Point> corners;  // the four board corners, in the board's order
};

// One way out of a terminal onto a grid site of one layer.
struct TerminalAccess {
  State state;
  std::vector<State> path;  // from the pad centre (or copper) to `state`
  uint64_t length = 0;
};

using AccessMap = std::map<State, TerminalAccess, StateLess>;

// Which other nets' movable copper refused escapes or steps, keyed by net.
struct BlockerMaps {
  std::unordered_map<int32_t, uint64_t> refusals;
  std::unordered_map<int32_t, Point> first_points;
  std::unordered_map<int32_t, std::pair<std::string, Bounds>> first_conductors;

  // Notes one refusal by a conductor of `net`; the first point and the first
  // conductor of a net are never replaced.
  void Note(int32_t net, Point point, std::string_view description, const Bounds& bounds);
  // Adds another side's maps: counts add up, firsts stay with this side.
  void Merge(const BlockerMaps& other);
};

// A verdict that charges its net as a movable blocker: another positive net's
// track, track arc or via.
bool RefusedByMovableCopper(const ConductorVerdict& verdict, int32_t net);

// The terminal of the pad at the indices; empty when they name no pad.
std::optional<Terminal> TerminalOf(const Board& board, uint64_t footprint_index, uint64_t pad_index);

// The board indices of a terminal's footprint and pad; empty when the
// terminal does not point into the board.
std::optional<std::pair<uint64_t, uint64_t>> TerminalIndices(const Board& board, const Terminal& terminal);

// The first layer, by index, that the stack-up enables and the pad lies on.
std::optional<RoutingLayer> FirstAllowedLayer(const Terminal& terminal, const RoutingConfig& config);

// Adds the accesses of one origin on one ring to the map. Returns true when
// a cancellation was seen (only with diagnostics and a control).
bool CollectAccessesFromOrigin(const Board& board, const Terminal& terminal, RoutingLayer layer,
                               const RoutingConfig& config, const RoutingGeometry& geometry, int32_t net,
                               int64_t margin, uint64_t ring, Point origin, AccessMap& accesses,
                               BlockerMaps& blockers, std::span<const SkeletonDisc> discs,
                               TerminalExitDiagnostics* diagnostics, RoutingControl* control);

// The accesses of the first ring that yields any, in map order.
std::vector<TerminalAccess> BuildTerminalAccesses(const Board& board, const Terminal& terminal, RoutingLayer layer,
                                                  const RoutingConfig& config, const RoutingGeometry& geometry,
                                                  int32_t net, int64_t margin, BlockerMaps& blockers,
                                                  std::span<const SkeletonDisc> discs,
                                                  TerminalExitDiagnostics* diagnostics, RoutingControl* control);

// The search's collection over its own board, configuration, obstacle model,
// net, margin and discs: the accesses of a terminal on its first layer, then
// on the other layers it may be left on.
class TerminalAccessesForSearch {
 public:
  TerminalAccessesForSearch(const Board& board, const RoutingConfig& config, const RoutingGeometry& geometry,
                            int32_t net, int64_t margin, std::span<const SkeletonDisc> discs);
  std::vector<TerminalAccess> operator()(const Terminal& terminal, RoutingLayer first, BlockerMaps& blockers) const;

 private:
  const Board& board;
  const RoutingConfig& config;
  const RoutingGeometry& geometry;
  int32_t net;
  int64_t margin;
  std::span<const SkeletonDisc> discs;
};

bool TraceMeetsJointDisc(Point a, Point b, RoutingLayer layer, std::span<const SkeletonDisc> discs);
// Whether the access path runs, inside the terminal's pad away from its
// centre, along one of the net's own tracks (`own_tracks`, all of them).
bool AccessRunsOnOwnPadTrack(const TerminalAccess& access, const Terminal& terminal,
                             std::span<const Track* const> own_tracks, const RoutingStackup& stackup);
// The same with the net's tracks picked from the board.
bool AccessRunsOnOwnPadTrack(const TerminalAccess& access, const Terminal& terminal, const Board& board,
                             const RoutingStackup& stackup, int32_t net);
bool AccessMeetsJointDisc(const TerminalAccess& access, std::span<const SkeletonDisc> discs);

// Appends one `BlockingNet` per net of the maps to the result and returns the
// one-line summary ("blocked by movable net 12 (3 refusals)"); empty maps give
// an empty text and leave the result alone.
std::string RecordMovableBlockers(MazeRouteResult& result, const BlockerMaps& blockers);

// A terminal's existing copper: goals on it and accesses from it.
struct ComponentCopper {
  std::vector<TerminalAccess> accesses;
  std::vector<CopperGoal> goals;
};

ComponentCopper ComponentCopperOf(const Board& board, const Terminal& terminal, int32_t net,
                                  const RoutingConfig& config, const RoutingGeometry& geometry);

// A copy of the board without the net's pads other than the referenced ones.
Board BoardForTerminalValidation(const Board& board, int32_t net, std::span<const MazeTerminalRef> refs);

// Whether that copy would keep every pad: no references, or every pad of the
// net referenced. The copy then differs from the board only in derived data
// rebuilt from the same records, which neither the obstacle model nor the
// validator reads but for pad outlines, made again from the same pads.
bool TerminalValidationKeepsBoard(const Board& board, int32_t net, std::span<const MazeTerminalRef> refs);

// What the searches of one scope run share on their working board: one
// obstacle model, built once and extended by each routed net's copper (the
// legality cache's when one is in use), and the screen of the board's pads.
// Appended copper is judged exactly, but when several obstacles refuse a
// step the one named may differ from a rebuilt model's (see
// `AppendRoutedCopper`); `exact` says whether that can have happened yet.
struct ScopeWorld {
  LegalityCache* cache = nullptr;  // current for the working board when set
  RoutingGeometry geometry;        // the model when there is no cache
  PadBoxScreen pads;
  bool exact = true;
  // The capability reports of the run's configurations: the working board
  // changes only in tracks and vias, which the check does not read, and the
  // configurations of its nets differ only in the values of the key (track
  // width, via diameter, via drill, search box margin).
  std::map<std::array<int64_t, 4>, RoutingCapabilityReport> capabilities;
  // The working board's items by net, each list in board order, so that a
  // search and its validation walk their own net's copper and not the whole
  // board's; the run lists the tracks and vias it appends.
  BoardNetLists nets;
};

// The search for one connection; `RouteTwoTerminalNet` hands it a prepared
// configuration. With a world, the search takes its obstacle model and pad
// screen from it instead of building or preparing them.
MazeRouteResult RouteTwoTerminalNetWith(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                        const RoutingTraceContext& trace, const RoutingControl* control,
                                        std::span<const MazeTerminalRef> terminals,
                                        std::span<const Point> forbidden_via_sites,
                                        std::span<const CopperGoal> copper_goals,
                                        std::span<const SkeletonDisc> skeleton_discs, ScopeWorld* world = nullptr);

// `RouteTwoTerminalNet` inside a scope run's world.
MazeRouteResult RouteTwoTerminalNetIn(ScopeWorld* world, const Board& board, const RoutingScope& scope,
                                      const RoutingConfig& config, const RoutingTraceContext& trace,
                                      const RoutingControl* control, std::span<const MazeTerminalRef> terminals,
                                      std::span<const Point> forbidden_via_sites,
                                      std::span<const CopperGoal> copper_goals,
                                      std::span<const SkeletonDisc> skeleton_discs);

// ---------------------------------------------------------------------------
// The search's working data

// A queued state, named by its `StateTable` key: 32 bytes, so that the four
// children a pop compares share two cache lines.
struct SearchNode {
  uint64_t key = 0;
  uint64_t g = 0;
  uint64_t f = 0;
  uint64_t sequence = 0;
};

// Smallest f first, then smallest g, then the earliest pushed.
struct SearchNodeGreater {
  bool operator()(const SearchNode& a, const SearchNode& b) const {
    if (a.f != b.f) return a.f > b.f;
    if (a.g != b.g) return a.g > b.g;
    return a.sequence > b.sequence;
  }
};

// The open list, popping in the total order of SearchNodeGreater (no two
// nodes share a sequence, so the order of pops is fixed by it). Nodes are
// grouped by f, the groups kept in order of f, each a four-way heap on (g,
// sequence): an A* search pushes most nodes to the group it pops from or
// the next one, so the heap a pop sifts through is small and hot. Emptied
// groups keep their storage for the next group.
class SearchQueue {
 public:
  void Reserve(uint64_t n);
  bool empty() const { return size_ == 0; }
  uint64_t size() const { return size_; }
  SearchNode top() const {
    const Entry& e = levels_.begin()->second.front();
    return SearchNode{e.key, e.g, levels_.begin()->first, e.sequence};
  }
  void push(const SearchNode& node);
  void pop();
  // Every node held, in no particular order.
  std::vector<SearchNode> Nodes() const;

 private:
  struct Entry {
    uint64_t g = 0;
    uint64_t sequence = 0;
    uint64_t key = 0;
  };
  using Level = std::map<uint64_t, std::vector<Entry>>;
  std::vector<Entry>& LevelFor(uint64_t f);

  Level levels_;
  Level::iterator last_ = levels_.end();  // the group of the last push
  std::vector<std::vector<Entry>> spare_;
  uint64_t size_ = 0;
};

struct Direction {
  int64_t dx = 0;
  int64_t dy = 0;
  int64_t cost = 0;
  int cached = -1;  // the legality cache's direction of the step, when the cache is in use
  int64_t columns = 0;  // dx and dy in grid steps
  int64_t rows = 0;
};

// One surface pad of the net.
struct NetPad {
  std::vector<Point> corners;
  std::vector<RoutingLayer> layers;
  bool terminal = false;
  Point centre;
};

// What the search knows of one state: its best cost, how it was reached and
// where its path last changed layer. Sixteen bytes, so that four share a
// cache line: a long search holds millions of states.
struct StateRecord {
  uint64_t g = 0;
  // 1 + the index of the point of the last via on the state's path in the
  // table's via list (`StateTable::Via`), or 0 when the path has none.
  uint32_t via = 0;
  // How the state was reached: 0 not at all (a seed), 1 + k by grid step k
  // from the state one step back, 16 + L by a via from layer L at the same
  // point, kExplicitPredecessor through a link kept aside (pattern links).
  uint8_t predecessor = 0;
  bool costed = false;  // `g` holds the state's best cost
  bool used = false;

  bool has_via() const { return via != 0; }
};

inline constexpr uint8_t kExplicitPredecessor = 255;

class StateTable {
 public:
  // Room for `capacity` slots (a power of two, at least 16); the table
  // doubles when half full.
  explicit StateTable(uint64_t capacity = 65536);
  ~StateTable();
  StateTable(const StateTable&) = delete;
  StateTable& operator=(const StateTable&) = delete;
  // Empties the table and makes room for at least `capacity` slots, with no
  // frame.
  void Reset(uint64_t capacity);
  // Keeps the states on the grid of `step` inside the box on the first
  // `layers` layers in a dense array of 32 x 32 tiles, each made when first
  // written, instead of the hash slots: a search's neighbours then sit next
  // to each other in memory. Other states still go to the slots. No frame
  // (false) when the box would hold more than 2^32 states.
  bool Frame(const Bounds& box, int64_t step, uint64_t layers);

  // The record of the state, or null.
  const StateRecord* Find(const State& state) const;
  StateRecord* Find(const State& state);
  // The record of the state, made (no cost, no predecessor) when missing.
  // The reference lasts until the next call of Insert.
  StateRecord& Insert(const State& state);
  uint64_t Size() const { return size_; }

  // A state's key: its column, row and layer in the frame when the frame
  // holds it, else (top bit set) the index of a copy kept aside. Keys name
  // framed states without a division, and their neighbours by addition.
  uint64_t KeyOf(const State& state);
  State StateOf(uint64_t key) const;
  // The key of the framed state `columns` and `rows` grid steps from the
  // framed state of `key`, or kNoKey when either is not framed.
  uint64_t Beside(uint64_t key, int64_t columns, int64_t rows) const {
    if ((key & kLooseKey) != 0) return kNoKey;
    const uint64_t column = (key & kKeyFieldMask) + static_cast<uint64_t>(columns);
    const uint64_t row = (key >> kKeyRowShift & kKeyFieldMask) + static_cast<uint64_t>(rows);
    if (column >= columns_ || row >= rows_) return kNoKey;
    return (key & ~(kKeyFieldMask | kKeyFieldMask << kKeyRowShift)) | column | row << kKeyRowShift;
  }
  // The key of the framed state of `key` on another layer, or kNoKey.
  uint64_t OnLayer(uint64_t key, RoutingLayer layer) const {
    if ((key & kLooseKey) != 0 || layer >= layers_) return kNoKey;
    return (key & ~(uint64_t{0xff} << kKeyLayerShift)) | static_cast<uint64_t>(layer) << kKeyLayerShift;
  }
  // Find and Insert by key; both as by the state the key names.
  const StateRecord* Find(uint64_t key) const;
  StateRecord& Insert(uint64_t key);
  static constexpr uint64_t kNoKey = UINT64_MAX;

  // Keeps a via point; the result goes into `StateRecord::via`.
  uint32_t AddVia(Point point);
  // The via point of a nonzero `StateRecord::via`.
  Point Via(uint32_t via) const { return vias_[via - 1]; }

 private:
  static constexpr uint64_t kTileBits = 5;
  static constexpr uint64_t kTileSide = uint64_t{1} << kTileBits;
  static constexpr uint64_t kNotDense = UINT64_MAX;
  // Framed keys: column in bits 0-27, row in bits 28-55, layer above.
  static constexpr uint64_t kKeyRowShift = 28;
  static constexpr uint64_t kKeyLayerShift = 56;
  static constexpr uint64_t kKeyFieldMask = (uint64_t{1} << kKeyRowShift) - 1;
  static constexpr uint64_t kLooseKey = uint64_t{1} << 63;

  // A state off the frame with its record.
  struct Slot {
    State state;
    StateRecord record;
  };

  uint64_t SlotOf(const State& state) const;
  void Grow();
  // Hands the tiles to the thread's pool (as many as it keeps) and drops the
  // rest.
  void ReleaseTiles();
  // The dense position (tile << 10 | place in tile), or kNotDense.
  uint64_t DensePosition(const State& state) const;
  // The framed key of the state, or kNotDense.
  uint64_t FramedKey(const State& state) const;
  uint64_t DensePositionOfKey(uint64_t key) const {
    const uint64_t column = key & kKeyFieldMask;
    const uint64_t row = key >> kKeyRowShift & kKeyFieldMask;
    const uint64_t layer = key >> kKeyLayerShift;
    const uint64_t tile = (layer * tile_rows_ + (row >> kTileBits)) * tile_columns_ + (column >> kTileBits);
    return tile << (2 * kTileBits) | (row & (kTileSide - 1)) << kTileBits | (column & (kTileSide - 1));
  }
  StateRecord& DenseInsert(uint64_t at);
  // v / step for 0 <= v, exact: a multiply by the reciprocal, then mended.
  uint64_t DivideByStep(uint64_t v) const;

  std::vector<Slot> slots_;
  uint64_t size_ = 0;    // records made, dense and hashed
  uint64_t hashed_ = 0;  // records in the slots
  uint64_t mask_ = 0;
  std::vector<Point> vias_;
  std::vector<State> loose_;  // the states of loose keys

  // The frame: its origin, grid step and size in nodes, tiles and layers.
  bool framed_ = false;
  Point origin_;
  uint64_t step_ = 1;
  uint64_t reciprocal_ = 0;  // floor((2^64 - 1) / step)
  uint64_t columns_ = 0;
  uint64_t rows_ = 0;
  uint64_t layers_ = 0;
  uint64_t tile_columns_ = 0;
  uint64_t tile_rows_ = 0;
  std::vector<std::unique_ptr<StateRecord[]>> tiles_;
};

// A grid cell on a layer packed into one word.
uint64_t CellKey(int64_t x, int64_t y, RoutingLayer layer, int64_t step);

// The grid points whose cell keys a map holds, as a box: a point well
// outside it has a cell key no such point has, so the map need not be asked.
// Cell keys truncate x / step and y / step and wrap beyond 2^28 cells from
// the origin, so the screen answers only within 2^28 - 1 cells of it.
class CellKeyScreen {
 public:
  explicit CellKeyScreen(int64_t step = 0);
  // Notes a grid point whose key goes into the map.
  void Include(Point p);
  // True when no key of the map can be the key of `p`'s cell.
  bool Clear(Point p) const {
    if (!usable_ || p.x < -limit_ || p.x > limit_ || p.y < -limit_ || p.y > limit_) return false;
    if (!box_.valid) return true;
    return p.x <= box_.min_x - step_ || p.x >= box_.max_x + step_ || p.y <= box_.min_y - step_ ||
           p.y >= box_.max_y + step_;
  }

 private:
  int64_t step_ = 0;
  int64_t limit_ = 0;  // (2^28 - 1) * step
  bool usable_ = false;
  Bounds box_;
};

inline bool SamePointStates(const State& a, const State& b) { return a.x == b.x && a.y == b.y; }

inline uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum < a ? UINT64_MAX : sum;
}

// The state of one call of the search, from set-up to the result.
class GridSearch {
 public:
  GridSearch(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
             const RoutingTraceContext& trace, const RoutingControl* control,
             std::span<const MazeTerminalRef> terminals, std::span<const Point> forbidden_via_sites,
             std::span<const CopperGoal> copper_goals, std::span<const SkeletonDisc> skeleton_discs,
             ScopeWorld* world);
  ~GridSearch();
  GridSearch(const GridSearch&) = delete;
  GridSearch& operator=(const GridSearch&) = delete;

  MazeRouteResult Run();

 private:
  // The order of one call; each returns false when the call stops there.
  bool CheckInputs();
  bool FindTerminals();
  bool ChooseObstacleModel();
  bool CollectAccesses();
  void SetUpSearch();
  void BuildIndexes();
  bool AttemptPattern();  // true when a pattern was taken
  bool SearchAStar();     // true when a goal was reached
  void Finish();          // path, copper and validation
  void FinishWithoutPath();
  void NameBlockersAsRebuilt();
  void Stop();            // runtime and run_terminal

  // Pieces of the search.
  std::optional<State> Predecessor(const State& state) const;
  // The same with the state's record (null when it has none) at hand.
  std::optional<State> PredecessorOf(const State& state, const StateRecord* record) const;
  // Records the state's cost, how it was reached and its via point (as
  // `StateRecord::via`), and queues it.
  void Reach(uint64_t key, const State& next, uint64_t g, uint8_t how, uint32_t via);
  uint64_t Metric(uint64_t dx, uint64_t dy) const;
  uint64_t Heuristic(const State& state) const;
  bool PadStepRefused(Point a, Point b, RoutingLayer layer) const;
  bool OnSurfacePadCentre(Point a, Point b, RoutingLayer layer) const;
  bool PatternSegmentPasses(const State& a, const State& b);
  // `via` is the expanded state's `StateRecord::via`.
  // `key` is the state's `StateTable` key.
  void ExpandSteps(const State& state, uint64_t key, uint64_t g, uint32_t via, const std::string& state_id);
  void ConsiderVia(const State& state, uint64_t key, uint64_t g, uint32_t via, const std::string& state_id);
  bool IsGoal(const State& state) const;
  void Push(uint64_t key, const State& state, uint64_t g);
  void PublishPicture(const State& state);
  void EmitAccessEvents(const char* side, const std::vector<TerminalAccess>& accesses);
  uint64_t StepPenalty(const State& next, uint64_t cost) const;
  bool SurfacePadEscapePasses(const Terminal& terminal, const std::vector<State>& path) const;

  // Inputs.
  const Board& board;
  const RoutingScope& scope;
  const RoutingConfig& config;
  const RoutingTraceContext& trace;
  const RoutingControl* control;
  std::span<const MazeTerminalRef> terminal_refs;
  std::span<const Point> forbidden_via_sites;
  std::span<const CopperGoal> given_copper_goals;
  std::span<const SkeletonDisc> discs;
  ScopeWorld* world = nullptr;

  MazeRouteResult result;
  uint64_t started = 0;  // steady-clock nanoseconds
  int32_t net = 0;
  int64_t step = 0;
  int64_t width = 0;
  int64_t margin = 0;
  uint64_t budget = 0;
  uint64_t via_cost = 0;

  std::vector<Terminal> terminals;  // start, goal
  RoutingLayer start_layer = 0;
  RoutingLayer goal_layer = 0;

  LegalityCache* cache = nullptr;  // when in use
  RoutingGeometry own_geometry;
  const RoutingGeometry* geometry = nullptr;

  BlockerMaps start_blockers;
  BlockerMaps goal_blockers;
  BlockerMaps search_blockers;
  // Steps the search refused on an appended model (expanded cell << 8 |
  // direction), asked again of a rebuilt model when the search fails.
  std::vector<uint64_t> refused_steps;
  std::vector<TerminalAccess> start_accesses;
  std::vector<TerminalAccess> goal_accesses;
  std::vector<CopperGoal> copper_goals;
  std::vector<State> surface_pad_centres;

  std::vector<Direction> directions;
  bool diagonal = false;
  std::optional<SearchDisplay> display;
  // Best cost, predecessor and via origin of every state reached.
  StateTable states{16};  // sized in SetUpSearch
  std::unordered_map<State, State, StateHash> explicit_predecessors;  // pattern links
  std::unordered_map<State, uint64_t, StateHash> start_origin;
  std::unordered_map<State, uint64_t, StateHash> goal_index;
  bool cheaper_via = false;
  SearchQueue queue;
  uint64_t sequence = 0;

  std::unordered_set<uint64_t> copper_goal_cells;
  std::vector<Point> point_goals;
  std::vector<NetPad> net_pads;
  std::unordered_map<uint64_t, std::vector<uint64_t>> net_pad_cells;
  std::vector<Point> contacts;
  std::unordered_map<uint64_t, std::vector<uint64_t>> contact_cells;
  CellKeyScreen pad_cell_screen;  // the points of net_pad_cells and contact_cells
  Bounds goal_points;             // the points of goal_index
  std::optional<Bounds> search_box;
  bool net_has_vias = false;
  std::vector<const Track*> net_tracks;  // the net's own tracks, for via contacts
  std::optional<PadBoxScreen> own_pad_screen;  // made at the first via considered
  const PadBoxScreen* pad_screen = nullptr;    // the world's or the own one

  // Calls visit(footprint index, pad index) for every pad of the net, and
  // visit(track) for every track of the net, in board order: from the
  // world's lists when there is a world, else by walking the board.
  template <typename Visit>
  void ForNetPads(Visit&& visit) const {
    if (world != nullptr) {
      for (const auto& [f, p] : world->nets.PadsOf(net)) visit(f, p);
      return;
    }
    for (uint64_t f = 0; f < board.footprints.size(); ++f) {
      const std::vector<Pad>& pads = board.footprints[f].pads;
      for (uint64_t p = 0; p < pads.size(); ++p) {
        if (pads[p].net == net) visit(f, p);
      }
    }
  }
  template <typename Visit>
  void ForNetTracks(Visit&& visit) const {
    if (world != nullptr) {
      for (const uint64_t i : world->nets.TracksOf(net)) visit(board.tracks[i]);
      return;
    }
    for (const Track& track : board.tracks) {
      if (track.net == net) visit(track);
    }
  }
  // The world's capability report for this configuration, once checked.
  const RoutingCapabilityReport* world_capabilities = nullptr;
  // The board's own report, checked when there is no world.
  RoutingCapabilityReport own_capabilities;

  State reached;
  bool ended_on_copper = false;
};

}  // namespace router::routing::maze_internal
