// The grid search for one connection: the order of one call, and its set-up
// from the input checks to the first push (terminals, layers, obstacle model,
// accesses, prefill, indexes and seeding).

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/pad_geometry.h"
#include "core/thread_placement.h"
#include "core/tickwarden.h"
#include "geometry/board_outline.h"
#include "routing/maze/maze_router_internal.h"
#include "routing/validation/routing_validator.h"

namespace router::routing::maze_internal {

namespace {

uint64_t SteadyNanoseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

bool Multiple(int64_t v, int64_t s) { return v % s == 0; }

// Automatic prefill starts only over regions of at least this many grid
// nodes times layers; the broad phase draws its line at the same size.
constexpr uint64_t kPrefillMinimumNodes = 1024;
// The state table starts with room for the states of a box this many times
// the terminals' box, within these bounds (it still grows when needed).
constexpr uint64_t kStateTableMinimum = 1024;
constexpr uint64_t kStateTableMaximum = 65536;
// Hash slots beside a frame.
constexpr uint64_t kFramedSlots = 64;

// Grid nodes of the box on every layer, saturating.
uint64_t NodeLayers(const Bounds& box, int64_t step, uint64_t layers) {
  if (!box.valid || step < 1) return 0;
  const unsigned __int128 columns = static_cast<unsigned __int128>(static_cast<__int128>(box.max_x) - box.min_x) / step + 1;
  const unsigned __int128 rows = static_cast<unsigned __int128>(static_cast<__int128>(box.max_y) - box.min_y) / step + 1;
  const unsigned __int128 n = columns * rows * std::max<uint64_t>(layers, 1);
  return n > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(n);
}

}  // namespace

uint64_t CellKey(int64_t x, int64_t y, RoutingLayer layer, int64_t step) {
  const int64_t s = std::max<int64_t>(step, 1);
  constexpr uint64_t kMask = (uint64_t{1} << 29) - 1;
  const uint64_t row = (static_cast<uint64_t>(y / s) + 268435456ULL) & kMask;
  const uint64_t column = (static_cast<uint64_t>(x / s) + 268435456ULL) & kMask;
  return row | (column << 29) | (static_cast<uint64_t>(layer) << 58);
}

CellKeyScreen::CellKeyScreen(int64_t step) {
  constexpr int64_t kCells = (int64_t{1} << 28) - 1;
  if (step < 1 || step > INT64_MAX / 4 / kCells) return;
  step_ = step;
  limit_ = kCells * step;
  usable_ = true;
}

void CellKeyScreen::Include(Point p) {
  // A point the screen cannot place keeps every question for the map.
  if (p.x < -limit_ || p.x > limit_ || p.y < -limit_ || p.y > limit_) usable_ = false;
  box_.Include(p);
}

namespace {

// Four-way heap on (g, sequence).
template <typename Entry>
bool EntryAfter(const Entry& a, const Entry& b) {
  return a.g != b.g ? a.g > b.g : a.sequence > b.sequence;
}

}  // namespace

void SearchQueue::Reserve(uint64_t n) {
  if (spare_.empty()) spare_.emplace_back();
  spare_.back().reserve(static_cast<size_t>(n));
}

std::vector<SearchQueue::Entry>& SearchQueue::LevelFor(uint64_t f) {
  if (last_ != levels_.end() && last_->first == f) return last_->second;
  auto [it, made] = levels_.try_emplace(f);
  if (made && !spare_.empty()) {
    it->second = std::move(spare_.back());
    spare_.pop_back();
  }
  last_ = it;
  return it->second;
}

void SearchQueue::push(const SearchNode& node) {
  std::vector<Entry>& heap = LevelFor(node.f);
  const Entry entry{node.g, node.sequence, node.key};
  size_t i = heap.size();
  heap.push_back(entry);
  while (i > 0) {
    const size_t parent = (i - 1) / 4;
    if (!EntryAfter(heap[parent], entry)) break;
    heap[i] = heap[parent];
    i = parent;
  }
  heap[i] = entry;
  ++size_;
}

void SearchQueue::pop() {
  const auto level = levels_.begin();
  std::vector<Entry>& heap = level->second;
  --size_;
  const Entry last = heap.back();
  heap.pop_back();
  const size_t n = heap.size();
  if (n == 0) {
    if (last_ == level) last_ = levels_.end();
    spare_.push_back(std::move(heap));
    levels_.erase(level);
    return;
  }
  size_t i = 0;
  for (;;) {
    const size_t first = 4 * i + 1;
    if (first >= n) break;
    size_t best = first;
    const size_t end = std::min(first + 4, n);
    for (size_t c = first + 1; c < end; ++c) {
      if (EntryAfter(heap[best], heap[c])) best = c;
    }
    if (!EntryAfter(last, heap[best])) break;
    heap[i] = heap[best];
    i = best;
  }
  heap[i] = last;
}

std::vector<SearchNode> SearchQueue::Nodes() const {
  std::vector<SearchNode> nodes;
  nodes.reserve(static_cast<size_t>(size_));
  for (const auto& [f, heap] : levels_) {
    for (const Entry& e : heap) nodes.push_back(SearchNode{e.key, e.g, f, e.sequence});
  }
  return nodes;
}

namespace {

// Tiles a finished search hands back for the next search on its thread, so
// that net after net does not fault fresh pages in for every tile; a tile
// taken out is cleared as a new one would be. A tile is 16 KiB.
constexpr size_t kPooledTiles = 256;

std::vector<std::unique_ptr<StateRecord[]>>& TilePool() {
  thread_local std::vector<std::unique_ptr<StateRecord[]>> pool;
  return pool;
}

}  // namespace

StateTable::StateTable(uint64_t capacity) { Reset(capacity); }

StateTable::~StateTable() { ReleaseTiles(); }

void StateTable::ReleaseTiles() {
  std::vector<std::unique_ptr<StateRecord[]>>& pool = TilePool();
  for (std::unique_ptr<StateRecord[]>& tile : tiles_) {
    if (tile && pool.size() < kPooledTiles) pool.push_back(std::move(tile));
  }
  tiles_.clear();
}

void StateTable::Reset(uint64_t capacity) {
  uint64_t size = 16;
  while (size < capacity) size <<= 1;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  size_ = 0;
  hashed_ = 0;
  vias_.clear();
  loose_.clear();
  framed_ = false;
  ReleaseTiles();
}

bool StateTable::Frame(const Bounds& box, int64_t step, uint64_t layers) {
  framed_ = false;
  ReleaseTiles();
  if (!box.valid || step < 1 || layers == 0 || size_ != 0) return false;
  const unsigned __int128 columns =
      static_cast<unsigned __int128>(static_cast<__int128>(box.max_x) - box.min_x) / static_cast<uint64_t>(step) + 1;
  const unsigned __int128 rows =
      static_cast<unsigned __int128>(static_cast<__int128>(box.max_y) - box.min_y) / static_cast<uint64_t>(step) + 1;
  const unsigned __int128 tile_columns = (columns + kTileSide - 1) / kTileSide;
  const unsigned __int128 tile_rows = (rows + kTileSide - 1) / kTileSide;
  if (tile_columns * tile_rows * layers * kTileSide * kTileSide > (static_cast<unsigned __int128>(1) << 32)) {
    return false;
  }
  // Keys hold a column and a row in 28 bits each and the layer in 7.
  if (columns + 1 > kKeyFieldMask || rows + 1 > kKeyFieldMask || layers >= 128) return false;
  // The frame starts on the grid at or below the box's corner.
  auto grid_floor = [step](int64_t v) {
    int64_t q = v / step;
    if (v % step != 0 && v < 0) --q;
    return q * step;
  };
  origin_ = Point{grid_floor(box.min_x), grid_floor(box.min_y)};
  step_ = static_cast<uint64_t>(step);
  reciprocal_ = UINT64_MAX / step_;
  columns_ = static_cast<uint64_t>(columns) + 1;
  rows_ = static_cast<uint64_t>(rows) + 1;
  layers_ = layers;
  tile_columns_ = (columns_ + kTileSide - 1) / kTileSide;
  tile_rows_ = (rows_ + kTileSide - 1) / kTileSide;
  tiles_.resize(static_cast<size_t>(tile_columns_ * tile_rows_ * layers_));
  framed_ = true;
  return true;
}

uint64_t StateTable::DivideByStep(uint64_t v) const {
  // floor((2^64 - 1) / step) * v / 2^64 never exceeds v / step and falls
  // short of it by less than two: mend it by the remainder. q * step <= v,
  // so the products fit in 64 bits.
  uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(v) * reciprocal_) >> 64);
  while (v - q * step_ >= step_) ++q;
  return q;
}

