// Two combined routes at once, sharing one declaration set and one rule
// registry, give what the two give one after the other.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "app/combined/combined_fixture_support.h"
#include "app/combined/combined_routing.h"
#include "routing/model/routing_trace.h"
#include "rules/config_records.h"

namespace router::app {
namespace {

using testing::kMm;

struct RouteInput {
  Board board;
  CombinedRoutingOptions options;
};

struct Outcome {
  std::vector<std::string> notes;
  uint64_t wanted = 0;
  uint64_t final = 0;
  std::vector<Point> track_ends;
  uint64_t listed = 0;
};

Outcome RouteOnce(const RouteInput& run) {
  routing::MemoryTraceSink sink(routing::TraceLevel::summary, {});
  routing::RoutingTraceContext trace(sink);
  CombinedRoutingOptions options = run.options;
  options.board.trace = &trace;
  const CombinedRoutingResult result = RouteBoardCombined(run.board, options);
  Outcome outcome{result.notes, result.connections_wanted, result.connections_final, {},
                  sink.CountOf(routing::TraceEvent::rule_listed)};
  for (const Track& track : result.board.tracks) outcome.track_ends.push_back(track.end);
  return outcome;
}

void ExpectSame(const Outcome& a, const Outcome& b) {
  EXPECT_EQ(a.notes, b.notes);
  EXPECT_EQ(a.wanted, b.wanted);
  EXPECT_EQ(a.final, b.final);
  EXPECT_EQ(a.track_ends, b.track_ends);
  EXPECT_EQ(a.listed, b.listed);
}

TEST(CombinedStagesThreadsTest, TwoRoutesAtOnceSharingDeclarationsAndRegistry) {
  auto declarations = std::make_shared<rules::DeclarationSet>();
  rules::Declaration seed;
  seed.id = "policy.seed";
  seed.parameters["value"] = rules::CountValue(11);
  declarations->declarations.push_back(seed);
  auto registry = std::make_shared<rules::Registry>();
  for (rules::RuleRecord& record : rules::RecordsFromConfig(routing::RoutingConfig{}, "current")) {
    registry->Add(std::move(record));
  }

  RouteInput pair{testing::PairBoard(), {}};
  RouteInput walled{testing::PairBoard(), {}};
  walled.board.tracks.push_back(Track{{10 * kMm, 12 * kMm}, {10 * kMm, 21 * kMm}, kMm, "F.Cu", 0, ""});
  walled.board.RebuildDerivedData();
  for (RouteInput* run : {&pair, &walled}) {
    run->options.hand_over_residue = false;
    run->options.shove = false;
    run->options.board.neck_down_width = 100000;
    run->options.board.declarations = declarations;
    run->options.rules = registry;
  }
  const Outcome pair_alone = RouteOnce(pair);
  const Outcome walled_alone = RouteOnce(walled);
  Outcome pair_together, walled_together;
  std::thread first([&] { pair_together = RouteOnce(pair); });
  std::thread second([&] { walled_together = RouteOnce(walled); });
  first.join();
  second.join();
  ExpectSame(pair_together, pair_alone);
  ExpectSame(walled_together, walled_alone);
  EXPECT_EQ(pair_alone.listed, registry->entries.size());
}

}  // namespace
}  // namespace router::app
