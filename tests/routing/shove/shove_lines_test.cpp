#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pad_geometry.h"
#include "routing/model/routing_geometry_support.h"
#include "routing/shove/shove_board_support.h"
#include "routing/shove/shove_internal.h"

namespace router::routing::shove {
namespace {

using shove_testing::ChainTrack;
using shove_testing::kMm;
using ::router::routing::testing::AddFootprint;
using ::router::routing::testing::MakePad;
using ::router::routing::testing::MakeVia;

struct LineShape {
  int32_t net;
  std::vector<uint64_t> tracks;
  Point start;
  Point end;
};

struct LinesCase {
  std::string name;
  std::vector<Track> tracks;
  std::vector<Via> vias;
  std::vector<Point> pads;  // through-hole pads of net 9 at these board points
  std::vector<LineShape> lines;
};

Board BoardOf(const LinesCase& c) {
  Board board = shove_testing::OutlinedBoard(50 * kMm, 50 * kMm);
  board.tracks = c.tracks;
  board.vias = c.vias;
  for (const Point at : c.pads) {
    AddFootprint(board, "J" + std::to_string(board.footprints.size()), at,
                 {MakePad("1", "thru_hole", "circle", {0, 0}, {kMm, kMm}, 9, {"*.Cu"})});
  }
  board.RebuildDerivedData();
  return board;
}

TEST(ShoveLinesTest, LinesEndAtStopsAndNeverSpanTwoWidths) {
  const Point a{5 * kMm, 5 * kMm};
  const Point b{10 * kMm, 5 * kMm};
  const Point c{15 * kMm, 5 * kMm};
  const Point d{15 * kMm, 10 * kMm};
  const Point e{10 * kMm, 10 * kMm};
  const std::vector<LinesCase> cases = {
      {"a run of three tracks is one line", {ChainTrack(a, b, 2), ChainTrack(c, b, 2), ChainTrack(c, d, 2)},
       {}, {}, {{2, {0, 1, 2}, a, d}}},
      {"seeded in the middle, the walk goes forward then back",
       {ChainTrack(b, c, 2), ChainTrack(a, b, 2), ChainTrack(c, d, 2)}, {}, {}, {{2, {1, 0, 2}, a, d}}},
      {"a via splits the run", {ChainTrack(a, b, 2), ChainTrack(b, c, 2)}, {MakeVia(b, 600000, 300000, 2)}, {},
       {{2, {0}, a, b}, {2, {1}, b, c}}},
      {"a pad's position splits the run", {ChainTrack(a, b, 2), ChainTrack(b, c, 2)}, {}, {b},
       {{2, {0}, a, b}, {2, {1}, b, c}}},
      {"three tracks at one point split into three lines",
       {ChainTrack(a, b, 2), ChainTrack(b, c, 2), ChainTrack(b, e, 2)}, {}, {},
       {{2, {0}, a, b}, {2, {1}, b, c}, {2, {2}, b, e}}},
      {"a junction of any nets and layers is a stop",
       {ChainTrack(a, b, 2), ChainTrack(b, c, 2), ChainTrack(b, e, 3, "B.Cu")}, {}, {},
       {{2, {0}, a, b}, {2, {1}, b, c}, {3, {2}, b, e}}},
      {"another net's end ends the line", {ChainTrack(a, b, 2), ChainTrack(b, c, 3)}, {}, {},
       {{2, {0}, a, b}, {3, {1}, b, c}}},
      {"another layer's end ends the line", {ChainTrack(a, b, 2), ChainTrack(b, c, 2, "B.Cu")}, {}, {},
       {{2, {0}, a, b}, {2, {1}, b, c}}},
      {"a track with an end in its middle is held; the one ending there is not",
       {ChainTrack(a, c, 2), ChainTrack(b, e, 2)}, {}, {}, {{2, {1}, b, e}}},
      {"another net's end in the middle holds nothing", {ChainTrack(a, c, 2), ChainTrack(b, e, 3)}, {}, {},
       {{2, {0}, a, c}, {3, {1}, b, e}}},
      {"a run of two widths is no line",
       {ChainTrack(a, b, 2), ChainTrack(b, c, 2, "F.Cu", 300000), ChainTrack(d, e, 4)}, {}, {},
       {{4, {2}, d, e}}},
      {"a loop is one line from its lowest-index track's start",
       {ChainTrack(c, d, 2), ChainTrack(b, c, 2), ChainTrack(d, e, 2), ChainTrack(e, b, 2)}, {}, {},
       {{2, {0, 2, 3, 1}, c, c}}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Board board = BoardOf(c);
    const std::vector<Line> lines = LinesOf(board, shove_testing::AnyAngleConfig(board));
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(lines[i].net, c.lines[i].net);
      EXPECT_EQ(lines[i].tracks, c.lines[i].tracks);
      EXPECT_EQ(lines[i].start, c.lines[i].start);
      EXPECT_EQ(lines[i].end, c.lines[i].end);
      EXPECT_EQ(lines[i].pushes, 0u);
      EXPECT_EQ(lines[i].width, board.tracks[lines[i].tracks[0]].width);
      EXPECT_EQ(lines[i].layer, board.tracks[lines[i].tracks[0]].layer);
    }
  }
}

// A track that leaves a surface pad along its escape direction is the pad's
// neck and never moves; a track merely ending at a through-hole pad does.
TEST(ShoveLinesTest, PadNecksAreHeld) {
  Board board = shove_testing::OutlinedBoard(50 * kMm, 50 * kMm);
  // Surface pads escape away from their footprint's centre, so the pad
  // sits off it.
  AddFootprint(board, "U1", {9 * kMm, 10 * kMm},
               {MakePad("1", "smd", "rect", {kMm, 0}, {2 * kMm, kMm}, 2),
                MakePad("2", "thru_hole", "circle", {11 * kMm, 0}, {kMm, kMm}, 3, {"*.Cu"})});
  board.tracks = {ChainTrack({10 * kMm, 10 * kMm}, {10 * kMm, 15 * kMm}, 2),
                  ChainTrack({20 * kMm, 10 * kMm}, {20 * kMm, 15 * kMm}, 3)};
  board.RebuildDerivedData();
  const RoutingConfig config = shove_testing::AnyAngleConfig(board);
  ASSERT_TRUE(SmdEscapeAt(board, config, {10 * kMm, 10 * kMm}, 0, 2, kMm / 10));
  EXPECT_FALSE(SmdEscapeAt(board, config, {10 * kMm, 10 * kMm}, 0, 3, kMm / 10)) << "another net";
  EXPECT_FALSE(SmdEscapeAt(board, config, {10 * kMm, 10 * kMm}, 1, 2, kMm / 10)) << "another layer";
  EXPECT_FALSE(SmdEscapeAt(board, config, {10 * kMm, 10 * kMm + 1}, 0, 2, kMm / 10)) << "off the anchor";
  const std::vector<Line> lines = LinesOf(board, config);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tracks, std::vector<uint64_t>{1});
}

TEST(ShoveLinesTest, RemoveLinesAndEmit) {
  Board board = shove_testing::OutlinedBoard(50 * kMm, 50 * kMm);
  for (int i = 0; i < 5; ++i) board.tracks.push_back(ChainTrack({i * kMm, 0}, {i * kMm, kMm}, i + 1));
  Line a;
  a.tracks = {3, 0};
  Line b;
  b.tracks = {3};
  RemoveLines(board, {a, b});
  ASSERT_EQ(board.tracks.size(), 3u);
  EXPECT_EQ(board.tracks[0].net, 2);
  EXPECT_EQ(board.tracks[1].net, 3);
  EXPECT_EQ(board.tracks[2].net, 5);

  Emit(board, {{0, 0}, {kMm, 0}, {kMm, kMm}}, 7, "B.Cu", 123);
  ASSERT_EQ(board.tracks.size(), 5u);
  EXPECT_EQ(board.tracks[3].start, (Point{0, 0}));
  EXPECT_EQ(board.tracks[3].end, (Point{kMm, 0}));
  EXPECT_EQ(board.tracks[4].start, (Point{kMm, 0}));
  EXPECT_EQ(board.tracks[4].end, (Point{kMm, kMm}));
  for (size_t i = 3; i < 5; ++i) {
    EXPECT_EQ(board.tracks[i].net, 7);
    EXPECT_EQ(board.tracks[i].layer, "B.Cu");
    EXPECT_EQ(board.tracks[i].width, 123);
    EXPECT_EQ(board.tracks[i].net_name, "");
  }
  Emit(board, {{0, 0}}, 7, "B.Cu", 123);
  EXPECT_EQ(board.tracks.size(), 5u);
}

TEST(ShoveLinesTest, Distances) {
  EXPECT_EQ(DistanceToPath({1, 1}, {}), 1e300);
  EXPECT_DOUBLE_EQ(DistanceToPath({3, 4}, {{0, 0}}), 5);
  EXPECT_DOUBLE_EQ(DistanceToPath({5, 7}, {{0, 0}, {10, 0}, {10, 10}}), 5);
  EXPECT_DOUBLE_EQ(DistanceToPath({-3, 4}, {{0, 0}, {10, 0}}), 5) << "t clamps to the segment";
  EXPECT_DOUBLE_EQ(DistanceToPath({3, 4}, {{0, 0}, {0, 0}}), 5) << "a segment without length measures to its start";

  Board board;
  board.tracks = {ChainTrack({0, 10}, {10, 10}, 2), ChainTrack({10, 10}, {10, 30}, 2)};
  Line line;
  EXPECT_EQ(LineGapToPath(board, line, {{0, 0}, {1, 1}}), 1e30);
  line.tracks = {0, 1};
  EXPECT_EQ(LineGapToPath(board, line, {{0, 0}}), 1e30);
  EXPECT_DOUBLE_EQ(LineGapToPath(board, line, {{20, 0}, {20, 40}}), 10);
  EXPECT_DOUBLE_EQ(LineGapToPath(board, line, {{-5, 0}, {30, 0}}), 10);
  // Crossing is not detected: the ends measure.
  EXPECT_DOUBLE_EQ(LineGapToPath(board, line, {{5, 0}, {5, 40}}), 5);
}

TEST(ShoveLinesTest, MayPushVia) {
  Board board = shove_testing::OutlinedBoard(50 * kMm, 50 * kMm);
  AddFootprint(board, "U1", {10 * kMm, 10 * kMm}, {MakePad("1", "smd", "rect", {0, 0}, {kMm, kMm}, 4)});
  board.RebuildDerivedData();
  const Via free = MakeVia({20 * kMm, 20 * kMm}, 600000, 300000, 3);
  EXPECT_TRUE(MayPushVia(board, free, 1));
  EXPECT_FALSE(MayPushVia(board, free, 3)) << "own net";
  EXPECT_FALSE(MayPushVia(board, MakeVia({20 * kMm, 20 * kMm}, 600000, 300000, 0), 1)) << "no net";
  EXPECT_FALSE(MayPushVia(board, MakeVia({10 * kMm + 700000, 10 * kMm}, 600000, 300000, 3), 1)) << "on a pad";
  EXPECT_TRUE(MayPushVia(board, MakeVia({10 * kMm + 900000, 10 * kMm}, 600000, 300000, 3), 1)) << "beside it";
}

// A via of net 3 at `at` on a 50 mm board, the path running along y = 10 mm.
struct ViaFixture {
  Board board;
  RoutingConfig config;
  std::vector<Point> path{{5 * kMm, 10 * kMm}, {30 * kMm, 10 * kMm}};
  int64_t reach = shove_testing::kWidth / 2 + shove_testing::kClearance;
  std::vector<Track> laid;

