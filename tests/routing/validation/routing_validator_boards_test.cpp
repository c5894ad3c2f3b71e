// The designer's copper of each routed real board, proposed as a route on
// the same board without copper and judged against the board's own project
// rules. Real boards hold copper this system's rules refuse; each board's
// findings are recorded here with the reason they arise, so that a change in
// what the validator reports shows up as a change in these counts.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator.h"
#include "routing/validation/routing_validator_boards_support.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

using Counts = std::map<std::string, uint64_t>;

struct RoutedCase {
  const char* name;
  Counts codes;  // findings per code
};

// Why the findings arise (rules are the project's; the boards in modern/
// have no project, so the configuration's defaults of 0.25 mm width and
// clearance and 0.8/0.4 mm vias apply):
//  - ROUTING_WIDTH_MISMATCH, ROUTING_VIA_GEOMETRY_MISMATCH: the designer used
//    other widths and via sizes than the net's class gives; the routers lay
//    exactly the class values.
//  - ROUTING_SMD_PAD_ENTRY: hand-routed necks leave surface pads off their
//    axis, stop inside them or meet them away from their centre (carte_test:
//    tracks end on the imperial grid 0.151 mm off the centres of 1206 pads).
//  - ROUTING_TERMINALS_DISCONNECTED: a copper end joins a pad only inside
//    its copper and a crossing track only through its anchor. ecc83-pp:
//    tracks stop 0.15 mm short of P1:2 and P4:1 (only their width overlaps
//    the pads); carte_test: a VCC track crosses U5:28 10 um off its anchor;
//    StickHub: tracks cross J8:3 (an end 1 um inside its edge) and D24:2
//    without ending in them.
//  - ROUTING_SEGMENT_COLLISION, ROUTING_VIA_COLLISION: pads are obstacles by
//    their size rectangle, so copper passing rounded corners at the clearance
//    is refused (all 61 on StickHub are roundrect pads); carte_test's three
//    pass copper texts, which are obstacles by their box; pic_programmer's
//    one passes JP1:1 at 0.2 mm, the footprint's own clearance, which the
//    board model does not carry (the class clearance of 0.25 mm applies).
//  - ROUTING_PREVIEW_DIFFERENT_NET_COLLISION, ROUTING_ARC_COLLISION on
//    StickHub: its arcs keep 0 to 0.8 um more than the 0.15 mm clearance,
//    which lies inside the arc cover's allowance of up to 1 um, so they are
//    judged too close (arcs are judged conservatively); via 35 comes 0.49 um
//    closer than the clearance to two tracks of net 5.
//  - ROUTING_HOLE_TO_HOLE on StickHub: the 4 x 1.5 mm strap slot H1 counts
//    as a 4 mm round hole.
//  - ROUTING_VIA_PAD_OVERLAP: vias placed in pads (J7:4, J2:4, J3:3) while
//    vias in pads are off.
//  - ROUTING_VIA_OFF_CENTRE_CONTACT: ground tracks pass over ground vias away
//    from their centres.
//  - ROUTING_VIA_DISCONNECTED (dac2020_bm07): vias with copper on one layer
//    only. ROUTING_NON_ORTHOGONAL_SEGMENT (dac2020_bm08): two zero-length
//    tracks, which no angle policy but the grid ones admits.
//  - The modern/ boards were routed under finer rules than the defaults, so
//    widths, vias and clearances are off throughout.
const std::vector<RoutedCase>& RoutedCases() {
  static const std::vector<RoutedCase> cases = {
      {"test_pads_inside_pads", {}},
      {"custom_pads_test", {{"ROUTING_WIDTH_MISMATCH", 6}}},
      {"ecc83-pp", {{"ROUTING_TERMINALS_DISCONNECTED", 2}}},
      {"complex_hierarchy", {{"ROUTING_WIDTH_MISMATCH", 254}}},
      {"pic_programmer", {{"ROUTING_SEGMENT_COLLISION", 1}, {"ROUTING_WIDTH_MISMATCH", 11}}},
      {"StickHub",
       {{"ROUTING_ARC_COLLISION", 23},
        {"ROUTING_HOLE_TO_HOLE", 3},
        {"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", 66},
        {"ROUTING_SEGMENT_COLLISION", 61},
        {"ROUTING_SMD_PAD_ENTRY", 155},
        {"ROUTING_TERMINALS_DISCONNECTED", 2},
        {"ROUTING_VIA_COLLISION", 4},
        {"ROUTING_VIA_GEOMETRY_MISMATCH", 6},
        {"ROUTING_VIA_OFF_CENTRE_CONTACT", 9},
        {"ROUTING_VIA_PAD_OVERLAP", 3},
        {"ROUTING_WIDTH_MISMATCH", 434}}},
      {"carte_test",
       {{"ROUTING_SEGMENT_COLLISION", 3},
        {"ROUTING_SMD_PAD_ENTRY", 11},
        {"ROUTING_TERMINALS_DISCONNECTED", 1},
        {"ROUTING_VIA_GEOMETRY_MISMATCH", 11},
        {"ROUTING_WIDTH_MISMATCH", 593}}},
      {"modern/dac2020_bm02",
       {{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", 21},
        {"ROUTING_SEGMENT_COLLISION", 25},
        {"ROUTING_SMD_PAD_ENTRY", 37},
        {"ROUTING_VIA_GEOMETRY_MISMATCH", 4},
        {"ROUTING_WIDTH_MISMATCH", 181}}},
      {"modern/dac2020_bm04",
       {{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", 97},
        {"ROUTING_SEGMENT_COLLISION", 72},
        {"ROUTING_SMD_PAD_ENTRY", 93},
        {"ROUTING_VIA_COLLISION", 1},
        {"ROUTING_VIA_GEOMETRY_MISMATCH", 44},
        {"ROUTING_VIA_OFF_CENTRE_CONTACT", 1},
        {"ROUTING_WIDTH_MISMATCH", 699}}},
      {"modern/dac2020_bm07",
       {{"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", 35},
        {"ROUTING_SEGMENT_COLLISION", 3},
        {"ROUTING_SMD_PAD_ENTRY", 26},
        {"ROUTING_VIA_DISCONNECTED", 4},
        {"ROUTING_VIA_GEOMETRY_MISMATCH", 30},
        {"ROUTING_WIDTH_MISMATCH", 346}}},
      {"modern/dac2020_bm08",
       {{"ROUTING_NON_ORTHOGONAL_SEGMENT", 2},
        {"ROUTING_PREVIEW_DIFFERENT_NET_COLLISION", 18},
        {"ROUTING_SEGMENT_COLLISION", 16},
        {"ROUTING_SMD_PAD_ENTRY", 12},
        {"ROUTING_WIDTH_MISMATCH", 89}}},
  };
  return cases;
}

testing::RoutedBoard Load(const std::string& name) {
  const std::filesystem::path path = ::router::testing::BoardsDir() / name;
  return testing::LoadRoutedBoard(path.parent_path(), path.filename().string());
}

// The index a message names first ("12", "arc 3", "via 4:segment 7") must
// lie inside the preview's list of that kind.
void ExpectIndicesInRange(const RoutingIssue& issue, const RoutePreview& preview) {
  static const std::set<std::string> kNamesASegment = {
      "ROUTING_OUT_OF_SCOPE",           "ROUTING_WIDTH_MISMATCH",         "ROUTING_LAYER_OUT_OF_RANGE",
      "ROUTING_LAYER_DISABLED",         "ROUTING_NON_ORTHOGONAL_SEGMENT", "ROUTING_SEGMENT_OUTSIDE_OUTLINE",
      "ROUTING_KEEPOUT_COLLISION",      "ROUTING_SEGMENT_COLLISION"};
  static const std::set<std::string> kNamesAnArc = {"ROUTING_ARC_UNBOUNDED", "ROUTING_ARC_OUTSIDE_OUTLINE",
                                                    "ROUTING_ARC_KEEPOUT_COLLISION", "ROUTING_ARC_COLLISION"};
  static const std::set<std::string> kNamesAVia = {"ROUTING_VIA_GEOMETRY_MISMATCH", "ROUTING_VIA_SPAN_UNSUPPORTED",
                                                   "ROUTING_VIA_OUTSIDE_OUTLINE", "ROUTING_VIA_COLLISION",
                                                   "ROUTING_VIA_DISCONNECTED"};
  const std::string& m = issue.message;
  auto number_after = [&m](size_t at) { return std::stoull(m.substr(at)); };
  if (m.rfind("arc ", 0) == 0) {
    EXPECT_LT(number_after(4), preview.arcs.size()) << m;
  } else if (m.rfind("via ", 0) == 0) {
    EXPECT_LT(number_after(4), preview.vias.size()) << m;
  } else if (kNamesASegment.count(issue.code) != 0 && !m.empty() && std::isdigit(m[0])) {
    EXPECT_LT(number_after(0), preview.segments.size()) << m;
  } else if (kNamesAnArc.count(issue.code) != 0) {
    EXPECT_LT(number_after(0), preview.arcs.size()) << m;
  } else if (kNamesAVia.count(issue.code) != 0) {
    EXPECT_LT(number_after(0), preview.vias.size()) << m;
  }
}

TEST(ValidateRoutedBoardsTest, DesignerCopperGivesTheRecordedFindings) {
  ROUTER_REQUIRE_BOARDS();
  for (const RoutedCase& c : RoutedCases()) {
    SCOPED_TRACE(c.name);
    const testing::RoutedBoard routed = Load(c.name);
    ASSERT_TRUE(routed.scope.Valid());
    EXPECT_EQ(routed.skipped, 0u);
    RouteValidationReport report;
    ASSERT_NO_THROW(report = ValidateRoutePreview(routed.board, routed.scope, routed.config, routed.preview));
    Counts counts;
    for (const RoutingIssue& issue : report.issues) {
      ++counts[issue.code];
      ExpectIndicesInRange(issue, routed.preview);
    }
    EXPECT_EQ(counts, c.codes);
  }
}

// Judging one net at a time reports, between them, every finding of that
// net's own copper that the whole-board check reports.
TEST(ValidateRoutedBoardsTest, PerNetFocusFindsWhatTheWholeBoardCheckFindsForThatNet) {
  ROUTER_REQUIRE_BOARDS();
  const testing::RoutedBoard routed = Load("carte_test");
  const RouteValidationReport whole = ValidateRoutePreview(routed.board, routed.scope, routed.config, routed.preview);
  uint64_t whole_disconnected = 0;
  for (const RoutingIssue& issue : whole.issues) whole_disconnected += issue.code == "ROUTING_TERMINALS_DISCONNECTED";

  uint64_t focused_disconnected = 0;
  for (int32_t net : routed.scope.nets) {
    const RouteValidationReport one =
        ValidateRoutePreview(routed.board, routed.scope, routed.config, routed.preview, ValidationFocus{{net}});
    for (const RoutingIssue& issue : one.issues) {
      focused_disconnected += issue.code == "ROUTING_TERMINALS_DISCONNECTED";
      // Every finding a focused check raises is one the whole check raises.
      EXPECT_NE(std::find(whole.issues.begin(), whole.issues.end(), issue), whole.issues.end())
          << issue.code << " " << issue.message;
    }
  }
  EXPECT_EQ(focused_disconnected, whole_disconnected);
}

// With every other proposed segment and via laid on the board as copper of
// its own, the checks that follow one net's items find the same with the
// board's lists by net as by walking the whole board; lists extended by the
// appended copper equal lists made of the board with it.
TEST(ValidateRoutedBoardsTest, ListsByNetFindWhatWalkingTheBoardFinds) {
  ROUTER_REQUIRE_BOARDS();
  uint64_t findings = 0;
  for (const RoutedCase& c : RoutedCases()) {
    SCOPED_TRACE(c.name);
    const testing::RoutedBoard routed = Load(c.name);
    Board board = routed.board;
    BoardNetLists lists = ListBoardNets(board);
    const uint64_t first_track = board.tracks.size();
    const uint64_t first_via = board.vias.size();
    RoutePreview preview;
    preview.arcs = routed.preview.arcs;
    for (size_t i = 0; i < routed.preview.segments.size(); ++i) {
      const RouteSegment& s = routed.preview.segments[i];
      if (i % 2 == 0) {
        preview.segments.push_back(s);
      } else {
        board.tracks.push_back(
            Track{s.start, s.end, s.width, std::string(LayerName(routed.config.stackup, s.layer)), s.net, ""});
      }
    }
    for (size_t i = 0; i < routed.preview.vias.size(); ++i) {
      const RouteVia& v = routed.preview.vias[i];
      if (i % 2 == 0) {
        preview.vias.push_back(v);
      } else {
        board.vias.push_back(Via{v.position, v.diameter, v.drill, routed.config.stackup.Names(), v.net, ""});
      }
    }
    ListAppendedCopper(lists, board, first_track, first_via);
    const BoardNetLists made = ListBoardNets(board);
    EXPECT_EQ(lists.pads, made.pads);
    EXPECT_EQ(lists.tracks, made.tracks);
    EXPECT_EQ(lists.arcs, made.arcs);
    EXPECT_EQ(lists.vias, made.vias);
    EXPECT_EQ(lists.zones, made.zones);

    const RoutingGeometry geometry = BuildRoutingGeometry(board, routed.config);
    const RouteValidationReport walked = ValidateRoutePreview(board, routed.scope, routed.config, preview,
                                                              ValidationFocus{}, geometry, true, ValidationKnowledge{});
    const RouteValidationReport listed =
        ValidateRoutePreview(board, routed.scope, routed.config, preview, ValidationFocus{}, geometry, true,
                             ValidationKnowledge{nullptr, nullptr, &lists});
    EXPECT_EQ(listed.issues, walked.issues);
    findings += walked.issues.size();
  }
  EXPECT_GT(findings, 0u);
}

}  // namespace
}  // namespace router::routing
