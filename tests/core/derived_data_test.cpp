#include "core/derived_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "board_fixtures.h"
#include "core/board.h"
#include "core/pad_geometry.h"

namespace router {
namespace {

using testing::AddSinglePadFootprint;
using testing::AddTrack;
using testing::AddVia;
using testing::TwoLayerBoard;

using PadKey = std::pair<uint64_t, uint64_t>;

bool LooseJoined(const Board& board, PadKey a, PadKey b) { return board.joins.at(a) == board.joins.at(b); }
bool StrictJoined(const Board& board, PadKey a, PadKey b) {
  return board.strict_joins.at(a) == board.strict_joins.at(b);
}

// ---------------------------------------------------------------------------
// Loose and strict joins between two pads, through one piece of copper.

enum class Link { Via, Tee };

struct JoinCase {
  const char* name;
  Link link;
  int64_t offset;
  bool loose;
  bool strict;
};

// Pad A at the origin, pad B far to the right. A track from A ends at E; the
// case decides how E meets the copper that leads on to B.
Board LinkBoard(const JoinCase& c) {
  Board board = TwoLayerBoard();
  AddSinglePadFootprint(board, "A", {0, 0}, 1);
  if (c.link == Link::Via) {
    // A via at V carries on to B on the back layer; E lies `offset` left of V.
    AddSinglePadFootprint(board, "B", {20000000, 0}, 1, "circle", {1500000, 1500000}, {"*.Cu"}, "thru_hole");
    const Point v{10000000, 0};
    AddTrack(board, {0, 0}, {v.x - c.offset, 0}, 200000, "F.Cu", 1);
    AddVia(board, v, 600000, 1);
    AddTrack(board, v, {20000000, 0}, 200000, "B.Cu", 1);
  } else {
    // A vertical track T of width 300000 at x = 10 mm leads on to B; E lies
    // `offset` left of T's centre line.
    AddSinglePadFootprint(board, "B", {20000000, 0}, 1);
    AddTrack(board, {0, 0}, {10000000 - c.offset, 0}, 200000, "F.Cu", 1);
    AddTrack(board, {10000000, -1000000}, {10000000, 1000000}, 300000, "F.Cu", 1);
    AddTrack(board, {10000000, 1000000}, {20000000, 0}, 200000, "F.Cu", 1);
  }
  return board;
}

TEST(DerivedDataTest, LooseAndStrictJoins) {
  const JoinCase cases[] = {
      // Via of diameter 600000 and a track end of width 200000: the discs
      // overlap below 400000; the end lies in the via below 300000.
      {"end at the via centre", Link::Via, 0, true, true},
      {"end inside the via disc", Link::Via, 299999, true, true},
      {"end on the via rim", Link::Via, 300000, true, false},
      {"end disc overlaps the via disc", Link::Via, 399999, true, false},
      {"discs just touch", Link::Via, 400000, false, false},
      // T-junctions against a track of half-width 150000, with an end of
      // half-width 100000.
      {"end on the centre line", Link::Tee, 0, true, true},
      {"end within the track's half-width", Link::Tee, 149999, true, true},
      {"end on the track's edge", Link::Tee, 150000, true, false},
      {"end within the summed half-widths", Link::Tee, 249999, true, false},
      {"copper just touching", Link::Tee, 250000, false, false},
  };
  for (const JoinCase& c : cases) {
    Board board = LinkBoard(c);
    board.RebuildDerivedData();
    EXPECT_EQ(LooseJoined(board, {0, 0}, {1, 0}), c.loose) << c.name;
    EXPECT_EQ(StrictJoined(board, {0, 0}, {1, 0}), c.strict) << c.name;
    EXPECT_EQ(board.airwires.size(), c.loose ? 0u : 1u) << c.name;
    // The first track always reaches A and the component list says so.
    EXPECT_EQ(board.track_components[0], board.joins.at({0, 0})) << c.name;
  }
}

TEST(DerivedDataTest, BoardWithoutLayersUsesFrontAndBack) {
  for (bool with_via : {false, true}) {
    Board board;
    AddSinglePadFootprint(board, "A", {0, 0}, 1);
    AddSinglePadFootprint(board, "B", {10000000, 0}, 1, "rect", {1000000, 1000000}, {"B.Cu"});
    AddTrack(board, {0, 0}, {5000000, 0}, 200000, "F.Cu", 1);
    AddTrack(board, {5000000, 0}, {10000000, 0}, 200000, "B.Cu", 1);
    if (with_via) AddVia(board, {5000000, 0}, 600000, 1, {});
    board.RebuildDerivedData();
    EXPECT_EQ(board.airwires.size(), with_via ? 0u : 1u);
    EXPECT_EQ(StrictJoined(board, {0, 0}, {1, 0}), with_via);
  }
}

TEST(DerivedDataTest, OpenConnectionsFormAStarFromTheFirstPad) {
  Board board = TwoLayerBoard();
  AddSinglePadFootprint(board, "A", {1000000, 0}, 5);
  AddSinglePadFootprint(board, "B", {9000000, 0}, 5);
  board.RebuildDerivedData();
  ASSERT_EQ(board.airwires.size(), 1u);
  EXPECT_EQ(board.airwires[0].from, (Point{1000000, 0}));
  EXPECT_EQ(board.airwires[0].to, (Point{9000000, 0}));
  EXPECT_EQ(board.airwires[0].net, 5);
  EXPECT_EQ(board.airwires[0].net_name, "N5");

  AddSinglePadFootprint(board, "C", {0, 7000000}, 5);
  AddSinglePadFootprint(board, "D", {0, -7000000}, 6);
  AddSinglePadFootprint(board, "E", {3000000, -7000000}, 6);
  board.RebuildDerivedData();
  ASSERT_EQ(board.airwires.size(), 3u);
  EXPECT_EQ(board.airwires[1].from, (Point{1000000, 0}));
  EXPECT_EQ(board.airwires[1].to, (Point{0, 7000000}));
  EXPECT_EQ(board.airwires[2].net, 6);
  EXPECT_EQ(board.airwires[2].from, (Point{0, -7000000}));

  // A track between two anchors closes the connection in both maps.
  AddTrack(board, {1000000, 0}, {9000000, 0}, 250000, "F.Cu", 5);
  board.RebuildDerivedData();
  EXPECT_EQ(board.airwires.size(), 2u);
  EXPECT_TRUE(StrictJoined(board, {0, 0}, {1, 0}));
  EXPECT_EQ(board.airwires[0].to, (Point{0, 7000000}));
}

TEST(DerivedDataTest, TrackEndInsidePadCopper) {
  struct Case {
    const char* name;
    Point end;
    const char* layer;
    bool joined;
    std::optional<bool> touching;  // the loose join, when it differs
  };
  const Case cases[] = {
      {"inside the copper", {10300000, 200000}, "F.Cu", true},
      {"inside by exactly the margin", {10490000, 0}, "F.Cu", true},
      // Copper that touches the pad joins loosely; strictly only by the margin.
      {"within the margin of the edge", {10490001, 0}, "F.Cu", false, true},
      {"on the edge", {10500000, 0}, "F.Cu", false, true},
      {"past the edge, the track crossing the pad", {10500001, 0}, "F.Cu", false, true},
      {"beside the pad", {11000000, 600000}, "F.Cu", false},
      {"at the anchor on a layer the pad is not on", {10000000, 0}, "B.Cu", false},
      {"inside the copper on another layer", {10300000, 200000}, "B.Cu", false},
  };
  for (const Case& c : cases) {
    Board board = TwoLayerBoard();
    // A lies off the x axis so that no track passes over B's anchor.
    AddSinglePadFootprint(board, "A", {0, 5000000}, 1, "rect", {1000000, 1000000}, {"*.Cu"}, "thru_hole");
    AddSinglePadFootprint(board, "B", {10000000, 0}, 1);
    AddTrack(board, {0, 5000000}, c.end, 2, c.layer, 1);
    board.RebuildDerivedData();
    EXPECT_EQ(LooseJoined(board, {0, 0}, {1, 0}), c.touching.value_or(c.joined)) << c.name;
    EXPECT_EQ(StrictJoined(board, {0, 0}, {1, 0}), c.joined) << c.name;
  }
}

TEST(DerivedDataTest, FillsJoinLooselyAndPouredNetsHaveNoOpenConnections) {
  Board board = TwoLayerBoard();
  AddSinglePadFootprint(board, "A", {0, 0}, 3);
  AddSinglePadFootprint(board, "B", {10000000, 0}, 3);
  AddSinglePadFootprint(board, "C", {5000000, 8000000}, 3);
  // A via and a track end inside the fill are joined as well.
  AddVia(board, {5000000, 2000000}, 600000, 3);
  AddTrack(board, {2000000, -1000000}, {2000000, -3000000}, 200000, "F.Cu", 3);
  Zone zone;
  zone.net = 3;
  zone.net_name = "N3";
  zone.layers = {"F.Cu"};
  zone.fills = {{{-1000000, -2000000}, {11000000, -2000000}, {11000000, 3000000}, {-1000000, 3000000}}};
  board.zones.push_back(zone);
  board.RebuildDerivedData();
  EXPECT_TRUE(LooseJoined(board, {0, 0}, {1, 0}));
  EXPECT_FALSE(StrictJoined(board, {0, 0}, {1, 0}));
  EXPECT_EQ(board.via_components[0], board.joins.at({0, 0}));
  EXPECT_EQ(board.track_components[0], board.joins.at({0, 0}));
  ASSERT_EQ(board.airwires.size(), 1u);  // only C, outside the fill
  EXPECT_EQ(board.airwires[0].to, (Point{5000000, 8000000}));

  // The fill names its net by name: a zone of another name joins nothing.
  Board renamed = board;
  renamed.zones[0].net_name = "N4";
  renamed.RebuildDerivedData();
  EXPECT_FALSE(LooseJoined(renamed, {0, 0}, {1, 0}));
  // A fill on a layer of its own other than the pads' joins nothing either.
  Board other_layer = board;
  other_layer.zones[0].fill_layers = {"B.Cu"};
  other_layer.RebuildDerivedData();
  EXPECT_FALSE(LooseJoined(other_layer, {0, 0}, {1, 0}));

  board.poured_nets = {"N3"};
  board.RebuildDerivedData();
  EXPECT_TRUE(board.airwires.empty());
  EXPECT_EQ(board.joins.size(), 3u);
  EXPECT_EQ(board.strict_joins.size(), 3u);
}

TEST(DerivedDataTest, HolesWithoutCopperKeepTheirLayersApart) {
  for (const char* type : {"np_thru_hole", "thru_hole"}) {
    Board board = TwoLayerBoard();
    AddSinglePadFootprint(board, "A", {-5000000, 0}, 1);
    AddSinglePadFootprint(board, "P", {0, 0}, 1, "circle", {1000000, 1000000}, {"*.Cu"}, type);
    AddSinglePadFootprint(board, "B", {5000000, 0}, 1, "rect", {1000000, 1000000}, {"B.Cu"});
    AddTrack(board, {-5000000, 0}, {0, 0}, 200000, "F.Cu", 1);
    AddTrack(board, {0, 0}, {5000000, 0}, 200000, "B.Cu", 1);
    board.RebuildDerivedData();
    const bool plated = std::string(type) == "thru_hole";
    EXPECT_EQ(board.joins.count({1, 0}), 1u) << type;  // a terminal either way
    EXPECT_TRUE(LooseJoined(board, {0, 0}, {1, 0})) << type;
    EXPECT_EQ(LooseJoined(board, {0, 0}, {2, 0}), plated) << type;
    EXPECT_EQ(board.airwires.size(), plated ? 0u : 1u) << type;
  }
}

TEST(DerivedDataTest, SurfacePadsJoinOnTheirFirstCopperLayerOnly) {
  for (const char* type : {"smd", "connect", "thru_hole"}) {
    Board board = TwoLayerBoard();
    AddSinglePadFootprint(board, "A", {0, 0}, 1, "rect", {1000000, 1000000}, {"B.Cu", "F.Cu"}, type);
    AddSinglePadFootprint(board, "B", {5000000, 0}, 1, "rect", {1000000, 1000000}, {"B.Cu"});
    AddTrack(board, {0, 0}, {5000000, 0}, 200000, "B.Cu", 1);
    board.RebuildDerivedData();
    const bool plated = std::string(type) == "thru_hole";
    EXPECT_EQ(LooseJoined(board, {0, 0}, {1, 0}), plated) << type;
    EXPECT_EQ(StrictJoined(board, {0, 0}, {1, 0}), plated) << type;
  }
}

TEST(DerivedDataTest, OverlappingVias) {
  struct Case {
    const char* name;
    int64_t distance;
    std::vector<std::string> second_layers;
    bool loose;
    bool strict;
  };
  const Case cases[] = {
      {"discs overlap", 500000, {"F.Cu", "B.Cu"}, true, false},
      {"centre inside the other disc", 250000, {"F.Cu", "B.Cu"}, true, true},
      {"discs touch", 600000, {"F.Cu", "B.Cu"}, false, false},
      {"no shared layer name", 500000, {"In1.Cu", "In2.Cu"}, false, false},
  };
  for (const Case& c : cases) {
    Board board = TwoLayerBoard();
    // Pads away from the vias, each reached by a hairline track ending at a
    // via centre, make the joins visible in the maps.
    AddSinglePadFootprint(board, "A", {-3000000, 0}, 1, "circle", {100000, 100000});
    AddSinglePadFootprint(board, "B", {c.distance + 3000000, 0}, 1, "circle", {100000, 100000});
    AddTrack(board, {-3000000, 0}, {0, 0}, 2, "F.Cu", 1);
    AddTrack(board, {c.distance + 3000000, 0}, {c.distance, 0}, 2, "F.Cu", 1);
    AddVia(board, {0, 0}, 600000, 1);
    AddVia(board, {c.distance, 0}, 600000, 1, c.second_layers);
    board.RebuildDerivedData();
    EXPECT_EQ(board.via_components[0] == board.via_components[1], c.loose) << c.name;
    EXPECT_EQ(LooseJoined(board, {0, 0}, {1, 0}), c.loose) << c.name;
    EXPECT_EQ(StrictJoined(board, {0, 0}, {1, 0}), c.strict) << c.name;
  }
}

TEST(DerivedDataTest, PadsTouchingOrJumperedJoinWithoutCopper) {
  Board board = TwoLayerBoard();
  AddSinglePadFootprint(board, "A", {0, 0}, 1);
  AddSinglePadFootprint(board, "B", {900000, 900000}, 1);  // overlaps A in a 100000 square
  Footprint jumper;
  jumper.reference = "J";
  jumper.layer = "F.Cu";
  jumper.position = {0, 10000000};
  jumper.duplicate_pad_numbers_are_jumpers = true;
  for (int64_t x : {0, 5000000}) {
    Pad pad;
    pad.number = "1";
    pad.type = "smd";
    pad.shape = "rect";
    pad.size = {1000000, 1000000};
    pad.offset = {x, 0};
    pad.layers = {"F.Cu"};
    pad.net = 2;
    pad.net_name = "N2";
    jumper.pads.push_back(pad);
  }
  board.footprints.push_back(jumper);
  board.RebuildDerivedData();
  EXPECT_TRUE(StrictJoined(board, {0, 0}, {1, 0}));
  EXPECT_TRUE(StrictJoined(board, {2, 0}, {2, 1}));
  EXPECT_TRUE(board.airwires.empty());
}

TEST(DerivedDataTest, ItemsWithoutANetTakeNoPart) {
  Board board = TwoLayerBoard();
  AddSinglePadFootprint(board, "A", {0, 0}, 0);
  AddSinglePadFootprint(board, "B", {0, 0}, 1, "rect", {1000000, 1000000}, {"F.SilkS"});
  AddTrack(board, {0, 0}, {1000000, 0}, 200000, "F.Cu", 0);
  AddTrack(board, {0, 0}, {1000000, 0}, 200000, "F.SilkS", 1);
  AddVia(board, {0, 0}, 600000, -1);
  board.RebuildDerivedData();
  EXPECT_TRUE(board.joins.empty());
  EXPECT_TRUE(board.strict_joins.empty());
  EXPECT_EQ(board.track_components, (std::vector<uint64_t>{Board::kNoComponent, Board::kNoComponent}));
  EXPECT_EQ(board.via_components, (std::vector<uint64_t>{Board::kNoComponent}));
  EXPECT_EQ(board.pad_outlines.size(), 2u);  // every pad has an outline
}

TEST(DerivedDataTest, ExtentAndPadOutlines) {
  Board empty;
  empty.graphics.push_back(Graphic{.kind = GraphicKind::Line, .points = {{0, 0}, {5, 5}}, .layer = "F.SilkS"});
  empty.RebuildDerivedData();
  EXPECT_FALSE(empty.extent.valid);

  Board via_only;
  AddVia(via_only, {0, 0}, 600000, 1);
  via_only.RebuildDerivedData();
  EXPECT_EQ(via_only.extent, (Bounds{-300000, -300000, 300000, 300000, true}));

  Board board = TwoLayerBoard();
  board.graphics.push_back(
      Graphic{.kind = GraphicKind::Rect, .points = {{-50000000, -40000000}, {50000000, 40000000}}, .layer = "Edge.Cuts"});
  AddSinglePadFootprint(board, "A", {60000000, 0}, 1, "custom", {1000000, 3000000});
  board.footprints[0].rotation = 90000;
  board.footprints[0].pads[0].outline = {{0, 0}, {2000000, 0}, {0, 500000}};
  AddTrack(board, {0, 45000000}, {0, 0}, 400000, "F.Cu", 1);
  board.RebuildDerivedData();
  // The pad's copper centre with half its larger side, the track end with
  // half its width.
  EXPECT_EQ(board.extent, (Bounds{-50000000, -40000000, 61500000, 45200000, true}));
  ASSERT_EQ(board.pad_outlines.size(), 1u);
  const Board::PadOutline& outline = board.pad_outlines[0];
  EXPECT_EQ(outline.footprint_rotation, 90000);
  EXPECT_EQ(outline.corners[0], (Point{60000000 - 1500000, 500000}));
  EXPECT_EQ(outline.polygon, (std::vector<Point>{{60000000, 0}, {60000000, -2000000}, {60500000, 0}}));
  EXPECT_EQ(outline.bounds, (Bounds{58500000, -2000000, 61500000, 500000, true}));
}

TEST(DerivedDataTest, JunctionsJoinInNodeOrderThenSegmentOrder) {
  // Track 0 runs along the x axis; tracks 1 and 2 end on its interior.
  // Nodes are numbered in order of first use: 0, 1 for track 0, 2, 3 for
  // track 1 and 4, 5 for track 2. Taken in node order, (1000, 0) hangs
  // track 0 under track 1's root 2, then (2000, 0) hangs that under track
  // 2's root 4; any other order would leave another root.
  Board board = TwoLayerBoard();
  AddTrack(board, {0, 0}, {3000, 0}, 2, "F.Cu", 1);
  AddTrack(board, {1000, 5000}, {1000, 0}, 2, "F.Cu", 1);
  AddTrack(board, {2000, -5000}, {2000, 0}, 2, "F.Cu", 1);
  board.RebuildDerivedData();
  EXPECT_EQ(board.track_components, (std::vector<uint64_t>{4, 4, 4}));

  // Ends beside a track (not on its centre line) join in end order: the
  // ends sit 1 from the centre line of track 0 (half-width 2).
  Board beside = TwoLayerBoard();
  AddTrack(beside, {0, 0}, {3000, 0}, 4, "F.Cu", 1);
  AddTrack(beside, {1000, 5000}, {1000, 1}, 2, "F.Cu", 1);
  AddTrack(beside, {2000, -5000}, {2000, -1}, 2, "F.Cu", 1);
  beside.RebuildDerivedData();
  EXPECT_EQ(beside.track_components, (std::vector<uint64_t>{4, 4, 4}));
}

TEST(DerivedDataTest, ExtremeCoordinatesNeitherWrapNorJoinWrongly) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  Board board = TwoLayerBoard();
  AddSinglePadFootprint(board, "A", {kMin + 10, 0}, 1, "rect", {kMax, kMax});
  AddSinglePadFootprint(board, "B", {kMax - 10, 0}, 1, "circle", {kMax, kMax}, {"*.Cu"}, "thru_hole");
  AddSinglePadFootprint(board, "C", {0, kMax}, 2);
  AddSinglePadFootprint(board, "D", {0, kMin}, 2);
  AddTrack(board, {kMin + 10, 0}, {kMax - 10, 0}, kMax, "F.Cu", 1);
  AddTrack(board, {kMin, kMin}, {kMax, kMax}, 2, "B.Cu", 2);
  AddTrack(board, {0, kMax}, {5, kMax - 3}, 400, "F.Cu", 2);
  AddVia(board, {kMax, kMax}, kMax, 2);
  AddVia(board, {kMin, kMin}, kMax, 2);
  AddVia(board, {kMax, kMin}, 600000, 1);
  for (int i = 0; i < 40; ++i) {
    AddTrack(board, {kMin + i, kMin + 7 * i}, {kMax - 3 * i, kMax - i}, kMax / (i + 1), i % 2 ? "F.Cu" : "B.Cu", 3);
  }
  Zone zone;
  zone.net = 2;
  zone.net_name = "N2";
  zone.layers = {"F.Cu", "B.Cu"};
  zone.fills = {{{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}}, {{kMin, 0}, {kMax, 1}, {0, kMax}}};
  board.zones.push_back(zone);
  board.RebuildDerivedData();
  EXPECT_TRUE(StrictJoined(board, {0, 0}, {1, 0}));  // the track runs anchor to anchor
  EXPECT_TRUE(board.extent.valid);
  EXPECT_EQ(board.extent.max_x, kMax);
  EXPECT_EQ(board.extent.min_y, kMin);
}

TEST(DerivedDataTest, RebuildingTwiceGivesTheSameResult) {
  Board board = testing::RandomBoard({.seed = 7});
  board.RebuildDerivedData();
  Board again = board;
  again.RebuildDerivedData();
  EXPECT_EQ(again.joins, board.joins);
  EXPECT_EQ(again.strict_joins, board.strict_joins);
  EXPECT_EQ(again.track_components, board.track_components);
  EXPECT_EQ(again.airwires.size(), board.airwires.size());
}

// ---------------------------------------------------------------------------
// NetsThatLostAJoin

TEST(NetsThatLostAJoinTest, DeletingTheOnlyTrackLosesTheNetOnce) {
  Board before = TwoLayerBoard();
  AddSinglePadFootprint(before, "A", {0, 0}, 7);
  AddSinglePadFootprint(before, "B", {5000000, 0}, 7);
  AddSinglePadFootprint(before, "C", {0, 5000000}, 8);
  AddSinglePadFootprint(before, "D", {5000000, 5000000}, 8);
  AddTrack(before, {0, 0}, {5000000, 0}, 200000, "F.Cu", 7);
  AddTrack(before, {0, 5000000}, {5000000, 5000000}, 200000, "F.Cu", 8);
  before.RebuildDerivedData();
  EXPECT_TRUE(NetsThatLostAJoin(before, before).empty());

  Board after = before;
  after.tracks.erase(after.tracks.begin());
  after.RebuildDerivedData();
  EXPECT_EQ(NetsThatLostAJoin(before, after), (std::vector<int32_t>{7}));
  // Gaining a join is no loss.
  EXPECT_TRUE(NetsThatLostAJoin(after, before).empty());

  // Loose joins kept but a strict one lost still counts.
  // The wide track now ends 150000 beside a thin track that leads on to D:
  // within the summed half-widths, outside the thin track's own.
  Board loosened = before;
  loosened.tracks[1].end = {3000000, 5000000};
  loosened.tracks[1].width = 400000;
  AddTrack(loosened, {3150000, 6000000}, {3150000, 4000000}, 2, "F.Cu", 8);
  AddTrack(loosened, {3150000, 4000000}, {5000000, 5000000}, 2, "F.Cu", 8);
  loosened.RebuildDerivedData();
  EXPECT_TRUE(LooseJoined(loosened, {2, 0}, {3, 0}));
  EXPECT_FALSE(StrictJoined(loosened, {2, 0}, {3, 0}));
  EXPECT_EQ(NetsThatLostAJoin(before, loosened), (std::vector<int32_t>{8}));
}

TEST(NetsThatLostAJoinTest, PadsThatDoNotMatchCountAsLost) {
  Board before = TwoLayerBoard();
  AddSinglePadFootprint(before, "A", {0, 0}, 7);
  AddSinglePadFootprint(before, "B", {5000000, 0}, 7);
  AddSinglePadFootprint(before, "C", {0, 5000000}, 8);
  AddSinglePadFootprint(before, "D", {5000000, 5000000}, 8);
  AddTrack(before, {0, 0}, {5000000, 0}, 200000, "F.Cu", 7);
  AddTrack(before, {0, 5000000}, {5000000, 5000000}, 200000, "F.Cu", 8);
  before.RebuildDerivedData();

  struct Case {
    const char* name;
    void (*edit)(Board&);
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      // Swapping two footprints of one net keeps every join but moves the keys.
      {"footprints reordered", [](Board& b) { std::swap(b.footprints[0], b.footprints[1]); }, {7}},
      {"last footprint removed", [](Board& b) { b.footprints.pop_back(); }, {8}},
      {"pad renumbered", [](Board& b) { b.footprints[2].pads[0].number = "9"; }, {8}},
      {"pad moved to another net", [](Board& b) { b.footprints[0].pads[0].net = 8; }, {7}},
      {"footprints moved only", [](Board& b) {
         for (Footprint& f : b.footprints) f.position.x += 1;
       }, {}},
  };
  for (const Case& c : cases) {
    Board after = before;
    c.edit(after);
    after.RebuildDerivedData();
    EXPECT_EQ(NetsThatLostAJoin(before, after), c.expected) << c.name;
  }
  // Stale keys of the earlier board are skipped.
  Board stale = before;
  stale.footprints.pop_back();
  EXPECT_TRUE(NetsThatLostAJoin(stale, stale).empty());
}

// ---------------------------------------------------------------------------
// The pruned rebuild against a direct reading of the join rules, which tests
// every pair. Both must produce the same identifiers: pruning may only skip
// pairs that do not join, never reorder the joins.

struct ReferenceSet {
  std::vector<uint64_t> parent;
  uint64_t Find(uint64_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void Join(uint64_t a, uint64_t b) {
    a = Find(a);
    b = Find(b);
    if (a != b) parent[b] = a;
  }
};

struct ReferenceNet {
  struct Terminal {
    Point position;
    uint64_t node;
    std::vector<std::string> layers;
    size_t footprint, pad, outline;
  };
  struct End {
    std::string layer;
    Point point;
    uint64_t node;
    int64_t width;
    bool arc = false;
  };
  struct Segment {
    int64_t width;
    Point end, start;
    std::string layer;
  };
  std::map<std::tuple<std::string, int64_t, int64_t>, uint64_t> nodes;
  ReferenceSet loose, strict;
  std::vector<Terminal> terminals;
  std::vector<End> ends;
  std::vector<Segment> segments;
  std::vector<std::pair<size_t, uint64_t>> vias;
  std::string name;

