// Routes of the product state on worker threads: a route while another thread
// watches the control's copper, and two copies of one state routed at once.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/product/copper_text.h"
#include "app/product/product_boards_support.h"
#include "app/product/product_state.h"
#include "kicad/kicad_reader.h"
#include "routing/model/routing_control.h"
#include "support/test_paths.h"

namespace router::app {
namespace {

TEST(ProductStateThreadsTest, ARouteOnAWorkerWhileTheControlsCopperIsRead) {
  ROUTER_REQUIRE_BOARDS();
  ProductState state = testing::LoadedForRouting("ecc83-pp");
  routing::RoutingControl control;
  state.settings.routing_control = &control;

  // The stage observer publishes from the routing thread; feed it a stage
  // board with the routed original's copper while the main thread reads.
  const Board routed = kicad::KicadReader().Read(::router::testing::BoardsDir() / "ecc83-pp.routed.kicad_pcb");
  const auto observer = state.StageCopperCallback();
  std::atomic<bool> done{false};
  ProductRun run;
  std::thread worker([&] {
    observer("stage", routed);
    run = state.Route();
    done = true;
  });
  // The route publishes copper of its own through the same control, so the
  // reader checks only that each copy it takes is whole and never older
  // than the one before.
  uint64_t reads = 0;
  uint64_t revision = 0;
  while (!done) {
    const routing::RoutingPreview snapshot = control.CopperSnapshot();
    EXPECT_GE(snapshot.revision, revision);
    revision = snapshot.revision;
    for (const routing::RouteSegment& segment : snapshot.segments) EXPECT_GT(segment.width, 0);
    ++reads;
  }
  worker.join();
  EXPECT_GT(reads, 0u);
  EXPECT_TRUE(run.Routed());
  EXPECT_GE(control.CopperRevision(), 1u);
}

TEST(ProductStateThreadsTest, TwoCopiesRoutedAtOnce) {
  ROUTER_REQUIRE_BOARDS();
  const ProductState original = testing::LoadedForRouting("ecc83-pp");
  ProductState first = original;
  ProductState second = original;
  ProductRun a;
  ProductRun b;
  std::thread one([&] { a = first.Route(); });
  std::thread two([&] { b = second.Route(); });
  one.join();
  two.join();
  ASSERT_TRUE(a.Routed());
  ASSERT_TRUE(b.Routed());
  EXPECT_EQ(a.Selected()->preview, b.Selected()->preview);
  EXPECT_EQ(a.blocking_codes, b.blocking_codes);
}

}  // namespace
}  // namespace router::app
