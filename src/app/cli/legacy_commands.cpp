#include "app/cli/legacy_commands.h"

#include <chrono>
#include <exception>
#include <string>

#include "geometry/footprint_envelope.h"
#include "geometry/placement_metrics.h"
#include "kicad/kicad_reader.h"
#include "routing/maze/maze_router.h"
#include "routing/model/routing_model.h"
#include "routing/topology/topology_router.h"
#include "routing/trees/net_tree_router.h"
#include "routing/trees/tree_order_optimizer.h"
#include "routing/validation/routing_scope.h"

namespace router::app {
namespace {

constexpr std::string_view kUsage = R"usage(usage: dunstrake <board.kicad_pcb>
       dunstrake [--here | --via-agent] <verb> ...  (routing verbs run on an agent unless --here)
       dunstrake --route-board <board.kicad_pcb> --output <routed.kicad_pcb>
                  [--curves off|prefer|require] [--curve-radius <nm>]
                  [--angle-policy orthogonal|octilinear|any]
                  [--allow-vias-on-pads]
                  [--pattern-routing] [--no-diagonal-search]
                  [--minimise-vias] [--per-branch-45-cleanup]
                  [--fine-grid-retries 0..4]
                  [--access-rings 0..32]
                  [--passes <n>] [--attempt-workers 0..8]
                  [--hand-over-residue] [--progress] [--verbose-diagnostics]
                  [--explain-unrouted] [--explain-capacity]
                  [--variants] [--variant-via-costs <nm,nm,...>]
                  [--trace-output <run.rtrace.jsonl>] [--trace-level <level>]
                  [--trace-max-events <n>] [--trace-max-bytes <n>] [--trace-required]
       dunstrake --route-global <board.kicad_pcb>
       dunstrake --route-global-only <board.kicad_pcb>
                  [--variants] [--variant-via-costs <nm,nm,...>] [--verbose-diagnostics]
                  [--global-graph-target-only --rip-up-target-net id]
                  [--global-graph-cascade]
                  [--global-graph-cascade-order id,id,...]
                  [--global-graph-checkpoint-dir directory]
                  [--rip-up-target-net id] [--rip-up-blocker-rank rank]
                  [--rip-up-budget n] [--rip-up-victim-count count]
                  [--rip-up-victim-nets id,id,...]
                  [--rip-up-queue-depth 1..8]
                  [--rip-up-queue-branching 1..8] [--rip-up-queue-capacity 1..32]
                  [--output <routed.kicad_pcb>]
       dunstrake --trace-validate|--trace-inspect <run.rtrace.jsonl>
       dunstrake --trace-summary <run.rtrace.jsonl> [--output <summary.json>]
       dunstrake --trace-compare <a.rtrace.jsonl> <b.rtrace.jsonl> [--allow-incompatible]
       dunstrake --trace-replay <run.rtrace.jsonl> [--at <sequence>]
       dunstrake --route-topological <board.kicad_pcb>
                  [--angle-policy orthogonal|octilinear|any]
                  [--allow-vias-on-pads]
                  [--diagnose-coupled-realisation]
                  [--diagnose-layer-feedback]
                  [--diagnose-via-relaxation]
                  [--spread-layer-change-vias]
                  [--spread-layer-change-vias-across-portals]
                  [--topological-iterations <1..64>]
                  [--trace-output <run.rtrace.jsonl>] [--trace-level <level>]
       dunstrake --route-combined <board.kicad_pcb>
                  [--allow-vias-on-pads]
                  [--skip-shove]
                  [--rip-up-only --rip-up-target-net id]
                  [--rip-up-completion] [--rip-up-local-runs]
                  [--rip-up-target-net id] [--rip-up-blocker-rank rank]
                  [--rip-up-victim-count count] [--rip-up-victim-nets id,id,...]
                  [--source <unrouted.kicad_pcb>]
                  [--rip-up-queue-depth 1..8] [--rip-up-queue-branching 1..8]
                  [--rip-up-queue-capacity 1..32]
                  [--output <routed.kicad_pcb>]
       dunstrake --optimise-board <routed.kicad_pcb>
                  --source <unrouted.kicad_pcb> --output <optimised.kicad_pcb>
                  [--shorten-only] [--rules <policy.rules.lua>]
                  [--angle-policy orthogonal|octilinear|any]
                  [--allow-vias-on-pads]
       dunstrake --route <net-name> <board.kicad_pcb>
       dunstrake --topology <net-name> <board.kicad_pcb>
       dunstrake --compare <net-name> <board.kicad_pcb>
       dunstrake --challenge <board.kicad_pcb>
       dunstrake --tree-challenge <board.kicad_pcb>
       dunstrake --optimize-tree <board.kicad_pcb>
       dunstrake --cleanup-tree <board.kicad_pcb>
)usage";

std::string_view StatusName(int32_t status) {
  switch (status) {
    case 0:
      return "complete";
    case 1:
      return "partial";
    case 2:
      return "failed";
    case 3:
      return "blocked";
    case 4:
      return "cancelled";
  }
  return "unknown";
}

std::string_view SeverityName(int32_t severity) {
  switch (severity) {
    case 0:
      return "info";
    case 1:
      return "warning";
    case 2:
      return "error";
  }
  return "unknown";
}

void IssueLine(std::ostream& out, std::string_view key, const routing::RoutingIssue& issue) {
  out << key << issue.code;
  if (!issue.message.empty()) out << ": " << issue.message;
  out << "\n";
}

void WriteSummary(std::ostream& out, std::string_view path, const Board& board) {
  uint64_t pads = 0;
  for (const auto& f : board.footprints) pads += f.pads.size();
  out << "file: " << path << "\n";
  out << "format_version: " << board.version << "\n";
  out << "generator: " << board.generator << "\n";
  out << "layers: " << board.layers.size() << "\n";
  out << "copper_layers: " << board.CopperLayerCount() << "\n";
  out << "nets: " << board.nets.size() << "\n";
  out << "footprints: " << board.footprints.size() << "\n";
  out << "pads: " << pads << "\n";
  out << "tracks: " << board.tracks.size() << "\n";
  out << "track_arcs: " << board.arcs.size() << "\n";
  out << "vias: " << board.vias.size() << "\n";
  out << "airwires: " << board.airwires.size() << "\n";
  auto bounds = placement::ValidatePlacementBounds(board);
  uint64_t courtyards = 0;
  for (const auto& e : bounds.envelopes) courtyards += e.source == placement::EnvelopeSource::Courtyard ? 1 : 0;
  out << "placement_envelopes: " << bounds.envelopes.size() << "\n";
  out << "courtyard_envelopes: " << courtyards << "\n";
  out << "placement_bounds_issues: " << bounds.issues.size() << "\n";
  for (const auto& issue : bounds.issues) {
    out << "placement: " << issue.code;
    for (uint64_t f : issue.footprints) {
      out << ": " << (f < board.footprints.size() ? board.footprints[f].reference : std::string());
    }
    out << "\n";
  }
  auto metrics = placement::CalculatePlacementMetrics(board, std::chrono::nanoseconds(0));
  out << "placement_invalidities: " << metrics.invalidities << "\n";
  out << "placement_overlaps: " << metrics.overlaps << "\n";
  out << "placement_hpwl_nm: " << metrics.hpwl_nm << "\n";
  out << "placement_ratsnest_nm: " << metrics.ratsnest_nm << "\n";
  out << "placement_occupied_area_nm2: " << metrics.occupied_area_nm2 << "\n";
  for (const auto& code : metrics.issues) out << "metric: " << code << "\n";
  for (const auto& issue : board.issues) {
    out << SeverityName(issue.severity) << ": " << issue.code << ": " << issue.message << "\n";
  }
}

int RouteNet(std::ostream& out, const Board& board, std::string_view net, const routing::RoutingConfig& config) {
  auto scope = routing::ResolveRoutingScope(board, {net});
  auto result = routing::RouteSelectedNets(board, scope, config);
  out << "route_status: " << StatusName(static_cast<int32_t>(result.status)) << "\n";
  out << "route_routed_connections: " << result.metrics.routed_connections << "\n";
  out << "route_unrouted_connections: " << result.metrics.unrouted_connections << "\n";
  out << "route_length_nm: " << result.metrics.route_length_nm << "\n";
  out << "route_vias: " << result.metrics.via_count << "\n";
  out << "route_expansions: " << result.metrics.expansions << "\n";
  out << "route_segments: " << result.preview.segments.size() << "\n";
  out << "route_runtime_ns: " << result.metrics.runtime << "\n";
  for (const auto& issue : result.issues) IssueLine(out, "route: ", issue);
  return result.status == routing::RouteRunStatus::complete ? 0 : 3;
}

// The visibility-topology route of one net; with `compare`, its maze route
// after it. Exit 0 only when every route asked for is complete.
int RouteTopologyNet(std::ostream& out, const Board& board, std::string_view net,
                     const routing::RoutingConfig& config, bool compare) {
  const auto scope = routing::ResolveRoutingScope(board, {net});
  const routing::TopologyRouteResult topology = routing::RouteTopologyTwoTerminalNet(board, scope, config, {});
  out << "topology_status: " << StatusName(static_cast<int32_t>(topology.status)) << "\n";
  out << "topology_routed_connections: " << topology.metrics.routed_connections << "\n";
  out << "topology_unrouted_connections: " << topology.metrics.unrouted_connections << "\n";
  out << "topology_length_nm: " << topology.metrics.route_length_nm << "\n";
  out << "topology_vias: " << topology.metrics.via_count << "\n";
  out << "topology_segments: " << topology.preview.segments.size() << "\n";
  out << "topology_intent_anchors: " << topology.anchors.size() << "\n";
  out << "topology_graph_nodes: " << topology.graph_nodes << "\n";
  out << "topology_links_evaluated: " << topology.links_evaluated << "\n";
  out << "topology_expansions: " << topology.expansions << "\n";
  out << "topology_runtime_ns: " << topology.runtime_ns << "\n";
  for (const auto& issue : topology.issues) IssueLine(out, "topology: ", issue);
  if (!compare) return topology.Complete() ? 0 : 3;
  const auto maze = routing::RouteSelectedNets(board, scope, config);
  out << "comparison_maze_status: " << StatusName(static_cast<int32_t>(maze.status)) << "\n";
  out << "comparison_maze_length_nm: " << maze.metrics.route_length_nm << "\n";
  out << "comparison_maze_vias: " << maze.metrics.via_count << "\n";
  out << "comparison_maze_segments: " << maze.preview.segments.size() << "\n";
  out << "comparison_maze_expansions: " << maze.metrics.expansions << "\n";
  out << "comparison_maze_runtime_ns: " << maze.metrics.runtime << "\n";
  const bool maze_complete = maze.status == routing::RouteRunStatus::complete && maze.issues.empty();
  return topology.Complete() && maze_complete ? 0 : 3;
}

std::string_view Flag(bool value) { return value ? "yes" : "no"; }

// Nine lines of one tree route, each key beginning with `prefix`.
void WriteTreeSummary(std::ostream& out, std::string_view prefix, const routing::MazeTreeRouteResult& tree) {
  const routing::RouteMetrics& m = tree.branch_metrics;
  out << prefix << "_status: " << StatusName(static_cast<int32_t>(tree.status)) << "\n";
  out << prefix << "_nets: " << tree.routed_nets << "/" << tree.routed_nets + tree.unrouted_nets << "\n";
  out << prefix << "_branches: " << m.routed_connections << "/" << m.routed_connections + m.unrouted_connections
      << "\n";
  out << prefix << "_validation_issues: " << tree.validation.issues.size() << "\n";
  out << prefix << "_length_nm: " << m.route_length_nm << "\n";
  out << prefix << "_segments: " << tree.preview.segments.size() << "\n";
  out << prefix << "_vias: " << m.via_count << "\n";
  out << prefix << "_expansions: " << m.expansions << "\n";
  out << prefix << "_runtime_ns: " << m.runtime << "\n";
}

// Every multi-pin net as a tree, in ascending net order, without cleanup.
int RouteTreeChallenge(std::ostream& out, const Board& board, const routing::RoutingConfig& config) {
  const routing::MazeTreeRouteResult tree =
      routing::RouteAllNetTrees(board, config, routing::TreeRoutingPolicy(), routing::RoutingTraceContext(), nullptr);
  const routing::RouteMetrics& m = tree.branch_metrics;
  out << "tree_status: " << StatusName(static_cast<int32_t>(tree.status)) << "\n";
  out << "tree_routed_nets: " << tree.routed_nets << "\n";
  out << "tree_unrouted_nets: " << tree.unrouted_nets << "\n";
  out << "tree_routed_branches: " << m.routed_connections << "\n";
  out << "tree_unrouted_branches: " << m.unrouted_connections << "\n";
  out << "tree_length_nm: " << m.route_length_nm << "\n";
  out << "tree_vias: " << m.via_count << "\n";
  out << "tree_segments: " << tree.preview.segments.size() << "\n";
  out << "tree_expansions: " << m.expansions << "\n";
  out << "tree_runtime_ns: " << m.runtime << "\n";
  out << "tree_validation_issues: " << tree.validation.issues.size() << "\n";
  for (const auto& issue : tree.issues) IssueLine(out, "tree_issue: ", issue);
  for (const routing::NetTreeRouteRecord& net : tree.nets) {
    out << "tree_net: " << net.intent.net_id << ": terminals=" << net.intent.terminals.size()
        << ": branches=" << net.routed_branches << "/" << net.routed_branches + net.unrouted_branches
        << ": connected=" << Flag(net.connected) << "\n";
    for (const auto& issue : net.issues) IssueLine(out, "tree_net_issue: ", issue);
  }
  return tree.Complete() ? 0 : 3;
}

// The four net orders' routes, one line each, and which was selected.
int OptimizeTreeOrder(std::ostream& out, const Board& board, const routing::RoutingConfig& config) {
  const routing::OptimizedTreeRouteResult optimized = routing::OptimizeTreeNetOrder(board, config);
  for (size_t i = 0; i < optimized.candidates.size(); ++i) {
    const routing::MazeTreeRouteResult& tree = optimized.candidates[i].result;
    const routing::RouteMetrics& m = tree.branch_metrics;
    out << "tree_candidate: " << routing::TreeNetOrderName(optimized.candidates[i].net_order)
        << ": selected=" << Flag(i == optimized.selected)
        << ": status=" << StatusName(static_cast<int32_t>(tree.status))
        << ": nets=" << tree.routed_nets << "/" << tree.routed_nets + tree.unrouted_nets
        << ": branches=" << m.routed_connections << "/" << m.routed_connections + m.unrouted_connections
        << ": validation_issues=" << tree.validation.issues.size() << ": vias=" << m.via_count
        << ": length_nm=" << m.route_length_nm << ": segments=" << tree.preview.segments.size()
        << ": expansions=" << m.expansions << ": runtime_ns=" << m.runtime << "\n";
  }
  out << "tree_optimization_runtime_ns: " << optimized.runtime << "\n";
  return optimized.Selected().result.Complete() ? 0 : 3;
}

// The orthogonal tree route against its 45-degree candidate, one pass, most
// terminals first.
int CompareTreeCleanup(std::ostream& out, const Board& board, const routing::RoutingConfig& config) {
  const routing::TreeCleanupComparison comparison =
      routing::CompareTree45Cleanup(board, config, routing::RoutingTraceContext(), nullptr, 1,
                                    routing::TreeNetOrder::MostTerminalsFirst, 0, false, false, 0);
  WriteTreeSummary(out, "cleanup_baseline", comparison.baseline);
  WriteTreeSummary(out, "cleanup_candidate", comparison.cleaned_candidate);
  out << "cleanup_accepted: " << Flag(comparison.accepted) << "\n";
  out << "cleanup_shortcuts_evaluated: " << comparison.cleaned_candidate.cleanup_metrics.shortcuts_evaluated << "\n";
  out << "cleanup_shortcuts_accepted: " << comparison.cleaned_candidate.cleanup_metrics.shortcuts_accepted << "\n";
  out << "cleanup_runtime_ns: " << comparison.runtime << "\n";
  return comparison.Selected().Complete() ? 0 : 3;
}

}  // namespace

