// The reader against the real boards: KiCad 6 demo projects and KiCad 8 to
// 10 boards, unrouted and routed copies alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "kicad/kicad_project.h"
#include "kicad/kicad_reader.h"
#include "kicad_reader_support.h"
#include "support/test_paths.h"

namespace router::kicad {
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

bool HasIssue(const Board& board, const std::string& code) {
  return std::any_of(board.issues.begin(), board.issues.end(),
                     [&](const CapabilityIssue& issue) { return issue.code == code; });
}

const Footprint* FootprintNamed(const Board& board, const std::string& name) {
  for (const Footprint& footprint : board.footprints) {
    if (footprint.name == name) return &footprint;
  }
  return nullptr;
}

TEST(RealBoardTest, EveryBoardReadsWithTheCountsOfItsLists) {
  ROUTER_REQUIRE_BOARDS();
  const std::vector<fs::path> boards = AllBoards();
  EXPECT_EQ(boards.size(), 26u);
  for (const fs::path& path : boards) {
    SCOPED_TRACE(path.filename().string());
    const kicad::testing::BoardListCounts counts = kicad::testing::CountBoardLists(kicad::testing::ReadFile(path));
    Board board;
    ASSERT_NO_THROW(board = KicadReader().Read(path));
    EXPECT_EQ(counts.module_lists, 0u);
    EXPECT_GT(counts.footprints, 0u);
    EXPECT_EQ(board.footprints.size(), counts.footprints);
    uint64_t pads = 0;
    for (const Footprint& footprint : board.footprints) pads += footprint.pads.size();
    EXPECT_EQ(pads, counts.pads);
    EXPECT_EQ(board.tracks.size(), counts.tracks);
    EXPECT_EQ(board.arcs.size(), counts.arcs);
    EXPECT_EQ(board.vias.size(), counts.vias);
    EXPECT_EQ(board.zones.size(), counts.zones);
    EXPECT_GE(board.keepouts.size(), counts.rule_areas);
    EXPECT_EQ(board.layers.size(), counts.layers);
    EXPECT_EQ(board.nets.size(), counts.Nets());
    EXPECT_GE(board.CopperLayerCount(), 2u);
    EXPECT_FALSE(HasIssue(board, "KICAD_TRACK_ARC_DEGENERATE"));
    EXPECT_FALSE(HasIssue(board, "KICAD_BOARD_OUTLINE_MISSING"));
    EXPECT_FALSE(HasIssue(board, "KICAD_VERSION_UNSUPPORTED"));
    EXPECT_FALSE(HasIssue(board, "KICAD_NET_IDENTITY_MISMATCH"));
    EXPECT_FALSE(HasIssue(board, "KICAD_NET_DECLARED_TWICE"));

    // Every item's net resolves to one entry of the net list, under its name.
    std::map<int32_t, std::string> names;
    for (const Net& net : board.nets) {
      EXPECT_TRUE(names.emplace(net.code, net.name).second) << "net number " << net.code << " twice";
    }
    EXPECT_TRUE(std::is_sorted(board.nets.begin(), board.nets.end(),
                               [](const Net& a, const Net& b) { return a.code < b.code; }));
    auto resolves = [&](int32_t code, const std::string& name, const char* what) {
      if (code == 0 && name.empty()) return;
      const auto it = names.find(code);
      ASSERT_NE(it, names.end()) << what << " on net " << code << " '" << name << "'";
      if (!name.empty()) {
        EXPECT_EQ(it->second, name) << what;
      }
      EXPECT_GT(code, 0) << what << " '" << name << "'";
    };
    for (const Footprint& footprint : board.footprints) {
      for (const Pad& pad : footprint.pads) resolves(pad.net, pad.net_name, "pad");
    }
    for (const Track& track : board.tracks) resolves(track.net, track.net_name, "track");
    for (const TrackArc& arc : board.arcs) resolves(arc.net, arc.net_name, "arc");
    for (const Via& via : board.vias) resolves(via.net, via.net_name, "via");
    for (const Zone& zone : board.zones) resolves(zone.net, zone.net_name, "zone");
  }
}

TEST(RealBoardTest, VersionsOfEveryKicadGeneration) {
  ROUTER_REQUIRE_BOARDS();
  const fs::path dir = ::router::testing::BoardsDir();
  EXPECT_EQ(KicadReader().Read(dir / "StickHub.kicad_pcb").version, 20211014);
  EXPECT_EQ(KicadReader().Read(dir / "test_pads_inside_pads.routed.kicad_pcb").version, 20210424);
  EXPECT_EQ(KicadReader().Read(dir / "modern" / "min_fr_test.kicad_pcb").version, 20240108);
  EXPECT_EQ(KicadReader().Read(dir / "modern" / "net_ties.kicad_pcb").version, 20241229);
  const Board tastexx = KicadReader().Read(dir / "modern" / "tastexx.kicad_pcb");
  EXPECT_EQ(tastexx.version, 20260206);
  // KiCad 10 names nets on the items only; they are numbered from 1.
  ASSERT_FALSE(tastexx.nets.empty());
  EXPECT_EQ(tastexx.nets.front().code, 1);
}

TEST(RealBoardTest, RoutedCopiesCarryTheDesignersCopper) {
  ROUTER_REQUIRE_BOARDS();
  const fs::path dir = ::router::testing::BoardsDir();
  const Board stickhub = KicadReader().Read(dir / "StickHub.routed.kicad_pcb");
  EXPECT_EQ(stickhub.tracks.size(), 1111u);
  EXPECT_EQ(stickhub.arcs.size(), 180u);
  EXPECT_EQ(stickhub.vias.size(), 87u);
  EXPECT_TRUE(HasIssue(stickhub, "KICAD_TRACK_ARC_READ"));
  const Board carte = KicadReader().Read(dir / "carte_test.routed.kicad_pcb");
  EXPECT_EQ(carte.tracks.size(), 635u);
  EXPECT_EQ(carte.vias.size(), 12u);
}

TEST(RealBoardTest, StickHubRoundRectRatio) {
  ROUTER_REQUIRE_BOARDS();
  const Board board = KicadReader().Read(::router::testing::BoardsDir() / "StickHub.kicad_pcb");
  int found = 0;
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      if (pad.number == "MP" && pad.shape == "roundrect") {
        EXPECT_EQ(pad.roundrect_ratio, 208334u);
        ++found;
      }
    }
  }
  EXPECT_GE(found, 2);
}

