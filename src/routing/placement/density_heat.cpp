#include "routing/placement/density_heat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "core/tickwarden.h"

namespace router::routing {

namespace {

// The cell count, or nothing when the grid is empty or too large to address.
std::optional<uint64_t> CellCount(uint64_t rows, uint64_t columns) {
  uint64_t cells = 0;
  if (__builtin_mul_overflow(rows, columns, &cells)) return std::nullopt;
  return cells;
}

__int128 FloorDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

__int128 CeilDiv(__int128 a, __int128 b) { return -FloorDiv(-a, b); }

// The index of a coordinate's cell, floored in doubles and held to the grid.
uint64_t CellIndexOf(int64_t coordinate, int64_t origin, int64_t cell, uint64_t count) {
  const double index = std::floor((static_cast<double>(coordinate) - static_cast<double>(origin)) / static_cast<double>(cell));
  if (!(index > 0)) return 0;
  if (index >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<uint64_t>(index);
}

// One layer's room samples: one byte each, row-major, 1 where blocked.
class SampleGrid {
 public:
  SampleGrid(const DensityMap& density, uint64_t samples, int64_t step)
      : origin_x_(density.origin_x_nm),
        origin_y_(density.origin_y_nm),
        step_(step),
        sample_rows_(Scaled(density.rows, samples)),
        sample_columns_(Scaled(density.columns, samples)),
        blocked_(Scaled(sample_rows_, sample_columns_), 0) {}

  // Marks every sample whose point lies in [x0, x1] x [y0, y1] grown by g,
  // edges included. Sample (i, j) stands for the point
  // (origin_x + step/2 + j*step, origin_y + step/2 + i*step).
  void Block(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t g) {
    const __int128 half = step_ / 2;
    __int128 row_lo = CeilDiv(static_cast<__int128>(y0) - g - origin_y_ - half, step_);
    __int128 row_hi = FloorDiv(static_cast<__int128>(y1) + g - origin_y_ - half, step_);
    __int128 col_lo = CeilDiv(static_cast<__int128>(x0) - g - origin_x_ - half, step_);
    __int128 col_hi = FloorDiv(static_cast<__int128>(x1) + g - origin_x_ - half, step_);
    row_lo = std::max<__int128>(row_lo, 0);
    col_lo = std::max<__int128>(col_lo, 0);
    row_hi = std::min<__int128>(row_hi, static_cast<__int128>(sample_rows_) - 1);
    col_hi = std::min<__int128>(col_hi, static_cast<__int128>(sample_columns_) - 1);
    if (row_hi < row_lo || col_hi < col_lo) return;
    for (__int128 i = row_lo; i <= row_hi; ++i) {
      uint8_t* row = blocked_.data() + static_cast<uint64_t>(i) * sample_columns_;
      std::fill(row + static_cast<uint64_t>(col_lo), row + static_cast<uint64_t>(col_hi) + 1, uint8_t{1});
    }
  }

  // Free samples among the s x s samples of cell (row, column).
  uint64_t FreeIn(uint64_t row, uint64_t column, uint64_t s) const {
    uint64_t free = 0;
    for (uint64_t i = row * s; i < (row + 1) * s; ++i) {
      const uint8_t* line = blocked_.data() + i * sample_columns_ + column * s;
      for (uint64_t j = 0; j < s; ++j) free += line[j] == 0 ? 1 : 0;
    }
    return free;
  }

  // The sample grid's extent in board coordinates, for clipping tracks.
  double MinX() const { return static_cast<double>(origin_x_); }
  double MinY() const { return static_cast<double>(origin_y_); }
  double MaxX() const { return static_cast<double>(origin_x_) + static_cast<double>(sample_columns_) * step_; }
  double MaxY() const { return static_cast<double>(origin_y_) + static_cast<double>(sample_rows_) * step_; }

 private:
  // A grid whose size does not even fit 64 bits cannot be allocated.
  static uint64_t Scaled(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) throw std::bad_alloc();
    return r;
  }

  int64_t origin_x_;
  int64_t origin_y_;
  int64_t step_;
  uint64_t sample_rows_;
  uint64_t sample_columns_;
  std::vector<uint8_t> blocked_;
};

// The range of k in [0, m] whose track points could block a sample: points
// farther than `reach` outside the grid block nothing, so they are skipped
// (a very long track then costs only what lies near the grid).
bool TrackRange(double sx, double sy, double dx, double dy, const SampleGrid& grid, double reach, uint64_t m,
                uint64_t& k_lo, uint64_t& k_hi) {
  double t0 = 0, t1 = 1;
  auto clip = [&](double p, double q) {  // p * t <= q
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
    return t0 <= t1;
  };
  if (!clip(-dx, sx - (grid.MinX() - reach)) || !clip(dx, (grid.MaxX() + reach) - sx) ||
      !clip(-dy, sy - (grid.MinY() - reach)) || !clip(dy, (grid.MaxY() + reach) - sy)) {
    return false;
  }
  const double md = static_cast<double>(m);
  const double lo = std::floor(t0 * md) - 1;
  const double hi = std::ceil(t1 * md) + 1;
  k_lo = lo <= 0 ? 0 : static_cast<uint64_t>(lo);
  k_hi = hi >= md ? m : static_cast<uint64_t>(hi);
  return k_lo <= k_hi;
}

void MeasureRoom(const Board& board, const RoutingConfig& config, const DensityMap& density,
                 const HeatParameters& parameters, RoutingLayer layer, HeatMap& heat) {
  const RoutingStackup& stackup = config.stackup;
  const uint64_t s = parameters.samples < 1 ? 1 : static_cast<uint64_t>(parameters.samples);
  const int64_t step = std::max<int64_t>(density.cell_nm / static_cast<int64_t>(s), 1);
  SampleGrid grid(density, s, step);
  const int64_t inflation = config.clearance + config.trace_width / 2;
  const std::string_view name = stackup.Name(layer);

  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (!PadOnLayer(stackup, pad, footprint, layer)) continue;
      Bounds box;
      for (const Point& corner : board.PadBoardCorners(footprint, pad)) box.Include(corner);
      grid.Block(box.min_x, box.min_y, box.max_x, box.max_y, inflation);
    }
  }
  for (const Keepout& keepout : board.keepouts) {
    if (!keepout.no_tracks || keepout.polygon.empty()) continue;
    if (!keepout.layers.empty() && std::find(keepout.layers.begin(), keepout.layers.end(), name) == keepout.layers.end()) {
      continue;
    }
    Bounds box;
    for (const Point& p : keepout.polygon) box.Include(p);
    grid.Block(box.min_x, box.min_y, box.max_x, box.max_y, inflation);
  }
  for (const Track& track : board.tracks) {
    if (track.layer != name) continue;
    const double dx = static_cast<double>(track.end.x) - static_cast<double>(track.start.x);
    const double dy = static_cast<double>(track.end.y) - static_cast<double>(track.start.y);
    const double pieces = std::hypot(dx, dy) / static_cast<double>(step);
    // Tracks longer than 2^62 samples are beyond any board; capping keeps the
    // count representable.
    const uint64_t n = pieces >= 4.6e18 ? (uint64_t{1} << 62) : static_cast<uint64_t>(pieces);
    const uint64_t m = n + 1;
    const int64_t grow = inflation + track.width / 2;
    uint64_t k_lo = 0, k_hi = 0;
    const double reach = std::fabs(static_cast<double>(grow)) + 2.0 * static_cast<double>(step) + 2.0;
    if (!TrackRange(static_cast<double>(track.start.x), static_cast<double>(track.start.y), dx, dy, grid, reach, m,
                    k_lo, k_hi)) {
      continue;
    }
    const double md = static_cast<double>(m);
    for (uint64_t k = k_lo; k <= k_hi; ++k) {
      const double kd = static_cast<double>(k);
      const Point p{track.start.x + std::llround(dx * kd / md), track.start.y + std::llround(dy * kd / md)};
      grid.Block(p.x, p.y, p.x, p.y, grow);
    }
  }

