#include "routing/maze/broad_phase.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <vector>

#include "routing/maze/broad_phase_support.h"

namespace router::compute {
namespace {

using testing::LatticeRequest;
using testing::ScatterObstacles;

constexpr int64_t kStep = 1000;

// The value of the step from (column, row) in `direction` on layer 0, as
// `Certify` answers it over the whole lattice.
int32_t Certified(const BroadPhaseRequest& request, uint32_t column, uint32_t row, uint32_t direction) {
  const auto backend = MakeCpuBroadPhase(1);
  const CellWindow window{0, 0, request.columns, request.rows};
  const std::vector<int32_t> values = backend->Certify(request, window);
  return values[(static_cast<size_t>(row) * request.columns + column) * 8 + direction];
}

TEST(BroadPhaseTest, CpuBackendIsNamedCpu) {
  EXPECT_EQ(MakeCpuBroadPhase(0)->Name(), "cpu");
  EXPECT_EQ(MakeCpuBroadPhase(3)->Name(), "cpu");
}

TEST(BroadPhaseTest, EmptyWindowsAndLayerlessRequestsAnswerNothing) {
  const auto backend = MakeCpuBroadPhase(1);
  const BroadPhaseRequest request = LatticeRequest(10, 10, 1, kStep, 100);
  EXPECT_TRUE(backend->Certify(request, CellWindow{3, 3, 3, 8}).empty());
  EXPECT_TRUE(backend->Certify(request, CellWindow{3, 3, 8, 3}).empty());
  EXPECT_TRUE(backend->Certify(request, CellWindow{5, 5, 2, 8}).empty());  // begin past end
  const BroadPhaseRequest layerless = LatticeRequest(10, 10, 0, kStep, 100);
  EXPECT_TRUE(backend->Certify(layerless, CellWindow{0, 0, 10, 10}).empty());
  EXPECT_EQ(backend->Certify(request, CellWindow{2, 3, 5, 4}).size(), 3u * 1u * 8u);
}

TEST(BroadPhaseTest, StepsLeavingTheLatticeAreNotCertified) {
  const BroadPhaseRequest request = LatticeRequest(10, 10, 1, kStep, 100);
  // Node (0, 0): directions with a negative offset leave the lattice.
  const std::vector<int32_t> expected = {-1, -1, 0, 0, -1, -1, -1, 0};
  for (uint32_t d = 0; d < 8; ++d) {
    EXPECT_EQ(Certified(request, 0, 0, d), expected[d]) << d;
    EXPECT_EQ(CertifyStep(request, 0, 0, 0, d), expected[d]) << d;
  }
  EXPECT_EQ(CertifyStep(request, 0, 9, 9, 3), -1);
  EXPECT_EQ(CertifyStep(request, 0, 9, 9, 0), 0);
  EXPECT_EQ(CertifyStep(request, 0, 3, 3, 8), -1);  // no such direction
}

TEST(BroadPhaseTest, ObstaclesWithinReachDecideByNet) {
  // The step from node (4, 4) to (5, 4) sweeps x 3900..5100, y 3900..4100.
  struct Case {
    const char* name;
    std::vector<BroadPhaseObstacle> obstacles;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 0},
      {"one of net 5", {{4500, 4200, 4600, 4300, 5, 0}}, 0},
      {"touching along an edge", {{4500, 4100, 4600, 4300, 5, 0}}, 5},
      {"two of net 5", {{4000, 4000, 4100, 4050, 5, 0}, {5000, 3950, 5050, 4000, 5, 0}}, 5},
      {"nets 5 and 6", {{4000, 4000, 4100, 4050, 5, 0}, {5000, 3950, 5050, 4000, 6, 0}}, -1},
      {"no net", {{4400, 4000, 4500, 4050, 0, 0}}, -1},
      {"keep-out", {{4400, 4000, 4500, 4050, -1, 0}}, -1},
      {"another layer", {{4400, 4000, 4500, 4050, 6, 1}}, 0},
  };
  for (const Case& c : cases) {
    BroadPhaseRequest request = LatticeRequest(10, 10, 2, kStep, 100);
    request.obstacles = c.obstacles;
    // Cases that should see the obstacle must see it; "one of net 5" lies
    // just beyond reach.
    EXPECT_EQ(CertifyStep(request, 0, 4, 4, 3), c.value) << c.name;
    EXPECT_EQ(Certified(request, 4, 4, 3), c.value) << c.name;
  }
}

TEST(BroadPhaseTest, OutlineNearTheStepRefusesIt) {
  BroadPhaseRequest request = LatticeRequest(10, 10, 1, kStep, 100);
  // Outline from -1000 to 10000: a node at x = -1000 would lie on it; the
  // step box of node (0, 4) to (1, 4) reaches x = -100, which keeps more than
  // the edge clearance + 1 from the edge at -1000 only while that is below 899.
  EXPECT_EQ(CertifyStep(request, 0, 0, 4, 3), 0);
  request.edge_clearance = 898;
  EXPECT_EQ(CertifyStep(request, 0, 0, 4, 3), 0);
  request.edge_clearance = 899;
  EXPECT_EQ(CertifyStep(request, 0, 0, 4, 3), -1);
  EXPECT_EQ(Certified(request, 0, 4, 3), -1);
  // A node exactly on the outline.
  BroadPhaseRequest on_edge = LatticeRequest(10, 10, 1, kStep, 100);
  on_edge.outline = {0, 0, 10000, 0, 10000, 10000, 0, 10000};
  EXPECT_EQ(CertifyStep(on_edge, 0, 0, 4, 3), -1);
  EXPECT_EQ(Certified(on_edge, 0, 4, 3), -1);
  // Fewer than three outline points certify nothing.
  BroadPhaseRequest degenerate = LatticeRequest(10, 10, 1, kStep, 100);
  degenerate.outline = {-1000, -1000, 10000, 10000};
  EXPECT_EQ(CertifyStep(degenerate, 0, 4, 4, 3), -1);
  EXPECT_EQ(Certified(degenerate, 4, 4, 3), -1);
}

// The bucketed answer agrees with the step-by-step judgement everywhere,
// also on windows that start inside the lattice and on a concave outline.
TEST(BroadPhaseTest, CertifyAgreesWithCertifyStep) {
  const auto backend = MakeCpuBroadPhase(1);
  std::set<int32_t> seen;
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    BroadPhaseRequest request = LatticeRequest(40, 30, 2, kStep, 150);
    ScatterObstacles(request, 60, seed);
    if (seed % 2 == 0) {
      // An L-shaped outline with a notch cut out of the lattice.
      request.outline = {-1000, -1000, 40000, -1000, 40000, 15000, 20000, 15000, 20000, 30000, -1000, 30000};
    }
    for (const CellWindow window : {CellWindow{0, 0, 40, 30}, CellWindow{7, 3, 29, 25}, CellWindow{39, 29, 40, 30}}) {
      const std::vector<int32_t> values = backend->Certify(request, window);
      seen.insert(values.begin(), values.end());
      const uint32_t w = window.column_end - window.column_begin;
      const uint32_t h = window.row_end - window.row_begin;
      ASSERT_EQ(values.size(), static_cast<size_t>(request.layers) * w * h * 8);
      for (uint32_t layer = 0; layer < request.layers; ++layer) {
        for (uint32_t r = 0; r < h; ++r) {
          for (uint32_t c = 0; c < w; ++c) {
            for (uint32_t d = 0; d < 8; ++d) {
              const size_t index = ((static_cast<size_t>(layer) * h + r) * w + c) * 8 + d;
              ASSERT_EQ(values[index],
                        CertifyStep(request, layer, window.column_begin + c, window.row_begin + r, d))
                  << "seed " << seed << " layer " << layer << " node " << window.column_begin + c << ","
                  << window.row_begin + r << " direction " << d;
            }
          }
        }
      }
    }
  }
  // The fixtures exercise every kind of answer.
  EXPECT_EQ(seen, (std::set<int32_t>{-1, 0, 5, 6, 7}));
}

}  // namespace
}  // namespace router::compute

