#include <algorithm>
#include <cmath>

#include "geometry/predicates.h"
#include "routing/sketch/sketch_internal.h"

namespace router::routing::sketch {
namespace {

// The cell of a point, truncating toward zero as the locator was built;
// kNone outside the grid.
uint64_t CellOf(const LayerSketch& sketch, const LayerSketch::CellGrid& grid, Point p) {
  const __int128 i = (static_cast<__int128>(p.x) - sketch.grid_origin.x) / sketch.cell_size;
  const __int128 j = (static_cast<__int128>(p.y) - sketch.grid_origin.y) / sketch.cell_size;
  if (i < 0 || j < 0 || i >= sketch.columns || j >= sketch.rows) return kNone;
  const __int128 cell = i + j * sketch.columns;
  if (cell + 1 >= static_cast<__int128>(grid.starts.size())) return kNone;
  return static_cast<uint64_t>(cell);
}

}  // namespace

bool LayerSketch::Contains(uint64_t triangle, Point p) const {
  const auto& t = partition.triangles[triangle];
  const Point a = partition.points[t.a], b = partition.points[t.b], c = partition.points[t.c];
  const int s1 = geometry::Orientation(c, a, p);
  const int s2 = geometry::Orientation(a, b, p);
  const int s3 = geometry::Orientation(b, c, p);
  // Either orientation of the triangle; zero (on an edge or a vertex) is in.
  const bool has_negative = s1 < 0 || s2 < 0 || s3 < 0;
  const bool has_positive = s1 > 0 || s2 > 0 || s3 > 0;
  return !(has_negative && has_positive);
}

uint64_t LayerSketch::Locate(Point p) const {
  const uint64_t cell = CellOf(*this, triangle_cells, p);
  if (cell == kNone) return kNone;
  for (uint32_t i = triangle_cells.starts[cell]; i < triangle_cells.starts[cell + 1]; ++i) {
    if (Contains(triangle_cells.items[i], p)) return triangle_cells.items[i];
  }
  return kNone;
}

std::vector<uint64_t> LayerSketch::LocateAll(Point p) const {
  std::vector<uint64_t> found;
  const uint64_t cell = CellOf(*this, triangle_cells, p);
  if (cell == kNone) return found;
  for (uint32_t i = triangle_cells.starts[cell]; i < triangle_cells.starts[cell + 1]; ++i) {
    if (Contains(triangle_cells.items[i], p)) found.push_back(triangle_cells.items[i]);
  }
  return found;
}

std::vector<uint64_t> LayerSketch::EdgesNear(Point a, Point b) const {
  std::vector<uint64_t> found;
  if (columns <= 0 || rows <= 0) return found;
  auto index = [&](int64_t v, int64_t origin) { return (static_cast<__int128>(v) - origin) / cell_size; };
  // Clamped to the grid first: a far box would otherwise walk billions of
  // cells that hold nothing. Cells outside the grid contribute nothing, so
  // the answer is the same.
  const __int128 i0 = std::max<__int128>(index(std::min(a.x, b.x), grid_origin.x), 0);
  const __int128 i1 = std::min<__int128>(index(std::max(a.x, b.x), grid_origin.x), columns - 1);
  const __int128 j0 = std::max<__int128>(index(std::min(a.y, b.y), grid_origin.y), 0);
  const __int128 j1 = std::min<__int128>(index(std::max(a.y, b.y), grid_origin.y), rows - 1);
  for (__int128 i = i0; i <= i1; ++i) {
    for (__int128 j = j0; j <= j1; ++j) {
      const __int128 cell = i + j * columns;
      if (cell + 1 >= static_cast<__int128>(edge_cells.starts.size())) continue;
      const auto c = static_cast<size_t>(cell);
      found.insert(found.end(), edge_cells.items.begin() + edge_cells.starts[c],
                   edge_cells.items.begin() + edge_cells.starts[c + 1]);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<Point> ViaCandidates(const LayerSketch& layer, uint64_t triangle, int64_t step, uint64_t limit) {
  const auto& t = layer.partition.triangles[triangle];
  const Point A = layer.partition.points[t.a], B = layer.partition.points[t.b], C = layer.partition.points[t.c];
  auto length = [](Point p, Point q) {
    return std::hypot(static_cast<double>(p.x - q.x), static_cast<double>(p.y - q.y));
  };
  const double a = length(B, C), b = length(C, A), c = length(A, B);
  const double perimeter = a + b + c;
  if (!(perimeter > 0)) return {};
  const Point incentre{
      std::llround((a * static_cast<double>(A.x) + b * static_cast<double>(B.x) + c * static_cast<double>(C.x)) /
                   perimeter),
      std::llround((a * static_cast<double>(A.y) + b * static_cast<double>(B.y) + c * static_cast<double>(C.y)) /
                   perimeter)};
  std::vector<Point> out;
  if (limit == 0) return out;
  out.push_back(incentre);
  if (limit == 1) return out;

  const __int128 s = std::max<int64_t>(1, step);
  // The smallest multiple of s strictly above m.
  auto first_above = [&](int64_t m) {
    const __int128 mm = m;
    return mm + s - ((s + (mm % s)) % s);
  };
  const int64_t min_x = std::min({A.x, B.x, C.x}), max_x = std::max({A.x, B.x, C.x});
  const int64_t min_y = std::min({A.y, B.y, C.y}), max_y = std::max({A.y, B.y, C.y});
  const __int128 x0 = first_above(min_x), y0 = first_above(min_y);
  // Edge functions of lattice points need 128 bits: coordinates across a
  // board's range make 64-bit products overflow.
  auto edge = [](Point p, Point q, __int128 x, __int128 y) {
    return (y - q.y) * (static_cast<__int128>(p.x) - q.x) - (x - q.x) * (static_cast<__int128>(p.y) - q.y);
  };
  auto strictly_inside = [&](__int128 x, __int128 y) {
    const __int128 e1 = edge(A, C, x, y), e2 = edge(C, B, x, y), e3 = edge(B, A, x, y);
    return (e1 > 0 && e2 > 0 && e3 > 0) || (e1 < 0 && e2 < 0 && e3 < 0);
  };
  // The x span of the triangle on a row, in doubles, widened by a step on
  // either side; the exact test decides.
  auto row_span = [&](double y, double& low, double& high) {
    bool any = false;
    const Point corners[3] = {A, B, C};
    for (int k = 0; k < 3; ++k) {
      const Point p = corners[k], q = corners[(k + 1) % 3];
      const double py = static_cast<double>(p.y), qy = static_cast<double>(q.y);
      if (y < std::min(py, qy) || y > std::max(py, qy)) continue;
      double xs[2];
      int n = 0;
      if (py == qy) {
        xs[n++] = static_cast<double>(p.x);
        xs[n++] = static_cast<double>(q.x);
      } else {
        xs[n++] = static_cast<double>(p.x) + (y - py) / (qy - py) * static_cast<double>(q.x - p.x);
      }
      for (int m = 0; m < n; ++m) {
        low = any ? std::min(low, xs[m]) : xs[m];
        high = any ? std::max(high, xs[m]) : xs[m];
        any = true;
      }
    }
    return any;
  };
  struct Found {
    double distance;
    __int128 y, x;
  };
  const double ix = static_cast<double>(incentre.x), iy = static_cast<double>(incentre.y);
  const double sd = static_cast<double>(s);
  // Gather every lattice point inside within a radius that doubles until it
  // holds enough points (or the whole triangle): those are exactly the
  // nearest ones, so the rest is never listed.
  const double reach = std::max({length(incentre, A), length(incentre, B), length(incentre, C)}) + 2 * sd;
  double radius = 4 * sd;
  std::vector<Found> found;
  while (true) {
    found.clear();
    const double r = std::min(radius, reach);
    auto floor_index = [&](double v, __int128 origin) {
      return static_cast<__int128>(std::floor((v - static_cast<double>(origin)) / sd));
    };
    const __int128 k_low = std::max<__int128>(0, floor_index(iy - r, y0));
    for (__int128 k = k_low;; ++k) {
      const __int128 y = y0 + k * s;
      if (y >= max_y || static_cast<double>(y) > iy + r + sd) break;
      double low = 0, high = 0;
      if (!row_span(static_cast<double>(y), low, high)) continue;
      low = std::max(low - sd, ix - r - sd);
      high = std::min(high + sd, ix + r + sd);
      if (low > high) continue;
      for (__int128 x = x0 + std::max<__int128>(0, floor_index(low, x0)) * s; x < max_x; x += s) {
        if (static_cast<double>(x) > high) break;
        if (!strictly_inside(x, y)) continue;
        const double d = std::hypot(static_cast<double>(x) - ix, static_cast<double>(y) - iy);
        if (d <= r) found.push_back({d, y, x});
      }
    }
    if (found.size() + 1 >= limit || radius >= reach) break;
    radius *= 2;
  }
  // Stable by distance over the walk's order: rows upward, then columns.
  std::sort(found.begin(), found.end(), [](const Found& l, const Found& r) {
    if (l.distance != r.distance) return l.distance < r.distance;
    if (l.y != r.y) return l.y < r.y;
    return l.x < r.x;
  });
  for (const Found& f : found) {
    if (out.size() >= limit) break;
    out.push_back({static_cast<int64_t>(f.x), static_cast<int64_t>(f.y)});
  }
  return out;
}

}  // namespace router::routing::sketch
