// The taut path through an ordered chain of discs: common tangents between
// consecutive circles (the end points are circles of radius 0) and arcs on
// the discs between them.

#include <cmath>
#include <vector>

#include "routing/finishing/tangent_realisation.h"

namespace router::routing {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Half a turn and a little: a disc wrapped further makes the chain slack.
constexpr double kLargestSweep = 3.141592654589793;

struct Circle {
  double x = 0.0;
  double y = 0.0;
  double r = 0.0;  // signed: side x radius
};

}  // namespace

TangentPath TangentPathThrough(Point from, Point to, const std::vector<TangentDisc>& discs) {
  TangentPath path;
  std::vector<Circle> circles;
  circles.reserve(discs.size() + 2);
  circles.push_back({static_cast<double>(from.x), static_cast<double>(from.y), 0.0});
  for (const TangentDisc& d : discs) circles.push_back({d.centre_x, d.centre_y, d.side * d.radius_nm});
  circles.push_back({static_cast<double>(to.x), static_cast<double>(to.y), 0.0});
  const size_t n = circles.size();

  // leaving[j]: where the tangent leaves circle j; arriving[j]: where the
  // tangent before it reaches circle j.
  std::vector<TangentPoint> leaving(n), arriving(n);
  leaving[0] = {circles[0].x, circles[0].y};
  arriving[n - 1] = {circles[n - 1].x, circles[n - 1].y};
  for (size_t j = 0; j + 1 < n; ++j) {
    const Circle& a = circles[j];
    const Circle& b = circles[j + 1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    double f = std::hypot(dx, dy);
    if (!(f > 0.0) || f <= std::fabs(b.r - a.r)) {
      if (!(f > 0.0)) f = 0.0;
      if (a.r == 0.0 || b.r == 0.0) {
        const bool end_pair = j == 0 || j == n - 2;
        path.refusal = end_pair && f > 0.0 ? "TANGENT_END_INSIDE_OBSTACLE" : "TANGENT_DEGENERATE";
      } else if ((a.r < 0.0) != (b.r < 0.0)) {
        path.refusal = "TANGENT_NO_ROOM_BETWEEN";
      } else {
        path.has_redundant_disc = true;
        path.redundant_disc = std::fabs(a.r) < std::fabs(b.r) ? j - 1 : j;
      }
      return path;
    }
    const double ux = dx / f, uy = dy / f;
    const double q = (b.r - a.r) / f;
    const double c = std::sqrt(1.0 - q * q);
    const double nx = q * ux - c * uy, ny = q * uy + c * ux;
    if (j != 0) leaving[j] = {a.x - a.r * nx, a.y - a.r * ny};
    if (j + 1 != n - 1) arriving[j + 1] = {b.x - b.r * nx, b.y - b.r * ny};
  }

  std::vector<double> sweeps(discs.size());
  double largest_excess = 0.0;
  for (size_t k = 0; k < discs.size(); ++k) {
    const Circle& c = circles[k + 1];
    const double alpha = std::atan2(arriving[k + 1].y - c.y, arriving[k + 1].x - c.x);
    const double beta = std::atan2(leaving[k + 1].y - c.y, leaving[k + 1].x - c.x);
    double sweep = discs[k].side * (beta - alpha);
    // Sides other than +-1 are never made; fmod keeps such a call finite.
    if (std::fabs(sweep) > 2.0 * kTwoPi) sweep = std::fmod(sweep, kTwoPi);
    while (sweep < 0.0) sweep += kTwoPi;
    while (sweep >= kTwoPi) sweep -= kTwoPi;
    sweeps[k] = sweep;
    if (sweep > kLargestSweep) {
      const double excess = sweep - kPi;
      if (!path.has_redundant_disc || excess > largest_excess) {
        path.has_redundant_disc = true;
        path.redundant_disc = k;
        largest_excess = excess;
      }
    }
  }
  if (path.has_redundant_disc) return path;

  path.pieces.reserve(2 * discs.size() + 1);
  for (size_t j = 0; j + 1 < n; ++j) {
    const TangentPoint& start = leaving[j];
    const TangentPoint& end = arriving[j + 1];
    path.pieces.push_back(TangentPiece{false, start, end, 0, 0.0});
    path.length_nm += std::hypot(end.x - start.x, end.y - start.y);
    if (j + 1 < n - 1) {
      const size_t k = j;
      path.pieces.push_back(TangentPiece{true, arriving[j + 1], leaving[j + 1], k, sweeps[k]});
      path.length_nm += discs[k].radius_nm * sweeps[k];
    }
  }
  return path;
}

}  // namespace router::routing
