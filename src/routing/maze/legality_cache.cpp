#include "routing/maze/legality_cache.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "core/thread_placement.h"
#include "core/tickwarden.h"
#include "routing/maze/maze_grid.h"
#include "routing/model/routing_geometry.h"
#include "routing/model/routing_model.h"
#include "routing/fanout/via_in_pad.h"

namespace router::routing {

// ---------------------------------------------------------------------------
// Paged state arrays

template <typename Word>
void PagedStates<Word>::Release() {
  if (!pages_) return;
  const uint64_t count = (size_ + kPageSize - 1) >> kPageBits;
  for (uint64_t i = 0; i < count; ++i) delete[] pages_[i].load(std::memory_order_relaxed);
  pages_.reset();
}

template <typename Word>
void PagedStates<Word>::Reset(uint64_t size) {
  Release();
  size_ = size;
  const uint64_t count = (size + kPageSize - 1) >> kPageBits;
  if (count == 0) return;
  pages_ = std::make_unique<std::atomic<Word*>[]>(count);
  for (uint64_t i = 0; i < count; ++i) pages_[i].store(nullptr, std::memory_order_relaxed);
}

template <typename Word>
void PagedStates<Word>::Clear() {
  Reset(size_);
}

template <typename Word>
Word PagedStates<Word>::Load(uint64_t index) const {
  if (index >= size_) return 0;
  const Word* page = pages_[index >> kPageBits].load(std::memory_order_acquire);
  if (page == nullptr) return 0;
  return std::atomic_ref<const Word>(page[index & (kPageSize - 1)]).load(std::memory_order_relaxed);
}

template <typename Word>
void PagedStates<Word>::Or(uint64_t index, Word bits) {
  if (index >= size_) return;
  std::atomic<Word*>& slot = pages_[index >> kPageBits];
  Word* page = slot.load(std::memory_order_acquire);
  if (page == nullptr) {
    Word* fresh = new Word[kPageSize]();
    if (slot.compare_exchange_strong(page, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
      page = fresh;
    } else {
      delete[] fresh;  // another thread made the page first; `page` holds it
    }
  }
  std::atomic_ref<Word>(page[index & (kPageSize - 1)]).fetch_or(bits, std::memory_order_relaxed);
}

template <typename Word>
void PagedStates<Word>::Zero(uint64_t index) {
  if (index >= size_) return;
  Word* page = pages_[index >> kPageBits].load(std::memory_order_acquire);
  if (page == nullptr) return;
  std::atomic_ref<Word>(page[index & (kPageSize - 1)]).store(0, std::memory_order_relaxed);
}

template <typename Word>
void PagedStates<Word>::ZeroRange(uint64_t first, uint64_t last) {
  if (size_ == 0 || first > last || first >= size_) return;
  last = std::min(last, size_ - 1);
  while (first <= last) {
    const uint64_t page_end = ((first >> kPageBits) + 1) << kPageBits;  // exclusive
    const uint64_t stop_at = std::min(last + 1, page_end);
    Word* page = pages_[first >> kPageBits].load(std::memory_order_acquire);
    if (page != nullptr) {
      for (uint64_t i = first; i < stop_at; ++i) {
        std::atomic_ref<Word>(page[i & (kPageSize - 1)]).store(0, std::memory_order_relaxed);
      }
    }
    first = stop_at;
  }
}

template <typename Word>
uint64_t PagedStates<Word>::PagesHeld() const {
  uint64_t held = 0;
  const uint64_t count = (size_ + kPageSize - 1) >> kPageBits;
  for (uint64_t i = 0; i < count; ++i) {
    if (pages_[i].load(std::memory_order_acquire) != nullptr) ++held;
  }
  return held;
}

template class PagedStates<uint16_t>;
template class PagedStates<uint8_t>;

// ---------------------------------------------------------------------------

namespace {

constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr uint64_t kNoObstacle32 = 0xffffffffULL;
constexpr uint64_t kNoObstacle = std::numeric_limits<uint64_t>::max();

// A lattice larger than this many (layer, cell) entries is not kept: every
// question is then answered by the classifiers. A hostile outline could
// otherwise ask for more memory than any machine has.
constexpr uint64_t kMaximumLatticeEntries = uint64_t{1} << 31;
// Rasters hold eight 32-bit values per (layer, cell); past this many values
// no raster is made and the classifiers answer.
constexpr uint64_t kMaximumRasterValues = uint64_t{1} << 28;

void Combine(uint64_t& h, uint64_t v) { h ^= v + kGolden + (h << 6) + (h >> 2); }
uint64_t Value(int64_t v) { return static_cast<uint64_t>(v); }
uint64_t TextHash(const std::string& text) { return std::hash<std::string>{}(text); }

Bounds BoxOf(std::initializer_list<Point> points) {
  Bounds box;
  for (const Point& p : points) box.Include(p);
  return box;
}

std::pair<uint64_t, Bounds> TrackItem(const Track& t) {
  uint64_t h = (Value(t.start.x) + 0x53a3c687b1bc205aULL) ^ kGolden;
  for (const uint64_t v : {Value(t.start.y), Value(t.end.x), Value(t.end.y), Value(t.width), Value(t.net),
                           TextHash(t.layer)}) {
    Combine(h, v);
  }
  return {h, BoxOf({t.start, t.end})};
}

std::pair<uint64_t, Bounds> ViaItem(const Via& v) {
  uint64_t h = (Value(v.at.x) + 0x7b8fb492be7a8aa8ULL) ^ 0xc2b2ae3d27d4eb4fULL;
  for (const uint64_t x : {Value(v.at.y), Value(v.diameter), Value(v.drill), Value(v.net)}) Combine(h, x);
  for (const std::string& layer : v.layers) Combine(h, TextHash(layer));
  return {h, BoxOf({v.at})};
}

// The copper snapshot: (item hash, box) of every track, via and track arc.
std::vector<std::pair<uint64_t, Bounds>> CopperSnapshot(const Board& board) {
  std::vector<std::pair<uint64_t, Bounds>> items;
  items.reserve(board.tracks.size() + board.vias.size() + board.arcs.size());
  for (const Track& t : board.tracks) items.push_back(TrackItem(t));
  for (const Via& v : board.vias) items.push_back(ViaItem(v));
  for (const TrackArc& a : board.arcs) {
    uint64_t h = (Value(a.start.x) + 0x3967000d74b6d8d3ULL) ^ 0x165667b19e3779f9ULL;
    for (const uint64_t v : {Value(a.start.y), Value(a.mid.x), Value(a.mid.y), Value(a.end.x), Value(a.end.y),
                             Value(a.width), Value(a.net), TextHash(a.layer)}) {
      Combine(h, v);
    }
    items.emplace_back(h, BoxOf({a.start, a.mid, a.end}));
  }
  return items;
}

// The running terms of the order-independent snapshot hash: a sum and a
// product over the items, so that items can be added one at a time.
constexpr uint64_t kSnapshotSumStart = 0x14650fb0739d0383ULL;

void AddToSnapshotTerms(uint64_t h, uint64_t& sum, uint64_t& product) {
  sum += h + kGolden;
  product *= h | 1;
}

uint64_t SnapshotHashOf(uint64_t items, uint64_t sum, uint64_t product) {
  if (items == 0) return 0xa8f1a672f0ef9e35ULL;
  return sum ^ (product + kGolden + (sum << 6) + (sum >> 2));
}

uint64_t FootprintHash(const Board& board) {
  uint64_t h = 0x2545f4914f6cdd1dULL;
  for (const Footprint& f : board.footprints) {
    Combine(h, Value(f.position.x));
    Combine(h, Value(f.position.y));
    Combine(h, Value(f.rotation));
    Combine(h, TextHash(f.layer));
  }
  return h;
}

void CombinePoints(uint64_t& h, const std::vector<Point>& points) {
  Combine(h, points.size());
  for (const Point& p : points) {
    Combine(h, Value(p.x));
    Combine(h, Value(p.y));
  }
}

void CombineTexts(uint64_t& h, const std::vector<std::string>& texts) {
  Combine(h, texts.size());
  for (const std::string& t : texts) Combine(h, TextHash(t));
}

void CombineGraphic(uint64_t& h, const Graphic& g) {
  Combine(h, Value(static_cast<int64_t>(g.kind)));
  CombinePoints(h, g.points);
  Combine(h, Value(g.width));
  Combine(h, TextHash(g.layer));
  Combine(h, g.filled ? 1 : 0);
  Combine(h, Value(g.net));
  Combine(h, TextHash(g.label));
}

void CombinePad(uint64_t& h, const Pad& p) {
  Combine(h, TextHash(p.number));
  Combine(h, TextHash(p.type));
  Combine(h, TextHash(p.shape));
  for (const int64_t v : {p.offset.x, p.offset.y, p.rotation, p.size.x, p.size.y, p.drill, p.clearance,
                          p.drill_offset.x, p.drill_offset.y}) {
    Combine(h, Value(v));
  }
  CombineTexts(h, p.layers);
  Combine(h, Value(p.net));
  CombinePoints(h, p.outline);
  CombinePoints(h, p.padstack_polygon);
  Combine(h, p.padstack ? 1 : 0);
  Combine(h, p.roundrect_ratio ? *p.roundrect_ratio + 1ULL : 0);
  Combine(h, p.chamfer_ratio);
  Combine(h, p.solder_mask_margin ? Value(*p.solder_mask_margin) ^ 0x5bd1e995ULL : 0);
}

// Everything of the board besides the copper snapshot and the footprint
// placements that the obstacle model, the lattice or the via test read:
// layers, drawings (the outline among them), keep-outs, keep-out zones,
// pads and the mask settings. A change there forgets every state.
uint64_t BoardHash(const Board& board) {
  uint64_t h = 0x6a09e667f3bcc909ULL;
  Combine(h, board.layers.size());
  for (const Layer& l : board.layers) {
    Combine(h, Value(l.number));
    Combine(h, TextHash(l.name));
    Combine(h, l.copper ? 1 : 0);
  }
  Combine(h, board.graphics.size());
  for (const Graphic& g : board.graphics) CombineGraphic(h, g);
  Combine(h, board.keepouts.size());
  for (const Keepout& k : board.keepouts) {
    CombineTexts(h, k.layers);
    CombinePoints(h, k.polygon);
    Combine(h, TextHash(k.label));
    Combine(h, TextHash(k.name));
    Combine(h, (k.no_tracks ? 1 : 0) | (k.no_vias ? 2 : 0) | (k.no_footprints ? 4 : 0));
    Combine(h, TextHash(k.exempt_reference));
  }
  Combine(h, board.zones.size());
  for (const Zone& z : board.zones) {
    Combine(h, Value(z.net));
    Combine(h, TextHash(z.net_name));
    Combine(h, TextHash(z.name));
    Combine(h, TextHash(z.label));
    CombineTexts(h, z.layers);
    CombinePoints(h, z.outline);
    Combine(h, (z.keep_tracks_out ? 1 : 0) | (z.keep_vias_out ? 2 : 0));
    Combine(h, Value(z.clearance));
  }
  Combine(h, board.footprints.size());
  for (const Footprint& f : board.footprints) {
    Combine(h, TextHash(f.name));
    Combine(h, TextHash(f.reference));
    Combine(h, f.solder_mask_margin ? Value(*f.solder_mask_margin) ^ 0x5bd1e995ULL : 0);
    Combine(h, Value(f.clearance));
    CombinePoints(h, f.courtyard_points);
    Combine(h, f.pads.size());
    for (const Pad& p : f.pads) CombinePad(h, p);
    Combine(h, f.graphics.size());
    for (const Graphic& g : f.graphics) CombineGraphic(h, g);
  }
  Combine(h, Value(board.pad_to_mask_clearance));
  Combine(h, Value(board.solder_mask_to_copper_clearance));
  Combine(h, board.solder_mask_bridge_ignored ? 1 : 0);
  return h;
}

// The rule values the obstacle model and the via test are built from. The
// track width and the via size are left out on purpose: a search for one net
// runs on a copy that carries that net's own width and via size, and the
// tables keep their step states per width and their via states per via size.
uint64_t RulesHash(const RoutingConfig& c) {
  uint64_t h = 0xbb67ae8584caa73bULL;
  for (const int64_t v : {c.clearance, c.hole_clearance, c.edge_clearance, c.escape_via_cost, c.escape_via_margin,
                          c.via_in_pad.fill_drill_min, c.via_in_pad.fill_drill_max}) {
    Combine(h, Value(v));
  }
  Combine(h, (c.edge_within_own_pad ? 1 : 0) | (c.exact_obstacle_shapes ? 2 : 0) |
                 (c.allow_pad_crossings ? 4 : 0) | (c.via_on_pad_allowed ? 8 : 0) |
                 (c.via_in_pad.grid_arrays ? 16 : 0) | (c.via_in_pad.exposed_pads ? 32 : 0) |
                 (c.via_in_pad.leaded_and_no_lead ? 64 : 0) | (c.via_in_pad.chips ? 128 : 0));
  Combine(h, Value(static_cast<int64_t>(c.via_in_pad.mode)));
  Combine(h, c.net_rules.size());
  for (const NetRule& r : c.net_rules) {
    for (const int64_t v : {r.width, r.clearance, r.via_diameter, r.via_drill, r.minimum_width}) Combine(h, Value(v));
  }
  Combine(h, c.pair_clearances.size());
  for (const NetPairClearance& p : c.pair_clearances) {
    Combine(h, p.first.size());
    for (const int32_t n : p.first) Combine(h, Value(n));
    Combine(h, p.second.size());
    for (const int32_t n : p.second) Combine(h, Value(n));
    Combine(h, Value(p.clearance));
  }
  Combine(h, c.spacing_rules.size());
  for (const HoleSpacing& s : c.spacing_rules) {
    Combine(h, (s.vias_only ? 1 : 0) | (s.different_nets ? 2 : 0));
    Combine(h, Value(s.minimum));
  }
  Combine(h, c.area_rules.size());
  for (const AreaRule& a : c.area_rules) {
    Combine(h, TextHash(a.name));
    CombinePoints(h, a.polygon);
    for (const std::optional<int64_t>& v : {a.clearance, a.track_width_min, a.via_diameter_max}) {
      Combine(h, v ? Value(*v) ^ 0x5bd1e995ULL : 0);
    }
    CombineTexts(h, a.layers);
    Combine(h, a.nets.size());
    for (const int32_t n : a.nets) Combine(h, Value(n));
    Combine(h, TextHash(a.pad_footprint));
  }
  Combine(h, c.keepouts.size());
  for (const Keepout& k : c.keepouts) {
    CombineTexts(h, k.layers);
    CombinePoints(h, k.polygon);
    Combine(h, TextHash(k.name));
    Combine(h, (k.no_tracks ? 1 : 0) | (k.no_vias ? 2 : 0) | (k.no_footprints ? 4 : 0));
  }
  return h;
}

bool SameStackup(const RoutingStackup& a, const RoutingStackup& b) {
  return a.names == b.names && a.enabled == b.enabled;
}

// The largest clearance the board's pads ask for: their own (or their
// footprint's) and their solder-mask clearance on either outer layer.
int64_t PadClearance(const Board& board) {
  int64_t c = 0;
  for (const Footprint& f : board.footprints) {
    for (const Pad& p : f.pads) {
      c = std::max({c, Board::PadClearance(f, p), board.PadMaskClearance(f, p, "F.Cu"),
                    board.PadMaskClearance(f, p, "B.Cu")});
    }
  }
  return c;
}

// The reach of a change: W + D + 2 C + H + S + 2 step, with the pads' part
// of C worked out beforehand.
int64_t ChangeMargin(int64_t pad_clearance, const RoutingConfig& config, int64_t step) {
  int64_t w = config.trace_width;
  int64_t d = config.via_diameter;
  int64_t c = std::max(config.clearance, pad_clearance);
  for (const NetRule& rule : config.net_rules) {
    w = std::max(w, rule.width);
    d = std::max(d, rule.via_diameter);
    c = std::max(c, rule.clearance);
  }
  for (const AreaRule& rule : config.area_rules) c = std::max(c, rule.clearance.value_or(0));
  int64_t s = 0;
  for (const HoleSpacing& rule : config.spacing_rules) s = std::max(s, rule.minimum);
  return w + d + 2 * c + config.hole_clearance + s + 2 * step;
}

Bounds Grown(const Bounds& b, int64_t margin) {
  Bounds g;
  g.Include(Point{b.min_x, b.min_y}, margin);
  g.Include(Point{b.max_x, b.max_y}, margin);
  return g;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

uint64_t StepKey(size_t direction, size_t cell, RoutingLayer layer) {
  return static_cast<uint64_t>(direction) | (static_cast<uint64_t>(cell) << 4) |
         (static_cast<uint64_t>(layer) << 56);
}

ConductorVerdict LegalVerdict() { return ConductorVerdict{}; }

uint16_t StepField(uint16_t word, size_t direction) {
  return static_cast<uint16_t>((word >> (2 * direction)) & 3u);
}

}  // namespace

struct LegalityCache::Model {
  RoutingStackup stackup;
  RoutingGeometry geometry;
  // The prepared board's pads, screening via tests far from every pad.
  PadBoxScreen pads;
};

namespace {

void AddRequestObstacles(compute::BroadPhaseRequest& request, const RoutingGeometry& geometry, uint64_t first) {
  for (uint64_t i = first; i < geometry.obstacles.size(); ++i) {
    const RoutingObstacle& o = geometry.obstacles[i];
    if (!o.bounds.valid) continue;
    if (o.scope != ObstacleScope::Any && o.scope != ObstacleScope::Track) continue;
    request.obstacles.push_back(compute::BroadPhaseObstacle{o.bounds.min_x, o.bounds.min_y, o.bounds.max_x,
                                                            o.bounds.max_y, o.net, static_cast<int32_t>(o.layer)});
  }
}

}  // namespace

LegalityCache::LegalityCache(const RoutingConfig& config)
    : step(config.grid_step < 1 ? 1 : config.grid_step),
      step_reciprocal(UINT64_MAX / static_cast<uint64_t>(step)),
      model(std::make_unique<Model>()),
      geometry(model->geometry),
      broad_phase(config.broad_phase) {
  model->stackup = config.stackup;
  layers = model->stackup.Count();
}

LegalityCache::~LegalityCache() {
  StopPrefill();
  EndPrefillWorkers();
}

bool LegalityCache::Prepare(const Board& board, const RoutingConfig& config) {
  TICKWARDEN_SCOPE("Prepare");
  StopPrefill();
  if (config.grid_step != step || !SameStackup(config.stackup, model->stackup)) return false;
  if (config.broad_phase != broad_phase) {
    broad_phase = config.broad_phase;
    rasters.clear();
  }
  pad_clearance = PadClearance(board);
  margin = ChangeMargin(pad_clearance, config, step);
  appended_boxes.clear();
  IndexNetTracks(board);

  std::vector<std::pair<uint64_t, Bounds>> snapshot = CopperSnapshot(board);
  uint64_t sum = kSnapshotSumStart;
  uint64_t product = 1;
  for (const auto& item : snapshot) AddToSnapshotTerms(item.first, sum, product);
  const uint64_t snapshot_hash = SnapshotHashOf(snapshot.size(), sum, product);
  const uint64_t previous_footprints = footprint_hash;
  footprint_hash = FootprintHash(board);
  const uint64_t previous_board = board_hash;
  board_hash = BoardHash(board);
  const uint64_t previous_rules = rules_hash;
  rules_hash = RulesHash(config);
  const bool same_frame =
      footprint_hash == previous_footprints && board_hash == previous_board && rules_hash == previous_rules;

  if (prepared && same_frame && snapshot.size() == copper.size() && snapshot_hash == copper_hash) {
    if (geometry_appended) {
      // Copper taken in by appending is judged alike by a rebuilt model, but
      // a rebuild names the same refusing obstacles as any other rebuild.
      model->geometry = BuildRoutingGeometry(board, config);
      ++counters.geometry_rebuilds;
      geometry_appended = false;
      request_current = false;
      for (auto& [net, table] : tables) table.refusals.clear();
    }
    // The one value of the model a net's own via size changes: the drill of
    // nets without one of their own, which the hole-spacing test reads.
    model->geometry.default_via_drill = config.via_drill;
    return true;
  }

  model->geometry = BuildRoutingGeometry(board, config);
  ++counters.geometry_rebuilds;
  geometry_appended = false;
  request_current = false;
  if (!(prepared && footprint_hash == previous_footprints && board_hash == previous_board)) {
    model->pads = PadBoxScreen(board);
  }

  // The lattice: the outline's box (or the board's extent) grown by the
  // margin, its origin aligned down to the step.
  Bounds box;
  for (const Point& p : model->geometry.outline) box.Include(p);
  if (model->geometry.outline.empty()) box = board.extent;
  Bounds grown;
  uint64_t new_columns = 0;
  uint64_t new_rows = 0;
  Point new_origin;
  if (box.valid) {
    grown.Include(Point{box.min_x, box.min_y}, margin);
    grown.Include(Point{box.max_x, box.max_y}, margin);
    new_origin = Point{FloorDiv(grown.min_x, step) * step, FloorDiv(grown.min_y, step) * step};
    const unsigned __int128 c = static_cast<unsigned __int128>(grown.max_x - new_origin.x) / step + 2;
    const unsigned __int128 r = static_cast<unsigned __int128>(grown.max_y - new_origin.y) / step + 2;
    const unsigned __int128 entries = c * r * std::max<uint64_t>(layers, 1);
    if (entries <= kMaximumLatticeEntries) {
      new_columns = static_cast<uint64_t>(c);
      new_rows = static_cast<uint64_t>(r);
    }
  }

  if (prepared && same_frame && new_origin == origin && new_columns == columns) {
    const bool rows_changed = new_rows != rows;
    rows = new_rows;
    bounds = grown;
    if (rows_changed) {
      InvalidateAll();
    } else {
      // Diff the snapshots as multisets of item hashes: new items that were
      // not there before and old items that are gone are dirty.
      std::unordered_map<uint64_t, uint64_t> stored;
      for (const auto& item : copper) ++stored[item.first];
      std::vector<Bounds> dirty;
      for (const auto& [h, item_box] : snapshot) {
        auto it = stored.find(h);
        if (it != stored.end() && it->second > 0) {
          --it->second;
        } else {
          dirty.push_back(item_box);
        }
      }
      for (const auto& [h, item_box] : copper) {
        auto it = stored.find(h);
        if (it != stored.end() && it->second > 0) {
          --it->second;
          dirty.push_back(item_box);
        }
      }
      for (Bounds& b : dirty) b = Grown(b, margin);
      Invalidate(dirty);
    }
  } else {
    origin = new_origin;
    columns = new_columns;
    rows = new_rows;
    bounds = grown;
    InvalidateAll();
  }
  copper = std::move(snapshot);
  copper_hash = snapshot_hash;
  copper_sum = sum;
  copper_product = product;
  prepared = true;
  return true;
}

void LegalityCache::IndexNetTracks(const Board& board) {
  net_tracks.clear();
  for (uint64_t i = 0; i < board.tracks.size(); ++i) net_tracks[board.tracks[i].net].push_back(i);
}

bool LegalityCache::AppendCopper(const Board& board, size_t first_track, size_t first_via,
                                 const RoutingConfig& config) {
  TICKWARDEN_SCOPE("AppendCopper");
  StopPrefill();
  if (!prepared || first_track > board.tracks.size() || first_via > board.vias.size()) return false;
  const std::span<const Track> tracks(board.tracks.data() + first_track, board.tracks.size() - first_track);
  const std::span<const Via> vias(board.vias.data() + first_via, board.vias.size() - first_via);
  if (tracks.empty() && vias.empty()) return true;
  if (appended_boxes.empty()) appended_from = model->geometry.obstacles.size();
  AppendRoutedCopper(model->geometry, config, tracks, vias);
  geometry_appended = true;
  // The snapshot keeps its order: tracks, then vias, then track arcs.
  std::vector<std::pair<uint64_t, Bounds>> items;
  for (size_t i = 0; i < tracks.size(); ++i) {
    net_tracks[tracks[i].net].push_back(first_track + i);
    items.push_back(TrackItem(tracks[i]));
  }
  const size_t tracks_before = first_track;
  copper.insert(copper.begin() + static_cast<std::ptrdiff_t>(tracks_before), items.begin(), items.end());
  const size_t vias_at = board.tracks.size() + first_via;
  std::vector<std::pair<uint64_t, Bounds>> via_items;
  for (const Via& v : vias) via_items.push_back(ViaItem(v));
  copper.insert(copper.begin() + static_cast<std::ptrdiff_t>(vias_at), via_items.begin(), via_items.end());
  items.insert(items.end(), via_items.begin(), via_items.end());
  for (const auto& [h, box] : items) {
    AddToSnapshotTerms(h, copper_sum, copper_product);
    appended_boxes.push_back(box);
  }
  copper_hash = SnapshotHashOf(copper.size(), copper_sum, copper_product);
  return true;
}

bool LegalityCache::Continue(const RoutingConfig& config) {
  TICKWARDEN_SCOPE("Continue");
  StopPrefill();
  if (!prepared || config.grid_step != step || !SameStackup(config.stackup, model->stackup)) return false;
  if (config.broad_phase != broad_phase) {
    broad_phase = config.broad_phase;
    rasters.clear();
  }
  // As Prepare would for the net about to be searched: the margin is its
  // configuration's, and the copper appended since is forgotten within it.
  margin = ChangeMargin(pad_clearance, config, step);
  if (!appended_boxes.empty()) {
    std::vector<Bounds> dirty;
    dirty.reserve(appended_boxes.size());
    for (const Bounds& b : appended_boxes) dirty.push_back(Grown(b, margin));
    appended_boxes.clear();
    ++counters.invalidations;
    ForgetStates(dirty);
    // A raster value changes only where a new obstacle meets the step's box
    // grown by the inflation: around each new obstacle, not over the whole
    // margin the states are forgotten in.
    if (!rasters.empty() && broad_phase != nullptr && Cells() != 0) {
      auto clamp = [](int64_t v, uint64_t count) {
        return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(count) - 1));
      };
      Bounds all;
      for (uint64_t i = appended_from; i < model->geometry.obstacles.size(); ++i) {
        const Bounds& b = model->geometry.obstacles[i].bounds;
        if (!b.valid) continue;
        all.Include(Point{b.min_x, b.min_y});
        all.Include(Point{b.max_x, b.max_y});
      }
      if (all.valid) {
        compute::BroadPhaseRequest appended;
        AddRequestObstacles(appended, model->geometry, appended_from);
        for (auto& [width, raster] : rasters) {
          ++counters.raster_refreshes;
          // While every value of the raster stands for today's obstacles at
          // today's inflation, folding the new obstacles in gives each value
          // certifying the window again would: values are order-free folds
          // over the obstacles a step's box meets.
          const compute::BroadPhaseRequest& current = RequestFor(width);
          const auto made = raster_inflations.find(width);
          if (made != raster_inflations.end() && made->second == current.inflation &&
              compute::FoldAppendedObstacles(current, appended.obstacles, raster)) {
            continue;
          }
          const int64_t d = RequestFor(width).inflation + 2 * step;
          const uint64_t c0 = clamp((all.min_x - d - origin.x) / step, columns);
          const uint64_t c1 = clamp((all.max_x + d - origin.x) / step, columns) + 1;
          const uint64_t r0 = clamp((all.min_y - d - origin.y) / step, rows);
          const uint64_t r1 = clamp((all.max_y + d - origin.y) / step, rows) + 1;
          RefreshRasters(c0, c1, r0, r1, width, raster);
        }
      }
    }
  }
  appended_from = model->geometry.obstacles.size();
  model->geometry.default_via_drill = config.via_drill;
  return true;
}

const std::array<Point, 8>& LegalityCache::StepOffsets(int64_t s) {
  thread_local int64_t for_step = 0;
  thread_local std::array<Point, 8> offsets{};
  thread_local bool made = false;
  if (!made || for_step != s) {
    made = true;
    for_step = s;
    offsets = {Point{-s, 0}, Point{0, -s}, Point{0, s}, Point{s, 0},
               Point{-s, -s}, Point{-s, s}, Point{s, -s}, Point{s, s}};
  }
  return offsets;
}

std::optional<size_t> LegalityCache::DirectionOf(Point delta, int64_t s) {
  if (delta.x == 0 && delta.y == 0) return std::nullopt;
  const std::array<Point, 8>& offsets = StepOffsets(s);
  for (size_t d = 0; d < offsets.size(); ++d) {
    if (offsets[d] == delta) return d;
  }
  return std::nullopt;
}

uint64_t LegalityCache::DivideByStep(uint64_t v) const {
  // The reciprocal's product never exceeds v / step and falls short of it by
  // less than two; q * step <= v, so the products fit in 64 bits.
  const uint64_t s = static_cast<uint64_t>(step);
  uint64_t q = static_cast<uint64_t>((static_cast<unsigned __int128>(v) * step_reciprocal) >> 64);
  while (v - q * s >= s) ++q;
  return q;
}

bool LegalityCache::OnLattice(Point p) const {
  if (p.x < origin.x || p.y < origin.y) return false;
  const uint64_t dx = static_cast<uint64_t>(p.x) - static_cast<uint64_t>(origin.x);
  const uint64_t dy = static_cast<uint64_t>(p.y) - static_cast<uint64_t>(origin.y);
  const uint64_t s = static_cast<uint64_t>(step);
  const uint64_t column = DivideByStep(dx);
  const uint64_t row = DivideByStep(dy);
  if (column * s != dx || row * s != dy) return false;
  return column < columns && row < rows;
}

size_t LegalityCache::CellIndex(Point p) const {
  const uint64_t column = DivideByStep(static_cast<uint64_t>(p.x) - static_cast<uint64_t>(origin.x));
  const uint64_t row = DivideByStep(static_cast<uint64_t>(p.y) - static_cast<uint64_t>(origin.y));
  return static_cast<size_t>(row * columns + column);
}

LegalityCache::NetTable& LegalityCache::TableFor(int32_t net) {
  NetTable& table = tables[net];
  if (table.steps.Size() != Cells() * layers || table.vias.Size() != Cells()) {
    table.steps.Reset(Cells() * layers);
    table.vias.Reset(Cells());
    table.refusals.clear();
    table.width = 0;
    table.first_column = UINT64_MAX;
    table.last_column = 0;
    table.first_row = UINT64_MAX;
    table.last_row = 0;
    if (table.listed) touched_ranges[table.slot] = TouchedRange{UINT64_MAX, 0, UINT64_MAX, 0};
  }
  return table;
}

void LegalityCache::Touch(NetTable& table, size_t cell) {
  const uint64_t row = cell / columns;
  const uint64_t column = cell % columns;
  TouchRange(table, column, column, row, row);
}

void LegalityCache::TouchRange(NetTable& table, uint64_t first_column, uint64_t last_column, uint64_t first_row,
                               uint64_t last_row) {
  table.first_column = std::min(table.first_column, first_column);
  table.last_column = std::max(table.last_column, last_column);
  table.first_row = std::min(table.first_row, first_row);
  table.last_row = std::max(table.last_row, last_row);
  if (!table.listed) {
    table.listed = true;
    table.slot = touched_tables.size();
    touched_tables.push_back(&table);
    touched_ranges.push_back(TouchedRange{});
  }
  touched_ranges[table.slot] = TouchedRange{table.first_column, table.last_column, table.first_row, table.last_row};
}

bool LegalityCache::Cacheable(Point from, Point to, RoutingLayer layer) const {
  return prepared && layer < layers && OnLattice(from) && OnLattice(to);
}

void LegalityCache::ResetStepStates(NetTable& table, int64_t width) {
  StopPrefill();
  table.steps.Clear();
  table.refusals.clear();
  table.width = width;
}

void LegalityCache::MatchViaSize(NetTable& table, const RoutingConfig& config) {
  if (table.via_diameter == config.via_diameter && table.via_drill == config.via_drill &&
      table.via_clearance == config.clearance) {
    return;
  }
  StopPrefill();
  table.vias.Clear();
  table.via_diameter = config.via_diameter;
  table.via_drill = config.via_drill;
  table.via_clearance = config.clearance;
}

bool LegalityCache::StepLegal(int32_t net, RoutingLayer layer, Point from, size_t direction, int64_t width,
                              AnglePolicy policy) {
  const Point offset = StepOffsets(step)[direction & 7];
  const Point to{from.x + offset.x, from.y + offset.y};
  if (!Cacheable(from, to, layer)) {
    return ClassifyRoutingSegment(model->geometry, from, to, layer, net, width, policy).Legal();
  }
  NetTable& table = TableFor(net);
  if (table.width != width) ResetStepStates(table, width);
  const size_t cell = CellIndex(from);
  const uint64_t index = static_cast<uint64_t>(layer) * Cells() + cell;
  const uint16_t state = StepField(table.steps.Load(index), direction);
  if (state != 0) {
    ++counters.step_hits;
    return state == 1;
  }
  Touch(table, cell);
  if (IsSupportedRouteSegment(from, to, policy) && RasterCertifies(net, layer, cell, direction, width)) {
    table.steps.Or(index, static_cast<uint16_t>(1u << (2 * direction)));
    ++counters.raster_hits;
    return true;
  }
  const bool legal = ClassifyRoutingSegment(model->geometry, from, to, layer, net, width, policy).Legal();
  table.steps.Or(index, static_cast<uint16_t>((legal ? 1u : 2u) << (2 * direction)));
  ++counters.step_fills;
  return legal;
}

ConductorVerdict LegalityCache::StepVerdict(int32_t net, RoutingLayer layer, Point from, size_t direction,
                                            int64_t width, AnglePolicy policy) {
  const Point offset = StepOffsets(step)[direction & 7];
  const Point to{from.x + offset.x, from.y + offset.y};
  if (!Cacheable(from, to, layer)) {
    return ClassifyRoutingSegment(model->geometry, from, to, layer, net, width, policy);
  }
  NetTable& table = TableFor(net);
  if (table.width != width) ResetStepStates(table, width);
  const size_t cell = CellIndex(from);
  const uint64_t index = static_cast<uint64_t>(layer) * Cells() + cell;
  const uint16_t state = StepField(table.steps.Load(index), direction);
  const uint64_t key = StepKey(direction, cell, layer);
  if (state == 1) {
    ++counters.step_hits;
    return LegalVerdict();
  }
  if (state == 2) {
    const auto it = table.refusals.find(key);
    if (it != table.refusals.end()) {
      ++counters.step_hits;
      const uint64_t obstacle = it->second & kNoObstacle32;
      const auto code = static_cast<ConductorLegality>(static_cast<int32_t>(it->second >> 32));
      if (obstacle == kNoObstacle32 || obstacle >= model->geometry.obstacles.size()) {
        ConductorVerdict verdict;
        verdict.legality = code;
        return verdict;
      }
      return RefusedBy(model->geometry, obstacle);
    }
  }
  Touch(table, cell);
  if (IsSupportedRouteSegment(from, to, policy) && RasterCertifies(net, layer, cell, direction, width)) {
    table.steps.Or(index, static_cast<uint16_t>(1u << (2 * direction)));
    ++counters.raster_hits;
    return LegalVerdict();
  }
  ConductorVerdict verdict = ClassifyRoutingSegment(model->geometry, from, to, layer, net, width, policy);
  const bool legal = verdict.Legal();
  table.steps.Or(index, static_cast<uint16_t>((legal ? 1u : 2u) << (2 * direction)));
  if (!legal) {
    const uint64_t obstacle = verdict.obstacle == kNoObstacle || verdict.obstacle >= kNoObstacle32
                                  ? kNoObstacle32
                                  : verdict.obstacle;
    if (table.refusals.empty()) refusing_tables.push_back(&table);
    table.refusals[key] =
        obstacle | (static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(verdict.legality))) << 32);
  }
  ++counters.step_fills;
  return verdict;
}

