#include "routing/model/stage_methods.h"

#include <span>

#include <fmt/format.h>

namespace router::routing {
namespace {

struct StageText {
  std::string_view name;
  std::string_view question;
};

constexpr std::array<StageText, 8> kStageTexts{{
    {"instance-analysis", "Is this routable, and what shape is it?"},
    {"space-decomposition", "What are the regions and corridors?"},
    {"net-decomposition", "How does a multi-pin net become two-pin connections?"},
    {"ordering", "Which connection is committed first?"},
    {"pad-escape", "How does a trace leave a pad in a dense field?"},
    {"path-search", "How is one connection routed?"},
    {"layer-and-via", "Which layer, and where does the via go?"},
    {"repair", "What happens to what failed?"},
}};

constexpr std::array<std::string_view, 2> kInstanceAnalysis{"none", "pad-gaps-and-channel"};
constexpr std::array<std::string_view, 2> kSpaceDecomposition{"uniform-grid", "free-space-visibility"};
constexpr std::array<std::string_view, 2> kNetDecomposition{"minimum-spanning-tree", "prim-dijkstra"};
constexpr std::array<std::string_view, 10> kOrdering{
    "ascending-net-id", "descending-net-id", "most-terminals-first", "fewest-terminals-first",
    "bounding-box-rules", "shortest-first", "seeded-shuffle", "explicit-order", "longest-corridor-first",
    "fewest-vias-first"};
constexpr std::array<std::string_view, 2> kPadEscape{"expanding-rings", "pad-centre-terminal"};
constexpr std::array<std::string_view, 3> kPathSearch{"a-star-maze", "pattern-then-a-star-maze",
                                                      "topological-visibility"};
constexpr std::array<std::string_view, 3> kLayerAndVia{"chosen-by-search", "search-then-constrained-via-minimisation",
                                                       "topological-assignment"};
constexpr std::array<std::string_view, 3> kRepair{"none", "finer-grid-retry", "detour-then-free-space-path"};

std::string_view MethodName(std::span<const std::string_view> names, int32_t method) {
  if (method < 0 || static_cast<std::size_t>(method) >= names.size()) return "unknown";
  return names[static_cast<std::size_t>(method)];
}

bool KnownStage(RouterStage stage) {
  const auto value = static_cast<int32_t>(stage);
  return value >= 0 && static_cast<std::size_t>(value) < kStageTexts.size();
}

}  // namespace

std::string_view RouterStageName(RouterStage stage) {
  return KnownStage(stage) ? kStageTexts[static_cast<std::size_t>(stage)].name : "unknown";
}

std::string_view RouterStageQuestion(RouterStage stage) {
  return KnownStage(stage) ? kStageTexts[static_cast<std::size_t>(stage)].question : std::string_view();
}

std::string_view StageMethodName(const RouterStageSelection& selection, RouterStage stage) {
  switch (stage) {
    case RouterStage::InstanceAnalysis:
      return MethodName(kInstanceAnalysis, selection.instance_analysis);
    case RouterStage::SpaceDecomposition:
      return MethodName(kSpaceDecomposition, selection.space_decomposition);
    case RouterStage::NetDecomposition:
      return MethodName(kNetDecomposition, selection.net_decomposition);
    case RouterStage::Ordering:
      return MethodName(kOrdering, selection.ordering);
    case RouterStage::PadEscape:
      return MethodName(kPadEscape, selection.pad_escape);
    case RouterStage::PathSearch:
      return MethodName(kPathSearch, selection.path_search);
    case RouterStage::LayerAndVia:
      return MethodName(kLayerAndVia, selection.layer_and_via);
    case RouterStage::Repair:
      return MethodName(kRepair, selection.repair);
  }
  return "unknown";
}

std::string StageMethodDetail(const RouterStageSelection& selection, RouterStage stage) {
  switch (stage) {
    case RouterStage::NetDecomposition:
      if (selection.net_decomposition == 1) return fmt::format("gamma {}/1000", selection.prim_dijkstra_gamma);
      return {};
    case RouterStage::Ordering:
      if (selection.routing_passes >= 2) {
        return fmt::format("{} passes, failures first after the first", selection.routing_passes);
      }
      return {};
    case RouterStage::PadEscape:
      if (selection.pad_escape == 0) return fmt::format("{} rings", selection.access_rings);
      return {};
    case RouterStage::PathSearch:
      // Every path search but the topological one runs on the grid, so the
      // connectivity is reported even for a method number outside the table.
      if (selection.path_search != 2) return selection.eight_connected ? "eight-connected" : "four-connected";
      return {};
    case RouterStage::Repair:
      if (selection.repair == 1) {
        return fmt::format("{} {}", selection.fine_grid_retries, selection.fine_grid_retries == 1 ? "rung" : "rungs");
      }
      return {};
    default:
      return {};
  }
}

RouterStageSelection SelectStages(const RoutingConfig& config, const TreeRoutingPolicy& policy,
                                  const StageSelectionInputs& inputs) {
  RouterStageSelection selection;
  selection.space_decomposition = 0;
  selection.pad_escape = 0;
  selection.prim_dijkstra_gamma = 0;
  selection.routing_passes = 1;
  selection.instance_analysis = inputs.instance_analysis ? 1 : 0;

  if (inputs.engine == 1) {
    selection.space_decomposition = 1;
    selection.net_decomposition = 0;
    selection.ordering = config.realisation_order == RealisationOrder::fewest_vias_first ? 9 : 8;
    selection.pad_escape = 1;
    selection.path_search = 2;
    selection.layer_and_via = 2;
    selection.repair = config.obstacle_detour ? 2 : 0;
    selection.eight_connected = false;
    selection.fine_grid_retries = 0;
    selection.access_rings = 0;
    return selection;
  }

  selection.prim_dijkstra_gamma = policy.prim_dijkstra_gamma;
  selection.net_decomposition = policy.prim_dijkstra_gamma != 0 ? 1 : 0;
  if (!policy.priority_nets.empty()) {
    selection.ordering = 7;
  } else {
    const auto order = static_cast<int32_t>(policy.net_order);
    selection.ordering = order >= 1 && order <= 6 ? order : 0;
  }
  selection.access_rings = config.terminal_access_rings;
  selection.routing_passes = inputs.routing_passes;
  selection.path_search = config.pattern_routing ? 1 : 0;
  selection.eight_connected = config.diagonal_search && config.angle_policy != AnglePolicy::orthogonal;
  selection.layer_and_via = inputs.minimise_vias ? 1 : 0;
  // No grid run retries a failed connection on a finer grid yet: that ladder
  // comes with net-tree routing, which will report its rungs here from
  // `fine_grid_retries`. Until then the selection says what runs: nothing.
  selection.fine_grid_retries = 0;
  selection.repair = 0;
  return selection;
}

}  // namespace router::routing
