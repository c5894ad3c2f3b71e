#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/model/routing_geometry_support.h"

namespace router::routing {
namespace {

constexpr int kThreads = 8;

TEST(RoutingGeometryThreadsTest, MemoKeepsTheFirstValueWhateverTheThread) {
  const RoutingGeometry g;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<std::vector<uint16_t>> seen(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) {
      }
      for (int64_t k = 0; k < 2000; ++k) {
        UnaryVerdictMemo::Key key{};
        key[0] = k;
        g.verdict_memo.Store(key, static_cast<uint16_t>(t));
        const auto found = g.verdict_memo.Find(key);
        // Some store of this key has happened, so something is found.
        seen[t].push_back(found ? *found : 0xffff);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(g.verdict_memo.Size(), 2000u);
  for (int64_t k = 0; k < 2000; ++k) {
    UnaryVerdictMemo::Key key{};
    key[0] = k;
    const auto final_value = g.verdict_memo.Find(key);
    ASSERT_TRUE(final_value.has_value());
    // Every thread read the one value that won, never a later one.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][static_cast<size_t>(k)], *final_value) << k;
  }
}

TEST(RoutingGeometryThreadsTest, MemoSurvivesClearsAndCopiesUnderLoad) {
  RoutingGeometry g;
  g.obstacles.resize(10);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937_64 rng(static_cast<uint64_t>(t));
      while (!stop.load()) {
        UnaryVerdictMemo::Key key{};
        key[3] = static_cast<int64_t>(rng() % 512);
        if (rng() % 2) {
          g.verdict_memo.Store(key, 1);
        } else {
          (void)g.verdict_memo.Find(key);
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    g.verdict_memo.Clear();
    const RoutingGeometry copy = g;  // reads the geometry, never its memo
    EXPECT_EQ(copy.verdict_memo.Size(), 0u);
    EXPECT_EQ(copy.obstacles.size(), 10u);
  }
  stop = true;
  for (auto& th : threads) th.join();
  EXPECT_LE(g.verdict_memo.Size(), 512u);
}

TEST(RoutingGeometryThreadsTest, KeepoutQueriesAgreeAcrossThreads) {
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int64_t> pos(0, 20000000);
  std::uniform_int_distribution<int64_t> size(100000, 2000000);
  RoutingGeometry g;
  g.least_clearance = 100000;
  for (int i = 0; i < 400; ++i) {
    RoutingObstacle o;
    const int64_t x = pos(rng), y = pos(rng);
    o.bounds = Bounds{x, y, x + size(rng), y + size(rng), true};
    o.net = i % 3 == 0 ? 4 : -1;
    o.layer = static_cast<RoutingLayer>(i % 2);
    o.board_edge = i % 7 == 0;
    o.own_clearance = 200000;
    g.obstacles.push_back(o);
  }
  RebuildObstacleIndex(g);
  std::vector<std::pair<Point, Point>> probes;
  for (int i = 0; i < 2000; ++i) {
    const Point a{pos(rng), pos(rng)};
    probes.push_back({a, Point{a.x + size(rng) - 1000000, a.y + size(rng) - 1000000}});
  }
  std::vector<char> expected;
  for (const auto& p : probes) expected.push_back(SegmentEntersKeepout(g, p.first, p.second, 0, 250000));
  EXPECT_NE(std::set<char>(expected.begin(), expected.end()).size(), 1u);  // both answers occur

  std::vector<std::thread> threads;
  std::vector<int> mismatches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < probes.size(); ++i) {
          const size_t k = (i + static_cast<size_t>(t) * 97) % probes.size();
          const bool got = SegmentEntersKeepout(g, probes[k].first, probes[k].second, 0, 250000);
          if (got != static_cast<bool>(expected[k])) ++mismatches[t];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}


// Sixteen threads classify points, segments, via landings and arcs against
// one geometry at once, with an area rule, a pair rule and a courtyard rule
// in play; every answer matches the one computed on a single thread.
TEST(RoutingGeometryThreadsTest, ClassifiersAgreeFromSixteenThreads) {
  constexpr int64_t kMm = 1000000;
  constexpr int kClassifyThreads = 16;
  std::mt19937_64 rng(29);
  std::uniform_int_distribution<int64_t> pos(kMm, 29 * kMm);
  std::uniform_int_distribution<int32_t> net(1, 8);
  Board board = testing::RectangleBoard(30 * kMm, 30 * kMm);
  for (int i = 0; i < 120; ++i) {
    const Point a{pos(rng), pos(rng)};
    const Point b = i % 2 ? Point{pos(rng), a.y} : Point{a.x, pos(rng)};
    board.tracks.push_back(testing::MakeTrack(a, b, 150000, i % 3 ? "F.Cu" : "B.Cu", net(rng)));
  }
  for (int i = 0; i < 30; ++i) board.vias.push_back(testing::MakeVia({pos(rng), pos(rng)}, 500000, 250000, net(rng)));
  testing::AddFootprint(board, "U1", {15 * kMm, 15 * kMm},
                        {testing::MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 3),
                         testing::MakePad("2", "smd", "oval", {2 * kMm, 0}, {kMm, 2 * kMm}, 4)});
  RoutingConfig config = testing::ConfigWithClearance(board, 200000);
  config.pair_clearances.push_back({"pair", {1, 2}, {5}, 400000});
  config.spacing_rules.push_back({false, true, 300000});
  AreaRule area;
  area.polygon = {{kMm, kMm}, {10 * kMm, kMm}, {10 * kMm, 10 * kMm}, {kMm, 10 * kMm}};
  area.clearance = 350000;
  config.area_rules.push_back(area);
  AreaRule courtyard = area;
  courtyard.polygon = {{14 * kMm, 14 * kMm}, {18 * kMm, 14 * kMm}, {18 * kMm, 16 * kMm}, {14 * kMm, 16 * kMm}};
  courtyard.pad_footprint = "U1";
  config.area_rules.push_back(courtyard);
  const RoutingGeometry g = BuildRoutingGeometry(board, config);
  ASSERT_TRUE(g.Valid());

  struct Probe {
    Point a, b;
    int32_t net;
    RoutingLayer layer;
  };
  std::vector<Probe> probes;
  for (int i = 0; i < 300; ++i) {
    const Point a{pos(rng), pos(rng)};
    probes.push_back({a, Point{a.x + 2 * kMm, a.y + (i % 3) * kMm}, net(rng), static_cast<RoutingLayer>(i % 2)});
  }
  auto answers = [&](const Probe& p) {
    std::vector<int> out;
    const ConductorVerdict point = ClassifyRoutingPoint(g, p.a, p.layer, p.net, 275000);
    out.push_back(static_cast<int>(point.legality));
    out.push_back(static_cast<int>(point.obstacle));
    const ConductorVerdict segment = ClassifyRoutingSegment(g, p.a, p.b, p.layer, p.net, 275000, AnglePolicy::any_angle);
    out.push_back(static_cast<int>(segment.legality));
    out.push_back(static_cast<int>(segment.obstacle));
    uint64_t layer = 99;
    const ConductorVerdict landing = ClassifyViaLanding(g, g.stackup, p.a, p.net, 600000, 200000, &layer);
    out.push_back(static_cast<int>(landing.legality));
    out.push_back(static_cast<int>(landing.obstacle));
    out.push_back(static_cast<int>(layer));
    const Point mid{(p.a.x + p.b.x) / 2, (p.a.y + p.b.y) / 2 + kMm};
    out.push_back(static_cast<int>(ClassifyRoutingArc(g, p.a, mid, p.b, p.layer, p.net, 275000)));
    out.push_back(SegmentObeysHardRules(g, p.a, p.b, p.layer, 275000, p.net) ? 1 : 0);
    return out;
  };
  std::vector<std::vector<int>> expected;
  int legal = 0;
  for (const Probe& p : probes) {
    expected.push_back(answers(p));
    legal += expected.back()[2] == 0 ? 1 : 0;
  }
  EXPECT_GT(legal, 20);
  EXPECT_LT(legal, 280);

  std::atomic<int> ready{0};
  std::vector<int> mismatches(kClassifyThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kClassifyThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kClassifyThreads) {
      }
      for (size_t i = 0; i < probes.size(); ++i) {
        const size_t k = (i + static_cast<size_t>(t) * 37) % probes.size();
        if (answers(probes[k]) != expected[k]) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kClassifyThreads; ++t) EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << t;
}

}  // namespace
}  // namespace router::routing
