// The curving stage reads its board, configuration and copper and keeps
// nothing between calls: four threads curving one board at once get what
// one thread gets calling it four times.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "routing/finishing/curve_boards_support.h"
#include "routing/finishing/curve_realisation.h"
#include "routing/model/routing_trace.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

TEST(RealiseCurvesThreadsTest, FourThreadsEqualSequentialCalls) {
  ROUTER_REQUIRE_BOARDS();
  const testing::CurveBoard b = testing::LoadCurveBoard("ecc83-pp");
  ASSERT_TRUE(b.scope.Valid());
  for (const CurveStrategy strategy : {CurveStrategy::fillet, CurveStrategy::tangent}) {
    CurvePolicy policy;
    policy.mode = CurveMode::prefer_curves;
    policy.strategy = strategy;
    auto run = [&] { return RealiseCurves(b.board, b.scope, b.config, b.copper, policy, RoutingTraceContext{}, nullptr); };
    std::vector<CurveRealisationResult> sequential;
    for (int i = 0; i < 4; ++i) sequential.push_back(run());
    std::vector<CurveRealisationResult> parallel(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { parallel[i] = run(); });
    for (std::thread& t : threads) t.join();
    ASSERT_TRUE(sequential[0].Changed());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(parallel[i].preview, sequential[i].preview);
      EXPECT_EQ(parallel[i].corners_curved, sequential[i].corners_curved);
      EXPECT_EQ(parallel[i].tangent, sequential[i].tangent);
      EXPECT_EQ(sequential[i].preview, sequential[0].preview);
    }
  }
}

}  // namespace
}  // namespace router::routing
