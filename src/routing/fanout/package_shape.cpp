// Package classification from the pad pattern of a footprint.
//
// All arithmetic on offsets and sizes is done in 128 bits: a board file may
// hold any 64-bit value, and differences, areas and lattice sums of such
// values overflow 64 bits.

#include "routing/fanout/package_shape.h"

#include <algorithm>
#include <vector>

namespace router::routing {

namespace {

using I128 = __int128;

// Two coordinates within this distance are one line, and a gap counts as a
// pitch only when it is larger.
constexpr I128 kTolerance = 1000;

I128 Abs(I128 v) { return v < 0 ? -v : v; }

bool IsCopperLayer(const std::string& name) {
  return name.size() > 3 && name.compare(name.size() - 3, 3, ".Cu") == 0;
}

bool IsCopperPad(const Pad& pad) {
  if (pad.type == "np_thru_hole" || pad.size.x <= 0 || pad.size.y <= 0) return false;
  return std::any_of(pad.layers.begin(), pad.layers.end(), IsCopperLayer);
}

I128 Area(const Pad& pad) { return static_cast<I128>(pad.size.x) * pad.size.y; }

// Clusters coordinates into lines. A line's coordinate is the smallest value
// that started it and a value joins the last line when it lies within the
// tolerance of that coordinate, so clusters do not chain: 0, 900 and 1800
// give the lines 0 and 1800.
std::vector<int64_t> Lines(std::vector<int64_t> values) {
  std::sort(values.begin(), values.end());
  std::vector<int64_t> lines;
  for (const int64_t v : values) {
    if (lines.empty() || static_cast<I128>(v) - lines.back() > kTolerance) lines.push_back(v);
  }
  return lines;
}

// The smallest difference above the tolerance between neighbours of a sorted
// list; 0 when there is none.
I128 SmallestGap(const std::vector<int64_t>& sorted) {
  I128 best = 0;
  for (size_t i = 1; i < sorted.size(); ++i) {
    const I128 gap = static_cast<I128>(sorted[i]) - sorted[i - 1];
    if (gap > kTolerance && (best == 0 || gap < best)) best = gap;
  }
  return best;
}

// The smallest pad gap along the lines: columns (pads sharing an x line,
// measured in y) or rows (pads sharing a y line, measured in x).
I128 PitchAlongLines(const std::vector<const Pad*>& pads, bool along_rows) {
  auto across = [&](const Pad* p) { return along_rows ? p->offset.y : p->offset.x; };
  auto along = [&](const Pad* p) { return along_rows ? p->offset.x : p->offset.y; };
  std::vector<int64_t> keys;
  keys.reserve(pads.size());
  for (const Pad* p : pads) keys.push_back(across(p));
  I128 best = 0;
  std::vector<int64_t> values;
  for (const int64_t line : Lines(std::move(keys))) {
    values.clear();
    for (const Pad* p : pads) {
      if (Abs(static_cast<I128>(across(p)) - line) <= kTolerance) values.push_back(along(p));
    }
    std::sort(values.begin(), values.end());
    const I128 gap = SmallestGap(values);
    if (gap != 0 && (best == 0 || gap < best)) best = gap;
  }
  return best;
}

int64_t ToInt64(I128 v) {
  constexpr I128 kMax = 0x7fffffffffffffffLL;
  if (v > kMax) return static_cast<int64_t>(kMax);
  if (v < -kMax - 1) return static_cast<int64_t>(-kMax - 1);
  return static_cast<int64_t>(v);
}

bool Within(I128 a, I128 b) { return Abs(a - b) <= kTolerance; }

// The middle third of [lo, lo + span]: span <= 3 (v - lo) <= 2 span.
bool InMiddleThird(I128 v, I128 lo, I128 span) {
  const I128 three = 3 * (v - lo);
  return span <= three && three <= 2 * span;
}

}  // namespace

std::string_view PackageFamilyName(PackageFamily family) {
  switch (family) {
    case PackageFamily::Single:
      return "single";
    case PackageFamily::Chip:
      return "chip";
    case PackageFamily::SmallOutline:
      return "small-outline";
    case PackageFamily::QuadFlat:
      return "quad-flat";
    case PackageFamily::QuadNoLead:
      return "quad-no-lead";
    case PackageFamily::GridArray:
      return "grid-array";
    case PackageFamily::ThroughHoleInline:
      return "through-hole-inline";
    case PackageFamily::ThroughHoleGrid:
      return "through-hole-grid";
    default:
      return "other";
  }
}

PackageShape ClassifyPackage(const Footprint& footprint) {
  PackageShape shape;
  std::vector<const Pad*> pads;
  for (const Pad& pad : footprint.pads) {
    if (IsCopperPad(pad)) pads.push_back(&pad);
  }
  if (pads.empty()) return shape;

  // An exposed (thermal) pad: a surface pad at least four times the median
  // surface-pad area, in the middle third of the pad pattern. It goes, and so
  // do paste and via sub-pads centred in it.
  std::vector<const Pad*> surface;
  for (const Pad* p : pads) {
    if (p->type == "smd") surface.push_back(p);
  }
  if (surface.size() > 4) {
    std::vector<I128> areas;
    areas.reserve(surface.size());
    for (const Pad* p : surface) areas.push_back(Area(*p));
    std::sort(areas.begin(), areas.end());
    const I128 median = areas[areas.size() / 2];
    I128 min_x = pads[0]->offset.x, max_x = min_x, min_y = pads[0]->offset.y, max_y = min_y;
    for (const Pad* p : pads) {
      min_x = std::min<I128>(min_x, p->offset.x);
      max_x = std::max<I128>(max_x, p->offset.x);
      min_y = std::min<I128>(min_y, p->offset.y);
      max_y = std::max<I128>(max_y, p->offset.y);
    }
    const I128 w = max_x - min_x;
    const I128 h = max_y - min_y;
    std::vector<const Pad*> exposed;
    for (const Pad* p : surface) {
      if (Area(*p) >= 4 * median && InMiddleThird(p->offset.x, min_x, w) && InMiddleThird(p->offset.y, min_y, h)) {
        exposed.push_back(p);
      }
    }
    if (!exposed.empty()) {
      shape.exposed_pad = true;
      std::erase_if(pads, [&](const Pad* p) {
        return std::any_of(exposed.begin(), exposed.end(), [&](const Pad* e) {
          return 2 * Abs(static_cast<I128>(p->offset.x) - e->offset.x) <= e->size.x &&
                 2 * Abs(static_cast<I128>(p->offset.y) - e->offset.y) <= e->size.y;
        });
      });
      if (pads.empty()) return shape;
    }
  }

  const bool all_surface = std::all_of(pads.begin(), pads.end(), [](const Pad* p) { return p->type == "smd"; });
  const bool all_through =
      std::all_of(pads.begin(), pads.end(), [](const Pad* p) { return p->type == "thru_hole"; });
  shape.pads = pads.size();

  if (pads.size() == 1) {
    shape.family = shape.exposed_pad ? PackageFamily::Other : PackageFamily::Single;
    return shape;
  }

  std::vector<int64_t> xs, ys;
  for (const Pad* p : pads) {
    xs.push_back(p->offset.x);
    ys.push_back(p->offset.y);
  }
  const std::vector<int64_t> x_lines = Lines(xs);
  const std::vector<int64_t> y_lines = Lines(ys);
  const size_t nx = x_lines.size();
  const size_t ny = y_lines.size();
  const I128 x_span = static_cast<I128>(x_lines.back()) - x_lines.front();
  const I128 y_span = static_cast<I128>(y_lines.back()) - y_lines.front();

  if (pads.size() == 2 && all_surface && !shape.exposed_pad && pads[0]->size == pads[1]->size) {
    shape.family = PackageFamily::Chip;
    shape.pitch = ToInt64(std::max(x_span, y_span));
    shape.lines = static_cast<int64_t>(ny);
    shape.columns = static_cast<int64_t>(nx);
    return shape;
  }

  const I128 gx = SmallestGap(x_lines);
  const I128 gy = SmallestGap(y_lines);
  const PackageFamily row_family = all_through   ? PackageFamily::ThroughHoleInline
                                   : all_surface ? PackageFamily::SmallOutline
                                                 : PackageFamily::Other;

  if (nx <= 2) {
    if (row_family == PackageFamily::Other) return shape;
    shape.family = row_family;
    if (nx < ny) {
      shape.pitch = ToInt64(PitchAlongLines(pads, false));
      shape.lines = static_cast<int64_t>(nx);
    } else {
      shape.pitch = ToInt64(PitchAlongLines(pads, true));
      shape.lines = static_cast<int64_t>(ny);
    }
    return shape;
  }
  if (ny <= 2) {
    if (row_family == PackageFamily::Other) return shape;
    shape.family = row_family;
    shape.pitch = ToInt64(PitchAlongLines(pads, true));
    shape.lines = static_cast<int64_t>(ny);
    return shape;
  }

  // Grids: every line on the lattice of the smallest gap, and at least half
  // the lattice sites holding a pad (a depopulated centre is still a grid).
  auto on_lattice = [](const std::vector<int64_t>& lines, I128 gap) {
    for (const int64_t v : lines) {
      const I128 r = (static_cast<I128>(v) - lines.front()) % gap;
      if (!(r <= kTolerance || gap - r <= kTolerance)) return false;
    }
    return true;
  };
  if (on_lattice(x_lines, gx) && on_lattice(y_lines, gy)) {
    const I128 columns = (x_span + gx / 2) / gx + 1;
    const I128 rows = (y_span + gy / 2) / gy + 1;
    if (2 * static_cast<I128>(pads.size()) >= columns * rows) {
      const PackageFamily grid = all_through   ? PackageFamily::ThroughHoleGrid
                                 : all_surface ? PackageFamily::GridArray
                                               : PackageFamily::Other;
      if (grid == PackageFamily::Other) return shape;
      shape.family = grid;
      shape.lines = ToInt64(rows);
      shape.columns = ToInt64(columns);
      shape.pitch = ToInt64(std::min(gx, gy));
      return shape;
    }
  }
  if (!all_surface) return shape;

  // Quad test: every pad on the outline of the pattern, with at least two on
  // the x ends and two on the y ends.
  uint64_t on_x_ends = 0, on_y_ends = 0;
  for (const Pad* p : pads) {
    const bool x_end = Within(p->offset.x, x_lines.front()) || Within(p->offset.x, x_lines.back());
    const bool y_end = Within(p->offset.y, y_lines.front()) || Within(p->offset.y, y_lines.back());
    if (!x_end && !y_end) return shape;
    on_x_ends += x_end ? 1 : 0;
    on_y_ends += y_end ? 1 : 0;
  }
  if (on_x_ends < 2 || on_y_ends < 2) return shape;
  shape.family = shape.exposed_pad ? PackageFamily::QuadNoLead : PackageFamily::QuadFlat;
  shape.lines = 4;
  shape.pitch = ToInt64(std::min(PitchAlongLines(pads, false), PitchAlongLines(pads, true)));
  return shape;
}

PackageGridStep GridStepFromPackages(const Board& board, int64_t default_step, int64_t minimum_step) {
  PackageGridStep result;
  result.step = default_step;
  for (const Footprint& footprint : board.footprints) {
    const PackageShape shape = ClassifyPackage(footprint);
    if (shape.pitch < 1) continue;
    // A choice is held only once a footprint with a reference was taken.
    const bool take = result.reference.empty() || shape.pads > result.pads ||
                      (shape.pads == result.pads && shape.pitch < result.pitch);
    if (!take) continue;
    result.reference = footprint.reference;
    result.family = shape.family;
    result.pads = shape.pads;
    result.pitch = shape.pitch;
  }
  if (!result.reference.empty()) result.step = std::max(result.pitch / 4, minimum_step);
  return result;
}

}  // namespace router::routing
