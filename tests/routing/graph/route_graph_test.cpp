#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "routing/graph/route_graph.h"

namespace router::routing {
namespace {

constexpr int64_t kMm = 1000000;

Board TwoLayerBoard() {
  Board board;
  board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}, {44, "Edge.Cuts", false}};
  board.nets = {{0, ""}, {1, "A"}, {2, "B"}};
  return board;
}

RoutingConfig TwoLayerConfig() {
  RoutingConfig config;
  config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  return config;
}

RouteSegment Segment(Point a, Point b, int64_t width = 200000, RoutingLayer layer = 0, int32_t net = 1) {
  return RouteSegment{a, b, layer, width, net};
}

MultilayerRouteGraph Build(const RoutePreview& preview, const Board& board = TwoLayerBoard(),
                           std::span<const Point> protected_points = {}, RoutingControl* control = nullptr) {
  return BuildMultilayerRouteGraph(board, TwoLayerConfig(), preview, protected_points, control);
}

// Every piece lies in exactly one chain, and each chain is a connected run
// from its first node to its last.
void ExpectChainsCoverPieces(const MultilayerRouteGraph& graph) {
  std::vector<int> seen(graph.pieces.size(), 0);
  for (const RouteTreeChain& chain : graph.chains) {
    ASSERT_FALSE(chain.steps.empty());
    uint64_t at = chain.first_node;
    for (const auto& step : chain.steps) {
      ASSERT_LT(step.piece, graph.pieces.size());
      ++seen[step.piece];
      const RouteTreePiece& piece = graph.pieces[step.piece];
      EXPECT_EQ(at, step.reversed ? piece.end_node : piece.start_node);
      at = step.reversed ? piece.start_node : piece.end_node;
    }
    EXPECT_EQ(at, chain.last_node);
  }
  for (uint64_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "piece " << i;
  for (const RouteTreePiece& piece : graph.pieces) {
    EXPECT_EQ(graph.nodes[piece.start_node].position, piece.start);
    EXPECT_EQ(graph.nodes[piece.end_node].position, piece.end);
    if (!piece.mid) {
      EXPECT_TRUE(piece.interior_nodes.empty());
    }
  }
}

TEST(RoundedSegmentCrossingTest, Cases) {
  constexpr int64_t kBig = int64_t{1} << 61;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    Point a, b, c, d;
    std::optional<Point> expected;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {3, 0}, {1, -1}, {2, 1}, Point{2, 0}},        // exact 1.5 rounds up
      {{0, 0}, {-3, 0}, {-1, -1}, {-2, 1}, Point{-2, 0}},    // exact -1.5 rounds away from zero
      {{0, 0}, {3, 0}, {2, 1}, {1, -1}, Point{2, 0}},        // the other way round
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, Point{5, 5}},     // an X
      {{0, 0}, {10, 0}, {10, 0}, {10, 10}, std::nullopt},    // touching at an end
      {{0, 0}, {10, 0}, {5, 0}, {5, 10}, std::nullopt},      // a T: one end on the other
      {{0, 0}, {10, 0}, {5, 0}, {15, 0}, std::nullopt},      // collinear overlap
      {{0, 0}, {10, 0}, {0, 1}, {10, 1}, std::nullopt},      // parallel
      {{-kBig, -kBig}, {kBig, kBig}, {-kBig, kBig}, {kBig, -kBig}, Point{0, 0}},
      {{kMax - 4, kMax - 4}, {kMax, kMax}, {kMax - 4, kMax}, {kMax, kMax - 4}, Point{kMax - 2, kMax - 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedSegmentCrossing(c.a, c.b, c.c, c.d), c.expected)
        << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y << " / " << c.c.x << "," << c.c.y;
  }
}

