#include "rules/rule_scripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/combined/stage_hooks.h"
#include "core/sha256.h"
#include "rules/builtin_chunks.h"
#include "rules/script_state.h"
#include "rules/tuning_records.h"

namespace router::app {
namespace {

ScriptState& Loaded(ScriptState& state, const std::string& text) {
  std::string error;
  EXPECT_TRUE(RunVocabulary(state, error)) << error;
  EXPECT_TRUE(state.Run(text, "@board.rules.lua", false, error)) << error;
  return state;
}

StageView SmallView(const rules::Registry* registry) {
  StageView view;
  view.stage = HookStage::after_grid;
  view.wanted = 5;
  view.joined = 3;
  view.open = {{7, "SIG", {1, 2}, {3, 4}}, {8, "CLK", {5, 6}, {7, 8}}};
  view.nets = {{7, "SIG", 2, 1}, {8, "CLK", 3, 1}};
  view.tracks = 11;
  view.vias = 2;
  view.rules = registry;
  return view;
}

TEST(HooksTest, DeclaredHooksListStagesAndLines) {
  ScriptState state(0, ScriptLimits{});
  Loaded(state, "hook('after_grid', function(v) end)\n\nhook('after_rip_up', function(v) end)\n__hooks[3] = 5");
  std::string error;
  EXPECT_EQ(state.DeclaredHooks(error),
            (std::vector<std::pair<std::string, int64_t>>{{"after_grid", 1}, {"after_rip_up", 3}, {"", 0}}));
  EXPECT_EQ(error, "");
  ScriptState none(0, ScriptLimits{});
  Loaded(none, "__hooks = 3");
  EXPECT_TRUE(none.DeclaredHooks(error).empty());
  // A list with a hole inside its raw length has no order of hooks.
  ScriptState holes(0, ScriptLimits{});
  Loaded(holes, "hook('after_grid', function(v) end) __hooks = {__hooks[1], nil, __hooks[1]}");
  EXPECT_TRUE(holes.DeclaredHooks(error).empty());
  EXPECT_EQ(error, "the hooks could not be read");
}

TEST(HooksTest, AHookSeesAFreshViewOfTheBoardAndItsRules) {
  rules::Registry registry;
  rules::RuleRecord record;
  record.id = "geometry.clearance";
  record.kernel = "clearance";
  record.source = "current";
  record.parameters = {{"clearance", rules::LengthValue(200000)},
                       {"odd", rules::ParameterValue{rules::ParameterUnit::Flag, int64_t{1}}},
                       {"list", rules::ParameterValue{rules::ParameterUnit::Names, std::string("x")}}};
  registry.Add(record);
  ScriptState state(0, ScriptLimits{});
  Loaded(state, R"lua(
hook("after_grid", function(view)
  local r = view.rules["geometry.clearance"]
  print(view.stage, view.connections.wanted, view.connections.joined, view.connections.open, #view.open,
        view.open[2].net, view.open[2].from.x, view.nets[1].name, view.nets[2].pads, view.tracks, view.vias,
        view.hand_off, view.rip_up.attempts, r.zone, r.kind, r.kernel, r.source, r.status, r.weight,
        r.set.clearance, r.set.odd, #r.set.list)
  view.tracks = 99
  rule{id = "geometry.clearance", set = {clearance = mm(0.3)}}
end)
)lua");
  const StageView view = SmallView(&registry);
  std::string error;
  EXPECT_TRUE(state.CallHook(1, view, error)) << error;
  EXPECT_TRUE(state.CallHook(1, view, error)) << error;
  const std::string line = "after_grid\t5\t3\t2\t2\tCLK\t5\tSIG\t3\t11\t2\tnil\t0\tgeometry\thard\tclearance\tcurrent\t"
                           "unsupported\tnil\t200000\tfalse\t0";  // odd and list are not the kernel's
  EXPECT_EQ(state.TakePrinted(), (std::vector<std::string>{line, line}));
  const auto proposals = state.Take("board.rules.lua", error);
  ASSERT_TRUE(proposals.has_value()) << error;
  EXPECT_EQ(proposals->size(), 2u);
  EXPECT_EQ(proposals->front().parameters.at("clearance"), rules::LengthValue(300000));
}

TEST(HooksTest, HookFailures) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"hook('after_grid', function(v) hook('after_grid', function() end) end)", "a hook declares no hook"},
      {"hook('after_grid', function(v) __hooks[1] = nil end)", "a hook declares no hook"},
      {"hook('after_grid', function(v) error({}) end)", "the hook failed without a message"},
      {"hook('after_grid', function(v) error('', 0) end)", "the hook failed without a message"},
      {"hook('after_grid', function(v) error('bad', 0) end)", "bad"},
      {"hook('after_grid', function(v) local x = v.nothing.here end)",
       "board.rules.lua:1: attempt to index a nil value (field 'nothing')"},
      {"hook('after_grid', function(v) end) __hooks[1] = 3", "the script replaced a hook"},
      {"hook('after_grid', function(v) end) __hooks[1].run = 3", "the script replaced a hook's function"},
      {"hook('after_grid', function(v) end) __hooks = nil", "the script replaced the list of hooks"},
  };
  for (const Case& c : cases) {
    ScriptState state(0, ScriptLimits{});
    Loaded(state, c.script);
    std::string error;
    EXPECT_FALSE(state.CallHook(1, SmallView(nullptr), error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  // The list is restored after a hook that declared a hook, and the state
  // stays usable.
  ScriptState state(0, ScriptLimits{});
  Loaded(state, "hook('after_grid', function(v) hook('after_grid', function() end) end)");
  std::string error;
  EXPECT_FALSE(state.CallHook(1, SmallView(nullptr), error));
  EXPECT_EQ(state.DeclaredHooks(error).size(), 1u);
  // A hook that drops the list finishes; the next call finds no list.
  ScriptState dropper(0, ScriptLimits{});
  Loaded(dropper, "hook('after_grid', function(v) __hooks = nil end)");
  error.clear();
  EXPECT_TRUE(dropper.CallHook(1, SmallView(nullptr), error)) << error;
  EXPECT_FALSE(dropper.CallHook(1, SmallView(nullptr), error));
  EXPECT_EQ(error, "the script replaced the list of hooks");
}

TEST(LoadRuleScriptTextTest, LoadsDeclarationsPrintsAndHooks) {
  const std::string text =
      "print('one') print('two') print('three')\nrule{id = 'policy.seed', set = {value = random(1000)}}\n"
      "hook('after_grid', function(v) end)\nhook('after_rip_up', function(v) end)\n";
  std::string error;
  auto set = LoadRuleScriptText(text, "board.rules.lua", 5, error, ScriptLimits{});
  ASSERT_NE(set, nullptr) << error;
  ASSERT_EQ(set->scripts.size(), 1u);
  const rules::ScriptInfo& info = set->scripts[0];
  EXPECT_EQ(info.name, "board.rules.lua");
  EXPECT_EQ(info.sha256, Sha256Hexadecimal(text));
  EXPECT_EQ(info.declarations, 1u);
  EXPECT_EQ(info.printed, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(info.hooks, (std::vector<std::string>{"after_grid:3", "after_rip_up:4"}));
  EXPECT_EQ(info.text, text);
  EXPECT_EQ(set->declarations.at(0).source, "script:board.rules.lua:2");
  EXPECT_TRUE(set->net_classes.empty());
  auto again = LoadRuleScriptText(text, "board.rules.lua", 5, error, ScriptLimits{});
  EXPECT_EQ(again->declarations.at(0).parameters, set->declarations.at(0).parameters);
  auto reseeded = LoadRuleScriptText(text, "board.rules.lua", 6, error, ScriptLimits{});
  EXPECT_EQ(reseeded->scripts[0].sha256, info.sha256);
}

TEST(LoadRuleScriptTextTest, Refusals) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"rule{id = 'a', set = {w = 0.5}}",
       "s.lua:1: w: a count must be whole; use mm(), um(), mil() or nm() for a length"},
      {"error('stop')", "s.lua:1: stop"},
      {std::string(BuiltinRuleChunks()[1].bytes), ""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(LoadRuleScriptText(c.text, "s.lua", 0, error, ScriptLimits{}), nullptr);
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_NE(error.find("attempt to load a binary chunk"), std::string::npos) << error;
    }
  }
}

TEST(LoadRuleScriptsTest, LoadsFilesInOrder) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "rule_scripts_test";
  std::filesystem::create_directories(dir);
  const auto first = dir / "a.rules.lua";
  const auto second = dir / "b.rules.lua";
  std::ofstream(first) << "rule{id = 'x.a'}\nrule{id = 'x.b'}\n";
  std::ofstream(second) << "\ndisable 'x.c'\n";
  std::string error;
  auto empty = LoadRuleScripts({}, 0, error, ScriptLimits{});
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->declarations.empty());
  auto set = LoadRuleScripts({first, second}, 0, error, ScriptLimits{});
  ASSERT_NE(set, nullptr) << error;
  ASSERT_EQ(set->declarations.size(), 3u);
  EXPECT_EQ(set->declarations[0].source, "script:a.rules.lua:1");
  EXPECT_EQ(set->declarations[2].source, "script:b.rules.lua:2");
  ASSERT_EQ(set->scripts.size(), 2u);
  EXPECT_EQ(set->scripts[0].name, first.string());
  EXPECT_EQ(set->scripts[1].name, second.string());
  const auto missing = dir / "missing.rules.lua";
  EXPECT_EQ(LoadRuleScripts({first, missing}, 0, error, ScriptLimits{}), nullptr);
  EXPECT_EQ(error, missing.string() + ": cannot be read");
  EXPECT_EQ(LoadRuleScripts({dir}, 0, error, ScriptLimits{}), nullptr);
  EXPECT_EQ(error, dir.string() + ": cannot be read");
  std::filesystem::remove_all(dir);
}

TEST(BuiltinChunkRecordsTest, MoveOrderRecordMatchesTheTuningRecord) {
  std::string error;
  const std::optional<rules::RuleRecord> record = FittedMoveOrderRecord(error);
  ASSERT_TRUE(record.has_value()) << error;
  EXPECT_EQ(record->id, "policy.move_order");
  EXPECT_EQ(record->source, "builtin:move_order.lua");
  EXPECT_EQ(record->zone, rules::RuleZone::policy);
  EXPECT_EQ(record->kind, rules::RuleKind::weighted);
  EXPECT_EQ(record->weight, 1.0);
  const std::vector<rules::RuleRecord> tuning =
      rules::TuningRecords({}, {}, {}, "default", {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(record->parameters, tuning.back().parameters);
  EXPECT_EQ(record->doc, tuning.back().doc);
  EXPECT_EQ(record->ref, tuning.back().ref);
  // No record chunk is compiled in yet.
  EXPECT_TRUE(BuiltinRuleRecords(error).empty());
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace router::app
