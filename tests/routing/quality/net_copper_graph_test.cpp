#include "routing/quality/net_copper_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace router::routing {
namespace {

using namespace route_quality;

constexpr int64_t kMm = 1000000;

// A board of net 1 ("SIG") with copper layers `copper` (plus a non-copper one).
Board NetBoard(const std::vector<std::string>& copper = {"F.Cu", "B.Cu"}) {
  Board board;
  int32_t number = 0;
  for (const std::string& name : copper) board.layers.push_back(Layer{number++, name, true});
  board.layers.push_back(Layer{44, "Edge.Cuts", false});
  board.nets = {Net{0, ""}, Net{1, "SIG"}, Net{2, "GND"}};
  return board;
}

// Part `reference` with one 0.5 mm pad "1" of `net` at `at` on `layers`.
void AddPad(Board& board, const std::string& reference, Point at, std::vector<std::string> layers,
            int32_t net = 1, Point size = {500000, 500000}) {
  Footprint footprint;
  footprint.reference = reference;
  footprint.layer = "F.Cu";
  footprint.position = at;
  Pad pad;
  pad.number = "1";
  pad.type = "smd";
  pad.shape = "rect";
  pad.size = size;
  pad.layers = std::move(layers);
  pad.net = net;
  footprint.pads.push_back(pad);
  board.footprints.push_back(footprint);
}

void AddTrack(Board& board, Point a, Point b, const std::string& layer = "F.Cu", int32_t net = 1) {
  Track track;
  track.start = a;
  track.end = b;
  track.width = 200000;
  track.layer = layer;
  track.net = net;
  board.tracks.push_back(track);
}

void AddVia(Board& board, Point at, std::vector<std::string> layers = {"F.Cu", "B.Cu"}) {
  Via via;
  via.at = at;
  via.diameter = 600000;
  via.drill = 300000;
  via.layers = std::move(layers);
  via.net = 1;
  board.vias.push_back(via);
}

void AddArc(Board& board, Point start, Point mid, Point end) {
  TrackArc arc;
  arc.start = start;
  arc.mid = mid;
  arc.end = end;
  arc.width = 200000;
  arc.layer = "F.Cu";
  arc.net = 1;
  board.arcs.push_back(arc);
}

// The path between the first pads of the first two footprints.
CopperPath PathOf(const Board& board, int32_t net = 1) { return CopperPathBetween(board, net, 0, 0, 1, 0); }

TEST(CopperPathBetweenTest, Cases) {
  struct Case {
    const char* name;
    Board board;
    bool found;
    std::vector<uint64_t> tracks, arcs, vias;
  };
  std::vector<Case> cases;
  {
    // A track end in the middle of a longer track splits it; the path turns there.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {5 * kMm, 5 * kMm}, {"F.Cu"});
    AddTrack(board, {0, 0}, {10 * kMm, 0});
    AddTrack(board, {5 * kMm, 0}, {5 * kMm, 5 * kMm});
    cases.push_back({"a track end splits a track", board, true, {0, 1}, {}, {}});
  }
  {
    // Crossing tracks without a node at the crossing stay apart.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {5 * kMm, 5 * kMm}, {"F.Cu"});
    AddTrack(board, {0, 0}, {10 * kMm, 0});
    AddTrack(board, {5 * kMm, -5 * kMm}, {5 * kMm, 5 * kMm});
    cases.push_back({"crossing tracks", board, false, {}, {}, {}});
  }
  {
    // A via in the middle of a track joins it; the via spans layers its list leaves out.
    Board board = NetBoard({"F.Cu", "In1.Cu", "In2.Cu", "B.Cu"});
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {5 * kMm, 5 * kMm}, {"In2.Cu"});
    AddTrack(board, {0, 0}, {10 * kMm, 0});
    AddVia(board, {5 * kMm, 0});
    AddTrack(board, {5 * kMm, 0}, {5 * kMm, 5 * kMm}, "In2.Cu");
    cases.push_back({"a via mid-track on a four-layer board", board, true, {0, 1}, {}, {0}});
  }
  {
    // Stacked vias at one point: a layer change there lists both.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {2 * kMm, 0}, {"B.Cu"});
    AddTrack(board, {0, 0}, {kMm, 0});
    AddVia(board, {kMm, 0});
    AddVia(board, {kMm, 0});
    AddTrack(board, {kMm, 0}, {2 * kMm, 0}, "B.Cu");
    cases.push_back({"stacked vias", board, true, {0, 1}, {}, {0, 1}});
  }
  {
    // Passing a via's point without changing layer lists no via.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {2 * kMm, 0}, {"F.Cu"});
    AddTrack(board, {0, 0}, {2 * kMm, 0});
    AddVia(board, {kMm, 0});
    cases.push_back({"a via passed on one layer", board, true, {0}, {}, {}});
  }
  {
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {2 * kMm, 0}, {"F.Cu"});
    AddTrack(board, {0, 0}, {2 * kMm, 0}, "User.1");
    cases.push_back({"a track on a layer outside the list", board, false, {}, {}, {}});
  }
  {
    // Collinear arc points: a straight edge that still joins its ends.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {2 * kMm, 0}, {"F.Cu"});
    AddArc(board, {0, 0}, {kMm, 0}, {2 * kMm, 0});
    cases.push_back({"a collinear arc", board, true, {}, {0}, {}});
  }
  {
    // A track end on an arc's curve, away from its ends, is not joined to it.
    Board board = NetBoard();
    AddPad(board, "A", {-kMm, 0}, {"F.Cu"});
    AddPad(board, "B", {0, 3 * kMm}, {"F.Cu"});
    AddArc(board, {-kMm, 0}, {0, kMm}, {kMm, 0});
    AddTrack(board, {0, kMm}, {0, 3 * kMm});
    cases.push_back({"a track end on an arc's curve", board, false, {}, {}, {}});
  }
  {
    // A copper end inside a pad but off its anchor enters the pad.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"}, 1, {kMm, kMm});
    AddPad(board, "B", {3 * kMm, 0}, {"F.Cu"});
    AddTrack(board, {200000, 0}, {3 * kMm, 0});
    cases.push_back({"a copper end inside a pad", board, true, {0}, {}, {}});
  }
  {
    // "*.Cu" lies on every layer; no layers means the footprint's layer.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"*.Cu"});
    AddPad(board, "B", {2 * kMm, 0}, {});
    AddTrack(board, {0, 0}, {2 * kMm, 0});
    cases.push_back({"pads on every layer and on their footprint's layer", board, true, {0}, {}, {}});
  }
  {
    // No layer flagged as copper: the list is F.Cu and B.Cu.
    Board board = NetBoard({});
    AddPad(board, "A", {0, 0}, {"B.Cu"});
    AddPad(board, "B", {2 * kMm, 0}, {"B.Cu"});
    AddTrack(board, {0, 0}, {2 * kMm, 0}, "B.Cu");
    cases.push_back({"no copper layer flagged", board, true, {0}, {}, {}});
  }
  {
    // Pads whose copper overlaps join without copper.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {300000, 0}, {"F.Cu"});
    cases.push_back({"overlapping pads", board, true, {}, {}, {}});
  }
  {
    // Copper of another net does not join.
    Board board = NetBoard();
    AddPad(board, "A", {0, 0}, {"F.Cu"});
    AddPad(board, "B", {2 * kMm, 0}, {"F.Cu"});
    AddTrack(board, {0, 0}, {2 * kMm, 0}, "F.Cu", 2);
    cases.push_back({"another net's track", board, false, {}, {}, {}});
  }
  for (Case& c : cases) {
    c.board.RebuildDerivedData();
    const CopperPath path = PathOf(c.board);
    EXPECT_EQ(path.found, c.found) << c.name;
    EXPECT_EQ(path.tracks, c.tracks) << c.name;
    EXPECT_EQ(path.arcs, c.arcs) << c.name;
    EXPECT_EQ(path.vias, c.vias) << c.name;
  }
}

