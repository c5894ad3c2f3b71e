// Reading .dsn design files: the S-expression parser's throughput and peak memory on
// a generated 60 MiB design, the design reader on each real export, and the
// reader on generated designs up to 10,000 components with 100,000 pins,
// whose times should grow linearly with the size.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "specctra/specctra_parser.h"
#include "specctra/specctra_reader.h"
#include "support/peak_memory.h"

namespace {

namespace fs = std::filesystem;
using router::specctra::DsnReader;
using router::specctra::ParseLimits;
using router::specctra::ReadResult;

using router::bench::ResetPeakMemory;
using router::bench::StatusKilobytes;

// A routable two-layer design in um: `components` placements of one ten-pin
// image on a 5 mm grid, and five two-pin nets per component joining it to the
// next one, so 10 pins and 5 nets per component.
std::string GenerateDesign(int components) {
  std::ostringstream out;
  const int columns = 400;
  out << "(pcb generated.dsn\n  (parser (string_quote \")\n    (space_in_quoted_tokens on)\n"
         "    (host_cad generator) (host_version 1))\n  (resolution um 10)\n  (unit um)\n  (structure\n"
         "    (layer F.Cu (type signal) (property (index 0)))\n"
         "    (layer B.Cu (type signal) (property (index 1)))\n"
         "    (boundary (path pcb 0  0 0  2100000 0  2100000 -2100000  0 -2100000  0 0))\n"
         "    (via Via600)\n    (rule (width 200) (clearance 200))\n  )\n  (placement\n    (component IC10\n";
  for (int i = 0; i < components; ++i) {
    out << "      (place U" << i << " " << 5000 + 5000 * (i % columns) << " " << -5000 - 5000 * (i / columns)
        << (i % 7 == 0 ? " back 90" : " front 0") << " (PN IC10))\n";
  }
  out << "    )\n  )\n  (library\n    (image IC10\n      (outline (path signal 100  -1500 1500  1500 1500))\n";
  for (int p = 1; p <= 10; ++p) {
    out << "      (pin Pad600 " << p << " " << (p <= 5 ? -1200 : 1200) << " " << 1000 - 500 * ((p - 1) % 5)
        << ")\n";
  }
  out << "    )\n    (padstack Pad600 (shape (rect F.Cu -300 -200 300 200)) (attach off))\n"
         "    (padstack Via600 (shape (circle F.Cu 600)) (shape (circle B.Cu 600)) (attach off))\n  )\n"
         "  (network\n";
  for (int i = 0; i < components; ++i) {
    for (int j = 1; j <= 5; ++j) {
      out << "    (net N" << i << "_" << j << " (pins U" << i << "-" << j << " U" << (i + 1) % components << "-"
          << j + 5 << "))\n";
    }
  }
  out << "    (class default (circuit (use_via Via600)) (rule (width 200) (clearance 200)))\n  )\n  (wiring\n  )\n)\n";
  return out.str();
}

const std::string& SixtyMegabyteDesign() {
  static const std::string text = [] {
    int components = 200000;
    std::string design = GenerateDesign(components);
    while (design.size() < 60u * 1024 * 1024) design = GenerateDesign(components += 5000);
    return design;
  }();
  return text;
}

void BM_ParseGenerated60MiB(benchmark::State& state) {
  const std::string& text = SixtyMegabyteDesign();
  // The node bound is raised: the measure is the tokenizer and tree builder,
  // and a design this large holds more nodes than the default admits.
  ParseLimits limits = ParseLimits::Default();
  limits.max_nodes = UINT64_MAX;
  const bool peak_known = ResetPeakMemory();
  const int64_t before = StatusKilobytes("VmRSS");
  uint64_t nodes = 0;
  for (auto _ : state) {
    const router::specctra::ParseResult result = router::specctra::ParseDocument(text, limits);
    if (!result.ok) {
      state.SkipWithError(("the generated design does not parse: " + result.diagnostics.at(0).code).c_str());
      break;
    }
    nodes = result.nodes;
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["file_mib"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  state.counters["nodes"] = static_cast<double>(nodes);
  if (peak_known) {
    state.counters["peak_mib"] = static_cast<double>(StatusKilobytes("VmHWM") - before) / 1024.0;
  }
}
BENCHMARK(BM_ParseGenerated60MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<fs::path> RealDesigns() {
  std::vector<fs::path> designs;
  const fs::path boards = fs::path(ROUTER_SOURCE_DIR) / ".." / "shared" / "boards";
  std::error_code ec;
  for (const fs::path& folder : {boards, boards / "modern"}) {
    if (!fs::is_directory(folder, ec)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".dsn") designs.push_back(entry.path());
    }
  }
  std::sort(designs.begin(), designs.end());
  return designs;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void BM_ReadRealDesign(benchmark::State& state) {
  static const std::vector<fs::path> designs = RealDesigns();
  const size_t index = static_cast<size_t>(state.range(0));
  if (index >= designs.size()) {
    state.SkipWithError("real designs not found at ../shared/boards");
    return;
  }
  const std::string text = ReadText(designs[index]);
  state.SetLabel(designs[index].filename().string());
  const DsnReader reader;
  for (auto _ : state) {
    ReadResult result = reader.Parse(text, "real.dsn", ParseLimits::Default(), 256);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRealDesign)->DenseRange(0, 13)->Unit(benchmark::kMillisecond);

// Components with ten pins each; 10,000 is the 100,000-pin design.
void BM_ReadGeneratedDesign(benchmark::State& state) {
  const std::string text = GenerateDesign(static_cast<int>(state.range(0)));
  const DsnReader reader;
  bool read = false;
  for (auto _ : state) {
    ReadResult result = reader.Parse(text, "generated.dsn", ParseLimits::Default(), 256);
    read = result.board.has_value();
    benchmark::DoNotOptimize(result);
  }
  if (!read) state.SkipWithError("the generated design does not read");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["pins"] = static_cast<double>(state.range(0) * 10);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadGeneratedDesign)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