TEST(RealBoardTest, CustomPadsTestTrapezoidAndComb) {
  ROUTER_REQUIRE_BOARDS();
  const Board board = KicadReader().Read(::router::testing::BoardsDir() / "custom_pads_test.kicad_pcb");
  const Footprint* dip = FootprintNamed(board, "Dip_sockets:DIP-14__300_ELL");
  ASSERT_NE(dip, nullptr);
  EXPECT_EQ(dip->rotation, 180000);
  const auto trapezoid = std::find_if(dip->pads.begin(), dip->pads.end(), [](const Pad& p) { return p.number == "3"; });
  ASSERT_NE(trapezoid, dip->pads.end());
  // size 1.5748 x 2.286 with rect_delta (0, 1).
  EXPECT_EQ(trapezoid->shape, "custom");
  EXPECT_EQ(trapezoid->outline,
            (std::vector<Point>{{-1287400, 1143000}, {1287400, 1143000}, {287400, -1143000}, {-287400, -1143000}}));
  EXPECT_EQ(trapezoid->size, (Point{574800, 2286000}));
  EXPECT_EQ(trapezoid->rotation, 0);
  EXPECT_EQ(trapezoid->drill, 812800);

  // The 20 x 10 mm comb drawn as lines on a 1 mm anchor is covered whole.
  const Footprint* antenna = nullptr;
  for (const Footprint& footprint : board.footprints) {
    if (footprint.reference == "AE1" || footprint.reference == "AE2") {
      if (!footprint.pads.empty() && footprint.pads[0].outline.size() >= 4 &&
          footprint.pads[0].outline.front().x < -19000000) {
        antenna = &footprint;
      }
    }
  }
  ASSERT_NE(antenna, nullptr);
  Bounds box;
  for (Point p : antenna->pads[0].outline) box.Include(p);
  EXPECT_LE(box.min_x, -19542800);
  EXPECT_LE(box.min_y, -9550000);
  EXPECT_GE(box.max_x, 557200);
  EXPECT_GE(box.max_y, 550000);
  EXPECT_TRUE(HasIssue(board, "KICAD_CUSTOM_PAD_COVERED"));
}

// Open connections after the derived data is rebuilt, against the count
// KiCad's own ratsnest gives for the unrouted boards.
TEST(RealBoardTest, OpenConnectionsAgainstKicad) {
  ROUTER_REQUIRE_BOARDS();
  struct Expected {
    const char* board;
    uint64_t kicad;     // README's "open connections (KiCad)"
    uint64_t ours;      // what the board model derives
    const char* why;    // the reason when they differ
  };
  const Expected expected[] = {
      {"test_pads_inside_pads", 2, 2, ""},
      {"custom_pads_test", 3, 3, ""},
      {"ecc83-pp", 14, 14, ""},
      {"complex_hierarchy", 87, 87, ""},
      {"pic_programmer", 86, 86, ""},
      {"StickHub", 133, 133, ""},
      {"carte_test", 136, 136, ""},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.board);
    const Board board = KicadReader().Read(::router::testing::BoardsDir() / (std::string(e.board) + ".kicad_pcb"));
    EXPECT_EQ(board.airwires.size(), e.ours) << e.why;
  }
}

}  // namespace
}  // namespace router::kicad
