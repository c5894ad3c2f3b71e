// Route validation of a synthetic route of 1,000 segments and 100 vias, and
// of the full hand-routed copy of the largest real board, each with the
// obstacle model built by the call ("cold") and with a model built once and
// shared by every call, whose verdict memo keeps segment verdicts ("warm").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/board_routing_options.h"
#include "kicad/kicad_reader.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator.h"

namespace {

using namespace router;
using namespace router::routing;

constexpr int64_t kMm = 1000000;

struct ValidationInput {
  Board board;
  RoutingScope scope;
  RoutingConfig config;
  RoutePreview preview;
};

Graphic EdgeLine(Point a, Point b) {
  Graphic g;
  g.points = {a, b};
  g.width = 100000;
  g.layer = "Edge.Cuts";
  return g;
}

// A 100 mm square two-layer board with 100 two-pin nets in lanes 0.95 mm
// apart. Each net runs from its left pad in five front segments to a via,
// then in five back segments to its right pad: 1,000 segments, 100 vias,
// and a route the validator finds nothing wrong with.
ValidationInput SyntheticRoute() {
  ValidationInput in;
  Board& board = in.board;
  board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  const Point corners[] = {{0, 0}, {100 * kMm, 0}, {100 * kMm, 100 * kMm}, {0, 100 * kMm}};
  for (int i = 0; i < 4; ++i) board.graphics.push_back(EdgeLine(corners[i], corners[(i + 1) % 4]));
  board.nets.push_back(Net{0, ""});
  std::vector<std::string> names;
  Footprint left;
  left.reference = "J1";
  left.layer = "F.Cu";
  Footprint right = left;
  right.reference = "J2";
  for (int32_t n = 1; n <= 100; ++n) {
    names.push_back("N" + std::to_string(n));
    board.nets.push_back(Net{n, names.back()});
    const int64_t y = 2 * kMm + (n - 1) * 950000;
    Pad pad;
    pad.number = std::to_string(n);
    pad.type = "thru_hole";
    pad.shape = "circle";
    pad.size = {700000, 700000};
    pad.drill = 300000;
    pad.layers = {"*.Cu"};
    pad.net = n;
    pad.offset = {5 * kMm, y};
    left.pads.push_back(pad);
    pad.offset = {95 * kMm, y};
    right.pads.push_back(pad);

    const int64_t via_x = 50 * kMm + (n % 2) * 2 * kMm;
    for (int k = 0; k < 5; ++k) {
      const int64_t x0 = 5 * kMm + (via_x - 5 * kMm) * k / 5;
      const int64_t x1 = 5 * kMm + (via_x - 5 * kMm) * (k + 1) / 5;
      in.preview.segments.push_back(RouteSegment{{x0, y}, {x1, y}, 0, 250000, n});
    }
    in.preview.vias.push_back(RouteVia{{via_x, y}, 800000, 400000, n, 0, 1});
    for (int k = 0; k < 5; ++k) {
      const int64_t x0 = via_x + (95 * kMm - via_x) * k / 5;
      const int64_t x1 = via_x + (95 * kMm - via_x) * (k + 1) / 5;
      in.preview.segments.push_back(RouteSegment{{x0, y}, {x1, y}, 1, 250000, n});
    }
  }
  board.footprints = {left, right};
  board.RebuildDerivedData();
  in.config.stackup = RoutingStackupForBoard(board);
  const std::vector<std::string_view> views(names.begin(), names.end());
  in.scope = ResolveRoutingScope(board, views);
  return in;
}

// The largest routed copy among the real boards, its copper as the proposed
// route on the board without copper, under its project's default rules.
std::optional<ValidationInput> LargestRoutedBoard(std::string& name) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(ROUTER_SOURCE_DIR) / ".." / "shared" / "boards";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  fs::path largest;
  uintmax_t largest_size = 0;
  const std::string suffix = ".routed.kicad_pcb";
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const uintmax_t size = entry.file_size(ec);
    if (!ec && size > largest_size) {
      largest_size = size;
      largest = entry.path();
    }
  }
  if (largest.empty()) return std::nullopt;
  name = largest.filename().string();
  const std::string stem = name.substr(0, name.size() - suffix.size());

  ValidationInput in;
  in.board = kicad::KicadReader().Read(largest);
  RoutingConfig& config = in.config;
  const fs::path unrouted = dir / (stem + ".kicad_pcb");
  config = ::router::app::BuildNativeRoutingConfig(in.board, ::router::testing::ProjectRoutingOptions(in.board, unrouted));
  config.angle_policy = AnglePolicy::any_angle;
  config.poured_nets = PouredNetsFromZones(in.board);
  for (const Track& t : in.board.tracks) {
    if (const auto layer = config.stackup.Find(t.layer)) {
      in.preview.segments.push_back(RouteSegment{t.start, t.end, *layer, t.width, t.net});
    }
  }
  for (const TrackArc& a : in.board.arcs) {
    if (const auto layer = config.stackup.Find(a.layer)) {
      in.preview.arcs.push_back(RouteArc{a.start, a.mid, a.end, *layer, a.width, a.net});
    }
  }
  for (const Via& v : in.board.vias) {
    in.preview.vias.push_back(RouteVia{v.at, v.diameter, v.drill, v.net, 0, config.stackup.Back()});
  }
  in.board.tracks.clear();
  in.board.arcs.clear();
  in.board.vias.clear();
  in.board.RebuildDerivedData();
  std::vector<std::string_view> names;
  for (const Net& net : in.board.nets) {
    if (net.code > 0 && !net.name.empty()) names.push_back(net.name);
  }
  in.scope = ResolveRoutingScope(in.board, names);
  return in;
}