namespace router::compute {
namespace {

// Obstacles appended after a whole-lattice certification and folded into it
// leave every value as certifying the lattice again with them would, on
// every layer, including obstacles off the lattice, on no layer, or of no net.
TEST(BroadPhaseTest, FoldingAppendedObstaclesMatchesCertifyingAgain) {
  const auto backend = MakeCpuBroadPhase(1);
  for (const uint64_t seed : {1u, 2u, 3u}) {
    BroadPhaseRequest request = testing::LatticeRequest(24, 20, 2, 1000, 150 + 100 * static_cast<int64_t>(seed));
    testing::ScatterObstacles(request, 30, seed);
    const CellWindow window{0, 0, request.columns, request.rows};
    std::vector<int32_t> raster = backend->Certify(request, window);

    BroadPhaseRequest more = request;
    testing::ScatterObstacles(more, 50, seed + 100);
    more.obstacles.push_back(BroadPhaseObstacle{-9000, -9000, -8000, -8000, 5, 0});  // off the lattice
    more.obstacles.push_back(BroadPhaseObstacle{3000, 3000, 3100, 3100, 5, 7});      // no such layer
    more.obstacles.push_back(BroadPhaseObstacle{10000, 2000, 16000, 2050, 0, 1});    // no net
    const std::span<const BroadPhaseObstacle> appended =
        std::span<const BroadPhaseObstacle>(more.obstacles).subspan(request.obstacles.size());
    ASSERT_TRUE(FoldAppendedObstacles(more, appended, raster));
    EXPECT_EQ(raster, backend->Certify(more, window)) << seed;
    // Folding the same obstacles again changes nothing.
    ASSERT_TRUE(FoldAppendedObstacles(more, appended, raster));
    EXPECT_EQ(raster, backend->Certify(more, window)) << seed;
  }
}

TEST(BroadPhaseTest, FoldingRefusesARasterOfAnotherSize) {
  const BroadPhaseRequest request = testing::LatticeRequest(6, 5, 1, 1000, 100);
  std::vector<int32_t> raster(6 * 5 * 8 - 1, 0);
  const BroadPhaseObstacle o{2000, 2000, 2100, 2100, -1, 0};
  EXPECT_FALSE(FoldAppendedObstacles(request, std::span<const BroadPhaseObstacle>(&o, 1), raster));
  EXPECT_EQ(raster, std::vector<int32_t>(6 * 5 * 8 - 1, 0));
}

}  // namespace
}  // namespace router::compute
