#pragma once

// The legality cache: the answers of the exact legality classifiers for grid
// steps and vias, remembered per net on a fixed lattice over the board, so
// that repeated searches on one board pay for each step and each via once.
// It holds the obstacle model itself, follows board edits between searches
// (forgetting only the answers near changed copper), lets a broad phase
// certify whole rasters of steps at once, and fills a region ahead of a
// search on background prefill threads.
//
// One owner thread calls every member; only the prefill threads run beside
// it, and they only OR states into one net's table. A cache serves the one
// configuration it was built for; a configuration points at it without
// owning it.
//
// The routing model includes this header for its pointer, so it may rely on
// nothing of the routing model beyond the few names declared below.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/board.h"
#include "routing/maze/broad_phase.h"

namespace router {
struct ThreadPlacement;
}  // namespace router

namespace router::routing {

using RoutingLayer = uint8_t;
enum class AnglePolicy : int32_t;
struct RoutingConfig;
struct RoutingGeometry;
struct ConductorVerdict;

// Counters of a cache's life. They depend on how far the prefill threads got,
// so two runs that route alike may count differently.
struct LegalityCacheStatistics {
  uint64_t step_hits = 0;         // step answers from a stored state or refusal record
  uint64_t step_fills = 0;        // step answers classified and stored
  uint64_t via_hits = 0;          // via answers from a stored state
  uint64_t via_fills = 0;         // via answers computed and stored by the owner
  uint64_t prefilled = 0;         // step and via states computed by prefill threads
  uint64_t invalidations = 0;     // calls of Invalidate and InvalidateAll
  uint64_t geometry_rebuilds = 0;  // obstacle-model rebuilds by Prepare
  uint64_t raster_hits = 0;       // steps certified by a raster
  uint64_t raster_builds = 0;     // whole-lattice rasters computed
  uint64_t raster_refreshes = 0;  // rasters re-certified over invalidated boxes

  friend bool operator==(const LegalityCacheStatistics&, const LegalityCacheStatistics&) = default;
};

// A fixed-length array of small states, all 0 until written. Storage comes
// in pages made on first write, so a table costs memory only where searches
// have been. Reads and ORs are atomic, so prefill threads and the owner may
// touch one array at once; resizing and clearing belong to the owner alone,
// with no prefill thread running.
template <typename Word>
class PagedStates {
 public:
  static constexpr uint64_t kPageBits = 12;
  static constexpr uint64_t kPageSize = uint64_t{1} << kPageBits;

  PagedStates() = default;
  ~PagedStates() { Release(); }
  PagedStates(const PagedStates&) = delete;
  PagedStates& operator=(const PagedStates&) = delete;

  uint64_t Size() const { return size_; }
  // Every entry 0, `size` entries.
  void Reset(uint64_t size);
  // Every entry 0, same size.
  void Clear();
  Word Load(uint64_t index) const;
  void Or(uint64_t index, Word bits);
  // Sets one entry to 0 (owner only).
  void Zero(uint64_t index);
  // Sets the entries first..last (inclusive) to 0, skipping pages never
  // written (owner only).
  void ZeroRange(uint64_t first, uint64_t last);
  // Entries with storage behind them (for reports and tests).
  uint64_t PagesHeld() const;

 private:
  void Release();

  uint64_t size_ = 0;
  std::unique_ptr<std::atomic<Word*>[]> pages_;
};

class LegalityCache {
 public:
  // What is known for one net. A step state or via state is 0 (unknown),
  // 1 (legal) or 2 (refused); states are only raised by OR and only lowered
  // by clearing to 0.
  struct NetTable {
    // One word per (layer, cell), index layer x cells + cell; direction d
    // is the 2-bit field at bits 2d and 2d + 1.
    PagedStates<uint16_t> steps;
    // One byte per cell.
    PagedStates<uint8_t> vias;
    // The width argument the step states belong to; 0 after a resize.
    int64_t width = 0;
    // Step key (direction | cell << 4 | layer << 56) to a refusal record:
    // obstacle index in the low 32 bits (all ones for none), legality code
    // in the high 32 bits. Written by StepVerdict only.
    std::unordered_map<uint64_t, uint64_t> refusals;
    // The via size and clearance the via states belong to; a lookup with
    // another size forgets them first.
    int64_t via_diameter = 0;
    int64_t via_drill = 0;
    int64_t via_clearance = 0;
    // The cells (first..last column and row) that may hold a state: a change
    // elsewhere has nothing to forget here. Empty while first > last.
    uint64_t first_column = UINT64_MAX;
    uint64_t last_column = 0;
    uint64_t first_row = UINT64_MAX;
    uint64_t last_row = 0;
    bool listed = false;  // in the cache's list of touched tables
    uint64_t slot = 0;    // its place in that list, while listed
  };