bool LegalityCache::ViaLegalOnBoard(int32_t net, Point point, const Board& board,
                                    const RoutingConfig& config) const {
  if (!ClassifyViaLanding(model->geometry, config.stackup, point, net, config.via_diameter, config.clearance,
                          nullptr)
           .Legal()) {
    return false;
  }
  if (!CheckViaOnPads(board, config, point, config.via_diameter, config.via_drill, net).allowed) return false;
  const int64_t radius = config.via_diameter / 2;
  for (const Track& track : board.tracks) {
    if (track.net != net) continue;
    if (!ViaSegmentContactIsCentred(point, radius, track.start, track.end, track.width / 2)) return false;
  }
  return true;
}

// The via test on the prepared board, with the pad check skipped where no
// pad comes near: the same answer as `ViaLegalOnBoard` for that board.
bool LegalityCache::ViaLegalScreened(int32_t net, Point point, const Board& board,
                                     const RoutingConfig& config) const {
  if (!ClassifyViaLanding(model->geometry, config.stackup, point, net, config.via_diameter, config.clearance,
                          nullptr)
           .Legal()) {
    return false;
  }
  if (!CheckViaOnPads(board, config, point, config.via_diameter, config.via_drill, net, &model->pads).allowed) {
    return false;
  }
  // The net's own tracks, from the list the last Prepare made and
  // AppendCopper extended.
  const auto own = net_tracks.find(net);
  if (own == net_tracks.end()) return true;
  const int64_t radius = config.via_diameter / 2;
  for (const uint64_t i : own->second) {
    if (i >= board.tracks.size()) continue;
    const Track& track = board.tracks[i];
    if (!ViaSegmentContactIsCentred(point, radius, track.start, track.end, track.width / 2)) return false;
  }
  return true;
}

