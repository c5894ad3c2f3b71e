// The branch search of the topological search: an A* over triangles entered
// through one of their sides, under the room of each side, edge penalties and
// crossing costs; and the room of a side itself.

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "geometry/integer_sqrt.h"
#include "geometry/predicates.h"
#include "routing/topology/topological_search_internal.h"

namespace router::routing::topology_search {

namespace {

using topology_view::EdgeKey;
using topology_view::kNoTriangle;

constexpr int64_t kNone = -1;

__int128 SquaredDistance(Point a, Point b) {
  const __int128 dx = static_cast<__int128>(a.x) - b.x;
  const __int128 dy = static_cast<__int128>(a.y) - b.y;
  return dx * dx + dy * dy;
}

__int128 CeilSqrt(__int128 v) {
  if (v <= 0) return 0;
  const __int128 r = geometry::IntegerSqrt(v);
  return r * r < v ? r + 1 : r;
}

uint64_t CornerOf(const geometry::Triangle& t, uint64_t k) { return k == 0 ? t.a : (k == 1 ? t.b : t.c); }

geometry::PartitionEdge SideEdge(const geometry::Triangle& t, uint64_t k) {
  const uint64_t p = CornerOf(t, k);
  const uint64_t q = CornerOf(t, (k + 1) % 3);
  return geometry::PartitionEdge{std::min(p, q), std::max(p, q)};
}

Bounds BoxOfPoints(std::initializer_list<Point> points) {
  Bounds box;
  for (const Point& p : points) box.Include(p);
  return box;
}

bool BoxesMeet(const Bounds& a, const Bounds& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

// Boxes meet (borders included) and each segment's ends lie strictly on
// opposite sides of the other's line.
bool ProperlyCross(Point a, Point b, Point c, Point d) {
  if (!BoxesMeet(BoxOfPoints({a, b}), BoxOfPoints({c, d}))) return false;
  return geometry::Orientation(a, b, c) * geometry::Orientation(a, b, d) < 0 &&
         geometry::Orientation(c, d, a) * geometry::Orientation(c, d, b) < 0;
}

struct QueueEntry {
  __int128 f = 0;
  uint64_t state = 0;
};

struct PopsLater {
  bool operator()(const QueueEntry& a, const QueueEntry& b) const {
    return a.f != b.f ? a.f > b.f : a.state > b.state;
  }
};

bool Holds(const std::vector<int32_t>& nets, int32_t net) {
  return std::find(nets.begin(), nets.end(), net) != nets.end();
}

// Side of triangle `t` that is `edge`; 3 when none.
uint64_t SideIndex(const geometry::Triangle& t, const geometry::PartitionEdge& edge) {
  for (uint64_t k = 0; k < 3; ++k) {
    if (SideEdge(t, k) == edge) return k;
  }
  return 3;
}

// The state a move across side k of triangle t enters, or none when the move
// is impossible or refused (refusals counted).
std::optional<uint64_t> Move(SearchWork& work, uint64_t t, uint64_t k, int32_t net) {
  const geometry::PartitionEdge edge = SideEdge(work.partition.triangles[t], k);
  const uint64_t key = EdgeKey(edge.first, edge.second);
  const auto found = work.dual.edge_triangles.find(key);
  if (found == work.dual.edge_triangles.end()) return std::nullopt;
  const uint64_t across = found->second[0] != t ? found->second[0] : found->second[1];
  TopologicalSearchResult& r = work.result;
  if (across == kNoTriangle || across >= work.partition.triangles.size()) {
    ++r.refused_by_edge_of_world;
    return std::nullopt;
  }
  const topology_view::Classification& c = work.classification;
  if (!c.inside[across] || c.blocked[across]) {
    ++r.refused_by_occupied;
    return std::nullopt;
  }
  for (const int32_t bound : c.binding_nets[across]) {
    if (bound != net) {
      ++r.refused_by_occupied;
      return std::nullopt;
    }
  }
  if (work.dual.constrained.count(key) != 0) {
    bool pass = Holds(c.region_nets[t], net) || Holds(c.region_nets[across], net);
    if (!pass && !work.config.surface_pads_block_search) {
      pass = std::all_of(c.binding_nets[t].begin(), c.binding_nets[t].end(), [&](int32_t n) { return n == net; });
    }
    if (!pass) {
      ++r.refused_by_obstacle;
      return std::nullopt;
    }
  }
  if (RoomOf(work, edge) < work.per_conductor) {
    ++r.refused_by_capacity;
    return std::nullopt;
  }
  const uint64_t side = SideIndex(work.partition.triangles[across], edge);
  if (side == 3) return std::nullopt;
  return across * 3 + side;
}

void Touch(SearchWork& work, uint64_t state) { work.touched.push_back(state); }

std::string SectionContent(const TopologicalSection& section) {
  std::string text;
  for (const geometry::PartitionEdge& e : section.edges) {
    text += TracePartitionEdgeId(e.first, e.second);
    text += ';';
  }
  return text;
}

}  // namespace

CopperIndex::CopperIndex(const Board& board) {
  for (uint64_t i = 0; i < board.tracks.size(); ++i) {
    items_.push_back(Item{0, i, BoxOfPoints({board.tracks[i].start, board.tracks[i].end})});
  }
  for (uint64_t i = 0; i < board.arcs.size(); ++i) {
    const TrackArc& a = board.arcs[i];
    items_.push_back(Item{1, i, BoxOfPoints({a.start, a.mid, a.end})});
  }
  for (uint64_t i = 0; i < board.vias.size(); ++i) {
    Bounds box;
    box.Include(board.vias[i].at, std::max<int64_t>(board.vias[i].diameter / 2, 0));
    items_.push_back(Item{2, i, box});
  }
  stamp_.assign(items_.size(), 0);
  if (items_.empty()) return;
  Bounds all;
  for (const Item& item : items_) {
    all.Include(Point{item.box.min_x, item.box.min_y});
    all.Include(Point{item.box.max_x, item.box.max_y});
  }
  const auto side = static_cast<int64_t>(std::clamp<double>(std::sqrt(static_cast<double>(items_.size())), 1.0, 512.0));
  const __int128 width = static_cast<__int128>(all.max_x) - all.min_x + 1;
  const __int128 height = static_cast<__int128>(all.max_y) - all.min_y + 1;
  const __int128 span = std::max(width, height);
  const __int128 cell = std::max<__int128>(span / side + 1, 1);
  cell_ = cell > std::numeric_limits<int64_t>::max() / 4 ? std::numeric_limits<int64_t>::max() / 4
                                                         : static_cast<int64_t>(cell);
  min_x_ = all.min_x;
  min_y_ = all.min_y;
  columns_ = static_cast<int64_t>(width / cell_) + 1;
  rows_ = static_cast<int64_t>(height / cell_) + 1;
  cells_.assign(static_cast<size_t>(columns_ * rows_), {});
  constexpr int64_t kMaxCells = 256;
  for (uint64_t i = 0; i < items_.size(); ++i) {
    const Bounds& b = items_[i].box;
    const int64_t x0 = static_cast<int64_t>((static_cast<__int128>(b.min_x) - min_x_) / cell_);
    const int64_t x1 = static_cast<int64_t>((static_cast<__int128>(b.max_x) - min_x_) / cell_);
    const int64_t y0 = static_cast<int64_t>((static_cast<__int128>(b.min_y) - min_y_) / cell_);
    const int64_t y1 = static_cast<int64_t>((static_cast<__int128>(b.max_y) - min_y_) / cell_);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
      always_.push_back(i);
      continue;
    }
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x) cells_[static_cast<size_t>(y * columns_ + x)].push_back(i);
    }
  }
}

