#include "rules/script_state.h"

#include <gtest/gtest.h>

#include "rules/builtin_chunks.h"
#include "rules/rule_texts.h"

namespace router::app {
namespace {

using rules::Declaration;

// A state with the vocabulary loaded, as every script runs in.
struct Sandbox {
  explicit Sandbox(ScriptLimits limits = {}, uint64_t seed = 0) : state(seed, limits) {
    std::string error;
    ok = state.Valid() && RunVocabulary(state, error);
  }

  // Runs the text as board.rules.lua; the error text, or empty.
  std::string Run(const std::string& text) {
    std::string error;
    state.Run(text, "=board.rules.lua", false, error);
    return error;
  }

  ScriptState state;
  bool ok = false;
};

// The declarations of a script, or the one error its run or read gives.
struct Outcome {
  std::vector<Declaration> declarations;
  std::string error;
};

Outcome Declare(const std::string& text) {
  Sandbox sandbox;
  Outcome outcome;
  outcome.error = sandbox.Run(text);
  if (!outcome.error.empty()) return outcome;
  std::optional<std::vector<Declaration>> read = sandbox.state.Take("board.rules.lua", outcome.error);
  if (read) outcome.declarations = std::move(*read);
  return outcome;
}

TEST(BuiltinChunksTest, HoldsTheVocabularyAndTheMoveOrderTablePrecompiled) {
  const auto chunks = BuiltinRuleChunks();
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].name, "vocabulary.lua");
  EXPECT_EQ(chunks[1].name, "move_order.lua");
  for (const BuiltinRuleChunk& chunk : chunks) {
    ASSERT_GE(chunk.bytes.size(), 6u);
    EXPECT_EQ(chunk.bytes.substr(0, 4), "\x1bLua");
    EXPECT_EQ(static_cast<unsigned char>(chunk.bytes[4]), 0x54);  // the Lua of this build
    EXPECT_EQ(chunk.bytes[5], '\0');
  }
}

TEST(SandboxTest, OffersOnlyTheSafeLibraries) {
  ScriptState state(0, ScriptLimits{});
  ASSERT_TRUE(state.Valid());
  std::string error;
  state.Run(R"lua(
    for _, name in ipairs({"load", "loadfile", "dofile", "require", "collectgarbage", "io", "os", "coroutine",
                           "package", "debug", "loadstring"}) do
      assert(_G[name] == nil, name)
    end
    assert(math.random == nil and math.randomseed == nil and string.dump == nil)
    assert(table.concat and string.format and utf8.char and math.floor)
  )lua",
            "=fresh", false, error);
  EXPECT_EQ(error, "");
}

TEST(SandboxTest, RandomIsSeededAndChecksItsInterval) {
  Sandbox a({}, 7);
  Sandbox b({}, 7);
  EXPECT_EQ(a.Run("for i = 1, 50 do local v = random(5) assert(v >= 1 and v <= 5) end "
                  "assert(random(3, 3) == 3) for i = 1, 50 do local v = random(-3, 3) assert(v >= -3 and v <= 3) end"),
            "");
  EXPECT_EQ(a.Run("random(0)"), "board.rules.lua:1: bad argument #1 to 'random' (an empty interval)");
  EXPECT_EQ(a.Run("random(5, 4)"), "board.rules.lua:1: bad argument #1 to 'random' (an empty interval)");
  EXPECT_EQ(a.Run("random(math.mininteger, math.maxinteger)"), "");
  a.Run("print(random(1000000), random(1000000), random(-5, 5))");
  b.Run("print(random(1000000), random(1000000), random(-5, 5))");
  Sandbox other({}, 8);
  other.Run("print(random(1000000), random(1000000), random(-5, 5))");
  const std::vector<std::string> from_a = a.state.TakePrinted();
  EXPECT_NE(from_a, b.state.TakePrinted());  // a drew more values before
  Sandbox b2({}, 7);
  b2.Run("print(random(1000000), random(1000000), random(-5, 5))");
  Sandbox a2({}, 7);
  a2.Run("print(random(1000000), random(1000000), random(-5, 5))");
  EXPECT_EQ(a2.state.TakePrinted(), b2.state.TakePrinted());
  EXPECT_NE(other.state.TakePrinted(), b.state.TakePrinted());
  // The first value from seed 0: SplitMix64's first output modulo 10.
  Sandbox c({}, 0);
  c.Run("print(random(0, 9))");
  const uint64_t first = 0xE220A8397B1DCDAFULL;
  EXPECT_EQ(c.state.TakePrinted(), std::vector<std::string>{std::to_string(first % 10)});
}