uint64_t StateTable::FramedKey(const State& state) const {
  if (!framed_ || state.layer >= layers_ || state.x < origin_.x || state.y < origin_.y) return kNotDense;
  const uint64_t dx = static_cast<uint64_t>(state.x) - static_cast<uint64_t>(origin_.x);
  const uint64_t dy = static_cast<uint64_t>(state.y) - static_cast<uint64_t>(origin_.y);
  const uint64_t column = DivideByStep(dx);
  const uint64_t row = DivideByStep(dy);
  if (column >= columns_ || row >= rows_ || column * step_ != dx || row * step_ != dy) return kNotDense;
  return column | row << kKeyRowShift | static_cast<uint64_t>(state.layer) << kKeyLayerShift;
}

uint64_t StateTable::DensePosition(const State& state) const {
  const uint64_t key = FramedKey(state);
  return key == kNotDense ? kNotDense : DensePositionOfKey(key);
}

uint64_t StateTable::KeyOf(const State& state) {
  const uint64_t key = FramedKey(state);
  if (key != kNotDense) return key;
  loose_.push_back(state);
  return kLooseKey | (loose_.size() - 1);
}

State StateTable::StateOf(uint64_t key) const {
  if ((key & kLooseKey) != 0) return loose_[static_cast<size_t>(key & ~kLooseKey)];
  const uint64_t column = key & kKeyFieldMask;
  const uint64_t row = key >> kKeyRowShift & kKeyFieldMask;
  return State{static_cast<int64_t>(static_cast<uint64_t>(origin_.x) + column * step_),
               static_cast<int64_t>(static_cast<uint64_t>(origin_.y) + row * step_),
               static_cast<RoutingLayer>(key >> kKeyLayerShift)};
}