bool LegalityCache::ViaLegal(int32_t net, Point point, const Board& board, const RoutingConfig& config) {
  if (!prepared || !OnLattice(point)) return ViaLegalOnBoard(net, point, board, config);
  NetTable& table = TableFor(net);
  MatchViaSize(table, config);
  const size_t cell = CellIndex(point);
  const uint8_t state = table.vias.Load(cell);
  if (state != 0) {
    ++counters.via_hits;
    return state == 1;
  }
  const bool legal = ViaLegalScreened(net, point, board, config);
  Touch(table, cell);
  table.vias.Or(cell, legal ? 1 : 2);
  ++counters.via_fills;
  return legal;
}

compute::BroadPhaseRequest LegalityCache::RasterRequest(int64_t width) const {
  compute::BroadPhaseRequest r;
  r.origin = origin;
  r.step = step;
  r.columns = static_cast<uint32_t>(columns);
  r.rows = static_cast<uint32_t>(rows);
  r.layers = static_cast<uint32_t>(layers);
  const std::array<Point, 8>& offsets = StepOffsets(step);
  for (size_t d = 0; d < offsets.size(); ++d) {
    r.cell_offsets[d] = {static_cast<int32_t>(offsets[d].x / step), static_cast<int32_t>(offsets[d].y / step)};
  }
  r.inflation = width + std::max<int64_t>(model->geometry.max_extra_clearance, 0);
  r.edge_clearance = model->geometry.outline_margin;
  r.outline.reserve(model->geometry.outline.size() * 2);
  for (const Point& p : model->geometry.outline) {
    r.outline.push_back(p.x);
    r.outline.push_back(p.y);
  }
  AddRequestObstacles(r, model->geometry, 0);
  return r;
}

