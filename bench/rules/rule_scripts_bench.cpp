#include <benchmark/benchmark.h>

#include <string>

#include "app/combined/stage_hooks.h"
#include "rules/config_records.h"
#include "rules/declarations.h"
#include "rules/rule_scripts.h"
#include "rules/script_state.h"

namespace router::app {
namespace {

void BM_NewStateWithVocabulary(benchmark::State& state) {
  for (auto _ : state) {
    ScriptState script(0, ScriptLimits{});
    std::string error;
    benchmark::DoNotOptimize(RunVocabulary(script, error));
  }
}
BENCHMARK(BM_NewStateWithVocabulary)->Unit(benchmark::kMicrosecond);

std::string Rules(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "rule{id = 'x.rule" + std::to_string(i) +
            "', zone = 'policy', kind = 'weighted', kernel = 'seed', when = net_class'pwr', "
            "set = {clearance = mm(0.2), nets = names{'A', 'B'}, on = true}, doc = 'a rule'}\n";
  }
  return text;
}

void BM_LoadRules(benchmark::State& state) {
  const std::string text = Rules(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string error;
    auto set = LoadRuleScriptText(text, "bench.rules.lua", 0, error, ScriptLimits{});
    benchmark::DoNotOptimize(set.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadRules)->Arg(1000)->Unit(benchmark::kMillisecond);

// 1,000 declarations, each a clearance over one net, over a configuration
// with 1,000 per-net rules.
void BM_ApplyToConfig(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Board board;
  rules::DeclarationSet set;
  routing::RoutingConfig config;
  config.net_rules.assign(static_cast<size_t>(count) + 1, routing::NetRule{200000, 150000, 600000, 300000, 0});
  for (int i = 1; i <= count; ++i) {
    board.nets.push_back({i, "N" + std::to_string(i)});
    rules::Declaration d;
    d.id = "x.net" + std::to_string(i);
    d.kernel = "clearance";
    d.scope = rules::RuleScope{rules::RuleScope::Kind::nets, {"N" + std::to_string(i)}, {}, {}};
    d.parameters = {{"clearance", rules::LengthValue(200000)}};
    d.source = "script:bench:" + std::to_string(i);
    set.declarations.push_back(std::move(d));
  }
  for (auto _ : state) {
    routing::RoutingConfig derived = rules::ApplyToConfig(config, set, board);
    benchmark::DoNotOptimize(derived.net_rules.data());
  }
}
BENCHMARK(BM_ApplyToConfig)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CallHook(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  StageView view;
  view.stage = HookStage::after_grid;
  for (int i = 1; i <= count; ++i) {
    view.nets.push_back({i, "N" + std::to_string(i), 2, 1});
    view.open.push_back({i, "N" + std::to_string(i), {i * 1000, 0}, {i * 1000, 5000}});
  }
  rules::Registry registry;
  for (rules::RuleRecord& r : rules::RecordsFromConfig(routing::RoutingConfig{}, "current")) registry.Add(std::move(r));
  view.rules = &registry;
  ScriptState script(0, ScriptLimits{64 << 20, UINT64_MAX});
  std::string error;
  RunVocabulary(script, error);
  script.Run("hook('after_grid', function(v) local n = 0 for _, net in ipairs(v.nets) do n = n + net.open end end)",
             "=bench", false, error);
  for (auto _ : state) {
    benchmark::DoNotOptimize(script.CallHook(1, view, error));
  }
}
BENCHMARK(BM_CallHook)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace router::app