TEST(CopperPathBetweenTest, PadsThatCannotBeJoined) {
  Board board = NetBoard();
  AddPad(board, "A", {0, 0}, {"F.Cu"});
  AddPad(board, "B", {2 * kMm, 0}, {"F.Cu"}, 2);
  AddPad(board, "C", {4 * kMm, 0}, {"F.Mask"});
  AddTrack(board, {0, 0}, {2 * kMm, 0});
  board.RebuildDerivedData();
  EXPECT_FALSE(CopperPathBetween(board, 1, 0, 0, 1, 0).found);  // B is of another net
  EXPECT_FALSE(CopperPathBetween(board, 1, 0, 0, 2, 0).found);  // C lies on no copper layer
  EXPECT_FALSE(CopperPathBetween(board, 1, 0, 0, 9, 0).found);
  EXPECT_FALSE(CopperPathBetween(board, 1, 0, 3, 0, 0).found);
  const CopperPath same = CopperPathBetween(board, 1, 0, 0, 0, 0);
  EXPECT_TRUE(same.found);
  EXPECT_TRUE(same.tracks.empty());
}

TEST(CopperPathBetweenTest, TheShorterWayWins) {
  // A straight 2 mm track and a 6 mm detour both join A and B.
  Board board = NetBoard();
  AddPad(board, "A", {0, 0}, {"F.Cu"});
  AddPad(board, "B", {2 * kMm, 0}, {"F.Cu"});
  AddTrack(board, {0, 0}, {0, 2 * kMm});
  AddTrack(board, {0, 2 * kMm}, {2 * kMm, 2 * kMm});
  AddTrack(board, {2 * kMm, 2 * kMm}, {2 * kMm, 0});
  AddTrack(board, {0, 0}, {2 * kMm, 0});
  board.RebuildDerivedData();
  const CopperPath path = PathOf(board);
  EXPECT_TRUE(path.found);
  EXPECT_EQ(path.tracks, std::vector<uint64_t>{3});
}

