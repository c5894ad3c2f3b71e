#include "app/product/rule_bound_pins.h"

#include <gtest/gtest.h>

#include <sstream>

#include "routing/diagnosis/unrouted_diagnosis_support.h"

namespace router::app {
namespace {

using namespace routing::diagnosis_testing;

// A walled, dead T1 of net SIG and a narrow pad N1 of net SIG as well.
Board PreflightBoard() {
  Board board = WalledTerminal(370000);
  AddPart(board, "N1", {15 * kMm, 5 * kMm}, {150000, 600000}, "SIG");
  board.RebuildDerivedData();
  return board;
}

TEST(RuleBoundPinsTest, DeadTerminalsAndNarrowPadsWithTheirClasses) {
  const Board board = PreflightBoard();
  routing::RoutingConfig config;
  kicad::ProjectRules rules;
  rules.default_class = "Default";
  rules.assignments = {{"SIG", "Signal"}};
  RuleBoundPins pins = FindRuleBoundPins(board, config, &rules, nullptr);
  ASSERT_EQ(pins.dead_terminals.size(), 1u);
  EXPECT_EQ(pins.dead_terminals[0].net_class, "Signal");
  EXPECT_EQ(pins.terminals_checked, 3);
  ASSERT_EQ(pins.narrow_pads.size(), 1u);
  EXPECT_EQ(pins.narrow_pads[0].pad, "N1:1");
  EXPECT_EQ(pins.narrow_pads[0].net_class, "Signal");
  // Restricted findings prove nothing.
  EXPECT_EQ(pins.unavoidable_connections, 0u);
  EXPECT_EQ(RuleBoundSummary(pins),
            "1 pin(s) have no exit found by the access search; restricted or sampled findings do not prove board "
            "infeasibility. Proven unavoidable connections: 0");

  // Without project rules the classes stay empty.
  pins = FindRuleBoundPins(board, config, nullptr, nullptr);
  EXPECT_EQ(pins.dead_terminals[0].net_class, "");
  EXPECT_EQ(pins.narrow_pads[0].net_class, "");

  // A cancel gives the empty result.
  routing::RoutingControl control;
  control.Cancel();
  pins = FindRuleBoundPins(board, config, &rules, &control);
  EXPECT_TRUE(pins.dead_terminals.empty() && pins.narrow_pads.empty());
  EXPECT_EQ(pins.terminals_checked, 0);
}

TEST(RuleBoundPinsTest, PreflightLines) {
  const Board board = PreflightBoard();
  const RuleBoundPins pins = FindRuleBoundPins(board, routing::RoutingConfig{}, nullptr, nullptr);
  std::ostringstream out;
  std::ostringstream err;
  WritePreflight(out, err, pins);
  EXPECT_EQ(out.str(), "preflight_rule_bound_pin: " + routing::DescribeDeadTerminal(pins.dead_terminals[0]) +
                           "\npreflight_rule_bound_pins: 1 (0 proven unavoidable connection(s); access warnings carry "
                           "restricted proof scope)\npreflight_narrow_pad: " +
                           routing::DescribeNarrowPad(pins.narrow_pads[0]) + "\npreflight_narrow_pads: 1\n");
  EXPECT_EQ(err.str(), "warning: BOARD_RULE_BOUND: " + RuleBoundSummary(pins) +
                           "\nwarning: BOARD_NARROW_PADS: 1 pad(s) are narrower than their net's track and need a "
                           "neck\n");
  std::ostringstream quiet_out;
  std::ostringstream quiet_err;
  WritePreflight(quiet_out, quiet_err, RuleBoundPins{});
  EXPECT_EQ(quiet_out.str(),
            "preflight_rule_bound_pins: 0 (0 proven unavoidable connection(s); access warnings carry restricted proof "
            "scope)\npreflight_narrow_pads: 0\n");
  EXPECT_EQ(quiet_err.str(), "");
}

}  // namespace
}  // namespace router::app
