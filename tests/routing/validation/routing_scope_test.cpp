#include "routing/validation/routing_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace router::routing {
namespace {

Board BoardWithNets(const std::vector<std::pair<int32_t, std::string>>& nets) {
  Board board;
  for (const auto& [code, name] : nets) board.nets.push_back(Net{code, name});
  return board;
}

// A board shaped like the reader's output: net 0 unnamed, then named nets,
// one name borne twice and one net with a negative number.
Board SampleBoard() {
  return BoardWithNets({{0, ""},
                        {1, "GND"},
                        {2, "VCC"},
                        {3, "SDA"},
                        {4, "SCL"},
                        {5, "Twin"},
                        {6, "Twin"},
                        {-2, "Negative"},
                        {7, "gnd2"}});
}

struct ScopeCase {
  const char* title;
  std::vector<std::string_view> names;
  std::vector<int32_t> nets;
  std::vector<RoutingIssue> issues;
};

TEST(ResolveRoutingScopeTest, ResolvesSelectionsIntoNetsOrFindings) {
  const std::vector<ScopeCase> cases = {
      {"empty selection", {}, {}, {{"ROUTING_SELECTION_EMPTY", ""}}},
      {"descending numbers come out ascending", {"SCL", "SDA", "GND"}, {1, 3, 4}, {}},
      {"duplicate drops every resolved number",
       {"GND", "VCC", "GND"},
       {},
       {{"ROUTING_SELECTION_DUPLICATE", "GND"}}},
      {"each later occurrence is its own finding",
       {"GND", "GND", "GND"},
       {},
       {{"ROUTING_SELECTION_DUPLICATE", "GND"}, {"ROUTING_SELECTION_DUPLICATE", "GND"}}},
      {"case matters", {"gnd"}, {}, {{"ROUTING_SELECTION_STALE", "gnd"}}},
      {"no trimming", {"GND "}, {}, {{"ROUTING_SELECTION_STALE", "GND "}}},
      {"no lookup by number", {"1"}, {}, {{"ROUTING_SELECTION_STALE", "1"}}},
      {"the empty name is net 0's", {""}, {}, {{"ROUTING_SELECTION_AMBIGUOUS", ""}}},
      {"a name borne twice", {"Twin"}, {}, {{"ROUTING_SELECTION_AMBIGUOUS", "Twin"}}},
      {"a negative number", {"Negative"}, {}, {{"ROUTING_SELECTION_AMBIGUOUS", "Negative"}}},
      {"findings in selection order, one stale among good names",
       {"GND", "Nope", "VCC", "Twin", "SDA", "Nope", "Other"},
       {},
       {{"ROUTING_SELECTION_STALE", "Nope"},
        {"ROUTING_SELECTION_AMBIGUOUS", "Twin"},
        {"ROUTING_SELECTION_DUPLICATE", "Nope"},
        {"ROUTING_SELECTION_STALE", "Other"}}},
  };
  const Board board = SampleBoard();
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.title);
    const RoutingScope scope = ResolveRoutingScope(board, c.names);
    EXPECT_EQ(scope.nets, c.nets);
    EXPECT_EQ(scope.issues, c.issues);
    EXPECT_EQ(scope.Valid(), c.issues.empty());
  }
}

TEST(ResolveRoutingScopeTest, EmptyNameIsStaleWithoutAnUnnamedNet) {
  const Board board = BoardWithNets({{1, "A"}});
  const RoutingScope scope = ResolveRoutingScope(board, {""});
  EXPECT_EQ(scope.issues, (std::vector<RoutingIssue>{{"ROUTING_SELECTION_STALE", ""}}));
}

TEST(ResolveRoutingScopeTest, BoardWithoutNetsMakesEveryNameStale) {
  const RoutingScope scope = ResolveRoutingScope(Board{}, {"A", "B"});
  EXPECT_EQ(scope.issues, (std::vector<RoutingIssue>{{"ROUTING_SELECTION_STALE", "A"},
                                                    {"ROUTING_SELECTION_STALE", "B"}}));
  EXPECT_TRUE(scope.nets.empty());
}

TEST(ResolveRoutingScopeTest, ElevenGoodNamesGiveAValidScope) {
  std::vector<std::pair<int32_t, std::string>> nets;
  std::vector<std::string> names;
  for (int32_t i = 11; i >= 1; --i) {
    nets.push_back({i * 10, "N" + std::to_string(i)});
    names.push_back("N" + std::to_string(i));
  }
  const Board board = BoardWithNets(nets);
  const std::vector<std::string_view> views(names.begin(), names.end());
  const RoutingScope scope = ResolveRoutingScope(board, views);
  ASSERT_TRUE(scope.Valid());
  ASSERT_EQ(scope.nets.size(), 11u);
  EXPECT_TRUE(std::is_sorted(scope.nets.begin(), scope.nets.end()));
  EXPECT_EQ(scope.nets.front(), 10);
  EXPECT_EQ(scope.nets.back(), 110);
}

TEST(RoutingScopeTest, ContainsIsAnExactSearchOverTheStoredNets) {
  const Board board = SampleBoard();
  const RoutingScope scope = ResolveRoutingScope(board, {"VCC", "GND", "gnd2"});
  ASSERT_EQ(scope.nets, (std::vector<int32_t>{1, 2, 7}));
  EXPECT_TRUE(scope.Contains(1));
  EXPECT_TRUE(scope.Contains(7));
  for (int32_t absent : {-1, 0, 3, 4, 6, 8, 1000}) EXPECT_FALSE(scope.Contains(absent)) << absent;

  const RoutingScope bad = ResolveRoutingScope(board, {"VCC", "Nope"});
  for (int32_t net : {0, 1, 2, 7}) EXPECT_FALSE(bad.Contains(net)) << net;
}

TEST(RoutingScopeTest, DefaultScopeIsNotValid) {
  const RoutingScope scope;
  EXPECT_FALSE(scope.Valid());
  EXPECT_FALSE(scope.Contains(0));
}

}  // namespace
}  // namespace router::routing