std::string_view LegacyUsageText() { return kUsage; }

int RunLegacyCommand(std::span<const std::string_view> words, std::ostream& out, std::ostream& err) {
  enum class Form { summary, route, topology, compare, tree_challenge, optimize_tree, cleanup_tree, none };
  Form form = Form::none;
  if (words.size() == 1) {
    form = Form::summary;
  } else if (words.size() == 2) {
    // --challenge joins with net-tree routing; until then it fits no form here.
    if (words[0] == "--tree-challenge") form = Form::tree_challenge;
    if (words[0] == "--optimize-tree") form = Form::optimize_tree;
    if (words[0] == "--cleanup-tree") form = Form::cleanup_tree;
  } else if (words.size() == 3) {
    if (words[0] == "--route") form = Form::route;
    if (words[0] == "--topology") form = Form::topology;
    if (words[0] == "--compare") form = Form::compare;
  }
  if (form == Form::none) {
    err << kUsage;
    return 2;
  }
  const std::string_view path = words.back();
  try {
    Board board = kicad::KicadReader().Read(std::filesystem::path(std::string(path)));
    WriteSummary(out, path, board);
    routing::RoutingConfig config;
    config.stackup = routing::RoutingStackupForBoard(board);
    switch (form) {
      case Form::summary:
        return 0;
      case Form::route:
        return RouteNet(out, board, words[1], config);
      case Form::topology:
      case Form::compare:
        return RouteTopologyNet(out, board, words[1], config, form == Form::compare);
      case Form::tree_challenge:
        return RouteTreeChallenge(out, board, config);
      case Form::optimize_tree:
        return OptimizeTreeOrder(out, board, config);
      case Form::cleanup_tree:
        return CompareTreeCleanup(out, board, config);
      case Form::none:
        break;
    }
  } catch (const std::exception& e) {
    err << "error: " << e.what() << "\n";
    return 1;
  }
  return 2;
}

}  // namespace router::app
