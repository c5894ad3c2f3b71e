#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "routing/validation/routing_validator.h"
#include "routing/validation/routing_validator_support.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::AddSmdPad;
using testing::Codes;
using testing::FixtureBoard;
using testing::FixtureConfig;
using testing::kMm;

Board SupportedBoard() {
  Board board = FixtureBoard(20 * kMm, 10 * kMm, {"GND", "VCC"});
  const uint64_t r1 = AddFootprint(board, "R1", {5 * kMm, 5 * kMm});
  AddSmdPad(board, r1, "1", {-kMm, 0}, {kMm, kMm}, 1, "rect");
  AddSmdPad(board, r1, "2", {kMm, 0}, {kMm, kMm}, 2, "roundrect");
  AddSmdPad(board, r1, "3", {0, kMm}, {kMm, kMm}, 2, "oval");
  AddSmdPad(board, r1, "4", {0, -kMm}, {kMm, kMm}, 2, "circle");
  Pad& custom = AddSmdPad(board, r1, "5", {3 * kMm, 0}, {kMm, kMm}, 2, "custom");
  custom.outline = {{0, 0}, {kMm, 0}, {0, kMm}};
  return board;
}

TEST(EvaluateRoutingCapabilitiesTest, SupportedBoardAndDefaultsAreAllowed) {
  const RoutingCapabilityReport report = EvaluateRoutingCapabilities(SupportedBoard(), FixtureConfig());
  EXPECT_TRUE(report.Allowed());
  EXPECT_TRUE(report.issues.empty());
}

TEST(EvaluateRoutingCapabilitiesTest, ConfigurationValuesGiveOneFindingHoweverManyFail) {
  struct Case {
    const char* title;
    std::function<void(RoutingConfig&)> change;
    bool invalid;
  };
  const std::vector<Case> cases = {
      {"grid step 0 and via below drill",
       [](RoutingConfig& c) {
         c.grid_step = 0;
         c.via_diameter = c.via_drill - 1;
       },
       true},
      {"clearance 0 and via equal to drill",
       [](RoutingConfig& c) {
         c.clearance = 0;
         c.via_diameter = c.via_drill;
       },
       false},
      {"negative clearance", [](RoutingConfig& c) { c.clearance = -1; }, true},
      {"trace width 0", [](RoutingConfig& c) { c.trace_width = 0; }, true},
      {"via diameter 0", [](RoutingConfig& c) { c.via_diameter = 0; }, true},
      {"via drill 0", [](RoutingConfig& c) { c.via_drill = 0; }, true},
      {"via cost 0", [](RoutingConfig& c) { c.via_cost = 0; }, true},
      {"negative via cost", [](RoutingConfig& c) { c.via_cost = -5; }, true},
      {"no expansions", [](RoutingConfig& c) { c.search_expansions = 0; }, true},
      {"no events", [](RoutingConfig& c) { c.maximum_events = 0; }, true},
  };
  const Board board = SupportedBoard();
  for (const Case& c : cases) {
    RoutingConfig config = FixtureConfig();
    c.change(config);
    const auto codes = Codes(EvaluateRoutingCapabilities(board, config).issues);
    EXPECT_EQ(codes, c.invalid ? std::vector<std::string>{"ROUTING_CONFIG_INVALID"}
                               : std::vector<std::string>{})
        << c.title;
  }
}

TEST(EvaluateRoutingCapabilitiesTest, StackupFindingsComeInTheirOrder) {
  const Board board = SupportedBoard();
  struct Case {
    const char* title;
    RoutingStackup stackup;
    std::vector<std::string> codes;
  };
  std::vector<std::string> too_many;
  for (int i = 0; i < 65; ++i) too_many.push_back("L" + std::to_string(i) + ".Cu");
  const std::vector<Case> cases = {
      {"none enabled and different from the board",
       RoutingStackup({"F.Cu", "In1.Cu", "B.Cu"}, {false, false, false}),
       {"ROUTING_NO_LAYER_ENABLED", "ROUTING_STACKUP_BOARD_MISMATCH"}},
      {"a repeated name", RoutingStackup({"F.Cu", "F.Cu"}, {true, true}),
       {"ROUTING_STACKUP_INVALID", "ROUTING_STACKUP_BOARD_MISMATCH"}},
      {"empty", RoutingStackup({}, {}),
       {"ROUTING_STACKUP_INVALID", "ROUTING_NO_LAYER_ENABLED", "ROUTING_STACKUP_BOARD_MISMATCH"}},
      {"65 layers", RoutingStackup(too_many, {}),
       {"ROUTING_STACKUP_INVALID", "ROUTING_STACKUP_BOARD_MISMATCH"}},
      {"reversed order", RoutingStackup({"B.Cu", "F.Cu"}, {true, true}), {"ROUTING_STACKUP_BOARD_MISMATCH"}},
      {"one layer switched off", RoutingStackup({"F.Cu", "B.Cu"}, {true, false}), {}},
  };
  for (const Case& c : cases) {
    RoutingConfig config = FixtureConfig();
    config.stackup = c.stackup;
    EXPECT_EQ(Codes(EvaluateRoutingCapabilities(board, config).issues), c.codes) << c.title;
  }
}

