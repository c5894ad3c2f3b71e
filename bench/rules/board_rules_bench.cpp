// The native configuration, the run's rule registry and board rule
// resolution per call, on a real board and on generated ones.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kicad/kicad_project.h"
#include "kicad/kicad_reader.h"
#include "rules/board_routing.h"
#include "rules/board_rules.h"
#include "rules/rule_sources.h"
#include "support/test_paths.h"

namespace router::app {
namespace {

struct Prepared {
  Board board;
  kicad::ProjectRules project;
  BoardRoutingOptions options;
  RuleAttribution attribution;
};

void Resolve(Prepared& prepared, const std::filesystem::path& project_path,
             const std::vector<routing::RoutingIssue>& issues) {
  const BoardRuleSet set = ResolveBoardRules(prepared.board, prepared.project, RuleDefaults{}, false, false);
  prepared.options.net_rules = set.net_rules;
  prepared.options.pair_clearances = set.pair_clearances;
  prepared.options.hole_spacings = set.hole_spacings;
  prepared.options.area_rules = set.area_rules;
  prepared.options.keepouts = set.keepouts;
  AttributeProject(prepared.attribution, prepared.board, project_path, prepared.project, issues, set.outcomes, false,
                   false);
}

// carte_test with its own project.
const Prepared& RealBoard() {
  static const Prepared prepared = [] {
    Prepared p;
    const auto path = testing::BoardsDir() / "carte_test.kicad_pcb";
    p.board = kicad::KicadReader().Read(path);
    const kicad::ProjectReadResult read = kicad::ReadProjectRules(path);
    p.project = *read.rules;
    Resolve(p, read.project_path, read.issues);
    return p;
  }();
  return prepared;
}

// `nets` nets spread over `classes` classes, every class with its own
// sizes, assigned by name patterns.
Prepared Generated(int nets, int classes) {
  Prepared p;
  p.board.layers = {{0, "F.Cu", true}, {31, "B.Cu", true}};
  for (int i = 1; i <= nets; ++i) p.board.nets.push_back({i, "C" + std::to_string(i % classes) + "_N" + std::to_string(i)});
  p.project.net_classes.push_back({"Default"});
  for (int c = 0; c < classes; ++c) {
    const std::string name = "C" + std::to_string(c);
    p.project.net_classes.push_back({name, 200000 + c * 1000, 150000 + c * 1000, 600000, 300000});
    p.project.patterns.push_back({name + "_*", name});
  }
  p.project.min_hole_to_hole = 250000;
  return p;
}

const Prepared& GeneratedBoard() {
  static const Prepared prepared = [] {
    Prepared p = Generated(5000, 50);
    Resolve(p, "generated.kicad_pro", {});
    return p;
  }();
  return prepared;
}

void BM_BuildNativeRoutingConfig(benchmark::State& state, const Prepared& (*board)()) {
  if (board == &RealBoard && testing::BoardsDir().empty()) return state.SkipWithError("real boards not found");
  const Prepared& p = board();
  for (auto _ : state) {
    routing::RoutingConfig config = BuildNativeRoutingConfig(p.board, p.options);
    benchmark::DoNotOptimize(config.net_rules.data());
  }
}

void BM_RuleRegistryFor(benchmark::State& state, const Prepared& (*board)()) {
  if (board == &RealBoard && testing::BoardsDir().empty()) return state.SkipWithError("real boards not found");
  const Prepared& p = board();
  const routing::RoutingConfig config = BuildNativeRoutingConfig(p.board, p.options);
  for (auto _ : state) {
    rules::Registry registry = RuleRegistryFor(config, p.attribution, {});
    benchmark::DoNotOptimize(registry.entries.data());
  }
  state.counters["entries"] = static_cast<double>(RuleRegistryFor(config, p.attribution, {}).entries.size());
}

BENCHMARK_CAPTURE(BM_BuildNativeRoutingConfig, carte_test, &RealBoard)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildNativeRoutingConfig, generated_5000_nets, &GeneratedBoard)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RuleRegistryFor, carte_test, &RealBoard)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RuleRegistryFor, generated_5000_nets, &GeneratedBoard)->Unit(benchmark::kMillisecond);

// 200 custom rules over 2,000 nets in 20 classes: class rules, class pairs,
// area rules, and every tenth rule an and of two ors of 8 (64 alternatives).
void BM_ResolveBoardRules(benchmark::State& state) {
  Prepared p = Generated(2000, 20);
  Keepout area;
  area.name = "Zone1";
  area.polygon = {{0, 0}, {5000000, 0}, {5000000, 5000000}, {0, 5000000}};
  p.board.keepouts.push_back(area);
  std::string text = "(version 1)\n";
  for (int i = 0; i < 200; ++i) {
    const std::string a = "C" + std::to_string(i % 20);
    const std::string b = "C" + std::to_string((i + 7) % 20);
    std::string condition;
    switch (i % 5) {
      case 0: {
        std::string left, right;
        for (int k = 0; k < 8; ++k) {
          left += (k ? " || " : "") + std::string("A.NetClass == 'C") + std::to_string(k) + "'";
          right += (k ? " || " : "") + std::string("A.NetClass == 'C") + std::to_string(k + 8) + "'";
        }
        condition = "(" + left + ") && (" + right + ")";
        break;
      }
      case 1:
        condition = "A.NetClass == '" + a + "' && B.NetClass == '" + b + "'";
        break;
      case 2:
        condition = "A.NetClass == '" + a + "' && A.insideArea('Zone1')";
        break;
      default:
        condition = "A.NetClass == '" + a + "'";
        break;
    }
    text += "(rule r" + std::to_string(i) + " (condition \"" + condition +
            "\") (constraint clearance (min 0.2mm)) (constraint track_width (min 0.15mm)))\n";
  }
  p.project.custom_rules = kicad::ParseCustomRules(text, "bench.kicad_dru").rules;
  for (auto _ : state) {
    BoardRuleSet set = ResolveBoardRules(p.board, p.project, RuleDefaults{}, false, false);
    benchmark::DoNotOptimize(set.outcomes.data());
  }
}
BENCHMARK(BM_ResolveBoardRules)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace router::app
