#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "routing/routing_geometry.h"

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

}  // namespace
}  // namespace router::routing
