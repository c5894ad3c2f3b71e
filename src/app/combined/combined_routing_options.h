#pragma once

// Everything one run of the staged pipeline needs: the grid stage's options,
// the stage plan, the negotiated router's options and portfolio, the sketch
// router's options, the rip-up search and the callbacks and shared tables
// the stages consult.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/combined/rip_up_texts.h"
#include "app/combined/stage_hooks.h"
#include "core/board.h"
#include "routing/model/routing_model.h"
#include "routing/negotiated/negotiated_router.h"
#include "routing/sketch/sketch_router.h"
#include "rules/board_routing.h"
#include "rules/rules_model.h"

namespace router::app {

// The learned move-order table belongs to a later stage; the options only
// hold it.
struct LearnedMoveOrder;

using TransactionRunner = std::function<std::vector<std::optional<RipUpTransactionOutcome>>(
    const Board&, const std::vector<RipUpTransactionInput>&, const routing::RoutingConfig&)>;

struct CombinedRoutingOptions {
  BoardRoutingOptions board;
  bool hand_over_residue = true;
  uint64_t topological_iterations = 6;
  bool shove = true;
  bool shove_vias = true;
  bool optimise_length = true;
  bool relaxation_report = false;
  bool rip_up_only = false;
  bool global_graph_repair = false;
  bool global_graph_candidate = false;
  bool global_graph_explicit = false;
  std::vector<int32_t> global_graph_order;
  bool rip_up = false;
  bool mutable_source_copper = false;
  bool fanout_poured = false;
  bool fanout_grid_arrays = false;
  bool dogbone_grid_arrays = false;
  bool escape_grid_arrays = false;
  bool breakout_first = false;
  bool fanout_fine_pitch = false;
  bool sketch_first = false;
  bool sketch_last = false;
  bool negotiate_first = false;
  routing::NegotiatedRouterOptions negotiated;
  int32_t memory_percent = 90;
  std::vector<routing::NegotiatedMember> portfolio = routing::DefaultPortfolioMembers();
  int32_t portfolio_members = 1;  // 0: one per helper thread
  bool relay_worst_nets = false;
  std::string move_order = "today";
  std::shared_ptr<const LearnedMoveOrder> learned_move_order;
  routing::SketchRouterOptions sketch;
  std::function<void(std::string_view stage, const Board& board)> stage_observer;
  bool local_runs = false;
  uint64_t whole_net_limit = 0;
  bool cut_runs = false;
  bool clear_terminals = false;
  bool path_cut = false;
  bool joint = false;
  uint64_t joint_nodes = 48;
  int32_t rip_up_target_net = 0;
  std::vector<int32_t> rip_up_victim_nets;
  uint64_t blocker_rank = 1;
  uint64_t victim_count = 1;
  uint64_t queue_depth = 1;
  uint64_t budget = 0;
  uint64_t queue_branching = 1;
  uint64_t queue_capacity = 1;
  uint64_t rip_up_workers = 0;
  uint64_t deepening = 0;
  bool history = true;
  bool scoped_validation = true;
  bool check_scoped_validation = false;
  TransactionRunner transaction_runner;
  std::shared_ptr<const StageHooks> stage_hooks;
  std::shared_ptr<const rules::Registry> rules;
};

}  // namespace router::app