  explicit LegalityCache(const RoutingConfig& config);
  // Stops and joins the prefill threads, then frees everything.
  ~LegalityCache();
  LegalityCache(const LegalityCache&) = delete;
  LegalityCache& operator=(const LegalityCache&) = delete;

  // Makes the cache current for the board. False when the configuration does
  // not match the cache (grid step, layer names, enabled flags); the caller
  // must then not use the cache for this board.
  bool Prepare(const Board& board, const RoutingConfig& config);

  // Takes in the copper a router has just added to the board of the last
  // Prepare (its tracks from `first_track` on and its vias from `first_via`
  // on), as the next Prepare would see it, without hashing the board again:
  // the obstacle model appends their obstacles, the snapshot takes them in,
  // and their boxes wait for `Continue` to forget the states near them.
  // False, changing nothing, when the cache is not prepared.
  bool AppendCopper(const Board& board, size_t first_track, size_t first_via, const RoutingConfig& config);
  // Makes the cache current for the next search on the board of the last
  // Prepare plus the copper appended since, as Prepare would for that board,
  // without hashing it: false when the cache is not prepared or the
  // configuration does not match it.
  bool Continue(const RoutingConfig& config);

  // May a conductor of `net` go from `from` one step in `direction` on
  // `layer`? `width` is the classifier's reach (half the track width plus the
  // clearance), passed through unchanged.
  bool StepLegal(int32_t net, RoutingLayer layer, Point from, size_t direction, int64_t width,
                 AnglePolicy policy);
  // The same question with the reason when refused.
  ConductorVerdict StepVerdict(int32_t net, RoutingLayer layer, Point from, size_t direction,
                               int64_t width, AnglePolicy policy);
  // May a via of `net` with the configuration's via size stand at the point?
  bool ViaLegal(int32_t net, Point point, const Board& board, const RoutingConfig& config);
  // The uncached via test: landing through every layer, pads, and contact
  // with the net's own tracks only at their centre lines.
  bool ViaLegalOnBoard(int32_t net, Point point, const Board& board, const RoutingConfig& config) const;

  // Starts up to `threads` prefill threads over the region for one net and
  // width and returns at once. The board and configuration must outlive
  // them: call StopPrefill (or destroy the cache) before they go away. The
  // threads stay, waiting, for the next prefill.
  void Prefill(int32_t net, const Bounds& region, int64_t width, AnglePolicy policy, const Board& board,
               const RoutingConfig& config, size_t threads);
  // Asks the prefill threads to stop and waits until none works: shares of
  // the region no thread has begun are dropped, not waited for.
  void StopPrefill();

  // Forgets the states of the cells the boxes cover (a cell holds the steps
  // that start in it) and re-certifies the rasters around them.
  void Invalidate(const std::vector<Bounds>& boxes);
  // Forgets every table and raster.
  void InvalidateAll();

  LegalityCacheStatistics Statistics() const;

  // The eight direction offsets for a step: the axes (-s, 0), (0, -s),
  // (0, +s), (+s, 0), then the diagonals (-s, -s), (-s, +s), (+s, -s),
  // (+s, +s). Each thread keeps its own table.
  static const std::array<Point, 8>& StepOffsets(int64_t step);
  // The direction whose offset equals the delta exactly, or none.
  static std::optional<size_t> DirectionOf(Point delta, int64_t step);

  bool OnLattice(Point point) const;
  // Assumes the point is on the lattice.
  size_t CellIndex(Point point) const;
  // The net's table, made on first use and sized to the current lattice.
  NetTable& TableFor(int32_t net);

  // The broad-phase request for the whole lattice at one width.
  compute::BroadPhaseRequest RasterRequest(int64_t width) const;
  // Whether the raster of that width certifies the step for the net.
  bool RasterCertifies(int32_t net, size_t layer, size_t cell, size_t direction, int64_t width);

  // Lattice facts, for reports and tests.
  Point Origin() const { return origin; }
  uint64_t Columns() const { return columns; }
  uint64_t Rows() const { return rows; }
  int64_t Step() const { return step; }
  int64_t Margin() const { return margin; }

 private:
  struct Model;