void Counters(benchmark::State& state, const ValidationInput& in, const RouteValidationReport& report) {
  state.counters["segments"] = static_cast<double>(in.preview.segments.size());
  state.counters["arcs"] = static_cast<double>(in.preview.arcs.size());
  state.counters["vias"] = static_cast<double>(in.preview.vias.size());
  state.counters["findings"] = static_cast<double>(report.issues.size());
  state.counters["objects_per_second"] = benchmark::Counter(
      static_cast<double>(in.preview.segments.size() + in.preview.arcs.size() + in.preview.vias.size()),
      benchmark::Counter::kIsIterationInvariantRate);
}

void RunCold(benchmark::State& state, const ValidationInput& in) {
  RouteValidationReport report;
  for (auto _ : state) {
    report = ValidateRoutePreview(in.board, in.scope, in.config, in.preview);
    benchmark::DoNotOptimize(report.issues.data());
  }
  Counters(state, in, report);
}

void RunWarm(benchmark::State& state, const ValidationInput& in) {
  const RoutingGeometry geometry = BuildRoutingGeometry(in.board, in.config);
  RouteValidationReport report = ValidateRoutePreview(in.board, in.scope, in.config, in.preview, {}, geometry, true);
  for (auto _ : state) {
    report = ValidateRoutePreview(in.board, in.scope, in.config, in.preview, {}, geometry, true);
    benchmark::DoNotOptimize(report.issues.data());
  }
  Counters(state, in, report);
}

const ValidationInput& Synthetic() {
  static const ValidationInput in = SyntheticRoute();
  return in;
}

const std::optional<ValidationInput>& RealBoard(std::string& name) {
  static std::string found;
  static const std::optional<ValidationInput> in = LargestRoutedBoard(found);
  name = found;
  return in;
}

void BM_ValidateSyntheticRouteCold(benchmark::State& state) { RunCold(state, Synthetic()); }
BENCHMARK(BM_ValidateSyntheticRouteCold)->Unit(benchmark::kMillisecond);

void BM_ValidateSyntheticRouteWarm(benchmark::State& state) { RunWarm(state, Synthetic()); }
BENCHMARK(BM_ValidateSyntheticRouteWarm)->Unit(benchmark::kMillisecond);

void BM_ValidateRoutedBoardCold(benchmark::State& state) {
  std::string name;
  const auto& in = RealBoard(name);
  if (!in) {
    state.SkipWithError("real boards not found at ../shared/boards");
    return;
  }
  state.SetLabel(name);
  RunCold(state, *in);
}
BENCHMARK(BM_ValidateRoutedBoardCold)->Unit(benchmark::kMillisecond);

void BM_ValidateRoutedBoardWarm(benchmark::State& state) {
  std::string name;
  const auto& in = RealBoard(name);
  if (!in) {
    state.SkipWithError("real boards not found at ../shared/boards");
    return;
  }
  state.SetLabel(name);
  RunWarm(state, *in);
}
BENCHMARK(BM_ValidateRoutedBoardWarm)->Unit(benchmark::kMillisecond);

}  // namespace