TEST(SandboxTest, PrintIsCapturedAndDebugLineNamesTheLine) {
  Sandbox sandbox;
  EXPECT_EQ(sandbox.Run("print(1, 'a', nil)\nprint()\nprint(setmetatable({}, {__tostring = function() return 'T' end}))\n"
                        "print(debug_line())\nprint(debug_line(1000))"),
            "");
  EXPECT_EQ(sandbox.state.TakePrinted(), (std::vector<std::string>{"1\ta\tnil", "", "T", "4", "0"}));
  EXPECT_TRUE(sandbox.state.TakePrinted().empty());
}

TEST(SandboxTest, ErrorsComeBackAsText) {
  Sandbox sandbox;
  EXPECT_EQ(sandbox.Run("error({})"), "an error without a message");
  EXPECT_EQ(sandbox.Run("error('', 0)"), "an error without a message");
  EXPECT_EQ(sandbox.Run("error('')"), "board.rules.lua:1: ");
  EXPECT_EQ(sandbox.Run("error(42)"), "42");
  EXPECT_EQ(sandbox.Run("x = "), "board.rules.lua:1: unexpected symbol near <eof>");
  std::string error;
  EXPECT_FALSE(sandbox.state.Run(BuiltinRuleChunks()[0].bytes, "=x", false, error));
  EXPECT_NE(error.find("attempt to load a binary chunk"), std::string::npos) << error;
  EXPECT_FALSE(sandbox.state.Run("return 1", "=x", true, error));
  EXPECT_NE(error.find("attempt to load a text chunk"), std::string::npos) << error;
}

TEST(SandboxTest, TheInstructionLimitCannotBeEscaped) {
  Sandbox sandbox({67108864, 200000});
  EXPECT_EQ(sandbox.Run("while true do end"), "the script ran past its instruction limit");
  // Past the limit every chunk fails at once, also one that catches the
  // error and tries again.
  EXPECT_EQ(sandbox.Run("local n = 0\nwhile true do pcall(function() while true do end end) n = n + 1 end"),
            "the script ran past its instruction limit");
  EXPECT_EQ(sandbox.Run("local x = 1"), "the script ran past its instruction limit");
}

TEST(SandboxTest, TheMemoryLimitHoldsAndTheStateStaysUsable) {
  Sandbox sandbox({4 << 20, 200000000});
  ASSERT_TRUE(sandbox.ok);
  EXPECT_EQ(sandbox.Run("local t = {} for i = 1, 1e7 do t[i] = i end"), "not enough memory");
  EXPECT_EQ(sandbox.Run("x = 1 + 1 print(x)"), "");
  EXPECT_EQ(sandbox.state.TakePrinted(), std::vector<std::string>{"2"});
  // Printed lines count against the same limit.
  EXPECT_NE(sandbox.Run("local s = string.rep('x', 1000000) for i = 1, 10 do print(s) end").find("not enough memory"),
            std::string::npos);
  EXPECT_LE(sandbox.state.TakePrinted().size(), 4u);
  EXPECT_EQ(sandbox.Run("print(string.rep('y', 1000000))"), "");
}