const StateRecord* StateTable::Find(uint64_t key) const {
  if ((key & kLooseKey) != 0) return Find(loose_[static_cast<size_t>(key & ~kLooseKey)]);
  const uint64_t at = DensePositionOfKey(key);
  const StateRecord* tile = tiles_[static_cast<size_t>(at >> (2 * kTileBits))].get();
  if (tile == nullptr) return nullptr;
  const StateRecord& r = tile[at & (kTileSide * kTileSide - 1)];
  return r.used ? &r : nullptr;
}

StateRecord& StateTable::Insert(uint64_t key) {
  if ((key & kLooseKey) != 0) return Insert(State(loose_[static_cast<size_t>(key & ~kLooseKey)]));
  return DenseInsert(DensePositionOfKey(key));
}

uint64_t StateTable::SlotOf(const State& state) const {
  uint64_t h = static_cast<uint64_t>(state.x) * 0x9e3779b97f4a7c15ULL;
  h ^= static_cast<uint64_t>(state.y) * 0xc2b2ae3d27d4eb4fULL;
  h ^= static_cast<uint64_t>(state.layer) * 0x165667b19e3779f9ULL;
  h ^= h >> 29;
  return h & mask_;
}

const StateRecord* StateTable::Find(const State& state) const {
  if (const uint64_t at = DensePosition(state); at != kNotDense) {
    const StateRecord* tile = tiles_[static_cast<size_t>(at >> (2 * kTileBits))].get();
    if (tile == nullptr) return nullptr;
    const StateRecord& r = tile[at & (kTileSide * kTileSide - 1)];
    return r.used ? &r : nullptr;
  }
  for (uint64_t i = SlotOf(state);; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (!slot.record.used) return nullptr;
    if (slot.state == state) return &slot.record;
  }
}

StateRecord* StateTable::Find(const State& state) {
  return const_cast<StateRecord*>(static_cast<const StateTable*>(this)->Find(state));
}

StateRecord& StateTable::DenseInsert(uint64_t at) {
  std::unique_ptr<StateRecord[]>& tile = tiles_[static_cast<size_t>(at >> (2 * kTileBits))];
  if (!tile) {
    std::vector<std::unique_ptr<StateRecord[]>>& pool = TilePool();
    if (pool.empty()) {
      tile = std::make_unique<StateRecord[]>(kTileSide * kTileSide);
    } else {
      tile = std::move(pool.back());
      pool.pop_back();
      std::fill(tile.get(), tile.get() + kTileSide * kTileSide, StateRecord{});
    }
  }
  StateRecord& r = tile[at & (kTileSide * kTileSide - 1)];
  if (!r.used) {
    r.used = true;
    ++size_;
  }
  return r;
}

StateRecord& StateTable::Insert(const State& state) {
  if (const uint64_t at = DensePosition(state); at != kNotDense) return DenseInsert(at);
  if ((hashed_ + 1) * 2 > slots_.size()) Grow();
  for (uint64_t i = SlotOf(state);; i = (i + 1) & mask_) {
    Slot& slot = slots_[i];
    if (!slot.record.used) {
      slot.state = state;
      slot.record = StateRecord{};
      slot.record.used = true;
      ++size_;
      ++hashed_;
      return slot.record;
    }
    if (slot.state == state) return slot.record;
  }
}

uint32_t StateTable::AddVia(Point point) {
  // A search keeps at most one via point per expansion, and the queue of a
  // search of 2^32 expansions would not fit in memory long before.
  if (!vias_.empty() && vias_.back() == point) return static_cast<uint32_t>(vias_.size());
  vias_.push_back(point);
  return static_cast<uint32_t>(vias_.size());
}

void StateTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  mask_ = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.record.used) continue;
    for (uint64_t i = SlotOf(slot.state);; i = (i + 1) & mask_) {
      if (!slots_[i].record.used) {
        slots_[i] = slot;
        break;
      }
    }
  }
}

MazeRouteResult RouteTwoTerminalNetWith(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                        const RoutingTraceContext& trace, const RoutingControl* control,
                                        std::span<const MazeTerminalRef> terminals,
                                        std::span<const Point> forbidden_via_sites,
                                        std::span<const CopperGoal> copper_goals,
                                        std::span<const SkeletonDisc> skeleton_discs, ScopeWorld* world) {
  TICKWARDEN_SCOPE("RouteTwoTerminalNetWith");
  GridSearch search(board, scope, config, trace, control, terminals, forbidden_via_sites, copper_goals,
                    skeleton_discs, world);
  return search.Run();
}

GridSearch::GridSearch(const Board& b, const RoutingScope& s, const RoutingConfig& c, const RoutingTraceContext& t,
                       const RoutingControl* ctl, std::span<const MazeTerminalRef> refs,
                       std::span<const Point> forbidden, std::span<const CopperGoal> goals,
                       std::span<const SkeletonDisc> d, ScopeWorld* w)
    : board(b),
      scope(s),
      config(c),
      trace(t),
      control(ctl),
      terminal_refs(refs),
      forbidden_via_sites(forbidden),
      given_copper_goals(goals),
      discs(d),
      world(w) {}

// Every way out of a search stops the prefill, also an exception.
GridSearch::~GridSearch() {
  if (cache != nullptr) cache->StopPrefill();
}

