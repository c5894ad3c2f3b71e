#pragma once

// Stage hooks written in C++ for the combined stages' tests: each stage's
// hook is a function of the view, and every view the session was shown is
// kept for the test to read.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/combined/stage_hooks.h"

namespace router::app::testing {

// What a hook saw: the view's stage, hand-off word and counts.
struct SeenView {
  HookStage stage = HookStage::after_fanout;
  std::string hand_off;
  uint64_t wanted = 0;
  uint64_t joined = 0;
  bool had_rules = false;
};

class ScriptedHooks : public StageHooks {
 public:
  using Hook = std::function<std::vector<HookCall>(const StageView&)>;

  std::map<HookStage, Hook> hooks;
  std::shared_ptr<std::vector<SeenView>> seen = std::make_shared<std::vector<SeenView>>();

  bool Has(HookStage stage) const override { return hooks.count(stage) != 0; }

  std::unique_ptr<StageHookSession> Begin(uint64_t) const override {
    return std::make_unique<Session>(hooks, seen);
  }

 private:
  class Session : public StageHookSession {
   public:
    Session(std::map<HookStage, Hook> hooks, std::shared_ptr<std::vector<SeenView>> seen)
        : hooks_(std::move(hooks)), seen_(std::move(seen)) {}
    std::vector<HookCall> Run(const StageView& view) override {
      seen_->push_back({view.stage, view.hand_off, view.wanted, view.joined, view.rules != nullptr});
      return hooks_.at(view.stage)(view);
    }

   private:
    std::map<HookStage, Hook> hooks_;
    std::shared_ptr<std::vector<SeenView>> seen_;
  };
};

// One call named "test:<name>" proposing the declarations given.
inline HookCall CallProposing(HookStage stage, std::string name, std::vector<rules::Declaration> proposals) {
  HookCall call;
  call.stage = stage;
  call.hook = "test:" + std::move(name);
  for (rules::Declaration& declaration : proposals) {
    declaration.source = "script:test:1";
    call.proposals.push_back(HookProposal{std::move(declaration), false, ""});
  }
  return call;
}

inline rules::Declaration Setting(std::string id, std::string parameter, rules::ParameterValue value) {
  rules::Declaration declaration;
  declaration.id = std::move(id);
  declaration.parameters[std::move(parameter)] = std::move(value);
  return declaration;
}

}  // namespace router::app::testing
