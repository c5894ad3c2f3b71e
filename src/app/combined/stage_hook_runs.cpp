#include "app/combined/stage_hook_runs.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "rules/board_routing.h"
#include "rules/config_records.h"
#include "rules/hook_acceptance.h"
#include "rules/policy_records.h"
#include "rules/rule_listing.h"

namespace router::app {

namespace {

void EmitHookCalls(const routing::RoutingTraceContext& trace, const std::vector<HookCall>& calls) {
  using routing::TraceEvent;
  for (const HookCall& call : calls) {
    const std::string stage(HookStageName(call.stage));
    trace.Emit(TraceEvent::hook_called, [&](routing::RoutingTraceEnvelope& envelope) {
      uint64_t applied = 0;
      for (const HookProposal& proposal : call.proposals) applied += proposal.applied ? 1 : 0;
      envelope.fields.push_back(routing::TraceText("stage", stage));
      envelope.fields.push_back(routing::TraceText("hook", call.hook));
      envelope.fields.push_back(routing::TraceCount("proposals", call.proposals.size()));
      envelope.fields.push_back(routing::TraceCount("applied", applied));
      if (!call.error.empty()) {
        envelope.reason_code = "HOOK_FAILED";
        envelope.fields.push_back(routing::TraceText("error", call.error));
      }
    });
    for (const HookProposal& proposal : call.proposals) {
      trace.Emit(TraceEvent::hook_proposal, [&](routing::RoutingTraceEnvelope& envelope) {
        const rules::Declaration& declaration = proposal.declaration;
        envelope.decision = proposal.applied ? routing::TraceDecision::accepted : routing::TraceDecision::refused;
        envelope.fields.push_back(routing::TraceText("stage", stage));
        envelope.fields.push_back(routing::TraceText("id", declaration.id));
        envelope.fields.push_back(routing::TraceText("source", declaration.source));
        if (declaration.disable) envelope.fields.push_back(routing::TraceFlag("disable", true));
        rules::AppendParameterFields(envelope.fields, declaration.parameters);
        if (!proposal.applied) envelope.fields.push_back(routing::TraceText("reason", proposal.reason));
      });
    }
  }
}

}  // namespace

StageView StageViewOf(const Board& board, const CombinedRoutingResult& result) {
  StageView view;
  view.wanted = result.connections_wanted;
  const uint64_t open = board.airwires.size();
  view.joined = open > view.wanted ? 0 : view.wanted - open;
  std::map<int32_t, StageViewNet> nets;
  for (const Net& net : board.nets) {
    if (net.code <= 0) continue;
    StageViewNet& entry = nets[net.code];
    entry.id = net.code;
    entry.name = net.name;
  }
  for (const Footprint& footprint : board.footprints) {
    for (const Pad& pad : footprint.pads) {
      const auto entry = nets.find(pad.net);
      if (entry != nets.end()) ++entry->second.pads;
    }
  }
  for (const Airwire& airwire : board.airwires) {
    view.open.push_back(StageViewConnection{airwire.net, airwire.net_name, airwire.from, airwire.to});
    const auto entry = nets.find(airwire.net);
    if (entry != nets.end()) ++entry->second.open;
  }
  for (auto& [id, net] : nets) view.nets.push_back(std::move(net));
  view.tracks = board.tracks.size() + board.arcs.size();
  view.vias = board.vias.size();
  view.dead_terminals = result.dead_terminals.size();
  view.rip_up_attempts = result.rip_up_attempts;
  view.rip_up_kept = result.rip_up_kept;
  return view;
}

void RunStageHooks(HookStage stage, StageHookSession* session, CombinedRoutingOptions& options,
                   CombinedRoutingResult& result, const Board& board, std::string hand_off) {
  if (session == nullptr || !options.stage_hooks || !options.stage_hooks->Has(stage)) return;

  rules::Registry registry;
  for (rules::RuleRecord& record :
       rules::RecordsFromConfig(BuildNativeRoutingConfig(board, options.board), "current")) {
    registry.Add(std::move(record));
  }
  for (rules::RuleRecord& record : CombinedPolicyRecords(options, "current")) registry.Add(std::move(record));

  Board viewed = board;
  viewed.RebuildDerivedData();
  StageView view = StageViewOf(viewed, result);
  view.stage = stage;
  view.hand_off = std::move(hand_off);
  view.rules = &registry;

  std::vector<HookCall> calls = session->Run(view);

  rules::DeclarationSet admitted;
  bool rip_up_search_changed = false;
  for (HookCall& call : calls) {
    for (HookProposal& proposal : call.proposals) {
      proposal.reason = HookRefusal(stage, proposal.declaration, registry);
      proposal.applied = proposal.reason.empty();
      if (!proposal.applied) continue;
      if (proposal.declaration.id == "policy.rip_up_search") rip_up_search_changed = true;
      admitted.declarations.push_back(proposal.declaration);
    }
  }

  if (!admitted.declarations.empty()) {
    options = CombinedPolicyThroughRegistry(options, &admitted);
    // The set in use may be shared with other routes: a new one replaces it.
    auto declarations = std::make_shared<rules::DeclarationSet>();
    if (options.board.declarations) *declarations = *options.board.declarations;
    for (const rules::Declaration& declaration : admitted.declarations) {
      declarations->declarations.push_back(declaration);
    }
    options.board.declarations = std::move(declarations);
    if (rip_up_search_changed && options.transaction_runner) {
      options.transaction_runner = nullptr;
      result.notes.push_back(
          "A stage hook changed the rip-up search, so its transactions were answered here, not by the cluster.");
    }
  }

  if (options.board.trace != nullptr) EmitHookCalls(*options.board.trace, calls);
  for (HookCall& call : calls) result.hook_calls.push_back(std::move(call));
}

}  // namespace router::app
