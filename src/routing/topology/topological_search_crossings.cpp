// Crossings, proximities and the order of sections along each edge, from the
// sections' spines. Crossing is decided by order around each triangle alone.

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "routing/model/routing_geometry.h"
#include "routing/topology/partition_view.h"
#include "routing/topology/topological_search_internal.h"

namespace router::routing::topology_search {

namespace {

struct Passage {
  uint64_t section = 0;
  uint64_t first = 0;   // list position of its first occurrence
  uint64_t second = 0;  // and of its second
};

bool Between(uint64_t value, uint64_t low, uint64_t high) { return low < value && value < high; }

}  // namespace

void CollectCrossings(const geometry::RoutingPartition& partition, const std::vector<TopologicalSection>& sections,
                      int64_t separation, TopologicalSearchResult& result) {
  using topology_view::EdgeKey;
  using topology_view::EdgeKeyHash;
  const uint64_t count = sections.size();
  std::vector<std::vector<Point>> spines(count);
  std::unordered_map<uint64_t, std::vector<Occupancy>, EdgeKeyHash> occupancy;
  std::unordered_map<uint64_t, geometry::PartitionEdge, EdgeKeyHash> edges;
  for (uint64_t i = 0; i < count; ++i) {
    const TopologicalSection& section = sections[i];
    if (section.edges.empty()) continue;
    std::vector<Point> spine = Spine3(partition, section);
    if (spine.size() < 2) continue;
    const std::vector<std::optional<EdgeFraction>> fractions = SpineParameters(partition, section, spine);
    for (uint64_t k = 0; k < section.edges.size(); ++k) {
      if (!fractions[k]) continue;
      const geometry::PartitionEdge& edge = section.edges[k];
      const uint64_t key = EdgeKey(edge.first, edge.second);
      occupancy[key].push_back(Occupancy{i, *fractions[k]});
      edges.try_emplace(key, edge);
    }
    spines[i] = std::move(spine);
  }

  for (auto& [key, list] : occupancy) {
    std::stable_sort(list.begin(), list.end(), [](const Occupancy& a, const Occupancy& b) {
      const int order = CompareFractions(a.fraction, b.fraction);
      return order != 0 ? order < 0 : a.section < b.section;
    });
    EdgeOccupancy entry;
    entry.edge = edges.at(key);
    entry.occupants.reserve(list.size());
    for (const Occupancy& o : list) entry.occupants.push_back(o.section);
    result.edge_occupancy.push_back(std::move(entry));
  }
  std::sort(result.edge_occupancy.begin(), result.edge_occupancy.end(),
            [](const EdgeOccupancy& a, const EdgeOccupancy& b) {
              return a.edge.first != b.edge.first ? a.edge.first < b.edge.first : a.edge.second < b.edge.second;
            });

  std::vector<uint64_t> boundary;
  std::vector<Passage> passages;
  std::unordered_map<uint64_t, std::pair<uint64_t, Passage>> seen;  // section -> (occurrences, positions)
  for (uint64_t t = 0; t < partition.triangles.size(); ++t) {
    const geometry::Triangle& triangle = partition.triangles[t];
    std::array<uint64_t, 3> corners{triangle.a, triangle.b, triangle.c};
    if (Cross(partition.points[triangle.a], partition.points[triangle.b], partition.points[triangle.c]) < 0) {
      std::swap(corners[1], corners[2]);
    }
    boundary.clear();
    for (int k = 0; k < 3; ++k) {
      const uint64_t from = corners[k];
      const uint64_t to = corners[(k + 1) % 3];
      const auto found = occupancy.find(EdgeKey(from, to));
      if (found == occupancy.end()) continue;
      if (from < to) {
        for (const Occupancy& o : found->second) boundary.push_back(o.section);
      } else {
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) boundary.push_back(it->section);
      }
    }
    if (boundary.size() < 4) continue;  // a crossing needs two sections passing through
    seen.clear();
    for (uint64_t position = 0; position < boundary.size(); ++position) {
      auto& [occurrences, passage] = seen[boundary[position]];
      ++occurrences;
      if (occurrences == 1) {
        passage = Passage{boundary[position], position, 0};
      } else if (occurrences == 2) {
        passage.second = position;
      }
    }
    passages.clear();
    for (const auto& [section, entry] : seen) {
      if (entry.first == 2) passages.push_back(entry.second);
    }
    std::sort(passages.begin(), passages.end(), [](const Passage& a, const Passage& b) { return a.section < b.section; });
    for (size_t m = 0; m < passages.size(); ++m) {
      for (size_t n = m + 1; n < passages.size(); ++n) {
        const Passage& a = passages[m];
        const Passage& b = passages[n];
        if (Between(b.first, a.first, a.second) != Between(b.second, a.first, a.second)) {
          result.crossings.push_back(TopologicalCrossing{a.section, b.section, t});
        }
      }
    }
  }
  std::sort(result.crossings.begin(), result.crossings.end(),
            [](const TopologicalCrossing& a, const TopologicalCrossing& b) {
              if (a.first_section != b.first_section) return a.first_section < b.first_section;
              if (a.second_section != b.second_section) return a.second_section < b.second_section;
              return a.triangle < b.triangle;
            });
  std::set<std::pair<uint64_t, uint64_t>> crossing_pairs;
  for (const TopologicalCrossing& c : result.crossings) crossing_pairs.emplace(c.first_section, c.second_section);

  // Half the separation, truncated, in tripled units.
  const int64_t h = (separation / 2) * 3;
  std::vector<topology_view::Box> boxes(count);
  for (uint64_t i = 0; i < count; ++i) {
    if (spines[i].empty()) continue;
    topology_view::Box box = topology_view::BoxOf(spines[i]);
    box.min_x -= h;
    box.max_x += h;
    box.min_y -= h;
    box.max_y += h;
    boxes[i] = box;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (spines[i].empty()) continue;
    for (uint64_t j = i + 1; j < count; ++j) {
      if (spines[j].empty() || sections[i].net == sections[j].net) continue;
      const topology_view::Box& a = boxes[i];
      const topology_view::Box& b = boxes[j];
      if (a.max_x < b.min_x || b.max_x < a.min_x || a.max_y < b.min_y || b.max_y < a.min_y) continue;
      if (crossing_pairs.count({i, j}) != 0) continue;
      bool close = false;
      for (size_t p = 0; p + 1 < spines[i].size() && !close; ++p) {
        for (size_t q = 0; q + 1 < spines[j].size(); ++q) {
          if (!SegmentsTooClose(spines[i][p], spines[i][p + 1], h, spines[j][q], spines[j][q + 1], h)) continue;
          result.proximities.push_back(TopologicalProximity{i, j, PositionNear(partition, sections[i], spines[i][p]),
                                                            PositionNear(partition, sections[j], spines[j][q])});
          close = true;
          break;
        }
      }
    }
  }
  std::stable_sort(result.proximities.begin(), result.proximities.end(),
                   [](const TopologicalProximity& a, const TopologicalProximity& b) {
                     return a.first_section != b.first_section ? a.first_section < b.first_section
                                                               : a.second_section < b.second_section;
                   });
}

}  // namespace router::routing::topology_search