MazeRouteResult GridSearch::Run() {
  started = SteadyNanoseconds();
  result.seed = config.seed;
  step = config.grid_step;
  width = config.trace_width;
  margin = width / 2 + config.clearance;
  budget = config.search_expansions;
  via_cost = config.via_cost < 0 ? 0 : static_cast<uint64_t>(config.via_cost);

  trace.Emit(TraceEvent::run_started, [&](RoutingTraceEnvelope& e) {
    e.cost.budget_limit = budget;
    e.fields = {TraceText("engine", "maze_two_terminal"),
                TraceNanometres("grid_step_nm", step),
                TraceNanometres("trace_width_nm", width),
                TraceNanometres("clearance_nm", config.clearance),
                TraceNanometres("via_diameter_nm", config.via_diameter),
                TraceNanometres("via_drill_nm", config.via_drill),
                TraceFlag("allow_vias_on_pads", config.via_on_pad_allowed),
                TraceCount("maximum_expansions", budget),
                TraceCount("copper_layers", config.stackup.Count())};
  });

  if (CheckInputs() && FindTerminals() && ChooseObstacleModel() && CollectAccesses()) {
    SetUpSearch();
    BuildIndexes();
    const bool found = (config.pattern_routing && AttemptPattern()) || SearchAStar();
    if (found) {
      Finish();
    } else if (result.status != RouteRunStatus::cancelled) {
      FinishWithoutPath();
    }
  }
  Stop();
  return std::move(result);
}

void GridSearch::Stop() {
  if (cache != nullptr) cache->StopPrefill();
  result.metrics.runtime = static_cast<int64_t>(SteadyNanoseconds() - started);
  trace.Emit(TraceEvent::run_terminal, [&](RoutingTraceEnvelope& e) {
    e.fields = {TraceText("status", std::string(RouteRunStatusName(result.status))),
                TraceCount("expansions", result.metrics.expansions),
                TraceCount("segments", result.preview.segments.size()),
                TraceCount("vias", result.preview.vias.size()),
                TraceNanometres("length_nm", static_cast<int64_t>(result.metrics.route_length_nm))};
    for (const RoutingIssue& issue : result.issues) e.fields.push_back(TraceText("issue", issue.code));
  });
}

bool GridSearch::CheckInputs() {
  const RoutingCapabilityReport* found = nullptr;
  if (world != nullptr) {
    const std::array<int64_t, 4> key{config.trace_width, config.via_diameter, config.via_drill,
                                     config.search_box_margin};
    auto it = world->capabilities.find(key);
    if (it == world->capabilities.end()) {
      it = world->capabilities.emplace(key, EvaluateRoutingCapabilities(board, config)).first;
    }
    found = &it->second;
    world_capabilities = found;
  } else {
    own_capabilities = EvaluateRoutingCapabilities(board, config);
    found = &own_capabilities;
  }
  const RoutingCapabilityReport& report = *found;
  if (!report.Allowed()) {
    result.issues = report.issues;
    for (const RoutingIssue& issue : report.issues) {
      trace.Emit(TraceEvent::capability_blocked, [&](RoutingTraceEnvelope& e) {
        e.decision = TraceDecision::refused;
        e.reason_code = issue.code;
        e.fields = {TraceText("detail", issue.message)};
      });
    }
    return false;
  }
  if (!scope.Valid() || scope.nets.size() != 1) {
    result.issues.push_back(RoutingIssue{"ROUTING_SINGLE_NET_SCOPE_REQUIRED", ""});
    return false;
  }
  net = scope.nets.front();
  return true;
}

bool GridSearch::FindTerminals() {
  ForNetPads([&](uint64_t f, uint64_t p) {
    if (!terminal_refs.empty() &&
        std::none_of(terminal_refs.begin(), terminal_refs.end(),
                     [&](const MazeTerminalRef& ref) { return ref.footprint == f && ref.pad == p; })) {
      return;
    }
    terminals.push_back(*TerminalOf(board, f, p));
  });
  if (terminals.size() != 2) {
    result.issues.push_back(RoutingIssue{"ROUTING_TWO_TERMINALS_REQUIRED", fmt::format("{}", terminals.size())});
    return false;
  }
  // With copper goals standing for the far side, the search starts at the
  // pad the first reference names.
  if (!given_copper_goals.empty() && terminal_refs.size() == 2) {
    const std::optional<std::pair<uint64_t, uint64_t>> first = TerminalIndices(board, terminals[0]);
    if (first && (first->first != terminal_refs[0].footprint || first->second != terminal_refs[0].pad)) {
      std::swap(terminals[0], terminals[1]);
    }
  }
  const std::optional<RoutingLayer> start = FirstAllowedLayer(terminals[0], config);
  const std::optional<RoutingLayer> goal = FirstAllowedLayer(terminals[1], config);
  if (!start || !goal) {
    result.issues.push_back(RoutingIssue{"ROUTING_TERMINAL_LAYER_UNAVAILABLE", ""});
    return false;
  }
  start_layer = *start;
  goal_layer = *goal;
  return true;
}

