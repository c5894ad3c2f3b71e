// Validations on several threads at once, sharing one obstacle model and its
// verdict memo, give the reports a lone validation gives.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/thread_placement.h"
#include "routing/model/routing_geometry.h"
#include "routing/validation/routing_validator.h"
#include "routing/validation/routing_validator_boards_support.h"
#include "routing/validation/routing_validator_support.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

using testing::AddFootprint;
using testing::AddThroughPad;
using testing::FixtureBoard;
using testing::FixtureConfig;
using testing::kMm;
using testing::Segment;
using testing::ThroughVia;

// Lanes of copper of four nets, 0.45 mm apart, so that some neighbours of
// different nets collide, with vias and off-width pieces between them.
RoutePreview LanePreview(int lanes) {
  RoutePreview preview;
  for (int i = 0; i < lanes; ++i) {
    const int32_t net = 1 + i % 4;
    const int64_t y = 2 * kMm + i * 450000;
    preview.segments.push_back(Segment({2 * kMm, y}, {20 * kMm, y}, net, i % 7 == 0 ? 200000 : 250000));
    preview.segments.push_back(Segment({20 * kMm, y}, {30 * kMm, y}, net, 250000, 1));
    preview.vias.push_back(ThroughVia({20 * kMm, y}, net));
  }
  return preview;
}

// Every thread's report equals the reference, for each of `rounds` calls.
void ExpectSameReportsOnThreads(const Board& board, const RoutingScope& scope, const RoutingConfig& config,
                                const RoutePreview& preview, int threads, int rounds) {
  const RouteValidationReport reference = ValidateRoutePreview(board, scope, config, preview);
  EXPECT_FALSE(reference.issues.empty());
  const RoutingGeometry shared = BuildRoutingGeometry(board, config);
  std::vector<std::vector<RouteValidationReport>> seen(static_cast<size_t>(threads));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back(Placed([&, t] {
      for (int r = 0; r < rounds; ++r) {
        seen[static_cast<size_t>(t)].push_back(ValidateRoutePreview(board, scope, config, preview, {}, shared, true));
      }
    }));
  }
  for (auto& worker : workers) worker.join();
  for (const auto& reports : seen) {
    for (const auto& report : reports) EXPECT_EQ(report.issues, reference.issues);
  }
  EXPECT_GT(shared.verdict_memo.Size(), 0u);
}

TEST(ValidateRoutePreviewThreadsTest, SharedModelGivesTheLoneReportOnEveryThread) {
  Board board = FixtureBoard(40 * kMm, 40 * kMm, {"A", "B", "C", "D"});
  const uint64_t j1 = AddFootprint(board, "J1", {35 * kMm, 35 * kMm});
  for (int32_t net = 1; net <= 4; ++net) {
    AddThroughPad(board, j1, std::to_string(net), {0, (net - 1) * 2540000 - 8 * kMm}, 1600000, 800000, net);
  }
  const RoutingScope scope = ResolveRoutingScope(board, {"A", "B", "C", "D"});
  const RoutePreview preview = LanePreview(40);
  ExpectSameReportsOnThreads(board, scope, FixtureConfig(), preview, 8, 3);
}

TEST(ValidateRoutePreviewThreadsTest, RealBoardReportsAgreeAcrossThreads) {
  ROUTER_REQUIRE_BOARDS();
  const testing::RoutedBoard routed = testing::LoadRoutedBoard(::router::testing::BoardsDir(), "pic_programmer");
  ExpectSameReportsOnThreads(routed.board, routed.scope, routed.config, routed.preview, 4, 2);
}

}  // namespace
}  // namespace router::routing
