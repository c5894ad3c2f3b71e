// Final smoothing, the pad-entry repair and via minimisation of each
// hand-routed original (in the boards folder and its modern folder), taken
// as a route over its unrouted board, under both limit sets the product
// uses: 12 free-space searches, as the 45-degree comparison runs it, and
// 4096.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/derived_data.h"
#include "routing/graph/route_optimisation.h"
#include "routing/graph/via_minimisation.h"
#include "routing/shortening/route_cleanup_internal.h"
#include "routing/shortening/smoothing_support.h"
#include "routing/validation/routing_validator_boards_support.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

struct Original {
  std::filesystem::path dir;
  std::string name;
};

std::vector<Original> Originals() {
  std::vector<Original> originals;
  const std::filesystem::path root = ::router::testing::BoardsDir();
  for (const std::filesystem::path& dir : {root, root / "modern"}) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      const std::string suffix = ".routed.kicad_pcb";
      if (name.ends_with(suffix)) names.push_back(name.substr(0, name.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) originals.push_back({dir, name});
  }
  return originals;
}

std::map<std::pair<std::string, std::string>, uint64_t> Counts(const std::vector<RoutingIssue>& issues) {
  std::map<std::pair<std::string, std::string>, uint64_t> counts;
  for (const RoutingIssue& issue : issues) ++counts[{issue.code, issue.message}];
  return counts;
}

// No finding more often than in `before`, no lost pad join, no via more.
void ExpectNoWorse(const testing::RoutedBoard& original, const RoutePreview& before, const RoutePreview& after,
                   const char* stage) {
  SCOPED_TRACE(stage);
  const auto before_counts = Counts(ValidateRoutePreview(original.board, original.scope, original.config, before).issues);
  for (const auto& [key, count] :
       Counts(ValidateRoutePreview(original.board, original.scope, original.config, after).issues)) {
    const auto found = before_counts.find(key);
    EXPECT_LE(count, found == before_counts.end() ? 0 : found->second) << key.first << ": " << key.second;
  }
  EXPECT_LE(after.vias.size(), before.vias.size());
  const Board with_input = cleanup_detail::BoardWithRoutedCopper(original.board, original.config, before);
  const Board with_after = cleanup_detail::BoardWithRoutedCopper(original.board, original.config, after);
  EXPECT_TRUE(NetsThatLostAJoin(with_input, with_after).empty());
}

struct LimitSet {
  unsigned long long rejoin_places, tree_searches, region_pairs, region_nodes;
};

// The smoothed route of at least one original is kept. Originals of more
// than 100 segments are left to the smoothing benchmark: their free-space
// searches and per-candidate validations take minutes under the sanitizers.
void CheckOriginals(const LimitSet& limits) {
  uint64_t boards = 0;
  uint64_t skipped = 0;
  uint64_t improved = 0;
  for (const Original& o : Originals()) {
    SCOPED_TRACE(o.name);
    // Under the project's rules; designer copper takes any angle.
    const testing::RoutedBoard original = testing::LoadRoutedBoard(o.dir, o.name);
    if (original.preview.segments.size() > 100) {
      std::printf("%s: %zu segments, left to the benchmark\n", o.name.c_str(), original.preview.segments.size());
      ++skipped;
      continue;
    }
    ++boards;
    const FinalSmoothingResult smoothed =
        SmoothFinishedRoute45(original.board, original.scope, original.config, original.preview, nullptr,
                              limits.rejoin_places, limits.tree_searches, limits.region_pairs, limits.region_nodes,
                              smoothing_testing::kPadEntryLimits);
    ExpectNoWorse(original, original.preview, smoothed.preview, "smoothing");
    const ViaMinimisationResult reduced =
        MinimiseVias(original.board, original.scope, original.config, smoothed.preview);
    ExpectNoWorse(original, original.preview, reduced.route, "via minimisation");
    // The repair after the via pass returns a route only when the whole of
    // it is no worse than what it was given.
    const std::optional<RoutePreview> repaired = RepairPadEntries(
        original.board, original.scope, original.config, reduced.route, smoothing_testing::kPadEntryLimits);
    if (repaired) {
      ExpectNoWorse(original, reduced.route, *repaired, "pad-entry repair");
      ExpectNoWorse(original, original.preview, *repaired, "all passes");
    }
    const RoutePreview& final_route = repaired ? *repaired : reduced.route;
    const RouteCleanupMetrics& m = smoothed.metrics;
    std::printf("%s (%llu searches): seconds lines %.2f, chains %.2f, subpaths %.2f, junctions %.2f, "
                "branches, redundant tracks and pad centres %.2f, final %.2f\n",
                o.name.c_str(), limits.tree_searches, m.lines_runtime * 1e-9, m.chains_runtime * 1e-9,
                m.subpaths_runtime * 1e-9, m.junctions_runtime * 1e-9, m.branches_runtime * 1e-9,
                m.final_validation_runtime * 1e-9);
    for (const std::string& refusal : smoothed.stage_rejections) std::printf("  refused %s\n", refusal.c_str());
    improved += smoothed.improved ? 1 : 0;
    const RouteQuality before = MeasureRouteQuality(original.preview);
    const RouteQuality after_smoothing = MeasureRouteQuality(smoothed.preview);
    const RouteQuality after = MeasureRouteQuality(final_route);
    std::printf("%s (%llu searches): %llu nm, %llu vias -> smoothed %llu nm, %llu vias (%s; %llu of %llu nets)"
                " -> via pass, pad entries %s -> %llu nm, %llu vias\n",
                o.name.c_str(), limits.tree_searches, static_cast<unsigned long long>(before.length_lower_nm),
                static_cast<unsigned long long>(before.vias),
                static_cast<unsigned long long>(after_smoothing.length_lower_nm),
                static_cast<unsigned long long>(after_smoothing.vias),
                smoothed.improved ? "improved" : smoothed.outcome.c_str(),
                static_cast<unsigned long long>(smoothed.nets_changed),
                static_cast<unsigned long long>(smoothed.nets_changed + smoothed.nets_unchanged),
                repaired ? "mended" : "unchanged", static_cast<unsigned long long>(after.length_lower_nm),
                static_cast<unsigned long long>(after.vias));
  }
  EXPECT_GE(boards + skipped, 11u);
  EXPECT_GE(boards, 4u);
  EXPECT_GE(improved, 1u);
}

// As the 45-degree comparison runs it.
TEST(FinalSmoothingBoardsTest, EachOriginalGainsNoFindingNoViaAndLosesNoJoin) {
  ROUTER_REQUIRE_BOARDS();
  CheckOriginals({8, 12, 0, 16});
}

TEST(FinalSmoothingBoardsTest, WithAWideSearchBudgetEachOriginalGainsNoFindingNoViaAndLosesNoJoin) {
  ROUTER_REQUIRE_BOARDS();
  CheckOriginals({8, 4096, 0, 16});
}

}  // namespace
}  // namespace router::routing
