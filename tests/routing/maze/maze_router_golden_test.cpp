// Golden outputs of the grid router: the lattice boards and the long search
// of the benchmarks, every two-pad net of each real board, and the trace
// events of single searches, each reduced to its counts and the SHA-256 of
// its copper (in order), findings, expanded cells and trace events. The
// router must reproduce them exactly, with the legality cache on and off:
// speed work may change how fast a result comes, never which result.
//
// Regenerate (only when a result is meant to change, and say why in the
// commit): build the tests in Release (the boards take minutes under the
// sanitizers), then run
//   ROUTER_UPDATE_GOLDEN=1 build/release/tests/routing/routing_tests --gtest_filter='*MazeRouterGolden*'
// which rewrites tests/routing/maze/golden/<case>.txt from the run without
// the cache, after checking that the run with the cache agrees with it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/sha256.h"
#include "kicad/kicad_reader.h"
#include "routing/maze/broad_phase.h"
#include "routing/maze/lattice_board_support.h"
#include "routing/maze/legality_cache.h"
#include "routing/maze/maze_router.h"
#include "routing/maze/maze_router_support.h"
#include "routing/model/routing_trace.h"
#include "support/test_paths.h"

namespace router::routing {
namespace {

namespace fs = std::filesystem;

using maze_testing::AllNetsOf;
using maze_testing::ConfigFromProjectRules;
using maze_testing::LatticeBoard;
using maze_testing::LongSearchBoard;
using maze_testing::ScopeOf;
using maze_testing::TwoPadNets;
using maze_testing::UnroutedRealBoards;

// How many two-pad nets of a real board are searched with a trace.
constexpr size_t kTracedBoardNets = 3;

fs::path GoldenDir() { return ::router::testing::SourceDir() / "tests" / "routing" / "maze" / "golden"; }

bool Updating() {
  const char* v = std::getenv("ROUTER_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

// ---------------------------------------------------------------------------
// Digests

std::string CopperHash(const RoutePreview& preview) {
  Sha256 h;
  for (const RouteSegment& s : preview.segments) {
    h.Update(fmt::format("s {} {} {} {} {} {} {}\n", s.start.x, s.start.y, s.end.x, s.end.y, s.layer, s.width, s.net));
  }
  for (const RouteArc& a : preview.arcs) {
    h.Update(fmt::format("a {} {} {} {} {} {} {} {} {}\n", a.start.x, a.start.y, a.mid.x, a.mid.y, a.end.x, a.end.y,
                         a.layer, a.width, a.net));
  }
  for (const RouteVia& v : preview.vias) {
    h.Update(fmt::format("v {} {} {} {} {} {} {}\n", v.position.x, v.position.y, v.diameter, v.drill, v.net, v.top,
                         v.bottom));
  }
  return h.Hexadecimal();
}

std::string IssuesHash(const std::vector<RoutingIssue>& issues) {
  Sha256 h;
  for (const RoutingIssue& i : issues) h.Update(fmt::format("{}\t{}\n", i.code, i.message));
  return h.Hexadecimal();
}

std::string CellsHash(const std::vector<std::pair<Point, RoutingLayer>>& cells) {
  Sha256 h;
  for (const auto& [p, layer] : cells) h.Update(fmt::format("{} {} {}\n", p.x, p.y, layer));
  return h.Hexadecimal();
}

// The lines a result is judged by: everything but its runtime.
std::vector<std::string> ResultLines(const MazeRouteResult& r) {
  const RouteMetrics& m = r.metrics;
  return {
      fmt::format("status {}", RouteRunStatusName(r.status)),
      fmt::format("routed {} unrouted {}", m.routed_connections, m.unrouted_connections),
      fmt::format("expansions {}", m.expansions),
      fmt::format("length_nm {} vias {}", m.route_length_nm, m.via_count),
      fmt::format("segments {} preview_vias {} issues {}", r.preview.segments.size(), r.preview.vias.size(),
                  r.issues.size()),
      fmt::format("widenings {} refused_cells {} blocking_nets {}", m.search_box_widenings, r.refused_cells.size(),
                  r.blocking_nets.size()),
      fmt::format("copper {}", CopperHash(r.preview)),
      fmt::format("findings {}", IssuesHash(r.issues)),
      fmt::format("expanded {}", CellsHash(r.expanded_cells)),
  };
}

// A sink that keeps no envelope but a running hash of every one, in full.
class HashingTraceSink : public RoutingTraceSink {
 public:
  bool Enabled(TraceLevel level) const override { return TraceLevelAdmits(TraceLevel::full_geometry, level); }
  void Emit(const RoutingTraceEnvelope& e) override {
    ++events_;
    std::string s = fmt::format("{} {} {} {} {} ", e.sequence, e.revision, static_cast<int>(e.stage),
                                static_cast<int>(e.type), static_cast<int>(e.level));
    s += e.net_id ? fmt::format("n{} ", *e.net_id) : "- ";
    s += e.branch_id ? fmt::format("b{} ", *e.branch_id) : "- ";
    s += e.candidate_id ? fmt::format("c{} ", *e.candidate_id) : "- ";
    s += e.decision ? fmt::format("d{} ", static_cast<int>(*e.decision)) : "- ";
    s += e.reason_code + " |";
    const TraceCost& c = e.cost;
    for (const std::optional<int64_t>& v : {c.g_cost_nm, c.h_cost_nm, c.f_cost_nm, c.via_cost_nm, c.penalty_cost_nm,
                                            c.length_delta_nm, c.congestion_cost_units, c.via_delta, c.bend_delta}) {
      s += v ? fmt::format(" {}", *v) : " -";
    }
    for (const std::optional<uint64_t>& v : {c.queue_size_before, c.queue_size_after, c.budget_used, c.budget_limit}) {
      s += v ? fmt::format(" {}", *v) : " -";
    }
    s += " |";
    for (const TraceObjectId& o : e.objects) s += fmt::format(" {}={}", o.kind, o.id);
    s += " |";
    for (const TraceField& f : e.fields) {
      s += fmt::format(" {}:{}:", f.name, static_cast<int>(f.unit));
      std::visit([&](const auto& v) { s += fmt::format("{}", v); }, f.value);
    }
    s += " | " + Shape(e.geometry);
    for (const TraceShape& shape : e.shapes) s += " ; " + Shape(shape);
    s += "\n";
    hash_.Update(s);
  }
  uint64_t Events() const { return events_; }
  std::string Hash() const { return hash_.Hexadecimal(); }

 private:
  static std::string Shape(const TraceShape& shape) {
    return std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            return "none";
          } else if constexpr (std::is_same_v<T, TracePoint>) {
            return fmt::format("point {} {} {}", v.point_nm.x, v.point_nm.y, v.layer);
          } else if constexpr (std::is_same_v<T, TraceSegmentShape>) {
            return fmt::format("segment {} {} {} {} {} {} {}", v.start_nm.x, v.start_nm.y, v.end_nm.x, v.end_nm.y,
                               v.width_nm, v.layer, v.net_id);
          } else if constexpr (std::is_same_v<T, TraceArcShape>) {
            return fmt::format("arc {} {} {} {} {} {} {} {} {}", v.start_nm.x, v.start_nm.y, v.mid_nm.x, v.mid_nm.y,
                               v.end_nm.x, v.end_nm.y, v.width_nm, v.layer, v.net_id);
          } else if constexpr (std::is_same_v<T, TraceViaShape>) {
            return fmt::format("via {} {} {} {} {} {} {}", v.position_nm.x, v.position_nm.y, v.diameter_nm,
                               v.drill_nm, v.net_id, v.top ? static_cast<int>(*v.top) : -1,
                               v.bottom ? static_cast<int>(*v.bottom) : -1);
          } else if constexpr (std::is_same_v<T, TracePathShape>) {
            std::string out = fmt::format("path {}", v.layer);
            for (const Point& p : v.points_nm) out += fmt::format(" {},{}", p.x, p.y);
            return out;
          } else if constexpr (std::is_same_v<T, TraceBoundsShape>) {
            return fmt::format("bounds {} {} {} {}", v.minimum_nm.x, v.minimum_nm.y, v.maximum_nm.x, v.maximum_nm.y);
          } else {
            return fmt::format("conflict {} {} {} {} {}", v.first_nm.x, v.first_nm.y, v.second_nm.x, v.second_nm.y,
                               v.required_separation_nm);
          }
        },
        shape);
  }