TEST(VocabularyTest, StatementsAndTheirRefusals) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"rule{id = ''}", "board.rules.lua:1: a rule needs an id"},
      {"rule{}", "board.rules.lua:1: a rule needs an id"},
      {"rule{color = 1}", "board.rules.lua:1: rule has no field 'color'"},
      {"rule{zeta = 1, alpha = 2}", "board.rules.lua:1: rule has no field 'alpha'"},
      {"local t = {id = 'a'}\nrule(t)\nrule(t)", "board.rules.lua:3: rule has no field '__line'"},
      {"rule 'x'", "board.rules.lua:1: rule takes a table: rule{ id = ..., ... }"},
      {"disable(1)", "board.rules.lua:1: disable takes a rule id"},
      {"hook('after_route', function() end)",
       "board.rules.lua:1: hook takes a stage: after_fanout, after_grid, after_hand_off or after_rip_up"},
      {"hook('after_grid', 3)", "board.rules.lua:1: hook takes a function: hook('after_grid', function(view) ... end)"},
      {"x = um('1')", "board.rules.lua:1: a length needs a number"},
      {"x = nets{1}", "board.rules.lua:1: nets takes names"},
      {"x = inside_area(3)", "board.rules.lua:1: area needs a name or a list of names"},
      {"x = all_of(1)", "board.rules.lua:1: all_of combines scopes"},
      {"x = not_({})", "board.rules.lua:1: not combines scopes"},
  };
  for (const Case& c : cases) EXPECT_EQ(Declare(c.script).error, c.error) << c.script;
}

TEST(ReaderTest, ReadsRulesInCallOrder) {
  const Outcome outcome = Declare(R"lua(
rule{id = "geometry.clearance", set = {clearance = mm(0.15)}}
rule{id = "x.new", zone = "policy", kind = "weighted", weight = 2.5, kernel = "seed", doc = "d", ref = "r",
     set = {value = 3.0, on = true, mode = "fast", pts = coords{0, 1, 2, 3}, who = names{"U1"}, plain = {"A", "B"},
            none = names{}, nothing = coords{}, w = mil(1), a = nm(2.5), b = nm(-2.5), c = mm(0.0000004)}}
disable "policy.seed"
rule{id = "geometry.clearance"}
disable ""
)lua");
  ASSERT_EQ(outcome.error, "");
  ASSERT_EQ(outcome.declarations.size(), 5u);
  const Declaration& first = outcome.declarations[0];
  EXPECT_EQ(first.source, "script:board.rules.lua:2");
  EXPECT_EQ(first.parameters.at("clearance"), rules::LengthValue(150000));
  EXPECT_FALSE(first.zone || first.kind || first.kernel || first.weight);
  const Declaration& second = outcome.declarations[1];
  EXPECT_EQ(second.zone, rules::RuleZone::policy);
  EXPECT_EQ(second.kind, rules::RuleKind::weighted);
  EXPECT_EQ(second.weight, 2.5);
  EXPECT_EQ(second.kernel, "seed");
  EXPECT_EQ(second.doc, "d");
  EXPECT_EQ(second.ref, "r");
  const rules::ParameterMap expected{{"value", rules::CountValue(3)},
                                     {"on", rules::FlagValue(true)},
                                     {"mode", rules::NameValue("fast")},
                                     {"pts", rules::CoordsValue({0, 1, 2, 3})},
                                     {"who", rules::NamesValue({"U1"})},
                                     {"plain", rules::NamesValue({"A", "B"})},
                                     {"none", rules::NamesValue({})},
                                     {"nothing", rules::CoordsValue({})},
                                     {"w", rules::LengthValue(25400)},
                                     {"a", rules::LengthValue(3)},
                                     {"b", rules::LengthValue(-2)},
                                     {"c", rules::LengthValue(0)}};
  EXPECT_EQ(second.parameters, expected);
  EXPECT_TRUE(outcome.declarations[2].disable);
  EXPECT_EQ(outcome.declarations[2].id, "policy.seed");
  EXPECT_EQ(outcome.declarations[2].source, "script:board.rules.lua:6");
  EXPECT_EQ(outcome.declarations[3].id, "geometry.clearance");
  EXPECT_TRUE(outcome.declarations[4].disable);
  EXPECT_TRUE(outcome.declarations[4].id.empty());
}

