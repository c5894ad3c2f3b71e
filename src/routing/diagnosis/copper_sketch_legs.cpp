// Judging a leg against a copper sketch: crossed runs of other nets, crossed
// obstacle sides, and the room of every cut it crosses.

#include <algorithm>
#include <cmath>
#include <string>

#include "routing/diagnosis/copper_sketch.h"
#include "routing/diagnosis/copper_sketch_internal.h"

namespace router::routing {

namespace {

using copper_sketch::Fraction;

struct Item {
  Fraction position;
  int32_t net_id = 0;
  int64_t width = 0;
};

int64_t NetClearance(const RoutingConfig& config, int32_t net) {
  if (net >= 1 && static_cast<size_t>(net) < config.net_rules.size()) {
    const int64_t c = config.net_rules[static_cast<size_t>(net)].clearance;
    if (c > 0) return c;
  }
  return config.clearance;
}

int64_t EndClearance(const RoutingConfig& config, int32_t owner, int32_t net) {
  if (owner == net) return 0;
  if (owner == kSketchKeepout) return config.clearance;
  if (owner == -1) return config.edge_clearance;
  if (owner == kSketchUnknown) return NetClearance(config, net);
  return std::max(NetClearance(config, owner), NetClearance(config, net));
}

}  // namespace

LegDiagnosis DiagnoseLeg(const CopperSketch& sketch, const RoutingConfig& config, int32_t net, int64_t width,
                         const std::vector<Point>& points) {
  LegDiagnosis d;
  if (!sketch.Valid()) {
    d.explanation = "the layer could not be partitioned";
    return d;
  }
  if (points.size() >= 2) {
    for (size_t i = 1; i < points.size(); ++i) {
      for (const SketchWire& wire : sketch.wires) {
        if (wire.net_id == net || wire.points.size() < 2) continue;
        for (size_t k = 1; k < wire.points.size(); ++k) {
          if (!copper_sketch::ProperlyCross(points[i - 1], points[i], wire.points[k - 1], wire.points[k])) continue;
          d.verdict = RelaxVerdict::crosses_wire;
          d.blocker = wire.net_id;
          d.explanation = "crosses net " + std::to_string(wire.net_id) + "'s run on " + sketch.layer_name;
          return d;
        }
      }
    }
    const copper_sketch::EdgeIndex index(sketch.partition.points, sketch.edges);
    for (size_t i = 1; i < points.size(); ++i) {
      for (const auto& [t, crossing] : copper_sketch::PieceCrossings(sketch, index, points[i - 1], points[i])) {
        const geometry::PartitionEdge& edge = sketch.edges[crossing.edge];
        const int32_t a = sketch.point_owner[edge.first];
        const int32_t b = sketch.point_owner[edge.second];
        if (a == net && b == net) continue;
        ++d.cuts_crossed;
        if (sketch.walls[crossing.edge] && a == b && a != kSketchUnknown) {
          d.verdict = RelaxVerdict::crosses_obstacle;
          d.blocker = a;
          d.explanation = a == -1   ? "crosses the board outline"
                          : a == -2 ? "crosses a keepout"
                                    : "crosses net " + std::to_string(a) + "'s pad or via";
          return d;
        }
        std::vector<Item> items{Item{Fraction{crossing.numerator, crossing.denominator}, net, width}};
        for (const auto& [w, j] : sketch.occupants[crossing.edge]) {
          const SketchWire& wire = sketch.wires[w];
          const SketchCrossing& c = wire.crossings[j];
          items.push_back(Item{Fraction{c.numerator, c.denominator}, wire.net_id, wire.width});
        }
        std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
          return copper_sketch::CompareFractions(x.position, y.position) < 0;
        });
        __int128 needed = static_cast<__int128>(EndClearance(config, a, items.front().net_id)) +
                          EndClearance(config, b, items.back().net_id);
        for (size_t k = 0; k < items.size(); ++k) {
          needed += items[k].width;
          if (k > 0 && items[k].net_id != items[k - 1].net_id) {
            needed += std::max(NetClearance(config, items[k - 1].net_id), NetClearance(config, items[k].net_id));
          }
        }
        const Point p = sketch.partition.points[edge.first];
        const Point q = sketch.partition.points[edge.second];
        const __int128 dx = static_cast<__int128>(q.x) - p.x, dy = static_cast<__int128>(q.y) - p.y;
        const __int128 squared = dx * dx + dy * dy;
        if (squared < needed * needed) {
          d.verdict = RelaxVerdict::cut_over_capacity;
          d.needed_nm = static_cast<int64_t>(needed);
          d.room_nm = static_cast<int64_t>(std::sqrt(static_cast<double>(squared)));
          d.runs = items.size() - 1;
          d.explanation = "a cut needs " + std::to_string(d.needed_nm) + " nm and has " + std::to_string(d.room_nm) +
                          " nm, with " + std::to_string(d.runs) + " run(s) through it";
          return d;
        }
      }
    }
  }
  d.verdict = RelaxVerdict::relaxable;
  d.explanation = "every edge it crosses has room";
  return d;
}

}  // namespace router::routing
