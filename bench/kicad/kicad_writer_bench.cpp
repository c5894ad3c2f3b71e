// Writing routed copies of a large synthetic board: appending the copper of a
// big route, publishing the copy, and rewriting many moved footprints in place.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kicad/kicad_placement_writer.h"
#include "kicad/kicad_writer.h"

namespace {

using router::kicad::FormatMillimetres;

constexpr int64_t kMm = 1000000;
constexpr int kNets = 2000;
constexpr int kFootprints = 4000;
constexpr int kPadsPerFootprint = 8;

// A KiCad 6 board text of about `megabytes` MB: footprints with pads, then
// enough existing tracks to reach the size.
struct SyntheticBoard {
  std::string text;
  router::Board board;
};

const SyntheticBoard& BoardOfSize(int64_t megabytes) {
  static std::vector<std::pair<int64_t, SyntheticBoard>> made;
  for (const auto& [size, board] : made) {
    if (size == megabytes) return board;
  }
  SyntheticBoard out;
  out.board.version = 20211014;
  std::string& t = out.text;
  t.reserve(static_cast<size_t>(megabytes) * 1000000 + 4096);
  t += "(kicad_pcb (version 20211014) (generator pcbnew)\n\n  (general\n    (thickness 1.6)\n  )\n\n";
  t += "  (layers\n    (0 \"F.Cu\" signal)\n    (31 \"B.Cu\" signal)\n    (44 \"Edge.Cuts\" user)\n  )\n\n";
  for (int n = 0; n < kNets; ++n) {
    const std::string name = n == 0 ? "" : "N" + std::to_string(n);
    out.board.nets.push_back({n, name});
    t += "  (net " + std::to_string(n) + " \"" + name + "\")\n";
  }
  for (int f = 0; f < kFootprints; ++f) {
    const int64_t x = (f % 80) * 5 * kMm;
    const int64_t y = (f / 80) * 5 * kMm;
    t += "  (footprint \"Package_SO:SOIC-8\" (layer \"F.Cu\")\n";
    t += "    (tstamp 00000000-0000-4000-8000-" + std::to_string(100000000000 + f) + ")\n";
    t += "    (at " + FormatMillimetres(x) + " " + FormatMillimetres(y) + ")\n";
    t += "    (fp_text reference \"U" + std::to_string(f) + "\" (at 0 -3.4) (layer \"F.SilkS\")\n";
    t += "      (effects (font (size 1 1) (thickness 0.15)))\n    )\n";
    t += "    (fp_line (start -1.95 -2.45) (end 1.95 -2.45) (layer \"F.SilkS\") (width 0.12))\n";
    for (int p = 0; p < kPadsPerFootprint; ++p) {
      const int net = 1 + (f * kPadsPerFootprint + p) % (kNets - 1);
      t += "    (pad \"" + std::to_string(p + 1) + "\" smd roundrect (at " + (p < 4 ? "-2.475 " : "2.475 ") +
           FormatMillimetres((p % 4) * 1270000 - 1905000) +
           ") (size 1.95 0.6) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\") (roundrect_rratio 0.25)\n";
      t += "      (net " + std::to_string(net) + " \"N" + std::to_string(net) + "\") (tstamp 00000000-0000-4000-8000-" +
           std::to_string(200000000000 + f * kPadsPerFootprint + p) + "))\n";
    }
    t += "  )\n";
  }
  const size_t target = static_cast<size_t>(megabytes) * 1000000;
  for (int64_t i = 0; t.size() < target; ++i) {
    t += "  (segment (start " + FormatMillimetres(i % 400 * kMm) + " " + FormatMillimetres(i / 400 % 400 * kMm) +
         ") (end " + FormatMillimetres(i % 400 * kMm + 500000) + " " + FormatMillimetres(i / 400 % 400 * kMm) +
         ") (width 0.25) (layer \"F.Cu\") (net " + std::to_string(1 + i % (kNets - 1)) +
         ") (tstamp 00000000-0000-4000-8000-" + std::to_string(300000000000 + i) + "))\n";
  }
  t += ")\n";
  made.emplace_back(megabytes, std::move(out));
  return made.back().second;
}

// A route of `segments` segments and a tenth as many vias.
router::routing::RoutePreview RouteOf(int64_t segments) {
  router::routing::RoutePreview route;
  route.segments.reserve(static_cast<size_t>(segments));
  for (int64_t i = 0; i < segments; ++i) {
    const int64_t x = (i * 7919) % (400 * kMm);
    const int64_t y = (i * 104729) % (300 * kMm);
    route.segments.push_back({{x, y}, {x + 1270000, y + 635000}, static_cast<uint8_t>(i % 2), 200000,
                              static_cast<int32_t>(1 + i % (kNets - 1))});
  }
  for (int64_t i = 0; i < segments / 10; ++i) {
    route.vias.push_back({{(i * 15485863) % (400 * kMm), (i * 32452843) % (300 * kMm)}, 600000, 300000,
                          static_cast<int32_t>(1 + i % (kNets - 1)), 0, 1});
  }
  return route;
}

// 200,000 segments and 20,000 vias per 50 MB of board.
int64_t SegmentsFor(int64_t megabytes) { return megabytes * 4000; }

void BM_AppendRoutedCopper(benchmark::State& state) {
  const int64_t megabytes = state.range(0);
  const SyntheticBoard& board = BoardOfSize(megabytes);
  const auto route = RouteOf(SegmentsFor(megabytes));
  const router::routing::RoutingStackup stackup;
  size_t written = 0;
  for (auto _ : state) {
    const std::string out = router::kicad::AppendRoutedCopper(board.text, board.board, route, stackup);
    written = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(written));
  state.SetComplexityN(static_cast<int64_t>(written));
  state.counters["segments"] = static_cast<double>(route.segments.size());
  state.counters["vias"] = static_cast<double>(route.vias.size());
}
BENCHMARK(BM_AppendRoutedCopper)->Arg(12)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The whole file protocol: read, append, stage, publish.
void BM_WriteRoutedCopy(benchmark::State& state) {
  const SyntheticBoard& board = BoardOfSize(50);
  const auto route = RouteOf(SegmentsFor(50));
  std::string folder_pattern = (std::filesystem::temp_directory_path() / "kicad-writer-bench-XXXXXX").string();
  if (::mkdtemp(folder_pattern.data()) == nullptr) {
    state.SkipWithError("cannot create a scratch folder");
    return;
  }
  const std::filesystem::path folder(folder_pattern);
  const std::filesystem::path input = folder / "board.kicad_pcb";
  {
    std::ofstream out(input, std::ios::binary);
    out.write(board.text.data(), static_cast<std::streamsize>(board.text.size()));
  }
  const router::routing::RoutingStackup stackup;
  int64_t bytes = 0;
  int run = 0;
  for (auto _ : state) {
    const auto output = folder / ("routed" + std::to_string(run++) + ".kicad_pcb");
    const auto result = router::kicad::WriteRoutedCopy(input, output, board.board, route, stackup, {}, false);
    if (!result.written) {
      state.SkipWithError(result.detail.c_str());
      break;
    }
    state.PauseTiming();
    bytes += static_cast<int64_t>(std::filesystem::file_size(output));
    std::filesystem::remove(output);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(bytes);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_WriteRoutedCopy)->Unit(benchmark::kMillisecond);

// 1,000 footprints moved, turned and given a new net on one pad each.
void BM_RewriteFootprints(benchmark::State& state) {
  const SyntheticBoard& board = BoardOfSize(50);
  std::vector<router::kicad::FootprintPlacement> placements;
  for (int i = 0; i < 1000; ++i) {
    const int f = i * (kFootprints / 1000);
    placements.push_back({"U" + std::to_string(f), (f % 80) * 5 * kMm + 250000, (f / 80) * 5 * kMm, 90000 * (i % 4),
                          {{"1", 1, "N1"}}});
  }
  for (auto _ : state) {
    const auto out = router::kicad::RewriteFootprints(board.text, placements);
    if (!out.missing.empty() || out.rewritten != placements.size()) {
      state.SkipWithError("placements were not all applied");
      break;
    }
    benchmark::DoNotOptimize(out.text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(board.text.size()));
}
BENCHMARK(BM_RewriteFootprints)->Unit(benchmark::kMillisecond);

}  // namespace