TEST(ReaderTest, RefusesValuesAndFields) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"rule{id = 'a', set = {width = 0.2}}",
       "board.rules.lua:1: width: a count must be whole; use mm(), um(), mil() or nm() for a length"},
      {"rule{id = 'a', set = {width = 1e16}}",
       "board.rules.lua:1: width: a count must be whole; use mm(), um(), mil() or nm() for a length"},
      {"rule{id = 'a', set = {w = mm(0/0)}}", "board.rules.lua:1: w: a length must be a finite number of nanometres"},
      {"rule{id = 'a', set = {w = mm(1e300)}}", "board.rules.lua:1: w: a length must be a finite number of nanometres"},
      {"rule{id = 'a', set = {l = {}}}",
       "board.rules.lua:1: l: an empty list could be names or coordinates; write names{} or coords{}"},
      {"rule{id = 'a', set = {l = coords{1.5}}}",
       "board.rules.lua:1: l: a list holds names (names{...}) or whole coordinates (coords{...})"},
      {"rule{id = 'a', set = {l = {'a', 1}}}",
       "board.rules.lua:1: l: a list holds names (names{...}) or whole coordinates (coords{...})"},
      {"rule{id = 'a', set = {l = names{'a', nil, 'c'}}}",
       "board.rules.lua:1: l: a list holds names (names{...}) or whole coordinates (coords{...})"},
      {"rule{id = 'a', set = {l = names'GND'}}",
       "board.rules.lua:1: l: a list holds names (names{...}) or whole coordinates (coords{...})"},
      {"rule{id = 'a', set = {f = print}}", "board.rules.lua:1: f: not a value the router takes"},
      {"rule{id = 'a', set = {[1] = 2}}", "board.rules.lua:1: parameter names are strings"},
      {"rule{id = 'a', set = 3}", "board.rules.lua:1: set must be a table"},
      {"rule{id = 'a', zone = 'geo'}", "board.rules.lua:1: no zone geo"},
      {"rule{id = 'a', kind = 'soft'}", "board.rules.lua:1: kind is hard or weighted"},
      {"rule{id = 'a', weight = '2'}", "board.rules.lua:1: weight must be a number"},
      {"rule{id = 'a', doc = 3}", "board.rules.lua:1: doc must be a string"},
      {"rule{id = 'a', when = 3}",
       "board.rules.lua:1: when must be a scope, such as net_class'RF', or a KiCad condition string"},
      {"rule{id = 'a', when = {}}", "board.rules.lua:1: when must be a scope, such as net_class'RF'"},
      {"rule{id = 'a', when = \"A.Type == 'via'\"}",
       "board.rules.lua:1: when \"A.Type == 'via'\": A.Type selects an item kind, which no script scope expresses"},
      {"rule{id = 'ok'}\nrule{id = 'a', zone = 'x', kind = 'y'}", "board.rules.lua:2: kind is hard or weighted"},
      {"__declared = 1", "the vocabulary is not loaded"},
      {"__declared[1] = 5", "board.rules.lua: a declaration that is not a table"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Declare(c.script);
    EXPECT_EQ(outcome.error, c.error) << c.script;
    EXPECT_TRUE(outcome.declarations.empty()) << c.script;
  }
}