  uint64_t events_ = 0;
  Sha256 hash_;
};

// ---------------------------------------------------------------------------
// Cases

enum class CaseKind { lattice, long_search, board, lattice_trace, board_trace };

struct GoldenCase {
  std::string name;
  CaseKind kind = CaseKind::lattice;
  int connections = 0;
  int64_t step = 0;
  fs::path board;
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

// The cache as the benchmarks use it: a broad phase and automatic prefill.
struct CacheSetup {
  std::unique_ptr<compute::BroadPhaseBackend> broad_phase;
  std::unique_ptr<LegalityCache> cache;

  RoutingConfig Apply(RoutingConfig config, bool cached) {
    config.use_legality_cache = cached;
    if (!cached) return config;
    broad_phase = compute::MakeCpuBroadPhase(0);
    config.broad_phase = broad_phase.get();
    config.prefill_threads = -1;
    cache = std::make_unique<LegalityCache>(config);
    config.legality_cache = cache.get();
    return config;
  }
};

RoutingConfig LatticeConfig(const Board& board, int64_t step) {
  RoutingConfig config;
  config.stackup = RoutingStackupForBoard(board);
  config.grid_step = step;
  return config;
}

// Searches each net of the list on the unchanged board with a trace, one
// cache for all of them when cached.
std::vector<std::string> TracedLines(const Board& board, const std::vector<int32_t>& nets, RoutingConfig config,
                                     bool cached) {
  CacheSetup setup;
  const RoutingConfig run = setup.Apply(std::move(config), cached);
  HashingTraceSink sink;
  const RoutingTraceContext trace(sink);
  Sha256 results;
  for (const int32_t net : nets) {
    const MazeRouteResult r = RouteTwoTerminalNet(board, ScopeOf({net}), run, trace.ForNet(net), nullptr, {}, {}, {}, {});
    for (const std::string& line : ResultLines(r)) results.Update(line + "\n");
  }
  return {fmt::format("nets {}", nets.size()), fmt::format("results {}", results.Hexadecimal()),
          fmt::format("events {}", sink.Events()), fmt::format("trace {}", sink.Hash())};
}

std::vector<std::string> RunCase(const GoldenCase& c, bool cached) {
  switch (c.kind) {
    case CaseKind::lattice: {
      const Board board = LatticeBoard(c.connections);
      CacheSetup setup;
      const RoutingConfig config = setup.Apply(LatticeConfig(board, c.step), cached);
      return ResultLines(RouteSelectedNets(board, AllNetsOf(board), config));
    }
    case CaseKind::long_search: {
      const Board board = LongSearchBoard();
      RoutingConfig base = LatticeConfig(board, 100000);
      base.search_expansions = 5000000;
      CacheSetup setup;
      const RoutingConfig config = setup.Apply(base, cached);
      return ResultLines(RouteTwoTerminalNet(board, ScopeOf({1}), config, RoutingTraceContext(), nullptr, {}, {}, {}, {}));
    }
    case CaseKind::board: {
      const Board board = kicad::KicadReader().Read(c.board);
      CacheSetup setup;
      const RoutingConfig config = setup.Apply(ConfigFromProjectRules(board, c.board), cached);
      return ResultLines(RouteSelectedNets(board, ScopeOf(TwoPadNets(board)), config));
    }
    case CaseKind::lattice_trace: {
      const Board board = LatticeBoard(c.connections);
      return TracedLines(board, AllNetsOf(board).nets, LatticeConfig(board, c.step), cached);
    }
    case CaseKind::board_trace: {
      const Board board = kicad::KicadReader().Read(c.board);
      std::vector<int32_t> nets = TwoPadNets(board);
      if (nets.size() > kTracedBoardNets) nets.resize(kTracedBoardNets);
      return TracedLines(board, nets, ConfigFromProjectRules(board, c.board), cached);
    }
  }
  return {};
}

std::vector<GoldenCase> SyntheticCases() {
  std::vector<GoldenCase> cases;
  for (const int connections : {50, 500, 2000}) {
    for (const int64_t step : {500000, 250000, 100000}) {
      // The largest lattices at the finer steps take the old router minutes.
      if (connections == 2000 && step != 500000) continue;
      cases.push_back(GoldenCase{fmt::format("lattice_{}_{}", connections, step), CaseKind::lattice, connections, step, {}});
    }
  }
  cases.push_back(GoldenCase{"long_search", CaseKind::long_search, 0, 0, {}});
  cases.push_back(GoldenCase{"trace_lattice_50_500000", CaseKind::lattice_trace, 50, 500000, {}});
  cases.push_back(GoldenCase{"trace_lattice_50_250000", CaseKind::lattice_trace, 50, 250000, {}});
  return cases;
}

std::string SafeName(std::string s) {
  for (char& ch : s) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return s;
}

std::vector<GoldenCase> BoardCases() {
  std::vector<GoldenCase> cases;
  for (const fs::path& path : UnroutedRealBoards()) {
    const std::string stem = SafeName(path.stem().string());
    cases.push_back(GoldenCase{"board_" + stem, CaseKind::board, 0, 0, path});
    cases.push_back(GoldenCase{"trace_board_" + stem, CaseKind::board_trace, 0, 0, path});
  }
  return cases;
}

std::vector<std::string> ReadGolden(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

void CheckCase(const GoldenCase& c) {
  const fs::path file = GoldenDir() / (c.name + ".txt");
  const std::vector<std::string> uncached = RunCase(c, false);
  const std::vector<std::string> cached = RunCase(c, true);
  EXPECT_EQ(Joined(cached), Joined(uncached)) << "the legality cache changed the result of " << c.name;
  if (Updating()) {
    std::ofstream out(file);
    out << Joined(uncached);
    ASSERT_TRUE(out.good()) << "cannot write " << file;
    return;
  }
  ASSERT_TRUE(fs::exists(file)) << "no golden file " << file << " (see the top of this test to make one)";
  EXPECT_EQ(Joined(uncached), Joined(ReadGolden(file))) << c.name << " differs from its golden output";
}

class MazeRouterGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(MazeRouterGoldenTest, ResultsMatchTheirGoldenOutputs) { CheckCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Synthetic, MazeRouterGoldenTest, ::testing::ValuesIn(SyntheticCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

class MazeRouterGoldenBoardsTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(MazeRouterGoldenBoardsTest, ResultsMatchTheirGoldenOutputs) {
  ROUTER_REQUIRE_BOARDS();
  CheckCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(RealBoards, MazeRouterGoldenBoardsTest, ::testing::ValuesIn(BoardCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MazeRouterGoldenBoardsTest);

}  // namespace
}  // namespace router::routing
