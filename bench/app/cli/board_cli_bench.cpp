#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/cli/board_cli.h"
#include "app/config/app_config.h"
#include "app/config/settings_text.h"

namespace router::app {
namespace {

// A route-board line of `count` option words and values after the command.
std::vector<std::string> LongLine(size_t count) {
  std::vector<std::string> words = {"--route-board", "b.kicad_pcb", "--output", "r.kicad_pcb", "--style", "off"};
  while (words.size() < count) {
    words.insert(words.end(), {"--seed", "7", "--poured", "GND", "--rules", "a.rules", "--relax", "--clearance",
                               "200000", "--rip-up-victim-nets", "4,2,9"});
  }
  return words;
}

// The defaults text is read once per parse; the words add the rest.
void BM_ParseBoardCommand(benchmark::State& state) {
  const std::vector<std::string> words = LongLine(static_cast<size_t>(state.range(0)));
  const std::vector<std::string_view> views(words.begin(), words.end());
  const std::string defaults = ProductSettingsText(BuiltInProductSettings());
  for (auto _ : state) {
    BoardCliOptions options = ParseBoardCommand(views, defaults);
    benchmark::DoNotOptimize(options);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseBoardCommand)->Arg(500)->Arg(5000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace router::app
