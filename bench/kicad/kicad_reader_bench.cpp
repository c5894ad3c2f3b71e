// Reading KiCad boards: the largest real board, and generated boards of 6 to
// 50 MB that show the read grows linearly with the file. Each run also
// reports the peak memory the read took, as a multiple of the file size.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "kicad/kicad_reader.h"
#include "support/peak_memory.h"

namespace {

namespace fs = std::filesystem;

std::string Mm(int64_t nm) {
  std::string text = fmt::format("{}{}.{:06}", nm < 0 ? "-" : "", std::llabs(nm) / 1000000, std::llabs(nm) % 1000000);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string Uuid(uint64_t n) { return fmt::format("{:08x}-0000-4000-8000-{:012x}", n & 0xffffffff, n); }

// A KiCad 6 board of at least `bytes` bytes, written the way KiCad 6 writes
// its files, made of repeated tiles: a footprint with eight pads, texts,
// silk, fabrication and courtyard drawings and a 3D model, twenty tracks,
// two vias and two arcs per tile, and a filled zone every fifty tiles.
std::string GenerateBoard(size_t bytes) {
  constexpr int kNets = 2000;
  constexpr int64_t kMm = 1000000;
  std::string t;
  t.reserve(bytes + (1 << 16));
  auto out = std::back_inserter(t);
  t += "(kicad_pcb (version 20211014) (generator pcbnew)\n\n  (general\n    (thickness 1.6)\n  )\n\n";
  t += "  (paper \"A4\")\n  (layers\n    (0 \"F.Cu\" signal)\n    (1 \"In1.Cu\" signal)\n    (2 \"In2.Cu\" signal)\n"
       "    (31 \"B.Cu\" signal)\n    (36 \"B.SilkS\" user \"B.Silkscreen\")\n    (37 \"F.SilkS\" user \"F.Silkscreen\")\n"
       "    (44 \"Edge.Cuts\" user)\n    (46 \"B.CrtYd\" user \"B.Courtyard\")\n    (47 \"F.CrtYd\" user \"F.Courtyard\")\n"
       "    (48 \"B.Fab\" user)\n    (49 \"F.Fab\" user)\n  )\n\n";
  t += "  (setup\n    (pad_to_mask_clearance 0)\n  )\n\n";
  for (int n = 0; n < kNets; ++n) fmt::format_to(out, "  (net {} \"{}\")\n", n, n ? fmt::format("N{}", n) : "");
  fmt::format_to(out, "\n  (gr_rect (start 0 0) (end 2000 2000) (layer \"Edge.Cuts\") (width 0.1) (fill none) (tstamp {}))\n\n",
                 Uuid(1));
  uint64_t id = 2;
  const char* const kCourtyard[4][2] = {
      {"-3.7 -2.7", "3.7 -2.7"}, {"3.7 -2.7", "3.7 2.7"}, {"3.7 2.7", "-3.7 2.7"}, {"-3.7 2.7", "-3.7 -2.7"}};
  const char* const kFab[5][2] = {{"-0.975 -2.45", "1.95 -2.45"}, {"1.95 -2.45", "1.95 2.45"},
                                  {"1.95 2.45", "-1.95 2.45"}, {"-1.95 2.45", "-1.95 -1.475"},
                                  {"-1.95 -1.475", "-0.975 -2.45"}};
  for (int tile = 0; t.size() < bytes; ++tile) {
    const int64_t x = (tile % 190) * 10 * kMm + 5 * kMm;
    const int64_t y = (tile / 190 % 190) * 10 * kMm + 5 * kMm;
    const int net = 1 + tile % (kNets - 1);
    fmt::format_to(out,
                   "  (footprint \"Package_SO:SOIC-8_3.9x4.9mm_P1.27mm\" (layer \"F.Cu\")\n"
                   "    (tedit 5D9F72B1) (tstamp {})\n    (at {} {} 90)\n"
                   "    (descr \"SOIC, 8 Pin (JEDEC MS-012AA), generated with kicad-footprint-generator\")\n"
                   "    (tags \"SOIC SO\")\n    (property \"Sheetfile\" \"board.kicad_sch\")\n"
                   "    (property \"Sheetname\" \"\")\n    (path \"/{}\")\n    (attr smd)\n",
                   Uuid(id), Mm(x), Mm(y), Uuid(id + 1));
    id += 2;
    fmt::format_to(out,
                   "    (fp_text reference \"U{}\" (at 0 -3.4 90) (layer \"F.SilkS\")\n"
                   "      (effects (font (size 1 1) (thickness 0.15)))\n      (tstamp {})\n    )\n"
                   "    (fp_text value \"LM358\" (at 0 3.4 90) (layer \"F.Fab\")\n"
                   "      (effects (font (size 1 1) (thickness 0.15)))\n      (tstamp {})\n    )\n"
                   "    (fp_text user \"${{REFERENCE}}\" (at 0 0 90) (layer \"F.Fab\")\n"
                   "      (effects (font (size 0.98 0.98) (thickness 0.15)))\n      (tstamp {})\n    )\n",
                   tile, Uuid(id), Uuid(id + 1), Uuid(id + 2));
    id += 3;
    fmt::format_to(out,
                   "    (fp_line (start 0 2.56) (end 1.95 2.56) (layer \"F.SilkS\") (width 0.12) (tstamp {}))\n"
                   "    (fp_line (start 0 -2.56) (end -3.45 -2.56) (layer \"F.SilkS\") (width 0.12) (tstamp {}))\n",
                   Uuid(id), Uuid(id + 1));
    id += 2;
    for (const auto& line : kCourtyard) {
      fmt::format_to(out, "    (fp_line (start {}) (end {}) (layer \"F.CrtYd\") (width 0.05) (tstamp {}))\n", line[0],
                     line[1], Uuid(id++));
    }
    for (const auto& line : kFab) {
      fmt::format_to(out, "    (fp_line (start {}) (end {}) (layer \"F.Fab\") (width 0.1) (tstamp {}))\n", line[0],
                     line[1], Uuid(id++));
    }
    for (int p = 0; p < 8; ++p) {
      const int pad_net = 1 + (tile * 8 + p) % (kNets - 1);
      fmt::format_to(out,
                     "    (pad \"{}\" smd roundrect (at {} {} 90) (size 1.95 0.6) (layers \"F.Cu\" \"F.Paste\" "
                     "\"F.Mask\") (roundrect_rratio 0.25)\n      (net {} \"N{}\") (pinfunction \"{}\") "
                     "(pintype \"passive\") (tstamp {}))\n",
                     p + 1, p < 4 ? "-2.475" : "2.475", Mm((p % 4) * 1270000 - 1905000), pad_net, pad_net,
                     p < 4 ? "IN" : "OUT", Uuid(id++));
    }
    t += "    (model \"${KICAD6_3DMODEL_DIR}/Package_SO.3dshapes/SOIC-8_3.9x4.9mm_P1.27mm.wrl\"\n"
         "      (offset (xyz 0 0 0))\n      (scale (xyz 1 1 1))\n      (rotate (xyz 0 0 0))\n    )\n  )\n\n";
    for (int s = 0; s < 20; ++s) {
      const int64_t sx = x + (s % 10) * 400000 - 2 * kMm;
      const int64_t sy = y + (s / 10) * 3 * kMm + 3 * kMm;
      fmt::format_to(out, "  (segment (start {} {}) (end {} {}) (width 0.25) (layer \"{}\") (net {}) (tstamp {}))\n",
                     Mm(sx), Mm(sy), Mm(sx + 350000), Mm(sy + 350000), s % 2 ? "B.Cu" : "F.Cu", net, Uuid(id++));
    }
    for (int v = 0; v < 2; ++v) {
      fmt::format_to(out, "  (via (at {} {}) (size 0.8) (drill 0.4) (layers \"F.Cu\" \"B.Cu\") (net {}) (tstamp {}))\n",
                     Mm(x + v * kMm), Mm(y + 4 * kMm), net, Uuid(id++));
      fmt::format_to(out,
                     "  (arc (start {} {}) (mid {} {}) (end {} {}) (width 0.25) (layer \"F.Cu\") (net {}) (tstamp {}))\n",
                     Mm(x - 3 * kMm), Mm(y + v * kMm), Mm(x - 2500000), Mm(y + v * kMm + 500000), Mm(x - 2 * kMm),
                     Mm(y + v * kMm), net, Uuid(id++));
    }
    if (tile % 50 == 0) {
      fmt::format_to(out,
                     "  (zone (net {}) (net_name \"N{}\") (layer \"B.Cu\") (tstamp {}) (hatch edge 0.508)\n"
                     "    (connect_pads (clearance 0.508))\n    (min_thickness 0.254) (filled_areas_thickness no)\n"
                     "    (fill yes (thermal_gap 0.508) (thermal_bridge_width 0.508))\n    (polygon\n      (pts\n",
                     net, net, Uuid(id++));
      for (int k = 0; k < 4; ++k) {
        fmt::format_to(out, "        (xy {} {})\n", Mm(x + (k == 1 || k == 2 ? 4 : -4) * kMm),
                       Mm(y + (k >= 2 ? 4 : -4) * kMm));
      }
      t += "      )\n    )\n    (filled_polygon\n      (layer \"B.Cu\")\n      (pts\n";
      for (int k = 0; k < 64; ++k) {
        fmt::format_to(out, "        (xy {} {})\n", Mm(x + (k % 8) * 900000 - 3900000), Mm(y + (k / 8) * 900000 - 3900000));
      }
      t += "      )\n    )\n  )\n";
    }
  }
  t += ")\n";
  return t;
}

// Generated boards live in the temporary folder for the life of the program.
struct GeneratedBoards {
  std::map<int64_t, fs::path> paths;

  const fs::path& OfMegabytes(int64_t megabytes) {
    auto it = paths.find(megabytes);
    if (it != paths.end()) return it->second;
    const fs::path path = fs::temp_directory_path() / ("kicad_reader_bench_" + std::to_string(::getpid()) + "_" +
                                                       std::to_string(megabytes) + "mb.kicad_pcb");
    std::ofstream(path, std::ios::binary) << GenerateBoard(static_cast<size_t>(megabytes) * 1000000);
    return paths.emplace(megabytes, path).first->second;
  }

  ~GeneratedBoards() {
    for (const auto& [size, path] : paths) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  }
};

GeneratedBoards& Generated() {
  static GeneratedBoards boards;
  return boards;
}

using router::bench::ResetPeakMemory;
using router::bench::StatusKilobytes;

void ReadBoard(benchmark::State& state, const fs::path& path) {
  const double file_bytes = static_cast<double>(fs::file_size(path));
  const router::kicad::KicadReader reader;
  malloc_trim(0);
  const bool peak_known = ResetPeakMemory();
  const int64_t before = StatusKilobytes("VmRSS");
  size_t items = 0;
  for (auto _ : state) {
    router::Board board = reader.Read(path);
    items = board.tracks.size() + board.footprints.size() + board.vias.size();
    benchmark::DoNotOptimize(board);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
  state.counters["items"] = static_cast<double>(items);
  state.counters["file_mb"] = file_bytes / 1e6;
  if (peak_known) {
    state.counters["peak_per_file_byte"] =
        static_cast<double>(StatusKilobytes("VmHWM") - before) * 1024.0 / file_bytes;
  }
}

void BM_ReadLargestRealBoard(benchmark::State& state) {
  const fs::path boards = fs::path(ROUTER_SOURCE_DIR) / ".." / "shared" / "boards";
  fs::path largest;
  std::error_code ec;
  uintmax_t largest_size = 0;
  if (fs::is_directory(boards, ec)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(boards)) {
      if (entry.path().extension() == ".kicad_pcb" && entry.file_size() > largest_size) {
        largest_size = entry.file_size();
        largest = entry.path();
      }
    }
  }
  if (largest.empty()) {
    state.SkipWithError("real boards not found at ../shared/boards");
    return;
  }
  state.SetLabel(largest.filename().string());
  ReadBoard(state, largest);
}
BENCHMARK(BM_ReadLargestRealBoard)->Unit(benchmark::kMillisecond);

void BM_ReadGeneratedBoard(benchmark::State& state) {
  const fs::path& path = Generated().OfMegabytes(state.range(0));
  ReadBoard(state, path);
  state.SetComplexityN(static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_ReadGeneratedBoard)
    ->Arg(6)
    ->Arg(12)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
