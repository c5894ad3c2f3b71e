#include "routing/topology/partition_view.h"

#include <algorithm>

#include "geometry/board_outline.h"
#include "routing/topology/topological_search.h"

namespace router::routing {

namespace topology_view {

uint64_t EdgeKey(uint64_t p, uint64_t q) {
  const uint64_t low = std::min(p, q);
  const uint64_t high = std::max(p, q);
  return (low << 32) + high;
}

std::vector<Point> Tripled(const std::vector<Point>& points) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const Point& p : points) out.push_back(Point{p.x * 3, p.y * 3});
  return out;
}

Box BoxOf(const std::vector<Point>& points) {
  Box box{points.front().x, points.front().x, points.front().y, points.front().y};
  for (const Point& p : points) {
    box.min_x = std::min(box.min_x, p.x);
    box.max_x = std::max(box.max_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_y = std::max(box.max_y, p.y);
  }
  return box;
}

Classification ClassifyTriangles(const geometry::RoutingPartition& partition, const std::vector<Region>& regions,
                                 const std::vector<Point>& tripled_outline, bool outline_usable) {
  const uint64_t n = partition.triangles.size();
  Classification out;
  out.inside.assign(n, true);
  out.blocked.assign(n, false);
  out.region_nets.assign(n, {});
  out.binding_nets.assign(n, {});
  out.region_triangles.assign(regions.size(), {});
  for (uint64_t i = 0; i < n; ++i) {
    const geometry::Triangle& t = partition.triangles[i];
    const Point& a = partition.points[t.a];
    const Point& b = partition.points[t.b];
    const Point& c = partition.points[t.c];
    const Point centroid{a.x + b.x + c.x, a.y + b.y + c.y};
    if (outline_usable) out.inside[i] = geometry::PointInOrOnPolygon(centroid, tripled_outline);
    for (uint64_t j = 0; j < regions.size(); ++j) {
      const Region& region = regions[j];
      if (centroid.x < region.box.min_x || centroid.x > region.box.max_x || centroid.y < region.box.min_y ||
          centroid.y > region.box.max_y) {
        continue;
      }
      if (!geometry::PointInOrOnPolygon(centroid, region.polygon)) continue;
      if (region.blocks) {
        out.blocked[i] = true;
        continue;
      }
      out.region_nets[i].push_back(region.net);
      if (region.binds) out.binding_nets[i].push_back(region.net);
      out.region_triangles[j].push_back(i);
    }
  }
  return out;
}

bool Enterable(const Classification& classification, uint64_t triangle, int32_t net) {
  if (triangle >= classification.inside.size()) return false;
  if (!classification.inside[triangle] || classification.blocked[triangle]) return false;
  for (const int32_t bound : classification.binding_nets[triangle]) {
    if (bound != net) return false;
  }
  return true;
}

Dual BuildDual(const geometry::RoutingPartition& partition) {
  Dual dual;
  dual.edge_triangles.reserve(partition.triangles.size() * 2);
  for (uint64_t i = 0; i < partition.triangles.size(); ++i) {
    const geometry::Triangle& t = partition.triangles[i];
    for (const auto& [p, q] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
      auto [it, added] = dual.edge_triangles.try_emplace(EdgeKey(p, q), std::array<uint64_t, 2>{kNoTriangle, kNoTriangle});
      if (it->second[0] == kNoTriangle) {
        it->second[0] = i;
      } else {
        it->second[1] = i;
      }
    }
  }
  for (const geometry::PartitionEdge& edge : partition.constrained) {
    dual.constrained[(edge.first << 32) + edge.second] = true;
  }
  return dual;
}

}  // namespace topology_view

uint64_t TopologicalSearchResult::ConnectionsWanted() const {
  uint64_t total = 0;
  for (const TopologicalNetResult& net : nets) total += net.connections_wanted;
  return total;
}

uint64_t TopologicalSearchResult::ConnectionsMade() const {
  uint64_t total = 0;
  for (const TopologicalNetResult& net : nets) total += net.connections_made;
  return total;
}

std::string_view TopologicalNetStatusLabel(TopologicalNetStatus status) {
  switch (status) {
    case TopologicalNetStatus::partial:
      return "partial";
    case TopologicalNetStatus::no_path:
      return "no-path";
    case TopologicalNetStatus::no_terminal:
      return "no-terminal";
    case TopologicalNetStatus::poured:
      return "poured";
    default:
      return "";
  }
}

void TracePartition(const RoutingTraceContext& trace, const geometry::RoutingPartition& partition) {
  trace.Emit(TraceEvent::partition_built, [&](RoutingTraceEnvelope& e) {
    e.decision = partition.Valid() ? TraceDecision::accepted : TraceDecision::refused;
    const uint64_t constrained = partition.constrained.size();
    const uint64_t unrecovered = partition.unrecovered.size();
    e.fields.push_back(TraceCount("vertices", partition.points.size()));
    e.fields.push_back(TraceCount("triangles", partition.triangles.size()));
    e.fields.push_back(TraceCount("constrained_edges", constrained));
    e.fields.push_back(TraceCount("unrecovered_edges", unrecovered));
    e.fields.push_back(TraceCount("recovered_edges", unrecovered > constrained ? 0 : constrained - unrecovered));
    for (const std::string& issue : partition.issues) e.fields.push_back(TraceText("issue", issue));
  });
  for (const geometry::PartitionEdge& edge : partition.unrecovered) {
    trace.Emit(TraceEvent::constraint_recovery, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = "PARTITION_EDGE_UNRECOVERED";
      e.objects.push_back(TraceObjectId{"partition_edge", TracePartitionEdgeId(edge.first, edge.second)});
      if (edge.first < partition.points.size() && edge.second < partition.points.size()) {
        e.geometry = TracePathShape{{partition.points[edge.first], partition.points[edge.second]}, 0};
      }
    });
  }
}

}  // namespace router::routing