TEST(ShapeOfTest, ArcsAndStraightArcs) {
  TrackArc quarter;
  quarter.start = {kMm, 0};
  quarter.mid = {707107, 707107};
  quarter.end = {0, kMm};
  const ArcShape shape = ShapeOf(quarter);
  EXPECT_TRUE(shape.is_arc);
  EXPECT_NEAR(shape.centre_x, 0, 1);
  EXPECT_NEAR(shape.centre_y, 0, 1);
  EXPECT_NEAR(shape.radius, kMm, 1);
  EXPECT_NEAR(shape.sweep, M_PI / 2, 1e-5);
  EXPECT_NEAR(shape.length, M_PI / 2 * kMm, 2);
  // The other way round the circle the sweep is negative.
  TrackArc back = quarter;
  std::swap(back.start, back.end);
  EXPECT_NEAR(ShapeOf(back).sweep, -M_PI / 2, 1e-5);
  TrackArc straight;
  straight.start = {0, 0};
  straight.mid = {kMm, kMm};
  straight.end = {3 * kMm, 4 * kMm};
  straight.mid = {3 * kMm / 2, 2 * kMm};
  const ArcShape flat = ShapeOf(straight);
  EXPECT_FALSE(flat.is_arc);
  EXPECT_DOUBLE_EQ(flat.length, 5.0 * kMm);
  EXPECT_EQ(flat.radius, 0);
}

TEST(BuildGraphTest, NodesEdgesAndSelfLoops) {
  Board board = NetBoard();
  AddPad(board, "A", {0, 0}, {"*.Cu"});
  AddArc(board, {kMm, kMm}, {2 * kMm, 2 * kMm}, {kMm, kMm});  // start equals end
  board.RebuildDerivedData();
  const auto layers = CopperLayers(board);
  NetParts parts;
  parts.pads.push_back(PadSlot{0, 0, {0, 0}, PadLayers(layers, board.footprints[0], board.footprints[0].pads[0]), 0});
  parts.arcs = {0};
  std::vector<ArcShape> shapes{ShapeOf(board.arcs[0])};
  const NetGraph graph = BuildGraph(board, layers, parts, shapes);
  // A pad on two layers: two nodes joined by a pad joint; the arc: one node and a loop.
  ASSERT_EQ(graph.nodes.size(), 3u);
  ASSERT_EQ(graph.edges.size(), 2u);
  EXPECT_EQ(graph.edges[0].kind, static_cast<int32_t>(EdgeKind::PadJoint));
  EXPECT_EQ(graph.edges[1].kind, static_cast<int32_t>(EdgeKind::Arc));
  EXPECT_EQ(graph.edges[1].from, graph.edges[1].to);
  EXPECT_EQ(graph.incident[2].size(), 2u);  // a loop is listed twice
  const ShortestPaths paths = Dijkstra(graph, 0);
  EXPECT_EQ(paths.distance[1], 0.0);
  EXPECT_TRUE(std::isinf(paths.distance[2]));
  EXPECT_EQ(paths.previous_edge[0], kNoEdge);
  EXPECT_EQ(paths.previous_edge[2], kNoEdge);
}

}  // namespace
}  // namespace router::routing
