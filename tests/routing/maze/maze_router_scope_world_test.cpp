// The shared obstacle model of a scope run: copper appended to a model (and
// to the legality cache) is judged exactly as a rebuilt model judges it, the
// appendable obstacle index answers the same sets, the grid states' dense
// frame keeps what the hash slots keep, and a scope run gives what routing
// its nets one after another on a working copy gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <queue>
#include <random>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "routing/maze/broad_phase.h"
#include "routing/maze/lattice_board_support.h"
#include "routing/maze/legality_cache.h"
#include "routing/maze/maze_router.h"
#include "routing/maze/maze_router_internal.h"
#include "routing/maze/maze_router_support.h"
#include "routing/model/obstacle_index.h"
#include "routing/model/routing_geometry.h"

namespace router::routing {
namespace {

using maze_internal::StateRecord;
using maze_internal::StateTable;
using maze_testing::CrossingBoard;
using maze_testing::LatticeBoard;
using maze_testing::ScopeOf;
using maze_testing::WallBoard;

constexpr int64_t kMm = 1000000;

// Tracks and vias of a routed lattice, as board copper.
struct RoutedCopper {
  std::vector<Track> tracks;
  std::vector<Via> vias;
};

RoutedCopper CopperOf(const RoutePreview& preview, const RoutingConfig& config) {
  RoutedCopper copper;
  for (const RouteSegment& s : preview.segments) {
    copper.tracks.push_back(Track{s.start, s.end, s.width, std::string(LayerName(config.stackup, s.layer)), s.net, ""});
  }
  for (const RouteVia& v : preview.vias) {
    copper.vias.push_back(Via{v.position, v.diameter, v.drill, config.stackup.Names(), v.net, ""});
  }
  return copper;
}

// Configurations that exercise every part of the append: hole obstacles
// (hole clearance above the clearance), the hole list (a spacing rule), an
// area rule with a clearance of its own, and exact shapes on and off.
std::vector<RoutingConfig> AppendConfigs(const Board& board) {
  RoutingConfig plain;
  plain.stackup = RoutingStackupForBoard(board);
  RoutingConfig holes = plain;
  holes.hole_clearance = 400000;
  holes.spacing_rules.push_back(HoleSpacing{false, false, 300000});
  RoutingConfig area = holes;
  area.exact_obstacle_shapes = !plain.exact_obstacle_shapes;
  AreaRule rule;
  rule.name = "dense";
  rule.polygon = {{0, 0}, {6 * kMm, 0}, {6 * kMm, 6 * kMm}, {0, 6 * kMm}};
  rule.clearance = 450000;
  area.area_rules.push_back(rule);
  return {plain, holes, area};
}

using ObstacleKey = std::tuple<int64_t, int64_t, int64_t, int64_t, int, int32_t, std::string, int, int, int64_t,
                               int64_t, int64_t>;

std::vector<ObstacleKey> Sorted(const RoutingGeometry& g) {
  std::vector<ObstacleKey> keys;
  for (const RoutingObstacle& o : g.obstacles) {
    keys.emplace_back(o.bounds.min_x, o.bounds.min_y, o.bounds.max_x, o.bounds.max_y, o.layer, o.net,
                      std::string(o.label.View()), static_cast<int>(o.scope), static_cast<int>(o.shape), o.radius,
                      o.area_clearance, o.via_diameter);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(ScopeWorldTest, AppendedCopperIsJudgedAsARebuiltModelJudgesIt) {
  const Board board = LatticeBoard(8);
  for (const RoutingConfig& config : AppendConfigs(board)) {
    // Routing at 0.25 mm lays tracks and vias; they come in three batches.
    RoutingConfig routing = config;
    routing.grid_step = 250000;
    const MazeRouteResult routed = RouteSelectedNets(board, maze_testing::AllNetsOf(board), routing);
    ASSERT_GT(routed.metrics.routed_connections, 0u);
    RoutedCopper copper = CopperOf(routed.preview, config);
    copper.vias.push_back(Via{{3 * kMm, 3 * kMm}, 600000, 300000, config.stackup.Names(), 1, ""});
    copper.vias.push_back(Via{{3 * kMm, 5 * kMm}, 600000, 300000, config.stackup.Names(), 2, ""});

    RoutingGeometry appended = BuildRoutingGeometry(board, config);
    Board whole = board;
    const size_t thirds = copper.tracks.size() / 3 + 1;
    for (size_t first = 0; first < copper.tracks.size(); first += thirds) {
      const size_t count = std::min(thirds, copper.tracks.size() - first);
      AppendRoutedCopper(appended, config, std::span<const Track>(copper.tracks).subspan(first, count), {});
    }
    AppendRoutedCopper(appended, config, {}, copper.vias);
    whole.tracks = copper.tracks;
    whole.vias = copper.vias;
    const RoutingGeometry rebuilt = BuildRoutingGeometry(whole, config);

    EXPECT_EQ(Sorted(appended), Sorted(rebuilt));
    EXPECT_EQ(appended.holes, rebuilt.holes);
    EXPECT_EQ(appended.max_extra_clearance, rebuilt.max_extra_clearance);
    EXPECT_EQ(appended.index.Appended(), appended.obstacles.size() - BuildRoutingGeometry(board, config).obstacles.size());

    // Every step and via site of the lattice's corner, on both layers.
    for (int64_t x = 0; x <= 8 * kMm; x += 250000) {
      for (int64_t y = 0; y <= 8 * kMm; y += 250000) {
        for (RoutingLayer layer = 0; layer < 2; ++layer) {
          for (const Point d : {Point{250000, 0}, Point{0, 250000}, Point{250000, 250000}, Point{250000, -250000}}) {
            const Point a{x, y};
            const Point b{x + d.x, y + d.y};
            for (const int32_t net : {1, 3, 0}) {
              ASSERT_EQ(ClassifyRoutingSegment(appended, a, b, layer, net, 375000, config.angle_policy).Legal(),
                        ClassifyRoutingSegment(rebuilt, a, b, layer, net, 375000, config.angle_policy).Legal())
                  << x << "," << y << " net " << net;
            }
          }
        }
        const Point p{x, y};
        ASSERT_EQ(ViaLandingIsLegal(appended, config.stackup, p, 2, 600000, 200000),
                  ViaLandingIsLegal(rebuilt, config.stackup, p, 2, 600000, 200000))
            << x << "," << y;
      }
    }
  }
}

TEST(ScopeWorldTest, AppendedBoxesAreFoundAsByARebuiltIndex) {
  std::mt19937_64 random(16);
  auto box_at = [&](int64_t spread) {
    Bounds b;
    const int64_t x = static_cast<int64_t>(random() % static_cast<uint64_t>(spread)) - spread / 4;
    const int64_t y = static_cast<int64_t>(random() % static_cast<uint64_t>(spread)) - spread / 4;
    b.Include(Point{x, y});
    b.Include(Point{x + static_cast<int64_t>(random() % 40000), y + static_cast<int64_t>(random() % 40000)});
    return b;
  };
  std::vector<Bounds> boxes;
  for (int i = 0; i < 300; ++i) boxes.push_back(box_at(100000));
  ObstacleIndex index(boxes);
  // Appended boxes reach past the built boxes' frame on every side, one is
  // not valid, and some span many buckets.
  for (int i = 0; i < 300; ++i) {
    Bounds b = box_at(200000);
    if (i % 50 == 0) b.Include(Point{b.min_x + 150000, b.min_y + 90000});
    boxes.push_back(b);
    index.Append(b);
  }
  boxes.push_back(Bounds{});
  index.Append(Bounds{});
  ASSERT_EQ(index.box_count, boxes.size());
  const ObstacleIndex rebuilt(boxes);
  std::vector<uint64_t> got;
  std::vector<uint64_t> want;
  for (int q = 0; q < 500; ++q) {
    const Bounds query = box_at(220000);
    index.Overlapping(query, got);
    rebuilt.Overlapping(query, want);
    const size_t answered = got.size();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::unique(got.begin(), got.end()) - got.begin(), static_cast<std::ptrdiff_t>(answered));
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want);
  }
  // A copy shares nothing it could change: appending to the copy leaves the
  // original's answers alone.
  ObstacleIndex copy = index;
  Bounds everything;
  everything.Include(Point{-1000000, -1000000});
  everything.Include(Point{1000000, 1000000});
  copy.Append(everything);
  index.Overlapping(everything, got);
  EXPECT_EQ(got.size(), boxes.size() - 1);
}

TEST(ScopeWorldTest, StateFrameKeepsWhatTheSlotsKeep) {
  StateTable table(16);
  Bounds frame;
  frame.Include(Point{-1000000, 0});
  frame.Include(Point{3000000, 2000000});
  table.Frame(frame, 100000, 2);
  std::map<std::tuple<int64_t, int64_t, int>, uint64_t> reference;
  std::mt19937_64 random(7);
  for (uint64_t i = 0; i < 4000; ++i) {
    // On the grid inside the frame, on it outside, off the grid, on a layer
    // the frame does not hold.
    int64_t x = (static_cast<int64_t>(random() % 60) - 15) * 100000;
    int64_t y = (static_cast<int64_t>(random() % 30) - 5) * 100000;
    if (i % 7 == 0) x += 1234;
    const auto layer = static_cast<RoutingLayer>(random() % 3);
    StateRecord& r = table.Insert(State{x, y, layer});
    r.g = i;
    r.costed = true;
    r.via = table.AddVia(Point{x, y});  // the record says whose it is
    reference[{x, y, layer}] = i;
  }
  EXPECT_EQ(table.Size(), reference.size());
  for (const auto& [key, g] : reference) {
    const StateRecord* r = table.Find(State{std::get<0>(key), std::get<1>(key), static_cast<RoutingLayer>(std::get<2>(key))});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->g, g);
    ASSERT_TRUE(r->has_via());
    EXPECT_EQ(table.Via(r->via), (Point{std::get<0>(key), std::get<1>(key)}));
  }
  EXPECT_EQ(table.Find(State{100000, 100000, 1}) != nullptr, reference.count({100000, 100000, 1}) != 0);
  EXPECT_EQ(table.Find(State{-7000000, 100000, 0}), nullptr);
  table.Reset(16);
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Find(State{0, 0, 0}), nullptr);
}

