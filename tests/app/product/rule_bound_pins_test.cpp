#include "app/product/rule_bound_pins.h"

#include <gtest/gtest.h>

#include "routing/diagnosis/unrouted_diagnosis_support.h"

namespace router::app {
namespace {

using namespace routing::diagnosis_testing;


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

TEST(RuleBoundPinsTest, UnavoidableConnectionsCountOnlyProvenFindings) {
  // Net SIG: pads T1, T2 and N1; net X: X1 and a mounting hole of its net.
  Board board = PreflightBoard();
  AddPart(board, "X1", {5 * kMm, 5 * kMm}, {500000, 500000}, "X");
  AddPart(board, "H1", {5 * kMm, 8 * kMm}, {kMm, kMm}, "X", "np_thru_hole");
  const auto dead = [](int32_t net, routing::ProofScope scope) {
    routing::DeadTerminal terminal;
    terminal.net_id = net;
    terminal.proof_scope = scope;
    return terminal;
  };
  const int32_t sig = NetNamed(board, "SIG");
  const int32_t x = NetNamed(board, "X");
  using routing::ProofScope;
  struct Case {
    const char* name;
    std::vector<routing::DeadTerminal> terminals;
    uint64_t unavoidable;
  };
  const Case cases[] = {
      {"restricted findings", {dead(sig, ProofScope::restricted_model), dead(sig, ProofScope::sampled)}, 0},
      {"two of three pads proven", {dead(sig, ProofScope::rule_model), dead(sig, ProofScope::rule_model)}, 2},
      {"every pad proven", {dead(sig, ProofScope::rule_model), dead(sig, ProofScope::rule_model),
                            dead(sig, ProofScope::rule_model)}, 2},
      {"the only pad beside a mounting hole", {dead(x, ProofScope::rule_model)}, 0},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UnavoidableConnections(board, c.terminals), c.unavoidable) << c.name;
  // Without footprints every proven net counts one fewer.
  EXPECT_EQ(UnavoidableConnections(Board{}, {dead(sig, ProofScope::rule_model), dead(sig, ProofScope::rule_model)}),
            1u);
}

}  // namespace
}  // namespace router::app
