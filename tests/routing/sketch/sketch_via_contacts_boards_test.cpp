#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "geometry/arc.h"
#include "kicad/kicad_reader.h"
#include "routing/sketch/sketch_internal.h"
#include "routing/validation/routing_validator.h"
#include "routing/validation/routing_validator_boards_support.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::sketch {
namespace {

namespace fs = std::filesystem;

// Every routed original, by its name beside the boards folder ("modern/x").
std::vector<std::string> RoutedOriginals() {
  const std::string suffix = ".routed.kicad_pcb";
  std::vector<std::string> names;
  const fs::path root = ::router::testing::BoardsDir();
  for (const std::string folder : {"", "modern"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(root / folder)) {
      const std::string file = entry.path().filename().string();
      if (file.size() <= suffix.size() || !file.ends_with(suffix)) continue;
      const std::string stem = file.substr(0, file.size() - suffix.size());
      names.push_back(folder.empty() ? stem : folder + "/" + stem);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The proposed vias the validator names in an off-centre contact
// ("via 4:segment 7", "via 4:arc 2"), once each.
std::set<uint64_t> OffCentreVias(const RouteValidationReport& report) {
  std::set<uint64_t> vias;
  for (const RoutingIssue& issue : report.issues) {
    if (issue.code != "ROUTING_VIA_OFF_CENTRE_CONTACT" || !issue.message.starts_with("via ")) continue;
    vias.insert(std::stoull(issue.message.substr(4)));
  }
  return vias;
}

// Own-net copper of the board that reaches the via away from its centre,
// read straight from the board's tracks and arcs.
bool BoardCopperOffCentre(const Board& board, const Via& via) {
  const int64_t radius = via.diameter / 2;
  for (const Track& track : board.tracks) {
    if (track.net == via.net && !ViaSegmentContactIsCentred(via.at, radius, track.start, track.end, track.width / 2)) {
      return true;
    }
  }
  for (const TrackArc& arc : board.arcs) {
    if (arc.net == via.net && !geometry::PointOnArc(arc.start, arc.mid, arc.end, via.at) &&
        ArcTooCloseToVia(arc.start, arc.mid, arc.end, arc.width / 2, via.at, radius)) {
      return true;
    }
  }
  return false;
}

// At every via of every routed original, the sketch's own-copper test (built
// on the routed copy, as the survey builds it) agrees with the validator's
// off-centre contacts when that copy's copper is proposed on the bare board,
// but for the contacts the validator forgives and the sketch does not: own
// copper that touches the via off its centre while it continues copper
// through the centre, or is centred on another overlapping via of the net.
// Each such difference is listed; at each, the board's own copper really
// does touch the via off its centre. The sketch never misses a contact the
// validator reports.
TEST(SketchBoardsSurveyTest, ViaClearOfOwnCopperAgreesWithTheValidatorsOffCentreContacts) {
  ROUTER_REQUIRE_BOARDS();
  // Differences per board: vias the validator forgives.
  const std::map<std::string, uint64_t> kForgiven = {{"StickHub", 53},           {"carte_test", 3},
                                                     {"modern/dac2020_bm02", 1}, {"modern/dac2020_bm04", 19},
                                                     {"modern/dac2020_bm07", 12}, {"pic_programmer", 1}};
  std::map<std::string, uint64_t> forgiven;
  uint64_t vias = 0;
  uint64_t flagged = 0;
  for (const std::string& name : RoutedOriginals()) {
    SCOPED_TRACE(name);
    const fs::path path = ::router::testing::BoardsDir() / name;
    const fs::path dir = path.parent_path();
    const std::string stem = path.filename().string();
    const auto routed = testing::LoadRoutedBoard(dir, stem);
    std::vector<int32_t> nets;
    for (const RouteVia& via : routed.preview.vias) nets.push_back(via.net);
    std::sort(nets.begin(), nets.end());
    nets.erase(std::unique(nets.begin(), nets.end()), nets.end());
    if (nets.empty()) continue;
    const std::set<uint64_t> off = OffCentreVias(
        ValidateRoutePreview(routed.board, routed.scope, routed.config, routed.preview, ValidationFocus{nets}));

    const Board board = kicad::KicadReader().Read(dir / (stem + ".routed.kicad_pcb"));
    const RoutingConfig config = ::router::app::BuildNativeRoutingConfig(
        board, ::router::testing::ProjectRoutingOptions(board, dir / (stem + ".kicad_pcb")));
    const Sketch sketch(board, config, 5000, 1000000, true);
    ASSERT_EQ(board.vias.size(), routed.preview.vias.size());
    for (uint64_t i = 0; i < board.vias.size(); ++i) {
      const Via& via = board.vias[i];
      const bool clear = sketch.ViaClearOfOwnCopper(via.at, via.net, via.diameter);
      const bool validator_off = off.count(i) != 0;
      ++vias;
      flagged += validator_off;
      if (clear != validator_off) continue;
      std::printf("  %s via %llu at %lld,%lld (net %d): sketch %s, validator %s\n", name.c_str(),
                  static_cast<unsigned long long>(i), static_cast<long long>(via.at.x),
                  static_cast<long long>(via.at.y), via.net, clear ? "clear" : "off-centre",
                  validator_off ? "off-centre" : "clear");
      EXPECT_FALSE(clear) << "via " << i << ": the sketch misses an off-centre contact";
      EXPECT_TRUE(BoardCopperOffCentre(board, via)) << "via " << i;
      ++forgiven[name];
    }
  }
  std::printf("%llu vias, %llu with off-centre contacts\n", static_cast<unsigned long long>(vias),
              static_cast<unsigned long long>(flagged));
  EXPECT_GT(vias, 0u);
  EXPECT_EQ(forgiven, kForgiven);
}

}  // namespace
}  // namespace router::routing::sketch