TEST(ReaderTest, ScopesAndConditions) {
  const Outcome outcome = Declare(R"lua(
rule{id = "a", when = net_class'RF'}
rule{id = "b", when = net_class{"RF"}}
rule{id = "c", when = any_of(nets{"GND", "VCC"}, not_(inside_courtyard'U1'))}
rule{id = "d", when = not_(layers'F.Cu', nets'X')}
rule{id = "e", when = "A.NetClass != 'RF'"}
rule{id = "f", when = "A.insideCourtyard('U1') || A.intersectsCourtyard('U1')"}
rule{id = "g", when = "  "}
rule{id = "h", when = all_of()}
rule{id = "i", when = inside_area'Zone'}
)lua");
  ASSERT_EQ(outcome.error, "");
  ASSERT_EQ(outcome.declarations.size(), 9u);
  std::vector<std::string> texts;
  for (const Declaration& d : outcome.declarations) texts.push_back(rules::RuleScopeText(d.scope));
  EXPECT_EQ(texts, (std::vector<std::string>{"net_class:RF", "net_class:RF", "any_of(nets:GND,VCC;not(courtyard:U1))",
                                             "not(layers:F.Cu)", "not(net_class:RF)",
                                             "any_of(courtyard:U1;courtyard:U1)", "", "all_of()", "area:Zone"}));
  EXPECT_EQ(outcome.declarations[0].scope, outcome.declarations[1].scope);
  EXPECT_EQ(outcome.declarations[8].scope.kind, rules::RuleScope::Kind::inside_area);
}

TEST(ReaderTest, ConditionRefusals) {
  struct Case {
    const char* condition;
    const char* reason;
  };
  const Case cases[] = {
      {"A.NetClass == 'x' && B.Layer == 'y'",
       "a condition on B names the other item of a pair; a rule in a script is about one item"},
      {"A.Type == 'via'", "A.Type selects an item kind, which no script scope expresses"},
      {"A.Net == B.Net", "A.Net against B.Net compares two items, which no script scope expresses"},
      {"A.intersectsFrontCourtyard('U1')", "front courtyard intersection requires the native track/pad pair kernel"},
      {"A.NetClass == ", "a condition outside the subset the router reads"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Declare(std::string("rule{id = 'a', when = \"") + c.condition + "\"}");
    EXPECT_EQ(outcome.error, std::string("board.rules.lua:1: when \"") + c.condition + "\": " + c.reason)
        << c.condition;
  }
}

TEST(ReaderTest, ScopeDepth) {
  auto nested = [](int depth) {
    std::string text = "nets'A'";
    for (int i = 1; i < depth; ++i) text = "not_(" + text + ")";
    return "rule{id = 'a', when = " + text + "}";
  };
  EXPECT_EQ(Declare(nested(17)).error, "");
  EXPECT_EQ(Declare(nested(18)).error, "board.rules.lua:1: a scope nested too deeply");
  // A chain of conditions nests as deep as it is long.
  std::string chain = "A.NetClass == 'a'";
  for (int i = 0; i < 20; ++i) chain += " && A.NetClass == 'a'";
  EXPECT_EQ(Declare("rule{id = 'a', when = \"" + chain + "\"}").error, "board.rules.lua:1: a scope nested too deeply");
}

TEST(ReaderTest, ListsWithAHugeRawLengthAreWalkedByWhatTheyHold) {
  const Outcome outcome = Declare(R"lua(
local l = {}
for i = 1, 41 do l[i] = "n" .. i end
l[2^40] = "far"
rule{id = "a", set = {n = names(l)}}
rule{id = "b", when = {__scope = "nets", names = l}}
)lua");
  // The far entry opens a hole inside the raw length when the border lands
  // on it; either way the read ends quickly.
  if (outcome.error.empty()) {
    ASSERT_EQ(outcome.declarations.size(), 2u);
  } else {
    EXPECT_EQ(outcome.error, "board.rules.lua:5: n: a list holds names (names{...}) or whole coordinates (coords{...})");
  }
}

TEST(ReaderTest, EachReadTakesOnlyTheNewDeclarations) {
  Sandbox sandbox;
  ASSERT_EQ(sandbox.Run("rule{id = 'a'}"), "");
  std::string error;
  EXPECT_EQ(sandbox.state.Take("s", error)->size(), 1u);
  EXPECT_EQ(sandbox.state.Take("s", error)->size(), 0u);
  ASSERT_EQ(sandbox.Run("rule{id = 'b'} rule{id = 'c'}"), "");
  EXPECT_EQ(sandbox.state.Take("s", error)->size(), 2u);
}

}  // namespace
}  // namespace router::app