// Keys name the states they were made of, the records by key are the
// records by state, and a key's neighbours by addition are the keys of the
// neighbouring states.
TEST(ScopeWorldTest, StateKeysNameTheirStatesRecordsAndNeighbours) {
  constexpr int64_t kStep = 100000;
  StateTable table(16);
  Bounds frame;
  frame.Include(Point{-1000000, 0});
  frame.Include(Point{3000000, 2000000});
  table.Frame(frame, kStep, 2);
  std::mt19937_64 random(11);
  for (uint64_t i = 0; i < 4000; ++i) {
    int64_t x = (static_cast<int64_t>(random() % 60) - 15) * kStep;
    const int64_t y = (static_cast<int64_t>(random() % 30) - 5) * kStep;
    if (i % 7 == 0) x += 1234;
    const State state{x, y, static_cast<RoutingLayer>(random() % 3)};
    const uint64_t key = table.KeyOf(state);
    ASSERT_EQ(table.StateOf(key), state);
    EXPECT_EQ(table.Find(key), table.Find(state));
    StateRecord& by_key = table.Insert(key);
    by_key.g = i;
    by_key.costed = true;
    EXPECT_EQ(table.Find(state), &by_key);
    EXPECT_EQ(table.Insert(state).g, i);
    const int64_t columns = static_cast<int64_t>(random() % 3) - 1;
    const int64_t rows = static_cast<int64_t>(random() % 3) - 1;
    const State beside{x + columns * kStep, y + rows * kStep, state.layer};
    if (const uint64_t next = table.Beside(key, columns, rows); next != StateTable::kNoKey) {
      EXPECT_EQ(table.StateOf(next), beside);
      EXPECT_EQ(table.Find(next), table.Find(beside));
    } else {
      // Only a state or a neighbour off the frame has no key by addition.
      const uint64_t a = table.KeyOf(state);
      const uint64_t b = table.KeyOf(beside);
      EXPECT_TRUE(table.Beside(a, 0, 0) == StateTable::kNoKey || table.Beside(b, 0, 0) == StateTable::kNoKey);
    }
    const auto other = static_cast<RoutingLayer>(1 - std::min<int>(state.layer, 1));
    if (const uint64_t up = table.OnLayer(key, other); up != StateTable::kNoKey) {
      EXPECT_EQ(table.StateOf(up), (State{x, y, other}));
    }
  }
}