TEST(EvaluateRoutingCapabilitiesTest, PouredNetsMustNameBoardNetsExactly) {
  RoutingConfig config = FixtureConfig();
  config.poured_nets = {"GND", "gnd", "VCC", "Missing", "gnd"};
  const auto issues = EvaluateRoutingCapabilities(SupportedBoard(), config).issues;
  EXPECT_EQ(issues, (std::vector<RoutingIssue>{{"ROUTING_POURED_NET_UNKNOWN", "gnd"},
                                              {"ROUTING_POURED_NET_UNKNOWN", "Missing"},
                                              {"ROUTING_POURED_NET_UNKNOWN", "gnd"}}));
}

TEST(EvaluateRoutingCapabilitiesTest, MissingOutlineIsReportedAndLaterChecksStillRun) {
  Board board = SupportedBoard();
  board.graphics.clear();
  board.footprints[0].pads[0].shape = "trapezoid";
  board.issues.push_back({1, "KICAD_TRACK_ARC_DEGENERATE", "arc 3"});
  const auto issues = EvaluateRoutingCapabilities(board, FixtureConfig()).issues;
  EXPECT_EQ(issues, (std::vector<RoutingIssue>{{"ROUTING_OUTLINE_MISSING", "no Edge.Cuts graphics"},
                                              {"ROUTING_PAD_SHAPE_UNSUPPORTED", "shape trapezoid, count 1"},
                                              {"ROUTING_TRACK_ARC_DEGENERATE", "arc 3"}}));
}

TEST(EvaluateRoutingCapabilitiesTest, BrokenOutlineIsUnsupportedWithTheBuildersMessage) {
  Board board = SupportedBoard();
  board.graphics.pop_back();  // three sides: the ends do not close
  const auto issues = EvaluateRoutingCapabilities(board, FixtureConfig()).issues;
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].code, "ROUTING_OUTLINE_UNSUPPORTED");
  EXPECT_FALSE(issues[0].message.empty());
}

TEST(EvaluateRoutingCapabilitiesTest, UnsupportedPadShapesAreCountedPerLabelInByteOrder) {
  Board board = SupportedBoard();
  const uint64_t u1 = AddFootprint(board, "U1", {15 * kMm, 5 * kMm});
  for (int i = 0; i < 3; ++i) {
    AddSmdPad(board, u1, "T" + std::to_string(i), {i * kMm, 0}, {kMm, kMm}, 1, "trapezoid");
  }
  AddSmdPad(board, u1, "E", {0, kMm}, {kMm, kMm}, 1, "");
  for (int i = 0; i < 2; ++i) {
    Pad& custom = AddSmdPad(board, u1, "C" + std::to_string(i), {i * kMm, 2 * kMm}, {kMm, kMm}, 1, "custom");
    custom.outline = {{0, 0}, {kMm, 0}};
  }
  AddSmdPad(board, u1, "R", {0, 3 * kMm}, {kMm, kMm}, 1, "Rect");
  board.issues.push_back({2, "KICAD_TRACK_ARC_DEGENERATE", "first"});
  board.issues.push_back({0, "KICAD_OTHER", "ignored"});
  board.issues.push_back({0, "KICAD_TRACK_ARC_DEGENERATE", "second"});

  const auto issues = EvaluateRoutingCapabilities(board, FixtureConfig()).issues;
  EXPECT_EQ(issues, (std::vector<RoutingIssue>{
                        {"ROUTING_PAD_SHAPE_UNSUPPORTED", "shape <missing>, count 1"},
                        {"ROUTING_PAD_SHAPE_UNSUPPORTED", "shape Rect, count 1"},
                        {"ROUTING_PAD_SHAPE_UNSUPPORTED", "shape custom (needs one filled polygon), count 2"},
                        {"ROUTING_PAD_SHAPE_UNSUPPORTED", "shape trapezoid, count 3"},
                        {"ROUTING_TRACK_ARC_DEGENERATE", "first"},
                        {"ROUTING_TRACK_ARC_DEGENERATE", "second"},
                    }));
}

TEST(CustomPadIsRoutableTest, NeedsTheExactShapeAndThreeOutlinePoints) {
  Pad pad;
  pad.shape = "custom";
  pad.outline = {{0, 0}, {1, 0}};
  EXPECT_FALSE(CustomPadIsRoutable(pad));
  pad.outline.push_back({0, 1});
  EXPECT_TRUE(CustomPadIsRoutable(pad));
  pad.shape = "Custom";
  EXPECT_FALSE(CustomPadIsRoutable(pad));
  pad.shape = "rect";
  EXPECT_FALSE(CustomPadIsRoutable(pad));
}

}  // namespace
}  // namespace router::routing