bool GridSearch::ChooseObstacleModel() {
  if (world != nullptr) {
    pad_screen = &world->pads;
    if (world->cache != nullptr) {
      if (world->cache->Continue(config)) {
        cache = world->cache;
        geometry = &cache->geometry;
      } else {
        own_geometry = BuildRoutingGeometry(board, config);
        geometry = &own_geometry;
      }
    } else {
      // The one value of the model a net's own via size changes: the drill
      // of nets without one of their own, which the hole-spacing test reads.
      world->geometry.default_via_drill = config.via_drill;
      geometry = &world->geometry;
    }
  } else if (config.use_legality_cache && config.legality_cache != nullptr &&
             config.legality_cache->Prepare(board, config)) {
    cache = config.legality_cache;
    geometry = &cache->geometry;
  } else {
    own_geometry = BuildRoutingGeometry(board, config);
    geometry = &own_geometry;
  }
  if (!geometry->Valid()) {
    result.issues = geometry->issues;
    return false;
  }
  return true;
}

void GridSearch::EmitAccessEvents(const char* side, const std::vector<TerminalAccess>& accesses) {
  for (size_t i = 0; i < accesses.size(); ++i) {
    const TerminalAccess& access = accesses[i];
    trace.Emit(TraceEvent::access_candidate, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::generated;
      e.cost.g_cost_nm = static_cast<int64_t>(access.length);
      e.objects.push_back(TraceObjectId{
          "search_state", TraceSearchStateId(Point{access.state.x, access.state.y}, access.state.layer, i)});
      e.fields = {TraceText("terminal", side), TraceCount("ordinal", i)};
    });
    trace.Emit(TraceEvent::access_geometry, [&](RoutingTraceEnvelope& e) {
      e.fields = {TraceText("terminal", side), TraceCount("ordinal", i)};
      TracePathShape path;
      path.layer = access.state.layer;
      for (const State& s : access.path) path.points_nm.push_back(Point{s.x, s.y});
      e.geometry = std::move(path);
    });
  }
  trace.Emit(TraceEvent::access_disposition, [&](RoutingTraceEnvelope& e) {
    if (accesses.empty()) {
      e.decision = TraceDecision::refused;
      e.reason_code = "ROUTING_TERMINAL_ACCESS_BLOCKED";
    } else {
      e.decision = TraceDecision::accepted;
    }
    e.fields = {TraceText("terminal", side), TraceCount("candidates", accesses.size())};
  });
}

