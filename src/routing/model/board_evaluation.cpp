// Scoring routed boards.

#include "routing/model/board_evaluation.h"

#include <cmath>

namespace router::routing {

namespace {

double Length(Point a, Point b) {
  const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
  const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
  return std::sqrt(dx * dx + dy * dy);
}

// A double converted to uint64 with truncation; values beyond the range
// (only from absurd coordinates) saturate instead of being undefined.
uint64_t Truncated(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(v);
}

}  // namespace

BoardEvaluation EvaluateCopper(const Board& board) {
  BoardEvaluation evaluation;
  evaluation.open_airwires = board.airwires.size();
  evaluation.valid = true;
  evaluation.vias = board.vias.size();
  double sum = 0.0;
  for (const Track& track : board.tracks) sum += Length(track.start, track.end);
  for (const TrackArc& arc : board.arcs) sum += Length(arc.mid, arc.end) + Length(arc.start, arc.mid);
  evaluation.copper_nm = Truncated(sum);
  return evaluation;
}

bool BoardEvaluation::BetterThan(const BoardEvaluation& other) const {
  if (open_airwires != other.open_airwires) return open_airwires < other.open_airwires;
  if (valid != other.valid) return valid;
  if (vias != other.vias) return vias < other.vias;
  return copper_nm < other.copper_nm;
}

bool BoardEvaluation::SameAs(const BoardEvaluation& other) const {
  return open_airwires == other.open_airwires && valid == other.valid && vias == other.vias &&
         copper_nm == other.copper_nm;
}

}  // namespace router::routing