// The open list pops exactly what a plain heap under the same total order
// pops: with few and with many distinct f values, f below the last pop (an
// inconsistent heuristic), ties in f and g, and groups emptied and made again.
TEST(ScopeWorldTest, OpenListPopsInTheTotalOrder) {
  std::mt19937_64 random(3);
  for (const uint64_t spread : {uint64_t{1}, uint64_t{4}, uint64_t{1000}, uint64_t{1} << 40}) {
    maze_internal::SearchQueue queue;
    queue.Reserve(64);
    std::priority_queue<maze_internal::SearchNode, std::vector<maze_internal::SearchNode>,
                        maze_internal::SearchNodeGreater>
        reference;
    uint64_t sequence = 0;
    for (int round = 0; round < 20000; ++round) {
      if (random() % 5 < 3 || reference.empty()) {
        const maze_internal::SearchNode node{random(), random() % 8, 100 + random() % spread, sequence++};
        queue.push(node);
        reference.push(node);
      } else {
        const maze_internal::SearchNode got = queue.top();
        const maze_internal::SearchNode& want = reference.top();
        ASSERT_EQ(got.sequence, want.sequence);
        ASSERT_EQ(got.key, want.key);
        ASSERT_EQ(got.f, want.f);
        ASSERT_EQ(got.g, want.g);
        queue.pop();
        reference.pop();
      }
      ASSERT_EQ(queue.size(), reference.size());
    }
    std::vector<uint64_t> held;
    for (const maze_internal::SearchNode& node : queue.Nodes()) held.push_back(node.sequence);
    std::vector<uint64_t> want;
    for (; !reference.empty(); reference.pop()) want.push_back(reference.top().sequence);
    std::sort(held.begin(), held.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(held, want);
  }
}

// The screen never calls a point clear whose cell key the map holds, also
// off the grid, just outside the box, and far away where the keys wrap.
TEST(ScopeWorldTest, CellKeyScreenClearsOnlyPointsWhoseKeysAreMissing) {
  std::mt19937_64 random(5);
  for (const int64_t step : {int64_t{1}, int64_t{7}, int64_t{100000}, int64_t{250000}}) {
    maze_internal::CellKeyScreen screen(step);
    std::set<uint64_t> keys;
    for (int i = 0; i < 30; ++i) {
      const Point p{(static_cast<int64_t>(random() % 41) - 20) * step, (static_cast<int64_t>(random() % 41) - 20) * step};
      screen.Include(p);
      keys.insert(maze_internal::CellKey(p.x, p.y, 0, step));
    }
    uint64_t cleared = 0;
    for (int i = 0; i < 20000; ++i) {
      Point q{(static_cast<int64_t>(random() % 61) - 30) * step, (static_cast<int64_t>(random() % 61) - 30) * step};
      q.x += static_cast<int64_t>(random() % 3) - 1;
      q.y += static_cast<int64_t>(random() % 3) - 1;
      if (i % 5 == 0) q.x += (int64_t{1} << 29) * step;  // an alias of a held key
      if (!screen.Clear(q)) continue;
      ++cleared;
      EXPECT_EQ(keys.count(maze_internal::CellKey(q.x, q.y, 0, step)), 0u) << step << " " << q.x << " " << q.y;
    }
    EXPECT_GT(cleared, 0u);
  }
}

TEST(ScopeWorldTest, AppendedCopperReachesTheCacheAsAPrepareWould) {
  Board board = WallBoard();
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  const auto broad_phase = compute::MakeCpuBroadPhase(0);
  config.broad_phase = broad_phase.get();
  LegalityCache cache(config);
  ASSERT_TRUE(cache.Prepare(board, config));
  const int64_t reach = config.trace_width / 2 + config.clearance;
  const int64_t step = config.grid_step;
  auto ask_all = [&] {
    for (int64_t x = 0; x <= 20 * kMm; x += step) {
      for (int64_t y = 0; y <= 10 * kMm; y += step) {
        for (size_t d = 0; d < 8; ++d) cache.StepLegal(1, 0, Point{x, y}, d, reach, config.angle_policy);
        cache.ViaLegal(1, Point{x, y}, board, config);
      }
    }
  };
  ask_all();
  // A track of net 3 near the left pad, and a via of net 1 (the own net).
  const size_t first_track = board.tracks.size();
  const size_t first_via = board.vias.size();
  board.tracks.push_back(Track{{4 * kMm, 2 * kMm}, {4 * kMm, 8 * kMm}, 250000, "F.Cu", 3, ""});
  board.vias.push_back(Via{{15 * kMm, 3 * kMm}, 600000, 300000, config.stackup.Names(), 1, ""});
  ASSERT_TRUE(cache.AppendCopper(board, first_track, first_via, config));
  ASSERT_TRUE(cache.Continue(config));
  const LegalityCacheStatistics before = cache.Statistics();
  EXPECT_EQ(before.geometry_rebuilds, 1u);

  const RoutingGeometry rebuilt = BuildRoutingGeometry(board, config);
  for (int64_t x = 0; x <= 20 * kMm; x += step) {
    for (int64_t y = 0; y <= 10 * kMm; y += step) {
      const Point p{x, y};
      for (size_t d = 0; d < 8; ++d) {
        const Point q{x + LegalityCache::StepOffsets(step)[d].x, y + LegalityCache::StepOffsets(step)[d].y};
        ASSERT_EQ(cache.StepLegal(1, 0, p, d, reach, config.angle_policy),
                  ClassifyRoutingSegment(rebuilt, p, q, 0, 1, reach, config.angle_policy).Legal())
            << x << "," << y << " direction " << d;
      }
      ASSERT_EQ(cache.ViaLegal(1, p, board, config), cache.ViaLegalOnBoard(1, p, board, config)) << x << "," << y;
    }
  }
  // Far from the new copper the states were kept: the second round found
  // most answers stored.
  const LegalityCacheStatistics after = cache.Statistics();
  EXPECT_GT(after.step_hits - before.step_hits, after.step_fills - before.step_fills);

  // The next Prepare on the same board rebuilds the model once, so that it
  // names refusing obstacles as any rebuild does.
  ASSERT_TRUE(cache.Prepare(board, config));
  EXPECT_EQ(cache.Statistics().geometry_rebuilds, 2u);
  EXPECT_EQ(Sorted(cache.geometry), Sorted(rebuilt));
  EXPECT_EQ(cache.geometry.index.Appended(), 0u);
  ASSERT_TRUE(cache.Prepare(board, config));
  EXPECT_EQ(cache.Statistics().geometry_rebuilds, 2u);

  LegalityCache unprepared(config);
  EXPECT_FALSE(unprepared.AppendCopper(board, 0, 0, config));
  EXPECT_FALSE(unprepared.Continue(config));
}

// The scope run as the nets' searches one after another on a working copy
// of the board, each with a model built from that copy.
MazeRouteResult NetByNet(const Board& board, const RoutingScope& scope, const RoutingConfig& config) {
  MazeRouteResult total;
  Board working = board;
  for (const int32_t net : scope.nets) {
    const MazeRouteResult one = maze_testing::Route(working, net, config);
    total.metrics.expansions += one.metrics.expansions;
    total.expanded_cells.insert(total.expanded_cells.end(), one.expanded_cells.begin(), one.expanded_cells.end());
    if (one.Complete()) {
      ++total.metrics.routed_connections;
      working = maze_testing::WithCopper(working, one.preview, config);
      total.preview.segments.insert(total.preview.segments.end(), one.preview.segments.begin(),
                                    one.preview.segments.end());
      total.preview.vias.insert(total.preview.vias.end(), one.preview.vias.begin(), one.preview.vias.end());
    } else {
      ++total.metrics.unrouted_connections;
      for (const RoutingIssue& issue : one.issues) {
        total.issues.push_back(
            RoutingIssue{issue.code, "net " + std::to_string(net) + (issue.message.empty() ? "" : ": " + issue.message)});
      }
    }
  }
  return total;
}

TEST(ScopeWorldTest, ScopeRunGivesWhatNetByNetRoutingGives) {
  struct Case {
    const char* name;
    Board board;
    int64_t step;
    bool front_only = false;
  };
  // On the front layer alone, the crossing board's second net is refused by
  // the first one's copper: its finding names that net as a blocker.
  std::vector<Case> cases = {{"crossing", CrossingBoard(), 500000, true},
                             {"lattice", LatticeBoard(24), 250000},
                             {"lattice coarse", LatticeBoard(40), 500000}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool cached : {false, true}) {
      RoutingConfig config;
      config.stackup = c.front_only ? RoutingStackup({"F.Cu", "B.Cu"}, {true, false}) : RoutingStackupForBoard(c.board);
      config.grid_step = c.step;
      config.use_legality_cache = cached;
      const auto broad_phase = compute::MakeCpuBroadPhase(0);
      std::unique_ptr<LegalityCache> cache;
      if (cached) {
        config.broad_phase = broad_phase.get();
        cache = std::make_unique<LegalityCache>(config);
        config.legality_cache = cache.get();
      }
      RoutingConfig plain = config;
      plain.use_legality_cache = false;
      const RoutingScope scope = maze_testing::AllNetsOf(c.board);
      const MazeRouteResult run = RouteSelectedNets(c.board, scope, config);
      const MazeRouteResult reference = NetByNet(c.board, scope, plain);
      EXPECT_EQ(run.preview, reference.preview);
      EXPECT_EQ(run.metrics.expansions, reference.metrics.expansions);
      EXPECT_EQ(run.metrics.routed_connections, reference.metrics.routed_connections);
      EXPECT_EQ(run.expanded_cells, reference.expanded_cells);
      if (std::string(c.name) == "crossing") {
        ASSERT_FALSE(run.issues.empty());
        EXPECT_NE(run.issues.front().message.find("movable net 1"), std::string::npos) << run.issues.front().message;
      }
      ASSERT_EQ(run.issues.size(), reference.issues.size());
      for (size_t i = 0; i < run.issues.size(); ++i) {
        EXPECT_EQ(run.issues[i].code, reference.issues[i].code);
        EXPECT_EQ(run.issues[i].message, reference.issues[i].message);
      }
    }
  }
}

}  // namespace
}  // namespace router::routing