  uint64_t Node(const std::string& layer, Point p) {
    const auto [it, inserted] = nodes.try_emplace({layer, p.x, p.y}, nodes.size());
    if (inserted) {
      loose.parent.push_back(loose.parent.size());
      strict.parent.push_back(strict.parent.size());
    }
    return it->second;
  }
  void Both(uint64_t a, uint64_t b) {
    loose.Join(a, b);
    strict.Join(a, b);
  }
};

struct ReferenceResult {
  Board::JoinMap joins, strict_joins;
  std::vector<uint64_t> tracks, arcs, vias;
  std::vector<std::tuple<Point, Point, int32_t, std::string>> airwires;
};

ReferenceResult ReferenceRebuild(const Board& board) {
  using Int128 = __int128;
  std::vector<std::string> copper;
  for (const Layer& layer : board.layers) {
    if (layer.copper) copper.push_back(layer.name);
  }
  if (copper.empty()) copper = {"F.Cu", "B.Cu"};
  const auto in_copper = [&](const std::string& l) { return std::find(copper.begin(), copper.end(), l) != copper.end(); };
  std::vector<Bounds> outline_bounds;
  for (const Footprint& f : board.footprints) {
    for (const Pad& p : f.pads) {
      Bounds box;
      for (const Point& c : board.PadBoardCorners(f, p)) box.Include(c);
      if (!p.outline.empty()) {
        for (const Point& c : board.PadBoardPolygon(f, p)) box.Include(c);
      }
      outline_bounds.push_back(box);
    }
  }
  std::map<int32_t, ReferenceNet> nets;
  ReferenceResult result;
  result.tracks.assign(board.tracks.size(), Board::kNoComponent);
  result.arcs.assign(board.arcs.size(), Board::kNoComponent);
  result.vias.assign(board.vias.size(), Board::kNoComponent);

  size_t outline = 0;
  for (size_t fi = 0; fi < board.footprints.size(); ++fi) {
    const Footprint& f = board.footprints[fi];
    for (size_t pi = 0; pi < f.pads.size(); ++pi, ++outline) {
      const Pad& p = f.pads[pi];
      if (p.net <= 0) continue;
      ReferenceNet& net = nets[p.net];
      net.name = p.net_name;
      std::vector<std::string> layers;
      for (const std::string& l : copper) {
        bool on = p.layers.empty() ? l == f.layer : false;
        for (const std::string& n : p.layers) on = on || n == l || n == "*.Cu";
        if (on) layers.push_back(l);
      }
      if (layers.empty()) continue;
      if (p.type == "smd" || p.type == "connect" || p.type == "np_thru_hole") layers.resize(1);
      const Point anchor = board.FootprintBoardPosition(f, p.offset);
      std::vector<uint64_t> nodes;
      for (const std::string& l : layers) nodes.push_back(net.Node(l, anchor));
      if (p.type != "np_thru_hole") {
        for (size_t k = 1; k < nodes.size(); ++k) net.Both(nodes[0], nodes[k]);
      }
      net.terminals.push_back({anchor, nodes[0], layers, fi, pi, outline});
    }
  }
  const auto overlap = [](const Bounds& a, const Bounds& b) {
    return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
  };
  for (auto& [code, net] : nets) {
    for (size_t i = 0; i < net.terminals.size(); ++i) {
      for (size_t j = i + 1; j < net.terminals.size(); ++j) {
        const auto& a = net.terminals[i];
        const auto& b = net.terminals[j];
        const Footprint& fa = board.footprints[a.footprint];
        const Footprint& fb = board.footprints[b.footprint];
        if (overlap(outline_bounds[a.outline], outline_bounds[b.outline]) &&
            board.PadsShareCopper(fa, fa.pads[a.pad], fb, fb.pads[b.pad])) {
          net.Both(a.node, b.node);
        } else if (a.footprint == b.footprint && Board::PadsJumpered(fa, fa.pads[a.pad], fa.pads[b.pad])) {
          net.Both(a.node, b.node);
        }
      }
    }
  }
  std::vector<std::pair<size_t, uint64_t>> track_starts, arc_starts, via_nodes;
  for (size_t i = 0; i < board.tracks.size(); ++i) {
    const Track& t = board.tracks[i];
    if (t.net <= 0 || !in_copper(t.layer)) continue;
    ReferenceNet& net = nets[t.net];
    const uint64_t s = net.Node(t.layer, t.start);
    const uint64_t e = net.Node(t.layer, t.end);
    net.Both(s, e);
    net.segments.push_back({t.width, t.end, t.start, t.layer});
    net.ends.push_back({t.layer, t.start, s, t.width});
    net.ends.push_back({t.layer, t.end, e, t.width});
    track_starts.push_back({i, s});
  }
  for (size_t i = 0; i < board.arcs.size(); ++i) {
    const TrackArc& t = board.arcs[i];
    if (t.net <= 0 || !in_copper(t.layer)) continue;
    ReferenceNet& net = nets[t.net];
    const uint64_t s = net.Node(t.layer, t.start);
    const uint64_t e = net.Node(t.layer, t.end);
    net.Both(s, e);
    net.ends.push_back({t.layer, t.start, s, t.width, true});
    net.ends.push_back({t.layer, t.end, e, t.width, true});
    arc_starts.push_back({i, s});
  }
  for (size_t i = 0; i < board.vias.size(); ++i) {
    const Via& via = board.vias[i];
    if (via.net <= 0) continue;
    ReferenceNet& net = nets[via.net];
    const uint64_t v = net.Node(copper[0], via.at);
    for (size_t k = 1; k < copper.size(); ++k) net.Both(v, net.Node(copper[k], via.at));
    for (const auto& c : net.ends) {
      if (c.width <= 0 || via.diameter <= 0) continue;
      const Int128 reach = (c.width >> 1) + (via.diameter >> 1);
      if (reach > 4294967295) continue;
      const Int128 dx = c.point.x > via.at.x ? Int128{c.point.x} - via.at.x : Int128{via.at.x} - c.point.x;
      const Int128 dy = c.point.y > via.at.y ? Int128{c.point.y} - via.at.y : Int128{via.at.y} - c.point.y;
      if (dx <= reach && dy <= reach && dx * dx + dy * dy < reach * reach) {
        net.loose.Join(v, c.node);
        if (4 * (dx * dx + dy * dy) < Int128{via.diameter} * via.diameter) net.strict.Join(v, c.node);
      }
    }
    net.vias.push_back({i, v});
    via_nodes.push_back({i, v});
  }
  for (auto& [code, net] : nets) {
    for (size_t i = 0; i < net.vias.size(); ++i) {
      for (size_t j = i + 1; j < net.vias.size(); ++j) {
        const Via& a = board.vias[net.vias[i].first];
        const Via& b = board.vias[net.vias[j].first];
        if (a.diameter <= 0 || b.diameter <= 0) continue;
        const Int128 dx = Int128{a.at.x} - b.at.x;
        const Int128 dy = Int128{a.at.y} - b.at.y;
        const Int128 d2 = 4 * (dx * dx + dy * dy);
        bool share = false;
        for (const auto& l : a.layers) share = share || std::find(b.layers.begin(), b.layers.end(), l) != b.layers.end();
        const Int128 sum = Int128{a.diameter} + b.diameter;
        if (d2 < sum * sum && share) {
          net.loose.Join(net.vias[i].second, net.vias[j].second);
          if (d2 < Int128{b.diameter} * b.diameter || d2 < Int128{a.diameter} * a.diameter) {
            net.strict.Join(net.vias[i].second, net.vias[j].second);
          }
        }
      }
    }
  }
  for (auto& [code, net] : nets) {
    if (net.terminals.empty() || net.ends.empty()) continue;
    std::sort(net.ends.begin(), net.ends.end(),
              [](const auto& a, const auto& b) { return a.node != b.node ? a.node < b.node : a.width > b.width; });
    std::vector<ReferenceNet::End> kept;
    for (const auto& c : net.ends) {
      if (kept.empty() || kept.back().node != c.node) kept.push_back(c);
    }
    net.ends = kept;
    std::vector<size_t> order(net.terminals.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return outline_bounds[net.terminals[a].outline].min_x < outline_bounds[net.terminals[b].outline].min_x;
    });
    int64_t w = 0;
    for (const auto& t : net.terminals) w = std::max(w, outline_bounds[t.outline].max_x - outline_bounds[t.outline].min_x);
    for (const auto& c : net.ends) {
      for (size_t k : order) {
        const auto& t = net.terminals[k];
        const Bounds& box = outline_bounds[t.outline];
        if (box.min_x < c.point.x - w || box.min_x > c.point.x) continue;
        if (box.max_x < c.point.x || box.min_y > c.point.y || box.max_y < c.point.y) continue;
        if (c.point == t.position) continue;
        if (std::find(t.layers.begin(), t.layers.end(), c.layer) == t.layers.end()) continue;
        const Footprint& f = board.footprints[t.footprint];
        if (!board.PadCopperJoins(f, f.pads[t.pad], c.point)) continue;
        net.Both(c.node, net.Node(c.layer, t.position));
      }
    }
  }
  for (auto& [code, net] : nets) {
    const auto meets = [&](const ReferenceNet::Terminal& t, const CopperPiece& copper) {
      const Footprint& f = board.footprints[t.footprint];
      for (const CopperPiece& piece : PadCopperPieces(board, f, f.pads[t.pad])) {
        if (CopperPiecesMeet(piece, copper)) return true;
      }
      return false;
    };
    const auto on = [](const ReferenceNet::Terminal& t, const std::string& l) {
      return std::find(t.layers.begin(), t.layers.end(), l) != t.layers.end();
    };
    for (const auto& r : net.segments) {
      if (r.width <= 0) continue;
      const CopperPiece copper{{r.start, r.end}, r.width / 2};
      for (const auto& t : net.terminals) {
        if (on(t, r.layer) && meets(t, copper)) net.loose.Join(net.Node(r.layer, r.start), net.Node(r.layer, t.position));
      }
    }
    for (const auto& c : net.ends) {
      if (!c.arc || c.width <= 0) continue;
      const CopperPiece copper{{c.point}, c.width / 2};
      for (const auto& t : net.terminals) {
        if (on(t, c.layer) && meets(t, copper)) net.loose.Join(c.node, net.Node(c.layer, t.position));
      }
    }
    for (const auto& [index, node] : net.vias) {
      const Via& via = board.vias[index];
      if (via.diameter <= 0) continue;
      const CopperPiece copper{{via.at}, via.diameter / 2};
      for (const auto& t : net.terminals) {
        if (meets(t, copper)) net.loose.Join(node, t.node);
      }
    }
  }
  for (const Zone& zone : board.zones) {
    if (zone.fills.empty() || zone.net_name.empty()) continue;
    for (auto& [code, net] : nets) {
      if (net.name != zone.net_name) continue;
      for (size_t k = 0; k < zone.fills.size(); ++k) {
        const auto& fill = zone.fills[k];
        const auto sorted = SortedByX(fill);
        std::vector<std::string> layers = zone.layers;
        if (k < zone.fill_layers.size() && !zone.fill_layers[k].empty()) layers = {zone.fill_layers[k]};
        for (const std::string& l : layers) {
          if (!in_copper(l)) continue;
          bool anchored = false;
          uint64_t anchor = 0;
          const auto attach = [&](uint64_t node) {
            if (anchored) {
              net.loose.Join(anchor, node);
            } else {
              anchor = node;
              anchored = true;
            }
          };
          for (const auto& t : net.terminals) {
            if (std::find(t.layers.begin(), t.layers.end(), l) == t.layers.end()) continue;
            const Footprint& f = board.footprints[t.footprint];
            if (!board.FillReachesPad(fill, sorted, f, f.pads[t.pad])) continue;
            const uint64_t p = net.Node(l, t.position);
            net.loose.Join(t.node, p);
            attach(p);
          }
          for (const Via& via : board.vias) {
            if (via.net == code && PointInFill(via.at, fill)) attach(net.Node(l, via.at));
          }
          for (const auto& c : net.ends) {
            if (c.layer == l && PointInFill(c.point, fill)) attach(c.node);
          }
        }
      }
    }
  }
  for (auto& [code, net] : nets) {
    for (const auto& [key, node] : net.nodes) {
      const Point p{std::get<1>(key), std::get<2>(key)};
      for (const auto& r : net.segments) {
        if (r.layer != std::get<0>(key) || !PointOnSegment(p, r.start, r.end)) continue;
        const uint64_t s = net.Node(r.layer, r.start);
        net.Both(node, s);
      }
    }
    for (const auto& c : net.ends) {
      for (const auto& r : net.segments) {
        if (r.layer != c.layer || c.width <= 0 || r.width <= 0) continue;
        if (!detail::PointWithinTrack(c.point, (r.width >> 1) + (c.width >> 1), r.start, r.end)) continue;
        const uint64_t s = net.Node(r.layer, r.start);
        net.loose.Join(c.node, s);
        if (detail::PointWithinTrack(c.point, r.width >> 1, r.start, r.end)) net.strict.Join(c.node, s);
      }
    }
  }
  for (const auto& [i, s] : track_starts) result.tracks[i] = nets[board.tracks[i].net].loose.Find(s);
  for (const auto& [i, s] : arc_starts) result.arcs[i] = nets[board.arcs[i].net].loose.Find(s);
  for (const auto& [i, s] : via_nodes) result.vias[i] = nets[board.vias[i].net].loose.Find(s);
  for (auto& [code, net] : nets) {
    for (const auto& t : net.terminals) {
      result.joins[{t.footprint, t.pad}] = net.loose.Find(t.node);
      result.strict_joins[{t.footprint, t.pad}] = net.strict.Find(t.node);
    }
    if (std::find(board.poured_nets.begin(), board.poured_nets.end(), net.name) != board.poured_nets.end()) continue;
    if (net.terminals.size() < 2) continue;
    std::map<uint64_t, Point> reps;
    for (const auto& t : net.terminals) reps.try_emplace(net.loose.Find(t.node), t.position);
    for (auto it = std::next(reps.begin()); reps.size() > 1 && it != reps.end(); ++it) {
      result.airwires.emplace_back(reps.begin()->second, it->second, code, net.name);
    }
  }
  return result;
}

TEST(DerivedDataTest, PrunedRebuildMatchesEveryPairTested) {
  const testing::RandomBoardOptions variants[] = {
      {.seed = 1},
      {.seed = 2, .footprints = 10, .pads_per_footprint = 8, .nets = 2, .tracks = 150, .vias = 70},
      {.seed = 3, .footprints = 3, .pads_per_footprint = 20, .nets = 1, .tracks = 200, .arcs = 20, .vias = 60},
      {.seed = 4, .footprints = 12, .pads_per_footprint = 4, .nets = 6, .tracks = 60, .vias = 40, .zones = 4},
      {.seed = 5, .footprints = 8, .pads_per_footprint = 6, .nets = 1, .tracks = 120, .vias = 50, .zones = 3},
      // Without pours most junctions merge separate pieces, so the order of
      // the junction joins shows in the identifiers.
      {.seed = 6, .footprints = 4, .nets = 2, .tracks = 200, .arcs = 0, .vias = 0, .zones = 0},
      {.seed = 7, .footprints = 4, .nets = 1, .tracks = 300, .arcs = 0, .vias = 10, .zones = 0},
  };
  for (const auto& options : variants) {
    Board board = testing::RandomBoard(options);
    board.poured_nets = {"N2"};
    board.RebuildDerivedData();
    const ReferenceResult expected = ReferenceRebuild(board);
    EXPECT_EQ(board.joins, expected.joins) << "seed " << options.seed;
    EXPECT_EQ(board.strict_joins, expected.strict_joins) << "seed " << options.seed;
    EXPECT_EQ(board.track_components, expected.tracks) << "seed " << options.seed;
    EXPECT_EQ(board.arc_components, expected.arcs) << "seed " << options.seed;
    EXPECT_EQ(board.via_components, expected.vias) << "seed " << options.seed;
    ASSERT_EQ(board.airwires.size(), expected.airwires.size()) << "seed " << options.seed;
    for (size_t i = 0; i < board.airwires.size(); ++i) {
      const Airwire& a = board.airwires[i];
      EXPECT_EQ(std::make_tuple(a.from, a.to, a.net, a.net_name), expected.airwires[i]) << "seed " << options.seed;
    }
  }
}

// ---------------------------------------------------------------------------
// The partition of pads into joined groups does not depend on list order.

// Pads named by footprint reference and pad index within the footprint
// (footprints keep their pad order when shuffled).
using PadName = std::pair<std::string, size_t>;

std::set<std::set<PadName>> Partition(const Board& board, const Board::JoinMap& joins) {
  std::map<std::pair<int32_t, uint64_t>, std::set<PadName>> groups;
  for (const auto& [key, component] : joins) {
    const Footprint& f = board.footprints[key.first];
    groups[{f.pads[key.second].net, component}].insert({f.reference, key.second});
  }
  std::set<std::set<PadName>> partition;
  for (auto& [id, members] : groups) partition.insert(members);
  return partition;
}

std::map<int32_t, size_t> AirwiresPerNet(const Board& board) {
  std::map<int32_t, size_t> count;
  for (const Airwire& a : board.airwires) ++count[a.net];
  return count;
}

TEST(DerivedDataTest, ShufflingTheListsKeepsThePartition) {
  for (uint32_t seed : {11u, 12u, 13u, 14u}) {
    Board board = testing::RandomBoard({.seed = seed, .footprints = 8, .nets = 3, .tracks = 120, .vias = 40});
    board.RebuildDerivedData();
    const auto loose = Partition(board, board.joins);
    const auto strict = Partition(board, board.strict_joins);
    const auto airwires = AirwiresPerNet(board);
    std::mt19937 random(seed);
    for (int round = 0; round < 3; ++round) {
      Board shuffled = board;
      std::shuffle(shuffled.footprints.begin(), shuffled.footprints.end(), random);
      std::shuffle(shuffled.tracks.begin(), shuffled.tracks.end(), random);
      std::shuffle(shuffled.arcs.begin(), shuffled.arcs.end(), random);
      std::shuffle(shuffled.vias.begin(), shuffled.vias.end(), random);
      std::shuffle(shuffled.zones.begin(), shuffled.zones.end(), random);
      for (Track& t : shuffled.tracks) {
        if (random() % 2) std::swap(t.start, t.end);
      }
      shuffled.RebuildDerivedData();
      EXPECT_EQ(Partition(shuffled, shuffled.joins), loose) << "seed " << seed;
      EXPECT_EQ(Partition(shuffled, shuffled.strict_joins), strict) << "seed " << seed;
      EXPECT_EQ(AirwiresPerNet(shuffled), airwires) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace router