  explicit ViaFixture(Point at) {
    board = shove_testing::OutlinedBoard(50 * kMm, 50 * kMm);
    board.vias = {MakeVia({40 * kMm, 40 * kMm}, 600000, 300000, 5), MakeVia(at, 600000, 300000, 3)};
    board.RebuildDerivedData();
    config = shove_testing::AnyAngleConfig(board);
    Board emitted;
    Emit(emitted, path, 1, "F.Cu", shove_testing::kWidth);
    laid = emitted.tracks;
  }
};

TEST(ShoveLinesTest, ViaMovesOffThePathWithItsLines) {
  struct Case {
    std::string name;
    Point at;
    Point expected;
  };
  // Ring 0: half the diameter, the reach and 2 nm from the foot.
  const int64_t ring0 = 300000 + 300000 + 2;
  const std::vector<Case> cases = {
      {"on the path: the (-dy, dx) side first", {12 * kMm, 10 * kMm}, {12 * kMm, 10 * kMm + ring0}},
      {"above the path: its own side", {12 * kMm, 10 * kMm - 100000}, {12 * kMm, 10 * kMm - ring0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViaFixture f(c.at);
    f.board.tracks = {ChainTrack({12 * kMm, 20 * kMm}, c.at, 3), ChainTrack(c.at, {20 * kMm, 0}, 3)};
    std::vector<Line> lines = LinesOf(f.board, f.config);
    ASSERT_EQ(lines.size(), 2u);
    const ViaMove move = MoveViaOffPath(f.board, f.config, 1, f.path, f.reach, f.laid, f.laid, lines);
    EXPECT_EQ(move.message, "");
    EXPECT_EQ(move.lines, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(f.board.vias[1].at, c.expected);
    EXPECT_EQ(lines[0].end, c.expected);
    EXPECT_EQ(lines[1].start, c.expected);
    EXPECT_EQ(f.board.vias[0].at, (Point{40 * kMm, 40 * kMm}));
  }
}

TEST(ShoveLinesTest, EachViaMoveFailureLeavesTheBoardUnchanged) {
  const Point at{12 * kMm, 10 * kMm};
  struct Case {
    std::string name;
    std::vector<Track> tracks;
    bool boxed;  // keep-out copper of net 6 all around the via
    bool laid_at_via;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"boxed in", {}, true, false, "a via in the way had nowhere legal to go"},
      {"it ends laid copper", {ChainTrack(at, {12 * kMm, 20 * kMm}, 3)}, false, true,
       "a via in the way ends copper this shove has already laid"},
      {"a junction holds it",
       {ChainTrack(at, {12 * kMm, 20 * kMm}, 3), ChainTrack({12 * kMm, 15 * kMm}, {15 * kMm, 15 * kMm}, 3)}, false,
       false,
       "a via in the way is held by copper the shove may not re-lay (a pad's neck, a junction, a line of two "
       "widths)"},
      {"a run of two widths holds it",
       {ChainTrack(at, {12 * kMm, 20 * kMm}, 3), ChainTrack({12 * kMm, 20 * kMm}, {14 * kMm, 20 * kMm}, 3, "F.Cu",
                                                              300000)},
       false, false,
       "a via in the way is held by copper the shove may not re-lay (a pad's neck, a junction, a line of two "
       "widths)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViaFixture f(at);
    f.board.tracks = c.tracks;
    if (c.laid_at_via) f.laid.push_back(c.tracks[0]);
    if (c.boxed) {
      // A ring of other nets' copper around the via that no candidate clears.
      std::vector<Track> ring = {ChainTrack({10 * kMm, 8 * kMm}, {14 * kMm, 8 * kMm}, 6, "F.Cu", 2 * kMm),
                                 ChainTrack({10 * kMm, 12 * kMm}, {14 * kMm, 12 * kMm}, 6, "F.Cu", 2 * kMm)};
      f.laid.insert(f.laid.end(), ring.begin(), ring.end());
    }
    std::vector<Line> lines = LinesOf(f.board, f.config);
    const std::vector<Line> lines_before = lines;
    const Board before = f.board;
    const ViaMove move = MoveViaOffPath(f.board, f.config, 1, f.path, f.reach, f.laid, f.laid, lines);
    EXPECT_EQ(move.message, c.message);
    EXPECT_TRUE(move.lines.empty());
    ASSERT_EQ(f.board.vias.size(), before.vias.size());
    for (size_t i = 0; i < before.vias.size(); ++i) EXPECT_EQ(f.board.vias[i].at, before.vias[i].at);
    ASSERT_EQ(f.board.tracks.size(), before.tracks.size());
    ASSERT_EQ(lines.size(), lines_before.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].start, lines_before[i].start);
      EXPECT_EQ(lines[i].end, lines_before[i].end);
    }
  }
}

}  // namespace
}  // namespace router::routing::shove

