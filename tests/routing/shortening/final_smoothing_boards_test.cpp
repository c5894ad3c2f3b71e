// Final smoothing and via minimisation of each hand-routed original, taken
// as a route over its unrouted board.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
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

std::vector<std::string> OriginalNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(::router::testing::BoardsDir())) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".routed.kicad_pcb";
    if (name.ends_with(suffix)) names.push_back(name.substr(0, name.size() - suffix.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::pair<std::string, std::string>, uint64_t> Counts(const std::vector<RoutingIssue>& issues) {
  std::map<std::pair<std::string, std::string>, uint64_t> counts;
  for (const RoutingIssue& issue : issues) ++counts[{issue.code, issue.message}];
  return counts;
}

// No finding more often than in the input, no lost pad join, no via more.
void ExpectNoWorse(const testing::RoutedBoard& original, const RoutePreview& after, const char* stage) {
  SCOPED_TRACE(stage);
  const auto before_counts =
      Counts(ValidateRoutePreview(original.board, original.scope, original.config, original.preview).issues);
  for (const auto& [key, count] :
       Counts(ValidateRoutePreview(original.board, original.scope, original.config, after).issues)) {
    const auto found = before_counts.find(key);
    EXPECT_LE(count, found == before_counts.end() ? 0 : found->second) << key.first << ": " << key.second;
  }
  EXPECT_LE(after.vias.size(), original.preview.vias.size());
  const Board with_input = cleanup_detail::BoardWithRoutedCopper(original.board, original.config, original.preview);
  const Board with_after = cleanup_detail::BoardWithRoutedCopper(original.board, original.config, after);
  EXPECT_TRUE(NetsThatLostAJoin(with_input, with_after).empty());
}

// The smoothing as the 45-degree comparison runs it. The smoothed route of at least one original is kept.
// Originals of more than 100 segments are left to the smoothing benchmark:
// their free-space searches and per-candidate validations take minutes
// under the sanitizers.
TEST(FinalSmoothingBoardsTest, EachOriginalGainsNoFindingNoViaAndLosesNoJoin) {
  ROUTER_REQUIRE_BOARDS();
  uint64_t boards = 0;
  uint64_t improved = 0;
  uint64_t skipped = 0;
  for (const std::string& name : OriginalNames()) {
    SCOPED_TRACE(name);
    // Under the project's rules; designer copper takes any angle.
    const testing::RoutedBoard original = testing::LoadRoutedBoard(::router::testing::BoardsDir(), name);
    if (original.preview.segments.size() > 100) {
      std::printf("%s: %zu segments, left to the benchmark\n", name.c_str(), original.preview.segments.size());
      ++skipped;
      continue;
    }
    const FinalSmoothingResult smoothed =
        SmoothFinishedRoute45(original.board, original.scope, original.config, original.preview, nullptr, 8, 12, 0, 16,
                              smoothing_testing::kPadEntryLimits);
    ExpectNoWorse(original, smoothed.preview, "smoothing");
    const ViaMinimisationResult reduced =
        MinimiseVias(original.board, original.scope, original.config, smoothed.preview);
    ExpectNoWorse(original, reduced.route, "via minimisation");
    const RouteCleanupMetrics& m = smoothed.metrics;
    std::printf("%s: seconds lines %.2f, chains %.2f, subpaths %.2f, junctions %.2f, branches, redundant tracks and pad centres %.2f, final %.2f\n",
                name.c_str(), m.lines_runtime * 1e-9, m.chains_runtime * 1e-9, m.subpaths_runtime * 1e-9,
                m.junctions_runtime * 1e-9, m.branches_runtime * 1e-9, m.final_validation_runtime * 1e-9);
    for (const std::string& refusal : smoothed.stage_rejections) std::printf("  refused %s\n", refusal.c_str());
    ++boards;
    improved += smoothed.improved ? 1 : 0;
    const RouteQuality before = MeasureRouteQuality(original.preview);
    const RouteQuality after_smoothing = MeasureRouteQuality(smoothed.preview);
    const RouteQuality after = MeasureRouteQuality(reduced.route);
    std::printf("%s: %llu nm, %llu vias -> smoothed %llu nm, %llu vias (%s; %llu of %llu nets) -> %llu nm, %llu vias\n",
                name.c_str(), static_cast<unsigned long long>(before.length_lower_nm),
                static_cast<unsigned long long>(before.vias),
                static_cast<unsigned long long>(after_smoothing.length_lower_nm),
                static_cast<unsigned long long>(after_smoothing.vias),
                smoothed.improved ? "improved" : smoothed.outcome.c_str(),
                static_cast<unsigned long long>(smoothed.nets_changed),
                static_cast<unsigned long long>(smoothed.nets_changed + smoothed.nets_unchanged),
                static_cast<unsigned long long>(after.length_lower_nm), static_cast<unsigned long long>(after.vias));
  }
  EXPECT_GE(boards + skipped, 7u);
  EXPECT_GE(boards, 3u);
  EXPECT_GE(improved, 1u);
}

}  // namespace
}  // namespace router::routing
