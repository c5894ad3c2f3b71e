#include "geometry/polygon_ops.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>


// The polygon engine is used only here: every call converts its input once,
// builds its own engine objects and converts the result back unchanged.
// The engine's conventions are mapped explicitly below wherever they differ
// from this system's (join kinds, default arc tolerance, the accuracy of its
// round joins, degenerate rings when offsetting, and its coordinate range).

namespace router::geometry {

namespace {

namespace cl = ClipperLib;

// The engine refuses coordinates beyond +-(2^62 - 1) by throwing.
constexpr __int128 kEngineRange = (static_cast<__int128>(1) << 62) - 1;

// The engine's round joins can fall inside the true arc by up to about 2.2
// times the tolerance it is given: it rounds the number of steps per join to
// the nearest whole number, so a join may be drawn with fewer, longer chords
// than the tolerance asks for (sagitta grows with the square of the chord
// angle, and 1.5^2 = 2.25). Dividing by 2.25 keeps the requested bound.
constexpr double kRoundJoinSafety = 2.25;

// Relative default of the arc tolerance when the caller passes none.
constexpr double kDefaultArcFraction = 0.002;

void SetStatus(PolygonStatus* status, PolygonStatus value) {
  if (status != nullptr) *status = value;
}

cl::Paths ToClipper(const PathSet& paths) {
  cl::Paths out;
  out.reserve(paths.size());
  for (const Path& path : paths) {
    cl::Path converted;
    converted.reserve(path.size());
    for (const Point& p : path) converted.emplace_back(p.x, p.y);
    out.push_back(std::move(converted));
  }
  return out;
}

PathSet FromClipper(const cl::Paths& paths) {
  PathSet out;
  out.reserve(paths.size());
  for (const cl::Path& path : paths) {
    Path converted;
    converted.reserve(path.size());
    for (const cl::IntPoint& p : path) converted.push_back({p.X, p.Y});
    out.push_back(std::move(converted));
  }
  return out;
}

// Every coordinate, moved by up to `reach` nanometres, stays inside the
// engine's range (checked in integers: doubles cannot resolve the limit).
bool WithinRange(const PathSet& paths, double reach) {
  __int128 largest = 0;
  for (const Path& path : paths) {
    for (const Point& p : path) {
      largest = std::max({largest, p.x < 0 ? -static_cast<__int128>(p.x) : static_cast<__int128>(p.x),
                          p.y < 0 ? -static_cast<__int128>(p.y) : static_cast<__int128>(p.y)});
    }
  }
  if (!(reach < 1e30)) return false;
  return largest + static_cast<__int128>(std::ceil(reach)) + 16 <= kEngineRange;
}

cl::PolyFillType MapFill(FillRule rule) {
  return static_cast<int32_t>(rule) == 0 ? cl::pftEvenOdd : cl::pftNonZero;
}

cl::JoinType MapJoin(OffsetJoin join) {
  switch (static_cast<int32_t>(join)) {
    case 0:
      return cl::jtMiter;
    case 2:
      return cl::jtSquare;
    default:
      return cl::jtRound;
  }
}

// The tolerance to hand the engine for a requested one: zero or less means
// 0.2 % of the distance, and a tolerance never exceeds the distance itself.
double EngineArcTolerance(double requested, double distance) {
  const double magnitude = std::fabs(distance);
  const double wanted = requested > 1e-12 ? std::min(magnitude, requested) : magnitude * kDefaultArcFraction;
  return wanted / kRoundJoinSafety;
}

PathSet Boolean(cl::ClipType type, const PathSet& subject, const PathSet* clip, FillRule rule, PolygonStatus* status) {
  SetStatus(status, PolygonStatus::Ok);
  if (!WithinRange(subject, 0) || (clip != nullptr && !WithinRange(*clip, 0))) {
    SetStatus(status, PolygonStatus::OutOfRange);
    return {};
  }
  try {
    cl::Clipper engine(cl::ioPreserveCollinear);
    bool added = engine.AddPaths(ToClipper(subject), cl::ptSubject, true);
    if (clip != nullptr) added = engine.AddPaths(ToClipper(*clip), cl::ptClip, true) || added;
    // Without a single ring of area the engine reports failure; the answer
    // is simply empty.
    if (!added) return {};
    cl::Paths solution;
    const cl::PolyFillType fill = MapFill(rule);
    if (!engine.Execute(type, solution, fill, fill)) {
      SetStatus(status, PolygonStatus::Failed);
      return {};
    }
    return FromClipper(solution);
  } catch (const cl::clipperException&) {
    SetStatus(status, PolygonStatus::Failed);
    return {};
  }
}

// Consecutive duplicates removed, closing duplicate included: the number of
// distinct vertices the engine would see in a closed ring.
Path Stripped(const Path& ring) {
  Path out;
  for (const Point& p : ring) {
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

double TwiceArea(const Path& ring) {
  double sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Point& a = ring[i];
    const Point& b = ring[(i + 1) % ring.size()];
    sum += static_cast<double>(a.x) * static_cast<double>(b.y) - static_cast<double>(b.x) * static_cast<double>(a.y);
  }
  return sum;
}

// A ring of one or two distinct vertices has no area, but a positive offset
// still grows it: a point becomes a disc (round joins) or a square, and a
// two-vertex ring a band whose ends turn through half a turn (round, or
// squared off for the other joins). The engine drops such rings from closed
// offsets, so they are offset here as points and open paths.
void OffsetDegenerate(const Path& ring, double delta, OffsetJoin join, double engine_tolerance, double miter_limit,
                      cl::Paths& out) {
  const cl::JoinType mapped = MapJoin(join);
  if (ring.size() == 1) {
    const Point p = ring[0];
    if (mapped == cl::jtRound) {
      cl::ClipperOffset disc(miter_limit, engine_tolerance);
      disc.AddPath(cl::Path{cl::IntPoint(p.x, p.y)}, cl::jtRound, cl::etOpenRound);
      cl::Paths solution;
      disc.Execute(solution, delta);
      out.insert(out.end(), solution.begin(), solution.end());
    } else {
      const auto d = static_cast<cl::cInt>(std::ceil(delta));
      out.push_back({cl::IntPoint(p.x - d, p.y - d), cl::IntPoint(p.x + d, p.y - d), cl::IntPoint(p.x + d, p.y + d),
                     cl::IntPoint(p.x - d, p.y + d)});
    }
    return;
  }
  cl::ClipperOffset band(miter_limit, engine_tolerance);
  band.AddPath(ToClipper({ring})[0], mapped == cl::jtRound ? cl::jtRound : cl::jtSquare,
               mapped == cl::jtRound ? cl::etOpenRound : cl::etOpenSquare);
  cl::Paths solution;
  band.Execute(solution, delta);
  out.insert(out.end(), solution.begin(), solution.end());
}

// Offsets closed rings of area. The engine sweeps all rings at once, so its
// cost grows with the number of rings crossing each sweep line: far worse
// than linear for boards full of pads. A growth is the union of every ring
// grown on its own, so when no ring is a hole (every ring turns the way the
// engine turns them all) the rings can be grown in strips side by side and
// the strip results united once more: the same area, with sweeps a fraction
// as wide. Shrinking keeps the single call: the engine marks concave corners
// with loops back to the original vertex, and where shrunk rings overlap
// those loops interact, so splitting the set would change the answer; and a
// hole must always meet its outer ring in the same call.
cl::Paths OffsetClosed(const PathSet& rings, double delta, cl::JoinType join, double miter_limit,
                       double tolerance) {
  auto run = [&](const cl::Paths& group) {
    cl::ClipperOffset engine(miter_limit, tolerance);
    engine.AddPaths(group, join, cl::etClosedPolygon);
    cl::Paths out;
    engine.Execute(out, delta);
    return out;
  };
  const cl::Paths converted = ToClipper(rings);
  constexpr size_t kRingsPerStrip = 256;
  if (delta < 0 || converted.size() < 2 * kRingsPerStrip) return run(converted);

  // The engine orients every ring of a call like its bottom-most ring
  // (greatest y, then least x; the earliest ring on ties).
  const cl::Path* bottom = nullptr;
  cl::IntPoint bottom_point;
  for (const cl::Path& path : converted) {
    for (const cl::IntPoint& p : path) {
      if (bottom == nullptr || p.Y > bottom_point.Y || (p.Y == bottom_point.Y && p.X < bottom_point.X)) {
        bottom = &path;
        bottom_point = p;
      }
    }
  }
  const bool orientation = cl::Orientation(*bottom);
  for (const cl::Path& path : converted) {
    if (cl::Orientation(path) != orientation) return run(converted);
  }

  std::vector<std::pair<cl::cInt, size_t>> by_x;
  by_x.reserve(converted.size());
  for (size_t i = 0; i < converted.size(); ++i) {
    cl::cInt lo = converted[i][0].X, hi = lo;
    for (const cl::IntPoint& p : converted[i]) {
      lo = std::min(lo, p.X);
      hi = std::max(hi, p.X);
    }
    by_x.push_back({lo / 2 + hi / 2, i});
  }
  std::sort(by_x.begin(), by_x.end());
  cl::Clipper merge;
  for (size_t start = 0; start < by_x.size(); start += kRingsPerStrip) {
    cl::Paths strip;
    for (size_t k = start; k < std::min(by_x.size(), start + kRingsPerStrip); ++k) {
      strip.push_back(converted[by_x[k].second]);
    }
    cl::Paths part = run(strip);
    merge.AddPaths(part, cl::ptSubject, true);
  }
  cl::Paths out;
  if (!merge.Execute(cl::ctUnion, out, cl::pftNonZero, cl::pftNonZero)) throw cl::clipperException("union failed");
  return out;
}

}  // namespace

PathSet Union(const PathSet& subject, const PathSet& clip, FillRule rule, PolygonStatus* status) {
  return Boolean(cl::ctUnion, subject, &clip, rule, status);
}

PathSet Union(const PathSet& paths, FillRule rule, PolygonStatus* status) {
  return Boolean(cl::ctUnion, paths, nullptr, rule, status);
}

PathSet Difference(const PathSet& subject, const PathSet& clip, FillRule rule, PolygonStatus* status) {
  return Boolean(cl::ctDifference, subject, &clip, rule, status);
}

PathSet Intersection(const PathSet& subject, const PathSet& clip, FillRule rule, PolygonStatus* status) {
  return Boolean(cl::ctIntersection, subject, &clip, rule, status);
}

std::vector<Region> Regions(const PathSet& paths, FillRule rule, PolygonStatus* status) {
  SetStatus(status, PolygonStatus::Ok);
  std::vector<Region> regions;
  if (!WithinRange(paths, 0)) {
    SetStatus(status, PolygonStatus::OutOfRange);
    return regions;
  }
  cl::PolyTree tree;
  try {
    cl::Clipper engine(cl::ioPreserveCollinear);
    if (!engine.AddPaths(ToClipper(paths), cl::ptSubject, true)) return regions;
    const cl::PolyFillType fill = MapFill(rule);
    if (!engine.Execute(cl::ctUnion, tree, fill, fill)) {
      SetStatus(status, PolygonStatus::Failed);
      return regions;
    }
  } catch (const cl::clipperException&) {
    SetStatus(status, PolygonStatus::Failed);
    return regions;
  }
  auto convert = [](const cl::Path& ring) {
    Path out;
    out.reserve(ring.size());
    for (const cl::IntPoint& p : ring) out.push_back({p.X, p.Y});
    return out;
  };
  // Pre-order walk without recursion (nesting depth follows the input):
  // each frame is a node whose children are being visited.
  std::vector<std::pair<const cl::PolyNode*, size_t>> stack{{&tree, 0}};
  while (!stack.empty()) {
    auto [node, index] = stack.back();
    stack.pop_back();
    if (index >= node->Childs.size()) continue;
    stack.push_back({node, index + 1});
    const cl::PolyNode* child = node->Childs[index];
    if (child->IsHole()) continue;
    Region region;
    region.outer = convert(child->Contour);
    for (const cl::PolyNode* hole : child->Childs) region.holes.push_back(convert(hole->Contour));
    regions.push_back(std::move(region));
    for (auto it = child->Childs.rbegin(); it != child->Childs.rend(); ++it) stack.push_back({*it, 0});
  }
  return regions;
}

PathSet Offset(const PathSet& paths, int64_t distance_nm, const OffsetOptions& options, PolygonStatus* status) {
  SetStatus(status, PolygonStatus::Ok);
  const double delta = static_cast<double>(distance_nm);
  if (delta == 0) return paths;
  const double reach = std::fabs(delta) * std::max(2.0, std::fabs(options.miter_limit)) * 1.01;
  if (!WithinRange(paths, reach)) {
    SetStatus(status, PolygonStatus::OutOfRange);
    return {};
  }
  PathSet proper;
  PathSet degenerate;
  bool any_area = false;
  for (const Path& path : paths) {
    Path ring = Stripped(path);
    if (ring.empty()) continue;
    if (ring.size() < 3) {
      degenerate.push_back(std::move(ring));
      continue;
    }
    if (TwiceArea(ring) != 0) any_area = true;
    proper.push_back(path);
  }
  // Like the rings' orientation, the sign of the distance is judged against
  // the outermost ring; without any ring of area there is nothing to shrink,
  // so the distance counts as a growth.
  const double group_delta = any_area ? delta : std::fabs(delta);
  const double tolerance = EngineArcTolerance(options.arc_tolerance, delta);
  try {
    cl::Paths solution;
    if (!proper.empty()) solution = OffsetClosed(proper, delta, MapJoin(options.join), options.miter_limit, tolerance);
    if (degenerate.empty() || group_delta < 1) return FromClipper(solution);
    cl::Paths shapes;
    for (const Path& ring : degenerate) {
      OffsetDegenerate(ring, group_delta, options.join, tolerance, options.miter_limit, shapes);
    }
    cl::Clipper merge;
    const bool added = merge.AddPaths(solution, cl::ptSubject, true);
    if (!merge.AddPaths(shapes, cl::ptSubject, true) && !added) return {};
    cl::Paths merged;
    if (!merge.Execute(cl::ctUnion, merged, cl::pftNonZero, cl::pftNonZero)) {
      SetStatus(status, PolygonStatus::Failed);
      return {};
    }
    return FromClipper(merged);
  } catch (const cl::clipperException&) {
    SetStatus(status, PolygonStatus::Failed);
    return {};
  }
}

PathSet BufferPath(const Path& path, int64_t distance_nm, double tolerance_nm, PolygonStatus* status) {
  SetStatus(status, PolygonStatus::Ok);
  if (path.empty() || distance_nm < 1) return {};
  const double delta = static_cast<double>(distance_nm);
  if (!WithinRange({path}, delta * 2.02)) {
    SetStatus(status, PolygonStatus::OutOfRange);
    return {};
  }
  try {
    cl::ClipperOffset engine(2.0, EngineArcTolerance(tolerance_nm, delta));
    engine.AddPath(ToClipper({path})[0], cl::jtRound, cl::etOpenRound);
    cl::Paths solution;
    engine.Execute(solution, delta);
    return FromClipper(solution);
  } catch (const cl::clipperException&) {
    SetStatus(status, PolygonStatus::Failed);
    return {};
  }
}

double SignedArea(const Path& ring) {
  const size_t n = ring.size();
  if (n < 3) return 0.0;
  // Edges from the closing one (last to first) onwards; sums and differences
  // are exact integers before they become doubles.
  double sum = 0;
  for (size_t k = 0; k < n; ++k) {
    const Point& previous = ring[k == 0 ? n - 1 : k - 1];
    const Point& current = ring[k];
    const __int128 ys = static_cast<__int128>(previous.y) + current.y;
    const __int128 xd = static_cast<__int128>(previous.x) - current.x;
    sum += static_cast<double>(ys) * static_cast<double>(xd);
  }
  return sum / 2;
}

double CoveredArea(const PathSet& paths) {
  double sum = 0;
  for (const Path& path : paths) sum += SignedArea(path);
  return std::fabs(sum);
}

}  // namespace router::geometry
