// Golden outputs of the grid stage as the combined runner drives it: a small
// lattice board and a few small real boards, each reduced to a text of the
// final copper in order, both tree routes of the comparison (copper, status,
// findings, per-net outcomes and every counter other than times) and the
// runner's connection counts. Speed work on the net trees, the smoothing,
// the via minimisation and the validation may change how fast a result
// comes, never which result.
//
// Regenerate only when a result is meant to change (and say why in the
// commit):
//   ROUTER_UPDATE_GOLDEN=1 build/test/tests/app/app_tests --gtest_filter='*CombinedGolden*'
// which rewrites tests/app/combined/golden/<case>.txt.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/combined/combined_routing.h"
#include "combined_stages_boards_support.h"
#include "routing/maze/lattice_board_support.h"
#include "support/test_paths.h"

namespace router::app {
namespace {

namespace fs = std::filesystem;

fs::path GoldenDir() { return ::router::testing::SourceDir() / "tests" / "app" / "combined" / "golden"; }

bool Updating() {
  const char* v = std::getenv("ROUTER_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

void WriteIssues(std::ostringstream& out, const std::string& what, const std::vector<routing::RoutingIssue>& issues) {
  for (const routing::RoutingIssue& issue : issues) out << what << ' ' << issue.code << ": " << issue.message << '\n';
}

void WritePreview(std::ostringstream& out, const routing::RoutePreview& preview) {
  for (const routing::RouteSegment& s : preview.segments) {
    out << fmt::format("s {} {} {} {} {} {} {}\n", s.start.x, s.start.y, s.end.x, s.end.y, s.layer, s.width, s.net);
  }
  for (const routing::RouteArc& a : preview.arcs) {
    out << fmt::format("a {} {} {} {} {} {} {} {} {}\n", a.start.x, a.start.y, a.mid.x, a.mid.y, a.end.x, a.end.y,
                       a.layer, a.width, a.net);
  }
  for (const routing::RouteVia& v : preview.vias) {
    out << fmt::format("v {} {} {} {} {} {} {}\n", v.position.x, v.position.y, v.diameter, v.drill, v.net, v.top,
                       v.bottom);
  }
}

void WriteTreeRoute(std::ostringstream& out, const std::string& name, const routing::MazeTreeRouteResult& route) {
  out << "== " << name << '\n';
  out << fmt::format("status {} routed {} unrouted {} tidied {} {} rounds {} {} {} seed {}\n",
                     static_cast<int>(route.status), route.routed_nets, route.unrouted_nets, route.tidied_tracks,
                     route.tidied_vias, route.net_rounds, route.net_rounds_used, route.net_rounds_recomputed,
                     route.seed);
  out << fmt::format("cache {} {} {} {} {}\n", route.cache_step_hits, route.cache_step_fills, route.cache_via_hits,
                     route.cache_via_fills, route.cache_raster_hits);
  out << fmt::format("poured {} exits {} zugzwangs {} splits {} {}\n", route.poured_branches, route.reserved_exits,
                     route.zugzwangs.size(), route.pour_splits_refused, route.pour_splits_tolerated);
  const routing::RouteCleanupMetrics& m = route.cleanup_metrics;
  out << fmt::format(
      "cleanup {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {} {}\n", m.input_segments, m.output_segments,
      m.input_length_nm, m.output_length_nm, m.shortcuts_evaluated, m.shortcuts_accepted, m.component_fanout_groups,
      m.component_fanout_hubs_evaluated, m.component_fanout_groups_accepted, m.searches, m.search_budget_exhausted,
      m.deletion_passes, m.deletion_validations, m.deletions_accepted, m.excluded_contact_nets, m.region_pairs_tried,
      m.region_pairs_joined, m.region_search_nodes, m.region_budget_exhausted);
  for (const auto& [code, count] : m.component_fanout_refusals) out << "fanout refusal " << code << ' ' << count << '\n';
  for (const routing::NetTreeRouteRecord& net : route.nets) {
    out << fmt::format("net {} branches {} {} failed {} connected {} outcome {}\n", net.intent.net_id,
                       net.routed_branches, net.unrouted_branches, net.failed_branches.size(), net.connected,
                       static_cast<int>(net.outcome));
    WriteIssues(out, "  net issue", net.issues);
  }
  WriteIssues(out, "validation", route.validation.issues);
  WriteIssues(out, "issue", route.issues);
  WritePreview(out, route.preview);
}

std::string Digest(const CombinedRoutingResult& result) {
  std::ostringstream out;
  out << fmt::format("wanted {} after_grid {} final {} dead {} refusals {}\n", result.connections_wanted,
                     result.joined_after_grid, result.connections_final, result.dead_terminals.size(),
                     result.grid.refusals.size());
  if (const auto& comparison = result.grid.comparison) {
    out << fmt::format("accepted {} passes {} best {} {} vias {} {}\n", comparison->accepted, comparison->passes,
                       comparison->best_pass, comparison->best_seed, comparison->vias_before, comparison->vias_after);
    out << "smoothing refusal " << comparison->smoothing_refusal << "\nvia refusal " << comparison->via_refusal
        << '\n';
    for (uint64_t unrouted : comparison->unrouted_per_pass) out << "unrouted per pass " << unrouted << '\n';
    WriteTreeRoute(out, "baseline", comparison->baseline);
    WriteTreeRoute(out, "candidate", comparison->cleaned_candidate);
  }
  out << "== board\n";
  for (const Track& t : result.board.tracks) {
    out << fmt::format("t {} {} {} {} {} {} {}\n", t.start.x, t.start.y, t.end.x, t.end.y, t.width, t.layer, t.net);
  }
  for (const TrackArc& a : result.board.arcs) {
    out << fmt::format("a {} {} {} {} {} {} {} {} {}\n", a.start.x, a.start.y, a.mid.x, a.mid.y, a.end.x, a.end.y,
                       a.width, a.layer, a.net);
  }
  for (const Via& v : result.board.vias) {
    out << fmt::format("v {} {} {} {} {}\n", v.at.x, v.at.y, v.diameter, v.drill, v.net);
  }
  return out.str();
}

void CheckGolden(const std::string& name, const CombinedRoutingResult& result) {
  const std::string digest = Digest(result);
  const fs::path path = GoldenDir() / (name + ".txt");
  if (Updating()) {
    fs::create_directories(GoldenDir());
    std::ofstream(path) << digest;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "no golden file " << path;
  std::stringstream expected;
  expected << in.rdbuf();
  // Compared line by line so that a failure names the first difference.
  std::istringstream want(expected.str());
  std::istringstream got(digest);
  std::string a;
  std::string b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(want, a));
    const bool more_b = static_cast<bool>(std::getline(got, b));
    if (!more_a && !more_b) break;
    ASSERT_TRUE(more_a && more_b && a == b) << name << " line " << line << "\n  golden: " << a << "\n  now:    " << b;
  }
}

TEST(CombinedGolden, LatticeBoard) {
  const Board board = routing::maze_testing::LatticeBoard(24);
  CombinedRoutingOptions options;
  options.hand_over_residue = false;
  options.shove = false;
  options.rip_up = false;
  options.board.neck_down_width = 100000;
  CheckGolden("lattice_24", RouteBoardCombined(board, options));
}

TEST(CombinedGolden, RealBoards) {
  ROUTER_REQUIRE_BOARDS();
  for (testing::CombinedBoard& real : testing::CombinedBoards({"ecc83-pp", "dac2020_bm08", "custom_pads_test"})) {
    SCOPED_TRACE(real.name);
    real.options.board.maximum_expansions = 20000;
    CheckGolden("board_" + real.name, RouteBoardCombined(real.board, real.options));
  }
}

}  // namespace
}  // namespace router::app
