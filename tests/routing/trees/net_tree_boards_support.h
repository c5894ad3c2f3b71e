#pragma once

// The real boards as net-tree routing meets them: every unrouted board of the
// boards folder and its modern folder, configured from its own stack-up and
// its project's default net class (the board's defaults when it has no
// project), and the comparison of two routes field by field.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "kicad/kicad_reader.h"
#include "routing/trees/net_tree_router.h"
#include "support/board_routing_options.h"
#include "support/test_paths.h"

namespace router::routing::tree_testing {

struct RealBoard {
  std::string name;
  Board board;
  RoutingConfig config;
};

inline std::vector<RealBoard> UnroutedBoards(const std::vector<std::string>& only = {}) {
  const std::vector<std::filesystem::path> paths = ::router::testing::UnroutedBoardPaths();
  std::vector<RealBoard> boards;
  for (const std::filesystem::path& path : paths) {
    const std::string name = path.stem().string();
    if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
    RealBoard real;
    real.name = name;
    real.board = kicad::KicadReader().Read(path);
    real.config = ::router::testing::ProjectRoutingConfig(real.board, path);
    boards.push_back(std::move(real));
  }
  return boards;
}

// Two tree routes laid the same copper with the same records and counts;
// runtimes and the counters of caches and batches may differ.
inline void ExpectSameRoute(const MazeTreeRouteResult& a, const MazeTreeRouteResult& b) {
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.preview, b.preview);
  EXPECT_EQ(a.issues, b.issues);
  EXPECT_EQ(a.validation.issues, b.validation.issues);
  EXPECT_EQ(a.routed_nets, b.routed_nets);
  EXPECT_EQ(a.unrouted_nets, b.unrouted_nets);
  EXPECT_EQ(a.reserved_exits, b.reserved_exits);
  EXPECT_EQ(a.tidied_tracks, b.tidied_tracks);
  EXPECT_EQ(a.tidied_vias, b.tidied_vias);
  RouteMetrics ma = a.branch_metrics;
  RouteMetrics mb = b.branch_metrics;
  ma.runtime = mb.runtime = 0;
  EXPECT_EQ(ma, mb);
  ASSERT_EQ(a.nets.size(), b.nets.size());
  for (size_t i = 0; i < a.nets.size(); ++i) {
    const NetTreeRouteRecord& ra = a.nets[i];
    const NetTreeRouteRecord& rb = b.nets[i];
    EXPECT_EQ(ra.intent.net_id, rb.intent.net_id);
    EXPECT_EQ(ra.routed_branches, rb.routed_branches);
    EXPECT_EQ(ra.unrouted_branches, rb.unrouted_branches);
    EXPECT_EQ(ra.connected, rb.connected);
    EXPECT_EQ(ra.outcome, rb.outcome);
    EXPECT_EQ(ra.issues, rb.issues);
    ASSERT_EQ(ra.failed_branches.size(), rb.failed_branches.size());
    for (size_t f = 0; f < ra.failed_branches.size(); ++f) {
      EXPECT_EQ(ra.failed_branches[f].branch_index, rb.failed_branches[f].branch_index);
      EXPECT_EQ(ra.failed_branches[f].code, rb.failed_branches[f].code);
      EXPECT_EQ(ra.failed_branches[f].refused_frontier, rb.failed_branches[f].refused_frontier);
    }
  }
}

}  // namespace router::routing::tree_testing