void CopperIndex::Candidates(const Bounds& box) {
  found_.clear();
  if (items_.empty()) return;
  ++query_;
  auto take = [&](uint64_t i) {
    if (stamp_[i] == query_) return;
    stamp_[i] = query_;
    if (BoxesMeet(items_[i].box, box)) found_.push_back(i);
  };
  for (const uint64_t i : always_) take(i);
  auto cell_of = [&](int64_t v, int64_t origin, int64_t count) {
    const __int128 c = (static_cast<__int128>(v) - origin) / cell_;
    return static_cast<int64_t>(std::clamp<__int128>(c, 0, count - 1));
  };
  if (box.max_x < min_x_ || box.max_y < min_y_) return;
  const int64_t x0 = cell_of(box.min_x, min_x_, columns_), x1 = cell_of(box.max_x, min_x_, columns_);
  const int64_t y0 = cell_of(box.min_y, min_y_, rows_), y1 = cell_of(box.max_y, min_y_, rows_);
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) {
      for (const uint64_t i : cells_[static_cast<size_t>(y * columns_ + x)]) take(i);
    }
  }
  // Item order is the board's, whatever the cells visited first.
  std::sort(found_.begin(), found_.end());
}

int64_t RoomOf(SearchWork& work, const geometry::PartitionEdge& edge) {
  const uint64_t key = EdgeKey(edge.first, edge.second);
  const auto cached = work.rooms.find(key);
  if (cached != work.rooms.end()) return cached->second;
  const Point a = work.partition.points[edge.first];
  const Point b = work.partition.points[edge.second];
  const int64_t clearance = work.config.clearance;
  __int128 room = geometry::IntegerSqrt(SquaredDistance(a, b)) - clearance;
  room *= work.layer_factor;
  const bool has_length = a != b;
  const Bounds edge_box = BoxOfPoints({a, b});
  const Board& board = work.board;
  work.copper.Near(edge_box, [&](int kind, uint64_t i) {
    if (kind == 0) {
      if (ProperlyCross(a, b, board.tracks[i].start, board.tracks[i].end)) room -= work.per_conductor;
    } else if (kind == 1) {
      const TrackArc& arc = board.arcs[i];
      if (ProperlyCross(a, b, arc.start, arc.mid) || ProperlyCross(a, b, arc.mid, arc.end)) room -= work.per_conductor;
    } else if (has_length) {
      const Via& via = board.vias[i];
      const int64_t half = via.diameter / 2;
      Bounds grown = edge_box;
      grown.Include(a, half);
      grown.Include(b, half);
      if (via.at.x < grown.min_x || via.at.x > grown.max_x || via.at.y < grown.min_y || via.at.y > grown.max_y) return;
      const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
      const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
      const double px = static_cast<double>(via.at.x) - static_cast<double>(a.x);
      const double py = static_cast<double>(via.at.y) - static_cast<double>(a.y);
      const double t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      const double ex = px - t * dx, ey = py - t * dy;
      const double h = static_cast<double>(half);
      if (h * h >= ex * ex + ey * ey) {
        room -= static_cast<__int128>(work.layer_factor) * (static_cast<__int128>(via.diameter) + clearance);
      }
    }
  });
  const int64_t value = room < 0 ? 0
                        : room > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                                      : static_cast<int64_t>(room);
  work.rooms.emplace(key, value);
  return value;
}

