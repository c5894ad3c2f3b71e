// Benchmark of reading move records: a record of 100,000 lines mixing
// placement lines, comments and routing moves.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/moves/move_record.h"

namespace router::app {
namespace {

// A record of exactly `lines` lines: groups of a placement line, a reason
// line and one routing move of three lines, then comment lines.
std::string LongRecord(int lines) {
  std::vector<std::string> body;
  const auto size = static_cast<size_t>(lines - 1);  // the header is a line too
  body.reserve(size);
  for (int i = 0; body.size() + 5 <= size; ++i) {
    body.push_back("PLACE \"U" + std::to_string(i) + "\" X12.5 Y-3.25 A90 ; reason: auto-place");
    body.push_back("; reason: the nets of parts moved by hand");
    body.push_back("RIPUP \"GND\" U1:4 C3:2");
    body.push_back("AVOID X1.000001 Y2 R0.5");
    body.push_back("RELAY grid SETTINGS abc FROM def");
  }
  while (body.size() < size) body.push_back("; end");
  return RecordText(body);
}

void BM_ParseRecord(benchmark::State& state) {
  const std::string text = LongRecord(static_cast<int>(state.range(0)));
  uint64_t commands = 0;
  for (auto _ : state) {
    const RecordParse parse = ParseRecord(text);
    if (!parse.error.empty()) {
      state.SkipWithError(parse.error.c_str());
      return;
    }
    commands = parse.commands.size();
    benchmark::DoNotOptimize(parse.commands.data());
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseRecord)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace router::app
