// The curving stage on each real board's routed original (both strategies),
// the fillet pass on synthetic routes of 1,000 and 4,096 corners, and the
// tangent path through chains of 1, 16 and 256 discs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "routing/finishing/curve_boards_support.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/model/routing_trace.h"
#include "routing/validation/routing_scope.h"
#include "support/test_paths.h"

// The real-board loader the tests use, compiled into this program too.
#include "routing/finishing/curve_boards_support.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

using namespace router;
using namespace router::routing;

constexpr int64_t kMm = 1000000;

CurvePolicy Prefer(CurveStrategy strategy) {
  CurvePolicy policy;
  policy.mode = CurveMode::prefer_curves;
  policy.strategy = strategy;
  return policy;
}

void BM_RealiseCurvesRoutedOriginal(benchmark::State& state) {
  const std::string& name = routing::testing::CurveBoardNames()[static_cast<size_t>(state.range(0))];
  const auto strategy = static_cast<CurveStrategy>(state.range(1));
  if (::router::testing::BoardsDir().empty()) {
    state.SkipWithError("real boards not found");
    return;
  }
  const routing::testing::CurveBoard b = routing::testing::LoadCurveBoard(name);
  state.SetLabel(name + " " + std::string(CurveStrategyName(strategy)));
  uint64_t curved = 0;
  for (auto _ : state) {
    const CurveRealisationResult result =
        RealiseCurves(b.board, b.scope, b.config, b.copper, Prefer(strategy), RoutingTraceContext{}, nullptr);
    curved = result.corners_curved;
    benchmark::DoNotOptimize(result.preview.arcs.data());
  }
  state.counters["corners_curved"] = static_cast<double>(curved);
}
BENCHMARK(BM_RealiseCurvesRoutedOriginal)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 10, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

Graphic EdgeLine(Point a, Point b) {
  Graphic g;
  g.kind = GraphicKind::Line;
  g.points = {a, b};
  g.width = 100000;
  g.layer = "Edge.Cuts";
  return g;
}

// Staircases of 64 corners (1 mm steps), one net each, in rows, until the
// route holds `corners` corners.
struct Staircases {
  Board board;
  RoutingConfig config;
  RoutingScope scope;
  RoutePreview route;
};

Staircases MakeStaircases(int64_t corners) {
  Staircases s;
  const int64_t nets = (corners + 63) / 64;
  const int64_t side = 40 * kMm * 8 + 10 * kMm;
  s.board.layers = {Layer{0, "F.Cu", true}, Layer{31, "B.Cu", true}, Layer{44, "Edge.Cuts", false}};
  s.board.nets.push_back(Net{0, ""});
  const int64_t rows = (nets + 7) / 8;
  const Point a{0, 0}, b{side, 0}, c{side, rows * 40 * kMm + 10 * kMm}, d{0, rows * 40 * kMm + 10 * kMm};
  s.board.graphics = {EdgeLine(a, b), EdgeLine(b, c), EdgeLine(c, d), EdgeLine(d, a)};
  int64_t left = corners;
  for (int64_t n = 0; n < nets; ++n) {
    const auto net = static_cast<int32_t>(n + 1);
    s.board.nets.push_back(Net{net, "N" + std::to_string(net)});
    s.scope.nets.push_back(net);
    Point p{5 * kMm + (n % 8) * 40 * kMm, 5 * kMm + (n / 8) * 40 * kMm};
    const int64_t here = std::min<int64_t>(left, 64);
    left -= here;
    for (int64_t k = 0; k <= here; ++k) {
      const Point q = k % 2 == 0 ? Point{p.x + kMm, p.y} : Point{p.x, p.y + kMm};
      s.route.segments.push_back(RouteSegment{p, q, 0, 250000, net});
      p = q;
    }
  }
  s.board.RebuildDerivedData();
  s.config.stackup = RoutingStackup({"F.Cu", "B.Cu"}, {true, true});
  s.config.angle_policy = AnglePolicy::any_angle;
  return s;
}

void BM_RealiseCurvesStaircases(benchmark::State& state) {
  const Staircases s = MakeStaircases(state.range(0));
  for (auto _ : state) {
    const CurveRealisationResult result =
        RealiseCurves(s.board, s.scope, s.config, s.route, Prefer(CurveStrategy::fillet), RoutingTraceContext{}, nullptr);
    benchmark::DoNotOptimize(result.corners_curved);
    state.counters["corners_curved"] = static_cast<double>(result.corners_curved);
  }
}
BENCHMARK(BM_RealiseCurvesStaircases)->Arg(1000)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(1);

// Discs alternating above and below a straight line, each reaching across
// it, so every one is wrapped.
void BM_TangentPathThrough(benchmark::State& state) {
  const int64_t count = state.range(0);
  std::vector<TangentDisc> discs;
  for (int64_t k = 0; k < count; ++k) {
    const double x = static_cast<double>((k + 1) * 2 * kMm);
    discs.push_back(TangentDisc{x, k % 2 == 0 ? 300000.0 : -300000.0, 500000.0, k % 2 == 0 ? 1 : -1});
  }
  const Point to{(count + 1) * 2 * kMm, 0};
  for (auto _ : state) {
    const TangentPath path = TangentPathThrough({0, 0}, to, discs);
    benchmark::DoNotOptimize(path.length_nm);
    if (!path.refusal.empty() || path.has_redundant_disc) state.SkipWithError("the chain was not taut");
  }
}
BENCHMARK(BM_TangentPathThrough)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