const compute::BroadPhaseRequest& LegalityCache::RequestFor(int64_t width) {
  if (!request_current) {
    request = RasterRequest(width);
    request_obstacles = model->geometry.obstacles.size();
    request_current = true;
  } else if (request_obstacles < model->geometry.obstacles.size()) {
    AddRequestObstacles(request, model->geometry, request_obstacles);
    request_obstacles = model->geometry.obstacles.size();
  }
  // Appended copper may have raised the largest extra clearance.
  request.inflation = width + std::max<int64_t>(model->geometry.max_extra_clearance, 0);
  return request;
}

const std::vector<int32_t>* LegalityCache::RasterFor(int64_t width) {
  if (broad_phase == nullptr || !model->geometry.Valid()) return nullptr;
  auto it = rasters.find(width);
  if (it == rasters.end()) {
    // Lattices too large for a raster, or beyond the request's 32-bit sizes,
    // are left to the classifiers.
    if (Cells() * layers * 8 > kMaximumRasterValues || columns > UINT32_MAX || rows > UINT32_MAX) return nullptr;
    const compute::CellWindow window{0, 0, static_cast<uint32_t>(columns), static_cast<uint32_t>(rows)};
    it = rasters.emplace(width, broad_phase->Certify(RequestFor(width), window)).first;
    raster_inflations[width] = request.inflation;
    ++counters.raster_builds;
  }
  return &it->second;
}

