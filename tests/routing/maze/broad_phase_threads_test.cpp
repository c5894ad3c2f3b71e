// The broad phase splits large windows over placed worker threads; the
// answer must not depend on how many there are.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "routing/maze/broad_phase_support.h"
#include "core/thread_placement.h"
#include "routing/maze/broad_phase.h"

namespace router::compute {
namespace {

using testing::LatticeRequest;
using testing::ScatterObstacles;

std::vector<int32_t> StepByStep(const BroadPhaseRequest& request, const CellWindow& window) {
  std::vector<int32_t> values;
  for (uint32_t layer = 0; layer < request.layers; ++layer) {
    for (uint32_t r = window.row_begin; r < window.row_end; ++r) {
      for (uint32_t c = window.column_begin; c < window.column_end; ++c) {
        for (uint32_t d = 0; d < 8; ++d) values.push_back(CertifyStep(request, layer, c, r, d));
      }
    }
  }
  return values;
}

TEST(BroadPhaseThreadsTest, ThreadedWindowsAgreeWithCertifyStep) {
  BroadPhaseRequest request = LatticeRequest(80, 70, 2, 1000, 120);
  ScatterObstacles(request, 300, 11);
  // 64 x 64 nodes on one layer is a threaded window; so is the whole lattice
  // on two layers. 4095 node-layers stay on the calling thread.
  const std::vector<std::pair<CellWindow, uint32_t>> windows = {
      {CellWindow{0, 0, 64, 64}, 1}, {CellWindow{0, 0, 80, 70}, 2}, {CellWindow{10, 5, 55, 96 - 5}, 2},
      {CellWindow{3, 4, 3 + 63, 4 + 65}, 1}};
  for (const uint64_t threads : {0u, 1u, 3u, 16u}) {
    const auto backend = MakeCpuBroadPhase(threads);
    for (auto [window, layers] : windows) {
      BroadPhaseRequest sized = request;
      sized.layers = layers;
      window.row_end = std::min(window.row_end, sized.rows);
      EXPECT_EQ(backend->Certify(sized, window), StepByStep(sized, window))
          << "threads " << threads << " window " << window.column_begin << "," << window.row_begin;
    }
  }
}

TEST(BroadPhaseThreadsTest, PlacementCapsTheWorkersAndTheAnswerStaysTheSame) {
  BroadPhaseRequest request = LatticeRequest(64, 64, 1, 1000, 100);
  ScatterObstacles(request, 120, 5);
  const CellWindow window{0, 0, 64, 64};
  const std::vector<int32_t> expected = StepByStep(request, window);
  auto placement = std::make_shared<ThreadPlacement>();
  placement->helper_threads = 2;
  ScopedThreadPlacement scoped(placement);
  EXPECT_EQ(MakeCpuBroadPhase(0)->Certify(request, window), expected);
  EXPECT_EQ(MakeCpuBroadPhase(8)->Certify(request, window), expected);
}

TEST(BroadPhaseThreadsTest, OneBackendServesSeveralThreadsAtOnce) {
  BroadPhaseRequest request = LatticeRequest(70, 70, 1, 1000, 100);
  ScatterObstacles(request, 200, 9);
  const CellWindow window{0, 0, 70, 70};
  const std::vector<int32_t> expected = StepByStep(request, window);
  const auto backend = MakeCpuBroadPhase(2);
  std::vector<std::vector<int32_t>> answers(4);
  std::vector<std::thread> callers;
  for (size_t i = 0; i < answers.size(); ++i) {
    callers.emplace_back([&, i] { answers[i] = backend->Certify(request, window); });
  }
  for (std::thread& t : callers) t.join();
  for (const auto& answer : answers) EXPECT_EQ(answer, expected);
}

}  // namespace
}  // namespace router::compute