TEST(RouteGraphTest, XCrossingSplitsIntoFourPiecesAtOneUnanchoredNode) {
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {10 * kMm, 10 * kMm}), Segment({0, 10 * kMm}, {10 * kMm, 0})};
  const MultilayerRouteGraph graph = Build(preview);
  ASSERT_EQ(graph.pieces.size(), 4u);
  ASSERT_EQ(graph.nodes.size(), 5u);
  const RouteTreeNode& centre = graph.nodes[4];
  EXPECT_EQ(centre.position, (Point{5 * kMm, 5 * kMm}));
  EXPECT_FALSE(centre.anchored);
  EXPECT_EQ(centre.pieces.size(), 4u);
  EXPECT_TRUE(graph.layer_joins.empty());
  EXPECT_EQ(graph.chains.size(), 4u);
  // The pieces of one segment are consecutive and run from its start to its end.
  EXPECT_EQ(graph.pieces[0].source, 0u);
  EXPECT_EQ(graph.pieces[0].start, (Point{0, 0}));
  EXPECT_EQ(graph.pieces[1].end, (Point{10 * kMm, 10 * kMm}));
  EXPECT_EQ(graph.pieces[2].source, 1u);
  ExpectChainsCoverPieces(graph);
}

TEST(RouteGraphTest, RingIsOneClosedChain) {
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {kMm, 0}), Segment({kMm, 0}, {kMm, kMm}), Segment({kMm, kMm}, {0, kMm}),
                      Segment({0, kMm}, {0, 0})};
  const MultilayerRouteGraph graph = Build(preview);
  ASSERT_EQ(graph.chains.size(), 1u);
  EXPECT_EQ(graph.chains[0].first_node, graph.chains[0].last_node);
  EXPECT_EQ(graph.chains[0].first_node, graph.pieces[0].start_node);
  EXPECT_EQ(graph.chains[0].steps.size(), 4u);
  ExpectChainsCoverPieces(graph);
}

TEST(RouteGraphTest, StraightRunIsOneChainUntilTheWidthChanges) {
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {kMm, 0}), Segment({kMm, 0}, {2 * kMm, 0}), Segment({2 * kMm, 0}, {3 * kMm, 0})};
  EXPECT_EQ(Build(preview).chains.size(), 1u);
  EXPECT_EQ(Build(preview).chains[0].steps.size(), 3u);
  preview.segments[1].width = 300000;
  const MultilayerRouteGraph graph = Build(preview);
  EXPECT_EQ(graph.chains.size(), 3u);
  ExpectChainsCoverPieces(graph);
  // A protected point on the middle node stops the chain there too.
  preview.segments[1].width = 200000;
  const std::vector<Point> protect = {{kMm, 0}};
  EXPECT_EQ(Build(preview, TwoLayerBoard(), protect).chains.size(), 2u);
}

TEST(RouteGraphTest, EndOnAnotherSegmentSplitsIt) {
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {10 * kMm, 0}), Segment({4 * kMm, 0}, {4 * kMm, 5 * kMm})};
  const MultilayerRouteGraph graph = Build(preview);
  ASSERT_EQ(graph.pieces.size(), 3u);
  EXPECT_EQ(graph.pieces[0].end, (Point{4 * kMm, 0}));
  EXPECT_EQ(graph.pieces[1].start, (Point{4 * kMm, 0}));
  EXPECT_TRUE(graph.layer_joins.empty());
  ExpectChainsCoverPieces(graph);
}

TEST(RouteGraphTest, ReversedSegmentSplitsAlongItsOwnDirection) {
  RoutePreview preview;
  preview.segments = {Segment({10 * kMm, 0}, {0, 0}), Segment({4 * kMm, 0}, {4 * kMm, 5 * kMm}),
                      Segment({6 * kMm, 0}, {6 * kMm, -5 * kMm})};
  const MultilayerRouteGraph graph = Build(preview);
  ASSERT_EQ(graph.pieces.size(), 5u);
  EXPECT_EQ(graph.pieces[0].start, (Point{10 * kMm, 0}));
  EXPECT_EQ(graph.pieces[0].end, (Point{6 * kMm, 0}));
  EXPECT_EQ(graph.pieces[2].end, (Point{0, 0}));
  ExpectChainsCoverPieces(graph);
}

