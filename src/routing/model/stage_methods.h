#pragma once

// The router stage model: the eight questions every routing run answers and
// the method a run uses for each. A selection only describes a run (reports,
// trace headers, run records read it); the routers never do. Run records store
// each method as its number, so the numbers below are a stored format.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "routing/trees/net_tree_router.h"
#include "routing/model/routing_model.h"

namespace router::routing {

enum class RouterStage : int32_t {
  InstanceAnalysis = 0,
  SpaceDecomposition = 1,
  NetDecomposition = 2,
  Ordering = 3,
  PadEscape = 4,
  PathSearch = 5,
  LayerAndVia = 6,
  Repair = 7,
};

// Every stage, in the order reports and trace headers walk them.
inline constexpr std::array<RouterStage, 8> kRouterStages{
    RouterStage::InstanceAnalysis, RouterStage::SpaceDecomposition, RouterStage::NetDecomposition,
    RouterStage::Ordering,         RouterStage::PadEscape,          RouterStage::PathSearch,
    RouterStage::LayerAndVia,      RouterStage::Repair};

// Method numbers of each stage (stored in run records; never renumber).
enum class InstanceAnalysisMethod : int32_t { None = 0, PadGapsAndChannel = 1 };
enum class SpaceDecompositionMethod : int32_t { UniformGrid = 0, FreeSpaceVisibility = 1 };
enum class NetDecompositionMethod : int32_t { MinimumSpanningTree = 0, PrimDijkstra = 1 };
// 0 to 6 are the values of `TreeNetOrder`, in the same order.
enum class OrderingMethod : int32_t {
  AscendingNetId = 0,
  DescendingNetId = 1,
  MostTerminalsFirst = 2,
  FewestTerminalsFirst = 3,
  BoundingBoxRules = 4,
  ShortestFirst = 5,
  SeededShuffle = 6,
  ExplicitOrder = 7,
  LongestCorridorFirst = 8,
  FewestViasFirst = 9,
};
enum class PadEscapeMethod : int32_t { ExpandingRings = 0, PadCentreTerminal = 1 };
enum class PathSearchMethod : int32_t { AStarMaze = 0, PatternThenAStarMaze = 1, TopologicalVisibility = 2 };
enum class LayerAndViaMethod : int32_t {
  ChosenBySearch = 0,
  SearchThenConstrainedViaMinimisation = 1,
  TopologicalAssignment = 2,
};
enum class RepairMethod : int32_t { None = 0, FinerGridRetry = 1, DetourThenFreeSpacePath = 2 };

// One method per stage plus the numbers that qualify them. Field names are
// the keys of a run record's "stages"; a stored record may hold any integer
// in a method field.
struct RouterStageSelection {
  int32_t instance_analysis = 0;
  int32_t space_decomposition = 0;
  int32_t net_decomposition = 0;
  int32_t ordering = 0;
  int32_t pad_escape = 0;
  int32_t path_search = 0;
  int32_t layer_and_via = 0;
  int32_t repair = 0;
  bool eight_connected = false;        // the grid search may step diagonally
  uint32_t prim_dijkstra_gamma = 0;    // thousandths: 0 spanning tree, 1000 shortest-path tree
  uint64_t fine_grid_retries = 0;      // finer-grid rungs
  uint64_t access_rings = 0;           // rings searched for a pad's access points
  uint64_t routing_passes = 0;         // whole-board passes of the grid router

  friend bool operator==(const RouterStageSelection&, const RouterStageSelection&) = default;
};

// What the caller knows that the configuration does not.
struct StageSelectionInputs {
  int32_t engine = 0;  // 1: the topological pipeline; anything else: the grid router
  bool minimise_vias = false;
  bool instance_analysis = false;
  uint64_t routing_passes = 0;  // callers pass at least 1
};

// "instance-analysis" ... "repair"; "unknown" outside 0 to 7.
std::string_view RouterStageName(RouterStage stage);
// The question the stage answers; empty outside 0 to 7.
std::string_view RouterStageQuestion(RouterStage stage);
// The name of the method the selection holds for the stage; "unknown" for a
// stage outside 0 to 7 or a method number outside the stage's table.
std::string_view StageMethodName(const RouterStageSelection& selection, RouterStage stage);
// Text qualifying the method ("gamma 300/1000", "4 rings", "2 rungs", ...);
// often empty.
std::string StageMethodDetail(const RouterStageSelection& selection, RouterStage stage);

// The complete selection of a run.
RouterStageSelection SelectStages(const RoutingConfig& config, const TreeRoutingPolicy& policy,
                                  const StageSelectionInputs& inputs);

}  // namespace router::routing