bool LegalityCache::RasterCertifies(int32_t net, size_t layer, size_t cell, size_t direction, int64_t width) {
  const std::vector<int32_t>* raster = RasterFor(width);
  if (raster == nullptr) return false;
  const uint64_t index = (static_cast<uint64_t>(layer) * Cells() + cell) * 8 + direction;
  if (index >= raster->size()) return false;
  const int32_t value = (*raster)[static_cast<size_t>(index)];
  return value == 0 || (net > 0 && net == value);
}

void LegalityCache::ForgetStates(const std::vector<Bounds>& boxes) {
  const uint64_t cells = Cells();
  auto clamp = [](int64_t v, uint64_t count) {
    return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(count) - 1));
  };
  // The cell ranges of the boxes, each end clamped onto the lattice.
  struct Range {
    uint64_t c0, c1, r0, r1;
  };
  std::vector<Range> ranges;
  if (cells != 0) {
    ranges.reserve(boxes.size());
    for (const Bounds& box : boxes) {
      ranges.push_back(Range{clamp((box.min_x - origin.x) / step, columns), clamp((box.max_x - origin.x) / step, columns),
                             clamp((box.min_y - origin.y) / step, rows), clamp((box.max_y - origin.y) / step, rows)});
    }
  }
  for (NetTable* table : refusing_tables) table->refusals.clear();
  refusing_tables.clear();
  if (cells == 0 || ranges.empty()) return;
  // The union of the ranges first: most tables lie wholly outside it.
  Range all = ranges.front();
  for (const Range& range : ranges) {
    all = Range{std::min(all.c0, range.c0), std::max(all.c1, range.c1), std::min(all.r0, range.r0),
                std::max(all.r1, range.r1)};
  }
  for (size_t slot = 0; slot < touched_tables.size(); ++slot) {
    const TouchedRange& touched = touched_ranges[slot];
    // Cells outside the table's touched range hold no state to forget.
    if (touched.first_row > touched.last_row || touched.last_row < all.r0 || touched.first_row > all.r1 ||
        touched.last_column < all.c0 || touched.first_column > all.c1) {
      continue;
    }
    NetTable* table = touched_tables[slot];
    if (table->vias.Size() != cells) continue;
    for (const Range& range : ranges) {
      const uint64_t r0 = std::max(range.r0, touched.first_row);
      const uint64_t r1 = std::min(range.r1, touched.last_row);
      const uint64_t c0 = std::max(range.c0, touched.first_column);
      const uint64_t c1 = std::min(range.c1, touched.last_column);
      if (r1 < r0 || c1 < c0) continue;
      for (uint64_t r = r0; r <= r1; ++r) {
        const uint64_t first = r * columns + c0;
        const uint64_t last = r * columns + c1;
        table->vias.ZeroRange(first, last);
        for (uint64_t layer = 0; layer < layers; ++layer) {
          table->steps.ZeroRange(layer * cells + first, layer * cells + last);
        }
      }
    }
  }
}

