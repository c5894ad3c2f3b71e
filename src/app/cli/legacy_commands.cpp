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
      case Form::optimize_tree:
      case Form::cleanup_tree:
        // Reaching an engine this build lacks is an error, never a silent skip.
        throw std::runtime_error("INTERNAL: the net-tree commands (challenge, optimisation, cleanup) are not part of this build");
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