bool GridSearch::CollectAccesses() {
  const RoutingStackup& stackup = config.stackup;
  // Centres of the net's surface pads, which steps may not pass over.
  ForNetPads([&](uint64_t f, uint64_t p) {
    const Footprint& footprint = board.footprints[f];
    const Pad& pad = footprint.pads[p];
    if (pad.type != "smd" || (pad.offset.x == 0 && pad.offset.y == 0)) return;
    const Point position = board.PadBoardPosition(footprint, pad);
    const std::array<Point, 4> corners = board.PadBoardCorners(footprint, pad);
    if (!SmdPadEscapePoint(footprint, pad, position, corners, 0, false, 1)) return;
    for (uint64_t i = 0; i < RepresentableLayerCount(stackup); ++i) {
      const RoutingLayer layer = MakeRoutingLayer(i);
      if (PadOnLayer(stackup, pad, footprint, layer)) surface_pad_centres.push_back(State{position.x, position.y, layer});
    }
  });

  const TerminalAccessesForSearch collect(board, config, *geometry, net, margin, discs);
  start_accesses = collect(terminals[0], start_layer, start_blockers);
  goal_accesses = collect(terminals[1], goal_layer, goal_blockers);

  ForNetTracks([&](const Track& track) { net_tracks.push_back(&track); });
  std::erase_if(start_accesses, [&](const TerminalAccess& a) {
    return AccessRunsOnOwnPadTrack(a, terminals[0], net_tracks, stackup);
  });
  std::erase_if(goal_accesses, [&](const TerminalAccess& a) {
    return AccessRunsOnOwnPadTrack(a, terminals[1], net_tracks, stackup);
  });

  // Fan-out vias already placed for a terminal's pad open rings of grid sites
  // around them.
  if (!config.pad_fanouts.empty() && !board.footprints.empty() && step > 0) {
    for (size_t side = 0; side < 2; ++side) {
      const std::optional<std::pair<uint64_t, uint64_t>> indices = TerminalIndices(board, terminals[side]);
      if (!indices) continue;
      std::vector<TerminalAccess>& list = side == 0 ? start_accesses : goal_accesses;
      for (const PadFanout& fanout : config.pad_fanouts) {
        if (fanout.footprint != indices->first || fanout.pad != indices->second) continue;
        const Via* via = nullptr;
        for (const Via& v : board.vias) {
          if (v.net == net && v.at == fanout.via) {
            via = &v;
            break;
          }
        }
        if (via == nullptr) continue;
        const Point p = via->at;
        const int64_t reach = via->diameter / 2 + width / 2;
        const uint64_t rings = std::max<uint64_t>(2, config.terminal_access_rings);
        const int64_t bx = p.x - p.x % step;
        const int64_t by = p.y - p.y % step;
        for (uint64_t i = 0; i < RepresentableLayerCount(stackup); ++i) {
          const RoutingLayer layer = MakeRoutingLayer(i);
          if (!stackup.Enabled(layer)) continue;
          for (uint64_t j = 1; j <= rings; ++j) {
            bool found = false;
            const int64_t span = static_cast<int64_t>(j);
            for (int64_t u = -span; u <= span; ++u) {
              for (int64_t v = -span; v <= span; ++v) {
                if (std::max(u < 0 ? -u : u, v < 0 ? -v : v) != span) continue;
                const Point q{bx + u * step, by + v * step};
                const __int128 dx = static_cast<__int128>(q.x) - p.x;
                const __int128 dy = static_cast<__int128>(q.y) - p.y;
                if (dx * dx + dy * dy < static_cast<__int128>(reach) * reach) continue;
                if (!IsSupportedRouteSegment(p, q, config.angle_policy)) continue;
                if (!ClassifyRoutingSegment(*geometry, p, q, layer, net, margin, config.angle_policy).Legal()) continue;
                if (!SegmentContactsSameNetViasOnlyAtCentres(board, net, p, q, width / 2)) continue;
                list.push_back(TerminalAccess{State{q.x, q.y, layer}, {State{p.x, p.y, layer}, State{q.x, q.y, layer}},
                                              static_cast<uint64_t>(RouteSegmentLengthNm(p, q))});
                found = true;
              }
            }
            if (found) break;
          }
        }
      }
    }
  }

  // Warm the cache around the terminals while the search sets up.
  if (cache != nullptr && config.prefill_threads != 0) {
    Bounds region;
    for (const TerminalAccess& a : start_accesses) region.Include(Point{a.state.x, a.state.y});
    for (const TerminalAccess& a : goal_accesses) region.Include(Point{a.state.x, a.state.y});
    if (region.valid) {
      const int64_t grow = std::max(region.max_x - region.min_x, region.max_y - region.min_y) / 4 + 4 * step;
      Bounds grown;
      grown.Include(Point{region.min_x, region.min_y}, grow);
      grown.Include(Point{region.max_x, region.max_y}, grow);
      uint64_t threads = config.prefill_threads < 0
                             ? std::min<uint64_t>(HelperThreads() > 1 ? HelperThreads() - 1 : 0, 7)
                             : CapHelperThreads(static_cast<uint64_t>(config.prefill_threads));
      // Left to itself, the search fills a small region sooner than threads
      // start: automatic prefill runs only where it pays. States are the
      // same whoever computes them, so this changes no result.
      if (config.prefill_threads < 0 && NodeLayers(grown, step, config.stackup.EnabledCount()) < kPrefillMinimumNodes) {
        threads = 0;
      }
      cache->Prefill(net, grown, margin, config.angle_policy, board, config, threads);
    }
  }

  copper_goals.assign(given_copper_goals.begin(), given_copper_goals.end());

  if (config.join_net_copper) {
    auto on_segment_goal = [](const TerminalAccess& a, const std::vector<CopperGoal>& goals) {
      return std::any_of(goals.begin(), goals.end(), [&](const CopperGoal& g) {
        return g.segment && g.layer == a.state.layer && PointOnSegment(Point{a.state.x, a.state.y}, g.start, g.end);
      });
    };
    ComponentCopper start_copper = ComponentCopperOf(board, terminals[0], net, config, *geometry);
    std::erase_if(start_accesses, [&](const TerminalAccess& a) { return on_segment_goal(a, start_copper.goals); });
    start_accesses.insert(start_accesses.end(), std::make_move_iterator(start_copper.accesses.begin()),
                          std::make_move_iterator(start_copper.accesses.end()));
    ComponentCopper goal_copper = ComponentCopperOf(board, terminals[1], net, config, *geometry);
    std::erase_if(goal_accesses, [&](const TerminalAccess& a) { return on_segment_goal(a, goal_copper.goals); });
    copper_goals.insert(copper_goals.end(), goal_copper.goals.begin(), goal_copper.goals.end());
  }

  if (!discs.empty()) {
    std::erase_if(start_accesses, [&](const TerminalAccess& a) { return AccessMeetsJointDisc(a, discs); });
    std::erase_if(goal_accesses, [&](const TerminalAccess& a) { return AccessMeetsJointDisc(a, discs); });
  }

  EmitAccessEvents("start", start_accesses);
  EmitAccessEvents("goal", goal_accesses);

  const bool start_empty = start_accesses.empty();
  const bool goal_empty = goal_accesses.empty() && copper_goals.empty();
  if (start_empty || goal_empty) {
    result.status = RouteRunStatus::failed;
    result.metrics.unrouted_connections = 1;
    BlockerMaps merged;
    if (start_empty) merged.Merge(start_blockers);
    if (goal_accesses.empty()) merged.Merge(goal_blockers);
    const std::string text = RecordMovableBlockers(result, merged);
    std::string message = start_empty ? "start terminal" : "goal terminal";
    if (!text.empty()) message += "; " + text;
    result.issues.push_back(RoutingIssue{"ROUTING_TERMINAL_ACCESS_BLOCKED", std::move(message)});
    return false;
  }
  return true;
}