void LegalityCache::RefreshRasters(uint64_t c0, uint64_t c1, uint64_t r0, uint64_t r1, int64_t width,
                                   std::vector<int32_t>& raster) {
  const compute::CellWindow window{static_cast<uint32_t>(c0), static_cast<uint32_t>(r0), static_cast<uint32_t>(c1),
                                   static_cast<uint32_t>(r1)};
  const compute::BroadPhaseRequest& full = RequestFor(width);
  const auto made = raster_inflations.find(width);
  if (made != raster_inflations.end() && made->second != full.inflation) raster_inflations.erase(made);
  // The backend reads only the obstacles within a step and the inflation of
  // the window, each list in request order; handing it just those (a few
  // more do no harm) makes a refresh cost what the window holds, not what
  // the board holds. The request lists the model's bounded track-blocking
  // obstacles in model order, which the model's index finds by box.
  const RoutingGeometry& g = model->geometry;
  if (g.index.box_count == g.obstacles.size() && request_obstacles == g.obstacles.size()) {
    const int64_t reach = 2 * step + full.inflation;
    Bounds near;
    near.Include(Point{origin.x + static_cast<int64_t>(c0) * step - reach,
                       origin.y + static_cast<int64_t>(r0) * step - reach});
    near.Include(Point{origin.x + static_cast<int64_t>(c1) * step + reach,
                       origin.y + static_cast<int64_t>(r1) * step + reach});
    std::vector<uint64_t> found;
    g.index.Overlapping(near, found);
    std::sort(found.begin(), found.end());
    compute::BroadPhaseRequest local;
    local.origin = full.origin;
    local.step = full.step;
    local.columns = full.columns;
    local.rows = full.rows;
    local.layers = full.layers;
    local.cell_offsets = full.cell_offsets;
    local.inflation = full.inflation;
    local.edge_clearance = full.edge_clearance;
    local.outline = full.outline;
    for (const uint64_t i : found) {
      const RoutingObstacle& o = g.obstacles[i];
      if (!o.bounds.valid) continue;
      if (o.scope != ObstacleScope::Any && o.scope != ObstacleScope::Track) continue;
      local.obstacles.push_back(compute::BroadPhaseObstacle{o.bounds.min_x, o.bounds.min_y, o.bounds.max_x,
                                                            o.bounds.max_y, o.net, static_cast<int32_t>(o.layer)});
    }
    CopyRasterValues(broad_phase->Certify(local, window), c0, c1, r0, r1, raster);
    return;
  }
  CopyRasterValues(broad_phase->Certify(full, window), c0, c1, r0, r1, raster);
}