TEST(RouteGraphTest, SideBySideOverlapMakesALayerJoin) {
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {10 * kMm, 0}), Segment({0, 100000}, {10 * kMm, 100000}),
                      Segment({0, 5 * kMm}, {10 * kMm, 5 * kMm}, 200000, 0, 2)};
  const MultilayerRouteGraph graph = Build(preview);
  EXPECT_EQ(graph.pieces.size(), 3u);
  ASSERT_EQ(graph.layer_joins.size(), 1u);
  EXPECT_EQ(graph.layer_joins[0], (std::vector<uint64_t>{graph.pieces[0].start_node, graph.pieces[1].start_node}));
  EXPECT_EQ(graph.built_layer_joins, 1u);
}

TEST(RouteGraphTest, ZeroLengthSegmentIsListedTwiceAndClosesOnItself) {
  RoutePreview preview;
  preview.segments = {Segment({kMm, kMm}, {kMm, kMm})};
  const MultilayerRouteGraph graph = Build(preview);
  ASSERT_EQ(graph.nodes.size(), 1u);
  EXPECT_EQ(graph.nodes[0].pieces, (std::vector<uint64_t>{0, 0}));
  ASSERT_EQ(graph.chains.size(), 1u);
  EXPECT_EQ(graph.chains[0].first_node, graph.chains[0].last_node);
}

TEST(RouteGraphTest, ViasJoinOnlyWhenTheirDiscsOverlap) {
  // Vias of 600000 and 400000 nm: half the sum is 500000.
  for (const auto& [distance, joined] : std::vector<std::pair<int64_t, bool>>{{500000, false}, {499999, true}}) {
    RoutePreview preview;
    preview.vias = {RouteVia{{0, 0}, 600000, 300000, 1, 0, 1}, RouteVia{{distance, 0}, 400000, 200000, 1, 0, 1}};
    const MultilayerRouteGraph graph = Build(preview);
    // Each via's own stack, then one join per common layer.
    EXPECT_EQ(graph.layer_joins.size(), joined ? 4u : 2u) << distance;
    for (const auto& join : graph.layer_joins) {
      ASSERT_EQ(join.size(), 2u);
      EXPECT_TRUE(graph.nodes[join[0]].anchored);
    }
  }
}

TEST(RouteGraphTest, PreviewViaUpsideDownGetsNoNodes) {
  RoutePreview preview;
  preview.vias = {RouteVia{{0, 0}, 600000, 300000, 1, 1, 0}};
  const MultilayerRouteGraph graph = Build(preview);
  EXPECT_TRUE(graph.nodes.empty());
  EXPECT_TRUE(graph.layer_joins.empty());
}

TEST(RouteGraphTest, PreviewViaPastLayer63Throws) {
  RoutePreview preview;
  preview.vias = {RouteVia{{0, 0}, 600000, 300000, 1, 0, 64}};
  EXPECT_THROW(Build(preview), std::out_of_range);
}

TEST(RouteGraphTest, ViaTouchingATrackJoinsIt) {
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {5 * kMm, 0})};
  preview.vias = {RouteVia{{5 * kMm + 100000, 0}, 600000, 300000, 1, 0, 1}};
  const MultilayerRouteGraph graph = Build(preview);
  // The via stack, then the track's start node joined to the via's F.Cu node.
  ASSERT_EQ(graph.layer_joins.size(), 2u);
  EXPECT_EQ(graph.layer_joins[1][0], graph.pieces[0].start_node);
}

TEST(RouteGraphTest, BoardViaOnOneLayerSpansTheWholeStack) {
  Board board = TwoLayerBoard();
  board.vias.push_back(Via{{0, 0}, 600000, 300000, {"F.Cu"}, 1, "A"});
  board.vias.push_back(Via{{5 * kMm, 0}, 600000, 300000, {"Nowhere"}, 1, "A"});
  const MultilayerRouteGraph graph = Build(RoutePreview{}, board);
  EXPECT_EQ(graph.nodes.size(), 4u);
  EXPECT_EQ(graph.layer_joins.size(), 2u);
}