void PrepareSearch(SearchWork& work, const std::vector<EdgePenalty>& penalties,
                   const std::vector<TopologicalSection>& anticipated) {
  // Keyed from the edge as given: an edge stored with the greater index
  // first names no side.
  for (const EdgePenalty& p : penalties) {
    work.penalties[(p.edge.first << 32) + p.edge.second] += static_cast<__int128>(p.penalty_nm) * 4;
  }
  const uint64_t triangles = work.partition.triangles.size();
  work.count_crossings = work.config.crossing_cost >= 1;
  if (work.count_crossings) {
    work.chords.assign(triangles, {});
    if (!anticipated.empty()) {
      work.anticipated.assign(triangles, {});
      for (const TopologicalSection& s : anticipated) AddChords(work.partition, s, work.anticipated);
    }
  }
  work.per_conductor = work.config.trace_width + work.config.clearance;
  if (work.config.gap_capacity_per_layer) {
    const uint64_t enabled = work.config.stackup.EnabledCount();
    work.layer_factor = enabled == 0 ? 1 : static_cast<int64_t>(enabled);
  }
  work.rooms.reserve(work.partition.constrained.size() * 4);
  work.cost.assign(triangles * 3, 0);
  work.came_state.assign(triangles * 3, kNone);
  work.came_triangle.assign(triangles * 3, kNone);
  work.closed.assign(triangles * 3, false);
  work.goal.assign(triangles, false);
}

