#include <gtest/gtest.h>

#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing::sketch {
namespace {

using routing::testing::kMm;

RoutePreview Copper() {
  RoutePreview preview;
  for (int64_t i = 0; i < 4; ++i) preview.segments.push_back(routing::testing::Segment({i, 0}, {i, 100}, 1, 200 + i));
  preview.arcs.push_back({{0, 0}, {1000, 1000}, {2000, 0}, 0, 300, 1});
  preview.arcs.push_back({{0, 0}, {5000, 5000}, {10000, 0}, 0, 400, 1});
  preview.vias.push_back(routing::testing::ThroughVia({7, 8}, 1, 600, 300));
  preview.vias.push_back(routing::testing::ThroughVia({9, 9}, 1, 601, 300));
  preview.vias.push_back(routing::testing::ThroughVia({5, 5}, 1, 800, 300));
  return preview;
}

TEST(PieceOfTest, Names) {
  const RoutePreview preview = Copper();
  struct Case {
    std::string name;
    bool found;
    std::vector<Point> points;
    int64_t width;
    std::optional<int64_t> half;
  };
  const std::vector<Point> arc1 = ArcPoints({0, 0}, {5000, 5000}, {10000, 0});
  const Case cases[] = {
      {"segment 3", true, {{3, 0}, {3, 100}}, 203, std::nullopt},
      {"3", true, {{3, 0}, {3, 100}}, 203, std::nullopt},
      {"3:via 1", true, {{3, 0}, {3, 100}}, 203, std::nullopt},  // what follows the digits is ignored
      {"segment via 2", true, {{5, 5}}, 0, 400},
      {"via 1", true, {{9, 9}}, 0, 300},  // 601 halves down
      {"via", false, {}, 0, std::nullopt},
      {"arc 01", true, arc1, 400, std::nullopt},
      {"arc x", false, {}, 0, std::nullopt},
      {"arc ", false, {}, 0, std::nullopt},
      {"arc 2", false, {}, 0, std::nullopt},  // the count of arcs
      {"4", false, {}, 0, std::nullopt},
      {"segment ", false, {}, 0, std::nullopt},
      {"", false, {}, 0, std::nullopt},
      {"-1", false, {}, 0, std::nullopt},
      {"18446744073709551615", false, {}, 0, std::nullopt},
      // 2^64 + 1 and a 30-digit number would wrap to small numbers (1 and
      // ...) if read modulo 2^64: they name nothing.
      {"18446744073709551617", false, {}, 0, std::nullopt},
      {"via 18446744073709551618", false, {}, 0, std::nullopt},
      {"100000000000000000000000000002", false, {}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const NamedPiece piece = PieceOf(preview, c.name);
    EXPECT_EQ(piece.found, c.found) << c.name;
    EXPECT_EQ(piece.points, c.points) << c.name;
    EXPECT_EQ(piece.width, c.width) << c.name;
    EXPECT_EQ(piece.half_extent, c.half) << c.name;
  }
}

TEST(HardIssuesTest, DropsOnlyDisconnectedTerminals) {
  Board board = routing::testing::FixtureBoard(20 * kMm, 20 * kMm, {"A", "B"});
  const uint64_t f = routing::testing::AddFootprint(board, "U1", {5 * kMm, 5 * kMm});
  routing::testing::AddSmdPad(board, f, "1", {0, 0}, {kMm, kMm}, 1);
  routing::testing::AddSmdPad(board, f, "2", {6 * kMm, 0}, {kMm, kMm}, 1);
  const RoutingConfig config = routing::testing::FixtureConfig();
  RoutingScope scope;
  scope.nets = {1, 2};
  const ValidationFocus focus{{1, 2}};
  // Nothing laid: only the open pads of net 1.
  const RoutePreview empty;
  const auto all = ValidateRoutePreview(board, scope, config, empty, focus).issues;
  ASSERT_FALSE(all.empty());
  for (const RoutingIssue& issue : all) EXPECT_EQ(issue.code, "ROUTING_TERMINALS_DISCONNECTED");
  EXPECT_TRUE(HardIssues(board, scope, config, empty, focus).empty());
  // A net 2 track across both pads: the other findings stay, in order.
  RoutePreview crossing;
  crossing.segments.push_back(routing::testing::Segment({3 * kMm, 5 * kMm}, {13 * kMm, 5 * kMm}, 2));
  std::vector<RoutingIssue> expected = ValidateRoutePreview(board, scope, config, crossing, focus).issues;
  const auto before = expected.size();
  std::erase_if(expected, [](const RoutingIssue& i) { return i.code == "ROUTING_TERMINALS_DISCONNECTED"; });
  ASSERT_LT(expected.size(), before);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(HardIssues(board, scope, config, crossing, focus), expected);
}

}  // namespace
}  // namespace router::routing::sketch
