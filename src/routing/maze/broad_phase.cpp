#include "routing/maze/broad_phase.h"

#include <algorithm>
#include <thread>

#include "core/thread_placement.h"

namespace router::compute {

namespace {

// Windows of fewer node-layers than this are judged on the calling thread.
constexpr uint64_t kThreadedNodeLayers = 4096;

struct Box {
  int64_t min_x = 0;
  int64_t min_y = 0;
  int64_t max_x = 0;
  int64_t max_y = 0;
};

uint64_t OutlinePoints(const std::vector<int64_t>& outline) { return outline.size() / 2; }

// Even-odd test that refuses points on an edge. Products are formed in 128
// bits so that board-sized coordinates never wrap.
bool StrictlyInside(const std::vector<int64_t>& outline, int64_t x, int64_t y) {
  const uint64_t n = OutlinePoints(outline);
  if (n < 3) return false;
  bool inside = false;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t j = (i + 1) % n;
    const int64_t c = outline[2 * i];
    const int64_t d = outline[2 * i + 1];
    const int64_t e = outline[2 * j];
    const int64_t f = outline[2 * j + 1];
    const __int128 lhs = static_cast<__int128>(e - c) * (y - d);
    const __int128 rhs = static_cast<__int128>(f - d) * (x - c);
    if (lhs == rhs && x >= std::min(c, e) && x <= std::max(c, e) && y >= std::min(d, f) &&
        y <= std::max(d, f)) {
      return false;
    }
    if ((y < d) != (y < f)) {
      const bool right = d < f ? rhs < lhs : lhs < rhs;
      if (right) inside = !inside;
    }
  }
  return inside;
}

// The box's four corners lie strictly inside the outline and no outline
// edge's bounding box comes within edge clearance + 1 of it. Judging an edge
// by its bounding box refuses some boxes an exact distance test would accept;
// the exact classifiers answer those.
bool OutlineCertifies(const BroadPhaseRequest& request, const Box& box) {
  const std::vector<int64_t>& outline = request.outline;
  const uint64_t n = OutlinePoints(outline);
  if (n < 3) return false;
  if (!StrictlyInside(outline, box.min_x, box.min_y) || !StrictlyInside(outline, box.max_x, box.min_y) ||
      !StrictlyInside(outline, box.max_x, box.max_y) || !StrictlyInside(outline, box.min_x, box.max_y)) {
    return false;
  }
  const int64_t grow = request.edge_clearance + 1;
  const int64_t gx0 = box.min_x - grow;
  const int64_t gy0 = box.min_y - grow;
  const int64_t gx1 = box.max_x + grow;
  const int64_t gy1 = box.max_y + grow;
  for (uint64_t i = 0; i < n; ++i) {
    const uint64_t j = (i + 1) % n;
    const int64_t ex0 = std::min(outline[2 * i], outline[2 * j]);
    const int64_t ex1 = std::max(outline[2 * i], outline[2 * j]);
    const int64_t ey0 = std::min(outline[2 * i + 1], outline[2 * j + 1]);
    const int64_t ey1 = std::max(outline[2 * i + 1], outline[2 * j + 1]);
    if (ex0 <= gx1 && gx0 <= ex1 && ey0 <= gy1 && gy0 <= ey1) return false;
  }
  return true;
}

bool Overlaps(const BroadPhaseObstacle& o, const Box& box) {
  return o.min_x <= box.max_x && box.min_x <= o.max_x && o.min_y <= box.max_y && box.min_y <= o.max_y;
}

// The step box of one direction, or nothing when the neighbour is off the
// lattice.
inline bool StepBox(const BroadPhaseRequest& request, uint32_t column, uint32_t row, uint64_t direction, Box& box) {
  if (direction >= request.cell_offsets.size()) return false;
  const auto [dc, dr] = request.cell_offsets[direction];
  const int64_t nc = static_cast<int64_t>(column) + dc;
  const int64_t nr = static_cast<int64_t>(row) + dr;
  if (nc < 0 || nc >= static_cast<int64_t>(request.columns) || nr < 0 ||
      nr >= static_cast<int64_t>(request.rows)) {
    return false;
  }
  const int64_t t = request.origin.x + static_cast<int64_t>(column) * request.step;
  const int64_t u = request.origin.y + static_cast<int64_t>(row) * request.step;
  const int64_t t2 = t + dc * request.step;
  const int64_t u2 = u + dr * request.step;
  const int64_t f = request.inflation;
  box = Box{std::min(t, t2) - f, std::min(u, u2) - f, std::max(t, t2) + f, std::max(u, u2) + f};
  return true;
}

// Folds one obstacle into the running net N; false once the step is refused.
bool Admit(const BroadPhaseObstacle& o, int32_t& net) {
  if (o.net <= 0) return false;
  if (net == 0 || net == o.net) {
    net = o.net;
    return true;
  }
  return false;
}

class CpuBroadPhase : public BroadPhaseBackend {
 public:
  explicit CpuBroadPhase(uint64_t thread_count) : threads(thread_count) {}
  std::string_view Name() const override { return "cpu"; }
  std::vector<int32_t> Certify(const BroadPhaseRequest& request, const CellWindow& window) const override;

