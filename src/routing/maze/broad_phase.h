#pragma once

// The broad phase certifies whole windows of lattice steps at once with box
// tests only: a step is certified when the box it sweeps, grown by an
// inflation distance, lies well inside the board outline and touches no
// obstacle on its layer, or only obstacles of one net (then for that net
// alone). The legality cache takes a certified step as legal without asking
// the exact classifiers and leaves every other step to them. A routing
// configuration only points at a backend (without owning it).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/board.h"

namespace router::compute {

struct BroadPhaseObstacle {
  int64_t min_x = 0;
  int64_t min_y = 0;
  int64_t max_x = 0;
  int64_t max_y = 0;
  int32_t net = 0;    // 0 or negative: an obstacle of no net
  int32_t layer = 0;  // routing layer index

  friend bool operator==(const BroadPhaseObstacle&, const BroadPhaseObstacle&) = default;
};

// What a backend is asked: a lattice, its step directions and what lies on it.
struct BroadPhaseRequest {
  Point origin;  // lattice node (0, 0)
  int64_t step = 0;
  uint32_t columns = 0;
  uint32_t rows = 0;
  uint32_t layers = 0;
  // Direction 0 to 7 as (column offset, row offset).
  std::array<std::pair<int32_t, int32_t>, 8> cell_offsets{};
  int64_t inflation = 0;       // every step box is grown by this on every side
  int64_t edge_clearance = 0;  // an outline edge stays more than this + 1 away
  std::vector<int64_t> outline;  // x0, y0, x1, y1, ...; the last point joins the first
  std::vector<BroadPhaseObstacle> obstacles;
};

// The part of the lattice to judge; ends exclusive.
struct CellWindow {
  uint32_t column_begin = 0;
  uint32_t row_begin = 0;
  uint32_t column_end = 0;
  uint32_t row_end = 0;
};

// The answer of `Certify` holds layers x h x w x 8 values, index
// ((layer x h + r) x w + c) x 8 + direction, with c and r counted from the
// window's first column and row:
//   0   certified for every net (nothing within reach)
//   n>0 certified for net n only (every obstacle within reach is net n's)
//   -1  not certified
class BroadPhaseBackend {
 public:
  virtual ~BroadPhaseBackend() = default;
  virtual std::string_view Name() const = 0;
  virtual std::vector<int32_t> Certify(const BroadPhaseRequest& request,
                                       const CellWindow& window) const = 0;
};

// The CPU backend, named "cpu". It splits windows of 4096 node-layers or more
// over placed worker threads, at most `threads` of them (0: no cap of its
// own, the caller's placement decides). Safe to share between threads.
std::unique_ptr<BroadPhaseBackend> MakeCpuBroadPhase(uint64_t threads);

// The judgement of one step against every obstacle of the request, without
// any spatial index; `Certify` gives the same value for every step of its
// window. -1 for a step whose neighbour lies off the lattice.
int32_t CertifyStep(const BroadPhaseRequest& request, uint32_t layer, uint32_t column, uint32_t row,
                    uint64_t direction);

// Brings a raster of the whole lattice, certified for the request, up to date
// with obstacles appended to the request since: every value becomes what
// `CertifyStep` gives with them, the request otherwise unchanged (the same
// inflation above all). A step refused stays refused, a step no new
// obstacle meets keeps its value, and each new obstacle folds into the
// values of the steps it meets as it would have in the certification.
// False, with the raster untouched, when its size is not the lattice's.
bool FoldAppendedObstacles(const BroadPhaseRequest& request, std::span<const BroadPhaseObstacle> appended,
                           std::vector<int32_t>& raster);

}  // namespace router::compute
