#include "core/open_links.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "board_fixtures.h"

namespace router {
namespace {

using testing::AddSinglePadFootprint;
using testing::AddTrack;

struct Link {
  Point from;
  Point to;
  friend bool operator==(const Link&, const Link&) = default;
};

std::vector<Link> Links(const std::vector<Airwire>& airwires) {
  std::vector<Link> out;
  for (const Airwire& a : airwires) out.push_back(Link{a.from, a.to});
  return out;
}

// Small pads of net 1 at the given x positions on the x axis.
Board PadsInARow(const std::vector<int64_t>& xs) {
  Board board = testing::TwoLayerBoard();
  board.nets = {{1, "SIG"}};
  for (size_t i = 0; i < xs.size(); ++i) {
    AddSinglePadFootprint(board, "P" + std::to_string(i), {xs[i], 0}, 1, "rect", {100, 100});
  }
  board.RebuildDerivedData();
  return board;
}

TEST(ShortestOpenLinksTest, SpanningTreeAndLeaves) {
  struct Case {
    const char* name;
    std::vector<int64_t> xs;
    std::set<std::pair<uint64_t, uint64_t>> leaves;
    std::vector<Link> expected;
  };
  const Case cases[] = {
      {"a plain tree", {0, 1000, 3000}, {}, {{{0, 0}, {1000, 0}}, {{1000, 0}, {3000, 0}}}},
      {"the middle pad hung as a leaf",
       {0, 1000, 3000},
       {{1, 0}},
       {{{0, 0}, {3000, 0}}, {{0, 0}, {1000, 0}}}},
      {"every pad named: as if none were", {0, 1000, 3000}, {{0, 0}, {1, 0}, {2, 0}},
       {{{0, 0}, {1000, 0}}, {{1000, 0}, {3000, 0}}}},
      {"leaves attach nearest first", {0, 5000, 1000, 9000}, {{1, 0}, {2, 0}},
       {{{0, 0}, {9000, 0}}, {{0, 0}, {1000, 0}}, {{9000, 0}, {5000, 0}}}},
      // Equal distances: 2000 and -2000 are both 2000 from the seed; the
      // lower member index is attached first.
      {"ties go to the lower member", {0, 2000, -2000}, {}, {{{0, 0}, {2000, 0}}, {{0, 0}, {-2000, 0}}}},
      // Pad 2 is 3000 from both 0 and 6000: the earlier relaxation (from
      // the seed) keeps it.
      {"ties keep the earlier source", {0, 6000, 3000}, {}, {{{0, 0}, {3000, 0}}, {{3000, 0}, {6000, 0}}}},
      {"a single pad", {0}, {}, {}},
  };
  for (const Case& c : cases) {
    const Board board = PadsInARow(c.xs);
    const auto links = ShortestOpenLinks(board, c.leaves);
    EXPECT_EQ(Links(links), c.expected) << c.name;
    for (const Airwire& a : links) {
      EXPECT_EQ(a.net, 1) << c.name;
      EXPECT_EQ(a.net_name, "SIG") << c.name;
    }
  }
}

TEST(ShortestOpenLinksTest, JoinedPadsAreOneGroup) {
  Board board = testing::TwoLayerBoard();
  AddSinglePadFootprint(board, "A", {0, 0}, 1);
  AddSinglePadFootprint(board, "B", {10000000, 0}, 1);
  AddSinglePadFootprint(board, "C", {9000000, 4000000}, 1);
  AddTrack(board, {0, 0}, {10000000, 0}, 200000, "F.Cu", 1);
  board.RebuildDerivedData();
  // One link, from the nearer of the two joined pads; no net entry: no name.
  const auto links = ShortestOpenLinks(board, {});
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].from, (Point{10000000, 0}));
  EXPECT_EQ(links[0].to, (Point{9000000, 4000000}));
  EXPECT_EQ(links[0].net_name, "");
  // A named pad that shares its group is no leaf; with all joined there is
  // nothing left to link.
  EXPECT_EQ(ShortestOpenLinks(board, {{0, 0}}).size(), 1u);
  AddTrack(board, {10000000, 0}, {9000000, 4000000}, 200000, "F.Cu", 1);
  board.RebuildDerivedData();
  EXPECT_TRUE(ShortestOpenLinks(board, {{0, 0}}).empty());
}

