#include "routing/diagnosis/unrouted_diagnosis.h"

#include <gtest/gtest.h>

#include "routing/diagnosis/unrouted_diagnosis_support.h"

namespace router::routing {
namespace {

using namespace diagnosis_testing;

// ---------------------------------------------------------------------------
// Dead terminals

TEST(NeckCandidatesTest, WholeHundredthsBelowTheWidth) {
  const auto from_250000 = NeckCandidates(250000);
  ASSERT_EQ(from_250000.size(), 24u);
  EXPECT_EQ(from_250000.front(), 240000);  // 250000 itself is passed over
  EXPECT_EQ(from_250000.back(), 10000);
  const auto from_255000 = NeckCandidates(255000);
  ASSERT_EQ(from_255000.size(), 25u);
  EXPECT_EQ(from_255000.front(), 250000);
  EXPECT_EQ(NeckCandidates(10001), std::vector<int64_t>{10000});
  EXPECT_TRUE(NeckCandidates(10000).empty());
  EXPECT_TRUE(NeckCandidates(0).empty());
}

TEST(FindDeadTerminalsTest, TheSampledNeckIsTheWidestThatLeaves) {
  // A track leaves T1 where half its width plus the 0.25 mm clearance fits in the room.
  struct Case {
    int64_t width, room, fit;
  };
  const Case cases[] = {
      {250000, 370000, 240000},  // up to 240000 leaves; 250000 is the dead width itself
      {255000, 376000, 250000},  // 250000 < 255000 is tried and leaves
      {10001, 254999, 0},        // the single candidate 10000 does not leave either
      {10000, 254999, 0},        // no candidate at all
  };
  for (const Case& c : cases) {
    RoutingConfig config;
    config.trace_width = c.width;
    const DeadTerminalReport report = FindDeadTerminals(WalledTerminal(c.room), config, nullptr);
    EXPECT_EQ(report.bare_terminals, 2u) << c.width;
    ASSERT_EQ(report.terminals.size(), 1u) << c.width;
    const DeadTerminal& t = report.terminals[0];
    EXPECT_EQ(t.fit_width_nm, c.fit) << c.width;
    EXPECT_EQ(t.pad, "T1:1");
    EXPECT_EQ(t.net_name, "SIG");
    EXPECT_EQ(t.part, "T1");
    EXPECT_EQ(t.width_nm, c.width);
    EXPECT_EQ(t.clearance_nm, 250000);
    EXPECT_EQ(t.pad_size, (Point{500000, 500000}));
    EXPECT_EQ(t.proof_scope, ProofScope::restricted_model);
    EXPECT_FALSE(t.off_board);
    EXPECT_FALSE(t.has_nearest);
  }
}

TEST(FindDeadTerminalsTest, ANeighbourCloserThanTheRequiredGapStopsTheNeckSearch) {
  RoutingConfig config;
  const DeadTerminalReport at = FindDeadTerminals(WalledTerminal(370000, 250000), config, nullptr);
  ASSERT_EQ(at.terminals.size(), 1u);
  EXPECT_TRUE(at.terminals[0].has_nearest);
  EXPECT_EQ(at.terminals[0].nearest_pad, "X1:1");
  EXPECT_EQ(at.terminals[0].nearest_net_name, "X");
  EXPECT_EQ(at.terminals[0].nearest_gap_nm, 250000);
  EXPECT_EQ(at.terminals[0].required_gap_nm, 250000);
  EXPECT_EQ(at.terminals[0].clearance_net_name, "SIG");
  EXPECT_EQ(at.terminals[0].fit_width_nm, 240000);  // searched
  const DeadTerminalReport closer = FindDeadTerminals(WalledTerminal(370000, 249999), config, nullptr);
  ASSERT_EQ(closer.terminals.size(), 1u);
  EXPECT_EQ(closer.terminals[0].nearest_gap_nm, 249999);
  EXPECT_EQ(closer.terminals[0].fit_width_nm, 0);  // not searched
}

TEST(FindDeadTerminalsTest, APadOutsideTheOutline) {
  // T1 and its keep-out room moved past the left edge of the outline.
  Board board = WalledTerminal(370000);
  board.footprints[0].position = {-12 * kMm, 0};
  for (Keepout& keepout : board.keepouts) {
    for (Point& p : keepout.polygon) p.x -= 12 * kMm;
  }
  board.RebuildDerivedData();
  RoutingConfig config;
  config.edge_clearance = 100000;
  auto report = FindDeadTerminals(board, config, nullptr);
  ASSERT_EQ(report.terminals.size(), 1u);
  EXPECT_TRUE(report.terminals[0].off_board);
  EXPECT_EQ(report.terminals[0].fit_width_nm, 0);  // no neck search off the board
  // With edge clearance 0 a net's copper may pass the edge inside its own pad.
  config.edge_clearance = 0;
  report = FindDeadTerminals(board, config, nullptr);
  ASSERT_EQ(report.terminals.size(), 1u);
  EXPECT_FALSE(report.terminals[0].off_board);
}

TEST(FindDeadTerminalsTest, PairAndAreaRulesSetTheRequiredGap) {
  Board board = WalledTerminal(370000, 250000);
  RoutingConfig config;
  const int32_t sig = NetNamed(board, "SIG");
  const int32_t x = NetNamed(board, "X");
  config.pair_clearances.push_back(NetPairClearance{"first", {x}, {sig}, 300000});
  config.pair_clearances.push_back(NetPairClearance{"wide", {sig}, {x}, 400000});
  SortRuleNetLists(config);
  auto report = FindDeadTerminals(board, config, nullptr);
  ASSERT_EQ(report.terminals.size(), 1u);
  EXPECT_EQ(report.terminals[0].required_gap_nm, 400000);
  EXPECT_EQ(report.terminals[0].clearance_rule, "wide");
  EXPECT_EQ(report.terminals[0].fit_width_nm, 0);

  // An area rule's clearance replaces the nets' own; a pair rule equal to it does not take over.
  AreaRule area;
  area.name = "court";
  area.polygon = {{-kMm, -kMm}, {kMm, -kMm}, {kMm, kMm}, {-kMm, kMm}};
  area.clearance = 400000;
  config.area_rules.push_back(area);
  report = FindDeadTerminals(board, config, nullptr);
  ASSERT_EQ(report.terminals.size(), 1u);
  EXPECT_EQ(report.terminals[0].required_gap_nm, 400000);
  EXPECT_EQ(report.terminals[0].clearance_rule, "court");
}

TEST(FindDeadTerminalsTest, EmptyReports) {
  RoutingConfig config;
  // No open connection: nothing examined.
  Board joined = OutlinedBoard(-kMm, -kMm, kMm, kMm);
  AddPart(joined, "T1", {0, 0}, {500000, 500000}, "SIG");
  joined.RebuildDerivedData();
  EXPECT_EQ(FindDeadTerminals(joined, config, nullptr).bare_terminals, 0u);
  // Every bare terminal has an exit: counted, not listed.
  const DeadTerminalReport open = FindDeadTerminals(WalledTerminal(3 * kMm), config, nullptr);
  EXPECT_EQ(open.bare_terminals, 2u);
  EXPECT_TRUE(open.terminals.empty());
  // A cancelled search reports nothing.
  RoutingControl control;
  control.Cancel();
  const DeadTerminalReport cancelled = FindDeadTerminals(WalledTerminal(370000), config, &control);
  EXPECT_EQ(cancelled.bare_terminals, 0u);
  EXPECT_TRUE(cancelled.terminals.empty());
}

DeadTerminal Record() {
  DeadTerminal t;
  t.pad = "U3:7";
  t.net_id = 4;
  t.net_name = "SIG";
  t.width_nm = 250000;
  t.clearance_nm = 150000;
  t.pad_size = {500000, 300000};
  t.part = "U3";
  return t;
}

TEST(DescribeDeadTerminalTest, Texts) {
  const std::string neck_rule =
      "(rule \"Default neck at U3\" (condition \"A.NetClass == 'Default' && A.intersectsCourtyard('U3')\") "
      "(constraint track_width (min 0.20mm)))";
  const std::string clearance_rule =
      "(rule \"Power clearance at U3\" (condition \"A.NetClass == 'Power' && A.intersectsCourtyard('U3')\") "
      "(constraint clearance (min 0.12mm)))";
  struct Case {
    const char* name;
    DeadTerminal record;
    std::string text;
    std::string rule;
  };
  std::vector<Case> cases;
  {
    DeadTerminal t = Record();
    t.has_nearest = true;
    t.nearest_pad = "U4:1";
    t.nearest_gap_nm = 120000;
    t.fit_width_nm = 200000;
    cases.push_back({"restricted, nearest without a net, a neck but no class", t,
                     "U3:7 SIG: no exit found by the bounded access search for a 0.25 mm track at 0.15 mm clearance; "
                     "nearest pad U4:1 () has a 0.12 mm bounding-box gap (an estimate). Board infeasibility is not "
                     "proved; try other access directions, layers or via sites. A sampled 0.20 mm neck found an exit",
                     ""});
    t.net_class = "Default";
    t.off_board = false;
    cases.push_back({"restricted with a neck rule", t,
                     cases.back().text + "; a candidate .kicad_dru rule to review: " + neck_rule, neck_rule});
  }
  {
    DeadTerminal t = Record();
    t.net_name.clear();
    t.off_board = true;
    t.fit_width_nm = 200000;
    t.net_class = "Default";
    cases.push_back({"restricted off the board, unnamed net", t,
                     "U3:7 net 4: no exit found by the bounded access search for a 0.25 mm track at 0.15 mm "
                     "clearance; its centre is outside the board outline. Board infeasibility is not proved; try "
                     "other access directions, layers or via sites. A sampled 0.20 mm neck found an exit",
                     ""});
    t.proof_scope = ProofScope::rule_model;
    t.net_name = "SIG";
    cases.push_back({"proven off the board", t, "U3:7 SIG: its centre is off the board, where no track may end", ""});
  }
  {
    DeadTerminal t = Record();
    t.proof_scope = ProofScope::rule_model;
    t.has_nearest = true;
    t.nearest_pad = "U4:1";
    t.nearest_net_name = "GND";
    t.nearest_gap_nm = 120000;
    t.required_gap_nm = 200000;
    t.clearance_net_name = "GND";
    t.clearance_net_class = "Power";
    cases.push_back({"proven too close, with a clearance rule to suggest", t,
                     "U3:7 SIG: U4:1 (GND) is 0.12 mm away, but GND (class Power) keeps 0.20 mm from other nets. The "
                     "two pads are already closer than that, so no track of any width can leave U3:7, and KiCad's DRC "
                     "flags the pair too. Fix: let the clearance near U3 come down to 0.12 mm or less, with this "
                     ".kicad_dru rule: " +
                         clearance_rule,
                     clearance_rule});
    t.clearance_rule = "tight";
    cases.push_back({"proven too close under a named rule", t,
                     "U3:7 SIG: U4:1 (GND) is 0.12 mm away, but the rule \"tight\" keeps them 0.20 mm from other nets. "
                     "The two pads are already closer than that, so no track of any width can leave U3:7. Fix: let "
                     "the clearance near U3 come down to 0.12 mm or less (lower that rule there)",
                     ""});
    t.clearance_rule.clear();
    t.clearance_net_class.clear();
    t.part.clear();
    t.nearest_net_name.clear();
    cases.push_back({"proven too close, nothing known", t,
                     "U3:7 SIG: U4:1 (no net) is 0.12 mm away, but GND keeps 0.20 mm from other nets. The two pads "
                     "are already closer than that, so no track of any width can leave U3:7, and KiCad's DRC flags "
                     "the pair too. Fix: let the clearance near the part come down to 0.12 mm or less (a clearance "
                     "rule inside the part's courtyard in the .kicad_dru)",
                     ""});
  }
  {
    DeadTerminal t = Record();
    t.proof_scope = ProofScope::rule_model;
    cases.push_back({"proven with no neck", t,
                     "U3:7 SIG: no way out for a 0.25 mm track at 0.15 mm clearance from a 0.50 x 0.30 mm pad. Not "
                     "even a 0.01 mm track leaves it, so its neighbours' clearance is not all that blocks it: look "
                     "for a keepout, the board edge or other copper close to it",
                     ""});
    t.fit_width_nm = 200000;
    t.has_nearest = true;
    t.nearest_pad = "U4:1";
    t.nearest_net_name = "GND";
    t.nearest_gap_nm = 300000;
    t.required_gap_nm = 150000;
    cases.push_back({"proven with a neck, no class", t,
                     "U3:7 SIG: no way out for a 0.25 mm track at 0.15 mm clearance from a 0.50 x 0.30 mm pad; U4:1 "
                     "(GND) is 0.30 mm away. The track is too wide for the room beside the pad: a 0.20 mm track "
                     "would leave it. Fix: neck SIG down to 0.20 mm near U3 (a track_width rule inside U3's "
                     "courtyard in the .kicad_dru)",
                     ""});
    t.net_class = "Default";
    cases.push_back({"proven with a neck rule", t,
                     "U3:7 SIG: no way out for a 0.25 mm track at 0.15 mm clearance from a 0.50 x 0.30 mm pad; U4:1 "
                     "(GND) is 0.30 mm away. The track is too wide for the room beside the pad: a 0.20 mm track "
                     "would leave it. Fix: neck SIG down to 0.20 mm near U3, with this .kicad_dru rule: " +
                         neck_rule,
                     neck_rule});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeDeadTerminal(c.record), c.text) << c.name;
    EXPECT_EQ(DeadTerminalRule(c.record), c.rule) << c.name;
  }
  // A restricted finding never suggests a clearance rule.
  DeadTerminal restricted = Record();
  restricted.has_nearest = true;
  restricted.nearest_gap_nm = 100000;
  restricted.required_gap_nm = 200000;
  restricted.clearance_net_class = "Power";
  EXPECT_EQ(DeadTerminalRule(restricted), "");
}

// ---------------------------------------------------------------------------
// Narrow pads

// Part U1 with the given pad on net `net` (joined to a wide partner pad far away).
Board NarrowBoard(Point size, const std::string& net = "SIG", const std::string& type = "smd") {
  Board board = OutlinedBoard(-10 * kMm, -10 * kMm, 20 * kMm, 10 * kMm);
  AddPart(board, "U1", {0, 0}, size, net, type);
  AddPart(board, "J1", {15 * kMm, 0}, {kMm, kMm}, net);
  AddPart(board, "H1", {15 * kMm, 5 * kMm}, {100000, 100000}, "LONE");
  board.RebuildDerivedData();
  return board;
}

RoutingConfig Routed(int64_t width) {
  RoutingConfig config;
  config.trace_width = width;
  return config;
}

TEST(FindNarrowPadsTest, Cases) {
  struct Case {
    const char* name;
    Board board;
    RoutingConfig config;
    size_t narrow;
    int64_t neck;
  };
  RoutingConfig poured = Routed(250000);
  poured.poured_nets = {"SIG"};
  RoutingConfig area_at = Routed(250000);
  AreaRule area;
  area.name = "neck";
  area.polygon = {{-kMm, -kMm}, {kMm, -kMm}, {kMm, kMm}, {-kMm, kMm}};
  area.track_width_min = 200000;
  area_at.area_rules.push_back(area);
  RoutingConfig area_above = area_at;
  area_above.area_rules[0].track_width_min = 220000;
  RoutingConfig necked = Routed(250000);
  necked.neck_down_width = 100000;
  RoutingConfig neck_forbidden = necked;
  neck_forbidden.neck_down_allowed = false;
  RoutingConfig net_rule = Routed(150000);
  net_rule.net_rules.resize(4);
  net_rule.net_rules[1].width = 250000;  // SIG is net 1
  std::vector<Case> cases;
  cases.push_back({"0.20 mm pad, 0.25 mm track", NarrowBoard({200000, 600000}), Routed(250000), 1, 0});
  cases.push_back({"0.20 mm pad, 0.20 mm track", NarrowBoard({200000, 600000}), Routed(200000), 0, 0});
  cases.push_back({"the narrow side is y", NarrowBoard({600000, 200000}), Routed(250000), 1, 0});
  cases.push_back({"the net's own width", NarrowBoard({200000, 600000}), net_rule, 1, 0});
  cases.push_back({"a poured net", NarrowBoard({200000, 600000}), poured, 0, 0});
  cases.push_back({"a pad of no net", NarrowBoard({200000, 600000}, ""), Routed(250000), 0, 0});
  cases.push_back({"a through-hole pad", NarrowBoard({200000, 600000}, "SIG", "thru_hole"), Routed(250000), 0, 0});
  cases.push_back({"a zero-size pad", NarrowBoard({0, 600000}), Routed(250000), 0, 0});
  cases.push_back({"an area rule necking to the pad", NarrowBoard({200000, 600000}), area_at, 0, 0});
  cases.push_back({"an area rule wider than the pad", NarrowBoard({200000, 600000}), area_above, 1, 0});
  cases.push_back({"neck-down fits", NarrowBoard({205000, 600000}), necked, 1, 100000});
  cases.push_back({"neck-down wider than the pad", NarrowBoard({90000, 600000}), necked, 1, 0});
  cases.push_back({"neck-down not allowed", NarrowBoard({205000, 600000}), neck_forbidden, 1, 0});
  for (const Case& c : cases) {
    const std::vector<NarrowPad> pads = FindNarrowPads(c.board, c.config);
    ASSERT_EQ(pads.size(), c.narrow) << c.name;
    if (pads.empty()) continue;
    EXPECT_EQ(pads[0].neck_width_nm, c.neck) << c.name;
    EXPECT_EQ(pads[0].pad, "U1:1") << c.name;
    EXPECT_EQ(pads[0].part, "U1") << c.name;
    EXPECT_EQ(pads[0].width_nm, 250000) << c.name;
    EXPECT_TRUE(pads[0].net_class.empty()) << c.name;
  }
  // The single-pad net LONE's tiny pad is never listed, whatever the track.
  EXPECT_EQ(FindNarrowPads(NarrowBoard({kMm, kMm}), Routed(250000)).size(), 0u);
}

TEST(NarrowPadTextTest, RuleAndSentence) {
  NarrowPad pad;
  pad.pad = "U1:2";
  pad.net_id = 3;
  pad.net_name = "SIG";
  pad.width_nm = 250000;
  pad.pad_width_nm = 205000;
  pad.neck_width_nm = 100000;
  pad.part = "U1";
  EXPECT_EQ(NarrowPadRule(pad), "");  // no class yet
  pad.net_class = "Default";
  const std::string rule =
      "(rule \"Default neck at U1\" (condition \"A.NetClass == 'Default' && A.intersectsCourtyard('U1')\") "
      "(constraint track_width (min 0.20mm)))";
  EXPECT_EQ(NarrowPadRule(pad), rule);
  EXPECT_EQ(DescribeNarrowPad(pad),
            "U1:2 SIG: the 0.20 mm pad is narrower than its 0.25 mm track (class Default). Where the full width cannot leave it, "
                "the router necks to 0.10 mm, the board's minimum track width. To neck it to the pad's own width "
                "instead, add this .kicad_dru rule: " +
                rule);
  pad.neck_width_nm = 200000;  // the pad's width brought down to a hundredth
  EXPECT_EQ(NarrowPadRule(pad), "");
  pad.neck_width_nm = 0;
  pad.net_class.clear();
  pad.net_name.clear();
  pad.pad_width_nm = 150000;
  EXPECT_EQ(DescribeNarrowPad(pad),
            "U1:2 net 3: the 0.15 mm pad is narrower than its 0.25 mm track. No neck the rules allow fits the pad, so "
            "the track overhangs it or does not enter");
}

// ---------------------------------------------------------------------------
// Open connections

// Parts U1 (pads "2" and "10") and C1 on net SIG, the copper given by the tests.
Board LinkBoard() {
  Board board = OutlinedBoard(-10 * kMm, -10 * kMm, 20 * kMm, 10 * kMm);
  AddPart(board, "U1", {0, 0}, {500000, 500000}, "SIG");
  board.footprints[0].pads[0].number = "2";
  Pad ten = board.footprints[0].pads[0];
  ten.number = "10";
  ten.offset = {0, 2 * kMm};
  board.footprints[0].pads.push_back(ten);
  AddPart(board, "C1", {10 * kMm, 0}, {500000, 500000}, "SIG");
  NetNamed(board, "GND");
  board.RebuildDerivedData();
  return board;
}

Airwire Link(Point from, Point to, int32_t net = 1) {
  Airwire link;
  link.from = from;
  link.to = to;
  link.net = net;
  return link;
}

TEST(DiagnoseOpenLinksTest, CorridorCountsAndPadTexts) {
  Board board = LinkBoard();
  const int32_t gnd = NetNamed(board, "GND");
  RoutingConfig config;  // reach 0.25 + 0.25 mm
  AddTrack(board, {5 * kMm, 500000}, {5 * kMm, 3 * kMm}, 200000, "GND");    // exactly at the reach
  AddTrack(board, {6 * kMm, 500001}, {6 * kMm, 3 * kMm}, 200000, "GND");    // a nanometre beyond
  AddTrack(board, {7 * kMm, -kMm}, {7 * kMm, kMm}, 200000, "");             // crosses; net 0
  AddTrack(board, {2 * kMm, 0}, {3 * kMm, 0}, 200000, "SIG");               // own net: never counts
  const Airwire links[] = {Link({0, 0}, {10 * kMm, 0}), Link({1, 1}, {0, 0}, 7)};
  const UnroutedDiagnosis diagnosis = DiagnoseOpenLinks(board, links, config, 0);
  ASSERT_EQ(diagnosis.connections.size(), 2u);
  const UnroutedConnection& shortest = diagnosis.connections[0];  // the 1 nm link of unknown net 7
  EXPECT_EQ(shortest.length_nm, 1);
  EXPECT_EQ(shortest.net_name, "net 7");
  EXPECT_EQ(shortest.from_pad, "?");
  const UnroutedConnection& c = diagnosis.connections[1];
  EXPECT_EQ(c.from_pad, "U1:2");
  EXPECT_EQ(c.to_pad, "C1:1");
  EXPECT_EQ(c.length_nm, 10 * kMm);
  EXPECT_EQ(c.code, "ROUTING_NO_PATH");
  EXPECT_FALSE(c.search_refused);
  EXPECT_EQ(c.corridor_conductors, 2u);
  ASSERT_EQ(c.blockers.size(), 2u);
  EXPECT_EQ(c.blockers[0].net_id, 0);  // equal counts: the smaller net first
  EXPECT_EQ(c.blockers[1].net_id, gnd);
  EXPECT_EQ(c.blockers[1].name, "GND");
  EXPECT_FALSE(c.blockers[1].refused_at.has_value());
  EXPECT_EQ(c.from_pad_conductors, 0u);
  ASSERT_EQ(diagnosis.blocking_nets.size(), 2u);
  // A reach of its own: 1 mm takes in the second GND track too.
  const auto wider = DiagnoseBoardAirwires(board, config, kMm);
  for (const UnroutedConnection& connection : wider.connections) {
    if (connection.to_pad == "C1:1" || connection.from_pad == "C1:1") {
      EXPECT_EQ(connection.corridor_conductors, 3u);
    }
  }
  EXPECT_TRUE(DiagnoseOpenLinks(board, {}, config, 0).connections.empty());
}

TEST(DiagnoseUnroutedTest, RouterBlockersPadTextsAndOrder) {
  Board board = LinkBoard();
  const int32_t sig = NetNamed(board, "SIG");
  const int32_t gnd = NetNamed(board, "GND");
  RoutingConfig config;
  config.via_diameter = 0;  // the near-pad radius falls back to 0.6 mm
  AddTrack(board, {-600000, -kMm}, {-600000, 4 * kMm}, 200000, "GND");  // 0.6 mm from both U1 pads
  MazeTreeRouteResult result;
  NetTreeRouteRecord record;
  record.intent.net_id = sig;
  record.intent.terminals = {{0, 1, {0, 2 * kMm}}, {0, 0, {0, 0}}, {1, 0, {10 * kMm, 0}}, {9, 0, {1, 1}},
                             {0, 5, {2, 2}}};
  record.intent.branches = {{0, 2}, {1, 2}, {3, 4}, {0, 9}};
  FailedBranch out_of_range;
  out_of_range.branch_index = 7;
  FailedBranch bad_terminal;
  bad_terminal.branch_index = 3;
  FailedBranch first;
  first.branch_index = 0;
  first.code = "ROUTING_NO_PATH";
  FailedBranch second;
  second.branch_index = 1;
  second.code = "ROUTING_EXPANSION_BUDGET_EXHAUSTED";
  MazeRouteResult::BlockingNet blocker;
  blocker.net = gnd;
  blocker.refusals = 5;
  blocker.first_point = {3, 4};
  blocker.has_point = true;
  blocker.description = "track";
  second.blocked_by = {blocker};
  FailedBranch unnamed;
  unnamed.branch_index = 2;
  unnamed.code = "ROUTING_TERMINAL_ACCESS_BLOCKED";
  record.failed_branches = {out_of_range, first, bad_terminal, second, unnamed};
  result.nets.push_back(record);
  const UnroutedDiagnosis diagnosis = DiagnoseUnrouted(board, result, config, 0);
  ASSERT_EQ(diagnosis.connections.size(), 3u);
  EXPECT_EQ(diagnosis.connections[0].from_pad, "?");  // the zero-length pair sorts first
  EXPECT_EQ(diagnosis.connections[0].to_pad, "U1:?");
  const UnroutedConnection& a = diagnosis.connections[1];
  const UnroutedConnection& b = diagnosis.connections[2];
  EXPECT_EQ(a.from_pad, "U1:2");  // length 10 mm; the other is longer
  EXPECT_EQ(b.from_pad, "U1:10");
  EXPECT_TRUE(a.search_refused);
  ASSERT_EQ(a.blockers.size(), 1u);
  EXPECT_EQ(a.blockers[0].conductors, 5u);
  EXPECT_EQ(a.blockers[0].refused_at, (Point{3, 4}));
  EXPECT_EQ(a.blockers[0].source, "track");
  EXPECT_EQ(a.blockers[0].name, "GND");
  EXPECT_EQ(a.corridor_conductors, 0u);
  EXPECT_EQ(a.from_pad_conductors, 1u);  // exactly 0.6 mm from U1:2
  EXPECT_EQ(a.to_pad_conductors, 0u);
  EXPECT_FALSE(b.search_refused);
  EXPECT_EQ(b.code, "ROUTING_NO_PATH");
  EXPECT_TRUE(b.blockers.empty());
  EXPECT_EQ(b.from_pad_conductors, 1u);
  ASSERT_EQ(diagnosis.blocking_nets.size(), 1u);
  EXPECT_EQ(diagnosis.blocking_nets[0].conductors, 5u);
  EXPECT_FALSE(diagnosis.blocking_nets[0].refused_at.has_value());
  EXPECT_TRUE(DiagnoseUnrouted(board, MazeTreeRouteResult{}, config, 0).connections.empty());
}

TEST(DiagnoseUnroutedTest, PreviewCopperCountsAndOrderByFirstPad) {
  Board board = LinkBoard();
  RoutingConfig config;
  MazeTreeRouteResult result;
  NetTreeRouteRecord record;
  record.intent.net_id = NetNamed(board, "SIG");
  // Two connections of one length and net: U1:10 -> (0, 0) and U1:2 -> (0, 2 mm).
  record.intent.terminals = {{0, 1, {0, 2 * kMm}}, {0, 0, {0, 0}}};
  record.intent.branches = {{1, 0}, {0, 1}};
  FailedBranch f0;
  f0.branch_index = 0;
  FailedBranch f1;
  f1.branch_index = 1;
  record.failed_branches = {f0, f1};
  result.nets.push_back(record);
  result.preview.segments.push_back(RouteSegment{{-kMm, kMm}, {kMm, kMm}, 0, 200000, 2});
  const UnroutedDiagnosis diagnosis = DiagnoseUnrouted(board, result, config, 0);
  ASSERT_EQ(diagnosis.connections.size(), 2u);
  EXPECT_EQ(diagnosis.connections[0].from_pad, "U1:10");
  EXPECT_EQ(diagnosis.connections[1].from_pad, "U1:2");
  EXPECT_EQ(diagnosis.connections[0].corridor_conductors, 1u);
  ASSERT_EQ(diagnosis.connections[0].blockers.size(), 1u);
  EXPECT_EQ(diagnosis.connections[0].blockers[0].net_id, 2);
  EXPECT_EQ(diagnosis.blocking_nets[0].conductors, 2u);
}

}  // namespace
}  // namespace router::routing