 private:
  uint64_t threads;  // 0: no cap of its own
};

std::vector<int32_t> CpuBroadPhase::Certify(const BroadPhaseRequest& request, const CellWindow& window) const {
  // A window whose begin lies past its end holds nothing.
  const uint64_t w = window.column_end > window.column_begin ? window.column_end - window.column_begin : 0;
  const uint64_t h = window.row_end > window.row_begin ? window.row_end - window.row_begin : 0;
  const uint64_t layers = request.layers;
  if (w == 0 || h == 0 || layers == 0) return {};
  std::vector<int32_t> answer(layers * h * w * 8, -1);

  // Bucket grid over the window grown by one step and the inflation.
  const int64_t step = request.step;
  const int64_t reach = step + request.inflation;
  const int64_t grid_min_x = request.origin.x + static_cast<int64_t>(window.column_begin) * step - reach;
  const int64_t grid_max_x = request.origin.x + static_cast<int64_t>(window.column_end) * step + reach;
  const int64_t grid_min_y = request.origin.y + static_cast<int64_t>(window.row_begin) * step - reach;
  const int64_t grid_max_y = request.origin.y + static_cast<int64_t>(window.row_end) * step + reach;
  const int64_t bucket = step < 1 ? 8 : 8 * step;
  const int64_t bucket_columns = std::max<int64_t>(grid_max_x - grid_min_x, 0) / bucket + 1;
  const int64_t bucket_rows = std::max<int64_t>(grid_max_y - grid_min_y, 0) / bucket + 1;
  auto clamp_column = [&](int64_t v) { return std::clamp<int64_t>(v, 0, bucket_columns - 1); };
  auto clamp_row = [&](int64_t v) { return std::clamp<int64_t>(v, 0, bucket_rows - 1); };
  std::vector<std::vector<uint32_t>> buckets(static_cast<size_t>(layers * bucket_rows * bucket_columns));
  const Box grid{grid_min_x, grid_min_y, grid_max_x, grid_max_y};
  for (size_t i = 0; i < request.obstacles.size(); ++i) {
    const BroadPhaseObstacle& o = request.obstacles[i];
    if (o.layer < 0 || static_cast<uint64_t>(o.layer) >= layers || !Overlaps(o, grid)) continue;
    const int64_t c0 = clamp_column((o.min_x - grid_min_x) / bucket);
    const int64_t c1 = clamp_column((o.max_x - grid_min_x) / bucket);
    const int64_t r0 = clamp_row((o.min_y - grid_min_y) / bucket);
    const int64_t r1 = clamp_row((o.max_y - grid_min_y) / bucket);
    for (int64_t r = r0; r <= r1; ++r) {
      for (int64_t c = c0; c <= c1; ++c) {
        buckets[static_cast<size_t>((o.layer * bucket_rows + r) * bucket_columns + c)].push_back(
            static_cast<uint32_t>(i));
      }
    }
  }

  auto work = [&](uint64_t first_row, uint64_t row_stride) {
    std::vector<uint32_t> gathered;
    for (uint64_t r = first_row; r < h; r += row_stride) {
      const uint32_t row = static_cast<uint32_t>(window.row_begin + r);
      for (uint64_t c = 0; c < w; ++c) {
        const uint32_t column = static_cast<uint32_t>(window.column_begin + c);
        const int64_t t = request.origin.x + static_cast<int64_t>(column) * step;
        const int64_t u = request.origin.y + static_cast<int64_t>(row) * step;
        const Box near{t - reach, u - reach, t + reach, u + reach};
        const bool near_inside = OutlineCertifies(request, near);
        const int64_t c0 = clamp_column((near.min_x - grid_min_x) / bucket);
        const int64_t c1 = clamp_column((near.max_x - grid_min_x) / bucket);
        const int64_t r0 = clamp_row((near.min_y - grid_min_y) / bucket);
        const int64_t r1 = clamp_row((near.max_y - grid_min_y) / bucket);
        for (uint64_t layer = 0; layer < layers; ++layer) {
          gathered.clear();
          for (int64_t br = r0; br <= r1; ++br) {
            for (int64_t bc = c0; bc <= c1; ++bc) {
              const auto& list =
                  buckets[static_cast<size_t>((static_cast<int64_t>(layer) * bucket_rows + br) * bucket_columns + bc)];
              gathered.insert(gathered.end(), list.begin(), list.end());
            }
          }
          int32_t* out = &answer[static_cast<size_t>(((layer * h + r) * w + c) * 8)];
          for (uint64_t direction = 0; direction < 8; ++direction) {
            Box box;
            if (!StepBox(request, column, row, direction, box)) continue;  // stays -1
            if (!near_inside && !OutlineCertifies(request, box)) continue;
            int32_t net = 0;
            bool certified = true;
            for (const uint32_t index : gathered) {
              const BroadPhaseObstacle& o = request.obstacles[index];
              if (!Overlaps(o, box)) continue;
              if (!Admit(o, net)) {
                certified = false;
                break;
              }
            }
            out[direction] = certified ? net : -1;
          }
        }
      }
    }
  };

  uint64_t workers = 1;
  if (layers * h * w >= kThreadedNodeLayers) {
    const uint64_t budget = threads != 0 ? CapHelperThreads(threads) : HelperThreads();
    workers = std::max<uint64_t>(1, std::min(budget, h));
  }
  if (workers == 1) {
    work(0, 1);
    return answer;
  }
  // Joins whatever was started, also when starting a later worker throws.
  struct Pool {
    std::vector<std::thread> threads;
    ~Pool() {
      for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
      }
    }
  } pool;
  pool.threads.reserve(workers);
  for (uint64_t k = 0; k < workers; ++k) {
    pool.threads.emplace_back(Placed([&work, k, workers] { work(k, workers); }));
  }
  for (std::thread& thread : pool.threads) thread.join();
  return answer;
}

}  // namespace

