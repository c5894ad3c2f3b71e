#pragma once

// The vocabulary the combined pipeline and the rule scripts' stage hooks
// share: the stages, the two interfaces through which the pipeline reaches the
// scripts, the view a hook receives, and the record of one hook call.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/board.h"
#include "rules/rules_model.h"

namespace router::app {

// The points of a route where hooks run.
enum class HookStage : int32_t {
  after_fanout = 0,
  after_grid = 1,
  after_hand_off = 2,
  after_rip_up = 3,
};

// Every value outside 1 to 3 is written "after_fanout".
inline std::string_view HookStageName(HookStage stage) {
  switch (stage) {
    case HookStage::after_grid:
      return "after_grid";
    case HookStage::after_hand_off:
      return "after_hand_off";
    case HookStage::after_rip_up:
      return "after_rip_up";
    default:
      return "after_fanout";
  }
}

// One open connection of the viewed board.
struct StageViewConnection {
  int32_t net_id = 0;
  std::string net;
  Point from;
  Point to;
};

struct StageViewNet {
  int32_t id = 0;
  std::string name;
  uint64_t pads = 0;  // pads of the board on this net
  uint64_t open = 0;  // open connections of this net
};

// The read-only view of the board and its rules between two stages. It and
// the registry it points at live only for one call of a session's Run.
struct StageView {
  HookStage stage = HookStage::after_fanout;
  uint64_t wanted = 0;
  uint64_t joined = 0;
  std::vector<StageViewConnection> open;  // in the board's order
  std::vector<StageViewNet> nets;         // net ids above 0, ascending
  uint64_t tracks = 0;                    // track segments and track arcs
  uint64_t vias = 0;
  uint64_t dead_terminals = 0;
  std::string hand_off;  // at after_hand_off only
  uint64_t rip_up_attempts = 0;
  uint64_t rip_up_kept = 0;
  const rules::Registry* rules = nullptr;  // not owned; null: no rules
};

struct HookProposal {
  rules::Declaration declaration;
  bool applied = false;
  std::string reason;  // why it was refused; empty when applied
};

// One hook call; a hook that failed has an error and no proposals.
struct HookCall {
  HookStage stage = HookStage::after_fanout;
  std::string hook;  // the script's name, ":" and the hook's own name
  std::vector<HookProposal> proposals;
  std::vector<std::string> printed;
  std::string error;
};

// One combined route's hook session.
class StageHookSession {
 public:
  virtual ~StageHookSession() = default;
  // One call per hook of the view's stage, in call order.
  virtual std::vector<HookCall> Run(const StageView& view) = 0;
};

// The stage hooks of a run's scripts; null when no script declares a hook.
class StageHooks {
 public:
  virtual ~StageHooks() = default;
  virtual bool Has(HookStage stage) const = 0;
  // The seed feeds the scripts' random generator for the whole route.
  virtual std::unique_ptr<StageHookSession> Begin(uint64_t seed) const = 0;
};

}  // namespace router::app