void LegalityCache::CopyRasterValues(const std::vector<int32_t>& values, uint64_t c0, uint64_t c1, uint64_t r0,
                                     uint64_t r1, std::vector<int32_t>& raster) const {
  const uint64_t cells = Cells();
  const uint64_t w = c1 - c0;
  const uint64_t h = r1 - r0;
  if (values.size() == layers * w * h * 8) {
    for (uint64_t layer = 0; layer < layers; ++layer) {
      for (uint64_t r = 0; r < h; ++r) {
        const int32_t* from = &values[static_cast<size_t>(((layer * h + r) * w) * 8)];
        int32_t* to = &raster[static_cast<size_t>((layer * cells + (r0 + r) * columns + c0) * 8)];
        std::copy(from, from + w * 8, to);
      }
    }
  }
}

void LegalityCache::Invalidate(const std::vector<Bounds>& boxes) {
  StopPrefill();
  ++counters.invalidations;
  ForgetStates(boxes);
  const uint64_t cells = Cells();
  if (rasters.empty() || boxes.empty() || broad_phase == nullptr || cells == 0) return;
  auto clamp = [](int64_t v, uint64_t count) {
    return static_cast<uint64_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(count) - 1));
  };
  Bounds all;
  for (const Bounds& box : boxes) {
    all.Include(Point{box.min_x, box.min_y});
    all.Include(Point{box.max_x, box.max_y});
  }
  for (auto& [width, raster] : rasters) {
    const int64_t d = RequestFor(width).inflation + 2 * step;
    const uint64_t c0 = clamp((all.min_x - d - origin.x) / step, columns);
    const uint64_t c1 = clamp((all.max_x + d - origin.x) / step, columns) + 1;
    const uint64_t r0 = clamp((all.min_y - d - origin.y) / step, rows);
    const uint64_t r1 = clamp((all.max_y + d - origin.y) / step, rows) + 1;
    RefreshRasters(c0, c1, r0, r1, width, raster);
    ++counters.raster_refreshes;
  }
}