namespace router::routing::shove {
namespace {

// On a board of one width and no pads, exactly the tracks that some other
// track of their net and layer ends strictly inside belong to no line; the
// indexed junction test agrees with comparing every pair.
TEST(ShoveLinesTest, JunctionsAgreeWithEveryPairCompared) {
  Board board = shove_testing::OutlinedBoard(50 * kMm, 50 * kMm);
  uint64_t state = 12345;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  // Lattice points 1 mm apart, so that many ends fall on other tracks.
  for (int i = 0; i < 400; ++i) {
    const Point a{static_cast<int64_t>(next(8)) * kMm + kMm, static_cast<int64_t>(next(8)) * kMm + kMm};
    Point b{static_cast<int64_t>(next(8)) * kMm + kMm, static_cast<int64_t>(next(8)) * kMm + kMm};
    if (next(3) == 0) b.y = a.y;
    board.tracks.push_back(
        ChainTrack(a, b, static_cast<int32_t>(1 + next(3)), next(2) == 0 ? "F.Cu" : "B.Cu", shove_testing::kWidth));
  }
  const std::vector<Line> lines = LinesOf(board, shove_testing::AnyAngleConfig(board));
  std::vector<bool> in_line(board.tracks.size(), false);
  for (const Line& line : lines) {
    for (const uint64_t t : line.tracks) in_line[t] = true;
  }
  uint64_t held = 0;
  for (size_t i = 0; i < board.tracks.size(); ++i) {
    const Track& t = board.tracks[i];
    bool expected_held = false;
    for (size_t j = 0; j < board.tracks.size(); ++j) {
      const Track& o = board.tracks[j];
      if (j == i || o.net != t.net || o.layer != t.layer) continue;
      for (const Point e : {o.start, o.end}) {
        expected_held = expected_held || (e != t.start && e != t.end && PointOnSegment(e, t.start, t.end));
      }
    }
    held += expected_held ? 1 : 0;
    EXPECT_EQ(in_line[i], !expected_held) << i;
  }
  EXPECT_GT(held, 20u);
  EXPECT_LT(held, board.tracks.size());
}

}  // namespace
}  // namespace router::routing::shove