  uint64_t Cells() const { return columns * rows; }
  bool Cacheable(Point from, Point to, RoutingLayer layer) const;
  bool ViaLegalScreened(int32_t net, Point point, const Board& board, const RoutingConfig& config) const;
  void IndexNetTracks(const Board& board);
  void ResetStepStates(NetTable& table, int64_t width);
  void Touch(NetTable& table, size_t cell);
  void TouchRange(NetTable& table, uint64_t first_column, uint64_t last_column, uint64_t first_row,
                  uint64_t last_row);
  // The states of the cells the boxes cover are forgotten in every table.
  void ForgetStates(const std::vector<Bounds>& boxes);
  // The rasters are certified again over the window (columns and rows, end
  // exclusive).
  void RefreshRasters(uint64_t c0, uint64_t c1, uint64_t r0, uint64_t r1, int64_t width,
                      std::vector<int32_t>& raster);
  // Writes a window's answer of the broad phase into the raster.
  void CopyRasterValues(const std::vector<int32_t>& values, uint64_t c0, uint64_t c1, uint64_t r0, uint64_t r1,
                        std::vector<int32_t>& raster) const;
  // The whole-lattice request at one width, kept between calls: built from
  // the obstacle model once and extended by appended copper.
  const compute::BroadPhaseRequest& RequestFor(int64_t width);
  // The width's raster, made on first use; null without one.
  const std::vector<int32_t>* RasterFor(int64_t width);
  void MatchViaSize(NetTable& table, const RoutingConfig& config);
  void PrefillRows(NetTable* table, const std::vector<int32_t>* raster, int32_t net, int64_t width,
                   AnglePolicy policy,
                   const Board* board, const RoutingConfig* config, std::vector<RoutingLayer> layers,
                   uint64_t first_column, uint64_t last_column, uint64_t first_row, uint64_t last_row,
                   uint64_t stride);

  int64_t step = 1;
  // floor((2^64 - 1) / step): the lattice tests divide by the step for every
  // step asked, and a multiply is far cheaper than a division.
  uint64_t step_reciprocal = UINT64_MAX;
  // v / step, exact for every v.
  uint64_t DivideByStep(uint64_t v) const;
  int64_t margin = 0;
  std::unique_ptr<Model> model;  // stack-up copy, obstacle model, pad screen

 public:
  // The obstacle model of the last rebuild; the grid search uses it directly.
  const RoutingGeometry& geometry;

 private:
  Bounds bounds;
  Point origin;
  uint64_t columns = 0;
  uint64_t rows = 0;
  uint64_t layers = 0;
  std::map<int32_t, NetTable> tables;
  // The tables that have been touched, in the order they were first; an
  // invalidation looks only at these.
  std::vector<NetTable*> touched_tables;
  // The touched range of each listed table, beside the list: an invalidation
  // walks these without visiting the tables themselves, which a scope run
  // of thousands of nets would otherwise reach one cache miss each.
  struct TouchedRange {
    uint64_t first_column, last_column, first_row, last_row;
  };
  std::vector<TouchedRange> touched_ranges;
  // Tables whose refusal records may be non-empty (a table may be listed
  // more than once); an invalidation clears these.
  std::vector<NetTable*> refusing_tables;
  std::vector<std::pair<uint64_t, Bounds>> copper;
  compute::BroadPhaseBackend* broad_phase = nullptr;  // not owned
  std::map<int64_t, std::vector<int32_t>> rasters;
  // The inflation every value of a width's raster was certified at; a raster
  // re-certified in part at another inflation has no entry.
  std::map<int64_t, int64_t> raster_inflations;
  compute::BroadPhaseRequest request;
  bool request_current = false;
  uint64_t request_obstacles = 0;  // obstacles of the model the request has looked at
  uint64_t copper_hash = 0;
  // The running sum and product of the snapshot hash.
  uint64_t copper_sum = 0;
  uint64_t copper_product = 1;
  // Boxes of appended copper whose nearby states `Continue` forgets.
  std::vector<Bounds> appended_boxes;
  uint64_t appended_from = 0;  // the first obstacle of the model they appended
  // The obstacle model took copper in by appending since its last rebuild.
  bool geometry_appended = false;
  // The largest clearance of the board's pads, for the margin.
  int64_t pad_clearance = 0;
  // Board track indices by net, for the via test's own-track contacts.
  std::map<int32_t, std::vector<uint64_t>> net_tracks;
  uint64_t footprint_hash = 0;
  // Everything else of the board and the configuration the obstacle model
  // and the via test are built from: zones, keep-outs, drawings and the
  // outline, pads, mask settings, and the rule values.
  uint64_t board_hash = 0;
  uint64_t rules_hash = 0;
  bool prepared = false;
  LegalityCacheStatistics counters;  // all but `prefilled`
  std::atomic<uint64_t> prefilled{0};
  std::atomic<bool> stop{false};
  // The prefill workers, kept between searches: starting and joining threads
  // for every search cost more than a short search's prefill saves, and a
  // join waits for a thread the loaded machine has not even run yet. A
  // prefill is cut into shares (every n-th row from the n-th); workers claim
  // shares under the mutex.
  void PrefillWorker();
  void EndPrefillWorkers();
  std::vector<std::thread> prefill_threads;
  std::shared_ptr<const ThreadPlacement> prefill_placement;  // the workers'
  std::mutex prefill_mutex;
  std::condition_variable prefill_wake;  // a share to claim, or quit
  std::condition_variable prefill_idle;  // no share running
  std::function<void(uint64_t)> prefill_job;  // runs one share
  uint64_t prefill_shares = 0;
  uint64_t prefill_claimed = 0;
  uint64_t prefill_running = 0;
  bool prefill_quit = false;
};

}  // namespace router::routing
