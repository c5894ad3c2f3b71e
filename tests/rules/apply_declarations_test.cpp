#include <gtest/gtest.h>

#include "kicad/kicad_project.h"
#include "kicad/kicad_reader.h"
#include "rules/config_records.h"
#include "rules/config_support.h"
#include "rules/declarations.h"
#include "rules/rule_scripts.h"
#include "rules/rules_support.h"
#include "support/test_paths.h"

namespace router::rules {
namespace {

using Kind = RuleScope::Kind;
constexpr const char* kWhere = "script:board.rules.lua:3";

Registry ConfigRegistry() {
  Registry registry;
  for (RuleRecord& r : RecordsFromConfig(routing::RoutingConfig{}, "configuration")) registry.Add(std::move(r));
  return registry;
}

Declaration Declared(std::string id, std::optional<std::string> kernel, ParameterMap parameters = {},
                     RuleScope scope = {}) {
  Declaration d;
  d.id = std::move(id);
  d.kernel = std::move(kernel);
  d.parameters = std::move(parameters);
  d.scope = std::move(scope);
  d.source = kWhere;
  return d;
}

Declaration Disable(std::string id) {
  Declaration d;
  d.id = std::move(id);
  d.disable = true;
  d.source = kWhere;
  return d;
}

// Nets 4 and 9 are of class "pwr"; net 2 is not.
NetResolver Resolver() {
  static const Board board = [] {
    Board b;
    b.nets = {{0, ""}, {2, "SIG"}, {4, "VCC"}, {9, "VBUS"}};
    return b;
  }();
  return NetResolverFor(board, {{"VCC", "pwr"}, {"VBUS", "pwr"}});
}

RuleScope Class(std::string name) { return RuleScope{Kind::net_class, {std::move(name)}, {}, {}}; }

void Apply(Registry& registry, Declaration declaration, const NetResolver& resolver = Resolver()) {
  DeclarationSet set;
  set.declarations.push_back(std::move(declaration));
  ApplyDeclarations(registry, set, resolver);
}

const std::string kScopeTail = " is applied by the router only to the clearance, trace_width, via_geometry and "
                               "net_class kernels over nets";

TEST(ApplyDeclarationsTest, DecisionTable) {
  struct Case {
    const char* what;
    Declaration declaration;
    NetResolver resolver;
    const char* id;                // the entry to look at afterwards
    RuleStatus status;
    std::string reason;            // of that entry
    std::string note;              // the note added to it, or empty
  };
  Declaration weighted_kind = Declared("geometry.clearance", std::string("clearance"),
                                       {{"clearance", LengthValue(300000)}});
  weighted_kind.kind = RuleKind::weighted;
  Declaration full_new = Declared("geometry.extra", std::string("clearance"), {{"clearance", LengthValue(1)}});
  full_new.zone = RuleZone::geometry;
  full_new.kind = RuleKind::hard;
  Declaration unknown_kernel = full_new;
  unknown_kernel.id = "custom.thing";
  unknown_kernel.kernel = "mystery";
  const Case cases[] = {
      {"disable weighted", Disable("policy.seed"), Resolver(), "policy.seed", RuleStatus::disabled,
       "by script:board.rules.lua:3; the router's default applies", ""},
      {"disable hard", Disable("geometry.clearance"), Resolver(), "geometry.clearance", RuleStatus::applied, "",
       "refused from script:board.rules.lua:3: a hard rule cannot be disabled"},
      {"disable none", Disable("nothing.here"), Resolver(), "nothing.here", RuleStatus::unsupported,
       "disable names no rule", ""},
      {"scoped, other kernel", Declared("x.scoped", std::string("hole_clearance"), {}, Class("pwr")), Resolver(),
       "x.scoped", RuleStatus::unsupported, "a scope of net_class:pwr" + kScopeTail, ""},
      {"scoped, no kernel, existing", Declared("geometry.clearance", std::nullopt, {}, Class("pwr")), Resolver(),
       "geometry.clearance", RuleStatus::applied, "",
       "refused from script:board.rules.lua:3: a scope of net_class:pwr" + kScopeTail},
      {"scoped over an area", Declared("x.area", std::string("clearance"), {}, RuleScope{Kind::inside_area, {"A", "B"}, {}, {}}),
       Resolver(), "x.area", RuleStatus::unsupported, "a scope of area:A,B" + kScopeTail, ""},
      {"scoped without a board", Declared("x.board", std::string("clearance"), {}, Class("pwr")), NetResolver(),
       "x.board", RuleStatus::unsupported, "a scope of net_class:pwr" + kScopeTail, ""},
      {"scoped, existing id", Declared("geometry.clearance", std::string("clearance"), {}, Class("pwr")), Resolver(),
       "geometry.clearance", RuleStatus::applied, "",
       "refused from script:board.rules.lua:3: a scoped rule needs an id of its own, not an existing one"},
      {"scoped, parameter without per-net form",
       Declared("x.via", std::string("via_geometry"),
                {{"diameter", LengthValue(1)}, {"drill", LengthValue(1)}, {"annular", LengthValue(1)}}, Class("pwr")),
       Resolver(), "x.via", RuleStatus::unsupported,
       "kernel via_geometry has no per-net parameter annular the router reads", ""},
      {"scoped, first bad name in order",
       Declared("x.width", std::string("trace_width"), {{"width", LengthValue(1)}, {"minimum", LengthValue(1)}},
                Class("pwr")),
       Resolver(), "x.width", RuleStatus::unsupported,
       "kernel trace_width has no per-net parameter minimum the router reads", ""},
      {"scoped, selects nothing", Declared("x.none", std::string("clearance"), {{"clearance", LengthValue(1)}},
                                           Class("rf")),
       Resolver(), "x.none", RuleStatus::inert, "its scope selects no net on this board", ""},
      {"scoped, selects nets", Declared("x.pwr", std::string("clearance"), {{"clearance", LengthValue(400000)}},
                                        Class("pwr")),
       Resolver(), "x.pwr", RuleStatus::applied, "applied to 2 net(s) as their own rules (geometry.net.*)", ""},
      {"unscoped, kind differs", weighted_kind, Resolver(), "geometry.clearance", RuleStatus::applied, "",
       "refused from script:board.rules.lua:3: it changes the rule's kind or kernel, which a script may not"},
      {"unscoped change", Declared("geometry.clearance", std::nullopt, {{"clearance", LengthValue(300000)}}),
       Resolver(), "geometry.clearance", RuleStatus::applied, "", "overridden by script:board.rules.lua:3"},
      {"unscoped new, incomplete", Declared("x.half", std::string("clearance")), Resolver(), "x.half",
       RuleStatus::unsupported, "a new rule names its zone, kind and kernel", ""},
      {"unscoped new, kernel in table", full_new, Resolver(), "geometry.extra", RuleStatus::unsupported,
       "the router reads no new board-wide id for kernel clearance; to change the board-wide rule, declare id "
       "geometry.clearance",
       ""},
      {"unscoped new, kernel not in table", unknown_kernel, Resolver(), "custom.thing", RuleStatus::unsupported,
       "no kernel named mystery", ""},
  };
  for (const Case& c : cases) {
    Registry registry = ConfigRegistry();
    Apply(registry, c.declaration, c.resolver);
    const RuleEntry* entry = registry.Find(c.id);
    ASSERT_NE(entry, nullptr) << c.what;
    EXPECT_EQ(entry->status, c.status) << c.what;
    EXPECT_EQ(entry->reason, c.reason) << c.what;
    if (c.note.empty()) {
      EXPECT_TRUE(entry->notes.empty()) << c.what << ": " << entry->notes.front();
    } else {
      ASSERT_EQ(entry->notes.size(), 1u) << c.what;
      EXPECT_EQ(entry->notes[0], c.note) << c.what;
    }
  }
}

TEST(ApplyDeclarationsTest, AnUnknownDisableIsAWeightedPolicyRuleOfNoKernel) {
  Registry registry;
  Apply(registry, Disable("nothing.here"));
  const RuleEntry& entry = registry.entries.at(0);
  EXPECT_EQ(entry.kernel, "(none)");
  EXPECT_EQ(entry.zone, RuleZone::policy);
  EXPECT_EQ(entry.kind, RuleKind::weighted);
  EXPECT_EQ(entry.weight, 1.0);
}

TEST(ApplyDeclarationsTest, ScopedRulesBecomePerNetRules) {
  Registry registry = ConfigRegistry();
  Apply(registry, Declared("x.via", std::string("via_geometry"),
                           {{"diameter", LengthValue(900000)}, {"drill", LengthValue(450000)}}, Class("pwr")));
  for (const char* id : {"geometry.net.4", "geometry.net.9"}) {
    const RuleEntry* net = registry.Find(id);
    ASSERT_NE(net, nullptr) << id;
    EXPECT_EQ(net->kernel, "net_class");
    EXPECT_EQ(net->scope.kind, Kind::nets);
    EXPECT_EQ(net->scope.net_codes.size(), 1u);
    EXPECT_EQ(net->parameters.at("width"), LengthValue(250000));
    EXPECT_EQ(net->parameters.at("clearance"), LengthValue(250000));
    EXPECT_EQ(net->parameters.at("minimum_width"), LengthValue(0));
    // via_diameter and via_drill are exact: a change of a hard rule is refused.
    EXPECT_EQ(net->parameters.at("via_diameter"), LengthValue(800000));
    EXPECT_EQ(net->notes.size(), 2u);
  }
  EXPECT_EQ(registry.Find("geometry.net.2"), nullptr);
  // A later scope over the same net reaches the same entry; a larger
  // clearance tightens it.
  Apply(registry, Declared("x.wide", std::string("clearance"), {{"clearance", LengthValue(500000)}},
                           RuleScope{Kind::nets, {"VCC"}, {}, {}}));
  EXPECT_EQ(registry.Find("geometry.net.4")->parameters.at("clearance"), LengthValue(500000));
  EXPECT_EQ(registry.Find("geometry.net.4")->source, kWhere);
}

TEST(ApplyDeclarationsTest, UnscopedChangeTakesTheEntrysShape) {
  Registry registry = ConfigRegistry();
  Declaration d = Declared("policy.seed", std::nullopt, {{"value", CountValue(42)}});
  d.zone = RuleZone::geometry;
  d.doc = "ignored";
  Apply(registry, d);
  const RuleEntry& entry = *registry.Find("policy.seed");
  EXPECT_EQ(entry.parameters.at("value"), CountValue(42));
  EXPECT_EQ(entry.zone, RuleZone::policy);
  EXPECT_EQ(entry.doc, "The run's seed for every seeded choice.");
  EXPECT_EQ(entry.notes, std::vector<std::string>{"overridden by script:board.rules.lua:3"});
}

TEST(ApplyToConfigTest, AnEmptySetReturnsTheConfigurationUnchanged) {
  routing::RoutingConfig config;
  config.clearance = 123;
  config.net_rules.resize(3);  // trailing all-zero entries survive only without a round trip
  config.pair_clearances.push_back({"P", {7, 2, 7}, {1}, 5});
  const routing::RoutingConfig back = ApplyToConfig(config, DeclarationSet{}, Board{});
  EXPECT_EQ(back.clearance, 123);
  EXPECT_EQ(back.net_rules.size(), 3u);
  EXPECT_EQ(back.pair_clearances[0].first, (std::vector<int32_t>{7, 2, 7}));
}

TEST(ApplyToConfigTest, DeclarationsReachTheConfiguration) {
  Board board;
  board.nets = {{0, ""}, {1, "GND"}, {2, "VCC"}, {3, "SIG"}};
  DeclarationSet set;
  set.net_classes = {{"SIG", "signal"}};
  set.declarations.push_back(Declared("x.default", std::string("clearance"), {{"clearance", LengthValue(400000)}},
                                      Class("Default")));
  set.declarations.push_back(Declared("policy.search_grid", std::nullopt, {{"step", LengthValue(100000)}}));
  set.declarations.push_back(Disable("policy.pattern_routing"));
  Declaration area = Declared("x.area", std::string("area_rule"), {{"nets", NamesValue({"3", "1", "3"})}},
                              RuleScope{Kind::inside_area, {"A"}, {}, {}});
  area.zone = RuleZone::geometry;
  area.kind = RuleKind::hard;
  set.declarations.push_back(area);
  routing::RoutingConfig config;
  config.pattern_routing = true;
  config.net_workers = 6;
  const routing::RoutingConfig back = ApplyToConfig(config, set, board);
  ASSERT_EQ(back.net_rules.size(), 3u);
  EXPECT_EQ(back.net_rules[1].clearance, 400000);
  EXPECT_EQ(back.net_rules[2].clearance, 400000);
  EXPECT_EQ(back.net_rules[1].width, 250000);
  EXPECT_EQ(back.grid_step, 100000);
  EXPECT_FALSE(back.pattern_routing);
  EXPECT_EQ(back.net_workers, 6u);
  ASSERT_EQ(back.area_rules.size(), 1u);
  EXPECT_EQ(back.area_rules[0].nets, (std::vector<int32_t>{1, 3}));
}

TEST(ApplyToConfigTest, ARefusedDeclarationLeavesTheConfigurationsOwnRecords) {
  routing::RoutingConfig config;
  config.clearance = 300000;
  DeclarationSet set;
  Declaration d = Declared("geometry.clearance", std::string("trace_width"), {{"width", LengthValue(1)}});
  set.declarations.push_back(d);
  EXPECT_TRUE(testing::SameConfig(ApplyToConfig(config, set, Board{}), ThroughRegistry(config)));
}

// A clearance scoped to a project net class reaches exactly that class's nets.
TEST(ApplyToConfigBoardTest, ANetClassRuleReachesItsNetsOnRealBoards) {
  ROUTER_REQUIRE_BOARDS();
  struct Case {
    const char* board;
    const char* net_class;
    size_t nets;
  };
  for (const Case& c : {Case{"carte_test", "pwr", 6}, Case{"complex_hierarchy", "power", 5},
                        Case{"pic_programmer", "POWER", 2}}) {
    const auto path = router::testing::BoardsDir() / (std::string(c.board) + ".kicad_pcb");
    const Board board = kicad::KicadReader().Read(path);
    const kicad::ProjectReadResult project = kicad::ReadProjectRules(path);
    ASSERT_TRUE(project.Found()) << c.board;
    std::string error;
    std::shared_ptr<DeclarationSet> loaded = app::LoadRuleScriptText(
        std::string("rule{id = 'board.power_clearance', kernel = 'clearance', when = net_class'") + c.net_class +
            "', set = {clearance = mm(0.4)}}",
        "board.rules.lua", 0, error, app::ScriptLimits{});
    ASSERT_NE(loaded, nullptr) << error;
    DeclarationSet set = *loaded;
    for (const Net& net : board.nets) set.net_classes[net.name] = kicad::ResolveNetClass(*project.rules, net.name);
    Registry registry = ConfigRegistry();
    ApplyDeclarations(registry, set, NetResolverFor(board, set.net_classes));
    EXPECT_EQ(registry.Find("board.power_clearance")->reason,
              "applied to " + std::to_string(c.nets) + " net(s) as their own rules (geometry.net.*)")
        << c.board;
    const routing::RoutingConfig config = ApplyToConfig(routing::RoutingConfig{}, set, board);
    size_t with_rule = 0;
    for (const Net& net : board.nets) {
      const bool in_class = net.code > 0 && set.net_classes[net.name] == c.net_class;
      const int64_t clearance = config.RuleFor(net.code).clearance;
      EXPECT_EQ(clearance, in_class ? 400000 : 0) << c.board << " " << net.name;
      if (clearance == 400000) ++with_rule;
    }
    EXPECT_EQ(with_rule, c.nets) << c.board;
  }
}

}  // namespace
}  // namespace router::rules