void GridSearch::SetUpSearch() {
  diagonal = config.diagonal_search && config.angle_policy != AnglePolicy::orthogonal;
  directions = {{-step, 0, step}, {0, -step, step}, {0, step, step}, {step, 0, step}};
  if (diagonal) {
    const int64_t d = static_cast<int64_t>(static_cast<__int128>(step) * 1414213562 / 1000000000);
    directions.push_back({-step, -step, d});
    directions.push_back({-step, step, d});
    directions.push_back({step, -step, d});
    directions.push_back({step, step, d});
  }
  for (Direction& d : directions) {
    d.columns = d.dx / std::max<int64_t>(step, 1);
    d.rows = d.dy / std::max<int64_t>(step, 1);
  }
  if (cache != nullptr) {
    for (Direction& d : directions) {
      if (const std::optional<size_t> cached = LegalityCache::DirectionOf(Point{d.dx, d.dy}, step)) {
        d.cached = static_cast<int>(*cached);
      }
    }
  }
  if (control != nullptr) {
    std::vector<std::string> names(config.stackup.Names().begin(), config.stackup.Names().end());
    display.emplace(control, "Grid", net, std::vector<RouteSegment>{}, std::move(names), budget);
  }
  for (size_t i = 0; i < goal_accesses.size(); ++i) {
    goal_index.emplace(goal_accesses[i].state, i);
    goal_points.Include(Point{goal_accesses[i].state.x, goal_accesses[i].state.y});
  }
  const uint64_t escape = config.escape_via_cost < 0 ? 0 : static_cast<uint64_t>(config.escape_via_cost);
  const uint64_t least = static_cast<uint64_t>(std::max<int64_t>(LeastViaCost(*geometry, config), 0));
  cheaper_via = escape != 0 && escape < via_cost && least < via_cost;
  for (const Via& via : board.vias) {
    if (via.net == net) {
      net_has_vias = true;
      break;
    }
  }

  // The state table and the queue are sized from the box the search is
  // likely to stay in: the accesses' box grown as the prefill grows it, or
  // the search box when that is smaller.
  {
    Bounds box;
    for (const TerminalAccess& a : start_accesses) box.Include(Point{a.state.x, a.state.y});
    for (const TerminalAccess& a : goal_accesses) box.Include(Point{a.state.x, a.state.y});
    for (const CopperGoal& g : copper_goals) {
      box.Include(g.start);
      box.Include(g.end);
    }
    uint64_t expected = kStateTableMaximum;
    if (box.valid && step >= 1) {
      const int64_t grow = std::max(box.max_x - box.min_x, box.max_y - box.min_y) / 4 + 4 * step;
      Bounds grown;
      grown.Include(Point{box.min_x, box.min_y}, grow);
      grown.Include(Point{box.max_x, box.max_y}, grow);
      expected = std::clamp(NodeLayers(grown, step, config.stackup.EnabledCount()), kStateTableMinimum,
                            kStateTableMaximum);
    }
    // The hash slots hold only the states off the frame (few, off the grid or
    // past the board) when there is a frame, else all of them, half full at
    // most before they double: sized for all, they cost a search of a few
    // dozen states megabytes to clear.
    states.Reset(kFramedSlots);
    // The grid states inside the board (and the search box) go to a dense
    // frame; the slots keep the rest.
    Bounds frame;
    for (const Point& p : geometry->outline) frame.Include(p);
    if (!frame.valid) frame = board.extent;
    if (frame.valid && config.search_box_margin > 0) {
      Bounds limit;
      for (const TerminalAccess& a : start_accesses) limit.Include(Point{a.state.x, a.state.y}, config.search_box_margin);
      for (const TerminalAccess& a : goal_accesses) limit.Include(Point{a.state.x, a.state.y}, config.search_box_margin);
      for (const CopperGoal& g : copper_goals) {
        limit.Include(g.start, config.search_box_margin);
        limit.Include(g.end, config.search_box_margin);
      }
      if (limit.valid) {
        frame.min_x = std::max(frame.min_x, limit.min_x);
        frame.min_y = std::max(frame.min_y, limit.min_y);
        frame.max_x = std::min(frame.max_x, limit.max_x);
        frame.max_y = std::min(frame.max_y, limit.max_y);
        frame.valid = frame.min_x <= frame.max_x && frame.min_y <= frame.max_y;
      }
    }
    if (!frame.valid || !states.Frame(frame, step, RepresentableLayerCount(config.stackup))) {
      states.Reset(2 * expected);
    }
    queue.Reserve(expected);
  }

  // Copper goals are needed by the heuristic before the first push.
  for (const CopperGoal& goal : copper_goals) {
    if (!goal.segment) point_goals.push_back(goal.start);
  }
  for (size_t i = 0; i < start_accesses.size(); ++i) {
    const TerminalAccess& access = start_accesses[i];
    StateRecord& record = states.Insert(access.state);
    if (!record.costed || access.length < record.g) {
      record.g = access.length;
      record.costed = true;
      start_origin[access.state] = i;
      Push(states.KeyOf(access.state), access.state, access.length);
    }
  }
  trace.Emit(TraceEvent::search_started, [&](RoutingTraceEnvelope& e) {
    e.cost.queue_size_after = queue.size();
    e.cost.budget_limit = budget;
    e.fields = {TraceCount("start_states", queue.size()), TraceCount("goal_states", goal_index.size()),
                TraceCount("neighbour_directions", directions.size())};
  });
}

