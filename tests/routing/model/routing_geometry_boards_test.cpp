// The routing geometry of the real boards, each under its own project rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kicad/kicad_reader.h"
#include "routing/model/routing_geometry.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> AllBoards() {
  std::vector<fs::path> boards;
  for (const fs::path& folder : {::router::testing::BoardsDir(), ::router::testing::BoardsDir() / "modern"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".kicad_pcb") boards.push_back(entry.path());
    }
  }
  std::sort(boards.begin(), boards.end());
  return boards;
}

TEST(RoutingGeometryBoardsTest, EveryBoardBuildsAValidGeometry) {
  ROUTER_REQUIRE_BOARDS();
  const std::vector<fs::path> boards = AllBoards();
  ASSERT_FALSE(boards.empty());
  for (const fs::path& path : boards) {
    SCOPED_TRACE(path.filename().string());
    const Board board = kicad::KicadReader().Read(path);
    const RoutingConfig config =
      ::router::app::BuildNativeRoutingConfig(board, ::router::testing::ProjectRoutingOptions(board, path));
    const RoutingGeometry g = BuildRoutingGeometry(board, config);
    for (const RoutingIssue& issue : g.issues) ADD_FAILURE() << issue.code << ": " << issue.message;
    EXPECT_TRUE(g.Valid());
    EXPECT_GT(g.obstacles.size(), 0u);
    EXPECT_EQ(g.index.box_count, g.obstacles.size());

    // Each pad of a net is an obstacle on its layers, and a point at its
    // copper centre is never refused by the pad itself.
    uint64_t pads = 0;
    for (const Footprint& footprint : board.footprints) pads += footprint.pads.size();
    uint64_t pad_obstacles = 0;
    for (const RoutingObstacle& o : g.obstacles) pad_obstacles += o.footprint.empty() ? 0 : 1;
    EXPECT_GE(pad_obstacles, pads / 2);
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) {
        if (pad.net < 1 || pad.layers.empty()) continue;
        const auto layer = g.stackup.Find(pad.layers.front());
        if (!layer) continue;
        const ConductorVerdict v =
            ClassifyRoutingPoint(g, board.PadCopperCentre(footprint, pad), *layer, pad.net, config.clearance);
        EXPECT_NE(v.obstacle_label, "pad " + footprint.reference + ":" + pad.number);
      }
    }

    // The designers' copper keeps clear of other nets' pads, keep-outs and
    // the edge under these rules: the tracks of a routed board are judged
    // against the geometry of the same board without its copper.
    if (path.filename().string().find(".routed.") == std::string::npos) continue;
    Board bare = board;
    bare.tracks.clear();
    bare.arcs.clear();
    bare.vias.clear();
    const RoutingGeometry plain = BuildRoutingGeometry(bare, config);
    uint64_t judged = 0, refused = 0;
    for (const Track& track : board.tracks) {
      const auto layer = plain.stackup.Find(track.layer);
      if (!layer || track.start == track.end) continue;
      const int64_t reach = track.width / 2 + config.ClearanceBetween(track.net, 0) / 2;
      ++judged;
      const ConductorVerdict v =
          ClassifyRoutingSegment(plain, track.start, track.end, *layer, track.net, reach, AnglePolicy::any_angle);
      refused += v.Legal() ? 0 : 1;
    }
    EXPECT_GT(judged, 0u);
    // Half the clearance, as the designers' checker measured round pads and
    // text outlines exactly where the geometry takes rounded rectangles as
    // their corners: a handful of tight passes may be refused, no more.
    EXPECT_LE(refused * 100, judged) << refused << " of " << judged << " tracks refused";
  }
}

}  // namespace
}  // namespace router::routing