void ResetTouched(SearchWork& work) {
  for (const uint64_t s : work.touched) {
    work.closed[s] = false;
    work.came_state[s] = kNone;
    work.came_triangle[s] = kNone;
  }
  work.touched.clear();
}

void SearchBranch(SearchWork& work, TopologicalNetResult& net_result, uint64_t from, uint64_t to, uint64_t branch,
                  const RoutingTraceContext& trace) {
  TopologicalSearchResult& r = work.result;
  const int32_t net = net_result.net;
  const uint64_t budget = work.config.search_expansions;
  std::vector<Point> goals;
  for (const uint64_t t : r.terminals[to].triangles) {
    for (const Point& m : work.midpoints[t]) goals.push_back(m);
  }
  auto heuristic = [&](uint64_t state) -> __int128 {
    if (goals.empty()) return 0;
    const Point m = work.midpoints[state / 3][state % 3];
    __int128 best = -1;
    for (const Point& g : goals) {
      const __int128 d = geometry::IntegerSqrt(SquaredDistance(m, g));
      if (best < 0 || d < best) best = d;
    }
    return best;
  };
  std::priority_queue<QueueEntry, std::vector<QueueEntry>, PopsLater> open;
  const Point start = work.terminal_quarters[from];
  for (const uint64_t t : r.terminals[from].triangles) {
    if (!topology_view::Enterable(work.classification, t, net)) continue;
    for (uint64_t k = 0; k < 3; ++k) {
      const std::optional<uint64_t> s = Move(work, t, k, net);
      if (!s) continue;
      const __int128 g = CeilSqrt(SquaredDistance(start, work.midpoints[t][k]));
      if (work.came_triangle[*s] == kNone || g < work.cost[*s]) {
        work.cost[*s] = g;
        work.came_state[*s] = kNone;
        work.came_triangle[*s] = static_cast<int64_t>(t);
        Touch(work, *s);
        open.push(QueueEntry{g + heuristic(*s), *s});
      }
    }
  }

  const std::string branch_id = TraceBranchId(net, branch);
  auto fail = [&] {
    trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = r.expansions >= budget ? "TOPOLOGY_EXPANSION_BUDGET_EXHAUSTED" : "TOPOLOGY_NO_PATH";
      e.objects.push_back(TraceObjectId{"branch", branch_id});
      e.fields.push_back(TraceCount("from_terminal", from));
      e.fields.push_back(TraceCount("to_terminal", to));
    });
  };
  std::optional<uint64_t> found;
  while (!open.empty()) {
    if (r.expansions >= budget) break;
    if (r.expansions % 1024 == 0 && CancelRequested(work.control)) {
      work.cancelled = true;
      return;
    }
    const QueueEntry entry = open.top();
    open.pop();
    if (work.closed[entry.state]) continue;
    work.closed[entry.state] = true;
    ++r.expansions;
    const uint64_t t = entry.state / 3;
    const uint64_t entered = entry.state % 3;
    if (work.goal[t]) {
      found = entry.state;
      break;
    }
    for (uint64_t k = 0; k < 3; ++k) {
      if (k == entered) continue;
      const std::optional<uint64_t> next = Move(work, t, k, net);
      if (!next || work.closed[*next]) continue;
      __int128 step = CeilSqrt(SquaredDistance(work.midpoints[t][entered], work.midpoints[t][k]));
      const geometry::PartitionEdge edge = SideEdge(work.partition.triangles[t], k);
      const auto penalty = work.penalties.find(EdgeKey(edge.first, edge.second));
      if (penalty != work.penalties.end()) step += penalty->second;
      if (work.count_crossings) {
        const geometry::Triangle& triangle = work.partition.triangles[t];
        uint64_t crossings = CrossingsThrough(triangle, work.chords[t], net, entered, k, nullptr);
        if (!work.anticipated.empty()) {
          crossings += CrossingsThrough(triangle, work.anticipated[t], net, entered, k, &work.finished);
        }
        step += static_cast<__int128>(4) * work.config.crossing_cost * static_cast<__int128>(crossings);
      }
      const __int128 g = work.cost[entry.state] + step;
      if ((work.came_state[*next] == kNone && work.came_triangle[*next] == kNone) || g < work.cost[*next]) {
        work.cost[*next] = g;
        work.came_state[*next] = static_cast<int64_t>(entry.state);
        work.came_triangle[*next] = kNone;
        Touch(work, *next);
        open.push(QueueEntry{g + heuristic(*next), *next});
      }
    }
  }
  if (!found) {
    fail();
    return;
  }

  std::vector<uint64_t> triangles;
  std::vector<geometry::PartitionEdge> edges;
  int64_t start_triangle = kNone;
  for (int64_t state = static_cast<int64_t>(*found); state != kNone;) {
    const auto s = static_cast<uint64_t>(state);
    triangles.push_back(s / 3);
    edges.push_back(SideEdge(work.partition.triangles[s / 3], s % 3));
    start_triangle = work.came_triangle[s];
    state = work.came_state[s];
  }
  if (start_triangle == kNone) {
    trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::refused;
      e.reason_code = "TOPOLOGY_PATH_HAS_NO_ORIGIN";
      e.objects.push_back(TraceObjectId{"branch", branch_id});
    });
    return;
  }
  triangles.push_back(static_cast<uint64_t>(start_triangle));
  std::reverse(triangles.begin(), triangles.end());
  std::reverse(edges.begin(), edges.end());
  TopologicalSection section;
  section.net = net;
  section.from_terminal = from;
  section.to_terminal = to;
  section.edges = std::move(edges);
  section.triangles = std::move(triangles);
  const uint64_t index = r.sections.size();
  const std::string section_id = TraceSectionId(net, from, to, SectionContent(section));
  for (uint64_t position = 0; position < section.edges.size(); ++position) {
    const geometry::PartitionEdge& edge = section.edges[position];
    const int64_t before = RoomOf(work, edge);
    const int64_t after = before - work.per_conductor;
    work.rooms[EdgeKey(edge.first, edge.second)] = after;
    trace.Emit(TraceEvent::partition_edge_crossed, [&](RoutingTraceEnvelope& e) {
      e.decision = TraceDecision::accepted;
      e.objects.push_back(TraceObjectId{"section", section_id});
      e.objects.push_back(TraceObjectId{"partition_edge", TracePartitionEdgeId(edge.first, edge.second)});
      e.fields.push_back(TraceCount("section", index));
      e.fields.push_back(TraceCount("position", position));
      e.fields.push_back(TraceNanometres("capacity_before_nm", before));
      e.fields.push_back(TraceNanometres("capacity_after_nm", after));
      e.fields.push_back(TraceNanometres("per_conductor_nm", work.per_conductor));
      e.geometry = TracePathShape{{work.partition.points[edge.first], work.partition.points[edge.second]}, 0};
    });
  }
  net_result.sections.push_back(index);
  r.sections.push_back(std::move(section));
  if (work.count_crossings) AddChords(work.partition, r.sections.back(), work.chords);
  ++net_result.connections_made;
  const TopologicalSection& stored = r.sections.back();
  trace.Emit(TraceEvent::section_result, [&](RoutingTraceEnvelope& e) {
    e.decision = TraceDecision::accepted;
    e.objects.push_back(TraceObjectId{"section", section_id});
    e.objects.push_back(TraceObjectId{"branch", branch_id});
    e.fields.push_back(TraceCount("section", index));
    e.fields.push_back(TraceCount("edges", stored.edges.size()));
    e.fields.push_back(TraceCount("triangles", stored.triangles.size()));
  });
}

}  // namespace router::routing::topology_search
