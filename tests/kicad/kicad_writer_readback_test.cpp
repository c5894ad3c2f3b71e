// Routed copies of real boards read back through the board reader: the copy
// of each unrouted board, carrying the copper its routed original has beyond
// it, reads as the original's copper on the unrouted board's everything else.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "kicad/kicad_writer.h"
#include "kicad_writer_boards_support.h"
#include "kicad_writer_support.h"
#include "support/test_paths.h"

namespace router::kicad {
namespace {

namespace fs = std::filesystem;
using writer_testing::ScratchFolder;

using writer_testing::RealBoard;

// The net code `board` gives the net named `name`; -2 when it has none.
int32_t CodeOf(const Board& board, const std::string& name) {
  for (const Net& net : board.nets) {
    if (net.name == name) return net.code;
  }
  return -2;
}

std::string NameOf(const Board& board, int32_t code) {
  for (const Net& net : board.nets) {
    if (net.code == code) return net.name;
  }
  return "<no net " + std::to_string(code) + ">";
}

routing::RoutingLayer LayerOf(const routing::RoutingStackup& stackup, const std::string& name) {
  return stackup.Find(name).value_or(routing::RoutingLayer{255});
}

// A board's copper as route items on `stackup`, its nets coded as `coding`
// codes the same names.
routing::RoutePreview CopperOf(const Board& board, const routing::RoutingStackup& stackup, const Board& coding) {
  routing::RoutePreview out;
  for (const Track& t : board.tracks) {
    out.segments.push_back({t.start, t.end, LayerOf(stackup, t.layer), t.width, CodeOf(coding, NameOf(board, t.net))});
  }
  for (const TrackArc& a : board.arcs) {
    out.arcs.push_back(
        {a.start, a.mid, a.end, LayerOf(stackup, a.layer), a.width, CodeOf(coding, NameOf(board, a.net))});
  }
  for (const Via& v : board.vias) {
    routing::RouteVia via;
    via.position = v.at;
    via.diameter = v.diameter;
    via.drill = v.drill;
    via.net = CodeOf(coding, NameOf(board, v.net));
    via.top = v.layers.empty() ? routing::RoutingLayer{255} : LayerOf(stackup, v.layers.front());
    via.bottom = v.layers.empty() ? routing::RoutingLayer{255} : LayerOf(stackup, v.layers.back());
    out.vias.push_back(via);
  }
  return out;
}

class RealBoardReadBackTest : public ::testing::TestWithParam<RealBoard> {};

TEST_P(RealBoardReadBackTest, TheCopyReadsWithTheDesignersCopper) {
  ROUTER_REQUIRE_BOARDS();
  const RealBoard& real = GetParam();
  const fs::path input = writer_testing::BoardFile(real.name, ".kicad_pcb");
  const KicadReader reader;
  const Board unrouted = reader.Read(input);
  const Board original = reader.Read(writer_testing::BoardFile(real.name, ".routed.kicad_pcb"));
  EXPECT_EQ(original.tracks.size(), real.segments);
  EXPECT_EQ(original.arcs.size(), real.arcs);
  EXPECT_EQ(original.vias.size(), real.vias);
  const routing::RoutingStackup stackup = routing::RoutingStackupForBoard(unrouted);
  const routing::RoutePreview route = writer_testing::CopperBeyond(CopperOf(original, stackup, unrouted),
                                                                   CopperOf(unrouted, stackup, unrouted));

  ScratchFolder folder;
  const fs::path output = folder / (fs::path(real.name).filename().string() + ".kicad_pcb");
  const RoutedCopyResult result = WriteRoutedCopy(input, output, unrouted, route, stackup, {}, false);
  ASSERT_TRUE(result.written) << result.code << ": " << result.detail;

  const Board copy = reader.Read(output);
  EXPECT_EQ(copy.version, unrouted.version);
  if (fs::path(real.name).parent_path().empty() && std::string(real.name) != "test_pads_inside_pads") {
    EXPECT_EQ(copy.version, 20211014);
  }
  EXPECT_EQ(copy.tracks.size(), real.segments);
  EXPECT_EQ(copy.arcs.size(), real.arcs);
  EXPECT_EQ(copy.vias.size(), real.vias);
  EXPECT_TRUE(writer_testing::SameCopper(CopperOf(copy, stackup, unrouted), CopperOf(original, stackup, unrouted)));
  // Everything else is the unrouted board's.
  EXPECT_EQ(copy.footprints.size(), unrouted.footprints.size());
  EXPECT_EQ(copy.zones.size(), unrouted.zones.size());
  EXPECT_EQ(copy.nets.size(), unrouted.nets.size());
  EXPECT_EQ(copy.keepouts.size(), unrouted.keepouts.size());
}

INSTANTIATE_TEST_SUITE_P(Boards, RealBoardReadBackTest, ::testing::ValuesIn(writer_testing::kRealBoards),
                         [](const ::testing::TestParamInfo<RealBoard>& info) {
                           return writer_testing::RealBoardTestName(info.param);
                         });

// A part moved, turned by a quarter turn and given another net on one pad.
TEST(MovedPartReadBackTest, AMovedAndTurnedFootprintReadsWhereItWasPlaced) {
  ROUTER_REQUIRE_BOARDS();
  const fs::path input = writer_testing::BoardFile("StickHub", ".kicad_pcb");
  const KicadReader reader;
  const Board board = reader.Read(input);
  ASSERT_FALSE(board.footprints.empty());
  const Footprint& part = board.footprints.front();
  ASSERT_FALSE(part.pads.empty());
  const Pad& pad = part.pads.front();
  const Net& other = board.nets.back();
  ASSERT_NE(pad.net, other.code);

  FootprintPlacement placement{part.reference, part.position.x + 1000000, part.position.y - 500000,
                               part.rotation + 90000, {{pad.number, other.code, other.name}}};
  ScratchFolder folder;
  const fs::path output = folder / "StickHub.moved.kicad_pcb";
  const RoutedCopyResult result = WriteRoutedCopy(input, output, board, routing::RoutePreview{},
                                                  routing::RoutingStackupForBoard(board), {placement}, false);
  ASSERT_TRUE(result.written) << result.code << ": " << result.detail;

  const Board moved = reader.Read(output);
  ASSERT_EQ(moved.footprints.size(), board.footprints.size());
  const Footprint& after = moved.footprints.front();
  EXPECT_EQ(after.reference, part.reference);
  EXPECT_EQ(after.position, (Point{placement.x, placement.y}));
  EXPECT_EQ(((after.rotation - placement.rotation) % 360000 + 360000) % 360000, 0) << after.rotation;
  ASSERT_EQ(after.pads.size(), part.pads.size());
  EXPECT_EQ(after.pads.front().net_name, other.name);
  EXPECT_EQ(after.pads.front().net, other.code);
  // The pads keep their place on the part, and the other parts stay put.
  for (size_t i = 0; i < part.pads.size(); ++i) {
    EXPECT_EQ(after.pads[i].offset, part.pads[i].offset) << i;
    EXPECT_EQ(((after.pads[i].rotation - part.pads[i].rotation) % 360000 + 360000) % 360000, 0) << i;
  }
  for (size_t i = 1; i < board.footprints.size(); ++i) {
    EXPECT_EQ(moved.footprints[i].position, board.footprints[i].position) << i;
    EXPECT_EQ(moved.footprints[i].rotation, board.footprints[i].rotation) << i;
  }
}

}  // namespace
}  // namespace router::kicad