void GridSearch::BuildIndexes() {
  const RoutingStackup& stackup = config.stackup;
  if (step >= 1) {
    for (const CopperGoal& goal : copper_goals) {
      if (!goal.segment) continue;
      const Point a = goal.start;
      const Point b = goal.end;
      if (a.x != b.x) {
        const int64_t lo = std::min(a.x, b.x);
        const int64_t hi = std::max(a.x, b.x);
        for (int64_t x = FloorDiv(lo, step) * step + (Multiple(lo, step) ? 0 : step); x <= hi; x += step) {
          const __int128 numerator = static_cast<__int128>(x - a.x) * (b.y - a.y);
          const __int128 denominator = static_cast<__int128>(b.x) - a.x;
          if (numerator % denominator != 0) continue;
          const __int128 y = numerator / denominator + a.y;
          if (y % step != 0) continue;
          copper_goal_cells.insert(CellKey(x, static_cast<int64_t>(y), goal.layer, step));
        }
      } else if (Multiple(a.x, step)) {
        const int64_t lo = std::min(a.y, b.y);
        const int64_t hi = std::max(a.y, b.y);
        for (int64_t y = FloorDiv(lo, step) * step + (Multiple(lo, step) ? 0 : step); y <= hi; y += step) {
          copper_goal_cells.insert(CellKey(a.x, y, goal.layer, step));
        }
      }
    }
  }

  pad_cell_screen = CellKeyScreen(step);
  if (step > 0) {
    std::vector<std::pair<uint64_t, uint64_t>> terminal_indices;
    for (const Terminal& t : terminals) {
      if (const auto indices = TerminalIndices(board, t)) terminal_indices.push_back(*indices);
    }
    ForNetPads([&](uint64_t f, uint64_t p) {
        const Footprint& footprint = board.footprints[f];
        const Pad& pad = footprint.pads[p];
        if (pad.type != "smd") return;
        NetPad entry;
        const std::array<Point, 4> corners = board.PadBoardCorners(footprint, pad);
        entry.corners.assign(corners.begin(), corners.end());
        for (const std::string& name : pad.layers) {
          if (const std::optional<RoutingLayer> layer = stackup.Find(name)) entry.layers.push_back(*layer);
        }
        entry.terminal = std::find(terminal_indices.begin(), terminal_indices.end(), std::make_pair(f, p)) !=
                         terminal_indices.end();
        entry.centre = board.PadBoardPosition(footprint, pad);
        net_pads.push_back(std::move(entry));
    });
    for (uint64_t i = 0; i < net_pads.size(); ++i) {
      const NetPad& pad = net_pads[i];
      if (pad.layers.empty()) continue;
      Bounds box;
      for (const Point& c : pad.corners) box.Include(c);
      const int64_t x_first = step * (FloorDiv(box.min_x, step) - 1);
      const int64_t x_last = step * (FloorDiv(box.max_x, step) + 1);
      const int64_t y_first = step * (FloorDiv(box.min_y, step) - 1);
      const int64_t y_last = step * (FloorDiv(box.max_y, step) + 1);
      for (int64_t x = x_first; x <= x_last; x += step) {
        for (int64_t y = y_first; y <= y_last; y += step) {
          pad_cell_screen.Include(Point{x, y});
          for (const RoutingLayer layer : pad.layers) net_pad_cells[CellKey(x, y, layer, step)].push_back(i);
        }
      }
      // Ends of the net's own tracks that stop inside the pad away from its
      // centre: a step through such an end would join the pad off-centre.
      ForNetTracks([&](const Track& track) {
        const std::optional<RoutingLayer> layer = stackup.Find(track.layer);
        if (!layer || std::find(pad.layers.begin(), pad.layers.end(), *layer) == pad.layers.end()) return;
        for (const Point end : {track.start, track.end}) {
          if (end.x < box.min_x || end.x > box.max_x || end.y < box.min_y || end.y > box.max_y) continue;
          if (!geometry::PointInOrOnPolygon(end, pad.corners)) continue;
          const int64_t dx = end.x > pad.centre.x ? end.x - pad.centre.x : pad.centre.x - end.x;
          const int64_t dy = end.y > pad.centre.y ? end.y - pad.centre.y : pad.centre.y - end.y;
          if (dx <= 1 && dy <= 1) continue;
          const uint64_t index = contacts.size();
          contacts.push_back(end);
          for (int64_t x = step * (FloorDiv(end.x, step) - 1); x <= step * (FloorDiv(end.x, step) + 1); x += step) {
            for (int64_t y = step * (FloorDiv(end.y, step) - 1); y <= step * (FloorDiv(end.y, step) + 1);
                 y += step) {
              pad_cell_screen.Include(Point{x, y});
              contact_cells[CellKey(x, y, *layer, step)].push_back(index);
            }
          }
        }
      });
    }
  }

  if (config.search_box_margin > 0) {
    Bounds box;
    for (const TerminalAccess& a : start_accesses) box.Include(Point{a.state.x, a.state.y}, config.search_box_margin);
    for (const TerminalAccess& a : goal_accesses) box.Include(Point{a.state.x, a.state.y}, config.search_box_margin);
    for (const CopperGoal& g : copper_goals) {
      box.Include(g.start, config.search_box_margin);
      box.Include(g.end, config.search_box_margin);
    }
    if (box.valid) search_box = box;
  }
}

}  // namespace router::routing::maze_internal