TEST(RouteGraphTest, PadsMakeStacksAndContacts) {
  Board board = TwoLayerBoard();
  Footprint footprint;
  footprint.layer = "F.Cu";
  footprint.position = {0, 0};
  Pad pad;
  pad.number = "1";
  pad.type = "thru_hole";
  pad.shape = "circle";
  pad.size = {2 * kMm, 2 * kMm};
  pad.drill = kMm;
  pad.layers = {"*.Cu"};
  pad.net = 1;
  footprint.pads.push_back(pad);
  Pad hole = pad;
  hole.type = "np_thru_hole";
  hole.offset = {0, 10 * kMm};
  hole.net = 0;
  footprint.pads.push_back(hole);
  board.footprints.push_back(footprint);
  board.RebuildDerivedData();
  RoutePreview preview;
  // Starts inside the pad but not at its centre; ends far away.
  preview.segments = {Segment({200000, 0}, {5 * kMm, 0})};
  const MultilayerRouteGraph graph = Build(preview, board);
  ASSERT_EQ(graph.pad_contacts.size(), 1u);
  EXPECT_EQ(graph.pad_contacts[0].second, graph.pieces[0].start_node);
  EXPECT_TRUE(graph.nodes[graph.pieces[0].start_node].anchored);
  EXPECT_FALSE(graph.nodes[graph.pieces[0].end_node].anchored);
  // The plated pad joins its two layers; the bare hole gets nodes but no join.
  EXPECT_EQ(graph.layer_joins.size(), 1u);
  EXPECT_EQ(graph.nodes.size(), 6u);
}

TEST(RouteGraphTest, TwoNodesInOneFillMakeOneJoin) {
  Board board = TwoLayerBoard();
  Zone zone;
  zone.net = 1;
  zone.layers = {"F.Cu"};
  zone.fills = {{{-kMm, -kMm}, {20 * kMm, -kMm}, {20 * kMm, kMm}, {-kMm, kMm}}};
  board.zones.push_back(zone);
  Zone unnetted = zone;
  unnetted.net = 0;
  board.zones.push_back(unnetted);
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {0, 5 * kMm}), Segment({10 * kMm, 0}, {10 * kMm, 5 * kMm})};
  const MultilayerRouteGraph graph = Build(preview, board);
  ASSERT_EQ(graph.layer_joins.size(), 1u);
  EXPECT_EQ(graph.layer_joins[0], (std::vector<uint64_t>{graph.pieces[0].start_node, graph.pieces[1].start_node}));
}

TEST(RouteGraphTest, ViaOnAnArcLeavesItWholeAndCarryingANode) {
  RoutePreview preview;
  // A quarter circle of radius 10 mm around the origin; (7071068, 7071068) is on it.
  preview.arcs = {RouteArc{{10 * kMm, 0}, {7071068, 7071068}, {0, 10 * kMm}, 0, 200000, 1}};
  preview.vias = {RouteVia{{7071068, 7071068}, 600000, 300000, 1, 0, 1}};
  const MultilayerRouteGraph graph = Build(preview);
  ASSERT_EQ(graph.pieces.size(), 1u);
  EXPECT_EQ(graph.pieces[0].interior_nodes.size(), 1u);
  ASSERT_EQ(graph.chains.size(), 1u);
  EXPECT_TRUE(graph.chains[0].carries_nodes);
}

TEST(RouteGraphTest, StopBeforeTheBuildCancelsItOnlyWhenThereArePieces) {
  RoutingControl control;
  control.Cancel();
  RoutePreview preview;
  preview.segments = {Segment({0, 0}, {kMm, 0}), Segment({kMm, 0}, {kMm, kMm})};
  const MultilayerRouteGraph cancelled = Build(preview, TwoLayerBoard(), {}, &control);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_TRUE(cancelled.chains.empty());
  EXPECT_EQ(cancelled.pieces.size(), 2u);
  RoutePreview vias_only;
  vias_only.vias = {RouteVia{{0, 0}, 600000, 300000, 1, 0, 1}};
  const MultilayerRouteGraph whole = Build(vias_only, TwoLayerBoard(), {}, &control);
  EXPECT_FALSE(whole.cancelled);
  EXPECT_EQ(whole.built_layer_joins, 1u);
}

}  // namespace
}  // namespace router::routing
