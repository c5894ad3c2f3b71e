#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rules/config_records.h"
#include "rules/rule_texts.h"
#include "rules/rules_model.h"

namespace router::rules {
namespace {

// Per-net records as a board's classes give them: the registry's linear id
// scan is what this measures.
std::vector<RuleRecord> NetRecords(int64_t count) {
  std::vector<RuleRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    RuleRecord record;
    record.id = "geometry.net." + std::to_string(i);
    record.kernel = "net_class";
    record.scope.kind = RuleScope::Kind::nets;
    record.scope.net_codes = {static_cast<int32_t>(i)};
    record.parameters = {{"width", LengthValue(200000)}, {"clearance", LengthValue(150000 + i)}};
    record.source = "configuration";
    records.push_back(std::move(record));
  }
  return records;
}

void BM_RegistryAdd(benchmark::State& state) {
  const std::vector<RuleRecord> records = NetRecords(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<RuleRecord> copy = records;
    Registry registry;
    state.ResumeTiming();
    for (RuleRecord& record : copy) registry.Add(std::move(record));
    benchmark::DoNotOptimize(registry.entries.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegistryAdd)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ListRules(benchmark::State& state) {
  Registry registry;
  for (RuleRecord& record : NetRecords(state.range(0))) registry.Add(std::move(record));
  for (size_t i = 0; i < registry.entries.size(); i += 10) registry.Note(registry.entries[i].id, "overridden by s");
  for (auto _ : state) {
    std::vector<std::string> lines = ListRules(registry);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListRules)->Arg(10000)->Unit(benchmark::kMillisecond);

// A configuration with the given per-net rules and 100 area rules of 1,000
// points each, sent once through the registry.
void BM_ThroughRegistry(benchmark::State& state) {
  routing::RoutingConfig config;
  config.net_rules.resize(static_cast<size_t>(state.range(0)));
  for (routing::NetRule& rule : config.net_rules) rule = {200000, 150000, 600000, 300000, 100000};
  for (int a = 0; a < 100; ++a) {
    routing::AreaRule area;
    area.name = "area" + std::to_string(a);
    for (int p = 0; p < 1000; ++p) area.polygon.push_back({p * 1000, (p * 7919) % 1000000});
    area.clearance = 300000;
    area.nets = {a, a + 1};
    config.area_rules.push_back(std::move(area));
  }
  for (auto _ : state) {
    routing::RoutingConfig back = ThroughRegistry(config);
    benchmark::DoNotOptimize(back.net_rules.data());
  }
}
BENCHMARK(BM_ThroughRegistry)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace router::rules