std::unique_ptr<BroadPhaseBackend> MakeCpuBroadPhase(uint64_t threads) {
  return std::make_unique<CpuBroadPhase>(threads);
}

int32_t CertifyStep(const BroadPhaseRequest& request, uint32_t layer, uint32_t column, uint32_t row,
                    uint64_t direction) {
  Box box;
  if (!StepBox(request, column, row, direction, box)) return -1;
  if (!OutlineCertifies(request, box)) return -1;
  int32_t net = 0;
  for (const BroadPhaseObstacle& o : request.obstacles) {
    if (o.layer < 0 || static_cast<uint32_t>(o.layer) != layer || !Overlaps(o, box)) continue;
    if (!Admit(o, net)) return -1;
  }
  return net;
}

bool FoldAppendedObstacles(const BroadPhaseRequest& request, std::span<const BroadPhaseObstacle> appended,
                           std::vector<int32_t>& raster) {
  const uint64_t columns = request.columns;
  const uint64_t rows = request.rows;
  const uint64_t layers = request.layers;
  if (raster.size() != layers * rows * columns * 8) return false;
  if (columns == 0 || rows == 0 || request.step < 1) return true;
  // A step box reaches at most `span` steps and the inflation from its node.
  int64_t span = 0;
  for (const auto& [dc, dr] : request.cell_offsets) span = std::max<int64_t>({span, dc, -dc, dr, -dr});
  const __int128 step = request.step;
  const __int128 reach = step * span + request.inflation;
  auto node_range = [&](int64_t lo, int64_t hi, int64_t origin, uint64_t count, uint64_t& first, uint64_t& last) {
    // Nodes t with lo - reach <= t <= hi + reach; floor division widens the
    // range by at most one node, which the exact box test below settles.
    auto floor_div = [&](__int128 v) { return v >= 0 ? v / step : -((-v + step - 1) / step); };
    const __int128 a = floor_div(static_cast<__int128>(lo) - reach - origin);
    const __int128 b = floor_div(static_cast<__int128>(hi) + reach - origin) + 1;
    if (b < 0 || a >= static_cast<__int128>(count)) return false;
    first = static_cast<uint64_t>(std::max<__int128>(a, 0));
    last = static_cast<uint64_t>(std::min<__int128>(b, static_cast<__int128>(count) - 1));
    return true;
  };
  for (const BroadPhaseObstacle& o : appended) {
    if (o.layer < 0 || static_cast<uint64_t>(o.layer) >= layers) continue;
    uint64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (!node_range(o.min_x, o.max_x, request.origin.x, columns, c0, c1) ||
        !node_range(o.min_y, o.max_y, request.origin.y, rows, r0, r1)) {
      continue;
    }
    const uint64_t layer = static_cast<uint64_t>(o.layer);
    for (uint64_t r = r0; r <= r1; ++r) {
      for (uint64_t c = c0; c <= c1; ++c) {
        int32_t* values = &raster[static_cast<size_t>(((layer * rows + r) * columns + c) * 8)];
        for (uint64_t direction = 0; direction < 8; ++direction) {
          int32_t& value = values[direction];
          // A refused step stays refused; a step already folded with this
          // net stays as it is.
          if (value < 0 || (value > 0 && value == o.net)) continue;
          Box box;
          if (!StepBox(request, static_cast<uint32_t>(c), static_cast<uint32_t>(r), direction, box)) continue;
          if (!Overlaps(o, box)) continue;
          if (!Admit(o, value)) value = -1;
        }
      }
    }
  }
  return true;
}

}  // namespace router::compute