void LegalityCache::InvalidateAll() {
  StopPrefill();
  ++counters.invalidations;
  tables.clear();
  touched_tables.clear();
  touched_ranges.clear();
  refusing_tables.clear();
  rasters.clear();
}

LegalityCacheStatistics LegalityCache::Statistics() const {
  LegalityCacheStatistics s = counters;
  s.prefilled = prefilled.load(std::memory_order_relaxed);
  return s;
}

void LegalityCache::Prefill(int32_t net, const Bounds& region, int64_t width, AnglePolicy policy,
                            const Board& board, const RoutingConfig& config, size_t threads) {
  StopPrefill();
  if (!prepared || threads == 0 || columns == 0 || rows == 0) return;
  NetTable& table = TableFor(net);
  if (table.width != width) ResetStepStates(table, width);
  MatchViaSize(table, config);
  auto clamp = [](int64_t v, uint64_t count) {
    return std::clamp<int64_t>(v, 0, static_cast<int64_t>(count) - 1);
  };
  const int64_t c0 = clamp((region.min_x - origin.x) / step, columns);
  const int64_t c1 = clamp((region.max_x - origin.x) / step, columns);
  const int64_t r0 = clamp((region.min_y - origin.y) / step, rows);
  const int64_t r1 = clamp((region.max_y - origin.y) / step, rows);
  if (r1 < r0 || c1 < c0) return;
  TouchRange(table, static_cast<uint64_t>(c0), static_cast<uint64_t>(c1), static_cast<uint64_t>(r0),
             static_cast<uint64_t>(r1));
  // The threads ask the width's raster first, as the owner does; it is made
  // here, on the owner, when the search would make it at its first step
  // anyway. No one changes it while they run.
  const std::vector<int32_t>* raster = RasterFor(width);
  const uint64_t n = std::min<uint64_t>(threads, static_cast<uint64_t>(r1 - r0 + 1));
  std::vector<RoutingLayer> enabled;
  for (uint64_t i = 0; i < layers; ++i) {
    const RoutingLayer layer = MakeRoutingLayer(i);
    if (model->stackup.Enabled(layer)) enabled.push_back(layer);
  }
  // Workers carry the placement of the thread that started them: another
  // placement needs other workers.
  if (!prefill_threads.empty() && prefill_placement != CurrentThreadPlacement()) EndPrefillWorkers();
  prefill_placement = CurrentThreadPlacement();
  while (prefill_threads.size() < n) {
    // A worker that fails to start leaves its shares to the others; the
    // owner records every handle for the destructor.
    prefill_threads.emplace_back(Placed([this] { PrefillWorker(); }));
  }
  std::lock_guard<std::mutex> lock(prefill_mutex);
  prefill_job = [this, table = &table, raster, net, width, policy, b = &board, c = &config, enabled = std::move(enabled),
                 c0, c1, r0, r1, n](uint64_t share) {
    PrefillRows(table, raster, net, width, policy, b, c, enabled, static_cast<uint64_t>(c0), static_cast<uint64_t>(c1),
                static_cast<uint64_t>(r0) + share, static_cast<uint64_t>(r1), n);
  };
  stop.store(false, std::memory_order_relaxed);
  prefill_shares = n;
  prefill_claimed = 0;
  prefill_wake.notify_all();
}

void LegalityCache::PrefillWorker() {
  std::unique_lock<std::mutex> lock(prefill_mutex);
  for (;;) {
    prefill_wake.wait(lock, [this] { return prefill_quit || prefill_claimed < prefill_shares; });
    if (prefill_quit) return;
    const uint64_t share = prefill_claimed++;
    ++prefill_running;
    lock.unlock();
    prefill_job(share);
    lock.lock();
    if (--prefill_running == 0) prefill_idle.notify_all();
  }
}

void LegalityCache::EndPrefillWorkers() {
  {
    std::lock_guard<std::mutex> lock(prefill_mutex);
    prefill_quit = true;
  }
  prefill_wake.notify_all();
  for (std::thread& thread : prefill_threads) {
    if (thread.joinable()) thread.join();
  }
  prefill_threads.clear();
  std::lock_guard<std::mutex> lock(prefill_mutex);
  prefill_quit = false;
}

void LegalityCache::PrefillRows(NetTable* table, const std::vector<int32_t>* raster, int32_t net, int64_t width,
                                AnglePolicy policy, const Board* board,
                                const RoutingConfig* config, std::vector<RoutingLayer> enabled,
                                uint64_t first_column, uint64_t last_column, uint64_t first_row, uint64_t last_row,
                                uint64_t stride) {
  const std::array<Point, 8>& offsets = StepOffsets(step);
  const uint64_t cells = Cells();
  uint64_t computed = 0;
  for (uint64_t row = first_row; row <= last_row; row += stride) {
    if (stop.load(std::memory_order_relaxed)) break;
    for (uint64_t column = first_column; column <= last_column; ++column) {
      if (stop.load(std::memory_order_relaxed)) break;
      const uint64_t cell = row * columns + column;
      const Point p{origin.x + static_cast<int64_t>(column) * step, origin.y + static_cast<int64_t>(row) * step};
      for (const RoutingLayer layer : enabled) {
        const uint64_t index = static_cast<uint64_t>(layer) * cells + cell;
        const uint16_t word = table->steps.Load(index);
        for (size_t d = 0; d < offsets.size(); ++d) {
          if (StepField(word, d) != 0) continue;
          const Point to{p.x + offsets[d].x, p.y + offsets[d].y};
          if (!OnLattice(to)) continue;
          // A step the raster certifies is legal; the classifier would say so.
          bool legal = false;
          if (raster != nullptr && IsSupportedRouteSegment(p, to, policy)) {
            const uint64_t at = (static_cast<uint64_t>(layer) * cells + cell) * 8 + d;
            const int32_t value = at < raster->size() ? (*raster)[static_cast<size_t>(at)] : -1;
            legal = value == 0 || (net > 0 && net == value);
          }
          if (!legal) legal = ClassifyRoutingSegment(model->geometry, p, to, layer, net, width, policy).Legal();
          table->steps.Or(index, static_cast<uint16_t>((legal ? 1u : 2u) << (2 * d)));
          ++computed;
        }
      }
      if (table->vias.Load(cell) == 0) {
        table->vias.Or(cell, ViaLegalScreened(net, p, *board, *config) ? 1 : 2);
        ++computed;
      }
    }
    if (stop.load(std::memory_order_relaxed)) break;
  }
  prefilled.fetch_add(computed, std::memory_order_relaxed);
}

void LegalityCache::StopPrefill() {
  std::unique_lock<std::mutex> lock(prefill_mutex);
  // Shares no worker has claimed are dropped; the states they would have
  // filled are computed by the search when it asks, as the same values.
  prefill_shares = prefill_claimed;
  if (prefill_running == 0) return;
  stop.store(true, std::memory_order_relaxed);
  prefill_idle.wait(lock, [this] { return prefill_running == 0; });
}

}  // namespace router::routing