TEST(ShortestOpenLinksTest, NetsThatTakeNoPart) {
  Board board = testing::TwoLayerBoard();
  board.nets = {{1, "GND"}, {2, "SIG"}};
  AddSinglePadFootprint(board, "A", {0, 0}, 1);
  AddSinglePadFootprint(board, "B", {90000000, 0}, 1);
  AddSinglePadFootprint(board, "C", {0, 5000000}, 2);
  AddSinglePadFootprint(board, "D", {5000000, 5000000}, 2);
  AddSinglePadFootprint(board, "E", {0, -5000000}, 0);
  AddSinglePadFootprint(board, "F", {5000000, -5000000}, 0);
  board.RebuildDerivedData();
  board.poured_nets = {"GND"};  // read by name from the net list
  const auto links = ShortestOpenLinks(board, {});
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].net, 2);
  EXPECT_EQ(links[0].net_name, "SIG");
  // Pads missing from the join map take no part either.
  board.joins.erase({3, 0});
  EXPECT_TRUE(ShortestOpenLinks(board, {}).empty());
  EXPECT_TRUE(ShortestOpenLinks(Board{}, {}).empty());
}

TEST(ShortestOpenLinksTest, LinksRunBetweenAnchorsInNetOrder) {
  Board board = testing::TwoLayerBoard();
  AddSinglePadFootprint(board, "A", {0, 0}, 7);
  AddSinglePadFootprint(board, "B", {3000000, 0}, 7);
  AddSinglePadFootprint(board, "C", {0, 8000000}, 3);
  AddSinglePadFootprint(board, "D", {2000000, 8000000}, 3);
  board.footprints[1].pads[0].drill_offset = {500000, 0};
  board.footprints[1].rotation = 90000;
  board.RebuildDerivedData();
  const auto links = ShortestOpenLinks(board, {});
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].net, 3);
  EXPECT_EQ(links[1].net, 7);
  EXPECT_EQ(links[1].to, (Point{3000000, 0}));  // the anchor, not the copper centre
}

TEST(ShortestOpenLinksTest, FarApartPadsStillGetLinked) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const Board board = PadsInARow({kMin, kMax, 0});
  const auto links = ShortestOpenLinks(board, {});
  EXPECT_EQ(Links(links), (std::vector<Link>{{{kMin, 0}, {0, 0}}, {{0, 0}, {kMax, 0}}}));
}

// A tree over n groups has n - 1 links, and their total length is minimal:
// compare with a brute-force minimum over a small random net.
TEST(ShortestOpenLinksTest, TreeLengthIsMinimal) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    std::vector<int64_t> xs;
    Board board = testing::TwoLayerBoard();
    std::vector<Point> points;
    for (int i = 0; i < 7; ++i) {
      const Point p{static_cast<int64_t>(random() % 100) * 100000, static_cast<int64_t>(random() % 100) * 100000};
      points.push_back(p);
      AddSinglePadFootprint(board, "P" + std::to_string(i), p, 1, "rect", {100, 100});
    }
    board.RebuildDerivedData();
    const auto links = ShortestOpenLinks(board, {});
    ASSERT_EQ(links.size(), 6u);
    double total = 0;
    for (const Airwire& a : links) total += std::hypot(double(a.from.x - a.to.x), double(a.from.y - a.to.y));
    // Prim's tree from scratch, in doubles.
    std::vector<bool> in(points.size(), false);
    std::vector<double> d(points.size(), 1e300);
    d[0] = 0;
    double expected = 0;
    for (size_t step = 0; step < points.size(); ++step) {
      size_t pick = points.size();
      for (size_t i = 0; i < points.size(); ++i) {
        if (!in[i] && (pick == points.size() || d[i] < d[pick])) pick = i;
      }
      in[pick] = true;
      expected += d[pick];
      for (size_t i = 0; i < points.size(); ++i) {
        d[i] = std::min(d[i], std::hypot(double(points[i].x - points[pick].x), double(points[i].y - points[pick].y)));
      }
    }
    EXPECT_NEAR(total, expected, 1e-3) << round;
  }
}

}  // namespace
}  // namespace router
