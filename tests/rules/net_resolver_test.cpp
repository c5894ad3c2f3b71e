#include <gtest/gtest.h>

#include "rules/declarations.h"

namespace router::rules {
namespace {

using Kind = RuleScope::Kind;
using Codes = std::optional<std::vector<int32_t>>;

Board BoardWithNets(std::vector<std::pair<int32_t, std::string>> nets) {
  Board board;
  for (auto& [code, name] : nets) board.nets.push_back({code, name});
  return board;
}

RuleScope Leaf(Kind kind, std::vector<std::string> names, std::vector<int32_t> codes = {}) {
  return RuleScope{kind, std::move(names), std::move(codes), {}};
}

RuleScope Of(Kind kind, std::vector<RuleScope> parts) { return RuleScope{kind, {}, {}, std::move(parts)}; }

TEST(NetResolverTest, ResolvesByKind) {
  const Board board =
      BoardWithNets({{0, ""}, {9, "VCC"}, {3, "GND"}, {7, "SIG"}, {5, "RF1"}, {-2, "odd"}, {4, "GND"}});
  const NetResolver resolve = NetResolverFor(board, {{"RF1", "RF"}, {"SIG", "RF"}, {"VCC", "POWER"}});
  struct Case {
    RuleScope scope;
    Codes expected;
    const char* what;
  };
  const Case cases[] = {
      {RuleScope{}, std::vector<int32_t>{3, 4, 5, 7, 9}, "everything: positive codes, ascending"},
      {Leaf(Kind::nets, {"GND"}), std::vector<int32_t>{3, 4}, "a shared name selects both"},
      {Leaf(Kind::nets, {"NOPE"}), std::vector<int32_t>{}, "unknown name selects nothing"},
      {Leaf(Kind::nets, {"NOPE"}, {7, 0}), std::vector<int32_t>{7}, "codes select too, never net 0"},
      {Leaf(Kind::net_class, {"RF"}), std::vector<int32_t>{5, 7}, "class"},
      {Leaf(Kind::net_class, {"Default"}), std::vector<int32_t>{3, 4}, "unlisted nets are Default"},
      {Leaf(Kind::net_class, {"default"}), std::vector<int32_t>{}, "case counts"},
      {Of(Kind::not_, {Leaf(Kind::nets, {"GND"})}), std::vector<int32_t>{5, 7, 9}, "not(nets GND)"},
      {Of(Kind::not_, {Leaf(Kind::nets, {"GND"}), Leaf(Kind::nets, {"VCC"})}), std::nullopt, "not of two"},
      {Of(Kind::not_, {}), std::nullopt, "not of none"},
      {Of(Kind::all_of, {}), std::vector<int32_t>{}, "all_of of none"},
      {Of(Kind::any_of, {}), std::vector<int32_t>{}, "any_of of none"},
      {Of(Kind::any_of, {Leaf(Kind::nets, {"GND"}), Leaf(Kind::layers, {"F.Cu"})}), std::nullopt,
       "a part not about nets"},
      {Of(Kind::any_of, {Leaf(Kind::nets, {"VCC"}), Leaf(Kind::net_class, {"RF"})}), std::vector<int32_t>{5, 7, 9},
       "union"},
      {Of(Kind::all_of, {Leaf(Kind::net_class, {"RF"}), Leaf(Kind::nets, {"SIG", "GND"})}), std::vector<int32_t>{7},
       "intersection"},
      {Leaf(Kind::inside_area, {"A"}), std::nullopt, "area"},
      {Leaf(Kind::footprint, {"U1"}), std::nullopt, "footprint"},
      {Leaf(static_cast<Kind>(12), {}), std::nullopt, "unknown kind"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(c.scope), c.expected) << c.what;
}

TEST(NetResolverTest, OnlyTheUnconnectedNetSelectsNothing) {
  const NetResolver resolve = NetResolverFor(BoardWithNets({{0, ""}}), {});
  EXPECT_EQ(resolve(RuleScope{}), Codes(std::vector<int32_t>{}));
}

TEST(NetResolverTest, KeepsItsOwnCopies) {
  NetResolver resolve;
  {
    Board board = BoardWithNets({{1, "A"}});
    std::map<std::string, std::string> classes{{"A", "X"}};
    resolve = NetResolverFor(board, classes);
  }
  EXPECT_EQ(resolve(Leaf(Kind::net_class, {"X"})), Codes(std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace router::rules