  const double pitch = static_cast<double>(std::max<int64_t>(config.trace_width + config.clearance, 1));
  const double per_sample = static_cast<double>(s) * static_cast<double>(s);
  for (uint64_t r = 0; r < density.rows; ++r) {
    for (uint64_t c = 0; c < density.columns; ++c) {
      const double free = static_cast<double>(grid.FreeIn(r, c, s));
      heat.room[r * density.columns + c] += (free * static_cast<double>(density.cell_nm) / pitch) / per_sample;
    }
  }
}

// One pass of the box mean along lines of `length` entries spaced `stride`
// apart; each window's sum is formed afresh in index order.
void BlurLines(const std::vector<double>& in, std::vector<double>& out, uint64_t lines, uint64_t length,
               uint64_t line_stride, uint64_t stride, uint64_t radius) {
  for (uint64_t line = 0; line < lines; ++line) {
    const uint64_t base = line * line_stride;
    for (uint64_t k = 0; k < length; ++k) {
      const uint64_t lo = k > radius ? k - radius : 0;
      const uint64_t hi = std::min(length - 1, k + std::min(radius, length));
      double sum = 0;
      for (uint64_t j = lo; j <= hi; ++j) sum += in[base + j * stride];
      out[base + k * stride] = sum / static_cast<double>(hi - lo + 1);
    }
  }
}

}  // namespace

HeatMap BuildHeat(const Board& board, const RoutingConfig& config, const DensityMap& density,
                  const std::set<int32_t>& excluded_nets, const HeatParameters& parameters) {
  TICKWARDEN_SCOPE("BuildHeat");
  HeatMap heat;
  heat.origin_x_nm = density.origin_x_nm;
  heat.origin_y_nm = density.origin_y_nm;
  heat.cell_nm = density.cell_nm;
  heat.columns = density.columns;
  heat.rows = density.rows;
  const auto cells = CellCount(density.rows, density.columns);
  // A grid without rows or columns (or one too large to address) has no
  // cells: the heat map stays empty.
  if (!cells || *cells == 0) return heat;
  heat.demand.assign(*cells, 0.0);
  heat.room.assign(*cells, 0.0);
  heat.refusals.assign(*cells, 0);
  heat.heat.assign(*cells, 0.0);
  if (density.cell_nm < 1) return heat;

  const double cell = static_cast<double>(density.cell_nm);
  for (const Airwire& wire : board.airwires) {
    if (excluded_nets.count(wire.net) != 0) continue;
    const int64_t xlo = std::min(wire.from.x, wire.to.x), xhi = std::max(wire.from.x, wire.to.x);
    const int64_t ylo = std::min(wire.from.y, wire.to.y), yhi = std::max(wire.from.y, wire.to.y);
    const uint64_t r0 = CellIndexOf(ylo, density.origin_y_nm, density.cell_nm, density.rows);
    const uint64_t r1 = CellIndexOf(yhi, density.origin_y_nm, density.cell_nm, density.rows);
    const uint64_t c0 = CellIndexOf(xlo, density.origin_x_nm, density.cell_nm, density.columns);
    const uint64_t c1 = CellIndexOf(xhi, density.origin_x_nm, density.cell_nm, density.columns);
    // Rectangular uniform wire density: the connection's length spread
    // evenly over its bounding box, at least one cell each way.
    const double w = std::max(static_cast<double>(yhi) - static_cast<double>(ylo), cell);
    const double h = std::max(static_cast<double>(xhi) - static_cast<double>(xlo), cell);
    const double value = (w + h) / (w * h) * cell;
    for (uint64_t r = r0; r <= r1; ++r) {
      for (uint64_t c = c0; c <= c1; ++c) heat.demand[r * density.columns + c] += value;
    }
  }

  const uint64_t layer_count = RepresentableLayerCount(config.stackup);
  for (uint64_t index = 0; index < layer_count; ++index) {
    const RoutingLayer layer = MakeRoutingLayer(index);
    if (config.stackup.Enabled(layer)) MeasureRoom(board, config, density, parameters, layer, heat);
  }

  const size_t copied = std::min<size_t>(density.refused.size(), *cells);
  std::copy(density.refused.begin(), density.refused.begin() + static_cast<std::ptrdiff_t>(copied), heat.refusals.begin());

  const double weight = static_cast<double>(parameters.refusal_weight_permille) / 1000.0;
  const double floor = std::max(static_cast<double>(parameters.least_room_permille) / 1000.0, 0.01);
  std::vector<double> raw(*cells);
  for (uint64_t i = 0; i < *cells; ++i) {
    raw[i] = (static_cast<double>(heat.refusals[i]) * weight + heat.demand[i]) / std::max(heat.room[i], floor);
  }
  if (parameters.blur_cells > 0) {
    const auto radius = static_cast<uint64_t>(parameters.blur_cells);
    std::vector<double> rows_done(*cells);
    BlurLines(raw, rows_done, density.rows, density.columns, density.columns, 1, radius);
    BlurLines(rows_done, heat.heat, density.columns, density.rows, 1, density.columns, radius);
  } else {
    heat.heat = std::move(raw);
  }
  for (double value : heat.heat) {
    heat.maximum = std::max(heat.maximum, value);
    if (value > 1) ++heat.overfull_cells;
  }
  return heat;
}

std::vector<ReliefCell> ClassifyRelief(const Board& board, const DensityMap& density, const HeatMap& heat,
                                       const PlacementRules& rules, double threshold) {
  TICKWARDEN_SCOPE("ClassifyRelief");
  std::vector<ReliefCell> cells(heat.heat.size());
  std::vector<bool> locked(board.footprints.size(), false);
  for (const FootprintLock& lock : FootprintLocks(board, rules)) {
    if (lock.footprint < locked.size()) locked[lock.footprint] = true;
  }
  const uint64_t grid = CellCount(density.rows, density.columns).value_or(0);
  const uint64_t count = std::min<uint64_t>(heat.heat.size(), grid);
  for (uint64_t i = 0; i < count; ++i) {
    if (threshold > heat.heat[i]) continue;
    ReliefCell& cell = cells[i];
    // The tightest gap of the cell over all layers; the earlier layer wins ties.
    const PadGap* tightest = nullptr;
    for (const auto& layer_room : density.room) {
      // A layer grid shorter than the cell count, or an index past the gap
      // list, names no gap.
      if (i >= layer_room.size()) continue;
      const uint32_t index = layer_room[i];
      if (index == DensityMap::kNoGap || index >= density.gaps.size()) continue;
      const PadGap& gap = density.gaps[index];
      if (tightest == nullptr || gap.traces < tightest->traces) {
        tightest = &gap;
        cell.gap = index;
      }
    }
    if (tightest == nullptr) {
      cell.kind = ReliefKind::NoGap;
      continue;
    }
    const uint64_t a = tightest->first_footprint_index, b = tightest->second_footprint_index;
    if (a == b) {
      cell.kind = ReliefKind::SamePart;
    } else if (a < locked.size() && b < locked.size() && locked[a] && locked[b]) {
      cell.kind = ReliefKind::BothLocked;
    } else {
      cell.kind = ReliefKind::Relief;
    }
  }
  return cells;
}

}  // namespace router::routing
